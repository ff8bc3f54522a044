// The sample event script of a walking townsfolk on the sample town: the char library loads,
// walks, turns and bows her through a script state whose g_map is the town's scene.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <lua.hpp>

#include "framework/script/script_chunk.h"
#include "framework/script/script_state.h"
#include "game/script/char_commands.h"
#include "game/script/script_hosts.h"
#include "game/world/characters/town_npc.h"
#include "game/world/motion/behavior_track.h"
#include "tests/game/script/libraries/sample_script.h"
#include "tests/support/map_fixture/map_fixture.h"
#include "tests/support/test_support.h"

namespace {

using charlibtest::SampleScript;

TEST(CharInMapTest, TheSampleWalkEndsWhereItsLastMoveStops)
{
    thvtest::MapFixture fx;
    ASSERT_TRUE(fx.Started()) << fx.Log();
    // The program registers the motion commands at start-up: the townsfolk's walk carries its step.
    thv::RegisterBehaviorCommands();
    thv::CScene& scene = fx.Enter("01_town.mpml");

    bren::CScriptState state;
    thv::OpenHostLibraries(state, thv::ScriptHost::EntityEvent);
    lua_pushlightuserdata(state.GetState(), &scene);
    lua_setglobal(state.GetState(), "g_map");
    bren::CScriptChunk chunk;
    chunk.SetSourceText(SampleScript("ev_town_walk.lua"));
    ASSERT_EQ(state.Run(chunk), 1) << fx.Log();

    int frames = 0;
    for (; frames < 900 && !state.IsIdle(); ++frames) {
        fx.Step(1);
        state.Update();
    }
    thv::CCharacter* townsfolk = nullptr;
    for (thv::CCharacter* c : scene.GetCharacters())
        if (dynamic_cast<thv::CTownNpc*>(c))
            townsfolk = c;
    ASSERT_NE(townsfolk, nullptr);
    const D3DXVECTOR3 at = thv::GetScriptPosition(*townsfolk);
    EXPECT_LT((at.x - 1) * (at.x - 1) + (at.z + 3) * (at.z + 3), 0.25f) << "within 0.5 of the last move's end";
    EXPECT_EQ(townsfolk->GetCurrentMotionName(), "stand") << "the bow went back to standing";
    const std::string log = fx.Log();
    EXPECT_TRUE(state.IsIdle()) << log;
    char line[96];
    std::snprintf(line, sizeof line, "ev_town_walk: the townsfolk stands at %.1f %.1f %.1f", at.x, at.y, at.z);
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_NE(log.find("ev_town_walk: she bowed"), std::string::npos) << log;
    EXPECT_EQ(log.find("Failedl:"), std::string::npos) << log;
    EXPECT_EQ(log.find("Failedg:"), std::string::npos) << log;
}

} // namespace
