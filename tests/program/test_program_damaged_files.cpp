// The program meeting damaged files of an installation on its way from the user select into the
// town: each is named in the log, and the run goes on to its last frame where the game can do
// without the file; a new user's save that cannot be written is refused; a map it cannot read
// ends the run at the change to it, in order.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "tests/support/town_run.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFrames = 200;

std::string Tail(const std::string& bytes, std::size_t cut) { return bytes.substr(0, bytes.size() - cut); }

void CutFile(const fs::path& file)
{
    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() / 2);
}

bool FrameWritten(const thvtest::SampleCopy& copy, int frame)
{
    char name[32];
    std::snprintf(name, sizeof name, "frame%05d.png", frame);
    return fs::exists(copy.path() / "frames" / name);
}

TEST(ProgramDamagedFiles, EachIsNamedAndTheGameGoesOnWithoutIt)
{
    const struct {
        const char* what;
        std::function<void(thvtest::SampleCopy&)> damage;
        const char* line;
    } cases[] = {
        // The hero's motion table loses its last bytes: the motion cut short is dropped.
        {"a motion table cut short",
         [](thvtest::SampleCopy& c) {
             c.RepackDamaged("hro", {"capsule_hero.mta"}, [](const std::string& b) { return Tail(b, 6); });
         },
         "error:Failed Read:capsule_hero.mta\n"},
        // A model the town's watchtower names is missing: the tower is left out.
        {"a map model missing", [](thvtest::SampleCopy& c) { c.RepackWithout("map", {"watchtower.viml"}); },
         "error:NotFound:watchtower.viml\n"},
        // The townsfolk's market-day dress loses the value of its texture entry: they wear their own.
        {"a dress entry without its value",
         [](thvtest::SampleCopy& c) {
             c.RepackDamaged("map", {"townsfolk_market.vmod"}, [](const std::string& b) {
                 return thvtest::ReplacedOnce(b, " value=\"model\\box_gold.bmp\"", "");
             });
         },
         "error:NotFound:value(4)\n"},
        // Sela's save cut in half: her row of the user select says it cannot be used.
        {"a user save cut in half", [](thvtest::SampleCopy& c) { CutFile(c.path() / "save" / "sela.sav"); },
         "Failed CPlayerLight::Load:sela.sav\n"},
    };
    // The files are apart and each names itself in its own line: one copy with all of them
    // damaged, one run, and each line looked for.
    thvtest::SampleCopy copy;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.damage(copy);
    }
    ASSERT_EQ(thvtest::RunIntoTheTown(copy, "", kFrames), 0) << copy.Log();
    const std::string log = copy.Log();
    for (const auto& c : cases)
        EXPECT_NE(log.find(c.line), std::string::npos) << c.what << "\n" << log;
    EXPECT_EQ(log.find("Failed TaskChange"), std::string::npos) << log;
    EXPECT_TRUE(FrameWritten(copy, kFrames)) << log;
}

TEST(ProgramDamagedFiles, ANewUserWhoseSaveCannotBeWrittenIsNotMade)
{
    thvtest::SampleCopy copy;
    for (const char* user : {"rowan.sav", "sela.sav"})
        fs::remove(copy.path() / "save" / user);
    // A folder where the new user's save would go: listed first, as a row that cannot be used.
    fs::create_directory(copy.path() / "save" / "tester.sav");
    // Down to the create row, name entry on, "tester", entry off, down to agree and agree.
    const std::string keys = "30 down DOWN\n31 up DOWN\n38 down RETURN\n39 up RETURN\n46 down RETURN\n47 up RETURN\n"
                             "52 text tester\n58 down RETURN\n59 up RETURN\n66 down DOWN\n67 up DOWN\n"
                             "74 down RETURN\n75 up RETURN\n";
    ASSERT_EQ(thvtest::RunFromTheUserSelect(copy, keys, 100), 0) << copy.Log();
    const std::string log = copy.Log();
    EXPECT_NE(log.find("Unusable:tester.sav (a folder)\n"), std::string::npos) << log;
    EXPECT_NE(log.find("save_err(134)\n"), std::string::npos) << log;
    EXPECT_TRUE(fs::is_directory(copy.path() / "save" / "tester.sav"));
    EXPECT_TRUE(FrameWritten(copy, 100)) << log;
}

// The town's map cut short: the change to it is reported, and the player is back at the title
// rather than out of the game.
TEST(ProgramDamagedFiles, ATownMapCutShortIsReportedAndThePlayerIsBackAtTheTitle)
{
    thvtest::SampleCopy copy;
    copy.RepackDamaged("map", {"01_town.mpml"});
    EXPECT_EQ(thvtest::RunIntoTheTown(copy, "", kFrames), 0);
    const std::string log = copy.Log();
    const std::size_t failed = log.find("error:Failed Load:01_town.mpml\n");
    const std::size_t change = log.find("Failed TaskChange To:100\n");
    ASSERT_NE(failed, std::string::npos) << log;
    ASSERT_NE(change, std::string::npos) << log;
    EXPECT_LT(failed, change);
    const std::size_t title = log.find("CTitleTask(", change);
    ASSERT_NE(title, std::string::npos) << "no title after the failed change\n" << log;
    // The run ends at its last frame, not at the failure.
    EXPECT_GT(log.find("Release tasks\n"), title) << log;
}

// The looks of a red chest, a dropped herb and a green slime are missing (their models gone from
// the installation): each is named in the log and fielded with the plain visual. A test copy of
// the storekeeper's errand puts them down at the hero's feet as he arrives in the town (in the
// sample it waits for a talk by the east stall); the unseen chest opens and is gone, the herb is
// picked up, the slime is there unseen, and the run goes on to its last frame.
TEST(ProgramDamagedFiles, LooksThatDoNotLoadLeaveThePlainVisualAndTheTownGoesOn)
{
    constexpr int kTownFrames = 450;
    thvtest::SampleCopy copy;
    copy.RepackDamaged("map", {"props.etml"}, [](const std::string& b) {
        return thvtest::ReplacedOnce(b, "<trigger type=\"8\"/>\n    <script src=\"ev_town_errand.lua\"/>",
                                     "<trigger type=\"1\"/>\n    <script>\n"
                                     "if g_errand then return false end\n"
                                     "local x, y, z = char.getpos(char.player_char())\n"
                                     "if not z then return end -- the hero is not in the town yet\n"
                                     "g_errand = true\n"
                                     "map.addMapItem('normal', 'red', -1, x, y, z, 0, 0, -1)\n"
                                     "map.addMapItem('normal:1', 'null', 900, x, y, z, 0, 0, 1)\n"
                                     "map.addEnemy(1, 3, {}, x, y, z + 3, 1, 0, 0)\n"
                                     "local function tell() sys.log('errand: chests ' .. map.countBox() ..\n"
                                     "  ', herbs ' .. player.countitem(g_player, 1)) end\n"
                                     "tell()\n"
                                     "sys.wait(sys.timer_f(220))\n"
                                     "tell()\n"
                                     "return false</script>");
    });
    for (const char* model : {"chest_r.tob", "bag00.msh", "slime00.tob"})
        ASSERT_TRUE(fs::remove(copy.path() / "model" / model)) << model;
    // C opens the chest, C again takes the herb.
    ASSERT_EQ(thvtest::RunIntoTheTown(copy, "300 down C\n302 up C\n330 down C\n332 up C\n", kTownFrames), 0)
        << copy.Log();
    const std::string log = copy.Log();
    for (const char* line : {"error:NotFound:model\\chest_r.tob\n", "error:NotFound:model\\bag00.msh\n",
                             "error:NotFound:model\\slime00.tob\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << log;
    const std::size_t placed = log.find("errand: chests 1, herbs 1\n");
    ASSERT_NE(placed, std::string::npos) << log;
    // The opened chest has faded and left the map; the herb is in the bag.
    EXPECT_NE(log.find("errand: chests 0, herbs 2\n", placed), std::string::npos) << log;
    EXPECT_EQ(log.find("Failed"), std::string::npos) << log;
    EXPECT_TRUE(FrameWritten(copy, kTownFrames)) << log;
}

} // namespace
