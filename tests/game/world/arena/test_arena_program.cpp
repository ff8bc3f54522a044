// The arena through the program: a test copy of the sample whose logo script simulates the
// sample arena twice and then shows it, run headless with its frames written out.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/testing/test_facilities.h"
#include "tests/support/pixel_readback.h"
#include "tests/support/sample_copy.h"

namespace {

namespace fs = std::filesystem;

TEST(ArenaProgram, TheSampleArenaIsSimulatedThenShownAndReturnsToTheTitle)
{
    thvtest::SampleCopy copy;
    copy.RepackDamaged("boot", {"logo.lua"}, [](const std::string&) {
        return std::string("local a = sys.makeArml('arena00.arml', '', '')\n"
                           "local first = sys.simulateArena(a)\n"
                           "local second = sys.simulateArena(a)\n"
                           "sys.log('arena: [' .. first .. '] [' .. second .. ']')\n"
                           "task.taskChange(0, 'arena', 'arena00.arml', 'title')\n");
    });
    const fs::path frames = copy.path() / "frames";
    fs::create_directories(frames);
    // The intro lasts about 420 frames; the round, up to its 1800.
    ASSERT_EQ(copy.RunGame({"--frames", "2400"}, {"THV_FRAME_DIR=" + frames.string(), "THV_FRAME_EVERY=100"},
                           std::chrono::seconds(240)),
              0)
        << copy.Log();
    const std::string log = copy.Log();
    const std::size_t at = log.find("arena: [");
    ASSERT_NE(at, std::string::npos) << log;
    const std::string line = log.substr(at, log.find('\n', at) - at);
    const std::size_t split = line.find("] [");
    EXPECT_EQ(line.substr(8, split - 8), line.substr(split + 3, line.size() - split - 4)) << line;
    EXPECT_EQ(log.find("Failed"), std::string::npos) << log;
    EXPECT_NE(log.find("CTitleTask(", at), std::string::npos) << "the finished arena changes to the title\n" << log;

    // A frame of the fight: both rows of plates and the clock over the ring.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(frames))
        names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    ASSERT_GT(names.size(), 7u);
    std::vector<std::uint32_t> pixels;
    unsigned w = 0, h = 0;
    ASSERT_TRUE(platform::ReadPng(names[7], pixels, w, h)) << names[7];
    ASSERT_EQ(w, 640u);
    thvtest::DumpFrameIfAsked(pixels);

    auto bright = [](int r, int g, int b) { return r > 170 && g > 170 && b > 170; };
    EXPECT_GT(thvtest::CountPixels(pixels, 576, 16, 64, 32, bright), 40) << "the clock";
    // The bars of both rows, drained by the blows of the fight: the sides' totals show, and not
    // every bar is full any more.
    auto red = [](int r, int, int b) { return r > 150 && r > b + 40; };
    auto blue = [](int r, int, int b) { return b > 120 && b > r + 30; };
    int top = 0, bottom = 0, fullest = 0, emptiest = 128 * 8;
    for (int i = 0; i < 3; ++i) {
        const int t = thvtest::CountPixels(pixels, 192 * i + 33, 31, 128, 8, red);
        const int b = thvtest::CountPixels(pixels, 64 + 192 * i + 33, 435 + 31, 128, 8, blue);
        top += t;
        bottom += b;
        fullest = std::max({fullest, t, b});
        emptiest = std::min({emptiest, t, b});
    }
    EXPECT_GT(top, 600) << "the bars of the top row";
    EXPECT_GT(bottom, 600) << "the bars of the bottom row";
    EXPECT_LT(emptiest, fullest / 2) << "a fighter has lost hit points";
}

} // namespace
