// The effect table: arbitrary bytes as "korvas2.mta" into the manager's load, with the built-in
// commands and the game's "AddHit" and "Se" registered, as a mod's table would meet them. Every
// definition that loaded is then started and stepped on the recording device, where any ".msh"
// name opens a box and any ".tob" a two-pose quad, so model commands (Smash, UVAnimation, the
// Poly commands) run on a real mesh and AddEffect/AddChild meet ids the table lacks.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/core/exception.h"
#include "framework/core/text.h"
#include "framework/effect/effect.h"
#include "framework/effect/effect_list.h"
#include "framework/effect/effect_manager.h"
#include "framework/gfx/d3d8_device.h"
#include "framework/io/stream.h"
#include "framework/scene/model_writer.h"
#include "framework/scene/transform_node.h"
#include "fuzz/fuzz_support.h"
#include "game/world/effects.h"
#include "platform/d3d8/d3d8_recording.h"

namespace {

// Frames each started effect is stepped: long enough for a burst and a few flip-book cells.
constexpr int kSteps = 24;

bren::ModelVertex Corner(int i, float u, float v)
{
    return bren::ModelVertex{i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f, 0xFFFFFFFFu, u, v};
}

std::vector<BYTE> Write(const bren::ModelFileSource& s)
{
    std::vector<BYTE> out;
    std::string error;
    if (!bren::WriteModelFile(s, out, error))
        std::abort();
    return out;
}

// A box of 8 corners and 12 triangles.
std::vector<BYTE> Box()
{
    bren::ModelFileSource s;
    s.name = "box";
    bren::ModelFileMaterial m;
    m.name = "crate";
    s.materials = {m};
    std::vector<bren::ModelVertex> corners;
    for (int i = 0; i < 8; ++i)
        corners.push_back(Corner(i, float(i & 1), float((i >> 1) & 1)));
    s.frames = {corners};
    s.indices = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                 2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
    s.faceMaterials.assign(12, 0);
    return Write(s);
}

// A quad of two named poses.
std::vector<BYTE> Quad()
{
    bren::ModelFileSource s;
    s.tob = true;
    s.name = "quad";
    bren::ModelFileMaterial m;
    m.name = "plate";
    s.materials = {m};
    for (int f = 0; f < 2; ++f) {
        const float o = float(f);
        s.frames.push_back({Corner(0, 0, 0), Corner(1, 1, 0), Corner(3, 1, 1), Corner(2, 0, 1)});
        for (auto& v : s.frames.back())
            v.x += o;
        s.frameNames.push_back("pose" + std::to_string(f));
    }
    s.indices = {0, 1, 2, 0, 2, 3};
    s.faceMaterials = {0, 0};
    return Write(s);
}

class ModelFiles final : public bren::CResourceProvider {
public:
    std::string Resolve(const std::string& name) override { return Bytes(name) ? name : std::string(); }
    bren::StreamRef Open(const std::string& name) override
    {
        const std::vector<BYTE>* bytes = Bytes(name);
        if (!bytes)
            return {};
        return bren::StreamRef(
            new bren::CMemoryStream(bytes->data(), DWORD(bytes->size()), bren::STREAM_GENERIC_READ, bren::GROWTH_FIXED));
    }

private:
    const std::vector<BYTE>* Bytes(const std::string& name) const
    {
        if (bren::HasSuffixNoCase(name, ".msh"))
            return &box_;
        if (bren::HasSuffixNoCase(name, ".tob"))
            return &quad_;
        return nullptr;
    }
    std::vector<BYTE> box_ = Box();
    std::vector<BYTE> quad_ = Quad();
};

D3DXMATRIX Identity()
{
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const std::filesystem::path dir = fuzzsupport::UseTemporaryInstallRoot("effect");
    bren::SetMessageBoxHook(&fuzzsupport::QuietBox);
    std::ofstream(dir / "setting.ini") << "[CurrentSetting]\nScreenWidth=640\nScreenHeight=480\nBitDepth=32\n";
    platform::d3d::InstallRecordingBackend(platform::d3d::RecordingSetup{});
    auto* builder = new bren::CSettingDeviceBuilder(nullptr, "setting.ini");
    if (!bren::CD3D8::GetInstance().Initialize(bren::ref_object<bren::DeviceBuilder>(builder), D3D_SDK_VERSION))
        std::abort();
    bren::CD3D8::GetInstance().fileSource = bren::ProviderRef(new ModelFiles());
    // Down before the device layer's own statics go.
    std::atexit([] { bren::CD3D8::GetInstance().Terminate(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static bren::TransformNodeRef* root = new bren::TransformNodeRef(bren::CreateTransformNode("root", Identity()));
    static bren::CEffectManager* manager = [] {
        auto* m = new bren::CEffectManager();
        thv::RegisterGameEffectCommands(*m->registry);
        m->rootNode = root->get();
        return m;
    }();
    // Pooled effects of the last table would meet this table's definitions.
    bren::GetEffectPool().Clear();
    bren::CMemoryStream s(data, static_cast<DWORD>(size), bren::STREAM_GENERIC_READ, bren::GROWTH_FIXED);
    std::int64_t failed = 0;
    try {
        manager->LoadTable(s, &failed);
    } catch (const bren::Common::CException&) {
        // Column read errors and model loads that fail leave by exception.
    }
    // Nothing catches a step in the game: an exception here is a finding.
    bren::CNullEffectView view;
    for (const auto& [id, definition] : manager->definitions)
        if (definition)
            manager->Add(bren::CreateEffect(id, {}, nullptr, Identity(), 1.0f));
    for (int i = 0; i < kSteps; ++i)
        manager->Update(view);
    manager->FinishAll();
    bren::GetEffectPool().Clear();
    bren::detail::CloseLogStream();
    return 0;
}
