// The waypoint window on the sample's "wpt.tbl": the player's waypoints grouped by their
// destination map, the scenario filter, stepping through the groups, the current waypoint, and
// the two variables a choice writes.
#include <gtest/gtest.h>

#include "tests/framework/script/script_test_support.h"
#include "framework/core/exception.h"
#include "framework/io/type_names.h"
#include "game/ui/info_windows/waypoint_window.h"
#include "tests/game/ui/info_windows/info_fixture.h"

namespace {

using thv::CWaypointRow;
using thv::CWaypointWindow;

// Checks how the waypoint window groups the player's waypoints by map, filters them, and writes
// the chosen destination into two variables. Tests register waypoints first and then open the
// window, mostly through Open, once through the script call. The selector picks the group and the
// list shows that group's rows, so a step left or right (0x4, 0x8) changes both. Confirm (0x10)
// writes the variables and closes, or is refused with sound 25; cancel (0x20) closes without
// writing.
class WaypointTest : public infotest::InfoWindowTest {
protected:
    // A failed ASSERT leaves only this helper, not the test that called it; the test is marked as
    // failed but runs on.
    void Register(std::initializer_list<std::uint32_t> ids)
    {
        for (std::uint32_t id : ids)
            ASSERT_TRUE(player.AddWaypoint(id)) << id;
    }
    // The two names are the variables a choice writes, and current is the id of the waypoint the
    // hero stands at. The default of -1 matches no waypoint, so the first group is shown.
    CWaypointWindow& Open(std::int32_t current = -1)
    {
        return Use(CWaypointWindow::Create(player, "g_WayMap", "g_WayEntry", current));
    }
    static std::vector<std::string> Rows(CWaypointWindow& w)
    {
        std::vector<std::string> out;
        for (std::int32_t i = 0; i < w.GetList().GetCount(); ++i)
            out.push_back(static_cast<CWaypointRow&>(*w.GetList().GetItem(i)).GetText().GetText());
        return out;
    }
    std::string Var(const char* name) { return player.GetVariable(name).ToText(false); }
};

TEST_F(WaypointTest, WaypointsAreGroupedByTheirMapAndTheSelectorWrapsAround)
{
    // The two waypoints lie on different maps, so each makes a group of its own with one row.
    Register({1, 2});
    CWaypointWindow& w = Open();
    EXPECT_EQ(w.GetSelector().GetChoices(), (std::vector<std::string>{"Riverside", "Ford Meadows"}));
    EXPECT_EQ(w.GetSelector().index, 0);
    EXPECT_EQ(Rows(w), std::vector<std::string>{"Riverside Square"});
    EXPECT_EQ(w.GetSelector().GetX(), 192);
    EXPECT_EQ(w.GetSelector().GetY(), 76);
    EXPECT_EQ(w.GetList().GetY(), 112);

    // From index 0 of two groups, left gives 1 and right from 1 gives 0 again; each step plays
    // sound 4 and refills the list.
    Tap(0x4);
    EXPECT_EQ(w.GetSelector().index, 1) << "left from the first group gives the last";
    EXPECT_EQ(Rows(w), std::vector<std::string>{"Meadow Gate"});
    Tap(0x8);
    EXPECT_EQ(w.GetSelector().index, 0) << "right from the last gives the first";
    EXPECT_EQ(Sounds(), (std::vector<std::int32_t>{4, 4}));
}

TEST_F(WaypointTest, ASingleGroupIgnoresLeftAndRight)
{
    Register({1});
    CWaypointWindow& w = Open();
    // With one group a wrap would land on the same index, so the silence is what shows that the
    // presses are ignored.
    Tap(0x4);
    Tap(0x8);
    EXPECT_EQ(w.GetSelector().index, 0);
    EXPECT_TRUE(Sounds().empty());
    EXPECT_TRUE(w.IsState(&CWaypointWindow::OnInput));
}

TEST_F(WaypointTest, InScenarioModeOnlyWaypointsOpenedByATrueBoolAreListed)
{
    Register({1, 2});
    player.SetGameMode(1);
    // The value is given as text because the cases differ in type and not only in content: an int
    // of 1 must not pass for a true bool.
    struct Case {
        const char* value; // nil, "true", "false", "int"
        std::size_t groups;
    };
    for (const Case& c : {Case{"nil", 1}, Case{"true", 2}, Case{"false", 1}, Case{"int", 1}}) {
        // Waypoint 1 stays open throughout, so the number of groups is 1 plus one more only when
        // scWay2 lets waypoint 2 in.
        Hero().GetVariable("scWay1").SetBool(true);
        bren::CTypedValue& way2 = Hero().GetVariable("scWay2");
        const std::string v = c.value;
        if (v == "nil")
            way2.SetNil();
        else if (v == "int")
            way2.SetInt(1);
        else
            way2.SetBool(v == "true");
        EXPECT_EQ(Open().GetGroups().size(), c.groups) << c.value;
    }
    // Both variables would now shut their waypoints out, scWay1 with false and scWay2 with the int
    // 1 left by the last case, yet both groups are listed.
    player.SetGameMode(0);
    Hero().GetVariable("scWay1").SetBool(false);
    EXPECT_EQ(Open().GetGroups().size(), 2u) << "outside scenario mode every waypoint";
}

TEST_F(WaypointTest, TheCurrentWaypointIsFlaggedDimmedAndRefused)
{
    Register({1, 2});
    CWaypointWindow& w = Open(2);
    EXPECT_EQ(w.GetSelector().index, 1) << "the current waypoint's group";
    EXPECT_EQ(Rows(w), std::vector<std::string>{"Meadow Gate" + Text("currentway")});
    auto& row = static_cast<CWaypointRow&>(*w.GetList().GetItem(0));
    EXPECT_TRUE(row.IsCurrent());
    // Drawing dims the current row by changing its alpha for a while. The row's own 200, read from
    // the top byte of the vertex colour, must be back afterwards, or each frame would dim it
    // further.
    row.SetAlpha(200);
    row.Draw(0, 0, nullptr);
    EXPECT_EQ(row.GetText().vertices[0].diffuse >> 24, 200u) << "the alpha comes back after the draw";

    Tap(0x10);
    EXPECT_EQ(Sounds(), std::vector<std::int32_t>{25});
    EXPECT_TRUE(w.IsState(&CWaypointWindow::OnInput));
    // The refused confirm has not touched the variable, which was never set in this test.
    EXPECT_EQ(player.GetVariable("g_WayMap").GetType(), bren::TYPE_NIL);

    // An id among no listed waypoint keeps the first group.
    EXPECT_EQ(Open(77).GetSelector().index, 0);
}

TEST_F(WaypointTest, ConfirmWritesTheMapAndEntryCancelLeavesThem)
{
    Register({1, 2});
    // Old values are put in first, so that a cancel which wrote or cleared anything would show.
    player.GetVariable("g_WayMap").SetString("old map");
    player.GetVariable("g_WayEntry").SetString("old entry");
    CWaypointWindow& cancelled = Open(1);
    Tap(0x20);
    EXPECT_TRUE(cancelled.IsState(&thv::CScriptWindow::OnClosing));
    EXPECT_EQ(Sounds(), std::vector<std::int32_t>{3});
    EXPECT_EQ(Var("g_WayMap") + "|" + Var("g_WayEntry"), "old map|old entry");

    CWaypointWindow& w = Open(1);
    // Waypoint 1 is the current one and would be refused, so the test steps to the other group
    // before it confirms.
    Tap(0x8);
    // Drops the sound of the step, which leaves the confirm sound alone for the check.
    Sounds();
    Tap(0x10);
    EXPECT_TRUE(w.IsState(&thv::CScriptWindow::OnClosing));
    EXPECT_EQ(Sounds(), std::vector<std::int32_t>{2});
    EXPECT_EQ(player.GetVariable("g_WayMap").GetType(), bren::TYPE_STRING);
    EXPECT_EQ(Var("g_WayMap") + "|" + Var("g_WayEntry"), "02_field.mpml|gate");
}

TEST_F(WaypointTest, WithNoWaypointTheListIsEmptyAndOnlyCancelActs)
{
    CWaypointWindow& w = Open();
    EXPECT_TRUE(w.GetGroups().empty());
    EXPECT_TRUE(w.GetList().IsEmpty());
    // Confirm, left and down are pressed in turn, but only the confirm answers, with the one
    // refusal sound.
    Tap(0x10);
    Tap(0x4);
    Tap(0x2);
    EXPECT_EQ(Sounds(), std::vector<std::int32_t>{25});
    EXPECT_TRUE(w.IsState(&CWaypointWindow::OnInput));
    Tap(0x20);
    EXPECT_TRUE(w.IsState(&thv::CScriptWindow::OnClosing));
}

TEST_F(WaypointTest, TheOpenerChecksItsNamesAndTakesTheCurrentIdOnlyAsAFourthNumber)
{
    Register({1, 2});
    // The fourth argument names waypoint 2 as the current one, so the window opens on the second
    // group.
    ASSERT_EQ(Run("id = player.openway(g_player, 'g_WayMap', 'g_WayEntry', 2)"), 0);
    auto* w = dynamic_cast<CWaypointWindow*>(Current().get());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetSelector().index, 1);
    // A fifth argument makes the opener leave the id out altogether: the call still succeeds, but
    // the selector is back at group 0.
    ASSERT_EQ(Run("player.openway(g_player, 'g_WayMap', 'g_WayEntry', 2, 5)"), 0);
    w = dynamic_cast<CWaypointWindow*>(Current().get());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetSelector().index, 0) << "five arguments: no current waypoint";
    // The number in the message is the position of the wrong argument, counted from 1 with
    // g_player first: the 3 stands at place 2, the table at place 3.
    const std::pair<const char*, const char*> wrong[] = {{"player.openway(g_player, 3, 'g_WayEntry')", "Failedl:openway 2"},
                                                         {"player.openway(g_player, 'g_WayMap', {})", "Failedl:openway 3"}};
    for (const auto& [call, error] : wrong) {
        std::string thrown;
        state.reset(); // a fresh state for each throw
        {
            // The capture lives only in this block, so its text is copied to thrown before it
            // ends.
            thvtest::ScriptLogCapture log;
            Run(call);
            thrown = log.Text();
        }
        EXPECT_NE(thrown.find(error), std::string::npos) << call << ": " << thrown;
    }
}

} // namespace
