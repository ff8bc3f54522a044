// The dictionary and the waypoint window through the program: a test copy of the sample whose
// logo script goes to the user select, whose town signpost runs a window event as the town loads,
// played headless into the town with the sample user's first hero in free mode.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/test_facilities.h"
#include "tests/support/pixel_readback.h"
#include "tests/support/sample_copy.h"

namespace {

namespace fs = std::filesystem;

class InfoProgram : public ::testing::Test {
protected:
    // Runs the copy into the town, where the signpost runs the event; the last frame.
    std::vector<std::uint32_t> RunWithEvent(const std::string& event, int frameCount)
    {
        copy_.RepackDamaged("boot", {"logo.lua"},
                            [](const std::string&) { return std::string("task.taskChange(0, 'userselect')\n"); });
        copy_.RepackDamaged("map", {"props.etml"}, [&event](const std::string& bytes) {
            const std::string from = "<trigger type=\"8\"/>\n    <script>sys.log(\"signpost: Riverside - the ford is east\")</script>";
            std::string text = bytes;
            const std::size_t at = text.find(from);
            EXPECT_NE(at, std::string::npos);
            if (at != std::string::npos)
                text.replace(at, from.size(), "<trigger type=\"1\"/>\n    <script src=\"" + event + "\"/>");
            return text;
        });
        const fs::path frames = copy_.path() / "frames";
        fs::create_directories(frames);
        // The sample user; free mode (the second button); the first hero.
        std::ofstream(copy_.path() / "input.txt") << "30 down RETURN\n31 up RETURN\n"
                                                     "38 down DOWN\n39 up DOWN\n"
                                                     "42 down RETURN\n43 up RETURN\n"
                                                     "72 down RETURN\n73 up RETURN\n"
                                                     "112 down RETURN\n113 up RETURN\n";
        const std::vector<std::string> env = {"THV_FRAME_DIR=" + frames.string(), "THV_FRAME_EVERY=10",
                                              "THV_INPUT_SCRIPT=" + (copy_.path() / "input.txt").string()};
        EXPECT_EQ(copy_.RunGame({"--frames", std::to_string(frameCount)}, env), 0) << copy_.Log();
        std::vector<std::uint32_t> pixels;
        unsigned w = 0, h = 0;
        const fs::path last = frames / ("frame" + std::string(5 - std::to_string(frameCount).size(), '0') +
                                        std::to_string(frameCount) + ".png");
        EXPECT_TRUE(platform::ReadPng(last.string(), pixels, w, h)) << last;
        if (!pixels.empty())
            thvtest::DumpFrameIfAsked(pixels);
        return pixels;
    }

    thvtest::SampleCopy copy_;
};

const auto kLight = [](int r, int g, int b) { return r > 0xC0 && g > 0xC0 && b > 0xC0; };

TEST_F(InfoProgram, TheTownEventOpensTheDictionaryWithItsTypeSelectorAndList)
{
    const std::vector<std::uint32_t> frame = RunWithEvent("ev_town_dictionary.lua", 300);
    ASSERT_FALSE(frame.empty());
    const std::string log = copy_.Log();
    for (const char* error : {"Failed", "NotFound:", "CatchHandler"})
        EXPECT_EQ(log.find(error), std::string::npos) << error << "\n" << log;
    EXPECT_GT(thvtest::CountPixels(frame, 72, 40, 150, 24, kLight), 20) << "the type selector";
    EXPECT_GT(thvtest::CountPixels(frame, 72, 76, 150, 20, kLight), 20) << "the first row";
}

TEST_F(InfoProgram, TheWaystoneShowsTheFirstGroupsWaypoints)
{
    const std::vector<std::uint32_t> frame = RunWithEvent("ev_town_waypoint.lua", 300);
    ASSERT_FALSE(frame.empty());
    const std::string log = copy_.Log();
    for (const char* error : {"Failed", "NotFound:", "CatchHandler"})
        EXPECT_EQ(log.find(error), std::string::npos) << error << "\n" << log;
    EXPECT_GT(thvtest::CountPixels(frame, 200, 76, 240, 30, kLight), 20) << "the group selector";
    EXPECT_GT(thvtest::CountPixels(frame, 200, 116, 240, 20, [](int r, int g, int b) { return r > 0x60 && g > 0x60 && b > 0x60; }),
              20)
        << "the current waypoint, dimmed";
}

} // namespace
