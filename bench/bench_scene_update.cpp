// One frame of the map scene: CScene::Update of the sample yard (fixed floor and walls, a
// static ramp and a dynamic gate, collision only) with 300 route nodes, whose links are stepped
// 30 a frame against the dynamic gate, and 60 stub characters and treasures that do nothing of
// their own, so only the scene's passes are measured. Baseline in the same process: the frame
// of the same scene without route nodes and characters. Also the route-link build at attach
// (all ordered pairs of the 300 nodes, one sight test each) against ten frames.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "framework/gfx/d3d8_device.h"
#include "framework/io/archive.h"
#include "game/resource/media.h"
#include "game/world/geography/geography_model.h"
#include "game/world/map/scene.h"
#include "bench/yard_map.h"
#include "tests/support/memory_provider.h"
#include "tests/support/test_support.h"

namespace {

class Stub final : public thv::CActor {
public:
    Stub() : CActor(thv::kCharacterIdKind, 0) {}
    void Step() override {}
    void ApplyMove() override {}
    void EnterScene(thv::CScene* scene) override { SetScene(scene); }
    void LeaveScene(thv::CScene*) override { ClearScene(); }
};

struct Mount {
    thvtest::TempDir dir;
    thvtest::MemoryProvider* memory = new thvtest::MemoryProvider();
    Mount()
    {
        benchsupport::MountYard(dir, memory);
        memory->files["bench.mpml"] = benchsupport::YardMapText(300);
        memory->files["empty.mpml"] = benchsupport::YardMapText(0);
    }
};

Mount& GetMount()
{
    static Mount mount;
    return mount;
}

struct World {
    thv::CScene scene;
    std::vector<bren::ref_object<Stub>> stubs;
    World(const char* map, int characters)
    {
        GetMount();
        scene.SetEffectManager(nullptr);
        if (!scene.SetMap(thv::MapRef(new thv::CMap(map))))
            throw std::runtime_error("the bench map did not attach (see the log)");
        for (int i = 0; i < characters; ++i) {
            bren::ref_object<Stub> stub(new Stub());
            if (i % 2 == 0)
                scene.AddEntity(stub);
            else
                scene.AddTreasure(stub);
            stubs.push_back(stub);
        }
    }
};

void BM_SceneUpdateBaseline(benchmark::State& state)
{
    World world("empty.mpml", 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(world.scene.Update(nullptr));
}
BENCHMARK(BM_SceneUpdateBaseline);

void BM_SceneUpdate300Nodes60Stubs(benchmark::State& state)
{
    World world("bench.mpml", 60);
    state.counters["links"] = double(world.scene.GetMap()->GetRouteLinks().size());
    for (auto _ : state)
        benchmark::DoNotOptimize(world.scene.Update(nullptr));
}
BENCHMARK(BM_SceneUpdate300Nodes60Stubs);

void BM_RouteLinkBuild300Nodes(benchmark::State& state)
{
    World world("bench.mpml", 0);
    for (auto _ : state)
        world.scene.GetMap()->BuildRouteLinks(world.scene);
}
BENCHMARK(BM_RouteLinkBuild300Nodes)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
