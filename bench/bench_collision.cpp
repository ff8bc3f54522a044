// Moving spheres through the collision grid of a small map scenery: batches of 10,000 stepped
// sphere movements with floor snapping and a ground search, from fixed pseudo-random starts.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "framework/scene/collision.h"
#include "tests/framework/scene/collision_test_support.h"

namespace {

struct Query {
    D3DXVECTOR3 position, movement;
};

std::vector<Query> Queries(int count)
{
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> place(-30.0f, 30.0f), height(0.6f, 3.0f), move(-1.5f, 1.5f);
    std::vector<Query> out;
    for (int i = 0; i < count; ++i)
        out.push_back({{place(random), height(random), place(random)}, {move(random), -0.5f, move(random)}});
    return out;
}

void BM_MoveSpheres(benchmark::State& state)
{
    const bren::CCollisionGrid grid = collisiontest::BuildGrid(collisiontest::SampleScenery(), 8.0f, 8.0f);
    const std::vector<Query> queries = Queries(10000);
    for (auto _ : state) {
        int hits = 0;
        for (const auto& q : queries) {
            bren::CSphereSweep s;
            s.position = q.position;
            s.movement = q.movement;
            s.radius = 0.5f;
            s.flags = bren::SWEEP_FIND_GROUND;
            hits += s.Move(grid) ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(queries.size()));
}
BENCHMARK(BM_MoveSpheres)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
