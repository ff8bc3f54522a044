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
// as keys: the run reaches the town, where the hero stands, and takes the keys cleanly.
TEST(MenuProgram, TheFrontScenesLeadIntoTheTownAndTheMenuKeysRunCleanly)
{
    thvtest::SampleCopy copy;
    // Then in the town SHIFT (button D, the side menu) and Z (button A) twice.
    ASSERT_EQ(thvtest::RunIntoTheTown(copy, "260 down SHIFT\n262 up SHIFT\n"
                                            "290 down Z\n292 up Z\n"
                                            "320 down Z\n324 up Z\n", 340), 0)
        << copy.Log();
    const fs::path frames = copy.path() / "frames";
    const std::string log = copy.Log();
    for (const char* error : {"Failed", "NotFound:", "CatchHandler", "Invalid:"})
        EXPECT_EQ(log.find(error), std::string::npos) << error << "\n" << log;
    std::vector<std::uint32_t> pixels;
    unsigned w = 0, h = 0;
    const fs::path last = frames / "frame00340.png";
    ASSERT_TRUE(platform::ReadPng(last.string(), pixels, w, h)) << last;
    if (const char* dir = std::getenv("THV_TEST_PNG_DIR"))
        fs::copy_file(last, fs::path(dir) / "MenuProgram.TheFrontScenesLeadIntoTheTownAndTheMenuKeysRunCleanly.png",
                      fs::copy_options::overwrite_existing);
    // The town's sky over its walls.
    int sky = 0;
    for (unsigned y = 0; y < 60; ++y)
        for (unsigned x = 0; x < w; ++x) {
            const std::uint32_t p = pixels[y * w + x];
            sky += (p & 0xFF) > 0xE0 && ((p >> 16) & 0xFF) < 0xC0;
        }
    EXPECT_GT(sky, 20000);
}

} // namespace
