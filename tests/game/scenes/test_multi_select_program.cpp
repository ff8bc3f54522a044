// The multiplayer select and the map viewer through the program: test copies of the sample run
// headless with their frames written out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/town_run.h"

namespace {

using thvtest::CountPixels;

struct Shot {
    std::vector<std::uint32_t> px;
    unsigned w = 0, h = 0;
    template <class Test>
    int Count(unsigned x0, unsigned y0, unsigned x1, unsigned y1, Test test) const
    {
        return CountPixels(px, w, h, x0, y0, x1, y1, test);
    }
};

// Straight into the multiplayer select as the system user: the host's hero list in the first
// column, the join prompt in the three others.
TEST(MultiSelectProgram, FourColumnsTheHostsHeroesAndThreeJoinPrompts)
{
    thvtest::SampleCopy copy;
    copy.RepackDamaged("boot", {"logo.lua"}, [](const std::string&) {
        return std::string("sys.setSystemGameState()\ntask.taskChange(0, 'characterselectM')\n");
    });
    std::filesystem::create_directories(copy.path() / "frames");
    ASSERT_EQ(copy.RunGame({"--frames", "30"}, {"THV_FRAME_DIR=" + (copy.path() / "frames").string(),
                                                "THV_FRAME_EVERY=29"}),
              0)
        << copy.Log();
    Shot s;
    ASSERT_TRUE(thvtest::ReadRunFrame(copy, 29, "MultiSelectProgram.FourColumns", s.px, s.w, s.h));
    // The host's list (two hero names in white on the skin's blue) at the foot of column 0, no
    // join prompt over it; the prompt's caption in the middle of columns 1 to 3, no list there.
    EXPECT_GT(s.Count(2, 316, 158, 444, thvtest::SkinBlue), 2000);
    EXPECT_GT(s.Count(2, 316, 158, 444, thvtest::TextWhite), 60);
    EXPECT_LT(s.Count(2, 224, 158, 256, thvtest::SkinBlue), 100);
    for (unsigned n = 1; n < 4; ++n) {
        EXPECT_GT(s.Count(160 * n + 2, 224, 160 * n + 158, 256, thvtest::SkinBlue), 1000) << n;
        EXPECT_GT(s.Count(160 * n + 2, 224, 160 * n + 158, 256, thvtest::TextWhite), 30) << n;
        EXPECT_LT(s.Count(160 * n + 2, 320, 160 * n + 158, 440, thvtest::SkinBlue), 100) << n;
    }
}

// In the town, F1 opens the map viewer over the explored cells of the sample user's town.
TEST(MultiSelectProgram, F1InTheTownShowsTheMapViewer)
{
    thvtest::SampleCopy copy;
    ASSERT_EQ(thvtest::RunIntoTheTown(copy, "240 down F1\n242 up F1\n", 271), 0) << copy.Log();
    Shot s;
    ASSERT_TRUE(thvtest::ReadRunFrame(copy, 270, "MultiSelectProgram.MapViewer", s.px, s.w, s.h));
    // The area's name and the help ticker on the skin at the top; the explored cells below.
    EXPECT_GT(s.Count(10, 0, 630, 32, thvtest::SkinBlue), 5000);
    EXPECT_GT(s.Count(10, 0, 630, 32, thvtest::TextWhite), 50);
}

} // namespace
