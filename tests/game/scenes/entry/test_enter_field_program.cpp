// The hero entering the town through the program, run headless with its frames written out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/testing/test_facilities.h"
#include "tests/support/tool_run.h"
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

// The blue of the hero's tunic in the middle of a frame.
int TunicPixels(const std::vector<std::uint32_t>& pixels, unsigned w, unsigned h)
{
    int n = 0;
    for (unsigned y = 120; y < 440 && y < h; ++y)
        for (unsigned x = 160; x < 480 && x < w; ++x) {
            const std::uint32_t p = pixels[y * w + x];
            const int r = int((p >> 16) & 0xFF), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
            n += b > 0xC0 && r < 0x60 && g < 0xA0;
        }
    return n;
}

TEST(EnterFieldProgram, ACameraDistanceOf100InTheSaveShowsTheTownFromFarther)
{
    std::vector<std::uint32_t> nearFrame, farFrame;
    unsigned w = 0, h = 0;
    {
        thvtest::SampleCopy copy;
        ASSERT_EQ(thvtest::RunIntoTheTown(copy, "", 260), 0) << copy.Log();
        ASSERT_TRUE(thvtest::ReadRunFrame(copy, 260, "EnterFieldProgram.CameraDistanceAsSaved", nearFrame, w, h));
    }
    thvtest::SampleCopy copy;
    // The user's save with every option set's camera distance at 100, packed again.
    const std::string save = (copy.path() / "save" / "rowan.sav").string();
    const std::string xml = (copy.path() / "rowan.xml").string();
    thvtest::TempDir out;
    ASSERT_EQ(thvtest::RunTool(out, "savetool", {"unpack", save, xml}).code, 0);
    std::string text;
    {
        std::ifstream in(xml, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::string from = "<opt name=\"CameraDistance\" value=\"50\"/>";
    int replaced = 0;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at), ++replaced)
        text.replace(at, from.size(), "<opt name=\"CameraDistance\" value=\"100\"/>");
    ASSERT_EQ(replaced, 4) << "the four option sets";
    std::ofstream(xml, std::ios::binary) << text;
    ASSERT_EQ(thvtest::RunTool(out, "savetool", {"pack", xml, save}).code, 0);
    ASSERT_EQ(thvtest::RunIntoTheTown(copy, "", 260), 0) << copy.Log();
    ASSERT_TRUE(thvtest::ReadRunFrame(copy, 260, "EnterFieldProgram.CameraDistance100", farFrame, w, h));
    const int nearTunic = TunicPixels(nearFrame, w, h), farTunic = TunicPixels(farFrame, w, h);
    EXPECT_GT(nearTunic, 1500);
    EXPECT_GT(farTunic, 100) << "the hero is still in view";
    EXPECT_LT(farTunic * 10, nearTunic * 8) << "and smaller, seen from farther away";
}

} // namespace
