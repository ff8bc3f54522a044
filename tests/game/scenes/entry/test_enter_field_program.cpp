// The hero entering the town through the program, run headless with its frames written out.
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

TEST(EnterFieldProgram, TheHeroStandsInTheTownUnderItsHud)
{
    thvtest::SampleCopy copy;
    ASSERT_EQ(thvtest::RunIntoTheTown(copy, "", 260), 0) << copy.Log();
    std::vector<std::uint32_t> pixels;
    unsigned w = 0, h = 0;
    ASSERT_TRUE(thvtest::ReadRunFrame(copy, 260, "EnterFieldProgram.TheHeroStandsInTheTownUnderItsHud", pixels, w, h));
    auto count = [&](unsigned x0, unsigned y0, unsigned x1, unsigned y1, auto test) {
        int n = 0;
        for (unsigned y = y0; y < y1 && y < h; ++y)
            for (unsigned x = x0; x < x1 && x < w; ++x) {
                const std::uint32_t p = pixels[y * w + x];
                n += test(int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF));
            }
        return n;
    };
    // The hero's blue tunic in the middle of the view, seen from behind.
    EXPECT_GT(count(240, 200, 400, 400, [](int r, int g, int b) { return b > 0xC0 && r < 0x60 && g < 0xA0; }), 1500);
    // The head-up display's slot bar across the top: dark panels over the sky.
    EXPECT_GT(count(40, 0, 600, 48, [](int r, int g, int b) { return r < 0x60 && g < 0x60 && b < 0x80; }), 1500);
}

} // namespace
