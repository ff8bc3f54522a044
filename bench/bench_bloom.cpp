// One frame of the sample town (01_town.mpml, its lamp post in view) drawn through a view and
// ended with ComposeFrame on the OpenGL device at 640 x 480. Argument 0: Bloom off, the scene
// drawn straight into the back buffer and presented (the baseline); argument 1: Bloom on, the
// scene drawn into the scene target, then the bright pass, four blur passes, the copy and the
// glow. Both in the same process on one started sample copy. CPU time is the main thread's; the
// software rasteriser's own threads show in the real time.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "game/app/game_state.h"
#include "game/app/virtual_screen.h"
#include "game/ui/effects/bloom_filter.h"
#include "game/ui/effects/screen_capture.h"
#include "game/ui/effects/screen_effect_setup.h"
#include "game/ui/views/scene_view.h"
#include "tests/support/map_fixture/map_fixture.h"

namespace {

thvtest::MapFixture& Town()
{
    static thvtest::MapFixture* fx = [] {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        auto* f = new thvtest::MapFixture();
        if (f->Started()) {
            f->Enter("01_town.mpml");
            f->Step(5);
        }
        return f;
    }();
    return *fx;
}

// A view of the fixture's scene from a fixed eye, as the game's views draw.
class FixtureView final : public thv::CSceneView {
public:
    FixtureView(thvtest::MapFixture& fx, const D3DXVECTOR3& eye, const D3DXVECTOR3& at)
        : thv::CSceneView(&thv::GetDefaultViewServices()), fx_(fx), eye_(eye), at_(at)
    {
    }
    bren::CCamera* GetCamera() override { return nullptr; }
    D3DXVECTOR3 GetCameraPosition() override { return eye_; }
    std::int32_t GetTransparencyMode() override { return 1; }
    float GetCameraReach() override { return 0.0f; }
    void DrawScene(thv::CScene&) override { fx_.DrawContents(eye_, at_); }

private:
    thvtest::MapFixture& fx_;
    D3DXVECTOR3 eye_, at_;
};

void BM_TownFrame(benchmark::State& state)
{
    thvtest::MapFixture& fx = Town();
    if (!fx.Started() || !fx.Scene().GetMap()) {
        state.SkipWithError("the sample town did not start");
        return;
    }
    const bool bloom = state.range(0) == 1;
    thv::CGameState::GetInstance().bloom = bloom;
    thv::SetUpScreenEffects();
    thv::SetUpScreenEffectHolders();
    if (thv::GetScreenEffects().HasTarget() != bloom) {
        state.SkipWithError("the scene target does not follow the Bloom switch");
        return;
    }
    D3DXVECTOR3 eye, at;
    fx.BeginPointView(&eye, &at);
    FixtureView view(fx, eye, at);
    for (auto _ : state) {
        view.Draw(fx.Scene());
        benchmark::DoNotOptimize(thv::ComposeFrame(true));
    }
    thv::ReleaseScreenEffects();
    thv::ReleaseBloomFilter();
    thv::ReleaseScreenCapture();
    thv::CreateScreenEffects(false);
    thv::CreateBloomFilter(false);
}
BENCHMARK(BM_TownFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
