// The town's store through the program: a test copy of the sample whose store counter stands at
// the town's entrance and answers a visitor walking in (in the sample it waits by the east stall
// for the talk button), run headless into the town. The store's note shows over the yard, RETURN
// ends the store script's wait on it (its log line in log/thv.log) and the buy window shows the
// town's stock; cancel (X) closes it and the sell window follows.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/town_run.h"

namespace {

TEST(TownStoreProgram, TheStoreShowsItsNoteThenItsStockThenItsBuyer)
{
    thvtest::SampleCopy copy;
    copy.RepackDamaged("map", {"01_town.mpml", "props.etml"}, [](const std::string& bytes) {
        if (bytes.find("<etml>") != std::string::npos)
            return thvtest::ReplacedOnce(bytes, "<trigger type=\"8\"/>\n    <script src=\"ev_town_shop.lua\"/>",
                                         "<trigger type=\"2\"/>\n    <script src=\"ev_town_shop.lua\"/>");
        return thvtest::ReplacedOnce(bytes, "pos=\"6:0:-6\" dir=\"-1:0:0\" src=\"props.etml:82\"",
                                     "pos=\"0:0:-8\" dir=\"-1:0:0\" scale=\"6:1:6\" src=\"props.etml:82\"");
    });
    ASSERT_EQ(thvtest::RunIntoTheTown(copy, "260 down RETURN\n262 up RETURN\n"
                                            "300 down X\n302 up X\n", 340), 0)
        << copy.Log();
    const std::string log = copy.Log();
    EXPECT_NE(log.find("ev_town_shop: the store note closed"), std::string::npos) << log;
    EXPECT_NE(log.find("ev_town_shop: the buy window closed"), std::string::npos) << log;
    EXPECT_EQ(log.find("ev_town_shop: the sell window closed"), std::string::npos) << "the buyer still waits";

    std::vector<std::uint32_t> note, buy, sell;
    unsigned w = 0, h = 0;
    ASSERT_TRUE(thvtest::ReadRunFrame(copy, 250, "TownStoreProgram.TheNote", note, w, h));
    ASSERT_TRUE(thvtest::ReadRunFrame(copy, 290, "TownStoreProgram.TheStock", buy, w, h));
    ASSERT_TRUE(thvtest::ReadRunFrame(copy, 330, "TownStoreProgram.TheBuyer", sell, w, h));
    ASSERT_TRUE(note.size() == buy.size() && buy.size() == sell.size());
    // The note: a dark blue bar across the middle of the screen.
    int blue = 0;
    for (unsigned y = h / 2 - 30; y < h / 2 + 30; ++y)
        for (unsigned x = w / 4; x < 3 * w / 4; ++x) {
            const std::uint32_t p = note[y * w + x];
            blue += (p & 0xFF) > 0x40 && ((p >> 8) & 0xFF) < 0x60 && ((p >> 16) & 0xFF) < 0x40;
        }
    EXPECT_GT(blue, 4000) << "the store's note";
    // The window's list on the left, with other rows for the buyer than for the stock.
    int covered = 0, rows = 0;
    for (unsigned y = 80; y < 180; ++y)
        for (unsigned x = 70; x < 310; ++x) {
            const std::size_t i = y * w + x;
            covered += note[i] != buy[i];
            rows += buy[i] != sell[i];
        }
    EXPECT_GT(covered, 15000) << "the stock's list";
    EXPECT_GT(rows, 500) << "the buyer lists the bag";
}

} // namespace
