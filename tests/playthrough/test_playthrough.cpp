// The play-through: the program on a fresh copy of the sample, played headless from the logo to a
// won fight and a save by the recorded input of playthrough.input, on the fixed clock. Two runs on
// two fresh copies must leave the same save and the same frames, byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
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

constexpr int kFrames = 1800; // the script quits at about frame 1650

std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// FNV-1a of the bytes: enough to tell two frames apart.
std::uint64_t Hash(const std::string& bytes)
{
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : bytes)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

// One run of the script on a fresh copy whose user list is empty.
struct PlayRun {
    thvtest::SampleCopy copy;
    int code = -1;
    std::string log, save;
    std::map<std::string, std::uint64_t> frames; // file name -> hash

    PlayRun()
    {
        for (const auto& entry : fs::directory_iterator(copy.path() / "save"))
            if (entry.path().filename() != "system.sav")
                fs::remove(entry.path());
        const fs::path dir = copy.path() / "frames";
        fs::create_directories(dir);
        const fs::path input = thvtest::SourceDir() / "tests" / "playthrough" / "playthrough.input";
        code = copy.RunGame({"--frames", std::to_string(kFrames)},
                            {"THV_FIXED_CLOCK=1", "TZ=UTC", "THV_INPUT_SCRIPT=" + input.string(),
                             "THV_FRAME_DIR=" + dir.string(), "THV_FRAME_EVERY=30"},
                            std::chrono::seconds(240));
        log = copy.Log();
        save = ReadBytes(copy.path() / "save" / "tester.sav");
        for (const auto& entry : fs::directory_iterator(dir))
            frames[entry.path().filename().string()] = Hash(ReadBytes(entry.path()));
    }

    // The share of pixels of a dumped frame that are not near black.
    double Lit(int frame) const
    {
        char name[32];
        std::snprintf(name, sizeof name, "frame%05d.png", frame);
        std::vector<std::uint32_t> px;
        unsigned w = 0, h = 0;
        if (!platform::ReadPng((copy.path() / "frames" / name).string(), px, w, h) || px.empty())
            return 0.0;
        if (const char* out = std::getenv("THV_TEST_PNG_DIR"))
            fs::copy_file(copy.path() / "frames" / name, fs::path(out) / (std::string("PlayThrough.") + name),
                          fs::copy_options::overwrite_existing);
        std::size_t lit = 0;
        for (std::uint32_t p : px)
            lit += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) > 48;
        return static_cast<double>(lit) / static_cast<double>(px.size());
    }
};

// Each stage of the script leaves its line in the log, in this order (the front scenes show in
// the frames and in the new user's save).
const char* const kStages[] = {
    "logo.lua: Thornvast",                // the logo
    "CTitleTask(title01.mpml)",           // the title
    "camp log: nothing to write yet",     // the meadow, entered by the camp
    "scout: slimes on the meadow",        // the talk
    "scout: a herb pouch by the path",    // the pouch, picked up on the way
    "slime bounty",                       // the kill
    "camp log: saved true",               // the save
    "Release tasks",                      // the quit
};

TEST(PlayThrough, FromTheLogoToAWonFightAndASaveTheSameTwice)
{
    PlayRun first;
    ASSERT_EQ(first.code, 0) << first.log;
    std::size_t at = 0;
    for (const char* stage : kStages) {
        const std::size_t found = first.log.find(stage, at);
        ASSERT_NE(found, std::string::npos) << "stage \"" << stage << "\" missing or out of order\n" << first.log;
        at = found;
    }
    EXPECT_EQ(first.log.find("Failed"), std::string::npos) << first.log;

    // A frame from each stage shows something.
    // Logo, title, user select (empty, then with the new user), character and chapter select, the
    // meadow, the talk, the fight, the pause menu, the system menu.
    for (int frame : {60, 210, 300, 390, 480, 510, 630, 840, 1020, 1530, 1620})
        EXPECT_GT(first.Lit(frame), 0.02) << "frame " << frame;
    const auto hashOf = [&](int frame) {
        char name[32];
        std::snprintf(name, sizeof name, "frame%05d.png", frame);
        return first.frames[name];
    };
    // The scenes in order, each a change from the one before (a scene change logs nothing when
    // it succeeds): logo, title, user select, character select, chapter select, meadow, pause
    // menu, system menu.
    const int scenes[] = {60, 210, 300, 480, 510, 630, 1530, 1620};
    for (std::size_t i = 1; i < std::size(scenes); ++i)
        EXPECT_NE(hashOf(scenes[i - 1]), hashOf(scenes[i])) << "frames " << scenes[i - 1] << " and " << scenes[i];

    // The save of the new user: the hero gained experience and holds the herb picked up.
    ASSERT_FALSE(first.save.empty()) << first.log;
    thvtest::TempDir out;
    const thvtest::ToolRun dump =
        thvtest::RunTool(out, "savetool", {"dump", (first.copy.path() / "save" / "tester.sav").string()});
    ASSERT_EQ(dump.code, 0) << dump.err;
    EXPECT_NE(dump.out.find("<userinfo name=\"tester\""), std::string::npos) << dump.out;
    // Kail started at level 1 with an empty item bag.
    std::smatch level;
    ASSERT_TRUE(std::regex_search(dump.out, level, std::regex("<job name=\"SOL\" lv=\"([0-9]+)\"")));
    EXPECT_GT(std::stoi(level[1]), 1) << dump.out;
    EXPECT_TRUE(std::regex_search(dump.out, std::regex("<itemlist name=\"bag_item\">\\s*<slot[^>]*>\\s*<item category=\"normal\" baseid=\"1\"")))
        << dump.out;

    // The same input on a fresh copy gives the same save and the same frames.
    PlayRun second;
    ASSERT_EQ(second.code, 0) << second.log;
    EXPECT_EQ(first.save, second.save);
    EXPECT_EQ(first.frames.size(), second.frames.size());
    std::string differing;
    for (const auto& [name, hash] : first.frames) {
        if (auto it = second.frames.find(name); it == second.frames.end() || it->second != hash)
            differing += " " + name;
    }
    EXPECT_TRUE(differing.empty()) << "frames that differ:" << differing;
}

} // namespace
