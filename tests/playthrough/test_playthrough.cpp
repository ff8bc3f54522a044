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

// One run of a script on a fresh copy whose user list is empty.
struct PlayRun {
    thvtest::SampleCopy copy;
    int code = -1;
    std::string log;
    std::map<std::string, std::string> saves;      // file name -> bytes
    std::map<std::string, std::uint64_t> frames;   // file name -> hash of the pixels

    PlayRun(const fs::path& script, unsigned every)
    {
        for (const auto& entry : fs::directory_iterator(copy.path() / "save"))
            if (entry.path().filename() != "system.sav")
                fs::remove(entry.path());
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

// Checks of one story, run on its first run; `every` asks for every Nth frame besides those kept.
struct StoryChecks {
    unsigned every = 0;
    std::function<void(const PlayRun&)> check;
};

// playthrough.input: from the logo to a won fight on the meadow and a save.
void CheckFromTheLogoToAWonFightAndASave(const PlayRun& run)
{
    // Each stage of the script leaves its line in the log, in this order (the front scenes show in
    // the frames and in the new user's save).
    const char* const stages[] = {
        "logo.lua: Thornvast",                // the logo
        "CTitleTask(title01.mpml)",           // the title
        "camp log: nothing to write yet",     // the meadow, entered by the camp
        "scout: slimes on the meadow",        // the talk
        "scout: a herb pouch by the path",    // the pouch, picked up on the way
        "slime bounty",                       // the kill
        "camp log: saved true",               // the save
        "Release tasks",                      // the quit
    };
    std::size_t at = 0;
    for (const char* stage : stages) {
        const std::size_t found = run.log.find(stage, at);
        ASSERT_NE(found, std::string::npos) << "stage \"" << stage << "\" missing or out of order\n" << run.log;
        at = found;
    }
    EXPECT_EQ(run.log.find("Failed"), std::string::npos) << run.log;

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
    // meadow, the talk, the fight, the pause menu, the system menu.
    for (int frame : {60, 210, 300, 390, 480, 510, 630, 840, 1020, 1530, 1620})
        EXPECT_GT(lit(frame), 0.02) << "frame " << frame;
    const auto hashOf = [&](int frame) {
        const auto it = run.frames.find(name(frame));
        return it == run.frames.end() ? 0 : it->second;
    };
    // The scenes in order, each a change from the one before (a scene change logs nothing when
    // it succeeds): logo, title, user select, character select, chapter select, meadow, pause
    // menu, system menu.
    const int scenes[] = {60, 210, 300, 480, 510, 630, 1530, 1620};
    for (std::size_t i = 1; i < std::size(scenes); ++i)
        EXPECT_NE(hashOf(scenes[i - 1]), hashOf(scenes[i])) << "frames " << scenes[i - 1] << " and " << scenes[i];

    // The save of the new user: the hero gained experience and holds the herb picked up.
    ASSERT_TRUE(run.saves.count("tester.sav")) << run.log;
    thvtest::TempDir out;
    const thvtest::ToolRun dump =
        thvtest::RunTool(out, "savetool", {"dump", (run.copy.path() / "save" / "tester.sav").string()});
    ASSERT_EQ(dump.code, 0) << dump.err;
    EXPECT_NE(dump.out.find("<userinfo name=\"tester\""), std::string::npos) << dump.out;
    // Kail started at level 1 with an empty item bag.
    std::smatch level;
    ASSERT_TRUE(std::regex_search(dump.out, level, std::regex("<job name=\"SOL\" lv=\"([0-9]+)\"")));
    EXPECT_GT(std::stoi(level[1]), 1) << dump.out;
    EXPECT_TRUE(std::regex_search(dump.out, std::regex("<itemlist name=\"bag_item\">\\s*<slot[^>]*>\\s*<item category=\"normal\" baseid=\"1\"")))
        << dump.out;
}

// town_errands.input: a second seat joins the multiplayer select; then the town with its radar,
// its stroller and a save at the inn.
void CheckTownErrands(const PlayRun& run)
{
    const char* const stages[] = {
        "map board: the radar shows Riverside",  // radar and plates, on arrival
        "ev_town_ledger: saved true",            // the save at the inn
    };
    std::size_t at = 0;
    for (const char* stage : stages) {
        const std::size_t found = run.log.find(stage, at);
        ASSERT_NE(found, std::string::npos) << "stage \"" << stage << "\" missing or out of order\n" << run.log;
        at = found;
    }
    EXPECT_EQ(run.log.find("Failed"), std::string::npos) << run.log;
    // The stroller on her route and the other townsfolk load without a missing file.
    EXPECT_EQ(run.log.find("NotFound"), std::string::npos) << run.log;
    ASSERT_TRUE(run.saves.count("tester.sav")) << run.log;
}

// By story name. A story without an entry keeps only the frames its script marks.
const std::map<std::string, StoryChecks>& Checks()
{
    static const std::map<std::string, StoryChecks> checks = {
        {"playthrough", {30, CheckFromTheLogoToAWonFightAndASave}},
        {"town_errands", {0, CheckTownErrands}},
    };
    return checks;
}

class PlayThrough : public ::testing::TestWithParam<Story> {};

TEST_P(PlayThrough, PlaysTheSameTwice)
{
    const Story& story = GetParam();
    const auto checks = Checks().find(story.name);
    const unsigned every = checks == Checks().end() ? 0 : checks->second.every;

    PlayRun first(story.script, every);
    ASSERT_EQ(first.code, 0) << first.log;
    // Every frame the script keeps was played and written, for a person to look at too.
    for (unsigned frame : ReadScriptFrames(story.script).kept) {
        const fs::path path = first.Frame(FrameName(frame));
        EXPECT_TRUE(fs::exists(path)) << story.script << " keeps frame " << frame << ", which was never presented";
        if (const char* out = std::getenv("THV_TEST_PNG_DIR"); out && fs::exists(path))
            fs::copy_file(path, fs::path(out) / ("PlayThrough." + story.name + "." + FrameName(frame)),
                          fs::copy_options::overwrite_existing);
    }
    if (checks != Checks().end()) {
        SCOPED_TRACE("the story's own checks");
        checks->second.check(first);
    }

    // The same input on a fresh copy leaves the same saves and the same frames.
    PlayRun second(story.script, every);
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
