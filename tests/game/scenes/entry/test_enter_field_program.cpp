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

// Free play: the sample user picks the second mode and the first hero; the save starts him on the
// meadow, where Mira (granted at the character select) walks beside him.
TEST(EnterFieldProgram, FreePlayStartsOnTheMeadowWithMiraBesideTheHero)
{
    thvtest::SampleCopy copy;
    ASSERT_EQ(thvtest::RunFromTheUserSelect(copy,
                                            "30 down RETURN\n31 up RETURN\n"
                                            "40 down RETURN\n41 up RETURN\n"
                                            "66 down DOWN\n67 up DOWN\n"
                                            "70 down RETURN\n71 up RETURN\n"
                                            "110 down RETURN\n111 up RETURN\n",
                                            220),
              0)
        << copy.Log();
    std::vector<std::uint32_t> pixels;
    unsigned w = 0, h = 0;
    ASSERT_TRUE(thvtest::ReadRunFrame(copy, 220, "EnterFieldProgram.FreePlayStartsOnTheMeadowWithMiraBesideTheHero",
                                      pixels, w, h));
    EXPECT_EQ(copy.Log().find("Failed Import:"), std::string::npos);
    auto count = [&](unsigned x0, unsigned y0, unsigned x1, unsigned y1, auto test) {
        int n = 0;
        for (unsigned y = y0; y < y1 && y < h; ++y)
            for (unsigned x = x0; x < x1 && x < w; ++x) {
                const std::uint32_t p = pixels[y * w + x];
                n += test(int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF));
            }
        return n;
    };
    // The meadow's sand (no flagstones of the town), Kail's blue tunic and Mira's white robe at
    // his right.
    EXPECT_GT(count(0, 200, 240, 480, [](int r, int g, int b) { return r > 0xA0 && g > 0x80 && b < 0x90 && r > b + 0x30; }),
              20000);
    EXPECT_GT(count(260, 230, 340, 330, [](int r, int g, int b) { return b > 0xC0 && r < 0x60 && g < 0xA0; }), 1500);
    EXPECT_GT(count(330, 230, 430, 330, [](int r, int g, int b) { return r > 0xE0 && g > 0xE0 && b > 0xE0; }), 2500);
}

} // namespace
