// The town's store counter through the program: a test copy of the sample run headless into the
// town, the action button (C) pressed at the south entrance opens the store's note over the yard,
// and RETURN ends the store script's wait on it (its log line in log/thv.log).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/town_run.h"

namespace {

TEST(TownStoreProgram, TheCounterOpensTheStoreNoteAndReturnClosesIt)
{
    thvtest::SampleCopy copy;
    ASSERT_EQ(thvtest::RunIntoTheTown(copy, "260 down C\n262 up C\n"
                                            "310 down RETURN\n312 up RETURN\n", 340), 0)
        << copy.Log();
    std::vector<std::uint32_t> before, note;
    unsigned w = 0, h = 0;
    ASSERT_TRUE(thvtest::ReadRunFrame(copy, 250, "TownStoreProgram.BeforeTheCounter", before, w, h));
    ASSERT_TRUE(thvtest::ReadRunFrame(copy, 300, "TownStoreProgram.TheCounterOpensTheStoreNoteAndReturnClosesIt",
                                      note, w, h));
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
}

} // namespace
