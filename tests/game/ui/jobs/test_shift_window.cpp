// The attribute shift window: the grid, the member lines, stepping and the mends for bad data.
#include <gtest/gtest.h>

#include "game/data/region_tables.h"
#include "game/ui/jobs/shift_window.h"
#include "tests/game/ui/windows/window_fixture.h"

namespace {

using thv::CShiftInfoWindow;

constexpr std::uint32_t kLeft = 0x4, kRight = 0x8, kConfirm = 0x10, kCancel = 0x20;

// The shift table is shared by the whole program, so it is cleared before and after each test to
// keep records from leaking into the next. Tests put their records in first and open the window
// afterwards.
class ShiftWindowTest : public wintest::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        if (HasFatalFailure())
            return;
        // shiftE is the text for an empty cell; shiftX stands in a member's line when none of its
        // values change.
        uitest::SetStrings({{"shiftA", "A"}, {"shiftB", "B"}, {"shiftC", "C"}, {"shiftE", "."},
                            {"shiftU", "up"}, {"shiftD", "down"}, {"shiftX", "none"}});
        thv::GetShiftTable().Clear();
    }
    void TearDown() override
    {
        thv::GetShiftTable().Clear();
        WindowTest::TearDown();
    }

    // cells holds the places of members A, B and C in that order. The record is returned by
    // reference so a test can add deltas before opening; without them the member lines read none.
    thv::CShiftRecord& Put(std::uint8_t id, const std::string& name, std::array<std::uint8_t, 3> cells)
    {
        thv::CShiftRecord& r = thv::GetShiftTable().Put(id);
        r.name = name;
        r.shiftA.cell = cells[0];
        r.shiftB.cell = cells[1];
        r.shiftC.cell = cells[2];
        r.description = name + " text";
        return r;
    }
    CShiftInfoWindow& Open()
    {
        EXPECT_EQ(Run("id = player.openshiftinfo(g_player)"), 0);
        auto* window = dynamic_cast<CShiftInfoWindow*>(Hud().GetCurrentWindow().pointer());
        EXPECT_NE(window, nullptr);
        Frame(); // the first frame reads no press
        return *window;
    }
};

// Cells count like a number pad, from the bottom left: 0 to 2 are the bottom row, 3 to 5 the
// middle and 6 to 8 the top. So 6, 4 and 2 run from top left through the centre to bottom right.
TEST_F(ShiftWindowTest, GridInKeypadOrderWithMemberLines)
{
    thv::CShiftRecord& r = Put(1, "Wedge", {6, 4, 2});
    // The lines show the direction of a delta and not its size: 5 and 100 both read up, -3 reads
    // down. Zero entries are left out.
    r.shiftB.deltas[1] = 5;   // Str up
    r.shiftB.deltas[6] = -3;  // Men down
    r.shiftC.deltas[0] = 100; // HP up
    CShiftInfoWindow& window = Open();
    EXPECT_EQ(window.GetText().GetText(), "A  .  .\n\n.  B  .\n\n.  .  C\n\n"
                                          "A  none\n"
                                          "B  Str up  Men down\n"
                                          "C  HP up\n"
                                          "\nWedge text");
    EXPECT_EQ(window.GetSelector().GetX(), 128);
    EXPECT_EQ(window.GetSelector().GetY(), 78);
    EXPECT_EQ(window.GetText().GetY(), 114);
}

// Members are placed in the order A, B, C, so when all three stand on cell 4 the later letter
// replaces the earlier.
TEST_F(ShiftWindowTest, SharedCellShowsTheLastMember)
{
    Put(1, "Stack", {4, 4, 4});
    const std::string text = Open().GetText().GetText();
    // The first member line begins with A  none, so cutting there leaves the grid by itself.
    EXPECT_EQ(text.substr(0, text.find("A  none")), ".  .  .\n\n.  C  .\n\n.  .  .\n\n");
}

// Valid cells are 0 to 8. 9 is the first one past the grid and 255 the largest a byte can hold;
// both are skipped, while C on cell 0 still appears at the bottom left.
TEST_F(ShiftWindowTest, CellPastTheGridPlacesNobody)
{
    Put(1, "Odd", {9, 255, 0});
    const std::string text = Open().GetText().GetText();
    EXPECT_EQ(text.substr(0, text.find("A  none")), ".  .  .\n\n.  .  .\n\nC  .  .\n\n");
    EXPECT_NE(text.find("A  none\nB  none\nC  none\n"), std::string::npos); // the lines still show
}

// Left from the first record goes to the last, and right from there returns to the first. The
// slash in the second name must not split it into two choices.
TEST_F(ShiftWindowTest, SteppingWrapsAround)
{
    Put(1, "First", {0, 1, 2});
    Put(2, "Second/Two", {0, 1, 2});
    Put(3, "Third", {0, 1, 2});
    CShiftInfoWindow& window = Open();
    EXPECT_EQ(window.GetSelector().GetChoices(), (std::vector<std::string>{"First", "Second/Two", "Third"}));
    Tap(kLeft);
    EXPECT_EQ(window.GetSelector().index, 2);
    EXPECT_NE(window.GetText().GetText().find("Third text"), std::string::npos);
    Tap(kRight);
    EXPECT_EQ(window.GetSelector().index, 0);
    Tap(kConfirm); // does nothing
    // Two steps, two cursor sounds; confirm adds none.
    EXPECT_EQ(Sounds(), (std::vector<std::int32_t>{4, 4}));
}

// Wrapping around a single record would lead back to itself, so both directions stay silent.
TEST_F(ShiftWindowTest, OneRecordNeverChanges)
{
    Put(1, "Only", {0, 1, 2});
    CShiftInfoWindow& window = Open();
    Tap(kRight);
    Tap(kLeft);
    EXPECT_EQ(window.GetSelector().index, 0);
    EXPECT_TRUE(Sounds().empty());
}

// With no record there is nothing to select or describe, and the window must still open. Cancel
// has to work even so, or the player could not leave; the extra frames let the window close.
TEST_F(ShiftWindowTest, EmptyTableOnlyCancels)
{
    CShiftInfoWindow& window = Open();
    EXPECT_TRUE(window.GetSelector().GetChoices().empty());
    EXPECT_TRUE(window.GetText().GetText().empty());
    Tap(kRight);
    Tap(kConfirm);
    EXPECT_TRUE(Sounds().empty());
    Tap(kCancel);
    Frames(5);
    EXPECT_EQ(Sounds(), std::vector<std::int32_t>{thv::kSeBack});
    EXPECT_TRUE(Hud().GetCurrentWindow().empty());
}

} // namespace
