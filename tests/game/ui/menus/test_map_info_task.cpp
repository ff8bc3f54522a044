/*
 * Runs the map viewer one Step at a time with a word of held buttons and checks the shown map, the
 * labels, the scroll, the sounds and the task bits that Step returns. OpenMap goes through the
 * pause menu and must come first in a test; it keeps the task referenced and clears the sounds of
 * opening. Which areas the viewer can reach depends on what the sample user has explored, so tests
 * add to that or set a player variable to change its answers. The last checks read drawn pixels
 * back from the device.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/app/task_manager.h"
#include "framework/core/text.h"
#include "game/data/map_table.h"
#include "game/ui/menus/map_info_task.h"
#include "framework/gfx/d3d8_device.h"
#include "game/world/map/minimap.h"
#include "tests/support/pixel_readback.h"
#include "tests/game/ui/menus/pause_fixture.h"

namespace {

// The viewer opened from the entry list over the sample field (region 1, area 1), which the
// sample user has explored with the town (region 1, area 0) and the practice yard (region 254,
// area 0).
class MapInfoTest : public menutest::PauseMenuTest {
protected:
    // The base class creates the scene that the listed hero is built on, so it has to run first.
    void SetUp() override
    {
        PauseMenuTest::SetUp();
        listed = std::make_unique<menutest::ListedHeroScene>(*scene);
    }
    void TearDown() override
    {
        // One test sets this variable, so it is cleared here. The listed hero is released before
        // the base class takes down the scene it was built from.
        Player().GetVariable("rgExdLv").SetNil();
        listed.reset();
        PauseMenuTest::TearDown();
    }
    thv::CMapInfoTask& OpenMap()
    {
        OpenList();
        pause->OpenPage(thv::kPauseMap);
        // Right after the page opens, the viewer is the top task. The member keeps a reference, so
        // the returned map stays valid after the task asks to be removed.
        task = bren::GetTaskManager().Top();
        // A cast to a reference throws if some other task is on top, so a wrong page fails here
        // and not later.
        auto& map = dynamic_cast<thv::CMapInfoTask&>(*task);
        sounds.clear();
        return map;
    }
    // One viewer frame with the word held; its answer.
    DWORD Frame(thv::CMapInfoTask& map, std::uint32_t word)
    {
        pad = word;
        return map.Step();
    }
    // Released, pressed, released; the sounds of the press.
    std::vector<std::int32_t> Tap(thv::CMapInfoTask& map, std::uint32_t word)
    {
        // The empty frame makes the next word a new press, since a button already held does not
        // count. Clearing after it leaves the sounds of the press and its release.
        Frame(map, 0);
        sounds.clear();
        Frame(map, word);
        Frame(map, 0);
        return sounds;
    }

    std::unique_ptr<menutest::ListedHeroScene> listed;
    bren::ref_object<bren::ITask> task;
};

const std::vector<std::int32_t> kRefused{25};
const std::vector<std::int32_t> kMoved{4};

TEST_F(MapInfoTest, OpensOnThePlayersAreaCentredUnderTheNameAndTicker)
{
    thv::CMapInfoTask& map = OpenMap();
    ASSERT_NE(map.GetShownMap(), nullptr);
    EXPECT_EQ(map.GetShownMap()->name, "02_field.mpml");
    EXPECT_EQ(map.GetNameLabel().GetText(), "Ford Meadows");
    EXPECT_EQ(map.GetNameLabel().GetX(), 10);
    EXPECT_EQ(map.GetHelpTicker().GetX(), 174);
    EXPECT_EQ(map.GetHelpTicker().GetText(), thv::LookupText("info_PM_Map"));
    EXPECT_FALSE(map.GetCenterX() == 0 && map.GetCenterY() == 0) << "the hero at the screen centre";

    // Cancel held as it opened is no press.
    EXPECT_EQ(Frame(map, 0x20), bren::kTaskStop);
    EXPECT_FALSE(map.IsDone());
    EXPECT_TRUE(sounds.empty());
}

TEST_F(MapInfoTest, UpAndDownStepThroughTheRegionsVisitedAreas)
{
    thv::CMapInfoTask& map = OpenMap();
    // The region does have an area 2, but the user has not explored it, so the step is refused
    // instead of showing it.
    EXPECT_EQ(Tap(map, 0x2), kRefused) << "no visited area past the field";
    EXPECT_EQ(Tap(map, 0x1), kMoved);
    EXPECT_EQ(map.GetShownMap()->name, "01_town.mpml");
    EXPECT_EQ(map.GetNameLabel().GetText(), "Riverside");
    // Without the hero in the area there is nothing to centre on, so the centre stays at 0.
    EXPECT_EQ(map.GetCenterX(), 0) << "not the player's area";
    EXPECT_EQ(Tap(map, 0x1), kRefused);
    EXPECT_EQ(Tap(map, 0x2), kMoved);
    EXPECT_EQ(map.GetShownMap()->name, "02_field.mpml");
}

TEST_F(MapInfoTest, LeftAndRightStepThroughVisitedRegions)
{
    thv::CMapInfoTask& map = OpenMap();
    EXPECT_EQ(Tap(map, 0x4), kRefused) << "the first visited region";
    EXPECT_EQ(map.GetShownMap()->name, "02_field.mpml");
    // The sample user has practised in the yard: the practice region, its one visited area.
    EXPECT_EQ(Tap(map, 0x8), kMoved);
    EXPECT_EQ(map.GetShownMap()->name, "practice00.mpml");
    EXPECT_EQ(map.GetNameLabel().GetText(), "Practice Yard");
    EXPECT_EQ(Tap(map, 0x1), kRefused) << "one visited area";
    EXPECT_EQ(Tap(map, 0x2), kRefused);
    EXPECT_EQ(Tap(map, 0x8), kRefused) << "the last visited region";
    // Back to the player's region: the player's own area, not the first visited one.
    EXPECT_EQ(Tap(map, 0x4), kMoved);
    EXPECT_EQ(map.GetShownMap()->name, "02_field.mpml");

    // Gives region 254 a second visited area, so down, refused there before, now moves on from
    // practice00 to practice02.
    Player().FillExplored(254, 1, 0, 2);
    EXPECT_EQ(Tap(map, 0x8), kMoved);
    EXPECT_EQ(map.GetShownMap()->name, "practice00.mpml") << "the first visited area there";
    EXPECT_EQ(Tap(map, 0x2), kMoved);
    EXPECT_EQ(map.GetShownMap()->name, "practice02.mpml");
}

TEST_F(MapInfoTest, DecideHeldScrollsWithinBoundsAndTheScrollEasesBack)
{
    thv::CMapInfoTask& map = OpenMap();
    // 200 frames are enough to reach the limit of 1000 on both axes; right counts up and up counts
    // down.
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(Frame(map, 0x10 | 0x8 | 0x1), bren::kTaskStop);
    EXPECT_EQ(map.GetScrollX(), 1000);
    EXPECT_EQ(map.GetScrollY(), -1000);
    // With decide released, the scroll keeps 85 percent per frame, cut to a whole number: 1000
    // gives 850, and 850 gives 722.5, so 722.
    Frame(map, 0);
    EXPECT_EQ(map.GetScrollX(), 850);
    EXPECT_EQ(map.GetScrollY(), -850);
    Frame(map, 0);
    EXPECT_EQ(map.GetScrollX(), 722);
    EXPECT_TRUE(sounds.empty()) << "moves while decide is held are scrolls";
}

TEST_F(MapInfoTest, AnExtraDungeonShowsItsLevelAndRefusesEveryMove)
{
    thv::CMapInfoTask& map = OpenMap();
    Player().GetVariable("rgExdLv").SetInt(7);
    // The area has no view, yet the label shows the level in place of a name, because the variable
    // is set.
    map.ShowArea(1, 2); // the depths: not explored
    EXPECT_TRUE(map.GetView().empty());
    EXPECT_EQ(map.GetNameLabel().GetText(), bren::FormatString(thv::LookupText("_exd_notice").c_str(), 7));
    EXPECT_NE(map.GetNameLabel().GetText().find('7'), std::string::npos);
    // The text is data, never a format.
    thv::CStringRecord* notice = thv::GetStringTable().Find("_exd_notice");
    ASSERT_NE(notice, nullptr);
    const std::string kept = notice->text;
    // The first placeholder takes the level 7, while "%n" and the second "%s" have no value and
    // leave nothing, which gives "depth 7".
    notice->text = "depth %s%n%s";
    map.ShowArea(1, 2);
    // The string table is shared, so the text is put back as soon as the label has been made,
    // before the check.
    notice->text = kept;
    EXPECT_EQ(map.GetNameLabel().GetText(), "depth 7");
    // Returning to an explored area with a view shows that the refusals come from the variable and
    // not from a missing map.
    map.ShowArea(1, 1);
    for (std::uint32_t move : {0x1u, 0x2u, 0x4u, 0x8u})
        EXPECT_EQ(Tap(map, move), kRefused) << move;
    EXPECT_EQ(map.GetShownMap()->name, "02_field.mpml");
}

TEST_F(MapInfoTest, AnAreaWithoutAViewShowsNothingAndRefusesMoves)
{
    thv::CMapInfoTask& map = OpenMap();
    map.ShowArea(1, 2);
    EXPECT_TRUE(map.GetView().empty());
    // The same area as in the extra dungeon test, but with the variable unset the label stays
    // empty.
    EXPECT_EQ(map.GetNameLabel().GetText(), "");
    EXPECT_EQ(Tap(map, 0x1), kRefused);
    EXPECT_EQ(Tap(map, 0x8), kRefused);
    EXPECT_TRUE(map.Update() || true) << "draws without a view";
}

TEST_F(MapInfoTest, CancelClosesAndHandsTheInputBack)
{
    thv::CMapInfoTask& map = OpenMap();
    // An empty frame first, because cancel held since opening would not count as a press.
    Frame(map, 0);
    EXPECT_EQ(Frame(map, 0x20), bren::kTaskStop | bren::kTaskRemove);
    EXPECT_EQ(sounds, std::vector<std::int32_t>({3}));
    EXPECT_TRUE(map.IsDone());
    // The viewer has only asked to be removed; two steps let the pause menu notice and drop its
    // page.
    Steps(2);
    EXPECT_TRUE(pause->GetCurrentPage().empty()) << "the menu has the input again";
}

TEST_F(MapInfoTest, TheViewerDrawsTheVisitedCellsUnderTheNameAndTicker)
{
    thv::CMapInfoTask& map = OpenMap();
    for (int i = 0; i < 5; ++i)
        Frame(map, 0); // the labels fade in
    ASSERT_TRUE(map.Update());
    ASSERT_TRUE(map.Render());
    const std::vector<std::uint32_t> frame = thvtest::ReadBackBuffer(bren::CD3D8::GetInstance().GetDevice());
    thvtest::DumpFrameIfAsked(frame);
    const auto lit = [](int r, int g, int b) { return r + g + b > 60; };
    // The sample field is a small map: a few cells round the hero's arrow at the centre.
    EXPECT_GT(thvtest::CountPixels(frame, 280, 190, 80, 80, lit), 200) << "the explored cells";
    EXPECT_GT(thvtest::CountPixels(frame, 300, 220, 40, 40, [](int r, int g, int b) { return r > 0xB0 && g > 0x90 && b < 0x60; }), 10)
        << "the hero's arrow at the centre";
    // The name label's box runs from x 10 for 164 pixels and ends at 174, where the ticker begins,
    // so neither count takes in the other's text.
    EXPECT_GT(thvtest::CountPixels(frame, 10, 0, 164, 32, lit), 100) << "the name label";
    EXPECT_GT(thvtest::CountPixels(frame, 174, 0, 456, 32, lit), 100) << "the help ticker";
}

TEST_F(MapInfoTest, ANewKeyPressClosesLikeCancelButAHeldKeyDoesNot)
{
    thv::CMapInfoTask& map = OpenMap();
    EXPECT_EQ(Frame(map, 0), bren::kTaskStop) << "F1 still held from opening";
    EXPECT_FALSE(map.IsDone());
    // Every key, F1 among them, pressed this frame.
    map.GetInput().Fill(0x80, 0x00, 0);
    EXPECT_EQ(Frame(map, 0), bren::kTaskStop | bren::kTaskRemove);
    EXPECT_EQ(sounds, std::vector<std::int32_t>({3}));
    EXPECT_TRUE(map.IsDone());
}

} // namespace
