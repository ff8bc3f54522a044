// 40 character visuals stepped once per frame on the recording backend: each a main part, three
// parts synced to it, one part looping on its own and an extension frame set posed from the
// main model. Baseline in the same process: the 40 main models alone advanced one frame (what
// a visual cannot go below).
#include <benchmark/benchmark.h>

#include "bench/recording_device.h"

#include <fstream>
#include <string>
#include <vector>

#include "framework/gfx/d3d8_device.h"
#include "framework/scene/draw_queue.h"
#include "framework/gfx/state_block.h"
#include "framework/gfx/texture_cache.h"
#include "framework/io/archive.h"
#include "framework/io/mount_list.h"
#include "game/resource/media.h"
#include "game/world/visual/char_visual.h"
#include "game/world/visual/visual_caches.h"
#include "platform/d3d8/d3d8_recording.h"
#include "platform/win32/module.h"
#include "tests/support/test_support.h"

namespace {

using namespace bren;

constexpr int kVisuals = 40;
constexpr int kFrames = 300;

struct Crowd {
    thvtest::TempDir dir;
    std::vector<thv::VisualRef> visuals;

    bool Start()
    {
        if (!benchsupport::StartRecordingDevice(dir))
            return false;
        if (!benchsupport::MountSampleMedia(nullptr, true, {"boot"}))
            return false;

        thv::CViml definition;
        const std::string text = R"(<viml>
            <object id="0" visual="model\capsule.tob" ani="model\capsule.mta"/>
            <object id="1" syncid="0" visual="model\capsule.tob" ani="model\capsule.mta" parent="1"/>
            <object id="2" syncid="0" visual="model\capsule.tob" ani="model\capsule.mta"/>
            <object id="3" syncid="0" visual="model\capsule.tob" ani="model\capsule.mta" scale="0.5"/>
            <object id="5" visual="model\capsule.tob" ani="model\capsule.mta"/>
            <exm src="model\capsule.exf"/></viml>)";
        if (!definition.Parse(text.c_str(), std::uint32_t(text.size()), 0, 0))
            return false;
        for (int i = 0; i < kVisuals; ++i) {
            visuals.push_back(thv::CreateCharacterVisual(definition));
            visuals.back()->SetAnimationAndFrame(0, i % 8);
        }
        return true;
    }

    void Stop()
    {
        visuals.clear();
        benchsupport::StopRecordingDevice();
    }
};

// Argument 1: the visuals stepped (the measured run); 0: their main models alone.
void BM_CharVisualFrames(benchmark::State& state)
{
    Crowd crowd;
    if (!crowd.Start()) {
        state.SkipWithError("no recording device or sample media");
        return;
    }
    const bool full = state.range(0) == 1;
    for (auto _ : state) {
        for (int f = 0; f < kFrames; ++f)
            for (thv::VisualRef& v : crowd.visuals) {
                if (full)
                    benchmark::DoNotOptimize(v->StepFrame(true));
                else
                    benchmark::DoNotOptimize(v->FindMainModel()->NextFrame(true));
            }
    }
    state.counters["time_per_frame"] =
        benchmark::Counter(double(kFrames), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    crowd.Stop();
}
BENCHMARK(BM_CharVisualFrames)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
