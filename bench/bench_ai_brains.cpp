// Forty enemy brains on the sample battle map ("02_field.mpml") for 300 frames: slimes spawned
// with "agr" and "sence" around the field notice the player at the begin point, think when their
// queues empty and approach along the route points; their perception checks run at their
// cadence. One iteration is 300 scene frames from a fresh placement (the same seed each time).
// Baseline in the same process: the same 40 enemies with passive brains (their bodies, motions
// and the scene's passes cost the same). The AI step per frame is the difference of the two.
// The worst frame of the run with brains is a counter (wall time of one scene frame).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "framework/core/random.h"
#include "game/app/game_data.h"
#include "game/data/enemy_spawn.h"
#include "game/world/ai/aiml_brain.h"
#include "game/world/characters/enemy.h"
#include "tests/game/world/characters/harness/char_harness.h"
#include "tests/support/map_fixture/map_fixture.h"

namespace {

constexpr int kFrames = 300;

using charharness::BodyVisual;

struct Field {
    thvtest::MapFixture fx;
    std::vector<std::int32_t> sounds;
    Field() { thv::SetSeRecorder(&sounds); }
    ~Field() { thv::SetSeRecorder(nullptr); }

    // A fresh scene with the player and 40 slimes; brains or passive ones.
    void Populate(bool brains)
    {
        bren::GetRandom().Seed(4357);
        thv::CScene& scene = fx.Enter("02_field.mpml");
        const D3DXVECTOR3 begin = scene.GetMap()->GetBeginPoints().at(0)->GetPosition();
        auto* player = charharness::AddCharacter(scene, begin, 1);
        player->SetVisual(thv::VisualRef(new BodyVisual()));
        player->SetRadius(0.5f);
        player->Place(begin, D3DXVECTOR3(0, 0, 1));
        player->SetHp(100);
        const thv::CSpawnSpec keys = {{"agr", "true"}, {"sence", "true"}};
        const thv::EnemySpecRef spec = thv::SpawnEnemy(*thv::FindEnemyRecord(1), &keys);
        for (int i = 0; i < 40; ++i) {
            const float a = static_cast<float>(i) * 0.61f;
            const float r = 6.0f + static_cast<float>(i % 8) * 2.0f;
            auto* slime = new thv::CEnemy(spec, 2);
            slime->Place(D3DXVECTOR3(std::sin(a) * r, 0, 4.0f + std::cos(a) * r), D3DXVECTOR3(0, 0, 1));
            if (!brains)
                slime->SetBrain(thv::BrainRef(new thv::CPassiveBrain(slime)));
            scene.AddEntity(bren::ref_object<thv::CActor>(slime));
        }
    }
};

Field& TheField()
{
    static Field field;
    return field;
}

void RunFrames(benchmark::State& state, bool brains)
{
    Field& f = TheField();
    double worst = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        f.Populate(brains);
        state.ResumeTiming();
        for (int i = 0; i < kFrames; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            f.fx.Step(1);
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            worst = ms > worst ? ms : worst;
        }
    }
    state.counters["frames"] = kFrames;
    state.counters["worst_frame_ms"] = worst;
}

void BM_FieldWithBrains(benchmark::State& state) { RunFrames(state, true); }
void BM_FieldWithPassiveBrains(benchmark::State& state) { RunFrames(state, false); }
BENCHMARK(BM_FieldWithPassiveBrains)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FieldWithBrains)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
