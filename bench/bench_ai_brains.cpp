// Forty enemy brains on the sample battle map ("02_field.mpml") for 300 frames: slimes spawned
// with "agr" and "sence" around the field notice the player at the begin point, think when their
// queues empty and approach along the route points; their perception checks run at their
// cadence. One iteration is 300 scene frames from a fresh placement (the same seed each time).
// Baseline in the same process: the same 40 enemies with passive brains (their bodies, motions
// and the scene's passes cost the same). The AI step per frame is the difference of the two.
// The worst frame of the run with brains is a counter (wall time of one scene frame).
// The second pair adds 8 walkers that trace a loop of route points (giving way to the player)
// and 8 slimes whose first rule charges the spit before casting it; its baseline gives the same
// 56 characters passive brains.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "bench/bench_main.h"
#include "framework/core/random.h"
#include "game/app/game_data.h"
#include "game/data/enemy_spawn.h"
#include "game/world/ai/aiml_brain.h"
#include "game/world/characters/enemy.h"
#include "game/world/ai/route_commands.h"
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

    // A fresh scene with the player and 40 slimes (and with extras the walkers and chargers);
    // brains or passive ones.
    void Populate(bool brains, bool extras = false)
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
        const auto add = [&](const D3DXVECTOR3& at, std::int32_t side) {
            auto* slime = new thv::CEnemy(spec, 2);
            slime->Place(at, D3DXVECTOR3(0, 0, 1));
            slime->SetSide(side);
            if (!brains)
                slime->SetBrain(thv::BrainRef(new thv::CPassiveBrain(slime)));
            scene.AddEntity(bren::ref_object<thv::CActor>(slime));
            return slime;
        };
        for (int i = 0; i < 40; ++i) {
            const float a = static_cast<float>(i) * 0.61f;
            const float r = 6.0f + static_cast<float>(i % 8) * 2.0f;
            add(D3DXVECTOR3(std::sin(a) * r, 0, 4.0f + std::cos(a) * r), -2);
        }
        if (!extras)
            return;
        walkers.clear();
        for (int i = 0; i < 8; ++i) {
            thv::CEnemy* walker = add(D3DXVECTOR3(-8.0f + 2.0f * static_cast<float>(i), 0, -10), 2);
            if (brains)
                walker->SetBrain(thv::BrainRef(new thv::CAimlBrain(walker, Walkers())));
            walkers.emplace_back(walker, walker->GetPosition());
        }
        chargers.clear();
        for (int i = 0; i < 8; ++i) {
            thv::CEnemy* charger = add(D3DXVECTOR3(-6.0f + 2.0f * static_cast<float>(i), 0, 14), -2);
            if (brains)
                charger->SetBrain(
                    thv::BrainRef(new thv::CEnemyBrain(charger, Chargers(), 10.0f, 10.0f, 180.0f, 20.0f, 0xe0)));
            chargers.emplace_back(charger, false);
        }
    }
    // Walkers that went more than a step from where they started.
    int CountWalked() const
    {
        int n = 0;
        for (const auto& [walker, start] : walkers) {
            const D3DXVECTOR3 d = walker->GetPosition() - start;
            n += d.x * d.x + d.z * d.z > 1.0f ? 1 : 0;
        }
        return n;
    }
    // Marks the chargers that perform the spit this frame.
    void NoteCasts()
    {
        const std::int32_t spit = Chargers()->FindAction("spit")->GetIdentity();
        for (auto& [charger, cast] : chargers)
            cast = cast || charger->GetBrain().GetCurrentActionKey() == spit;
    }
    int CountCast() const
    {
        int n = 0;
        for (const auto& entry : chargers)
            n += entry.second ? 1 : 0;
        return n;
    }
    std::vector<std::pair<thv::CEnemy*, D3DXVECTOR3>> walkers;
    std::vector<std::pair<thv::CEnemy*, bool>> chargers;

    // Walk the loop of the field's floor points for 300 frames at a time, giving way to the player.
    static const thv::AimlRef& Walkers()
    {
        static thv::AimlRef d;
        if (d.empty()) {
            d.reset(new thv::CAiml());
            d->Load("<?xml version=\"1.0\"?><aiml><action key='stroll' method='walk'/><rethinkable name='stand'/>"
                    "<rethinkable name='walk'/></aiml>");
            thv::AiConditionSpec always;
            always.type = thv::COND_DISTANCE;
            always.op = thv::OP_WORST;
            always.target = thv::TARGET_SELF;
            const thv::AiSchemeRef scheme(new thv::CAiScheme(1));
            scheme->AddCondition(thv::MakeConditionNode(always));
            scheme->AddCommand(thv::SchemeCommandRef(new thv::CTraceRouteCommand(
                300, 300, d->FindAction("stroll"), {90000, 90001, 90004, 90002, 90000}, {1})));
            d->AppendSchemeGroup(thv::SchemeList{scheme});
            d->SetupMoveMotions();
        }
        return d;
    }
    // The slime's definition with a first rule that charges the spit against a foe within 12.
    static const thv::AimlRef& Chargers()
    {
        static thv::AimlRef d;
        if (d.empty()) {
            d.reset(new thv::CAiml(*thv::FindMobAiDefinition(*thv::FindEnemyRecord(1))));
            d->Load("<?xml version=\"1.0\"?><aiml><scheme index='-1'>"
                    "<if type='distance' op='less' target='enemy' param='12'/><do type='basic' param='spit,x'/>"
                    "</scheme></aiml>");
            d->SetupMoveMotions();
        }
        return d;
    }
};

Field& TheField() { return benchsupport::RunFixture<Field>::Get(); }

void RunFrames(benchmark::State& state, bool brains, bool extras = false)
{
    Field& f = TheField();
    double worst = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        f.Populate(brains, extras);
        state.ResumeTiming();
        for (int i = 0; i < kFrames; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            f.fx.Step(1);
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            worst = ms > worst ? ms : worst;
            // Eight comparisons: too small to pause the timing for.
            if (extras && brains)
                f.NoteCasts();
        }
    }
    state.counters["frames"] = kFrames;
    if (extras)
    {
        state.counters["walked"] = f.CountWalked();
        state.counters["cast"] = f.CountCast();
    }
    state.counters["worst_frame_ms"] = worst;
}

void BM_FieldWithBrains(benchmark::State& state) { RunFrames(state, true); }
void BM_FieldWithPassiveBrains(benchmark::State& state) { RunFrames(state, false); }
BENCHMARK(BM_FieldWithPassiveBrains)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FieldWithBrains)->Unit(benchmark::kMillisecond)->Iterations(5);
void BM_WalkersAndChargersPassive(benchmark::State& state) { RunFrames(state, false, true); }
void BM_WalkersAndChargers(benchmark::State& state) { RunFrames(state, true, true); }
BENCHMARK(BM_WalkersAndChargersPassive)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WalkersAndChargers)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

THV_BENCHMARK_MAIN(benchsupport::RunFixture<Field>::Stop);
