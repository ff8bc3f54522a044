#pragma once
// The installation folder of a harness: a fresh temporary folder (so the readers' reports go to
// a log there), removed when the harness exits.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/module.h"

namespace fuzzing {

inline void UseTemporaryLogFolder(const std::string& harness)
{
    const auto dir = std::filesystem::temp_directory_path() / ("thv-fuzz-" + harness + "-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    static const std::filesystem::path cleanup = dir;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(cleanup, ec);
    });
    platform::SetInstallRoot(dir.string());
}

} // namespace fuzzing
