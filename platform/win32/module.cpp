/*
 * Finds the installation folder and serves the Windows calls for the module name and the current
 * folder from it. The folder is the override when one is set, otherwise the folder of the running
 * executable as the kernel reports it. Paths stay in POSIX form inside and are converted at the
 * edge: to framework form on the way out, to native form on the way in. The current folder belongs
 * to the whole process, so both functions that change it affect every thread.
 */
#include "platform/win32/module.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>
#include <vector>

#include <sys/stat.h>

#include "platform/win32/encoding.h"
#include "platform/win32/files.h"

namespace platform {

namespace {

std::mutex g_rootLock;
std::string g_root; // override, POSIX, trailing '/'

std::string ExecutablePath()
{
    char buffer[PATH_MAX];
    // readlink writes no terminator, so the text is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    return std::string(buffer, std::size_t(n));
}

std::string Absolute(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    char cwd[PATH_MAX];
    // Without a current folder the path is handed back still relative.
    if (!::getcwd(cwd, sizeof cwd))
        return path;
    std::string out = cwd;
    if (out.back() != '/')
        out += '/';
    return out + path;
}

} // namespace

void SetInstallRoot(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(g_rootLock);
    if (folder.empty()) {
        g_root.clear();
        return;
    }
    // Made absolute at once, so a later change of the current folder does not move the root. From
    // "/home/u", "game" becomes "/home/u/game/".
    g_root = Absolute(folder);
    if (g_root.back() != '/')
        g_root += '/';
}

std::string InstallFolder()
{
    {
        // The lock covers only the override, which is copied out while it is held.
        std::lock_guard<std::mutex> lock(g_rootLock);
        if (!g_root.empty())
            return g_root;
    }
    const std::string exe = ExecutablePath();
    const std::size_t slash = exe.rfind('/');
    if (slash == std::string::npos)
        return {};
    // The slash is kept: "/opt/thv/thv" gives "/opt/thv/".
    return exe.substr(0, slash + 1);
}

bool EnterInstallFolder(std::string& problem)
{
    std::string folder = InstallFolder();
    // The root folder "/" keeps its only character.
    if (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    // Checked before chdir, so a refusal leaves the current folder as it was.
    const std::string bad = FirstCharacterWithoutCp932(folder);
    if (!bad.empty()) {
        problem = "the game cannot run in \"" + folder + "\": the character \"" + bad +
                  "\" of its name has no form in the game's file names (Japanese Shift-JIS). Move the game to a "
                  "folder whose path has no such character (for example ~/Games/thornvast).";
        return false;
    }
    struct stat st{};
    int e = 0;
    // The chain stops at its first failure, and e keeps that reason for the message. stat follows
    // links, so a link to a folder passes.
    if (::stat(folder.c_str(), &st) != 0)
        e = errno;
    else if (!S_ISDIR(st.st_mode))
        e = ENOTDIR;
    else if (::chdir(folder.c_str()) != 0)
        e = errno;
    if (e != 0) {
        problem = "the game cannot run in \"" + folder + "\": " + std::strerror(e) + ".";
        return false;
    }
    return true;
}

std::string GetCurrentDirectoryText()
{
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd))
        return {};
    return FrameworkPath(cwd);
}

} // namespace platform

namespace {

DWORD CopyOut(const std::string& text, char* buffer, DWORD size)
{
    if (!buffer || size == 0)
        return 0;
    // Returning size marks a cut, since a text that fits is always shorter. With size 4, "abcd"
    // leaves "abc" and returns 4, while "abc" returns 3.
    if (text.size() >= size) {
        std::memcpy(buffer, text.data(), size - 1);
        buffer[size - 1] = 0;
        return size;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return DWORD(text.size());
}

} // namespace

DWORD GetModuleFileNameA(HINSTANCE /*module*/, char* buffer, DWORD size)
{
    const std::string exe = platform::ExecutablePath();
    const std::size_t slash = exe.rfind('/');
    // The folder may be the override while the name still comes from the executable:
    // "/opt/bin/thv" with the root "/srv/game/" is reported as thv inside /srv/game.
    const std::string folder = platform::InstallFolder();
    if (exe.empty() || folder.empty()) {
        if (buffer && size)
            buffer[0] = 0;
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    const std::string name = slash == std::string::npos ? exe : exe.substr(slash + 1);
    const DWORD n = CopyOut(platform::FrameworkPath(folder + name), buffer, size);
    // Also true for size 0, where CopyOut writes nothing and returns 0.
    if (n == size)
        SetLastError(122); // ERROR_INSUFFICIENT_BUFFER
    return n;
}

DWORD GetCurrentDirectoryA(DWORD size, char* buffer)
{
    const std::string cwd = platform::GetCurrentDirectoryText();
    if (cwd.empty()) {
        platform::SetLastErrorFromErrno(errno);
        return 0;
    }
    // Too small: the size needed, terminator included, and nothing written.
    if (cwd.size() >= size || !buffer)
        return DWORD(cwd.size() + 1);
    std::memcpy(buffer, cwd.c_str(), cwd.size() + 1);
    return DWORD(cwd.size());
}

BOOL SetCurrentDirectoryA(const char* path)
{
    if (!path || !*path) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    if (::chdir(platform::NativePath(path).c_str()) != 0) {
        platform::SetLastErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

#if defined(__SANITIZE_ADDRESS__)
#define THV_KEEP_LIBRARIES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define THV_KEEP_LIBRARIES 1
#endif
#endif

void platform::KeepLoadedLibraries()
{
#ifdef THV_KEEP_LIBRARIES
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            // The main program's entry has an empty name and is skipped; returning 0 goes on to
            // the next library.
            if (info->dlpi_name && info->dlpi_name[0])
                static_cast<std::vector<std::string>*>(out)->push_back(info->dlpi_name);
            return 0;
        },
        &names);
    // Outside the iteration, which holds the loader's lock; the handles are kept on purpose.
    for (const auto& name : names)
        dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
#endif
}
