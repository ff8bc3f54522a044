#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/testing/test_facilities.h"
#include "tests/support/sample_copy.h"

namespace {

namespace fs = std::filesystem;

// A test copy of the sample installation, run by thv with extra environment variables.
class GameRun : public ::testing::Test {
protected:
    // How the run ended.
    thvtest::RunResult Run(const std::vector<std::string>& env, const std::vector<std::string>& args = {})
    {
        return dir_.RunGame(args, env);
    }

    std::string Log() const { return dir_.Log(); }

    std::string Script(const std::string& text)
    {
        std::ofstream(dir_.path() / "input.txt") << text;
        return "THV_INPUT_SCRIPT=" + (dir_.path() / "input.txt").string();
    }

    static std::size_t Find(const std::string& log, const std::string& text)
    {
        std::size_t at = log.find(text);
        EXPECT_NE(at, std::string::npos) << text << "\n--- log:\n" << log;
        return at;
    }

    thvtest::SampleCopy dir_;
};

TEST_F(GameRun, BootsRunsTheFirstTaskAndShutsDownInOrderOnQuit)
{
    fs::create_directories(dir_.path() / "frames");
    ASSERT_EQ(Run({Script("5 quit\n"), "THV_FRAME_DIR=" + (dir_.path() / "frames").string()}), 0);
    std::string log = Log();
    std::size_t version = Find(log, "Thornvast - Version 1.05\n");
    std::size_t effects = Find(log, "ScreenEffect State {\n\tBlur:ok\n\tBloom:ok\n\tSmash:ok\n}\n");
    EXPECT_LT(version, effects);
    EXPECT_EQ(log.find("Failed"), std::string::npos) << log;
    // The first task ran: it presented frames until the quit.
    EXPECT_TRUE(fs::exists(dir_.path() / "frames" / "frame00005.png"));
    const char* order[] = {"Release tasks", "Release EffectManager", "Release PlayerList", "Release ScreenEffects",
                           "Release BloomFilter", "Release ScreenCapture", "Release VisualCaches",
                           "Release SceneRegistries", "Release Minimap", "Release VisualInstances",
                           "Release MovieCapture", "Release SoundManager", "Release OnlineRequests",
                           "CD3D8::Terminate {"};
    std::size_t at = effects;
    for (const char* step : order) {
        std::size_t next = Find(log, std::string(step) + "\n");
        EXPECT_GT(next, at) << step;
        at = next;
    }
    EXPECT_TRUE(fs::is_directory(dir_.path() / "save"));
}

// The README's command names the script relative to where it is typed, while the program moves
// to its installation folder: the facilities' paths are taken from the starting folder.
TEST_F(GameRun, TheTestFacilitiesTakeRelativePathsFromTheStartingFolder)
{
    thvtest::TempDir start;
    std::ofstream(start.path() / "input.txt") << "5 quit\n";
    fs::create_directories(start.path() / "frames");
    std::string err;
    ASSERT_EQ(dir_.RunGameFrom(start.path(), {"--frames", "200"},
                               {"THV_INPUT_SCRIPT=input.txt", "THV_FRAME_DIR=frames"}, &err),
              0)
        << err;
    // The frames went to the starting folder, and the quit of the script ended the run early.
    EXPECT_TRUE(fs::exists(start.path() / "frames" / "frame00005.png"));
    EXPECT_FALSE(fs::exists(start.path() / "frames" / "frame00100.png"));
    EXPECT_FALSE(fs::exists(dir_.path() / "frames"));
}

// A named script that cannot be read ends the run before it starts, saying why, rather than
// playing on with no input.
TEST_F(GameRun, AnInputScriptThatCannotBeReadIsAnError)
{
    thvtest::TempDir start;
    fs::create_directories(start.path() / "a_folder");
    for (const char* name : {"missing.txt", "a_folder"}) {
        SCOPED_TRACE(name);
        std::string err;
        const thvtest::RunResult code =
            dir_.RunGameFrom(start.path(), {"--frames", "30"}, {std::string("THV_INPUT_SCRIPT=") + name}, &err);
        EXPECT_NE(code, 0);
        EXPECT_EQ(err, "thv: THV_INPUT_SCRIPT: cannot read " + (start.path() / name).string() + "\n");
        EXPECT_FALSE(fs::exists(dir_.path() / "log" / "thv.log"));
    }
}

TEST_F(GameRun, TheLogoSequenceRunsItsScriptsAndChangesToTheTitle)
{
    const fs::path frames = dir_.path() / "frames";
    fs::create_directories(frames);
    ASSERT_EQ(Run({"THV_FRAME_DIR=" + frames.string()}, {"--frames", "200"}), 0);
    std::string log = Log();
    // In this order: the archive media01.lua mounted, logo.lua's lines past each of its waits
    // (with the tick count, which a loaded machine moves on by skipped frames), the compiled
    // opening's line, then the title scene.
    std::size_t at = 0;
    for (const char* line : {"1 string=media01.lua: boot.cr\n2 boolean=true\n", "1 string=logo.lua: Thornvast\n",
                             "1 string=logo.lua: logo shown\n2 number=", "1 string=logo.lua: line shown\n",
                             "1 string=logo.lua: logo held\n", "1 string=logo.lua: jingle faded\n",
                             "1 string=opening.lua: compiled chunk\n", "CTitleTask(title01.mpml)\n"}) {
        std::size_t next = Find(log.substr(at), line);
        ASSERT_NE(next, std::string::npos);
        at += next;
    }
    EXPECT_EQ(log.find("Failed"), std::string::npos) << log;
    EXPECT_EQ(log.find("cash buffer"), std::string::npos) << "the logo's font holds enough glyphs";

    // The frames in which the logo's name is at full strength; the middle one of them shows the
    // 256 x 128 logo centred on black (a margin left for the glow).
    std::vector<int> shown;
    // Frames after 140 belong to the title; so does any frame whose corners are not black (a
    // slow machine skips frames, and the title then comes sooner in presented frames).
    for (int n = 1; n <= 140; ++n) {
        std::vector<std::uint32_t> pixels;
        unsigned width = 0, height = 0;
        char name[32];
        std::snprintf(name, sizeof name, "frame%05d.png", n);
        if (!platform::ReadPng((frames / name).string(), pixels, width, height) || width != 640 || height != 480)
            continue;
        const auto black = [&](unsigned x, unsigned y) { return (pixels[y * 640 + x] & 0xFFFFFFu) == 0; };
        if (!black(0, 0) || !black(639, 0) || !black(0, 479) || !black(639, 479))
            continue;
        int peak = 0;
        for (unsigned y = 176; y < 304; ++y)
            for (unsigned x = 192; x < 448; ++x)
                peak = std::max(peak, int(pixels[y * 640 + x] >> 16));
        if (peak >= 250)
            shown.push_back(n);
    }
    ASSERT_GE(shown.size(), 10u) << "the logo stays for more than a few frames";
    char name[32];
    std::snprintf(name, sizeof name, "frame%05d.png", shown[shown.size() / 2]);
    std::vector<std::uint32_t> frame;
    unsigned width = 0, height = 0;
    ASSERT_TRUE(platform::ReadPng((frames / name).string(), frame, width, height));
    auto gold = [&](unsigned x, unsigned y) {
        const std::uint32_t p = frame[y * 640 + x];
        return (p >> 16) > 0xB0 && ((p >> 8) & 0xFF) > 0x80 && (p & 0xFF) < 0x90;
    };
    int count = 0;
    unsigned left = 640, right = 0, top = 480, bottom = 0;
    for (unsigned y = 0; y < 480; ++y)
        for (unsigned x = 0; x < 640; ++x)
            if (gold(x, y)) {
                ++count;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    EXPECT_GT(count, 1500) << name;
    EXPECT_GE(left, 192u) << name;
    EXPECT_LT(right, 448u) << name;
    EXPECT_GE(top, 176u) << name;
    EXPECT_LT(bottom, 304u) << name;
    EXPECT_NEAR((left + right) / 2.0, 320.0, 3.0) << name;
    int lit = 0;
    for (unsigned y = 0; y < 480; ++y)
        for (unsigned x = 0; x < 640; ++x) {
            // Outside the logo and the line of text under it.
            const bool logo = x >= 180 && x < 460 && y >= 164 && y < 316;
            const bool line = x >= 240 && x < 400 && y >= 316 && y < 352;
            const std::uint32_t p = frame[y * 640 + x];
            if (!logo && !line && ((p >> 16) > 0x20 || ((p >> 8) & 0xFF) > 0x20 || (p & 0xFF) > 0x20))
                ++lit;
        }
    EXPECT_EQ(lit, 0) << name << ": the rest of the screen is black";
}

// The logo script starts the title music; SDL's disk driver keeps what the mixer played.
TEST_F(GameRun, TheTitleMusicIsHeardThroughTheSoundOutput)
{
    const fs::path raw = dir_.path() / "out.raw";
    ASSERT_EQ(Run({"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + raw.string()}, {"--frames", "150"}), 0);
    std::ifstream in(raw, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t loud = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto sample = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                                      (static_cast<std::uint8_t>(bytes[i + 1]) << 8));
        loud += std::abs(sample) > 500 ? 1 : 0;
    }
    EXPECT_GT(loud, 44100u) << bytes.size() << " bytes";
    const std::string log = Log();
    EXPECT_EQ(log.find("FatalError"), std::string::npos) << log;
    EXPECT_EQ(log.find("Failed LoadSound:"), std::string::npos) << log;
    EXPECT_EQ(log.find("no audio device"), std::string::npos) << log;
}

// The title after the logo sequence; Escape on it opens the system menu with its three entries
// ("return" lit), and Enter on "return" closes it again.
TEST_F(GameRun, EscapeOnTheTitleOpensTheSystemMenuAndReturnClosesIt)
{
    const fs::path frames = dir_.path() / "frames";
    fs::create_directories(frames);
    ASSERT_EQ(Run({Script("# Escape on the title, then return\n290 down ESCAPE\n291 up ESCAPE\n"
                          "305 down RETURN\n306 up RETURN\n330 quit\n"),
                   "THV_FRAME_DIR=" + frames.string(), "THV_FRAME_EVERY=5"}),
              0);
    const std::string log = Log();
    Find(log, "CTitleTask(title01.mpml)\n");
    EXPECT_EQ(log.find("Failed"), std::string::npos) << log;
    EXPECT_TRUE(fs::exists(frames / "frame00005.png"));
    EXPECT_FALSE(fs::exists(frames / "frame00004.png"));

    auto read = [&](const char* name) {
        std::vector<std::uint32_t> pixels;
        unsigned width = 0, height = 0;
        EXPECT_TRUE(platform::ReadPng((frames / name).string(), pixels, width, height)) << name;
        EXPECT_EQ(width, 640u);
        EXPECT_EQ(height, 480u);
        pixels.resize(640 * 480);
        return pixels;
    };
    auto count = [](const std::vector<std::uint32_t>& frame, int x0, int y0, int w, int h, auto test) {
        int n = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) {
                const std::uint32_t p = frame[std::size_t(y) * 640 + std::size_t(x)];
                n += test(int(p >> 16) & 0xFF, int(p >> 8) & 0xFF, int(p) & 0xFF) ? 1 : 0;
            }
        return n;
    };
    auto blue = [](int r, int g, int b) { return b > 0xC0 && b > r + 0x60 && b > g + 0x60; };
    auto lit = [](int r, int g, int b) { return r + g + b > 0x120; };
    // The menu: three buttons from y 188, 36 apart, the last ("return") lit; nothing in a fourth
    // row.
    const std::vector<std::uint32_t> menu = read("frame00300.png");
    EXPECT_GT(count(menu, 200, 262, 240, 28, blue), 3000) << "the lit \"return\" button";
    EXPECT_LT(count(menu, 200, 190, 240, 28, blue), 300) << "\"gotitle\" is not lit";
    EXPECT_GT(count(menu, 200, 190, 240, 28, lit), 50) << "\"gotitle\" shows its text";
    EXPECT_LT(count(menu, 200, 298, 240, 28, lit), 20) << "no fourth button";
    // Closed again: the title with both logo layers, the two menu pictures and the version.
    const std::vector<std::uint32_t> title = read("frame00330.png");
    auto gold = [](int r, int g, int b) { return r > 0xC0 && g > 0x90 && b < 0xA0 && r > b + 0x30; };
    auto white = [](int r, int g, int b) { return r > 0xE0 && g > 0xE0 && b > 0xE0; };
    EXPECT_GT(count(title, 64, 166, 512, 70, gold), 3000) << "the name in the logo";
    EXPECT_GT(count(title, 256, 346, 128, 32, white), 40) << "the start picture";
    EXPECT_GT(count(title, 256, 382, 128, 32, lit), 40) << "the quit picture";
    EXPECT_GT(count(title, 556, 460, 84, 20, white), 20) << "the version text";
    EXPECT_LT(count(title, 200, 262, 240, 28, blue), 100) << "the menu is gone";
}

// The frames an input script keeps ("<frame> keep") are written beside every Nth; with
// THV_FRAME_EVERY=0 they are the only ones.
TEST_F(GameRun, TheFramesTheInputScriptKeepsAreWritten)
{
    const struct {
        const char* every;
        std::vector<std::string> written;
    } cases[] = {
        {"0", {"frame00004.png", "frame00009.png"}},
        {"5", {"frame00004.png", "frame00005.png", "frame00009.png", "frame00010.png"}},
    };
    for (const auto& c : cases) {
        const fs::path frames = dir_.path() / (std::string("frames") + c.every);
        fs::create_directories(frames);
        ASSERT_EQ(Run({Script("4 keep\n9 keep the title\n12 quit\n"), "THV_FRAME_DIR=" + frames.string(),
                       std::string("THV_FRAME_EVERY=") + c.every}),
                  0);
        std::vector<std::string> written;
        for (const auto& entry : fs::directory_iterator(frames))
            written.push_back(entry.path().filename().string());
        std::sort(written.begin(), written.end());
        EXPECT_EQ(written, c.written) << "THV_FRAME_EVERY=" << c.every;
    }
}

TEST_F(GameRun, ScreenEffectLinesFollowTheSwitches)
{
    // The sample turns all three on and the device does them; switched off, an effect reads off.
    std::ifstream in(dir_.path() / "setting.ini", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::size_t at = text.find("[CurrentSetting]");
    ASSERT_NE(at, std::string::npos);
    text.insert(text.find('\n', at) + 1, "Bloom=false\nSmash=0\n");
    std::ofstream(dir_.path() / "setting.ini", std::ios::binary) << text;
    ASSERT_EQ(Run({}, {"--frames", "3"}), 0);
    Find(Log(), "ScreenEffect State {\n\tBlur:ok\n\tBloom:off\n\tSmash:off\n}\n");
}

TEST_F(GameRun, MissingArchiveFailsTheStartUp)
{
    fs::remove(dir_.path() / "cr" / "map.cr");
    const thvtest::RunResult code = Run({}, {"--frames", "30"});
    EXPECT_NE(code, 0);
    EXPECT_TRUE(code.Exited()) << code;
    std::string log = Log();
    std::size_t regist = Find(log, "Failed Regist map\n");
    std::size_t init = Find(log, "Failed InitResource.\n");
    std::size_t step = Find(log, "Failed Initialize:SpecificInitializer\n");
    EXPECT_LT(regist, init);
    EXPECT_LT(init, step);
    Find(log, "Release OnlineRequests\n"); // the resources are released all the same
}

// Without a settings tool the default is written in the missing file's place; where it cannot be
// (a folder of that name), the run ends with -1.
TEST_F(GameRun, MissingSettingsThatCannotBeWrittenEndTheRunWithMinusOne)
{
    fs::remove(dir_.path() / "input00.ini");
    fs::create_directory(dir_.path() / "input00.ini");
    EXPECT_EQ(Run({}, {"--frames", "30"}), 255);
    std::string log = Log();
    Find(log, "NotFound:input00.ini\n");
    Find(log, "Failed StartProcess:setting.exe\n");
    Find(log, "the default input00.ini could not be written there (");
    EXPECT_EQ(log.find("Thornvast - Version"), std::string::npos);
}

TEST_F(GameRun, TheServerListOfNetworkIniIsLogged)
{
    ASSERT_EQ(Run({}, {"--frames", "30"}), 0);
    Find(Log(), "Main\n name:Thornvast Local\n host:127.0.0.1:18080\n uri :/cgi/thv/thv.cgi\n\n"
                "Bbs1\n name:Thornvast Online\n host:thornvast.invalid\n uri :/cgi/thv/bbs/bbs.cgi\n\n"
                "Bbs2\n name:Plaza Board\n host:127.0.0.1:18080\n uri :/cgi/thv/bbs/bbs.cgi\n\n"
                "Bbs3\n name:Trade Board\n host:127.0.0.1:18080\n uri :/cgi/thv/bbs/trade.cgi\n\n");
}

TEST_F(GameRun, AnInvalidMainServerKeepsTheBuiltInOne)
{
    std::ofstream(dir_.path() / "network.ini") << "[MAIN]\nname=X\nhost=127.0.0.1:18080\nuri=/cgi/thv/thv.cgi\n";
    ASSERT_EQ(Run({}, {"--frames", "30"}), 0);
    std::string log = Log();
    Find(log, "Main\n name:Thornvast Online\n host:thornvast.invalid\n uri :/cgi/thv/thv.cgi\n\n"
              "Bbs1\n name:Thornvast Online\n host:thornvast.invalid\n uri :/cgi/thv/bbs/bbs.cgi\n\n");
    EXPECT_EQ(log.find("Bbs2"), std::string::npos) << log;
}

TEST_F(GameRun, SoundStartsOnTheDummyAudioDriver)
{
    ASSERT_EQ(Run({"SDL_AUDIODRIVER=dummy"}, {"--frames", "60"}), 0);
    const std::string log = Log();
    EXPECT_EQ(log.find("Failed Initialize:DSound8Initializer"), std::string::npos) << log;
    EXPECT_EQ(log.find("Sound output:"), std::string::npos) << log;
}

TEST_F(GameRun, WithoutAnAudioDeviceTheGameStillStartsAndSaysSoOnce)
{
    ASSERT_EQ(Run({"SDL_AUDIODRIVER=no-such-driver"}, {"--frames", "10"}), 0);
    const std::string log = Log();
    const std::size_t at = Find(log, "Sound output: no audio device (");
    EXPECT_EQ(log.find("Sound output:", at + 1), std::string::npos) << log;
    EXPECT_EQ(log.find("Failed Initialize:DSound8Initializer"), std::string::npos) << log;
}

} // namespace
