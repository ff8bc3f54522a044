#pragma once
// The program run from the user select into chapter 1's town, for program checks of the field.
#include <gtest/gtest.h>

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

// Runs a copy of the sample whose logo script goes to the user select with `keys` (lines of the
// input script). Every tenth of `frames` frames is written to <copy>/frames; answers the program's
// exit code.
inline int RunFromTheUserSelect(SampleCopy& copy, const std::string& keys, int frames)
{
    namespace fs = std::filesystem;
    copy.RepackDamaged("boot", {"logo.lua"}, [](const std::string&) {
        return std::string("task.taskChange(0, 'userselect')\n");
    });
    const fs::path dir = copy.path() / "frames";
    fs::create_directories(dir);
    std::ofstream(copy.path() / "input.txt") << keys;
    const std::vector<std::string> env = {"THV_FRAME_DIR=" + dir.string(), "THV_FRAME_EVERY=10",
                                          "THV_INPUT_SCRIPT=" + (copy.path() / "input.txt").string()};
    return copy.RunGame({"--frames", std::to_string(frames)}, env);
}

// The sample user, the story, the first hero and the first chapter confirmed as keys (frames 30
// to 151), then `keys`.
inline int RunIntoTheTown(SampleCopy& copy, const std::string& keys, int frames)
{
    return RunFromTheUserSelect(copy,
                                "30 down RETURN\n31 up RETURN\n"
                                "40 down RETURN\n41 up RETURN\n"
                                "70 down RETURN\n71 up RETURN\n"
                                "110 down RETURN\n111 up RETURN\n"
                                "150 down RETURN\n151 up RETURN\n" +
                                    keys,
                                frames);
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

} // namespace thvtest
