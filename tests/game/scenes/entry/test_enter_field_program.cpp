// The hero entering the town through the program, run headless with its frames written out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/test_facilities.h"
#include "tests/support/tool_run.h"
#include "tests/support/town_run.h"

namespace {

namespace fs = std::filesystem;

// Pixels of the frame in the box [x0, x1) x [y0, y1) for which test(r, g, b) holds.
template <class Test>
int Count(const std::vector<std::uint32_t>& pixels, unsigned w, unsigned h, unsigned x0, unsigned y0, unsigned x1,
          unsigned y1, Test test)
{
    int n = 0;
    for (unsigned y = y0; y < y1 && y < h; ++y)
        for (unsigned x = x0; x < x1 && x < w; ++x) {
            const std::uint32_t p = pixels[y * w + x];
            n += test(int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF));
        }
    return n;
}

bool Sand(int r, int g, int b) { return r > 0xA0 && g > 0x80 && b < 0x90 && r > b + 0x30; }
bool Tunic(int r, int g, int b) { return b > 0xC0 && r < 0x60 && g < 0xA0; }

// The sample user picked and the logo passed: the mode select is next.
constexpr char kToTheModeSelect[] = "30 down RETURN\n31 up RETURN\n40 down RETURN\n41 up RETURN\n";

struct RunFrame {
    std::vector<std::uint32_t> pixels;
    unsigned w = 0, h = 0;
    int Count(unsigned x0, unsigned y0, unsigned x1, unsigned y1, bool (*test)(int, int, int)) const
    {
        return ::Count(pixels, w, h, x0, y0, x1, y1, test);
    }
};

// Runs the copy from the user select to the mode select, then with the keys for the frames, and
// reads the last frame (kept under the test's name when THV_TEST_PNG_DIR is set).
::testing::AssertionResult RunAndRead(thvtest::SampleCopy& copy, const std::string& keys, int frames, RunFrame& out)
{
    std::string all(kToTheModeSelect);
    all.append(keys);
    if (const thvtest::RunResult code = thvtest::RunFromTheUserSelect(copy, all, frames); code != 0)
        return ::testing::AssertionFailure() << code << "\n" << copy.Log();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return thvtest::ReadRunFrame(copy, frames, std::string(info->test_suite_name()) + "." + info->name(), out.pixels,
                                 out.w, out.h);
}

class EnterFieldProgram : public ::testing::Test {
protected:
    // The plain sample run into the town to frame 260: the checks of the town as shipped read it,
    // and the first of them plays it.
    ::testing::AssertionResult ReadPlainTown(const std::string& name, std::vector<std::uint32_t>& pixels, unsigned& w,
                                             unsigned& h)
    {
        if (!plain_) {
            plain_ = std::make_unique<Played>();
            plain_->code = thvtest::RunIntoTheTown(plain_->copy, "", 260);
        }
        if (plain_->code != 0)
            return ::testing::AssertionFailure() << plain_->code << "\n" << plain_->copy.Log();
        return thvtest::ReadRunFrame(plain_->copy, 260, name, pixels, w, h);
    }
    static void TearDownTestSuite() { plain_.reset(); }

private:
    struct Played {
        thvtest::SampleCopy copy;
        thvtest::RunResult code;
    };
    // Kept from the check that played it to the others of the suite, dropped with the suite.
    static inline std::unique_ptr<Played> plain_;
};

TEST_F(EnterFieldProgram, TheHeroStandsInTheTownUnderItsHud)
{
    std::vector<std::uint32_t> pixels;
    unsigned w = 0, h = 0;
    ASSERT_TRUE(ReadPlainTown("EnterFieldProgram.TheHeroStandsInTheTownUnderItsHud", pixels, w, h));
    auto count = [&](unsigned x0, unsigned y0, unsigned x1, unsigned y1, auto test) {
        return Count(pixels, w, h, x0, y0, x1, y1, test);
    };
    // The hero's blue tunic in the middle of the view, seen from behind.
    EXPECT_GT(count(240, 200, 400, 400, Tunic), 1500);
    // The head-up display's slot bar across the top: dark panels over the sky.
    EXPECT_GT(count(40, 0, 600, 48, [](int r, int g, int b) { return r < 0x60 && g < 0x60 && b < 0x80; }), 1500);
}

// Free play: the sample user picks the second mode and the first hero; the save starts him on the
// meadow, where Mira (granted at the character select) walks beside him.
TEST_F(EnterFieldProgram, FreePlayStartsOnTheMeadowWithMiraBesideTheHero)
{
    thvtest::SampleCopy copy;
    RunFrame frame;
    ASSERT_TRUE(RunAndRead(copy,
                           "66 down DOWN\n67 up DOWN\n70 down RETURN\n71 up RETURN\n110 down RETURN\n111 up RETURN\n",
                           220, frame));
    EXPECT_EQ(copy.Log().find("Failed Import:"), std::string::npos);
    // The meadow's sand (no flagstones of the town), Kail's blue tunic and Mira's white robe
    // beside him at his left, both seen from behind (her robe, in his shade, is white only on
    // its lit side).
    EXPECT_GT(frame.Count(0, 200, 240, 480, Sand), 20000);
    EXPECT_GT(frame.Count(300, 230, 400, 330, Tunic), 1000);
    EXPECT_GT(frame.Count(220, 230, 340, 340, [](int r, int g, int b) { return r > 0xE0 && g > 0xE0 && b > 0xE0; }),
              250);
}

// A chapter left half played: the chapter select offers to resume it first, and resuming goes to
// where the hero was saved (the meadow) without running the chapter's start script, which would
// have sent him to the town.
TEST_F(EnterFieldProgram, TheResumeEntryReturnsToWhereTheChapterWasSaved)
{
    thvtest::SampleCopy copy;
    const fs::path save = copy.path() / "save" / "rowan.sav";
    thvtest::TempDir work;
    const fs::path text = work.path() / "rowan.svml";
    ASSERT_EQ(thvtest::RunTool(work, "savetool", {"unpack", save.string(), text.string()}).code, 0);
    std::string document;
    {
        std::ifstream in(text);
        document.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::string scenario = "<variable name=\"scenario\"/>";
    const std::size_t at = document.find(scenario);
    ASSERT_NE(at, std::string::npos);
    document.replace(at, scenario.size(),
                     "<variable name=\"scenario\"><var name=\"scBeginMpml\" type=\"string\" value=\"02_field.mpml\"/>"
                     "<var name=\"scBeginState\" type=\"string\" value=\"0\"/>"
                     "<var name=\"scChapterIndex\" type=\"int\" value=\"1\"/></variable>");
    std::ofstream(text, std::ios::trunc) << document;
    ASSERT_EQ(thvtest::RunTool(work, "savetool", {"pack", text.string(), save.string()}).code, 0);

    ASSERT_EQ(thvtest::RunIntoTheTown(copy, "", 260), 0) << copy.Log();
    std::vector<std::uint32_t> pixels;
    unsigned w = 0, h = 0;
    ASSERT_TRUE(thvtest::ReadRunFrame(copy, 140, "EnterFieldProgram.TheResumeEntryReturnsToWhereTheChapterWasSaved_list",
                                      pixels, w, h));
    ASSERT_TRUE(thvtest::ReadRunFrame(copy, 260, "EnterFieldProgram.TheResumeEntryReturnsToWhereTheChapterWasSaved",
                                      pixels, w, h));
    EXPECT_GT(Count(pixels, w, h, 0, 200, 240, 480, Sand), 20000) << "the meadow's sand, not the town's flagstones";
}

// Practice A through the program: the practice entry of the mode select, its first kind and the
// first hero lead to the practice yard.
TEST_F(EnterFieldProgram, PracticeAStartsInThePracticeYard)
{
    thvtest::SampleCopy copy;
    RunFrame frame;
    ASSERT_TRUE(RunAndRead(copy,
                           "60 down DOWN\n61 up DOWN\n62 down DOWN\n63 up DOWN\n"
                           "64 down DOWN\n65 up DOWN\n66 down DOWN\n67 up DOWN\n"
                           "70 down RETURN\n71 up RETURN\n90 down RETURN\n91 up RETURN\n"
                           "130 down RETURN\n131 up RETURN\n",
                           280, frame));
    // The hero's blue tunic before the yard's brick wall, on its grey flagstones.
    EXPECT_GT(frame.Count(260, 230, 380, 330, Tunic), 1500);
    EXPECT_GT(frame.Count(0, 100, 640, 200, [](int r, int g, int b) { return r > 0x90 && r > g + 0x40 && r > b + 0x40; }),
              20000);
    EXPECT_GT(frame.Count(0, 300, 240, 480, [](int r, int g, int b) {
        return r > 0x90 && std::abs(r - g) < 0x18 && std::abs(g - b) < 0x18;
    }),
              10000);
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

TEST_F(EnterFieldProgram, ACameraDistanceOf100InTheSaveShowsTheTownFromFarther)
{
    std::vector<std::uint32_t> nearFrame, farFrame;
    unsigned w = 0, h = 0;
    ASSERT_TRUE(ReadPlainTown("EnterFieldProgram.CameraDistanceAsSaved", nearFrame, w, h));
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
