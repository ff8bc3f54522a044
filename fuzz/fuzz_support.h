#pragma once
// What the harnesses share: a temporary installation folder (log and settings), removed at exit.
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>

#include "framework/io/mount_list.h"
#include "framework/io/stream.h"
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

// Files served from memory by exact name, for readers that open through the mount list.
class MemoryFiles final : public bren::CResourceProvider {
public:
    std::string Resolve(const std::string& name) override { return files.count(name) ? name : std::string(); }
    bren::StreamRef Open(const std::string& name) override
    {
        auto it = files.find(name);
        if (it == files.end())
            return bren::StreamRef();
        return bren::StreamRef(new bren::CMemoryStream(it->second.data(), DWORD(it->second.size()), GENERIC_READ, 0));
    }
    std::map<std::string, std::string> files;
};

// Headless runs answer every error box at once.
inline int QuietBox(HWND, const char*, const char*, UINT) { return 1; }

} // namespace fuzzsupport
