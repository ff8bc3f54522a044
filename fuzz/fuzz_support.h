#pragma once
// What the harnesses share: a temporary installation folder (log and settings), removed at exit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <utility>

#include "framework/core/log.h"
#include "framework/io/mount_list.h"
#include "framework/io/stream.h"
#include "game/resource/media.h"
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

// A temporary installation folder, quiet error boxes and memory files on the mount list.
inline MemoryFiles* MountMemoryFiles(const std::string& harness)
{
    UseTemporaryInstallRoot(harness);
    bren::SetMessageBoxHook(&QuietBox);
    auto* files = new MemoryFiles();
    thv::GetMountList()->Add(bren::ProviderRef(files));
    return files;
}

// The input up to its first zero byte, and what follows that byte (empty without one).
inline std::pair<std::string, std::string> SplitAtZero(const std::uint8_t* data, std::size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    const void* zero = std::memchr(bytes, 0, size);
    const std::size_t first = zero ? std::size_t(static_cast<const char*>(zero) - bytes) : size;
    const std::size_t rest = first < size ? first + 1 : size;
    return {std::string(bytes, first), std::string(bytes + rest, size - rest)};
}

} // namespace fuzzsupport
