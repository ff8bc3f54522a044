// The script windows through the program: test copies of the sample whose logo script goes to the
// user select and in whose town one service counter answers the hero's arrival instead of a talk
// (its trigger turned to "enter", its reach widened over the yard), played headless into the town.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/town_run.h"

namespace {

// Turns the counter of entity definition `id` in props.etml into one that fires as the hero
// arrives, then runs the copy into the town with `keys`.
thvtest::RunResult RunWithCounter(thvtest::SampleCopy& copy, int id, const std::string& keys, int frames)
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
            // A placement with a scale of its own loses it.
            const std::size_t line = text.rfind('\n', at) + 1;
            if (const std::size_t scale = text.find(" scale=\"", line); scale < at)
                text.erase(scale, text.find('"', scale + 8) + 1 - scale);
            at = text.find(placed);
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

// A run that the checks of one counter share: the plain view before the first key and the
// window worked through after it are frames of the same run.
struct SharedRun {
    int id;
    const char* keys;
    int frames;
};

// The storehouse clerk's depot (41), the store's backroom (42) and the scholar's desk (44): each
// opens as the hero arrives and is first read at frame 240, before the first key of its run.
const SharedRun kDepot{41,
                       "240 down Z\n242 up Z\n255 down DOWN\n257 up DOWN\n265 down Z\n267 up Z\n"
                       "280 down Z\n284 down DOWN\n286 up DOWN\n290 up Z\n"
                       "300 down RIGHT\n302 up RIGHT\n315 down C\n317 up C\n330 down RIGHT\n"
                       "332 up RIGHT\n345 down C\n347 up C\n360 down X\n362 up X\n"
                       "385 down Z\n387 up Z\n400 down Z\n402 up Z\n415 down DOWN\n417 up DOWN\n"
                       "421 down DOWN\n423 up DOWN\n427 down DOWN\n429 up DOWN\n433 down DOWN\n"
                       "435 up DOWN\n445 down Z\n447 up Z\n452 down X\n454 up X\n",
                       470};
const SharedRun kBackroom{42,
                          "240 down Z\n242 up Z\n255 down DOWN\n257 up DOWN\n265 down Z\n267 up Z\n"
                          "290 down X\n292 up X\n305 down RIGHT\n307 up RIGHT\n320 down Z\n322 up Z\n"
                          "335 down X\n337 up X\n350 down X\n352 up X\n",
                          380};
const SharedRun kScholar{44,
                         "240 down Z\n242 up Z\n255 down S\n257 up S\n265 down A\n267 up A\n"
                         "275 down DOWN\n277 up DOWN\n290 down X\n292 up X\n300 down RIGHT\n"
                         "302 up RIGHT\n315 down Z\n317 up Z\n345 down X\n347 up X\n360 down X\n362 up X\n",
                         390};

class WindowProgram : public ::testing::Test {
protected:
    // The copy run with the counter of definition `id`, then its frame `at` read into f.
    void RunAndRead(int id, const std::string& keys, int frames, int at, const std::string& name)
    {
        own_.emplace();
        copy_ = &*own_;
        ASSERT_EQ(RunWithCounter(copy(), id, keys, frames), 0) << copy().Log();
        ASSERT_TRUE(f.Read(copy(), at, name));
    }
    // The same on a shared run, played by the first check that needs it.
    void ReadShared(const SharedRun& run, int at, const std::string& name)
    {
        std::unique_ptr<Played>& played = shared_[run.id];
        if (!played) {
            played = std::make_unique<Played>();
            played->code = RunWithCounter(played->copy, run.id, run.keys, run.frames);
        }
        copy_ = &played->copy;
        ASSERT_EQ(played->code, 0) << copy().Log();
        ASSERT_TRUE(f.Read(copy(), at, name));
    }
    static void TearDownTestSuite() { shared_.clear(); }

    thvtest::SampleCopy& copy() { return *copy_; }
    Frame f;

private:
    struct Played {
        thvtest::SampleCopy copy;
        thvtest::RunResult code;
    };
    // The suite's shared runs by counter, kept from the check that played one to the next that
    // reads it and dropped with the suite.
    static inline std::map<int, std::unique_ptr<Played>> shared_;
    std::optional<thvtest::SampleCopy> own_;
    thvtest::SampleCopy* copy_ = nullptr;
};

// The store counter: its note (RETURN), then the buy window over the town's stock with the money
// line; X closes it, the event's wait ends and the sell window over the bag follows.
TEST_F(WindowProgram, TheStoreCounterOpensTheBuyWindowAndAfterCancelTheSellWindow)
{
    ASSERT_NO_FATAL_FAILURE(RunAndRead(82, "200 down RETURN\n202 up RETURN\n240 down X\n242 up X\n", 270, 230, "TheBuyWindow"));
    EXPECT_NE(copy().Log().find("ev_town_shop: the buy window closed"), std::string::npos);
    // The rows' text, the money line; the one row too dear to buy (or to sell) is red: the stock's
    // fourth row, the bag's third.
    const auto rows = [&] { return f.Text(90, 80, 300, 180); };
    const auto money = [&] { return f.Text(66, 308, 310, 326); };
    const auto red = [&](unsigned row) { return f.Count(90, 80 + 16 * row, 300, 96 + 16 * row, Red); };
    EXPECT_GT(rows(), 200);
    EXPECT_GT(money(), 60);
    EXPECT_GT(red(3), 40);
    EXPECT_LT(red(2), 10);
    ASSERT_TRUE(f.Read(copy(), 270, "TheSellWindow"));
    EXPECT_GT(rows(), 200);
    EXPECT_GT(money(), 60);
    EXPECT_GT(red(2), 40);
    EXPECT_LT(red(3), 10);
}

// The storehouse clerk: the hero's own depot, the bag column beside the depot column and the
// capacity line under it.
TEST_F(WindowProgram, TheStorehouseClerkShowsTheBagAndDepotColumnsWithTheCapacity)
{
    ASSERT_NO_FATAL_FAILURE(ReadShared(kDepot, 240, "TheDepot"));
    EXPECT_GT(f.Text(70, 160, 315, 280), 500) << "the bag";
    EXPECT_GT(f.Text(325, 160, 570, 200), 45) << "the depot";
    EXPECT_GT(f.Text(325, 290, 570, 310), 100) << "the capacity";
}

// The storehouse worked through: the herb and the tonic go in, the sparkler is dragged up a row,
// the sword's slots are looked at; in the guild's depot the empty first row turns to the shelf,
// whose ether comes out, and the Old Sage Tune (level 10) is refused: too rare for the guild's
// shelves. The guild then takes its ore from the depot, and the herb is still found on the shelves.
TEST_F(WindowProgram, TheStorehouseStoresDragsShowsSlotsAndTheGuildDepotGivesBack)
{
    ASSERT_NO_FATAL_FAILURE(ReadShared(kDepot, 250, "TheDepotAfterTheHerb"));
    const auto depotRow = [&](unsigned row) { return f.Text(355, 164 + 16 * row, 520, 180 + 16 * row); };
    const auto redBagRow = [&](unsigned row) { return f.Count(90, 164 + 16 * row, 300, 180 + 16 * row, Red); };
    EXPECT_LT(depotRow(3), 10) << "three rows on the shelf";
    ASSERT_TRUE(f.Read(copy(), 280, "TheDepotAfterTheTonic"));
    EXPECT_GT(depotRow(3), 40) << "a fourth";
    EXPECT_GT(redBagRow(2), 80) << "the sparkler, which the hero cannot use now, in the third row";
    ASSERT_TRUE(f.Read(copy(), 300, "TheDraggedSparkler"));
    EXPECT_GT(redBagRow(1), 80);
    EXPECT_LT(redBagRow(2), 10);
    // The sword's slot board over the depot column: its labels, and the ring cursor moved on.
    const auto skillLabel = [&] { return f.Count(325, 215, 372, 230, thvtest::TextWhite); };
    const auto gold = [](int r, int g, int b) { return r > 0xC0 && g > 0x90 && b < 0x60; };
    ASSERT_TRUE(f.Read(copy(), 320, "TheSlotBoard"));
    EXPECT_GT(skillLabel(), 40);
    EXPECT_GT(f.Count(372, 208, 406, 240, gold), 12) << "the cursor on the first slot";
    ASSERT_TRUE(f.Read(copy(), 340, "TheSlotBoardMoved"));
    EXPECT_GT(f.Count(406, 208, 440, 240, gold), 12) << "on the second";
    ASSERT_TRUE(f.Read(copy(), 350, "TheSlotBoardClosed"));
    EXPECT_LT(skillLabel(), 10);
    // The refusal's notice over the depot column, once Decide was pressed on the tune.
    const auto notice = [&] { return f.Text(325, 188, 465, 208); };
    ASSERT_TRUE(f.Read(copy(), 440, "TheGuildDepotOnTheTune"));
    EXPECT_LT(notice(), 100);
    ASSERT_TRUE(f.Read(copy(), 460, "TheGuildDepotRefusesTheTune"));
    EXPECT_GT(notice(), 250);
    const std::string log = copy().Log();
    EXPECT_NE(log.find("ev_town_depot: the guild depot closed"), std::string::npos) << log;
    EXPECT_NE(log.find("ev_town_depot: the guild's due true"), std::string::npos) << log;
    EXPECT_NE(log.find("ev_town_depot: a herb at hand true"), std::string::npos) << log;
}

// The store's backroom: the investment window's level label with the storekeeper's portrait.
TEST_F(WindowProgram, TheBackroomShowsTheShopLevelAndTheStorekeepersPortrait)
{
    ASSERT_NO_FATAL_FAILURE(ReadShared(kBackroom, 240, "TheInvestment"));
    EXPECT_GT(f.Text(325, 265, 570, 285), 140) << "the level label";
    EXPECT_GT(f.Text(70, 110, 315, 145), 60) << "the tunes";
    EXPECT_GT(f.Count(400, 50, 640, 480, [](int r, int g, int b) { return r > 0xE0 && g > 0xB0 && b < 0x60; }), 20000)
        << "the portrait";
}

// The backroom worked through: the bag's second tune given to the shop (the storekeeper answers
// and the list closes up), then the depot's tunes looked at; out of the list and the window.
TEST_F(WindowProgram, TheBackroomTakesATuneFromTheBagAndListsTheDepotsTunes)
{
    ASSERT_NO_FATAL_FAILURE(ReadShared(kBackroom, 250, "TheBackroomsTunes"));
    const auto white = [&](unsigned x0, unsigned y0, unsigned x1, unsigned y1) {
        return f.Count(x0, y0, x1, y1, thvtest::TextWhite);
    };
    const auto row = [&](unsigned i) { return white(90, 112 + 16 * i, 300, 128 + 16 * i); };
    const auto comment = [&] { return white(330, 305, 570, 350); };
    EXPECT_GT(row(1), 60) << "two tunes in the bag";
    EXPECT_LT(comment(), 20);
    ASSERT_TRUE(f.Read(copy(), 280, "TheBackroomsAnswer"));
    EXPECT_LT(row(1), 10) << "one left";
    EXPECT_GT(comment(), 150) << "the storekeeper's answer";
    ASSERT_TRUE(f.Read(copy(), 330, "TheDepotsTunes"));
    EXPECT_GT(row(0), 60);
    EXPECT_GT(row(1), 60);
    EXPECT_NE(copy().Log().find("ev_town_invest: the investment window closed"), std::string::npos) << copy().Log();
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
    ASSERT_TRUE(f.Read(copy(), 310, "TheShift"));
    EXPECT_GT(f.Text(130, 120, 220, 185), 60) << "the grid";
    EXPECT_GT(f.Text(130, 190, 260, 230), 180) << "the members' lines";
}

// The scholar's desk: the dictionary's type selector over the first page's list, alone on a
// black screen (the town below neither runs nor draws while it is open).
TEST_F(WindowProgram, TheScholarsDeskShowsTheDictionarysTypesAndList)
{
    ASSERT_NO_FATAL_FAILURE(ReadShared(kScholar, 240, "TheDictionary"));
    EXPECT_GT(f.Text(70, 40, 225, 60), 100) << "the type selector";
    EXPECT_GT(f.Count(70, 78, 225, 94, Dim), 90) << "the first row";
    EXPECT_GT(f.Count(240, 100, 640, 370, [](int r, int g, int b) { return r + g + b < 24; }), 100000)
        << "no town behind";
}

// The quest board: confirm, down to its cancel button and back to the list; confirm, cancel and
// back again; confirm and agree: the board closes and the event reads the quest taken.
TEST_F(WindowProgram, TheQuestBoardTakesTheRequestAfterTwoWaysBackToTheList)
{
    ASSERT_NO_FATAL_FAILURE(RunAndRead(45,
                                       "230 down Z\n232 up Z\n240 down DOWN\n242 up DOWN\n250 down Z\n252 up Z\n"
                                       "262 down Z\n264 up Z\n272 down X\n274 up X\n284 down Z\n286 up Z\n"
                                       "296 down Z\n298 up Z\n",
                                       330, 260, "TheQuestBoardList"));
    // The agree button lights up while a request waits for it, and only then.
    const auto agree = [&] {
        return f.Count(325, 289, 570, 306, [](int r, int g, int b) { return b > 0xC0 && r < 0x40 && g < 0x40; });
    };
    EXPECT_LT(agree(), 100) << "back by the cancel button";
    for (int frame : {270, 290}) {
        ASSERT_TRUE(f.Read(copy(), frame, "TheQuestBoardConfirm"));
        EXPECT_GT(agree(), 2000) << frame;
    }
    ASSERT_TRUE(f.Read(copy(), 280, "TheQuestBoardListAgain"));
    EXPECT_LT(agree(), 100) << "back by cancel";
    EXPECT_NE(copy().Log().find("ev_town_quest: current quest 1"), std::string::npos) << copy().Log();
}

// After the inn's ledger has sent Mira along, the pause menu's pages one after another: the
// important things with the second one's description, the AI page into Mira's rules, the AI help's
// second entry, four settings changed on the options page, and the mode select's question turned
// down; then the menu closes. Opened again, its map turns to the next known region and back.
TEST_F(WindowProgram, ThePauseMenusPagesWithAPartnerAlong)
{
    auto tap = [](int frame, const char* key) {
        return std::to_string(frame) + " down " + key + "\n" + std::to_string(frame + 2) + " up " + key + "\n";
    };
    // The menu, down to the important things, one row down, back; down to the AI page, Mira,
    // out of her rules; down to the AI help, one row down, back; down to the options.
    std::string keys = tap(300, "SPACE") + tap(315, "DOWN") + tap(321, "DOWN") + tap(330, "RETURN") +
                       tap(350, "DOWN") + tap(365, "BACK") + tap(380, "DOWN") + tap(390, "RETURN") +
                       tap(410, "RETURN") + tap(440, "X") + tap(470, "DOWN") + tap(480, "RETURN") +
                       tap(495, "DOWN") + tap(510, "BACK") + tap(525, "DOWN") + tap(531, "DOWN") +
                       tap(540, "RETURN");
    // Voice and sound volume one step up, the camera's turn reversed, then the minimap's mode and
    // the trees switched off.
    for (int frame : {555, 567, 579})
        keys += tap(frame, "DOWN") + tap(frame + 6, "RIGHT");
    for (int frame : {591, 597, 603, 609})
        keys += tap(frame, "DOWN");
    keys += tap(615, "RIGHT");
    for (int frame : {621, 627, 633, 639})
        keys += tap(frame, "DOWN");
    keys += tap(645, "LEFT") + tap(660, "BACK") + tap(675, "DOWN") + tap(685, "RETURN") + tap(700, "BACK") +
            tap(715, "BACK");
    // The menu again, its map: on to the next region the hero knows and back to the town's.
    keys += tap(750, "SPACE") + tap(765, "DOWN") + tap(775, "RETURN") + tap(795, "RIGHT") + tap(810, "LEFT");
    ASSERT_NO_FATAL_FAILURE(RunAndRead(77, keys, 820, 360, "TheImportantPage"));
    const auto white = [&](unsigned x0, unsigned y0, unsigned x1, unsigned y1) {
        return f.Count(x0, y0, x1, y1, thvtest::TextWhite);
    };
    EXPECT_GT(white(85, 385, 555, 430), 500) << "the letter's description";
    ASSERT_TRUE(f.Read(copy(), 430, "TheAiEditor"));
    EXPECT_GT(white(140, 45, 380, 160), 500) << "Mira's rules";
    ASSERT_TRUE(f.Read(copy(), 500, "TheAiHelp"));
    EXPECT_GT(white(236, 60, 560, 115), 500) << "the second entry's text";
    // The trees' row went from its last choice to its first: the lit arrow, the one that still
    // leads somewhere, changed sides.
    const auto gold = [](int r, int g, int b) { return r > 0xA0 && g > 0x70 && b < 0x70; };
    const auto leftArrow = [&] { return f.Count(300, 374, 330, 394, gold); };
    const auto rightArrow = [&] { return f.Count(524, 374, 548, 394, gold); };
    ASSERT_TRUE(f.Read(copy(), 640, "TheTreesOn"));
    EXPECT_GT(leftArrow(), 30);
    EXPECT_LT(rightArrow(), 5);
    ASSERT_TRUE(f.Read(copy(), 650, "TheTreesOff"));
    EXPECT_LT(leftArrow(), 5);
    EXPECT_GT(rightArrow(), 30);
    const auto question = [&] { return f.Count(200, 195, 440, 215, thvtest::SkinBlue); };
    ASSERT_TRUE(f.Read(copy(), 690, "TheModeSelectQuestion"));
    EXPECT_GT(question(), 2000);
    ASSERT_TRUE(f.Read(copy(), 740, "ThePauseMenuClosed"));
    EXPECT_LT(question(), 100);
    // The town's little map at the screen's centre and the region's name over it; the practice
    // yard's region has a longer name and nothing walked yet to draw.
    const auto townMap = [&] {
        return f.Count(315, 220, 362, 266, [](int r, int g, int b) { return r + g + b > 150; });
    };
    const auto regionName = [&] { return f.Text(20, 8, 160, 26); };
    ASSERT_TRUE(f.Read(copy(), 790, "TheTownsMap"));
    EXPECT_GT(townMap(), 1000);
    const int townName = regionName();
    EXPECT_GT(townName, 40);
    ASSERT_TRUE(f.Read(copy(), 800, "TheNextRegionsMap"));
    EXPECT_LT(townMap(), 50);
    EXPECT_GT(regionName(), townName + 20);
    ASSERT_TRUE(f.Read(copy(), 820, "TheTownsMapAgain"));
    EXPECT_GT(townMap(), 1000);
}

// The bestiary read: the first page's list with the slime met often enough to be known (its model
// turned both ways), the next row an enemy never met (no model); back to the kinds, on to the
// spirits' page, whose wisp shows again.
TEST_F(WindowProgram, TheBestiaryShowsKnownEnemiesModelsOnBothPages)
{
    ASSERT_NO_FATAL_FAILURE(ReadShared(kScholar, 250, "TheBestiarysSlime"));
    const auto model = [&] {
        return f.Count(340, 200, 470, 280, [](int r, int g, int b) { return g > 0xA0 && g > r + 0x40 && g > b + 0x40; });
    };
    EXPECT_GT(model(), 500) << "the slime";
    ASSERT_TRUE(f.Read(copy(), 280, "TheBestiarysUnknownRow"));
    EXPECT_LT(model(), 20);
    ASSERT_TRUE(f.Read(copy(), 330, "TheBestiarysWisp"));
    EXPECT_GT(model(), 500) << "the wisp";
    EXPECT_NE(copy().Log().find("ev_town_dictionary: the bestiary closed"), std::string::npos) << copy().Log();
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
