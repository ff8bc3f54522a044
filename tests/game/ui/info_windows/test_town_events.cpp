// The sample town's events that open the information windows (media/boot/ev_town_*.lua), run in
// a script state of the user: each window opens on the display, closes on the pad, and the
// script goes on with what was chosen.
#include <fstream>
#include <iterator>

#include "game/ui/dictionary_window.h"
#include "game/ui/quest_board_window.h"
#include "game/ui/waypoint_window.h"
#include "tests/framework/script/script_test_support.h"
#include "tests/game/ui/info_windows/info_fixture.h"

namespace {

class TownEventTest : public infotest::InfoWindowTest {
protected:
    // Runs the event; 1 while it waits on its window.
    int RunEvent(const char* name)
    {
        std::ifstream in(thvtest::SourceDir() / "media/boot" / name, std::ios::binary);
        const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_FALSE(source.empty()) << name;
        return Run(source);
    }
    void Step(std::uint32_t word = 0)
    {
        pad = word;
        player.GetHud()->UpdatePaused();
        state->Update();
    }
    // Presses the words one after another, each followed by a released frame, then lets the
    // closing fade run out.
    void Press(std::initializer_list<std::uint32_t> words)
    {
        Step();
        Step();
        for (std::uint32_t w : words) {
            Step(w);
            Step();
        }
        for (int i = 0; i < 8; ++i)
            Step();
    }
};

TEST_F(TownEventTest, TheBestiaryOpensTheDictionaryAndGoesOnWhenItCloses)
{
    EnterTown();
    ASSERT_EQ(RunEvent("ev_town_dictionary.lua"), 1);
    ASSERT_NE(dynamic_cast<thv::CDictionaryWindow*>(Current().get()), nullptr);
    Press({0x20});
    EXPECT_TRUE(state->IsIdle());
    EXPECT_NE(fx->Log().find("ev_town_dictionary: the bestiary closed"), std::string::npos) << fx->Log();
}

TEST_F(TownEventTest, TheQuestBoardTakesTheFirstQuest)
{
    ASSERT_EQ(RunEvent("ev_town_quest.lua"), 1);
    ASSERT_NE(dynamic_cast<thv::CQuestBoardWindow*>(Current().get()), nullptr);
    Press({0x10, 0x10});
    EXPECT_TRUE(state->IsIdle());
    EXPECT_NE(fx->Log().find("ev_town_quest: current quest 1"), std::string::npos) << fx->Log();
}

TEST_F(TownEventTest, TheWaystoneSendsTheVisitorOnToTheMeadow)
{
    ASSERT_TRUE(player.AddWaypoint(2));
    // The user's hero stands on no map here: the town's own leave to travel stands in.
    Run("");
    ASSERT_EQ(luaL_dostring(state->GetState(), "player.useabletp = function() return true end"), 0);
    ASSERT_EQ(RunEvent("ev_town_waypoint.lua"), 1);
    auto* stone = dynamic_cast<thv::CWaypointWindow*>(Current().get());
    ASSERT_NE(stone, nullptr);
    EXPECT_EQ(stone->GetGroups().size(), 2u);
    Press({0x8, 0x10});
    EXPECT_TRUE(state->IsIdle());
    EXPECT_NE(fx->Log().find("ev_town_waypoint: travel to 02_field.mpml (gate)"), std::string::npos) << fx->Log();
    EXPECT_EQ(fx->Log().find("Failed"), std::string::npos) << fx->Log();
}

} // namespace
