// One frame of the scene's pair passes and route searches on the sample yard (fixed floor and
// walls, a static ramp, two dynamic gates): ResolveHits with 20 live hits offered to and settled
// by the damage handlers of 40 characters, ApplyRootMotion of the 40, PushApart of the 40 with
// two push spheres each (standing close in a 4 x 10 block, so many pairs overlap), and 20
// FindRouteBetween searches between random places over the yard's 300 route nodes (their links
// built by sight against the scenery). Each part is its own benchmark, figures are CPU per
// frame; the whole frame of all four is the last one. Push-apart also runs on bigger blocks of
// the same density, and with the crowds spread out.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <utility>
#include <string>
#include <tuple>
#include <vector>

#include "framework/gfx/d3d8_device.h"
#include "framework/io/archive.h"
#include "game/resource/media.h"
#include "game/world/characters/character.h"
#include "game/world/map/scene.h"
#include "bench/bench_main.h"
#include "bench/cold_caches.h"
#include "bench/idle_character.h"
#include "bench/yard_map.h"
#include "tests/support/memory_provider.h"
#include "tests/support/rigged_visual.h"
#include "tests/support/test_support.h"

namespace {

class PushVisual final : public thvtest::RiggedVisual {
public:
    std::vector<thv::CSphere>& GetPushSpheres() override { return push; }
    D3DXVECTOR3 GetRootMotion() override { return D3DXVECTOR3(0.0f, 0.0f, -0.01f); }
    std::vector<thv::CSphere> push;
};

using Fighter = benchsupport::IdleCharacter;

class BattleScene final : public thv::CScene {
public:
    std::uint8_t GetMapType() const override { return 1; }
};

struct Mount {
    thvtest::TempDir dir;
    thvtest::MemoryProvider* memory = new thvtest::MemoryProvider();
    Mount()
    {
        benchsupport::MountYard(dir, memory);
        memory->files["bench.mpml"] = benchsupport::YardMapText(300, "<type type=\"battle\"/>");
    }
};

struct World {
    BattleScene scene;
    thv::CAttackDefinition definition;
    std::vector<std::pair<D3DXVECTOR3, D3DXVECTOR3>> trips;

    // `hitCount` < 0: the 20 hits of the 4 x 10 block; else that many hits at seeded places
    // over the crowd's ground.
    explicit World(int count = 40, float spacing = 0.7f, int hitCount = -1)
    {
        scene.SetEffectManager(nullptr);
        if (!scene.SetMap(thv::MapRef(new thv::CMap("bench.mpml"))))
            throw std::runtime_error("the bench map did not attach (see the log)");
        for (int i = 0; i < count; ++i) {
            auto* fighter = new Fighter();
            auto* visual = new PushVisual();
            visual->push.emplace_back(-2, 0.45f, D3DXVECTOR3(0, 0.3f, 0));
            visual->push.emplace_back(-2, 0.35f, D3DXVECTOR3(0, 1.1f, 0));
            if (hitCount >= 0) {
                visual->hitCollisions.emplace_back(-2, 0.5f, D3DXVECTOR3(0, 0.6f, 0));
                visual->hitCollisions.emplace_back(-2, 0.3f, D3DXVECTOR3(0, 1.4f, 0));
            }
            fighter->SetVisual(thv::VisualRef(visual));
            fighter->SetPushWeight(i % 3 == 0 ? 135 : 128);
            fighter->Place(D3DXVECTOR3(-3.0f + spacing * float(i % 10), 0, -2.0f + spacing * float(i / 10)),
                           D3DXVECTOR3(0, 0, 1));
            scene.AddEntity(bren::ref_object<thv::CActor>(fighter));
        }
        definition.timingCount2 = 1 << 30;
        if (hitCount >= 0) {
            std::mt19937 spread(11);
            std::uniform_real_distribution<float> across(-3.0f, -3.0f + spacing * 10.0f),
                along(-2.0f, -2.0f + spacing * float((count + 9) / 10));
            for (int i = 0; i < hitCount; ++i) {
                const D3DXVECTOR3 at(across(spread), 1, along(spread));
                thv::HitRef hit = scene.CreateAttackHit(definition, at, D3DXVECTOR3(0, 0, 1), false);
                hit->SetPosition(at);
                hit->SetBoxShape(hit->GetPosition(), D3DXVECTOR3(0.5f, 1, 0.5f));
            }
        }
        for (int i = 0; hitCount < 0 && i < 20; ++i) {
            const D3DXVECTOR3 at(float(i % 5) - 2.0f, 1, float(i / 5));
            thv::HitRef hit = scene.CreateAttackHit(definition, at, D3DXVECTOR3(0, 0, 1), false);
            hit->SetPosition(at);
            hit->SetBoxShape(hit->GetPosition(), D3DXVECTOR3(0.5f, 1, 0.5f));
        }
        std::mt19937 random(7);
        std::uniform_real_distribution<float> x(-10.0f, 10.0f), z(-10.0f, 11.0f);
        for (int i = 0; i < 20; ++i)
            trips.emplace_back(D3DXVECTOR3(x(random), 0, z(random)), D3DXVECTOR3(x(random), 0, z(random)));
    }
    // The ordered pairs whose push spheres overlap as placed, per character.
    double Touching()
    {
        std::vector<thv::CCharacter*> all;
        for (const auto& [id, entity] : scene.GetEntities())
            all.push_back(static_cast<thv::CCharacter*>(entity.get()));
        std::size_t pairs = 0;
        for (thv::CCharacter* a : all)
            for (thv::CCharacter* b : all) {
                bool touch = false;
                for (const thv::CSphere& sa : a->GetVisual()->GetPushSpheres())
                    for (const thv::CSphere& sb : b->GetVisual()->GetPushSpheres()) {
                        const D3DXVECTOR3 d = sa.GetWorldPosition(*a) - sb.GetWorldPosition(*b);
                        const float reach = sa.GetRadius(a) + sb.GetRadius(b);
                        touch = touch || d.x * d.x + d.y * d.y + d.z * d.z < reach * reach;
                    }
                pairs += a != b && touch;
            }
        return all.empty() ? 0.0 : double(pairs) / double(all.size());
    }
    // Puts the characters back within a few centimetres of where they stand, a little apart
    // from the last frame's places, so each frame pushes about the same overlaps but no frame
    // repeats the one before: a crowd pushed exactly the same frame after frame let the branch
    // predictor learn the whole pass of a small crowd (200 characters then took 0.5-0.6 us a
    // character, 400 took 0.8; pushed from varied places both take 0.9, as in a game, where
    // nobody stands in the same place twice). The offsets are a fixed sequence, a few
    // instructions a character. The walk is the scene's own list of its characters, as the
    // passes' own walks: a walk of the entity map inside the timed loop read a map node more per
    // character each frame, and at 400 characters those no longer stay in a core's cache from
    // one frame to the next.
    void Settle()
    {
        for (thv::CCharacter* character : scene.CharacterView()) {
            D3DXVECTOR3 move;
            character->GetMove(move);
            character->AddMove(Jitter() - move);
        }
    }
    // Up to 2 cm either way on the ground, from a xorshift sequence.
    D3DXVECTOR3 Jitter()
    {
        auto next = [this] {
            jitter ^= jitter << 13;
            jitter ^= jitter >> 7;
            jitter ^= jitter << 17;
            return float(jitter >> 40) / float(1 << 24) * 0.04f - 0.02f;
        };
        const float x = next();
        return D3DXVECTOR3(x, 0.0f, next());
    }
    std::uint64_t jitter = 0x9E3779B97F4A7C15ull;
    std::size_t Routes()
    {
        std::size_t points = 0;
        for (const auto& [from, to] : trips) {
            thv::RouteList route;
            scene.FindRouteBetween(from, 0, to, 0, route);
            points += route.size();
        }
        return points;
    }
};

// The yard's mount and the worlds on it, ended before main returns (the worlds first): in static
// destruction they would outlive the caches they empty.
struct Worlds {
    Mount mount;
    std::map<std::tuple<int, float, int>, std::unique_ptr<World>> worlds;
};

World& GetWorld(int count = 40, float spacing = 0.7f, int hitCount = -1)
{
    std::unique_ptr<World>& world = benchsupport::RunFixture<Worlds>::Get().worlds[{count, spacing, hitCount}];
    if (!world)
        world = std::make_unique<World>(count, spacing, hitCount);
    return *world;
}

void BM_ResolveHits20Hits40Characters(benchmark::State& state)
{
    World& world = GetWorld();
    for (auto _ : state)
        world.scene.ResolveHits();
    state.counters["hits"] = double(world.scene.GetHits().size());
}
BENCHMARK(BM_ResolveHits20Hits40Characters)->Unit(benchmark::kMicrosecond);

// A world twice as big: twice the fighters on twice the ground (rows of 10, 3 m apart) with
// twice the hits in the air (one for every two fighters, at seeded places over their ground).
void BM_ResolveHitsSpreadOut(benchmark::State& state)
{
    const int count = int(state.range(0));
    World& world = GetWorld(count, 3.0f, count / 2);
    for (auto _ : state)
        world.scene.ResolveHits();
    state.counters["hits"] = double(world.scene.GetHits().size());
}
BENCHMARK(BM_ResolveHitsSpreadOut)->Arg(40)->Arg(80)->Unit(benchmark::kMicrosecond);

void BM_ApplyRootMotion40Characters(benchmark::State& state)
{
    World& world = GetWorld();
    for (auto _ : state) {
        world.scene.ApplyRootMotion();
        world.Settle();
    }
}
BENCHMARK(BM_ApplyRootMotion40Characters)->Unit(benchmark::kMicrosecond);

// The argument is the number of characters, in rows of 10 at 0.7 m: twice the characters stand
// on twice the ground at the same density. The sizes keep the block's ends a small part of it:
// in 4 rows (40) most characters stand at an end with fewer neighbours to push than in 8 rows
// (80 made 2.5x the pair tests of 40); 20 and 40 rows differ by 3% per character. The counter is
// the ordered pairs whose spheres overlap as placed, per character.
void BM_PushApartTwoSpheres(benchmark::State& state)
{
    World& world = GetWorld(int(state.range(0)));
    for (auto _ : state) {
        world.scene.PushApart();
        world.Settle();
    }
    state.counters["touching_per_character"] = world.Touching();
}
BENCHMARK(BM_PushApartTwoSpheres)->Arg(200)->Arg(400)->Unit(benchmark::kMicrosecond);

// A push-apart benchmark's frames, each starting from cold caches (bench/cold_caches.h).
void PushApartCold(benchmark::State& state, World& world)
{
    benchsupport::ColdCaches caches;
    for (auto _ : state)
        state.SetIterationTime(caches.Frame([&] {
            world.scene.PushApart();
            world.Settle();
        }));
}

void BM_PushApartTwoSpheresCold(benchmark::State& state) { PushApartCold(state, GetWorld(int(state.range(0)))); }
BENCHMARK(BM_PushApartTwoSpheresCold)->Arg(200)->Arg(400)->UseManualTime()->Iterations(1000)->Unit(benchmark::kMicrosecond);

// The same crowds spread out (3 m apart): most pairs are out of reach, so twice the characters
// should cost about twice as much. The sizes around 40 and 80 show what a character costs as the
// crowd outgrows a core's first cache: 20 and 40 fit it (warm, 60-70 ns a character), 80 to 320
// do not (72-97 ns), every size's instructions a character the same.
void BM_PushApartSpreadOut(benchmark::State& state)
{
    World& world = GetWorld(int(state.range(0)), 3.0f);
    for (auto _ : state) {
        world.scene.PushApart();
        world.Settle();
    }
}
BENCHMARK(BM_PushApartSpreadOut)->Arg(20)->Arg(40)->Arg(80)->Arg(160)->Arg(320)->Unit(benchmark::kMicrosecond);

void BM_PushApartSpreadOutCold(benchmark::State& state) { PushApartCold(state, GetWorld(int(state.range(0)), 3.0f)); }
BENCHMARK(BM_PushApartSpreadOutCold)->Arg(20)->Arg(40)->Arg(80)->Arg(160)->Arg(320)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_FindRouteBetween20Searches300Nodes(benchmark::State& state)
{
    World& world = GetWorld();
    std::size_t points = 0;
    for (auto _ : state)
        points = world.Routes();
    state.counters["route_points"] = double(points);
    state.counters["links"] = double(world.scene.GetMap()->GetRouteLinks().size());
}
BENCHMARK(BM_FindRouteBetween20Searches300Nodes)->Unit(benchmark::kMicrosecond);

void BM_WholeFrame(benchmark::State& state)
{
    World& world = GetWorld();
    for (auto _ : state) {
        world.scene.ResolveHits();
        world.scene.ApplyRootMotion();
        world.scene.PushApart();
        benchmark::DoNotOptimize(world.Routes());
        world.Settle();
    }
}
BENCHMARK(BM_WholeFrame)->Unit(benchmark::kMicrosecond);

} // namespace

THV_BENCHMARK_MAIN(benchsupport::RunFixture<Worlds>::Stop);
