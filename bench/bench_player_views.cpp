// One frame of the sample field (02_field.mpml: fog, a battle map) drawn through the player
// views on the OpenGL device at 640 x 480, with four copies of the sample user's hero standing
// in it, each with its head-up display and the others' mini gauges. Argument 1: one player, its
// view over the whole screen (the baseline); argument 4: four players, each view a quarter with
// its layer at half scale. Both in the same process on one started sample copy. CPU time is the
// main thread's; the software rasteriser's own threads show in the real time.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/sprite.h"
#include "game/app/game_data.h"
#include "game/app/game_state.h"
#include "game/app/version.h"
#include "game/player/player.h"
#include "game/player/player_list.h"
#include "game/ui/effects/bloom_filter.h"
#include "game/ui/effects/screen_capture.h"
#include "game/ui/effects/screen_effect_setup.h"
#include "game/ui/views/player_view.h"
#include "game/ui/widgets/widget.h"
#include "game/world/characters/player_char.h"
#include "game/world/map/scene.h"
#include "tests/support/map_fixture/map_fixture.h"

namespace {

struct Field {
    std::unique_ptr<thvtest::MapFixture> fx;
    std::vector<bren::ref_object<thv::CPlayerList>> users;
    bren::ref_object<thv::CPlayerList> all{new thv::CPlayerList()};
    bool ready = false;
};

// Four seats of the sample user, each hero a step apart at the field's begin point.
Field& SampleField()
{
    static Field* field = [] {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        bren::CD3D8::Extensions().initSpriteSystem = bren::InitSpriteSystem;
        auto* f = new Field();
        f->fx = std::make_unique<thvtest::MapFixture>();
        if (!f->fx->Started() || !thv::detail::LoadVersionFrom(thv::kProductVersion))
            return f;
        thv::CScene& scene = f->fx->Enter("02_field.mpml");
        if (!scene.GetMap())
            return f;
        thv::SetUpScreenEffects();
        thv::CGameState::GetInstance().bloom = false;
        thv::CreateFonts();
        thv::SetDefaultWindowSkin("wnd00");
        const thv::BeginPointRef begin = scene.GetMap()->GetBeginPoint(0);
        for (int i = 0; i < 4; ++i) {
            bren::ref_object<thv::CPlayerList> list(new thv::CPlayerList());
            if (!list->LoadUser("rowan.sav"))
                return f;
            thv::CPlayer& player = *list->GetAt(0);
            player.SetUpSeat(i);
            if (player.GetHeroTable().empty() || !player.SelectHero(player.GetHeroTable().begin()->first))
                return f;
            auto* hero = dynamic_cast<thv::CPlayerChar*>(player.GetActiveHero().GetCharacterRef().get());
            if (!hero)
                return f;
            hero->Place(begin->GetPosition() + begin->GetDirection() * (2.0f * float(i)) +
                            D3DXVECTOR3(float(i % 2) * 1.5f, 0, 0),
                        begin->GetDirection());
            scene.AddEntity(thv::ActorRef(player.GetActiveHero().GetCharacterRef()));
            player.SetCharacter(hero);
            f->users.push_back(list);
            f->all->Append(list->GetAt(0));
        }
        f->fx->Step(10);
        f->ready = true;
        return f;
    }();
    return *field;
}

void BM_FieldViews(benchmark::State& state)
{
    Field& field = SampleField();
    if (!field.ready) {
        state.SkipWithError("the sample field with four heroes did not start");
        return;
    }
    const std::size_t players = static_cast<std::size_t>(state.range(0));
    bren::ref_object<thv::CPlayerList> list(new thv::CPlayerList());
    for (std::size_t i = 0; i < players; ++i)
        list->Append(field.all->GetAt(i));
    thv::CGameState::GetInstance().currentPlayers = list;
    std::vector<bren::ref_object<thv::CPlayerView>> views;
    for (std::size_t i = 0; i < players; ++i)
        views.push_back(list->GetAt(i)->GetView());
    thv::CScene& scene = field.fx->Scene();
    bren::CD3D8& d3d = bren::CD3D8::GetInstance();
    for (auto _ : state) {
        d3d.Clear(0xFF000000u, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 1.0f, 0, 0, nullptr);
        for (const auto& view : views)
            view->Draw(scene);
        benchmark::DoNotOptimize(d3d.GetDevice()->Present(nullptr, nullptr, nullptr, nullptr));
    }
    thv::CGameState::GetInstance().currentPlayers.release();
}
BENCHMARK(BM_FieldViews)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
