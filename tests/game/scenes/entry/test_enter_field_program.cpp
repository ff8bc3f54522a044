// The hero entering the town through the program: a test copy of the sample whose logo script goes
// to the user select, run headless with its frames written out and the front scenes confirmed.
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

TEST(EnterFieldProgram, TheHeroStandsInTheTownUnderItsHud)
{
    thvtest::SampleCopy copy;
    copy.RepackDamaged("boot", {"logo.lua"}, [](const std::string&) {
        return std::string("task.taskChange(0, 'userselect')\n");
    });
    const fs::path frames = copy.path() / "frames";
    fs::create_directories(frames);
    // The sample user, confirmed; the story; the first hero; the first chapter.
    std::ofstream(copy.path() / "input.txt") << "30 down RETURN\n31 up RETURN\n"
                                                 "40 down RETURN\n41 up RETURN\n"
                                                 "70 down RETURN\n71 up RETURN\n"
                                                 "110 down RETURN\n111 up RETURN\n"
                                                 "150 down RETURN\n151 up RETURN\n";
    const std::vector<std::string> env = {"THV_FRAME_DIR=" + frames.string(), "THV_FRAME_EVERY=10",
                                          "THV_INPUT_SCRIPT=" + (copy.path() / "input.txt").string()};
    ASSERT_EQ(copy.RunGame({"--frames", "260"}, env), 0) << copy.Log();
    const std::string log = copy.Log();
    for (const char* error : {"Failed", "NotFound:", "CatchHandler", "Invalid:"})
        EXPECT_EQ(log.find(error), std::string::npos) << error << "\n" << log;
    std::vector<std::uint32_t> pixels;
    unsigned w = 0, h = 0;
    const fs::path last = frames / "frame00260.png";
    ASSERT_TRUE(platform::ReadPng(last.string(), pixels, w, h)) << last;
    if (const char* dir = std::getenv("THV_TEST_PNG_DIR"))
        fs::copy_file(last, fs::path(dir) / "EnterFieldProgram.TheHeroStandsInTheTownUnderItsHud.png",
                      fs::copy_options::overwrite_existing);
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
