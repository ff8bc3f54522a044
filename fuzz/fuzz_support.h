#pragma once
// What the harnesses share: a temporary installation folder (log and settings), removed at exit.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/win32/module.h"

namespace fuzzsupport {

// The folder: "thv-fuzz-" + harness + "-" + the process id under the temporary folder.
inline std::filesystem::path UseTemporaryInstallRoot(const std::string& harness)
{
    const auto dir = std::filesystem::temp_directory_path() / ("thv-fuzz-" + harness + "-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    static const std::filesystem::path cleanup = dir;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(cleanup, ec);
    });
    platform::SetInstallRoot(dir.string());
    return dir;
}

} // namespace fuzzsupport
