// The mission select and the online registration through the program: test copies of the sample
// whose logo script changes straight to the scene, run headless with their frames written out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/town_run.h"

namespace {

namespace fs = std::filesystem;

// The bounds of the text pixels in a box: the first and last row and the last column that hold
// some; all -1 when none does.
struct TextBounds {
    int top = -1, bottom = -1, right = -1;
};

TextBounds BoundsOfText(const std::vector<std::uint32_t>& px, unsigned w, unsigned h, unsigned x0, unsigned y0,
                        unsigned x1, unsigned y1)
{
    TextBounds b;
    for (unsigned y = y0; y < y1; ++y)
        for (unsigned x = x0; x < x1; ++x)
            if (thvtest::CountPixels(px, w, h, x, y, x + 1, y + 1, thvtest::TextWhite)) {
                b.top = b.top < 0 ? int(y) : b.top;
                b.bottom = int(y);
                b.right = std::max(b.right, int(x));
            }
    return b;
}

// The system state's game mode lists the missions mm000 to mm999 of the sample: "Meadow Patrol"
// (mm001, sort id 10) above "Bridge at Dusk" (mm000, sort id 20), the first one's information
// beside them.
TEST(MissionProgram, TheMissionSelectListsTheSampleMissionsBySortId)
{
    thvtest::SampleCopy copy;
    copy.RepackDamaged("boot", {"logo.lua"}, [](const std::string&) {
        return std::string("sys.setSystemGameState()\ntask.taskChange(0, 'missionselect')\n");
    });
    fs::create_directories(copy.path() / "frames");
    ASSERT_EQ(copy.RunGame({"--frames", "40"}, {"THV_FRAME_DIR=" + (copy.path() / "frames").string(),
                                                "THV_FRAME_EVERY=10"}),
              0)
        << copy.Log();
    std::vector<std::uint32_t> px;
    unsigned w = 0, h = 0;
    ASSERT_TRUE(thvtest::ReadRunFrame(copy, 40, "MissionProgram.TheMissionSelect", px, w, h));
    // The list at (64, 68), 256 wide: two rows of titles 12 apart, the second one a letter longer.
    const TextBounds first = BoundsOfText(px, w, h, 88, 76, 300, 88);
    const TextBounds second = BoundsOfText(px, w, h, 88, 88, 300, 100);
    const TextBounds third = BoundsOfText(px, w, h, 88, 100, 300, 112);
    EXPECT_GT(first.right, 0);
    EXPECT_GT(second.right, first.right) << "Bridge at Dusk under Meadow Patrol";
    EXPECT_LT(third.right, 0);
    // The information label at (320, 68), 256 x 232, on Meadow Patrol: text from its top, inside
    // the label.
    const TextBounds info = BoundsOfText(px, w, h, 324, 72, 568, 296);
    EXPECT_LT(info.top, 80);
    EXPECT_LT(info.right, 560);
    EXPECT_GT(thvtest::CountPixels(px, w, h, 324, 72, 572, 296, thvtest::TextWhite), 300);
}

} // namespace
