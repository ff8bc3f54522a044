// The side menu through the program: a test copy of the sample whose logo script goes to the user
// select, run headless with its frames written out and keys fed (SHIFT is button D, Z button A).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/test_facilities.h"
#include "tests/support/town_run.h"

namespace {

namespace fs = std::filesystem;

// Through the front scenes into chapter 1's town, then the side-menu button and two confirms fed
// as keys: the run reaches the town, where the hero stands, and the item container's action menu
// opens over the first item with its detail page.
TEST(MenuProgram, TheFrontScenesLeadIntoTheTownAndTheMenuKeysRunCleanly)
{
    thvtest::SampleCopy copy;
    // Then in the town SHIFT (button D, the side menu) and Z (button A) twice.
    ASSERT_EQ(thvtest::RunIntoTheTown(copy, "260 down SHIFT\n262 up SHIFT\n"
                                            "290 down Z\n292 up Z\n"
                                            "320 down Z\n324 up Z\n", 340), 0)
        << copy.Log();
    std::vector<std::uint32_t> pixels;
    unsigned w = 0, h = 0;
    ASSERT_TRUE(thvtest::ReadRunFrame(copy, 340, "MenuProgram.TheFrontScenesLeadIntoTheTownAndTheMenuKeysRunCleanly", pixels, w, h));
    // The town's grey flagstones around and ahead of the hero, seen from behind him.
    const int stone = thvtest::CountPixels(pixels, w, h, 0, 60, w, 380, [](int r, int g, int b) {
        return r > 0x70 && std::abs(r - g) < 0x18 && std::abs(g - b) < 0x18;
    });
    EXPECT_GT(stone, 40000);
    // The item's action menu at the bottom left and its detail page to its right, in the blue
    // window skin.
    const auto blue = [&](unsigned x0, unsigned y0, unsigned x1, unsigned y1) {
        int n = 0;
        for (unsigned y = y0; y < y1 && y < h; ++y)
            for (unsigned x = x0; x < x1 && x < w; ++x) {
                const std::uint32_t p = pixels[y * w + x];
                n += (p & 0xFF) > 0x60 && ((p >> 8) & 0xFF) < 0x60 && ((p >> 16) & 0xFF) < 0x40;
            }
        return n;
    };
    EXPECT_GT(blue(180, 400, 620, 470), 5000) << "the detail page";
    EXPECT_GT(blue(0, 430, 150, 475), 1000) << "the action menu";
}

// The bag worked through the side menu: the herb dragged below the tonic and used from its action
// menu, the tonic put away; the steel sword's slots looked at from its action menu; the combo bag's
// combo made the active one. Reopened, the bag's first two rows are empty.
TEST(MenuProgram, TheBagsItemsAreMovedUsedPutAwayAndLookedInto)
{
    thvtest::SampleCopy copy;
    auto tap = [](int frame, const char* key) {
        return std::to_string(frame) + " down " + key + "\n" + std::to_string(frame + 2) + " up " + key + "\n";
    };
    // The item bag; Z held while the cursor steps down drags the herb; its action menu, "use".
    std::string keys = tap(230, "SHIFT") + tap(245, "Z") + "262 down Z\n" + tap(266, "DOWN") + "272 up Z\n" +
                       tap(285, "Z") + tap(300, "Z");
    // Again: the tonic's action menu, down to "put".
    keys += tap(340, "SHIFT") + tap(355, "Z") + tap(370, "Z") + tap(385, "DOWN") + tap(395, "Z");
    // Back to the side menu, the weapon bag, the second sword's action menu, "detail", the slot
    // panel's cursor one slot on, back, and everything closed.
    keys += tap(420, "X") + tap(430, "DOWN") + tap(440, "Z") + tap(455, "DOWN") + tap(465, "Z") + tap(480, "DOWN") +
            tap(490, "Z") + tap(510, "RIGHT") + tap(525, "X") + tap(540, "SHIFT");
    // The combo bag (the side menu's last row), its combo taken up with the third button.
    keys += tap(570, "SHIFT") + tap(585, "DOWN") + tap(591, "DOWN") + tap(597, "DOWN") + tap(603, "DOWN") +
            tap(611, "Z") + tap(620, "C") + tap(635, "SHIFT");
    ASSERT_EQ(thvtest::RunIntoTheTown(copy, keys, 660), 0) << copy.Log();
    std::vector<std::uint32_t> pixels;
    unsigned w = 0, h = 0;
    const auto count = [&](unsigned x0, unsigned y0, unsigned x1, unsigned y1, auto test) {
        return thvtest::CountPixels(pixels, w, h, x0, y0, x1, y1, test);
    };
    // The green leaf icon of a normal item at the left of a row.
    const auto leaf = [&](unsigned row) {
        return count(28, 346 + 16 * row, 42, 360 + 16 * row, [](int r, int g, int b) { return g > r + 0x30 && g > b + 0x30; });
    };
    ASSERT_TRUE(thvtest::ReadRunFrame(copy, 410, "MenuProgram.TheBagAfterTheHerbAndTheTonic", pixels, w, h));
    EXPECT_LT(leaf(0), 5) << "the tonic put away";
    EXPECT_LT(leaf(1), 5) << "the herb used up";
    EXPECT_GT(leaf(2), 12) << "the sparkler stays";
    ASSERT_TRUE(thvtest::ReadRunFrame(copy, 520, "MenuProgram.TheSwordsSlots", pixels, w, h));
    EXPECT_GT(count(272, 208, 306, 240, [](int r, int g, int b) { return r > 0xC0 && g > 0x90 && b < 0x60; }), 12)
        << "the cursor on the second skill slot";
}

} // namespace
