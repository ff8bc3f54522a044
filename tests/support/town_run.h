#pragma once
// The program run from the user select into chapter 1's town, for program checks of the field.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/test_facilities.h"
#include "tests/support/sample_copy.h"

namespace thvtest {

// The text with the first `from` replaced by `to`; the test fails when `from` is not there (a
// repack callback that no longer matches the sample).
inline std::string ReplacedOnce(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// Runs a copy of the sample whose logo script goes to the user select, with the lines of the
// input script and the extra environment; every tenth of `frames` frames is written to
// <copy>/frames; answers how the program ended.
inline RunResult RunFromTheUserSelect(SampleCopy& copy, const std::string& script, int frames,
                                      std::chrono::seconds limit = std::chrono::seconds(300),
                                      const std::vector<std::string>& extraEnv = {})
{
    namespace fs = std::filesystem;
    copy.RepackDamaged("boot", {"logo.lua"}, [](const std::string&) {
        return std::string("task.taskChange(0, 'userselect')\n");
    });
    const fs::path dir = copy.path() / "frames";
    fs::create_directories(dir);
    std::ofstream(copy.path() / "input.txt") << script;
    std::vector<std::string> env = {"THV_FRAME_DIR=" + dir.string(), "THV_FRAME_EVERY=10",
                                    "THV_INPUT_SCRIPT=" + (copy.path() / "input.txt").string()};
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    return copy.RunGame({"--frames", std::to_string(frames)}, env, limit);
}

// The user select into the town: the sample user, the story, the first hero and the first
// chapter confirmed as keys (frames 30 to 151), then `keys` (lines of the input script).
inline RunResult RunIntoTheTown(SampleCopy& copy, const std::string& keys, int frames,
                                std::chrono::seconds limit = std::chrono::seconds(300),
                                const std::vector<std::string>& extraEnv = {})
{
    return RunFromTheUserSelect(copy,
                                "30 down RETURN\n31 up RETURN\n"
                                "40 down RETURN\n41 up RETURN\n"
                                "70 down RETURN\n71 up RETURN\n"
                                "110 down RETURN\n111 up RETURN\n"
                                "150 down RETURN\n151 up RETURN\n" +
                                    keys,
                                frames, limit, extraEnv);
}

// The run's log holds no error and its frame `frame` reads; the frame is copied under `name` into
// THV_TEST_PNG_DIR when that is set.
inline ::testing::AssertionResult ReadRunFrame(SampleCopy& copy, int frame, const std::string& name,
                                               std::vector<std::uint32_t>& pixels, unsigned& w, unsigned& h)
{
    namespace fs = std::filesystem;
    const std::string log = copy.Log();
    for (const char* error : {"Failed", "NotFound:", "CatchHandler", "Invalid:"})
        if (log.find(error) != std::string::npos)
            return ::testing::AssertionFailure() << error << "\n" << log;
    char file[32];
    std::snprintf(file, sizeof file, "frame%05d.png", frame);
    const fs::path path = copy.path() / "frames" / file;
    if (!platform::ReadPng(path.string(), pixels, w, h))
        return ::testing::AssertionFailure() << path;
    if (const char* dir = std::getenv("THV_TEST_PNG_DIR"))
        fs::copy_file(path, fs::path(dir) / (name + ".png"), fs::copy_options::overwrite_existing);
    return ::testing::AssertionSuccess();
}

// The frame's pixels in the box [x0, x1) x [y0, y1) for which test(r, g, b) holds.
template <class Test>
int CountPixels(const std::vector<std::uint32_t>& pixels, unsigned w, unsigned h, unsigned x0, unsigned y0,
                unsigned x1, unsigned y1, Test test)
{
    int n = 0;
    for (unsigned y = y0; y < y1 && y < h; ++y)
        for (unsigned x = x0; x < x1 && x < w; ++x) {
            const std::uint32_t p = pixels[y * w + x];
            n += test(int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)) ? 1 : 0;
        }
    return n;
}

// The window skin's deep blue, and the white of its texts.
inline bool SkinBlue(int r, int g, int b) { return b > 0x60 && g < 0x60 && r < 0x40; }
inline bool TextWhite(int r, int g, int b) { return r > 0xC0 && g > 0xC0 && b > 0xC0; }

} // namespace thvtest
