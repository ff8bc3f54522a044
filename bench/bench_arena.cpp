// The headless arena battle of the sample ("arena00.arml": three mob cores against three on
// "arena00.mpml", 1800 frames at most). One iteration is a whole Simulate call on a fresh scene:
// entering the map, building the six fighters, the battle loop and the scoring.
// Baseline in the same process: the same definition with time 0 (everything but the loop).
// The cost of one world step is (whole - baseline) / steps; "steps" counts the loop's steps.
#include <benchmark/benchmark.h>

#include <sstream>

#include "framework/app/task_manager.h"
#include "framework/sound/dsound8.h"
#include "game/app/game_data.h"
#include "game/world/arena/arena_scene.h"
#include "tests/support/map_fixture/map_fixture.h"

namespace {

thvtest::MapFixture& Fixture()
{
    static thvtest::MapFixture* fx = [] {
        thvtest::MapFixture::Options options;
        return new thvtest::MapFixture(options);
    }();
    return *fx;
}

// The sample's groups with the given time.
thv::ArmlRef Sample(int time)
{
    thv::ArmlRef sample(new thv::CArml("arena00.arml"));
    std::string text = "<?xml version=\"1.0\"?><arml time=\"" + std::to_string(time) + "\"><round>";
    for (const thv::CArenaGroup& group : sample->GetEntry(-1)) {
        std::ostringstream out;
        group.ToXml()->Write(out, "");
        text += out.str();
    }
    return thv::ArmlRef(new thv::CArml(text + "</round></arml>"));
}

void Run(benchmark::State& state, int time)
{
    Fixture();
    std::vector<std::int32_t> sounds;
    thv::SetSeRecorder(&sounds);
    std::int64_t steps = 0;
    std::string winner;
    for (auto _ : state) {
        thv::CArenaScene scene;
        winner = scene.Simulate(Sample(time));
        steps = time - scene.GetFramesLeft();
        benchmark::DoNotOptimize(winner);
    }
    thv::SetSeRecorder(nullptr);
    state.counters["steps"] = static_cast<double>(steps);
    state.SetLabel("winner \"" + winner + "\"");
}

void BM_SimulateSample(benchmark::State& state) { Run(state, 1800); }
void BM_SimulateSetupOnly(benchmark::State& state) { Run(state, 0); }

BENCHMARK(BM_SimulateSetupOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimulateSample)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
