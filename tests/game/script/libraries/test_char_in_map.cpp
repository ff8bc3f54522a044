// The sample event script of a walking townsfolk on the sample town: the char library loads,
// walks, turns and bows her and sends her back in through a script state whose g_map is the
// town's scene and whose g_entity is her market door.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <lua.hpp>

#include "framework/script/script_chunk.h"
#include "framework/script/script_state.h"
#include "game/script/char_commands.h"
#include "game/script/script_hosts.h"
#include "game/world/characters/town_npc.h"
#include "game/world/map/map.h"
#include "game/world/map/scene.h"
#include "game/world/map/script_entity.h"
#include "game/world/motion/behavior_track.h"
#include "tests/game/script/libraries/sample_script.h"
#include "tests/support/map_fixture/map_fixture.h"
#include "tests/support/test_support.h"

namespace {

using charlibtest::SampleScript;

// The town's NPCs in the scene (the stroller of the south row among them).
int CountTownNpcs(thv::CScene& scene)
{
    int n = 0;
    for (thv::CCharacter* c : scene.GetCharacters())
        n += dynamic_cast<thv::CTownNpc*>(c) != nullptr;
    return n;
}

TEST(CharInMapTest, TheSampleWalkEndsWhereItsLastMoveStops)
{
    thvtest::MapFixture fx;
    ASSERT_TRUE(fx.Started()) << fx.Log();
    // The program registers the motion commands at start-up: the townsfolk's walk carries its step.
    thv::RegisterBehaviorCommands();
    thv::CScene& scene = fx.Enter("01_town.mpml");

    // The script of the market door (entity 303), as its trigger runs it.
    bren::CScriptState state;
    thv::OpenHostLibraries(state, thv::ScriptHost::EntityEvent);
    bren::SetContextGlobal(state.GetState(), "g_map", &scene);
    ASSERT_EQ(scene.GetMap()->GetEntities().count(303), 1u) << "the market door";
    thv::CScriptEntity& door = *scene.GetMap()->GetEntities().at(303);
    const int npcs = CountTownNpcs(scene);
    bren::SetContextGlobal(state.GetState(), "g_entity", static_cast<thv::CWorldObject*>(&door));
    // No visitor here: the market's clock she starts for him reads as already set.
    ASSERT_EQ(luaL_dostring(state.GetState(), "player.getTimerRest = function() return 0 end"), 0);
    bren::CScriptChunk chunk;
    chunk.SetSourceText(SampleScript("ev_town_walk.lua"));
    ASSERT_EQ(state.Run(chunk), 1) << fx.Log();

    // Where she stood when the script logged her stop, and her motion when it logged the bow.
    D3DXVECTOR3 stop(0, 0, 0);
    std::string motionAtBow;
    int frames = 0;
    for (; frames < 900 && !state.IsIdle(); ++frames) {
        fx.Step(1);
        thv::CCharacter* townsfolk = door.GetBoundCharacter();
        const std::string motion = townsfolk ? townsfolk->GetCurrentMotionName() : std::string();
        const std::string before = fx.Log();
        state.Update();
        const std::string after = fx.Log();
        const auto appeared = [&](const char* line) {
            return before.find(line) == std::string::npos && after.find(line) != std::string::npos;
        };
        if (appeared("ev_town_walk: the townsfolk stands at") && townsfolk)
            stop = thv::GetScriptPosition(*townsfolk);
        if (appeared("ev_town_walk: she bowed"))
            motionAtBow = motion;
    }
    const std::string log = fx.Log();
    EXPECT_TRUE(state.IsIdle()) << log;
    EXPECT_LT((stop.x - 1) * (stop.x - 1) + (stop.z + 3) * (stop.z + 3), 0.25f) << "within 0.5 of the last move's end";
    char line[96];
    std::snprintf(line, sizeof line, "ev_town_walk: the townsfolk stands at %.1f %.1f %.1f", stop.x, stop.y, stop.z);
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_EQ(motionAtBow, "stand") << "the bow went back to standing";
    // Bound to her door, she is found through it and removed when she goes back in.
    EXPECT_NE(log.find("ev_town_walk: she went back into the market"), std::string::npos) << log;
    EXPECT_EQ(door.GetBoundCharacter(), nullptr);
    EXPECT_EQ(CountTownNpcs(scene), npcs);
    EXPECT_EQ(log.find("Failedl:"), std::string::npos) << log;
    EXPECT_EQ(log.find("Failedg:"), std::string::npos) << log;
}

} // namespace
