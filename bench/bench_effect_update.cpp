// 600 (and 1200) running effects of the sample table stepped for 300 frames on the recording device:
// sparks, rings, flame sheets, beams and debris with their motion, orientation, appearance and
// billboard commands (vertex alphas and cell flips included), against the same number of
// effects of a record with the same kind of model and no running commands. Compare the two
// times of one run; the "worst" counter is the slowest single frame. The argument is the number
// of effects: twice the effects should cost about twice the time. The sample records also run
// at 150, 300 and 2400, the cost of an effect by size: flat while the effects fit a core's second
// cache (to 600 here), a step up when they do not. The cold variants start each frame from cold
// caches (bench/cold_caches.h), as a game's frames do.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>

#include "framework/effect/effect.h"
#include "framework/effect/effect_manager.h"
#include "framework/effect/effect_random.h"
#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/render_preset.h"
#include "framework/scene/draw_queue.h"
#include "framework/io/mount_list.h"
#include "bench/cold_caches.h"
#include "bench/recording_device.h"
#include "tests/support/test_support.h"

using namespace bren;

namespace {

bool StartDevice(thvtest::TempDir& dir)
{
    if (!benchsupport::StartRecordingDevice(dir))
        return false;
    auto* folder = new CFolderProvider('/');
    folder->AddFolder(thvtest::SampleMedia().string(), "*");
    CD3D8::GetInstance().fileSource = ProviderRef(folder);
    return true;
}

void Run(benchmark::State& state, const std::vector<std::uint32_t>& ids, bool cold = false)
{
    std::optional<benchsupport::ColdCaches> caches;
    if (cold)
        caches.emplace();
    thvtest::TempDir dir;
    if (!StartDevice(dir)) {
        state.SkipWithError("no device");
        return;
    }
    std::ifstream in(thvtest::SampleMedia() / "korvas2.mta", std::ios::binary);
    std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    double worst = 0.0;
    {
        CEffectManager manager;
        TransformNodeRef root = CreateTransformNode("root", [] {
            D3DXMATRIX m;
            D3DXMatrixIdentity(&m);
            return m;
        }());
        manager.rootNode = root.get();
        CMemoryStream s(bytes.data(), DWORD(bytes.size()), STREAM_GENERIC_READ, GROWTH_FIXED);
        if (!manager.LoadTable(s, nullptr)) {
            state.SkipWithError("table");
            return;
        }
        CNullEffectView view;
        for (auto _ : state) {
            state.PauseTiming();
            ReseedEffectRandom();
            std::vector<EffectRef> running;
            const int count = int(state.range(0));
            for (int i = 0; i < count; ++i) {
                D3DXMATRIX m;
                D3DXMatrixTranslation(&m, float(i % 30), 0.0f, float(i / 30));
                EffectRef e = CreateEffect(ids[i % ids.size()], {}, nullptr, m, 1.0f);
                manager.Add(e);
                running.push_back(e);
            }
            state.ResumeTiming();
            double seconds = 0.0;
            for (int frame = 0; frame < 300; ++frame) {
                if (caches)
                    caches->Displace();
                const auto t0 = std::chrono::steady_clock::now();
                manager.Update(view);
                worst = std::max(worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
                // Keep them all running: an ended effect is replaced by a fresh one of its record.
                for (auto& e : running)
                    if (e->IsFinished()) {
                        EffectRef next = CreateEffect(e->id, {}, nullptr, e->placement, 1.0f);
                        manager.Add(next);
                        e = next;
                    }
                seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            }
            if (caches)
                state.SetIterationTime(seconds);
            state.PauseTiming();
            for (auto& e : running)
                e->Finish();
            manager.Update(view);
            state.ResumeTiming();
        }
    }
    state.counters["worst_frame_ms"] = worst;
    state.counters["frame_ms"] = benchmark::Counter(double(state.iterations()) * 300.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    benchsupport::StopRecordingDevice();
}

// Sparks, rings, flame sheets, beams and debris of the sample table.
void BM_SampleEffects(benchmark::State& state) { Run(state, {110, 111, 112, 113, 115}); }
// Effects of models alone: the flash, spark and flame records without running commands.
void BM_ModelsAlone(benchmark::State& state) { Run(state, {100, 101, 104, 106, 107}); }
// The same, each frame starting from cold caches (bench/cold_caches.h).
void BM_SampleEffectsCold(benchmark::State& state) { Run(state, {110, 111, 112, 113, 115}, true); }
void BM_ModelsAloneCold(benchmark::State& state) { Run(state, {100, 101, 104, 106, 107}, true); }

} // namespace

BENCHMARK(BM_ModelsAlone)->Arg(600)->Arg(1200)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SampleEffects)->Arg(150)->Arg(300)->Arg(600)->Arg(1200)->Arg(2400)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ModelsAloneCold)->Arg(600)->Arg(1200)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_SampleEffectsCold)->Arg(150)->Arg(300)->Arg(600)->Arg(1200)->Arg(2400)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

BENCHMARK_MAIN();
