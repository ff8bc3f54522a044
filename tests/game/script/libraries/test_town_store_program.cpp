// The town's store counter through the program: a test copy of the sample run headless into the
// town, the action button (C) pressed at the south entrance opens the store's note over the yard,
// RETURN ends the store script's wait on it (its log line in log/thv.log) and the buy window shows
// the town's stock; cancel (X) closes it and the sell window follows.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/town_run.h"

namespace {

TEST(TownStoreProgram, TheCounterOpensTheNoteThenTheStockThenTheBuyer)
{
    thvtest::SampleCopy copy;
    ASSERT_EQ(thvtest::RunIntoTheTown(copy, "260 down C\n262 up C\n"
                                            "310 down RETURN\n312 up RETURN\n"
                                            "350 down X\n352 up X\n", 380), 0)
        << copy.Log();
    std::vector<std::uint32_t> before, note;
    unsigned w = 0, h = 0;
    ASSERT_TRUE(thvtest::ReadRunFrame(copy, 250, "TownStoreProgram.BeforeTheCounter", before, w, h));
    ASSERT_TRUE(thvtest::ReadRunFrame(copy, 300, "TownStoreProgram.TheNote", note, w, h));
    ASSERT_EQ(before.size(), note.size());
    // The note in the middle of the screen; the wall above it as before.
    int changed = 0, wall = 0;
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) {
            const std::size_t i = y * w + x;
            if (y >= h / 2 - 30 && y < h / 2 + 30 && x >= w / 4 && x < 3 * w / 4)
                changed += before[i] != note[i];
            if (y >= 100 && y < 190)
                wall += before[i] == note[i];
        }
    EXPECT_GT(changed, 4000) << "the store's note";
    EXPECT_GT(wall, 50000) << "the town around it";
    const std::string log = copy.Log();
    EXPECT_NE(log.find("ev_town_shop: the store note closed"), std::string::npos) << log;
    EXPECT_NE(log.find("ev_town_shop: the buy window closed"), std::string::npos) << log;
    EXPECT_EQ(log.find("ev_town_shop: the sell window closed"), std::string::npos) << "the buyer still waits";

    std::vector<std::uint32_t> buy, sell;
    ASSERT_TRUE(thvtest::ReadRunFrame(copy, 340, "TownStoreProgram.TheStock", buy, w, h));
    ASSERT_TRUE(thvtest::ReadRunFrame(copy, 380, "TownStoreProgram.TheBuyer", sell, w, h));
    // The window's list on the left: over the wall, with other rows for the buyer than the stock.
    int covered = 0, rows = 0;
    for (unsigned y = 80; y < 180; ++y)
        for (unsigned x = 70; x < 310; ++x) {
            const std::size_t i = y * w + x;
            covered += before[i] != buy[i];
            rows += buy[i] != sell[i];
        }
    EXPECT_GT(covered, 15000) << "the stock's list";
    EXPECT_GT(rows, 500) << "the buyer lists the bag";
}

} // namespace
