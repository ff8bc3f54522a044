#pragma once
// What the HUD tests in the field share: the sample user's seat with its hero's character at the
// field's begin point, 84 of 120 hit points, and the program's fonts and default skin.
#include <gtest/gtest.h>

#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/sprite.h"
#include "game/app/game_data.h"
#include "game/app/version.h"
#include "game/player/player.h"
#include "game/player/player_list.h"
#include "game/ui/widgets/widget.h"
#include "game/world/characters/player_char.h"
#include "game/world/combat/param_block.h"
#include "game/world/map/scene.h"
#include "tests/support/map_fixture/map_fixture.h"

namespace hudtest {

struct FieldHero {
    bren::ref_object<thv::CPlayerList> users;
    thv::CPlayer* player = nullptr;
    bren::ref_object<thv::CPlayerChar> hero;
    bren::ref_object<thv::CCharacter> character;

    // The character leaves its scene before its hero goes with the player list (the fixture, and
    // with it the scene, is usually made first and so outlives this).
    ~FieldHero()
    {
        if (hero && hero->GetScene())
            hero->GetScene()->RemoveEntity(hero->GetId());
        hero.release();
        character.release();
        if (player)
            player->SetCharacter(nullptr);
    }

    ::testing::AssertionResult Place(thvtest::MapFixture& fx, thv::CScene& scene)
    {
        // The sample saves were written with the program's own version.
        if (!thv::detail::LoadVersionFrom(thv::kProductVersion))
            return ::testing::AssertionFailure() << "version";
        users.reset(new thv::CPlayerList());
        if (!users->LoadUser("rowan.sav"))
            return ::testing::AssertionFailure() << fx.Log();
        player = &*users->GetAt(0);
        player->SetUpSeat(-1);
        if (player->GetHeroTable().empty())
            return ::testing::AssertionFailure() << "no hero\n" << fx.Log();
        if (!player->SelectHero(player->GetHeroTable().begin()->first))
            return ::testing::AssertionFailure() << "hero not selected";
        // The program registers its text font at start-up; the fixture leaves that to its tests.
        // The HUD's parts are built when the character enters, so the font comes first.
        thv::CreateFonts();
        thv::SetDefaultWindowSkin("wnd00");
        // The hero made its character when it was selected.
        character = player->GetActiveHero().GetCharacterRef();
        auto* made = dynamic_cast<thv::CPlayerChar*>(character.empty() ? nullptr : character.get());
        if (!made)
            return ::testing::AssertionFailure() << "no character";
        hero = bren::ref_object<thv::CPlayerChar>(made, false);
        const thv::BeginPointRef begin = scene.GetMap()->GetBeginPoint(0);
        hero->Place(begin->GetPosition(), begin->GetDirection());
        scene.AddEntity(thv::ActorRef(character));
        player->SetCharacter(&*hero);
        // The gauges are checked at 84 of 120 hit points.
        thv::CParamSlot& hp = hero->GetParamBlock().GetSlot(2);
        hp.base = 120;
        hp.current = 84;
        return ::testing::AssertionSuccess();
    }
};

} // namespace hudtest
