#pragma once
// The map tests' hero in a sample map: a seat with a hero whose player character wears the
// capsule villager (the hero's own look comes with the hero object) and stands at a begin point.
#include <gtest/gtest.h>

#include "framework/io/mount_list.h"
#include "game/player/player.h"
#include "game/resource/media.h"
#include "game/world/characters/player_char.h"
#include "game/world/map/scene.h"
#include "game/world/visual/char_visual.h"
#include "game/world/visual/viml.h"
#include "tests/support/map_fixture/map_fixture.h"

namespace maptest {

struct TownHero {
    thv::CPlayer player;
    bren::ref_object<thv::CHero> heroData;
    bren::ref_object<thv::CPlayerChar> hero;

    // The character leaves its scene before its hero goes (the fixture, and with it the scene,
    // is made first and so outlives this).
    ~TownHero()
    {
        if (hero && hero->GetScene())
            hero->GetScene()->RemoveEntity(hero->GetId());
    }

    // Adds the hero to the scene at the begin point; false (with a test failure) when the
    // villager's visual does not load.
    bool Place(thvtest::MapFixture& fx, thv::CScene& scene, std::int32_t beginPoint)
    {
        // The hero's visual files lie loose in the installation folder.
        auto* loose = new bren::CFolderProvider('/');
        loose->AddFolder(fx.Root().string(), "*");
        thv::GetMountList()->Add(bren::ProviderRef(loose));
        player.SetUpSeat(-1);
        heroData.reset(new thv::CHero(player, 1));
        hero.reset(new thv::CPlayerChar(heroData.get(), 0, 1));
        thv::CViml look;
        if (!look.Load("model\\villager.viml", 1, 0)) {
            ADD_FAILURE() << "model\\villager.viml";
            return false;
        }
        hero->SetVisual(thv::CreateCharacterVisual(look));
        const thv::BeginPointRef begin = scene.GetMap()->GetBeginPoint(beginPoint);
        hero->Place(begin->GetPosition(), begin->GetDirection());
        scene.AddEntity(thv::ActorRef(hero));
        return true;
    }
};

} // namespace maptest
