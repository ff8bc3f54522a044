// The pause menu through the program: in chapter 1's town SPACE (the menu button) opens it, X
// (button B) closes it, F2 opens the status page at once and a page button turns it to the
// job-skill tab.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/town_run.h"

namespace {

bool Light(int r, int g, int b) { return r > 0xA0 && g > 0xA0 && b > 0xA0; }

TEST(PauseProgram, TheMenuButtonCancelAndF2OpenAndCloseTheMenuAndTheStatusPage)
{
    thvtest::SampleCopy copy;
    ASSERT_EQ(thvtest::RunIntoTheTown(copy, "260 down SPACE\n262 up SPACE\n"
                                            "300 down X\n302 up X\n"
                                            "330 down F2\n332 up F2\n"
                                            "380 down S\n382 up S\n", 400), 0)
        << copy.Log();
    std::vector<std::uint32_t> px;
    unsigned w = 0, h = 0;
    using thvtest::CountPixels;
    using thvtest::SkinBlue;
    using thvtest::TextWhite;
    const auto list = [&](auto test) { return CountPixels(px, w, h, 0, 310, 165, 480, test); };
    const auto party = [&](auto test) { return CountPixels(px, w, h, 95, 180, 545, 228, test); };
    const auto clock = [&](auto test) { return CountPixels(px, w, h, 195, 232, 445, 300, test); };
    const auto panel = [&](auto test) { return CountPixels(px, w, h, 155, 70, 480, 395, test); };
    // The town before the menu opens: townsfolk by the entry wear the skin's blue too.
    ASSERT_TRUE(thvtest::ReadRunFrame(copy, 250, "PauseProgram.Before", px, w, h));
    const int before = list(SkinBlue) + party(SkinBlue);
    // Open: the entry list at the bottom left, the party list, the clock and play time.
    ASSERT_TRUE(thvtest::ReadRunFrame(copy, 290, "PauseProgram.TheMenu", px, w, h));
    EXPECT_GT(list(SkinBlue), 10000);
    EXPECT_GT(list(TextWhite), 800) << "the entry names";
    EXPECT_GT(party(SkinBlue), 6000);
    EXPECT_GT(party(TextWhite), 1000) << "the hero's row";
    EXPECT_GT(clock(TextWhite), 1500) << "the clock and play time";
    // Cancelled: the town alone.
    ASSERT_TRUE(thvtest::ReadRunFrame(copy, 320, "PauseProgram.Closed", px, w, h));
    EXPECT_LT(list(SkinBlue) + party(SkinBlue), before + 500);
    // F2: the status page's panel without the entry list.
    ASSERT_TRUE(thvtest::ReadRunFrame(copy, 370, "PauseProgram.TheStatusPage", px, w, h));
    EXPECT_GT(panel(SkinBlue), 40000);
    EXPECT_GT(panel(TextWhite), 4000);
    EXPECT_LT(list(SkinBlue), 2000);
    // A page button (S): the job-skill tab's five slot rows in place of the panel.
    ASSERT_TRUE(thvtest::ReadRunFrame(copy, 400, "PauseProgram.TheJobSkillTab", px, w, h));
    EXPECT_GT(CountPixels(px, w, h, 215, 105, 440, 185, Light), 400) << "the slot rows";
    EXPECT_LT(CountPixels(px, w, h, 160, 250, 480, 390, SkinBlue), 12000) << "the status panel (the hero's tunic stays)";
}

} // namespace
