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

} // namespace
