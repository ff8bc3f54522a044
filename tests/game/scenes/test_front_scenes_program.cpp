// The front-end scenes through the program: a test copy of the sample whose logo script changes
// straight to the user select (or the mode select), run headless with its frames written out.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/test_facilities.h"
#include "tests/support/sample_copy.h"
#include "tests/support/tool_run.h"

namespace {

namespace fs = std::filesystem;

class FrontScenesProgram : public ::testing::Test {
protected:
    // logo.lua of the copy's boot archive replaced by a change to the scene.
    void StartAt(const std::string& scene)
    {
        copy_.RepackDamaged("boot", {"logo.lua"}, [scene](const std::string&) {
            return "sys.log('front: " + scene + "')\ntask.taskChange(0, \"" + scene + "\")\n";
        });
        fs::create_directories(Frames());
    }
    fs::path Frames() const { return copy_.path() / "frames"; }
    // Runs the copy for the frames with the input script; the last frame written.
    std::vector<std::uint32_t> Run(int frames, const std::string& input = std::string())
    {
        std::vector<std::string> env = {"THV_FRAME_DIR=" + Frames().string()};
        if (!input.empty()) {
            std::ofstream(copy_.path() / "input.txt") << input;
            env.push_back("THV_INPUT_SCRIPT=" + (copy_.path() / "input.txt").string());
        }
        EXPECT_EQ(copy_.RunGame({"--frames", std::to_string(frames)}, env), 0) << copy_.Log();
        std::string last;
        for (const auto& entry : fs::directory_iterator(Frames()))
            last = std::max(last, entry.path().string());
        std::vector<std::uint32_t> pixels;
        unsigned w = 0, h = 0;
        EXPECT_TRUE(platform::ReadPng(last, pixels, w, h)) << last;
        if (const char* dir = std::getenv("THV_TEST_PNG_DIR")) {
            const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            fs::copy_file(last, fs::path(dir) / (std::string(info->test_suite_name()) + "." + info->name() + ".png"),
                          fs::copy_options::overwrite_existing);
        }
        return pixels;
    }
    // Pixels brighter than mid-grey in a band of rows (text drawn there).
    static int BrightIn(const std::vector<std::uint32_t>& frame, int x0, int x1, int y0, int y1)
    {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const std::uint32_t p = frame[static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)];
                n += ((p >> 16) & 0xFF) > 0xD0 && ((p >> 8) & 0xFF) > 0xD0 && (p & 0xFF) > 0xD0;
            }
        return n;
    }

    thvtest::SampleCopy copy_;
};

TEST_F(FrontScenesProgram, TheUserSelectListsTheSampleUserAndTheCreateRow)
{
    StartAt("userselect");
    const auto frame = Run(40);
    ASSERT_EQ(frame.size(), 640u * 480u);
    const std::string log = copy_.Log();
    EXPECT_NE(log.find("front: userselect"), std::string::npos) << log;
    EXPECT_EQ(log.find("Failed"), std::string::npos) << log;
    // Three rows of white text from y 72: Rowan's, Sela's, then "create_user".
    EXPECT_GT(BrightIn(frame, 136, 504, 76, 96), 40);
    EXPECT_GT(BrightIn(frame, 136, 504, 96, 116), 40);
    EXPECT_GT(BrightIn(frame, 136, 504, 116, 136), 40);
    EXPECT_EQ(BrightIn(frame, 136, 504, 140, 160), 0);
}

TEST_F(FrontScenesProgram, TheModeSelectShowsItsSixButtons)
{
    StartAt("modeselect");
    const auto frame = Run(40);
    ASSERT_EQ(frame.size(), 640u * 480u);
    EXPECT_EQ(copy_.Log().find("Failed"), std::string::npos) << copy_.Log();
    // Each button's caption: grey or white pixels in its middle, where the background has colour.
    for (int i = 0; i < 6; ++i) {
        int text = 0;
        for (int y = 152 + 36 * i + 10; y < 152 + 36 * i + 22; ++y)
            for (int x = 260; x < 380; ++x) {
                const std::uint32_t p = frame[static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)];
                const int r = int((p >> 16) & 0xFF), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
                text += std::min({r, g, b}) > 0x78 && std::max({r, g, b}) - std::min({r, g, b}) < 0x30;
            }
        EXPECT_GT(text, 3) << "button " << i;
    }
}

TEST_F(FrontScenesProgram, TheChapterSelectShowsTheSampleChaptersInIndexOrder)
{
    copy_.RepackDamaged("boot", {"logo.lua"}, [](const std::string&) {
        return std::string("sys.setSystemGameState()\ntask.taskChange(0, 'chapterselect', 'kail.scml')\n");
    });
    fs::create_directories(Frames());
    const auto frame = Run(40);
    ASSERT_EQ(frame.size(), 640u * 480u);
    const std::string log = copy_.Log();
    EXPECT_EQ(log.find("Failed Load:"), std::string::npos) << log;
    EXPECT_EQ(log.find("NotFound"), std::string::npos) << log;
    // Warm (red over blue) and cool pixels in a box.
    auto warmth = [&](int x0, int y0, int size) {
        int warm = 0, cool = 0;
        for (int y = y0; y < y0 + size; ++y)
            for (int x = x0; x < x0 + size; ++x) {
                const std::uint32_t p = frame[static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)];
                const int r = int((p >> 16) & 0xFF), b = int(p & 0xFF);
                warm += r > b + 24;
                cool += b > r + 8;
            }
        return std::make_pair(warm, cool);
    };
    // Chapter 1 (the dawn sky of the river town) is highlighted and its picture shown; the first
    // icon is chapter 1's thumbnail, the second chapter 2's storm (chapter 3 waits behind its
    // precondition, so the third slot is the strip's own frame).
    EXPECT_GT(warmth(70, 112, 40).first, 300);
    EXPECT_GT(warmth(112, 386, 12).first, 100);
    EXPECT_GT(warmth(174, 386, 12).second, 100);
}

TEST_F(FrontScenesProgram, TheCharacterSelectShowsTheHeroRowAndTheFirstHero)
{
    copy_.RepackDamaged("boot", {"logo.lua"}, [](const std::string&) {
        return std::string("sys.setSystemGameState()\ntask.taskChange(0, 'characterselect')\n");
    });
    fs::create_directories(Frames());
    const auto frame = Run(40);
    ASSERT_EQ(frame.size(), 640u * 480u);
    const std::string log = copy_.Log();
    EXPECT_EQ(log.find("Failed Load:"), std::string::npos) << log;
    // The two portraits in the row (Kail's river blue, Mira's library green, beside their faces),
    // the hero's name in the title and Kail in the preview: his blue tunic, and the soft shadow
    // he stands on, darker than the green behind it.
    auto count = [&](int x0, int y0, int size, auto test) {
        int n = 0;
        for (int y = y0; y < y0 + size; ++y)
            for (int x = x0; x < x0 + size; ++x) {
                const std::uint32_t p = frame[static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)];
                n += test(int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF));
            }
        return n;
    };
    EXPECT_GT(count(112, 396, 8, [](int r, int, int b) { return b > r + 16; }), 20);
    EXPECT_GT(count(174, 396, 8, [](int r, int g, int) { return g > r + 8; }), 20);
    EXPECT_GT(BrightIn(frame, 330, 570, 80, 96), 10);
    EXPECT_GT(BrightIn(frame, 330, 570, 116, 128), 10) << "the description";
    EXPECT_GT(count(160, 230, 50, [](int r, int g, int b) { return b > 0xA0 && r < 0x60 && g < 0x80; }), 1000);
    EXPECT_GT(count(150, 345, 100, [](int r, int g, int b) { return r < 0x20 && g < 0x34 && b < 0x30; }), 100);
    EXPECT_EQ(log.find("NotFound"), std::string::npos) << log;
}

// Rowan's actions opened and left; Sela's "delete", its question turned down and asked again, and
// agreed: her save is gone and the list holds Rowan's row and the create row only.
TEST_F(FrontScenesProgram, AUserDeletedAfterSecondThoughtsLeavesTheList)
{
    StartAt("userselect");
    const auto frame = Run(240, "30 down RETURN\n32 up RETURN\n50 down X\n52 up X\n"
                                "70 down DOWN\n72 up DOWN\n80 down RETURN\n82 up RETURN\n"
                                "100 down DOWN\n102 up DOWN\n108 down DOWN\n110 up DOWN\n116 down DOWN\n118 up DOWN\n"
                                "130 down RETURN\n132 up RETURN\n150 down X\n152 up X\n"
                                "170 down RETURN\n172 up RETURN\n190 down UP\n192 up UP\n200 down RETURN\n202 up RETURN\n");
    ASSERT_EQ(frame.size(), 640u * 480u);
    EXPECT_FALSE(fs::exists(copy_.path() / "save" / "sela.sav")) << copy_.Log();
    EXPECT_TRUE(fs::exists(copy_.path() / "save" / "rowan.sav"));
    EXPECT_GT(BrightIn(frame, 136, 504, 76, 96), 40) << "Rowan";
    EXPECT_GT(BrightIn(frame, 136, 504, 96, 116), 40) << "the create row";
    EXPECT_EQ(BrightIn(frame, 136, 504, 116, 136), 0);
}

TEST_F(FrontScenesProgram, ANewUserTypedInGetsItsSaveWhichTheSaveToolReads)
{
    StartAt("userselect");
    // The create row (under Rowan's and Sela's), name entry on, the name typed, entry off, "agree".
    Run(110, "20 down DOWN\n21 up DOWN\n23 down DOWN\n24 up DOWN\n"
             "26 down RETURN\n27 up RETURN\n"
             "34 down RETURN\n35 up RETURN\n"
             "40 text Mira\n"
             "46 down RETURN\n47 up RETURN\n"
             "54 down DOWN\n55 up DOWN\n"
             "62 down RETURN\n63 up RETURN\n");
    const fs::path save = copy_.path() / "save" / "Mira.sav";
    ASSERT_TRUE(fs::exists(save)) << copy_.Log();
    thvtest::TempDir out;
    const thvtest::ToolRun dump = thvtest::RunTool(out, "savetool", {"dump", save.string()});
    EXPECT_EQ(dump.code, 0) << dump.err;
    EXPECT_NE(dump.out.find("<userinfo name=\"Mira\" pass=\"\"/>"), std::string::npos) << dump.out;
    EXPECT_NE(dump.out.find("<opt name=\"BbsSystemMsg\" value=\"1\"/>"), std::string::npos) << dump.out;
}

TEST_F(FrontScenesProgram, ANameWithACharacterShiftJisCannotHoldIsRefusedNotCut)
{
    StartAt("userselect");
    // The users' files only: the running game keeps its one-copy lock in the save folder too.
    const auto saves = [this] {
        std::size_t n = 0;
        for (const fs::directory_entry& e : fs::directory_iterator(copy_.path() / "save"))
            n += e.path().filename() != "thv.lock";
        return n;
    };
    const std::size_t before = saves();
    // As the new user above, typed "Andrés": without its "é" the name would pass as "Andrs".
    Run(110, "20 down DOWN\n21 up DOWN\n23 down DOWN\n24 up DOWN\n"
             "26 down RETURN\n27 up RETURN\n"
             "34 down RETURN\n35 up RETURN\n"
             "40 text Andr\xC3\xA9s\n"
             "46 down RETURN\n47 up RETURN\n"
             "54 down DOWN\n55 up DOWN\n"
             "62 down RETURN\n63 up RETURN\n");
    EXPECT_FALSE(fs::exists(copy_.path() / "save" / "Andrs.sav")) << copy_.Log();
    EXPECT_EQ(saves(), before);
}

} // namespace
