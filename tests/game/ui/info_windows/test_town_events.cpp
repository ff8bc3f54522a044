// The sample town's events that open the information windows (media/boot/ev_town_*.lua), run in
// a script state of the user: each window opens on the display, closes on the pad, and the
// script goes on with what was chosen.
#include <fstream>
#include <iterator>
#include <memory>

#include "framework/app/task_manager.h"
#include "game/player/sub_player.h"
#include "game/ui/info_windows/dictionary_task.h"
#include "game/ui/info_windows/dictionary_window.h"
#include "game/ui/info_windows/quest_board_window.h"
#include "game/ui/info_windows/waypoint_window.h"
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
        seat->GetHud()->UpdatePaused();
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

    // The seat whose display the steps drive.
    thv::CPlayerBase* seat = &player;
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
    // This state has no entity library: the script's run ends at the stone's glow, now logged.
    const std::string ends = "Failed Script:?:0: attempt to index global 'entity' (a nil value)";
    std::string log = fx->Log();
    if (const std::size_t at = log.find(ends); at != std::string::npos)
        log.erase(at, ends.size());
    EXPECT_EQ(log.find("Failed"), std::string::npos) << fx->Log();
}

// A friend at a further seat of the user reads the board, the bestiary and the waystone herself:
// each opens on her seat's display, reads her keys and answers for her own hero and her seat's
// notes, while what it lists is the shared user's.
TEST_F(TownEventTest, AFurtherSeatsEventsOpenOnItsOwnDisplayForItsOwnHero)
{
    ASSERT_TRUE(player.AddHero(bren::ref_object<thv::CHero>(new thv::CHero(player, 2))));
    ASSERT_TRUE(player.AddWaypoint(2));
    std::unique_ptr<thv::CPlayerBase> friendSeat(player.AddSeat(bren::ref_object<thv::CPlayer>(&player, false), 1));
    ASSERT_NE(friendSeat, nullptr);
    ASSERT_TRUE(friendSeat->SelectHero(2));
    seat = friendSeat.get();
    EnterTown();
    bren::SetContextGlobal(state->GetState(), "g_player", seat);
    ASSERT_EQ(luaL_dostring(state->GetState(), "player.useabletp = function() return true end"), 0);

    const struct {
        const char* event;
        bool (*is)(thv::CWindowTask*);
        std::initializer_list<std::uint32_t> presses;
        const char* line;
    } cases[] = {
        {"ev_town_dictionary.lua", [](thv::CWindowTask* w) { return dynamic_cast<thv::CDictionaryWindow*>(w) != nullptr; },
         {0x20}, "ev_town_dictionary: the bestiary closed"},
        {"ev_town_quest.lua", [](thv::CWindowTask* w) { return dynamic_cast<thv::CQuestBoardWindow*>(w) != nullptr; },
         {0x10, 0x10}, "ev_town_quest: current quest 1"},
        {"ev_town_waypoint.lua", [](thv::CWindowTask* w) { return dynamic_cast<thv::CWaypointWindow*>(w) != nullptr; },
         {0x8, 0x10}, "ev_town_waypoint: travel to 02_field.mpml (gate)"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(RunEvent(c.event), 1) << c.event;
        auto* opened = dynamic_cast<thv::CScriptWindow*>(seat->GetHud()->GetCurrentWindow().get());
        ASSERT_NE(opened, nullptr) << c.event;
        EXPECT_TRUE(c.is(opened)) << c.event;
        EXPECT_EQ(&opened->GetPlayer(), seat) << c.event;
        EXPECT_EQ(opened->GetOwner(), static_cast<void*>(seat)) << c.event;
        EXPECT_TRUE(Current().empty()) << c.event << ": the user's display stays as it was";
        Press(c.presses);
        EXPECT_TRUE(state->IsIdle()) << c.event;
        EXPECT_NE(fx->Log().find(c.line), std::string::npos) << c.event << "\n" << fx->Log();
        if (bren::GetTaskManager().Count() > 0 && dynamic_cast<thv::CDictionaryTask*>(bren::GetTaskManager().Top().get()))
            bren::GetTaskManager().PopTop(0);
    }
    // The quest is her hero's; the board's log entries and the waystones are the user's.
    EXPECT_EQ(player.FindHero(2)->GetVariable("hrQuestID").ToText(), "1");
    EXPECT_EQ(player.FindHero(1)->GetVariable("hrQuestID").GetType(), bren::TYPE_NIL);
    EXPECT_TRUE(player.HasQuestLogEntry(1));
    EXPECT_EQ(seat->GetVariable("l_WayMap").ToText(), "02_field.mpml");
    EXPECT_EQ(player.GetVariable("l_WayMap").GetType(), bren::TYPE_NIL) << "the user's own notes are untouched";
    seat = &player;
}

} // namespace
