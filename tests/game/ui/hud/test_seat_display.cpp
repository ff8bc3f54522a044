// The seat display through which characters and maps show things: the seat's own HUD, each
// operation reaching the part it stands for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/player/seat_display.h"
#include "game/ui/hud/damage_numbers.h"
#include "game/ui/hud/hud.h"
#include "game/ui/hud/hud_gauges.h"
#include "game/ui/hud/hud_panels.h"
#include "game/ui/hud/notice_queue.h"
#include "tests/game/ui/hud/hud_test.h"

namespace {

using thv::CHudNumberPanel;
using thv::CSeatDisplay;

// Calls go in through Display() and results are read from Hud(), so a test fails if an operation
// reaches the wrong part. Both accessors ask the player again each time, and neither may be used
// after ResetSeat, when there is nothing left to refer to.
class SeatDisplayTest : public hudtest::HudTest {
protected:
    thv::CHud& Hud() { return *player_.GetHud(); }
    CSeatDisplay& Display() { return *player_.GetSeatDisplay(); }

    std::vector<std::string> NoticeTexts()
    {
        std::vector<std::string> out;
        for (const auto& notice : Hud().GetNotices().GetNotices())
            out.push_back(notice.text);
        return out;
    }
};

TEST_F(SeatDisplayTest, IsTheSeatsHudWhileTheSeatHasOne)
{
    ASSERT_FALSE(player_.GetSeatDisplay().empty());
    // The display is the HUD object itself seen through its base class, not a wrapper around it.
    EXPECT_EQ(player_.GetSeatDisplay().get(), static_cast<CSeatDisplay*>(player_.GetHud().get()));
    player_.ResetSeat();
    // Resetting the seat leaves an empty reference, so a holder of the player has to check it
    // before showing anything.
    EXPECT_TRUE(player_.GetSeatDisplay().empty());
}

TEST_F(SeatDisplayTest, NoticesAreTheNoticeQueuesWithItsFlags)
{
    // The two classes declare their flags separately, and callers of the display pass its own
    // values. They must stay equal for the queue to understand them.
    EXPECT_EQ(thv::CNoticeQueue::kDropDuplicate, CSeatDisplay::kNoticeDropDuplicate);
    EXPECT_EQ(thv::CNoticeQueue::kFirst, CSeatDisplay::kNoticeFirst);
    EXPECT_TRUE(Display().AddNotice("Entered the field", 0, 0));
    EXPECT_FALSE(Display().AddNotice("Entered the field", 0, CSeatDisplay::kNoticeDropDuplicate));
    // No notice is on display because the queue was never updated, so this one goes to the front.
    EXPECT_TRUE(Display().AddNotice("Welcome", 0, CSeatDisplay::kNoticeFirst));
    EXPECT_EQ(NoticeTexts(), (std::vector<std::string>{"Welcome", "Entered the field"}));
    // Removes by flag: "Welcome" was added with it, the other notice without. The -1 further down
    // also takes the one with no flags.
    Display().ClearNotices(CSeatDisplay::kNoticeFirst);
    EXPECT_EQ(NoticeTexts(), (std::vector<std::string>{"Entered the field"}));
    Display().ClearNotices(-1);
    EXPECT_TRUE(NoticeTexts().empty());
}

TEST_F(SeatDisplayTest, CombosAndGainsGoToTheNumberPanelsAndResetWithThem)
{
    thv::CHudNumberPanels& panels = Hud().GetNumberPanels();
    Display().ShowCombo(0, 50);
    EXPECT_EQ(panels.GetPair().first.GetPhase(), CHudNumberPanel::Phase::None) << "no hits, no combo";
    Display().ShowCombo(3, 120);
    // Numbers are aligned to the right and end in slot 5: the 3 sits in slot 5, the 1 of 120 in
    // slot 3 and the 4 of 40 in slot 4.
    EXPECT_EQ(panels.GetPair().first.GetGlyphs()[5], 3);
    EXPECT_EQ(panels.GetPair().second.GetGlyphs()[3], 1);
    Display().QueueGain(40, 7);
    ASSERT_EQ(panels.GetGains().pairs.size(), 1u);
    EXPECT_EQ(panels.GetGains().pairs.front()->first.GetGlyphs()[4], 4);
    // One call has to clear both the combo pair and the queued gains.
    Display().ResetNumberPanels();
    EXPECT_EQ(panels.GetPair().first.GetPhase(), CHudNumberPanel::Phase::None);
    EXPECT_TRUE(panels.GetGains().pairs.empty());
}

TEST_F(SeatDisplayTest, DamageNumbersTargetPlateAndCrystalAreTheHudsParts)
{
    Display().AddDamageNumber(250, D3DXVECTOR3(1.0f, 2.0f, 3.0f), thv::CDamageNumberLayer::kRed);
    ASSERT_EQ(Hud().GetDamageNumbers().GetPopups().size(), 1u);
    // The colour is checked by the address of the digit sprite the popup draws with.
    EXPECT_EQ(Hud().GetDamageNumbers().GetPopups().front()->GetDigitSprite(), &Hud().GetDamageNumbers().GetRedDigits());
    Display().ClearDamageNumbers();
    EXPECT_TRUE(Hud().GetDamageNumbers().GetPopups().empty());

    thv::CHudTargetPlate& plate = Hud().GetTargetPlate();
    Display().SetTarget("Goblin", 7, 0.25f);
    EXPECT_EQ(plate.GetText(), "Goblin           Lv 7");
    EXPECT_FLOAT_EQ(plate.GetBar().GetValue(), 0.25f);
    // The slide has to be under way first, otherwise the reset to 0 below would prove nothing.
    for (int i = 0; i < 4; ++i)
        plate.Update();
    EXPECT_GT(plate.GetSlide(), 0.0f);
    Display().ResetTargetPlate();
    EXPECT_FLOAT_EQ(plate.GetSlide(), 0.0f);

    EXPECT_EQ(Hud().GetCrystal().GetFlashLevel(), 0);
    Display().FlashCrystal();
    // The flash starts at its level at once, without an update.
    EXPECT_EQ(Hud().GetCrystal().GetFlashLevel(), 250);
}

} // namespace
