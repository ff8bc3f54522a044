// libFuzzer harness: model files (".msh", ".tob", every version, with and without the header,
// full and compact) on the recording device, then the geometry operations and the collision
// faces of what loaded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "framework/core/exception.h"
#include "framework/gfx/d3d8_device.h"
#include "framework/io/stream.h"
#include "framework/scene/collision.h"
#include "framework/scene/model.h"
#include "platform/d3d8/d3d8_recording.h"
#include "platform/win32/module.h"
#include "fuzz/fuzz_support.h"

namespace {

bren::ref_object<bren::CAnimationList> g_list;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const std::filesystem::path dir = fuzzsupport::UseTemporaryInstallRoot("model");
    std::ofstream(dir / "setting.ini") << "[CurrentSetting]\nScreenWidth=640\nScreenHeight=480\nBitDepth=32\n";
    platform::d3d::InstallRecordingBackend(platform::d3d::RecordingSetup{});
    auto* builder = new bren::CSettingDeviceBuilder(nullptr, "setting.ini");
    if (!bren::CD3D8::GetInstance().Initialize(bren::ref_object<bren::DeviceBuilder>(builder), D3D_SDK_VERSION))
        std::abort();
    // Down before the device layer's own statics go.
    std::atexit([] { bren::CD3D8::GetInstance().Terminate(); });
    // A list whose keys name frames 0 to 3.
    auto* list = new bren::CAnimationList();
    bren::CAnimationEntry e;
    e.frames.reset(new bren::AnimationFrame[2]{{0.5f, 0, 3}, {0.25f, 1, 2}}, true, 2, true);
    list->entries.push_back(e);
    list->posesInUse = {0, 1, 2, 3};
    g_list.reset(list);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::uint8_t mode = data[0];
    bren::CMemoryStream s(data + 1, DWORD(size - 1), bren::STREAM_GENERIC_READ, bren::GROWTH_FIXED);
    bren::CModel m;
    try {
        m.Read(s, "", (mode & 1) ? g_list : bren::ref_object<bren::CAnimationList>(), (mode & 2) != 0,
               (mode & 4) != 0, D3DPOOL_MANAGED);
    } catch (const bren::Common::CException&) {
        return 0; // no faces: the null exception
    }
    if (!m.mesh)
        return 0;
    try {
        std::vector<bren::ModelVertex> out(m.mesh->GetVertexCount());
        if (m.frameNames)
            m.mesh->WriteAnimatedVertices(out.data(), 0x80000003u, m);
        for (DWORD f = 0; f < 5; ++f) {
            m.GetVerticesForWrite(f);
            m.ReleaseVertices(f, true);
        }
        bren::CModel flat, snap;
        m.ExpandFaces(flat);
        m.Snapshot(snap, true, true, 0, 1, true);
        m.Translate(D3DXVECTOR3(0.5f, 0, 0));
        bren::CModel merged;
        bren::CModel::Merge(merged, "m", {&m, &flat}, D3DXMESHOPT_ATTRSORT, D3DPOOL_MANAGED);
        bren::CCollisionGrid grid;
        grid.AddModel(m);
    } catch (const bren::Common::CException&) {
        // Snapshot of a model without the key it asks for.
    }
    return 0;
}
