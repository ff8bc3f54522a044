/*
 * Checks the side menu's layout, its slide in and out, and how it hands over to the container menu
 * opened from a row. The tests feed button words frame by frame: 0x10 confirms, 0x20 goes back one
 * level, 0x80 closes everything and 0x2 moves the cursor down. Since sliding takes frames, a test
 * lets several pass before it expects a menu to be fully open or hidden, except after Reset(),
 * which must work at once.
 */
#include <gtest/gtest.h>

#include "game/item/item_list.h"
#include "game/ui/widgets/gui_images.h"
#include "tests/game/ui/menus/menu_fixture.h"

namespace {

using menutest::MenuTest;

TEST_F(MenuTest, FiveRowsOfSixteenStandOnTheBottomEdgeWithTheTitleOnTop)
{
    thv::CGuiListBase& list = menu->GetList();
    thv::CGuiLabel& title = menu->GetTitle();
    // Five rows of 16 make 80; the borders come on top of that in the list's full height.
    EXPECT_EQ(list.GetContentHeight(), 80);
    EXPECT_EQ(list.GetHeight(), 80 + list.TopBorder() + list.BottomBorder());
    EXPECT_EQ(list.GetY() + list.GetHeight(), 480);
    EXPECT_EQ(title.GetHeight(), 28);
    EXPECT_EQ(title.GetY(), list.GetY() - 28);
    // Hidden, the list waits 32 pixels to the left; opening brings it to x = 0.
    EXPECT_EQ(list.GetX(), -32);
    EXPECT_EQ(title.GetX(), -32);
    EXPECT_EQ(list.GetCount(), 5);
    EXPECT_TRUE(menu->IsHidden());
    EXPECT_TRUE(menu->IsHiddenOrHiding());
}

TEST_F(MenuTest, OpeningSlidesInOverFiveFramesAndIsOpenOnTheUpdateAfter)
{
    ASSERT_TRUE(menu->Open());
    EXPECT_TRUE(menu->IsShown());
    EXPECT_FALSE(menu->IsHiddenOrHiding());
    for (int i = 0; i < 5; ++i) {
        // Asked before each frame, so it covers the state after 0 to 4 updates; the check after
        // the loop covers the fifth.
        EXPECT_FALSE(menu->IsOpen()) << i;
        Frame();
    }
    // The move ended on the fifth update: open on the next, never earlier.
    EXPECT_EQ(menu->GetList().GetX(), 0);
    EXPECT_EQ(menu->GetList().GetDrawAlpha(), 255);
    EXPECT_FALSE(menu->IsOpen());
    Frame();
    EXPECT_TRUE(menu->IsOpen());
}

TEST_F(MenuTest, AConfirmHeldWhileOpeningDoesNothing)
{
    menu->Open();
    Frames(8, 0x10);
    EXPECT_TRUE(menu->IsOpen());
    EXPECT_TRUE(menu->GetSubMenu().empty());
    EXPECT_TRUE(sounds.empty());
    Frame(0);
    Tap(0x10);
    EXPECT_FALSE(menu->GetSubMenu().empty()) << "a fresh press opens the container";
}

TEST_F(MenuTest, CancelSuspendsTheCharacterForFourFramesTheMenuButtonDoesNot)
{
    struct Case {
        std::uint32_t button;
        bool suspends;
    } cases[] = {{0x20, true}, {0x80, false}};
    for (const Case& c : cases) {
        bren::CInputDevice& device = field->hero->GetInputDevice();
        // Clears the top bit first, so that finding it set below can only come from this case.
        device.SetState(device.GetState() & ~0x80000000u);
        OpenSideMenu();
        sounds.clear();
        Frame(c.button);
        EXPECT_TRUE(menu->IsHiddenOrHiding()) << c.button;
        EXPECT_EQ(sounds, std::vector<std::int32_t>{3});
        EXPECT_EQ((device.GetState() & 0x80000000u) != 0, c.suspends) << c.button;
        if (c.suspends) {
            EXPECT_EQ(device.suspendCountdown, 4);
        }
        // Lets the menu finish hiding, so the next case opens it from the start.
        Frames(6);
        EXPECT_TRUE(menu->IsHidden());
    }
}

TEST_F(MenuTest, CursorMovesWithSoundFour)
{
    OpenSideMenu();
    Tap(0x2);
    EXPECT_EQ(menu->GetList().GetCurrentIndex(), 1);
    EXPECT_EQ(sounds, std::vector<std::int32_t>{4});
}

TEST_F(MenuTest, ConfirmOpensTheRowsContainerAndTheQueriesCountIt)
{
    thv::CBagMenu& bag = OpenContainer(1);
    EXPECT_EQ(bag.GetTitle().GetText(), thv::LookupText("weapon"));
    EXPECT_TRUE(bag.IsOpen());
    EXPECT_FALSE(menu->IsOpen());
    // The side menu slid out, but it is not hidden while its container menu shows.
    EXPECT_TRUE(menu->IsShown());
    EXPECT_FALSE(menu->IsHiddenOrHiding());
    EXPECT_FALSE(menu->IsHidden());
    const thv::CItemListBase& weapons = Hero().GetContainer(thv::kContainerWeapon);
    // The cast is unchecked and relies on the weapon container being a CItemList.
    EXPECT_EQ(bag.GetList().GetCount(), static_cast<const thv::CItemList&>(weapons).GetCount());
}

TEST_F(MenuTest, ResetOnMapEntryHidesBothMenusAtOnceAndSilently)
{
    OpenContainer(0);
    sounds.clear();
    menu->Reset();
    // No frame has passed since Reset(), so hiding may not depend on the slide out.
    EXPECT_TRUE(menu->IsHidden());
    EXPECT_TRUE(menu->IsHiddenOrHiding());
    EXPECT_TRUE(menu->GetSubMenu().empty());
    EXPECT_EQ(menu->GetTitle().GetDrawAlpha(), 0);
    EXPECT_EQ(menu->GetList().GetDrawAlpha(), 0);
    EXPECT_TRUE(sounds.empty());
    // It opens again from the left.
    OpenSideMenu();
    EXPECT_EQ(menu->GetList().GetX(), 0);
}

TEST_F(MenuTest, CancelInTheContainerReturnsToTheSideMenuTheMenuButtonClosesAll)
{
    OpenContainer(0);
    sounds.clear();
    Frame(0x20);
    EXPECT_EQ(sounds, std::vector<std::int32_t>{3});
    // Seven frames cover the container sliding out and the side menu coming back.
    Frames(7);
    EXPECT_TRUE(menu->IsOpen());
    Tap(0x10);
    Frames(7);
    ASSERT_TRUE(menu->GetSubMenu()->IsOpen());
    Frame(0x80);
    Frames(7);
    EXPECT_TRUE(menu->IsHidden());
}

} // namespace
