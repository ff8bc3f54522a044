// player.reloadHero in a town event while the hero's character stands in the scene: the
// character plays its hero through a plain pointer, so the hero it plays is never replaced
// under it; heroes no character of the scene plays are rebuilt as before.
#include <gtest/gtest.h>

#include <string>

#include "framework/script/script_chunk.h"
#include "framework/script/script_state.h"
#include "game/player/hero.h"
#include "game/player/player.h"
#include "tests/framework/script/script_test_support.h"
#include "tests/game/script/libraries/sample_script.h"
#include "tests/game/ui/hud/field_hero.h"
#include "tests/support/map_fixture/map_fixture.h"

namespace {

std::string RunEvent(thv::CScene& scene, thv::CPlayer& player, const std::string& source)
{
    bren::CScriptState state;
    charlibtest::OpenEventState(state, scene, &player);
    bren::CScriptChunk chunk;
    chunk.SetSourceText(source + "\nr = tostring(r)");
    thvtest::ScriptLogCapture log;
    state.Run(chunk);
    lua_getglobal(state.GetState(), "r");
    return log.Text() + (lua_isstring(state.GetState(), -1) ? lua_tostring(state.GetState(), -1) : "?");
}

TEST(PlayerReloadInMapTest, TheHeroOfTheCharacterInTheSceneIsNotReplacedUnderIt)
{
    thvtest::MapFixture fx;
    ASSERT_TRUE(fx.Started()) << fx.Log();
    thv::CScene& scene = fx.Enter("01_town.mpml");
    hudtest::FieldHero field;
    ASSERT_TRUE(field.Place(fx, scene));
    thv::CPlayer& player = *field.player;
    thv::CHero* playing = field.hero->GetHero();
    const std::int32_t id = player.GetActiveHero().GetId();

    EXPECT_EQ(RunEvent(scene, player, "r = player.reloadHero(g_player, player.getHeroID(g_player))"),
              "Failed ReloadHero:" + std::to_string(id) + "\nfalse");
    EXPECT_EQ(&player.GetActiveHero(), playing);
    EXPECT_EQ(field.hero->GetHero(), playing) << "the character still plays the seat's hero";
    fx.Step(3);
    EXPECT_EQ(&field.hero->GetPlayer(), static_cast<thv::CPlayerBase*>(&player));

    // Out of the scene the active hero is rebuilt and the seat plays the new one.
    scene.RemoveEntity(field.hero->GetId());
    EXPECT_EQ(RunEvent(scene, player, "r = player.reloadHero(g_player, player.getHeroID(g_player))"), "true");
    EXPECT_NE(&player.GetActiveHero(), playing);
    EXPECT_EQ(player.GetActiveHero().GetId(), id);
    EXPECT_EQ(&field.hero->GetPlayer(), static_cast<thv::CPlayerBase*>(&player))
        << "the replaced hero outlives what still points at it";
}

} // namespace
