// The play-throughs: each input script in this folder is a player's story, played headless by the
// program on a fresh copy of the sample on the fixed clock. Each is played twice, on two fresh
// copies: the two runs must leave the same saves, byte for byte, and the same frames the script
// keeps ("<frame> keep"), pixel for pixel. A story may have checks of its own (StoryChecks).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/test_facilities.h"
#include "tests/support/sample_copy.h"
#include "tests/support/test_support.h"
#include "tests/support/tool_run.h"

namespace {

namespace fs = std::filesystem;

// Frames played after the script's last line, for its last steps to play out (a script that quits
// ends sooner).
constexpr unsigned kGrace = 150;

std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// FNV-1a: enough to tell two frames apart.
std::uint64_t Hash(const void* data, std::size_t size)
{
    std::uint64_t h = 1469598103934665603ull;
    for (const unsigned char* p = static_cast<const unsigned char*>(data); size--; ++p)
        h = (h ^ *p) * 1099511628211ull;
    return h;
}

struct Pixels {
    std::vector<std::uint32_t> px;
    unsigned width = 0, height = 0;
};

Pixels ReadFrame(const fs::path& path)
{
    Pixels p;
    if (!platform::ReadPng(path.string(), p.px, p.width, p.height))
        p = Pixels{};
    return p;
}

// A story: an input script of this folder; its test is named after the file.
struct Story {
    std::string name;
    fs::path script;
};

void PrintTo(const Story& story, std::ostream* os) { *os << story.script.filename().string(); }

std::vector<Story> Stories()
{
    std::vector<Story> stories;
    for (const auto& entry : fs::directory_iterator(thvtest::SourceDir() / "tests" / "playthrough")) {
        if (entry.path().extension() != ".input")
            continue;
        // The name CTest filters by: letters, digits and '_' (as CMake's MAKE_C_IDENTIFIER makes it).
        std::string name = entry.path().stem().string();
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])))
            name = "_" + name;
        stories.push_back({name, entry.path()});
    }
    std::sort(stories.begin(), stories.end(), [](const Story& a, const Story& b) { return a.name < b.name; });
    return stories;
}

// What the harness reads of a script: the last frame it names and the frames it keeps.
struct ScriptFrames {
    unsigned last = 0;
    std::vector<unsigned> kept;
};

ScriptFrames ReadScriptFrames(const fs::path& script)
{
    std::ifstream in(script);
    std::string line;
    ScriptFrames frames;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        unsigned frame = 0;
        std::string verb;
        if (!(words >> frame >> verb))
            continue;
        frames.last = std::max(frames.last, frame);
        if (verb == "keep")
            frames.kept.push_back(frame);
    }
    return frames;
}

std::string FrameName(unsigned frame)
{
    char text[32];
    std::snprintf(text, sizeof text, "frame%05u.png", frame);
    return text;
}

// What a story changes in its copy of the sample before it is played (its root folder).
using Prepare = std::function<void(const fs::path&)>;

// One run of a script on a fresh copy whose user list is empty.
struct PlayRun {
    thvtest::SampleCopy copy;
    thvtest::RunResult code;
    std::string log;
    std::map<std::string, std::string> saves;      // file name -> bytes
    std::map<std::string, std::uint64_t> frames;   // file name -> hash of the pixels

    PlayRun(const fs::path& script, unsigned every, const Prepare& prepare = {})
    {
        for (const auto& entry : fs::directory_iterator(copy.path() / "save"))
            if (entry.path().filename() != "system.sav")
                fs::remove(entry.path());
        if (prepare)
            prepare(copy.path());
        const fs::path dir = copy.path() / "frames";
        fs::create_directories(dir);
        code = copy.RunGame({"--frames", std::to_string(ReadScriptFrames(script).last + kGrace)},
                            {"THV_FIXED_CLOCK=1", "TZ=UTC", "THV_INPUT_SCRIPT=" + script.string(),
                             "THV_FRAME_DIR=" + dir.string(), "THV_FRAME_EVERY=" + std::to_string(every)},
                            std::chrono::seconds(600));
        log = copy.Log();
        for (const auto& entry : fs::directory_iterator(copy.path() / "save"))
            saves[entry.path().filename().string()] = ReadBytes(entry.path());
        for (const auto& entry : fs::directory_iterator(dir)) {
            const Pixels p = ReadFrame(entry.path());
            std::uint64_t h = Hash(p.px.data(), p.px.size() * sizeof p.px[0]);
            h = (h ^ p.width) * 1099511628211ull;
            frames[entry.path().filename().string()] = (h ^ p.height) * 1099511628211ull;
        }
    }

    fs::path Frame(const std::string& name) const { return copy.path() / "frames" / name; }
};

// Checks of one story, run on its first run; `every` asks for every Nth frame besides those kept;
// `prepare` changes both copies before they are played.
struct StoryChecks {
    unsigned every = 0;
    std::function<void(const PlayRun&)> check;
    Prepare prepare = {};
};

// Each stage's line stands in the log after the one before; a failure names the first missing.
template <std::size_t N>
bool StagesInOrder(const std::string& log, const char* const (&stages)[N])
{
    std::size_t at = 0;
    for (const char* stage : stages) {
        const std::size_t found = log.find(stage, at);
        if (found == std::string::npos) {
            ADD_FAILURE() << "stage \"" << stage << "\" missing or out of order\n" << log;
            return false;
        }
        at = found;
    }
    return true;
}

// The save tool's readable dump of one of the run's saves.
thvtest::ToolRun DumpSave(const PlayRun& run, const std::string& file)
{
    thvtest::TempDir out;
    return thvtest::RunTool(out, "savetool", {"dump", (run.copy.path() / "save" / file).string()});
}

// playthrough.input: from the logo to a won fight on the meadow and a save, then a night at the
// camp (the passives learnt at level 2 set by the fire) and a mimic at dawn.
void CheckFromTheLogoToAWonFightAndASave(const PlayRun& run)
{
    // Each stage of the script leaves its line in the log, in this order (the front scenes show in
    // the frames and in the new user's save).
    const char* const stages[] = {
        "logo.lua: Thornvast",                  // the logo
        "CTitleTask(title01.mpml)",             // the title
        "spring: the water wells up",           // the meadow, as it loads
        "camp log: nothing to write yet",       // entered by the camp
        "scout: slimes on the meadow",          // the talk
        "scout: a herb pouch by the path",      // the pouch, picked up on the way
        "loose stone: it rocks under the foot", // walked over on the way east
        "slime bounty",                         // the kill
        "scout: the young slime is down",       // its death script, set by the scout
        "scout: its soul lingers over the nest", // the soul it leaves, read from its seed
        "reed bed: a heron takes off",          // pushed through on the way back
        "camp log: met Green Slime",            // the slimes met, named in the camp log
        "camp log: the sweep's reward",         // the guild's quest signed off
        "camp log: a slime's soul to keep 0",   // a mob core, into the item bag
        "camp log: saved true",                 // the save
        "camp log: arms on record true",        // the checkpoint written into the save
        "camp log: the passive window closed",  // Blade Parry, Quick Landing and Sidestep set
        "camp log: the night at the camp, 1 along at dawn", // Mira bound as a partner
        "spring: the water wells up",           // the meadow again, at dawn
        "combat: the hero guards",              // the lurking chest's snap parried (Blade Parry)
        "Release tasks",                        // the quit
    };
    if (!StagesInOrder(run.log, stages))
        return;
    EXPECT_EQ(run.log.find("Failed"), std::string::npos) << run.log;
    // Mira as a partner asks her model only for motions it has.
    EXPECT_EQ(run.log.find("Unknown animation"), std::string::npos) << run.log;
    // The meadow's old chest, its mimic a boss of the meadow, and the alchemist's salt given at the
    // camp log, all of the sample.
    EXPECT_EQ(run.log.find("NotFound"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("camp log: a pinch of salt 0"), std::string::npos) << run.log;

    const auto name = [](int frame) { return FrameName(static_cast<unsigned>(frame)); };
    // The share of pixels of a dumped frame that are not near black.
    const auto lit = [&](int frame) {
        const Pixels p = ReadFrame(run.Frame(name(frame)));
        if (p.px.empty())
            return 0.0;
        if (const char* out = std::getenv("THV_TEST_PNG_DIR"))
            fs::copy_file(run.Frame(name(frame)), fs::path(out) / ("PlayThrough." + name(frame)),
                          fs::copy_options::overwrite_existing);
        std::size_t n = 0;
        for (std::uint32_t c : p.px)
            n += ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF) > 48;
        return static_cast<double>(n) / static_cast<double>(p.px.size());
    };
    // A frame from each stage shows something.
    // Logo, title, user select (empty, then with the new user), character and chapter select, the
    // meadow, the talk, the fight, the pause menu's map page, the system menu.
    for (int frame : {60, 210, 300, 390, 480, 510, 630, 840, 1020, 1740, 1800})
        EXPECT_GT(lit(frame), 0.02) << "frame " << frame;
    // The passives set by the fire (kept frame 1362): the day's bounty clock is gone before the
    // window opens, so no countdown stands in its place over the third row, Sidestep.
    {
        const Pixels p = ReadFrame(run.Frame(name(1362)));
        ASSERT_EQ(p.width, 640u);
        int white = 0;
        for (unsigned y = 100; y < 116; ++y)
            for (unsigned x = 256; x < 384; ++x) {
                const std::uint32_t c = p.px[y * p.width + x];
                white += std::min({(c >> 16) & 0xFFu, (c >> 8) & 0xFFu, c & 0xFFu}) > 200;
            }
        EXPECT_EQ(white, 0) << "the countdown over the passive window";
    }
    const auto hashOf = [&](int frame) {
        const auto it = run.frames.find(name(frame));
        return it == run.frames.end() ? 0 : it->second;
    };
    // The scenes in order, each a change from the one before (a scene change logs nothing when
    // it succeeds): logo, title, user select, character select, chapter select, meadow, the pause
    // menu's map page, system menu.
    const int scenes[] = {60, 210, 300, 480, 510, 630, 1740, 1800};
    for (std::size_t i = 1; i < std::size(scenes); ++i)
        EXPECT_NE(hashOf(scenes[i - 1]), hashOf(scenes[i])) << "frames " << scenes[i - 1] << " and " << scenes[i];

    // The save of the new user: the hero gained experience and holds the herb picked up.
    ASSERT_TRUE(run.saves.count("tester.sav")) << run.log;
    const thvtest::ToolRun dump = DumpSave(run, "tester.sav");
    ASSERT_EQ(dump.code, 0) << dump.err;
    EXPECT_NE(dump.out.find("<userinfo name=\"tester\""), std::string::npos) << dump.out;
    // Kail started at level 1 with an empty item bag.
    std::smatch level;
    ASSERT_TRUE(std::regex_search(dump.out, level, std::regex("<job name=\"SOL\" lv=\"([0-9]+)\"")));
    EXPECT_GT(std::stoi(level[1]), 1) << dump.out;
    // The bag's first slot holds the bell the scout lent, the next the herb from her pouch.
    EXPECT_TRUE(std::regex_search(dump.out, std::regex("<itemlist name=\"bag_item\">\\s*<slot[^>]*>\\s*<item category=\"normal\" baseid=\"12\"[^>]*/>\\s*</slot>\\s*<slot[^>]*>\\s*<item category=\"normal\" baseid=\"1\"")))
        << dump.out;
    // The scout's slime soul is in the item bag, behind the herbs.
    EXPECT_TRUE(std::regex_search(dump.out, std::regex("<itemlist name=\"bag_item\">(\\s*<slot[^>]*>\\s*<item category=\"normal\"[^>]*/>\\s*</slot>)+\\s*<slot[^>]*>\\s*<item category=\"mobcore\" baseid=\"1000001\"")))
        << dump.out;
    // The quest's reward is logged, and the checkpoint holds Kail's worn sword and his job.
    EXPECT_NE(dump.out.find("<questlog id=\"1\" rewards=\"1\"/>"), std::string::npos) << dump.out;
    EXPECT_TRUE(std::regex_search(dump.out, std::regex("<itemlist name=\"cpBag1_1\">\\s*<slot[^>]*>\\s*<item category=\"equip\" baseid=\"3001\"")))
        << dump.out;
    EXPECT_NE(dump.out.find("<var name=\"hrCPInfo\" type=\"string\" value=\"SOL,"), std::string::npos) << dump.out;
}

// field_skills.input is played with movie capture on: the sample ships it off.
void TurnCaptureOn(const fs::path& root)
{
    std::string ini = ReadBytes(root / "setting.ini");
    const auto at = ini.find("Capture=0");
    ASSERT_NE(at, std::string::npos);
    ini.replace(at, 9, "Capture=1");
    std::ofstream(root / "setting.ini", std::ios::binary | std::ios::trunc) << ini;
}

// field_skills.input: the flare bolt, the whirl, the feint step, the parley and the hearth mark
// set into job-skill slots, the whirl, the parley with the slimes around, the feint's double and
// caltrops, the flare aimed and cancelled, aimed and let fall, the hearth mark, a movie of the
// trail, the mission result and the record kept; on the way the copper ring's water spout is cast
// three times and its fire bolt once, B's thrust lets the ring's burst go twice (a hop and a cut
// in the air after the first) and a leap turns the hero round out of the sword's finisher.
void CheckTheEmberTrail(const PlayRun& run)
{
    const char* const stages[] = {
        "warden: the whirl taught",
        "warden: the job skill window closed",
        "parley: the foes' goods taken up at",       // act_parley.lua
        "feint: a double and caltrops left at",      // act_feint.lua
        "flare: the bolt falls at",                  // act_flare.lua: once, the first aim was cancelled
        "hearth: the way back marked, the hero rests at", // act_hearth.lua
        "rising edge: a foe lifted by the upward cut",     // the sword's skill 6001: its hit's script
        "spout: a spring set at",                          // the ring's water spout: act_spout.lua
        "fire bolt: it strikes at",                        // the ring's fire bolt: act_bolt.lua
        "trail marker: the trail is walked",
        "trail marker: result mis:",
        "Release tasks",
    };
    if (!StagesInOrder(run.log, stages))
        return;
    EXPECT_EQ(run.log.find("Failed"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("Refused"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("NotFound"), std::string::npos) << run.log;
    // The feint's double, wearing the hero's motions, walks after him with one of them.
    EXPECT_EQ(run.log.find("Unknown animation"), std::string::npos) << run.log;
    const auto flare = run.log.find("flare: the bolt falls at");
    EXPECT_EQ(run.log.find("flare: the bolt falls at", flare + 1), std::string::npos) << run.log;
    // Three springs set by the ring's water spout, one cast after the other.
    std::size_t springs = 0;
    for (auto at = run.log.find("spout: a spring set at"); at != std::string::npos;
         at = run.log.find("spout: a spring set at", at + 1))
        ++springs;
    EXPECT_EQ(springs, 3u) << run.log;

    // The movie of the walk: one AVI in the fixed calendar's day folder.
    const fs::path movie = run.copy.path() / "capture" / "20260101" / "000.avi";
    ASSERT_TRUE(fs::exists(movie)) << run.log;
    EXPECT_EQ(ReadBytes(movie).substr(8, 4), "AVI ");

    // The save keeps the trail's record: rank A, the two scores' total.
    ASSERT_TRUE(run.saves.count("tester.sav")) << run.log;
    const thvtest::ToolRun dump = DumpSave(run, "tester.sav");
    ASSERT_EQ(dump.code, 0) << dump.err;
    EXPECT_NE(dump.out.find("<score key=\"ms003\" total=\"800\""), std::string::npos) << dump.out;
    EXPECT_NE(dump.out.find("rank=\"A\""), std::string::npos) << dump.out;
}

// trail_hazards.input: the pilfer taught and a soft step advised (it ends at his first blow at a
// slime), the Ember Hollow's crate broken, the hollow crossed over
// its thorns, the ore a slime swallowed taken from it and carried out past the slimes that freeze,
// fell, paralyse, mark for a knell and hold him fast by the marker, the warm sand venting, the
// knell striking him once he has run clear of the rest, the mission result and the record kept;
// then the Guild Trial's lent kit, given up at the yard gate.
void CheckTheEmberHollow(const PlayRun& run)
{
    const char* const stages[] = {
        "forager: the pilfer taught",
        "forager: the job skill window closed",
        "forager: Kail treads softly",                        // her parting advice, a soft step
        "trail crate broken", // the crate's break script: the blows reached it
        "combat: the hero's blow lands, his soft step ends",  // the first blow at the cinder slime
        "rime ambush: a rime slime rises by the way out",         // the ore carried past the thorns
        "way-out ambush: the hollow's kin rise before the way out",
        "combat: the hero is frozen",                             // the rime slime's spray
        "way-out ambush: the warm sand vents and frees Kail of what holds him", // thaws him
        "combat: the hero is paralysed",                          // the spark slime's spray
        "combat: the hero is held fast",                          // the amber slime's resin
        // The knell slime's toll marked him; clear of the kin, no other ailment took the mark's
        // place for six seconds, and the knell fell on him.
        "combat: the hero is struck by the knell",
        "combat: the hero has fainted", // the dusk slime's spray, once the frost on it has thawed
        "hollow marker: the hollow is left carrying 1 iron ore", // stolen and picked up
        "hollow marker: result mis:",
        "guild trial: the instructor's kit is lent, 500 in the purse", // the trial's own hero
        "yard gate: the trial is given up with 500 in the lent purse",
        "Release tasks",
    };
    if (!StagesInOrder(run.log, stages))
        return;
    EXPECT_EQ(run.log.find("Failed"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("NotFound"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("player down"), std::string::npos) << "the hero stays on his feet\n" << run.log;
    // The spark slime's paralysis poses him in the hero's own shock motion.
    EXPECT_EQ(run.log.find("Unknown animation"), std::string::npos) << run.log;
    // The knell strikes once: the strike ends the countdown, and the later tolls are each taken
    // over by another ailment before they run out.
    const std::size_t knell = run.log.find("is struck by the knell");
    EXPECT_EQ(run.log.find("is struck by the knell", knell + 1), std::string::npos) << run.log;

    ASSERT_TRUE(run.saves.count("tester.sav")) << run.log;
    const thvtest::ToolRun dump = DumpSave(run, "tester.sav");
    ASSERT_EQ(dump.code, 0) << dump.err;
    // The ore taken back adds its 100 points to the hollow's 800.
    EXPECT_NE(dump.out.find("<score key=\"ms004\" total=\"900\""), std::string::npos) << dump.out;
    // The save holds Kail's own kit, never the instructor's lent mail.
    EXPECT_EQ(dump.out.find("baseid=\"4004\""), std::string::npos) << dump.out;
    EXPECT_TRUE(std::regex_search(dump.out, std::regex("<itemlist name=\"bag_weapon\">\\s*<slot[^>]*>\\s*<item category=\"equip\" baseid=\"3001\"")))
        << dump.out;
}

// arena_and_shop.input: a combo saved and tried in practice, the ring's bout fought on screen,
// the smith's five services (and a buildup in the storehouse), the ledger's save, and the chapter
// list reached again from it.
void CheckArenaBoutAndSmithy(const PlayRun& run)
{
    const char* const stages[] = {
        "ev_town_ring: lent 1",                              // the steward lends his cores
        "ev_town_ring: to the ring with",                    // the line-up goes to the ring
        "ev_town_ring: Oren comes to watch, on the roll true, 1 along", // a partner new to the user
        "ev_town_ring: into the ring, the view narrows",     // the camera's fov and bank ramps
        "ev_town_ring: Oren stays by the ring",              // his check ends his walk at the return
        "ev_town_smithy: consigned 3",                       // back in the town, at the smith
        "ev_town_smithy: consigned 4 to the storehouse 1",   // the fifth piece, to the depot
        "ev_town_smithy: consigned 5 to 0",                  // the skill, to the bag
        "ev_town_smithy: mending all would cost 1",          // her quote for the worn sword
        "ev_town_smithy: the repair window closed, money 99", // the worn sword mended for 1
        "ev_town_smithy: the combining window closed",
        "ev_town_smithy: the takedown window closed",
        "ev_town_smithy: the refining window closed",
        "ev_town_smithy: the buildup window closed",
        "ev_town_smithy: the storehouse buildup window closed",
        "ev_town_ledger: saved true",
        "Release tasks",
    };
    if (!StagesInOrder(run.log, stages))
        return;
    EXPECT_EQ(run.log.find("Failed"), std::string::npos) << run.log;

    // The saved bag holds what the smith made of her pieces, and the lent cores.
    ASSERT_TRUE(run.saves.count("tester.sav")) << run.log;
    const thvtest::ToolRun dump = DumpSave(run, "tester.sav");
    ASSERT_EQ(dump.code, 0) << dump.err;
    const char* const held[] = {
        // the worn sword, repaired
        "<item category=\"equip\" baseid=\"3001\" capacity=\"4\" durability=\"40/40\"",
        // the seasoned sword, built up into a Steel Sword
        "<item category=\"equip\" baseid=\"3002\" capacity=\"4\" durability=\"60/60\" boostlv=\"1\"",
        // the katana, refined into a Steel Sword
        "<item category=\"equip\" baseid=\"3002\" capacity=\"5\"",
        // the steward's wisp, lent
        "<item category=\"mobcore\" baseid=\"1000025\"",
        // the Cross Slash the combining refused for a first skill slot, still in the bag
        "<item category=\"skill\" baseid=\"6000\" durability=\"30/30\"/>",
        // the Cross Slash the refining took out of the katana's skill slot, one use spent
        "<item category=\"skill\" baseid=\"6000\" durability=\"29/30\"/>",
        // Oren, who joined from his record, with the curve the save reads back (the mode select
        // reloads the user from it)
        "<hero id=\"3\" exptable=\"default\"",
    };
    for (const char* item : held)
        EXPECT_NE(dump.out.find(item), std::string::npos) << item << "\n" << dump.out;
    // The katana went into the refining; the tune fitted by combining sits in the built-up sword.
    EXPECT_EQ(dump.out.find("baseid=\"3040\""), std::string::npos) << dump.out;
    EXPECT_TRUE(std::regex_search(dump.out, std::regex("boostlv=\"1\"[^>]*>\\s*<tuneslot index=\"1\">\\s*<item category=\"tune\" baseid=\"1011\"")))
        << dump.out;
    // The sword sent to the storehouse was built up where it lies, its ABP paid from 1600.
    EXPECT_TRUE(std::regex_search(dump.out, std::regex("<itemlist name=\"depot\">\\s*<item category=\"equip\" "
                                                       "baseid=\"3002\" capacity=\"4\" durability=\"60/60\" "
                                                       "boostlv=\"1\" abp=\"600\"")))
        << dump.out;
}

// The lines of the log from the first `from` after `at` to the first `to` after that (both
// included); empty when either is missing.
std::string LogBetween(const std::string& log, std::size_t at, const std::string& from, const std::string& to)
{
    const std::size_t begin = log.find(from, at);
    const std::size_t end = begin == std::string::npos ? begin : log.find(to, begin);
    return end == std::string::npos ? std::string() : log.substr(begin, end + to.size() - begin);
}

// two_sessions.input: two new users, one after the other in one process, play the same opening
// to a save; the second plays as on a fresh start.
void CheckTwoSessionsPlayAlike(const PlayRun& run)
{
    constexpr unsigned kLater = 1420; // the second session's frames after the first's
    const std::string title = "CTitleTask(title01.mpml)", saved = "camp log: saved true";
    const std::string first = LogBetween(run.log, 0, title, saved);
    ASSERT_FALSE(first.empty()) << run.log;
    std::string second = LogBetween(run.log, run.log.find(saved) + saved.size(), title, saved);
    ASSERT_FALSE(second.empty()) << "no second session to a save\n" << run.log;
    // From the title to the save the second session logs what the first did, in the same order
    // (besides the title's note that it undid a user's session).
    const std::string fresh = "CTitleTask: a new session\n";
    if (const std::size_t undone = second.find(fresh); undone != std::string::npos)
        second.erase(undone, fresh.size());
    EXPECT_EQ(second, first);
    EXPECT_EQ(run.log.find("Failed"), std::string::npos) << run.log;
    // At dawn the peddler's wares are drawn from the item sets and his find is left.
    EXPECT_NE(run.log.find("peddler: wares from the road\n"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("peddler: a find left on the grass\n"), std::string::npos) << run.log;
    // The alchemist's salt sprinkled over his find turns it, with the effect of a turned find.
    EXPECT_EQ(run.log.find("NotFound"), std::string::npos) << run.log;

    // The two saves are the same apart from the name.
    ASSERT_TRUE(run.saves.count("first.sav") && run.saves.count("second.sav")) << run.log;
    const auto dump = [&](const char* file) {
        const thvtest::ToolRun tool = DumpSave(run, file);
        EXPECT_EQ(tool.code, 0) << tool.err;
        return tool.out;
    };
    // Each save stamps the calendar time it was written at: the second was written later.
    const auto unstamped = [](const std::string& text) {
        return std::regex_replace(text, std::regex("(<var name=\"g_[0-9.]+\" type=\"int\" value=\")[0-9]+"), "$1");
    };
    const std::string one = unstamped(dump("first.sav"));
    EXPECT_NE(one.find("<userinfo name=\"first\""), std::string::npos) << one;
    const std::string two = std::regex_replace(unstamped(dump("second.sav")), std::regex("\"second\""), "\"first\"");
    EXPECT_EQ(two, one);

    // Nothing of the first session shows in the second: from the mode select on, the same
    // moments of the two look the same (hero, map, gauges, notices).
    for (unsigned frame : {460u, 500u, 520u, 640u, 840u, 1000u, 1340u}) {
        const auto a = run.frames.find(FrameName(frame)), b = run.frames.find(FrameName(frame + kLater));
        ASSERT_TRUE(a != run.frames.end() && b != run.frames.end()) << frame;
        EXPECT_EQ(a->second, b->second) << "frames " << frame << " and " << frame + kLater;
    }
}

// town_errands.input: a second seat joins the multiplayer select; then the town with its radar,
// its stroller, a save at the inn, Mira's goodbye and the visitor's answer, the market walker, the
// stall's rat trap and the market's clock, the gate keeper's greeting with the bell that startles
// the stroller, his question and his gate book sent to the service, the view over the yard, the
// watch's sparring bout taken from the quest board, and the waystone's travel that shatters the
// picture on the way to the meadow, where the bout is fought trade against trade, its reward paid
// and the first chapter ended.
void CheckTownErrands(const PlayRun& run)
{
    // The town's folk and sights each leave their line, in the order the visitor meets them.
    const char* const stages[] = {
        "map board: the radar shows Riverside",           // radar and plates, on arrival
        "map board: area 1 floor 0, kept true, read 1 time(s) as g_BoardRead_1_0_0", // the map's own name
        "ev_town_ledger: guest Kail (hero 1), SOL",       // the inn: the hero by record and job
        "ev_town_ledger: the crates paid at 120 G",       // the sum with the game's currency text
        "ev_town_ledger: 1 guest(s), tale kail.scml, gear fits true", // the party, the tale, the gear
        "ev_town_ledger: deep pockets true, passives fit true", // a passive learned at the inn
        "ev_town_ledger: Mira on the roll true, bond 20", // her bond with Kail
        "ev_town_ledger: a room for Mira (hero 2)",       // her partner entry, read back
        "ev_town_ledger: gear mended, a return point held false", // the night's repair, the point given up
        "ev_town_ledger: storehouse empty true, within its limits true, 0 hero(es) with a depot", // the depot queries
        "ev_town_ledger: the record checks out true",     // the guild's check before the seal
        "ev_town_ledger: rests at 01_town.mpml 0.00:0.00:-8.00", // the resume point saved
        "ev_town_ledger: saved true",                     // the save at the inn
        "ev_town_bust: the visitor answers",              // his own line on his own lips
        "ev_town_bust: the visitor shows what he learnt", // his portrait's moves, each brought to its end
        "ev_town_bust: the portraits are out",            // Mira's goodbye
        "ev_town_bust: the yard stands still",            // the map held while the caution is read
        "ev_town_walk: walker_1_0_0_303 is character 11, the door's own", // the door's own walker
        "ev_town_walk: she is in her bow",                // the motion she plays, read back
        "ev_town_walk: she bowed",                        // the market walker
        "ev_town_walk: she turns to door 303",            // her back to the visitor
        "ev_town_walk: the stall's rat trap snaps",       // a trap's hit, sprung by the map
        "ev_town_gate: the stroller stops to listen",     // her AI held by the keeper's scene
        "ev_town_gate: Mira is in",                       // the gate keeper's greeting
        "ev_town_gate: the bell startles the stroller",   // knocked back a step by the bell
        // The walker waits until her call is heard, while the keeper has begun.
        "ev_town_walk: she went back into the market",    // and her way back, by her door
        "ev_town_gate: the stroller walks on",            // and let go again
        "ev_town_gate: the camera is the player's again",
        "ev_town_gate: page 24, sealed 047a834c",         // the page by check sum, the seal by digest
        "ev_town_gate: the party by the gate true, guild card false, online false",
        "ev_town_gate: the visitor chose 0",              // the keeper's question, agreed
        "ev_town_gate: Kail is written in as SOL 1",      // the gate book
        "ev_town_gate: the Meadow Gate is marked",        // a waypoint registered at the gate
        "ev_town_gate: the quest board 45 is marked at 3.0 8.0", // the board found and on the radar
        "ev_town_gate: the guild's register answered",    // the request behind the wait window
        "ev_town_gate: page 24 is kept on paper only",    // no service: the alert in the log
        "ev_town_welcome: the view is framed by bars of 640 x 40", // the letterbox sprites, sized
        "ev_town_welcome: the crate is set down at -1.1 0.0 11.7", // a prop carried and turned
        "ev_town_welcome: the yard holds its breath at the bell", // the hold's own script waits
        "ev_town_welcome: at the bell the yard moves on", // the yard free again when it ends
        "ev_town_welcome: the porters took the crate in", // the prop taken off the map
        "ev_town_welcome: the view is the player's again", // the view's sweep over the yard
        "ev_town_quest: current quest 3, Sparring at the Gate", // the quest taken at the board
        "ev_town_waypoint: the stone is lit, a return point held false", // travel allowed here
        "ev_town_waypoint: travel to 02_field.mpml (gate)", // the waystone's travel
        "ev_town_waypoint: the stone glows, the town's tune ends", // its glow, the map's music, the caches
        "ev_town_waypoint: the visitor travels alone",    // his trip as his own event
        // The bout at the visitor's own trade and level, his other trades set aside.
        "ev_town_sparring: trade against trade at level 1, gear kept true, passives fit true, rung 0",
        "ev_town_sparring: a herb for the medic",         // one of the ledger's herbs, taken back
        "ev_town_sparring: the bout is set, 1 against the visitor", // the duel at the Meadow Gate
        "camp log: nothing to write yet",                 // the meadow reached
        "ev_town_sparring: the visitor swings first, the watch calls the bout on", // a button waited for
        "the watch's practice slime knocked over",        // a breakable struck by the first swing
        "ev_town_sparred: the bout is won, reward 0",     // the quest's reward paid
        "ev_town_sparred: the visitor's trades are given back at level 1",
        "ev_town_sparred: the watch's bets lie where it fell", // a purse of the map's money
        "ev_town_sparred: chapter 1 cleared true",        // the chapter's end script
        "ev_town_sparred: Old Slime is enemy 70 of level 2", // the foe as the bestiary knows it
        "ev_town_sparred: the watch cheers",              // a weighted pick of the cheers
        "ev_town_sparred: the captain tips 18, chests about 0", // a random tip from the watch's purse
    };
    if (!StagesInOrder(run.log, stages))
        return;
    EXPECT_EQ(run.log.find("Failed"), std::string::npos) << run.log;
    // The stroller on her route and the other townsfolk load without a missing file.
    EXPECT_EQ(run.log.find("NotFound"), std::string::npos) << run.log;
    ASSERT_TRUE(run.saves.count("tester.sav")) << run.log;
    // Written into the guild's roll at the inn, Kail grows by the guild's curve, as saved there.
    const thvtest::ToolRun dump = DumpSave(run, "tester.sav");
    ASSERT_EQ(dump.code, 0) << dump.err;
    EXPECT_NE(dump.out.find("<hero id=\"1\" exptable=\"hero\""), std::string::npos) << dump.out;
}

// two_seats.input: Sela's save (last written by version 1.02) is in both copies, for the friend
// to take first.
void AddSela(const fs::path& root)
{
    fs::copy_file(thvtest::SampleMedia() / "save" / "sela.sav", root / "save" / "sela.sav",
                  fs::copy_options::overwrite_existing);
}

// two_seats.input: the friend's seat takes Sela, whose older save is written back by this version
// with the old file kept aside, then a seat of the new user with Mira; the Ford Watch plays on a
// split screen with the guild's slime at Kail's heels, which aims its mud at the lurker of the
// reed bank; Mira pauses, and Kail's half names her pause; she reads the watch's post on her own
// half, beats the young slime it stirs and finds it in the field book, until the system menu ends
// the session.
void CheckTwoSeats(const PlayRun& run)
{
    const char* const stages[] = {
        "ford watch: the slime goes along", // the mission's start binds the slime to Kail
        "reed bank: something stirs in the reeds", // only the watch rouses the lurker
        "ford watch: the slime is at Kail's heels", // its roster check runs as it is placed
        // Mira's own reading at the watch's post, the slime she beat, and the field book after.
        "watch post: the guild's requests, a young slime out of the reeds",
        "watch post: the young slime is down",
        "watch post: the field book",
        "CTitleTask(title01.mpml)",                 // back to the title, the seat gone with it
    };
    if (!StagesInOrder(run.log, stages))
        return;
    EXPECT_EQ(run.log.find("Failed"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("Invalid:"), std::string::npos) << run.log;
    // The lurker's own look, built on the slime's, loads whole.
    EXPECT_EQ(run.log.find("NotFound"), std::string::npos) << run.log;
    // The slime as a partner asks its model only for motions it has.
    EXPECT_EQ(run.log.find("Unknown animation"), std::string::npos) << run.log;

    ASSERT_TRUE(run.saves.count("sela.sav")) << run.log;
    const thvtest::ToolRun dump = DumpSave(run, "sela.sav");
    ASSERT_EQ(dump.code, 0) << dump.err;
    EXPECT_NE(dump.out.find("<version major=\"1\" minor=\"5\"/>"), std::string::npos) << dump.out;
    EXPECT_NE(dump.out.find("<userinfo name=\"Sela\""), std::string::npos) << dump.out;
    EXPECT_TRUE(fs::exists(run.copy.path() / "save" / "backup1.02" / "sela.sav.bak"));

    // The field split in two: the lower view has a head-up display of its own, drawn like the
    // upper one (the gauge frames match where the heroes' icons and the scene behind do not
    // differ; a single view shows the meadow there instead).
    const Pixels p = ReadFrame(run.Frame(FrameName(1040)));
    ASSERT_EQ(p.width, 640u);
    ASSERT_EQ(p.height, 480u);
    const auto close = [](std::uint32_t a, std::uint32_t b) {
        for (int shift : {0, 8, 16})
            if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 16)
                return false;
        return true;
    };
    std::size_t alike = 0, total = 0;
    for (unsigned y = 2; y < 22; ++y)
        for (unsigned x = 185; x < 455; ++x, ++total)
            alike += close(p.px[y * p.width + x], p.px[(y + 240) * p.width + x]);
    EXPECT_GT(alike * 3, total * 2) << alike << " of " << total;

    // Mira paused: her half shows the pause menu's rows at its lower left, Kail's half the small
    // notice of the second player's pause over the meadow, and no menu of its own.
    const Pixels q = ReadFrame(run.Frame(FrameName(1190)));
    ASSERT_EQ(q.width, 640u);
    const auto light = [&](unsigned x0, unsigned y0, unsigned x1, unsigned y1) {
        std::size_t n = 0;
        for (unsigned y = y0; y < y1; ++y)
            for (unsigned x = x0; x < x1; ++x) {
                const std::uint32_t c = q.px[y * q.width + x];
                n += ((c >> 16) & 0xFF) > 0xC0 && ((c >> 8) & 0xFF) > 0xC0 && (c & 0xFF) > 0xC0;
            }
        return n;
    };
    EXPECT_GT(light(300, 112, 345, 126), 25u) << "the notice above";
    EXPECT_GT(light(168, 408, 236, 470), 30u) << "Mira's pause menu below";
    EXPECT_LT(light(168, 168, 236, 230), 10u) << "no menu above";
}

// a_lost_fight.input: the young boulder slime guards the hero's blow and counters from its guard;
// a leech slime drinks his blood and wastes him; the Gravel Pit's slimes turn him to stone and
// break him; the default death script counts the fall and, the mission lost, goes back to the
// mission select. The next mission, the Crate Drill, begins in the town, not in the pit, and the
// hero walks there: he trips the map board he stands on and the market door up the yard.
void CheckALostFight(const PlayRun& run)
{
    const char* const stages[] = {
        "combat: Boulder Slime guards",                    // the blow turned aside by its hide
        "combat: Boulder Slime counters from its guard",   // and its spring back from the guard
        "combat: the hero is turned to stone",
        "player down",
        "player down: the mission is lost",
        "map board: the radar shows Riverside",
        "ev_town_walk: walker_1_0_0_303 is character",
        "Release tasks",
    };
    if (!StagesInOrder(run.log, stages))
        return;
    // A body broken out of stone was dealt no last blow.
    EXPECT_EQ(run.log.find("felled by"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("Failed"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("NotFound"), std::string::npos) << run.log;
}

// By story name. A story without an entry keeps only the frames its script marks.
const std::map<std::string, StoryChecks>& Checks()
{
    static const std::map<std::string, StoryChecks> checks = {
        {"a_lost_fight", {0, CheckALostFight}},
        {"arena_and_shop", {0, CheckArenaBoutAndSmithy}},
        {"playthrough", {30, CheckFromTheLogoToAWonFightAndASave}},
        {"field_skills", {0, CheckTheEmberTrail, TurnCaptureOn}},
        {"two_sessions", {20, CheckTwoSessionsPlayAlike}},
        {"town_errands", {0, CheckTownErrands}},
        {"trail_hazards", {0, CheckTheEmberHollow}},
        {"two_seats", {0, CheckTwoSeats, AddSela}},
    };
    return checks;
}

class PlayThrough : public ::testing::TestWithParam<Story> {};

TEST_P(PlayThrough, PlaysTheSameTwice)
{
    const Story& story = GetParam();
    const auto checks = Checks().find(story.name);
    const unsigned every = checks == Checks().end() ? 0 : checks->second.every;
    const Prepare prepare = checks == Checks().end() ? Prepare() : checks->second.prepare;

    PlayRun first(story.script, every, prepare);
    ASSERT_EQ(first.code, 0) << first.log;
    // Every frame the script keeps was played and written, for a person to look at too.
    for (unsigned frame : ReadScriptFrames(story.script).kept) {
        const fs::path path = first.Frame(FrameName(frame));
        EXPECT_TRUE(fs::exists(path)) << story.script << " keeps frame " << frame << ", which was never presented";
        if (const char* out = std::getenv("THV_TEST_PNG_DIR"); out && fs::exists(path))
            fs::copy_file(path, fs::path(out) / ("PlayThrough." + story.name + "." + FrameName(frame)),
                          fs::copy_options::overwrite_existing);
    }
    // A structural change must leave every story's saves and frames as they were: with
    // THV_STORY_PRINTS set, each story writes its fingerprints there, to compare across builds.
    if (const char* prints = std::getenv("THV_STORY_PRINTS")) {
        std::ofstream out(fs::path(prints) / (story.name + ".txt"));
        for (const auto& [name, bytes] : first.saves)
            out << "save " << name << ' ' << Hash(bytes.data(), bytes.size()) << '\n';
        for (const auto& [name, hash] : first.frames)
            out << "frame " << name << ' ' << hash << '\n';
    }
    if (checks != Checks().end()) {
        SCOPED_TRACE("the story's own checks");
        checks->second.check(first);
    }

    // The same input on a fresh copy leaves the same saves and the same frames.
    PlayRun second(story.script, every, prepare);
    ASSERT_EQ(second.code, 0) << second.log;
    EXPECT_EQ(first.saves.size(), second.saves.size());
    for (const auto& [name, bytes] : first.saves) {
        const auto it = second.saves.find(name);
        EXPECT_TRUE(it != second.saves.end() && it->second == bytes) << "save " << name << " differs";
    }
    EXPECT_EQ(first.frames.size(), second.frames.size());
    std::string differing;
    for (const auto& [name, hash] : first.frames) {
        const auto it = second.frames.find(name);
        if (it == second.frames.end()) {
            differing += " " + name + " (missing)";
        } else if (it->second != hash) {
            const Pixels a = ReadFrame(first.Frame(name)), b = ReadFrame(second.Frame(name));
            std::string how = "another size";
            if (a.px.size() == b.px.size() && a.width == b.width) {
                std::size_t n = 0;
                for (std::size_t i = 0; i < a.px.size(); ++i)
                    n += a.px[i] != b.px[i];
                how = std::to_string(n) + " pixels";
            }
            differing += " " + name + " (" + how + ")";
        }
    }
    EXPECT_TRUE(differing.empty()) << "frames that differ:" << differing;
}

INSTANTIATE_TEST_SUITE_P(Stories, PlayThrough, ::testing::ValuesIn(Stories()),
                         [](const ::testing::TestParamInfo<Story>& info) { return info.param.name; });

} // namespace
