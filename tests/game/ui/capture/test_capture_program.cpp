// The capture through the program: a test copy of the sample with capture on, the capture key
// pressed by the input script and pressed again 60 frames later, and what that leaves in the
// capture folder: an AVI movie of the game with the capture logo, or numbered bitmaps.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "tests/game/ui/capture/avi_reader.h"
#include "game/ui/capture/riff_wave.h"
#include "tests/game/ui/capture/capture_files.h"
#include "tests/support/pixel_readback.h"
#include "tests/support/sample_copy.h"

namespace {

namespace fs = std::filesystem;

// The capture's day folder: the one folder under capture\ (the game runs on the fixed clock, whose
// calendar is not today's).
fs::path DayFolder(const thvtest::SampleCopy& copy)
{
    std::vector<fs::path> days;
    if (fs::is_directory(copy.path() / "capture"))
        for (const auto& entry : fs::directory_iterator(copy.path() / "capture"))
            days.push_back(entry.path());
    EXPECT_EQ(days.size(), 1u) << copy.Log();
    return days.empty() ? copy.path() / "capture" / "none" : days.front();
}

// The sample's setting.ini with capture on and these keys of "[Capture]" replaced; `thread` hands
// the frames to the capture's worker thread instead of writing them at once.
void TurnCaptureOn(const fs::path& root, const std::string& format, bool thread = false)
{
    std::ifstream in(root / "setting.ini", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    std::string ini = text.str();
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"Capture=0", "Capture=1"},
                                   {"Format=avi", "Format=" + format},
                                   {"Thread=0", thread ? "Thread=1" : "Thread=0"}}) {
        const auto at = ini.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        ini.replace(at, from.size(), to);
    }
    std::ofstream(root / "setting.ini", std::ios::binary | std::ios::trunc) << ini;
}

// Presses the capture key after 240 frames (once the logo sequence and the start-up's scene
// changes are over, so the key is seen on the frame it is pressed) and again 60 frames later.
std::string PressF8Twice(const fs::path& root)
{
    const fs::path script = root / "capture_keys.txt";
    std::ofstream(script) << "240 down F8\n241 up F8\n300 down F8\n301 up F8\n";
    return "THV_INPUT_SCRIPT=" + script.string();
}

TEST(CaptureProgram, TheCaptureKeyRecordsAMovieOfTheGameWithTheLogo)
{
    thvtest::SampleCopy copy;
    TurnCaptureOn(copy.path(), "avi");
    // On the real clock: the movie keeps real time, repeating frames when the game falls behind.
    ASSERT_EQ(copy.RunGame({"--frames", "320"}, {PressF8Twice(copy.path()), "THV_FIXED_CLOCK=0"}), 0) << copy.Log();
    const fs::path movie = DayFolder(copy) / "000.avi";
    thv::CAviReader reader;
    ASSERT_TRUE(reader.Open(movie.string())) << copy.Log();
    EXPECT_FALSE(fs::exists(movie.parent_path() / "000.wav"));
    const auto frames = capturetest::MovieFrames(reader);
    ASSERT_GE(frames.size(), 60u);
    const auto& last = frames.back();
    thvtest::DumpFrameIfAsked(last, 320, 240);
    // The logo's red light at the bottom right (the 640 x 480 screen at half size).
    const std::uint32_t light = last[218 * 320 + 252];
    EXPECT_GT((light >> 16) & 0xFF, 150u) << std::hex << light;
    EXPECT_LT((light >> 8) & 0xFF, 90u) << std::hex << light;
    // Its plate covers the corner from (240, 208); above and left of it the game's own picture
    // (the title over its map after the logo sequence).
    std::size_t game = 0, plate = 0;
    for (std::size_t y = 0; y < 240; ++y)
        for (std::size_t x = 0; x < 320; ++x) {
            const bool inPlate = x >= 240 && y >= 208;
            (inPlate ? plate : game) += last[y * 320 + x] != 0xFF000000u;
        }
    EXPECT_GT(game, 320u * 240u / 2) << "the title's picture";
    EXPECT_GT(plate, 76u * 28u * 3 / 4) << "the plate shows over the picture";
}

// Written by the worker thread: the second key press stops the capture, which still writes every
// frame queued by then.
TEST(CaptureProgram, InBitmapModeTheFramesAreNumberedFiles)
{
    thvtest::SampleCopy copy;
    TurnCaptureOn(copy.path(), "bmp", true);
    ASSERT_EQ(copy.RunGame({"--frames", "320"}, {PressF8Twice(copy.path())}), 0) << copy.Log();
    const fs::path folder = DayFolder(copy) / "000";
    EXPECT_TRUE(fs::exists(folder / "0000.bmp")) << copy.Log();
    EXPECT_TRUE(fs::exists(folder / "0059.bmp"));
    const auto b = capturetest::FileBytes(folder / "0000.bmp");
    EXPECT_EQ(b.size(), 54u + 230400u);
    // The headless run records from SDL's dummy recording device: its sound stays beside them.
    thv::CRiffWave wave;
    ASSERT_EQ(wave.Open((folder / "000.wav").string().c_str(), nullptr, thv::CRiffWave::kRead), S_OK);
    EXPECT_GT(wave.GetDataSize(), 0u);
}

} // namespace
