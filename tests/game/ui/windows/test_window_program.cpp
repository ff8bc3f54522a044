// The script windows through the program: test copies of the sample whose logo script goes to the
// user select and in whose town one service counter answers the hero's arrival instead of a talk
// (its trigger turned to "enter", its reach widened over the yard), played headless into the town.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/town_run.h"

namespace {

// Turns the counter of entity definition `id` in props.etml into one that fires as the hero
// arrives, then runs the copy into the town with `keys`.
int RunWithCounter(thvtest::SampleCopy& copy, int id, const std::string& keys, int frames)
{
    const std::string def = "<entity id=\"" + std::to_string(id) + "\" name=";
    const std::string placed = "src=\"props.etml:" + std::to_string(id) + "\"/>";
    copy.RepackDamaged("map", {"props.etml", "01_town.mpml"}, [&](const std::string& bytes) {
        std::string text = bytes;
        std::size_t at = text.find(def);
        if (at != std::string::npos) {
            at = text.find("<trigger type=\"8\"/>", at);
            EXPECT_NE(at, std::string::npos);
            text.replace(at, 19, "<trigger type=\"2\"/>");
        } else {
            at = text.find(placed);
            EXPECT_NE(at, std::string::npos);
            text.insert(at, "scale=\"40:4:40\" ");
        }
        return text;
    });
    return thvtest::RunIntoTheTown(copy, keys, frames);
}

// The rows' text lets the town behind the window show through: red is told by red standing well
// above green and blue, whatever lies behind.
bool Red(int r, int g, int b) { return r > 0x80 && r > g + 0x30 && r > b + 0x30; }
bool Light(int r, int g, int b) { return r > 0xA0 && g > 0xA0 && b > 0xA0; }
// Text at half alpha: grey over the window's blue, unlike the sky.
bool Dim(int r, int g, int b) { return r > 0x60 && g > 0x60 && b > 0x60 && std::abs(r - g) < 0x20 && std::abs(g - b) < 0x30; }

// A dumped frame of the run and the pixels of a box of it that pass a test.
struct Frame {
    std::vector<std::uint32_t> px;
    unsigned w = 0, h = 0;
    ::testing::AssertionResult Read(thvtest::SampleCopy& copy, int frame, const std::string& name)
    {
        return thvtest::ReadRunFrame(copy, frame, "WindowProgram." + name, px, w, h);
    }
    template <class Test>
    int Count(unsigned x0, unsigned y0, unsigned x1, unsigned y1, Test test) const
    {
        return thvtest::CountPixels(px, w, h, x0, y0, x1, y1, test);
    }
    int Text(unsigned x0, unsigned y0, unsigned x1, unsigned y1) const { return Count(x0, y0, x1, y1, Light); }
};

class WindowProgram : public ::testing::Test {
protected:
    // The copy run with the counter of definition `id`, then its frame `at` read into f.
    void RunAndRead(int id, const std::string& keys, int frames, int at, const std::string& name)
    {
        ASSERT_EQ(RunWithCounter(copy, id, keys, frames), 0) << copy.Log();
        ASSERT_TRUE(f.Read(copy, at, name));
    }

    thvtest::SampleCopy copy;
    Frame f;
};

// The store counter: its note (RETURN), then the buy window over the town's stock with the money
// line; X closes it, the event's wait ends and the sell window over the bag follows.
TEST_F(WindowProgram, TheStoreCounterOpensTheBuyWindowAndAfterCancelTheSellWindow)
{
    ASSERT_NO_FATAL_FAILURE(RunAndRead(82, "200 down RETURN\n202 up RETURN\n240 down X\n242 up X\n", 270, 230, "TheBuyWindow"));
    EXPECT_NE(copy.Log().find("ev_town_shop: the buy window closed"), std::string::npos);
    // The rows' text, the money line; the one row too dear to buy (or to sell) is red: the stock's
    // fourth row, the bag's third.
    const auto rows = [&] { return f.Text(90, 80, 300, 180); };
    const auto money = [&] { return f.Text(66, 308, 310, 326); };
    const auto red = [&](unsigned row) { return f.Count(90, 80 + 16 * row, 300, 96 + 16 * row, Red); };
    EXPECT_GT(rows(), 200);
    EXPECT_GT(money(), 60);
    EXPECT_GT(red(3), 40);
    EXPECT_LT(red(2), 10);
    ASSERT_TRUE(f.Read(copy, 270, "TheSellWindow"));
    EXPECT_GT(rows(), 200);
    EXPECT_GT(money(), 60);
    EXPECT_GT(red(2), 40);
    EXPECT_LT(red(3), 10);
}

// The storehouse clerk: the hero's own depot, the bag column beside the depot column and the
// capacity line under it.
TEST_F(WindowProgram, TheStorehouseClerkShowsTheBagAndDepotColumnsWithTheCapacity)
{
    ASSERT_NO_FATAL_FAILURE(RunAndRead(41, "", 240, 240, "TheDepot"));
    EXPECT_GT(f.Text(70, 160, 315, 280), 500) << "the bag";
    EXPECT_GT(f.Text(325, 160, 570, 200), 45) << "the depot";
    EXPECT_GT(f.Text(325, 290, 570, 310), 100) << "the capacity";
}

// The store's backroom: the investment window's level label with the storekeeper's portrait.
TEST_F(WindowProgram, TheBackroomShowsTheShopLevelAndTheStorekeepersPortrait)
{
    ASSERT_NO_FATAL_FAILURE(RunAndRead(42, "", 240, 240, "TheInvestment"));
    EXPECT_GT(f.Text(325, 265, 570, 285), 140) << "the level label";
    EXPECT_GT(f.Text(70, 110, 315, 145), 60) << "the tunes";
    EXPECT_GT(f.Count(400, 50, 640, 480, [](int r, int g, int b) { return r > 0xE0 && g > 0xB0 && b < 0x60; }), 20000)
        << "the portrait";
}

// The job guild counter: the job change window with the current job's icon and the job panel;
// three cancels later the attribute shift window with the first shift's grid.
TEST_F(WindowProgram, TheGuildCounterShowsTheJobListAndLaterTheShiftGrid)
{
    ASSERT_NO_FATAL_FAILURE(
        RunAndRead(13, "240 down X\n242 up X\n260 down X\n262 up X\n280 down X\n282 up X\n", 310, 240, "TheJobChange"));
    EXPECT_GT(f.Text(230, 180, 445, 230), 170) << "the jobs";
    EXPECT_GT(f.Count(200, 180, 235, 230, [](int r, int g, int b) { return r > 0xC0 && g > 0x80 && b < 0x60; }), 35)
        << "the current job's icon";
    EXPECT_GT(f.Text(85, 400, 555, 420), 480) << "the job panel";
    ASSERT_TRUE(f.Read(copy, 310, "TheShift"));
    EXPECT_GT(f.Text(130, 120, 220, 185), 60) << "the grid";
    EXPECT_GT(f.Text(130, 190, 260, 230), 180) << "the members' lines";
}

// The scholar's desk: the dictionary's type selector over the first page's list, alone on a
// black screen (the town below neither runs nor draws while it is open).
TEST_F(WindowProgram, TheScholarsDeskShowsTheDictionarysTypesAndList)
{
    ASSERT_NO_FATAL_FAILURE(RunAndRead(44, "", 240, 240, "TheDictionary"));
    EXPECT_GT(f.Text(70, 40, 225, 60), 100) << "the type selector";
    EXPECT_GT(f.Count(70, 78, 225, 94, Dim), 90) << "the first row";
    EXPECT_GT(f.Count(240, 100, 640, 370, [](int r, int g, int b) { return r + g + b < 24; }), 100000)
        << "no town behind";
}

// The waystone: the first group with Riverside Square, the current place, dimmed.
TEST_F(WindowProgram, TheWaystoneShowsTheFirstGroupsWaypoints)
{
    ASSERT_NO_FATAL_FAILURE(RunAndRead(46, "", 240, 240, "TheWaypoints"));
    EXPECT_GT(f.Text(195, 84, 445, 100), 75) << "the group";
    EXPECT_GT(f.Count(215, 118, 440, 134, [](int r, int g, int b) { return r > 0x70 && g > 0x70 && b > 0x70; }), 230)
        << "the current waypoint";
}

} // namespace
