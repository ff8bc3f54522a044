// One frame's submission through the render presets on the OpenGL backend: 40 animated
// character-sized models and static scenery are culled, queued, sorted and drawn. Also the
// merging of static scenery into one model, with and without optimising.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

#include "framework/core/log.h"
#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/dynamic_buffer.h"
#include "framework/gfx/state_block.h"
#include "framework/io/stream.h"
#include "framework/scene/camera.h"
#include "framework/scene/draw_queue.h"
#include "framework/scene/model.h"
#include "framework/scene/model_writer.h"
#include "framework/scene/transform_node.h"
#include "platform/d3d8/d3d8_recording.h"
#include "platform/d3dx/d3dx_mesh.h"
#include "platform/win32/module.h"
#include "tests/support/test_support.h"

namespace {

using namespace bren;

// A grid of n x n vertices in the xy plane, one material per half; tob models get two frames.
ModelFileSource Grid(int n, bool animated, const char* first, const char* second)
{
    ModelFileSource s;
    s.tob = animated;
    s.name = "grid";
    ModelFileMaterial a, b;
    a.name = first;
    b.name = second;
    a.material.Emissive = {1, 1, 1, 1};
    b.material.Emissive = {1, 1, 1, 1};
    s.materials = {a, b};
    for (int f = 0; f < (animated ? 2 : 1); ++f) {
        std::vector<ModelVertex> v;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                v.push_back({float(x) / float(n - 1) - 0.5f, float(y) / float(n - 1) * 2.0f, 0.01f * float(f),
                             0xFF808080u, 0, 0});
        s.frames.push_back(v);
        if (animated)
            s.frameNames.push_back("pose" + std::to_string(f));
    }
    for (int y = 0; y + 1 < n; ++y)
        for (int x = 0; x + 1 < n; ++x) {
            const WORD i = WORD(y * n + x);
            s.indices.insert(s.indices.end(), {i, WORD(i + 1), WORD(i + n), WORD(i + 1), WORD(i + n + 1), WORD(i + n)});
            const DWORD m = y < n / 2 ? 0 : 1;
            s.faceMaterials.insert(s.faceMaterials.end(), {m, m});
        }
    return s;
}

ref_object<CAnimationList> TwoFrameList()
{
    auto* list = new CAnimationList();
    CAnimationEntry e;
    e.name = "walk";
    e.frames.reset(new AnimationFrame[2], true, 2, true);
    e.frames.get()[0] = {0.0f, 0, 1};
    e.frames.get()[1] = {0.5f, 0, 1};
    list->entries.push_back(e);
    list->numbersByName["walk"] = 0;
    list->posesInUse = {0, 1};
    return ref_object<CAnimationList>(list);
}

void ReadModel(CModel& m, const ModelFileSource& s, const ref_object<CAnimationList>& list)
{
    std::vector<BYTE> bytes;
    std::string error;
    if (!WriteModelFile(s, bytes, error))
        std::abort();
    CMemoryStream stream(bytes.data(), DWORD(bytes.size()), STREAM_GENERIC_READ, GROWTH_FIXED);
    m.Read(stream, std::string(), list, false, false, D3DPOOL_MANAGED);
}

struct Scene {
    thvtest::TempDir dir;
    CCamera camera;
    TransformNodeRef root;
    std::vector<CModel*> characters;

    bool recording = false;

    bool Start()
    {
        if (recording)
            platform::d3d::InstallRecordingBackend(platform::d3d::RecordingSetup{});
        platform::SetInstallRoot(dir.str());
        std::ofstream(dir.path() / "setting.ini")
            << "[CurrentSetting]\nScreenWidth=640\nScreenHeight=480\nBitDepth=32\nWindowed=1\n"
               "[DepthStencilFormat]\nFormat00=D3DFMT_D24S8\nFormat01=D3DFMT_D16\n";
        CD3D8::Extensions().makeStateBlocks = MakeFrameworkStateBlocks;
        if (!CD3D8::GetInstance().Initialize(
                ref_object<DeviceBuilder>(new CSettingDeviceBuilder(nullptr, "setting.ini")), D3D_SDK_VERSION))
            return false;
        BuildRenderPresets();
        CD3D8::GetInstance().dynamicVertexBuffer->SetStreamSource(0);

        camera.SetPerspectiveFovY(1.0f, 500.0f, 60.0f, 4.0f / 3.0f);
        D3DXMATRIX world;
        D3DXMatrixTranslation(&world, 0.0f, 3.0f, -30.0f);
        camera.SetWorld(world);

        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        root = CreateTransformNode("root", identity);
        // Characters: about 600 vertices and 1100 triangles each, opaque body and translucent cape.
        CModel character;
        ReadModel(character, Grid(24, true, "bodyOPAQUE", "capeALPHA"), TwoFrameList());
        for (int i = 0; i < 40; ++i) {
            D3DXMATRIX m;
            D3DXMatrixTranslation(&m, float(i % 8) * 3.0f - 12.0f, 0.0f, float(i / 8) * 3.0f);
            TransformNodeRef node = CreateTransformNode("char", m);
            characters.push_back(node->AttachModel(character));
            characters.back()->MakeMeshUnique();
            root->AddChild(node);
        }
        // Scenery: 120 static pieces, opaque and additive.
        CModel rock, glow;
        ReadModel(rock, Grid(12, false, "rockOPAQUE", "mossOPAQUENOTCULL"), {});
        ReadModel(glow, Grid(6, false, "glowADD", "haloALPHA"), {});
        for (int i = 0; i < 120; ++i) {
            D3DXMATRIX m;
            D3DXMatrixTranslation(&m, float(i % 12) * 4.0f - 24.0f, 0.0f, float(i / 12) * 4.0f + 12.0f);
            TransformNodeRef node = CreateTransformNode("prop", m);
            node->AttachModel(i % 4 == 0 ? glow : rock);
            root->AddChild(node);
        }
        return true;
    }

    void Stop()
    {
        root.release();
        characters.clear();
        ClearRenderPresets();
        CD3D8::GetInstance().Terminate();
        if (recording)
            platform::d3d::UninstallRecordingBackend();
        platform::SetInstallRoot("");
    }
};

// Argument 0: the OpenGL backend (its software rasteriser draws inside the calls when no GPU is
// present); 1: the recording backend, which draws nothing, so the figure is the framework's own.
void BM_SubmitFrame(benchmark::State& state)
{
    Scene scene;
    scene.recording = state.range(0) == 1;
    if (!scene.Start()) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    IDirect3DDevice8* device = CD3D8::GetInstance().GetDevice();
    int frame = 0;
    for (auto _ : state) {
        for (CModel* c : scene.characters)
            c->SetFrame(frame & 1);
        ++frame;
        device->BeginScene();
        ClearAllPresetQueues();
        scene.root->QueueModels(&scene.camera);
        RenderAllPresets(&scene.camera, nullptr);
        ClearAllPresetQueues();
        device->EndScene();
        // The GPU's work is not part of the submission: present untimed.
        state.PauseTiming();
        device->Present(nullptr, nullptr, nullptr, nullptr);
        RewindDynamicBuffers();
        state.ResumeTiming();
    }
    scene.Stop();
}
BENCHMARK(BM_SubmitFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// 120 pieces of 242 triangles (29,040 in all) merged into one model on the recording backend,
// and twice that: twice the pieces should cost about twice the time.
// First argument 0 merges without optimising (the baseline); 1 sorts by attribute and compacts,
// which builds the face adjacency first. The second is the number of pieces.
void BM_MergeScenery(benchmark::State& state)
{
    thvtest::TempDir dir;
    platform::d3d::InstallRecordingBackend(platform::d3d::RecordingSetup{});
    platform::SetInstallRoot(dir.str());
    std::ofstream(dir.path() / "setting.ini") << "[CurrentSetting]\nScreenWidth=640\nScreenHeight=480\nBitDepth=32\n";
    if (!CD3D8::GetInstance().Initialize(ref_object<DeviceBuilder>(new CSettingDeviceBuilder(nullptr, "setting.ini")),
                                         D3D_SDK_VERSION)) {
        state.SkipWithError("no recording device");
        return;
    }
    BuildRenderPresets();
    std::vector<CModel> pieces(std::size_t(state.range(1)));
    std::vector<CModel*> parts;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        ReadModel(pieces[i], Grid(12, false, "rockOPAQUE", "mossOPAQUENOTCULL"), {});
        pieces[i].Translate(D3DXVECTOR3(float(i % 12) * 4.0f, 0.0f, float(i / 12) * 4.0f));
        parts.push_back(&pieces[i]);
    }
    const DWORD flags = state.range(0) ? D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_COMPACT : 0;
    for (auto _ : state) {
        CModel merged;
        if (!CModel::Merge(merged, "scenery", parts, flags, D3DPOOL_MANAGED) || !merged.subsets ||
            merged.subsets->GetFaceCount() != DWORD(242 * pieces.size())) {
            state.SkipWithError("merge failed");
            break;
        }
    }
    pieces.clear();
    ClearRenderPresets();
    CD3D8::GetInstance().Terminate();
    platform::d3d::UninstallRecordingBackend();
    platform::SetInstallRoot("");
}
BENCHMARK(BM_MergeScenery)->Args({0, 120})->Args({0, 240})->Args({1, 120})->Args({1, 240})->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
