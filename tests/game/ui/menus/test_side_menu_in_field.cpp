#include <gtest/gtest.h>

#include <algorithm>

#include "game/player/player.h"
#include "game/ui/menus/side_menu.h"
#include "game/world/characters/player_char.h"
#include "platform/window/joystick.h"
#include "tests/game/ui/menus/menu_fixture.h"

namespace {

// The seat's own side menu, driven by its character through the virtual pad.
class FieldMenuTest : public menutest::MenuTest {
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        if (HasFatalFailure())
            return;
        // The character's device reads the virtual pad (bindings as the player tests use them).
        static const std::int32_t keys[16] = {0x26, 0x28, 0x25, 0x27, 0x5A, 0x58, 0x43, 0x10,
                                              0x20, 0x41, 0x53, 0x56, 0x60, 0x61, 0x62, 0x63};
        static const std::int32_t buttons[16] = {10000, 10001, 10002, 10003, 10004, 10005, 10006, 10007,
                                                 10008, 10009, 10010, 10011, 10012, 10013, 10014, 10015};
        bren::CInputDevice& device = field->hero->GetInputDevice();
        device.Configure(1, 2, 1 | 2 | 4, keys, buttons, 0);
        device.Load("");
        // The seat builds its side menu with its display once the program's font is there.
        field->player->SetUpSeat(-1);
        seatMenu = field->player->GetActiveMenu();
        ASSERT_FALSE(seatMenu.empty());
    }
    void TearDown() override
    {
        platform::SetVirtualJoystick(false);
        seatMenu.release();
        MenuTest::TearDown();
    }
    // One frame of the character with the pad word held.
    void Step(std::uint16_t word = 0)
    {
        platform::SetVirtualJoystick(true, 32767, 32767, word >> 4);
        pad = word;
        field->hero->Step();
        platform::SetVirtualJoystick(false);
    }
    void PassLock()
    {
        while (field->hero->GetInputLock() > 0)
            Step();
        Step();
    }

    bren::ref_object<thv::CSideMenu> seatMenu;
};

TEST_F(FieldMenuTest, TheMenuButtonOpensTheSideMenuOnTheFirstRowAndHoldsTheCharactersInput)
{
    PassLock();
    seatMenu->GetList().Select(3);
    sounds.clear();
    Step(0x80);
    EXPECT_TRUE(seatMenu->IsShown());
    EXPECT_EQ(seatMenu->GetList().GetCurrentIndex(), 0) << "event 104";
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), 2), 1);
    for (int i = 0; i < 8; ++i) {
        Step(i % 2 ? 0x10 : 0);
        EXPECT_EQ(field->hero->GetInputDevice().GetPadWord(), 0) << "cleared while the menu shows " << i;
    }
    EXPECT_TRUE(seatMenu->IsOpen() || !seatMenu->GetSubMenu().empty());
}

TEST_F(FieldMenuTest, ResetOnMapEntryDropsTheContainerMenu)
{
    PassLock();
    Step(0x80);
    for (int i = 0; i < 8; ++i)
        Step();
    ASSERT_TRUE(seatMenu->IsOpen());
    Step(0x10);
    Step();
    ASSERT_FALSE(seatMenu->GetSubMenu().empty());
    sounds.clear();
    seatMenu->Reset();
    EXPECT_TRUE(seatMenu->IsHidden());
    EXPECT_TRUE(sounds.empty());
}

} // namespace
