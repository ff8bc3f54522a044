// A 2,000-triangle model smashed completely at its first frame and stepped for 120 frames on
// the recording device, each frame updated and drawn (the drawing copies the one rewritten
// vertex buffer). Every piece runs "PolyMove", "PolyPose" and "PolyAddVelocity"; the baseline
// smashes the same model into pieces that run no commands, so the difference is the cost of the
// polygon commands. Compare the two times of one run; "worst" is the slowest single frame (the
// first, which detaches everything), "worst_later" the slowest of the others.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "bench/recording_device.h"
#include "framework/effect/effect.h"
#include "framework/effect/effect_manager.h"
#include "framework/effect/effect_random.h"
#include "framework/scene/camera.h"
#include "framework/scene/model_writer.h"
#include "tests/framework/effect/effect_table_support.h"
#include "tests/support/memory_provider.h"

using namespace bren;

namespace {

// A sheet of 40 x 25 quads, 2,000 triangles over 1,066 shared corners.
std::vector<BYTE> SheetModel()
{
    ModelFileSource s;
    s.name = "sheet";
    ModelFileMaterial m;
    m.name = "board";
    m.material.Emissive = {1, 1, 1, 1};
    s.materials = {m};
    constexpr int W = 40, H = 25;
    std::vector<ModelVertex> corners;
    for (int y = 0; y <= H; ++y)
        for (int x = 0; x <= W; ++x)
            corners.push_back(ModelVertex{float(x) * 0.1f - 2.0f, float(y) * 0.1f, 0.0f, 0xFFFFFFFFu,
                                          float(x) / W, float(y) / H});
    s.frames = {corners};
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const WORD a = WORD(y * (W + 1) + x), b = WORD(a + 1), c = WORD(a + W + 1), d = WORD(c + 1);
            s.indices.insert(s.indices.end(), {a, c, d, a, d, b});
        }
    s.faceMaterials.assign(s.indices.size() / 3, 0);
    std::vector<BYTE> out;
    std::string error;
    WriteModelFile(s, out, error);
    return out;
}

effecttest::Bytes SmashAll()
{
    CIntShortKeyValue v;
    v.i = 2;
    v.s = 0;
    return effecttest::Column<CIntShortKeyTable>("Smash", {{0, v}});
}

void Run(benchmark::State& state, bool commands)
{
    thvtest::TempDir dir;
    if (!benchsupport::StartRecordingDevice(dir)) {
        state.SkipWithError("no device");
        return;
    }
    auto* files = new thvtest::MemoryProvider();
    const std::vector<BYTE> model = SheetModel();
    files->files["fx/sheet.msh"].assign(model.begin(), model.end());
    CD3D8::GetInstance().fileSource = ProviderRef(files);

    std::vector<effecttest::Bytes> piece;
    if (commands) {
        std::vector<std::pair<std::uint16_t, std::uint8_t>> every;
        for (std::uint16_t f = 0; f < 120; ++f)
            every.push_back({f, 1});
        piece = {effecttest::FloatColumn("SetAngle", {{0, 6.0f}}),
                 effecttest::Vec3Row("PolyAddVelocity", {{0, {0, -0.01f, 0}}, {119, {0, -0.01f, 0}}}),
                 effecttest::ByteColumn("PolyMove", every), effecttest::ByteColumn("PolyPose", every)};
    }
    double worst = 0.0, worstLater = 0.0, total = 0.0;
    int frames = 0;
    {
        effecttest::TableFixture fx;
        if (!fx.Load({{1, "sheet", 130, {effecttest::TypeInfo({"msh", "fx/sheet.msh"}), SmashAll()}}, {2, "piece", 125, piece}})) {
            state.SkipWithError("table");
            return;
        }
        CCamera camera;
        camera.SetPerspectiveFovY(0.5f, 100.0f, 60.0f, 640.0f / 480.0f);
        D3DXMATRIX eye;
        D3DXMatrixIdentity(&eye);
        eye._42 = 1.0f, eye._43 = -6.0f;
        camera.SetWorld(eye);
        for (auto _ : state) {
            state.PauseTiming();
            ReseedEffectRandom();
            EffectRef e = fx.Spawn(1);
            state.ResumeTiming();
            for (int frame = 0; frame < 120; ++frame) {
                const auto t0 = std::chrono::steady_clock::now();
                fx.Step();
                ClearAllPresetQueues();
                fx.root->QueueModels(&camera);
                RenderAllPresets(&camera, nullptr);
                const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
                worst = std::max(worst, ms);
                if (frame > 0)
                    worstLater = std::max(worstLater, ms);
                total += ms;
                ++frames;
            }
            state.PauseTiming();
            if (e->children.GetCount() != 2002)
                state.SkipWithError("not smashed completely");
            e->Finish();
            fx.Step(2);
            ClearAllPresetQueues();
            state.ResumeTiming();
        }
    }
    state.counters["worst_frame_ms"] = worst;
    // The first frame separates the model and makes all 2,000 pieces.
    state.counters["worst_later_ms"] = worstLater;
    state.counters["mean_frame_ms"] = frames ? total / frames : 0.0;
    CD3D8::GetInstance().fileSource.release();
    benchsupport::StopRecordingDevice();
}

void BM_SmashedPiecesIdle(benchmark::State& state) { Run(state, false); }
void BM_SmashedPiecesMoving(benchmark::State& state) { Run(state, true); }

} // namespace

BENCHMARK(BM_SmashedPiecesIdle)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SmashedPiecesMoving)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
