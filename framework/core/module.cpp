/*
 * Looks up files, folders and the program's own path through the Win32 A functions, and walks
 * folder trees. The walker takes its settings in the constructor; Walk then works through a queue
 * of folders and hands what passes the flags and patterns to OnEntry, whose answer is counted as
 * accepted or refused, with OnFinished last. CFileCollector turns those calls into a map of
 * relative paths. GetEntryKind uses the same bits as kFiles and kFolders, so Walk can test kinds
 * and flags alike.
 */
#include "framework/core/module.h"

#include <deque>
#include <utility>

#include "framework/core/path.h"
#include "framework/core/text.h"
#include "platform/win32/files.h"
#include "platform/win32/module.h"

namespace bren {

std::string GetModulePath(HINSTANCE module)
{
    // Wider than MAX_PATH: a deep installation folder must not yield a cut path.
    char buffer[4096];
    buffer[0] = 0;
    const DWORD n = GetModuleFileNameA(module, buffer, sizeof buffer);
    // A result equal to the buffer size means the path was cut. It gives an empty string, as a
    // failure does, so callers need to test for empty only.
    if (n == 0 || n == sizeof buffer)
        return {};
    return std::string(buffer, n);
}

std::string GetModuleDirectory(HINSTANCE module) { return GetDirectoryPart(GetModulePath(module), '\\'); }

std::string GetInstanceName(HINSTANCE module)
{
    std::string name = GetModulePath(module);
    for (std::size_t i = 0; i < name.size(); ++i) {
        // In CP932 the second byte of a double-byte character can be 0x5C, the code of a
        // backslash. Stepping over both bytes keeps such a character whole.
        if (IsLeadByte(static_cast<unsigned char>(name[i]))) {
            ++i;
            continue;
        }
        if (name[i] == '\\')
            name[i] = '?';
    }
    return name;
}

bool DirectoryExists(const std::string& path)
{
    const DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool FileExists(const std::string& path)
{
    const DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool MakeDirectory(const std::string& path, std::uint32_t attributes)
{
    // Creates folders only up to the last backslash: for "C:\a\b" it makes C:\a and takes b for a
    // file name, so a new folder needs a trailing backslash. The test below decides the outcome,
    // which also lets an existing folder pass.
    MakeSureDirectoryPathExists(path.c_str());
    if (!DirectoryExists(path))
        return false;
    return SetFileAttributesA(path.c_str(), attributes) != FALSE;
}

std::uint32_t GetEntryKind(const std::string& path)
{
    const DWORD a = GetFileAttributesA(path.c_str());
    if (a == INVALID_FILE_ATTRIBUTES)
        return 0;
    return (a & FILE_ATTRIBUTE_DIRECTORY) ? a : (a | 0x08);
}

BOOL StartProcess(const std::string& applicationName, const std::string& commandLine, STARTUPINFOA* startup,
                  PROCESS_INFORMATION* info, SECURITY_ATTRIBUTES* processSecurity,
                  SECURITY_ATTRIBUTES* threadSecurity, BOOL inheritHandles, DWORD creationFlags,
                  void* environment, const std::string& currentDirectory)
{
    std::string line = commandLine; // CreateProcessA may write into its command line
    return CreateProcessA(applicationName.empty() ? nullptr : applicationName.c_str(),
                          commandLine.empty() ? nullptr : line.data(), processSecurity, threadSecurity,
                          inheritHandles, creationFlags, environment,
                          currentDirectory.empty() ? nullptr : currentDirectory.c_str(), startup, info);
}

// saved_ is filled before the body changes the folder; reading it later would save the target
// instead. The current folder belongs to the whole process, so other threads see the change too.
CScopedDirectory::CScopedDirectory(const std::string& folder)
    : target_(EnsureTrailingSeparator(folder, '\\')), saved_(GetCurrentDirectoryPart('\\'))
{
    changed_ = SetCurrentDirectoryA(target_.c_str()) != FALSE;
}

CScopedDirectory::~CScopedDirectory()
{
    if (!saved_.empty())
        SetCurrentDirectoryA(saved_.c_str());
}

std::string CScopedDirectory::MakePath(const char* name) const { return MakePath(std::string(name ? name : "")); }

// After a successful change a bare name resolves against the current folder, so the result holds
// only while this scope's folder stays current.
std::string CScopedDirectory::MakePath(const std::string& name) const { return changed_ ? name : target_ + name; }

CDirectoryWalker::CDirectoryWalker(const std::string& root, const std::string& patterns, std::uint32_t flags,
                                   std::uint32_t maximumDepth)
    : root_(EnsureTrailingSeparator(root, '\\')), flags_(flags), maximumDepth_(maximumDepth)
{
    if (!patterns.empty()) {
        TokenizeString(patterns, patterns_, SplitChars(","), SplitChars("'\""), false);
        for (const std::string& p : patterns_) {
            if (p == ".*") {
                // One ".*" makes the other patterns needless. The assign invalidates p and the
                // loop's iterators, so the break has to follow at once.
                patterns_.assign(1, ".*");
                break;
            }
        }
    }
    // Walk calls patterns_.front() whenever kFiles is set, so the bit must not survive with an
    // empty list.
    if (patterns_.empty())
        flags_ &= ~kFiles;
}

void CDirectoryWalker::Report(const std::string& path, std::uint32_t kind)
{
    if (OnEntry(path, kind))
        ++accepted_;
    else
        ++refused_;
}

void CDirectoryWalker::Walk()
{
    if (flags_ & kFolders) {
        const std::uint32_t kind = GetEntryKind(root_);
        if (kind != 0 && !(kind & kFiles) && (kind & kFolders))
            Report(root_, kind);
    }
    std::deque<std::pair<std::string, std::uint32_t>> queue;
    queue.emplace_back(root_, 0);
    while (!queue.empty()) {
        // The pair is copied, not referenced, because pop_front destroys the queue's element.
        const auto [folder, depth] = queue.front();
        queue.pop_front();
        WIN32_FIND_DATAA data;
        const HANDLE find = FindFirstFileA((folder + "*.*").c_str(), &data);
        if (find == INVALID_HANDLE_VALUE)
            continue;
        do {
            const std::string name = data.cFileName;
            // Queuing these two would walk the same folder again and climb to its parent.
            if (name == "." || name == "..")
                continue;
            const std::string full = folder + name;
            const std::uint32_t kind = GetEntryKind(full);
            if (kind == 0)
                continue;
            if (!(kind & kFiles) && (kind & kFolders)) {
                if (flags_ & kFolders)
                    Report(full, kind);
                // Independent of OnEntry's answer: a refused folder is still entered. The root has
                // depth 0, so a maximum of 0 lists only the root's entries, and 1 also lists those
                // of its direct subfolders.
                if (depth < maximumDepth_)
                    queue.emplace_back(full + "\\", depth + 1);
            } else if ((kind & kFiles) && (flags_ & kFiles)) {
                bool wanted = patterns_.front() == ".*";
                for (std::size_t i = 0; !wanted && i < patterns_.size(); ++i)
                    wanted = HasSuffixNoCase(name, patterns_[i]);
                if (wanted)
                    Report(full, kind);
            }
        } while (FindNextFileA(find, &data));
        FindClose(find);
    }
    OnFinished();
}

bool CFileCollector::OnEntry(const std::string& fullPath, std::uint32_t kind)
{
    // With the root "C:\data\", the path "C:\data\a\b.txt" becomes "a\b.txt". A key already in the
    // map is not replaced and counts as refused.
    const std::string relative = fullPath == Root() ? std::string("./") : fullPath.substr(Root().size());
    return entries_.emplace(relative, kind).second;
}

} // namespace bren
