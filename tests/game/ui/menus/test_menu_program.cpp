// The side menu through the program: a test copy of the sample whose logo script goes to the user
// select, run headless with its frames written out and keys fed (SHIFT is button D, Z button A).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/test_facilities.h"
#include "tests/support/sample_copy.h"

namespace {

namespace fs = std::filesystem;

// Through the front scenes into chapter 1's town, then the side-menu button and two confirms fed
// as keys: the run reaches the town, where the hero stands, and takes the keys cleanly.
TEST(MenuProgram, TheFrontScenesLeadIntoTheTownAndTheMenuKeysRunCleanly)
{
    thvtest::SampleCopy copy;
    copy.RepackDamaged("boot", {"logo.lua"}, [](const std::string&) {
        return std::string("task.taskChange(0, 'userselect')\n");
    });
    const fs::path frames = copy.path() / "frames";
    fs::create_directories(frames);
    // The sample user, confirmed; the story; the first hero; the first chapter; then in the town
    // SHIFT (button D, the side menu) and Z (button A) twice.
    std::ofstream(copy.path() / "input.txt") << "30 down RETURN\n31 up RETURN\n"
                                                 "40 down RETURN\n41 up RETURN\n"
                                                 "70 down RETURN\n71 up RETURN\n"
                                                 "110 down RETURN\n111 up RETURN\n"
                                                 "150 down RETURN\n151 up RETURN\n"
                                                 "260 down SHIFT\n262 up SHIFT\n"
                                                 "290 down Z\n292 up Z\n"
                                                 "320 down Z\n324 up Z\n";
    const std::vector<std::string> env = {"THV_FRAME_DIR=" + frames.string(), "THV_FRAME_EVERY=10",
                                          "THV_INPUT_SCRIPT=" + (copy.path() / "input.txt").string()};
    ASSERT_EQ(copy.RunGame({"--frames", "340"}, env), 0) << copy.Log();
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
