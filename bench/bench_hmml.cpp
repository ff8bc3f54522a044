// The sample hero's visual built from its model description, as when equipment changes in a
// menu: plate armor (bringing its gauntlets) over the description's defaults for hair, face,
// gloves, shoes, leg, body and the sword, with weapon effects. Arguments: 1 warm (caches
// filled, the definitions read again and resolved each build), 2 cold (the Mesh, Animation and
// ExtensionFrame caches emptied before each build), 0 the baseline in the same process: the
// character visual alone created from the already resolved definition.
#include <benchmark/benchmark.h>

#include "bench/recording_device.h"

#include <string>

#include "framework/gfx/d3d8_device.h"
#include "framework/io/archive.h"
#include "framework/io/mount_list.h"
#include "game/data/region_tables.h"
#include "game/resource/media.h"
#include "game/world/visual/char_visual.h"
#include "game/world/visual/hmml.h"
#include "game/world/visual/model_part_set.h"
#include "game/world/visual/visual_caches.h"
#include "tests/support/test_support.h"

namespace {

using namespace bren;

bool Start(thvtest::TempDir& dir)
{
    if (!benchsupport::StartRecordingDevice(dir) || !benchsupport::MountSampleMedia(nullptr, true, {"boot", "hro"}))
        return false;
    thv::LoadRegionTable();
    return true;
}

thv::VisualRef Build(const thv::CHmml& hero)
{
    thv::VmodRef vmod(new thv::CVmod());
    vmod->weaponStatCode = 0x100;
    thv::CModelPartSet parts(vmod);
    parts.Set(30, 1203);
    return hero.BuildVisual(parts);
}

void BM_HeroVisualBuild(benchmark::State& state)
{
    thvtest::TempDir dir;
    if (!Start(dir)) {
        state.SkipWithError("no recording device or sample media");
        return;
    }
    {
        const thv::CHmml hero("hero_capsule.hmml");
        thv::VmodRef vmod(new thv::CVmod());
        thv::CModelPartSet resolved(vmod);
        resolved.Set(30, 1203);
        Build(hero); // fills the caches
        hero.BuildVisual(resolved);
        const long mode = state.range(0);
        for (auto _ : state) {
            if (mode == 2) {
                state.PauseTiming();
                thv::ClearMeshCache();
                thv::GetAnimationCache().Clear();
                thv::GetExtensionFrameCache().Clear();
                state.ResumeTiming();
            }
            if (mode == 0)
                benchmark::DoNotOptimize(thv::CreateCharacterVisual(resolved.GetDefinition(), hero.textures.get()));
            else
                benchmark::DoNotOptimize(Build(hero));
        }
    }
    thv::GetRegionTable().Clear();
    thv::ClearVisualCaches();
    benchsupport::StopRecordingDevice();
}
BENCHMARK(BM_HeroVisualBuild)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
