// One frame of the shadows of a busy map on the recording backend: 60 characters' shadows placed
// on the ground, the shadow pass updated and drawn, the shadow models queued and drawn through
// the presets, and 60 hits in a Mesh cache of the 100 models the scene uses (the parts the
// characters copy); and a map twice as busy (120 shadows, 200 models), which should cost about
// twice as much. Baselines in the same process: the same frame without the cache hits, and 60
// plain copies of a cached model (what a hit cannot go below).
#include <benchmark/benchmark.h>

#include "bench/cold_caches.h"
#include "bench/recording_device.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/dynamic_buffer.h"
#include "framework/gfx/state_block.h"
#include "framework/gfx/texture_cache.h"
#include "framework/io/archive.h"
#include "framework/io/mount_list.h"
#include "framework/scene/camera.h"
#include "framework/scene/draw_queue.h"
#include "framework/scene/model_writer.h"
#include "game/resource/media.h"
#include "game/world/visual/shadow.h"
#include "game/world/visual/visual_caches.h"
#include "platform/d3d8/d3d8_recording.h"
#include "platform/win32/module.h"
#include "tests/support/memory_provider.h"
#include "tests/support/test_support.h"

namespace {

using namespace bren;

constexpr int kShadows = 60;
constexpr int kCachedModels = 100;

D3DXMATRIX Identity()
{
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

// A character part: a 6 x 6 grid, two materials.
std::vector<BYTE> PartModel(int n)
{
    ModelFileSource s;
    s.name = "part" + std::to_string(n);
    ModelFileMaterial a, b;
    a.name = "bodyOPAQUE";
    b.name = "capeALPHA";
    s.materials = {a, b};
    std::vector<ModelVertex> v;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            v.push_back({float(x) * 0.2f, float(y) * 0.3f, 0.0f, 0xFFFFFFFFu, 0, 0});
    s.frames.push_back(v);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            const WORD i = WORD(y * 6 + x);
            s.indices.insert(s.indices.end(), {i, WORD(i + 1), WORD(i + 6), WORD(i + 1), WORD(i + 7), WORD(i + 6)});
            s.faceMaterials.insert(s.faceMaterials.end(), {DWORD(y < 3 ? 0 : 1), DWORD(y < 3 ? 0 : 1)});
        }
    std::vector<BYTE> bytes;
    std::string error;
    if (!WriteModelFile(s, bytes, error))
        std::abort();
    return bytes;
}

std::string PartName(int n)
{
    char name[32];
    std::snprintf(name, sizeof name, "chr\\part%03d.msh", n);
    return name;
}

struct Map {
    thvtest::TempDir dir;
    CCamera camera;
    TransformNodeRef root;
    ref_object<thv::CShadowPass> pass;
    std::vector<ref_object<thv::CModelShadow>> shadows;
    std::vector<D3DXVECTOR3> ground;
    int shadowCount = kShadows;
    int modelCount = kCachedModels;

    // A map `models` / kCachedModels times as busy as the base one.
    explicit Map(int models = kCachedModels) : shadowCount(kShadows * models / kCachedModels), modelCount(models) {}

    bool Start()
    {
        if (!benchsupport::StartRecordingDevice(dir))
            return false;
        CD3D8::GetInstance().dynamicVertexBuffer->SetStreamSource(0);

        auto* memory = new thvtest::MemoryProvider();
        for (int i = 0; i < modelCount; ++i)
            memory->files[PartName(i)] = PartModel(i);
        if (!benchsupport::MountSampleMedia(memory, false, {"hro", "boot"}))
            return false;
        for (int i = 0; i < modelCount; ++i)
            thv::GetCachedModel(PartName(i), "");

        camera.SetPerspectiveFovY(1.0f, 200.0f, 60.0f, 4.0f / 3.0f);
        D3DXMATRIX view;
        const D3DXVECTOR3 eye(0, 20, -30), at(0, 0, 10), up(0, 1, 0);
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        camera.SetView(view);
        root = CreateTransformNode("root", Identity());
        pass.reset(new thv::CShadowPass(root));
        for (int i = 0; i < shadowCount; ++i) {
            shadows.emplace_back(new thv::CModelShadow(nullptr, "shadow00.msh", "shadow00.tml",
                                                       D3DXVECTOR3(1.2f, 1, 1.2f)));
            pass->Add(RenderQueueItemRef(shadows.back()));
            ground.emplace_back(float(i % 10) * 3.0f - 15.0f, 0.0f, float(i / 10) * 3.0f);
        }
        return true;
    }

    void Frame(int frame, bool cacheHits)
    {
        IDirect3DDevice8* device = CD3D8::GetInstance().GetDevice();
        const float turn = float(frame % 64) * 0.1f;
        const D3DXVECTOR3 up(0, 1, 0), facing(std::sin(turn), 0, std::cos(turn));
        for (int i = 0; i < shadowCount; ++i)
            shadows[std::size_t(i)]->SetPlacement(ground[std::size_t(i)], up, facing);
        if (cacheHits)
            for (int i = 0; i < shadowCount; ++i) {
                CModel part = thv::GetCachedModel(PartName((i * 7 + frame) % modelCount), "");
                benchmark::DoNotOptimize(part.mesh.get());
            }
        device->BeginScene();
        pass->Update();
        ClearAllPresetQueues();
        root->QueueModels(&camera);
        pass->Draw(&camera, nullptr);
        RenderAllPresets(&camera, nullptr);
        ClearAllPresetQueues();
        device->EndScene();
    }

    void Stop()
    {
        shadows.clear();
        pass.release();
        root.release();
        benchsupport::StopRecordingDevice();
    }
};

// First argument 1: with the cache hits (the measured frame); 0: the shadows alone. The second is
// the number of models the scene uses (100, or 200 for the map twice as busy).
// Cold: each frame starts from cold caches (bench/cold_caches.h) and is timed alone.
void ShadowFrames(benchmark::State& state, bool cold)
{
    Map map(int(state.range(1)));
    if (!map.Start()) {
        state.SkipWithError("no recording device or sample media");
        return;
    }
    std::optional<benchsupport::ColdCaches> caches;
    if (cold)
        caches.emplace();
    int frame = 0;
    for (auto _ : state) {
        if (caches) {
            state.SetIterationTime(caches->Frame([&] { map.Frame(frame++, state.range(0) == 1); }));
            RewindDynamicBuffers();
            continue;
        }
        map.Frame(frame++, state.range(0) == 1);
        state.PauseTiming();
        RewindDynamicBuffers();
        state.ResumeTiming();
    }
    // The shadow models must have reached the device, or the figure measures nothing.
    if (platform::d3d::LastRecordingDevice()->draws < frame)
        state.SkipWithError("the shadows were not drawn");
    map.Stop();
}

void BM_ShadowFrame(benchmark::State& state) { ShadowFrames(state, false); }
BENCHMARK(BM_ShadowFrame)->Args({1, 100})->Args({1, 200})->Args({0, 100})->Args({0, 200})->Unit(benchmark::kMicrosecond);

void BM_ShadowFrameCold(benchmark::State& state) { ShadowFrames(state, true); }
BENCHMARK(BM_ShadowFrameCold)->Args({1, 100})->Args({1, 200})->Args({0, 100})->Args({0, 200})->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

// 60 copies of one model the cache holds: a hit's copy without the lookup.
void BM_PlainModelCopies(benchmark::State& state)
{
    Map map;
    if (!map.Start()) {
        state.SkipWithError("no recording device or sample media");
        return;
    }
    const CModel source = thv::GetCachedModel(PartName(0), "");
    for (auto _ : state)
        for (int i = 0; i < kShadows; ++i) {
            CModel copy = source;
            benchmark::DoNotOptimize(copy.mesh.get());
        }
    map.Stop();
}
BENCHMARK(BM_PlainModelCopies)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
