#pragma once
// Where the program is and what lies around it: executable path and folder, file and folder
// tests, folder creation, starting another program, a scoped current folder and a breadth-first
// folder walker.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/win32/process.h"
#include "platform/win32/win_types.h"

namespace bren {

// The executable's full path (framework form); empty on failure.
std::string GetModulePath(HINSTANCE module = nullptr);
// Its folder with a trailing backslash.
std::string GetModuleDirectory(HINSTANCE module = nullptr);
// GetModulePath with every backslash replaced by '?' (a name usable for a mutex).
std::string GetInstanceName(HINSTANCE module = nullptr);

bool DirectoryExists(const std::string& path);
bool FileExists(const std::string& path);
// Creates every folder of the path up to its last backslash; true when the folder exists
// afterwards and its attributes could be set.
bool MakeDirectory(const std::string& path, std::uint32_t attributes);
// GetFileAttributesA with 0x08 added for files; 0 for a missing path.
std::uint32_t GetEntryKind(const std::string& path);

// CreateProcessA with the arguments passed through; empty texts go as null.
BOOL StartProcess(const std::string& applicationName, const std::string& commandLine,
                  STARTUPINFOA* startup, PROCESS_INFORMATION* info, SECURITY_ATTRIBUTES* processSecurity,
                  SECURITY_ATTRIBUTES* threadSecurity, BOOL inheritHandles, DWORD creationFlags,
                  void* environment, const std::string& currentDirectory);

// Makes a folder current for the scope's life; the previous folder comes back at its end.
class CScopedDirectory {
public:
    explicit CScopedDirectory(const std::string& folder);
    ~CScopedDirectory();
    CScopedDirectory(const CScopedDirectory&) = delete;
    CScopedDirectory& operator=(const CScopedDirectory&) = delete;

    // The name itself when the change succeeded, else target + name.
    std::string MakePath(const char* name) const;
    std::string MakePath(const std::string& name) const;
    bool Changed() const { return changed_; }

private:
    std::string target_;
    std::string saved_;
    bool changed_ = false;
};

// Breadth-first walk: all entries of a folder before those of its subfolders.
class CDirectoryWalker {
public:
    static constexpr std::uint32_t kFolders = 0x10;
    static constexpr std::uint32_t kFiles = 0x08;

    // patterns: comma-separated file-name endings (quotes as TokenizeString), ".*" for all.
    CDirectoryWalker(const std::string& root, const std::string& patterns, std::uint32_t flags,
                     std::uint32_t maximumDepth);
    virtual ~CDirectoryWalker() = default;

    void Walk();
    virtual bool OnEntry(const std::string& fullPath, std::uint32_t kind) = 0;
    virtual void OnFinished() {}

    const std::string& Root() const { return root_; }
    std::uint32_t Flags() const { return flags_; }
    std::uint32_t Accepted() const { return accepted_; }
    std::uint32_t Refused() const { return refused_; }
    const std::vector<std::string>& Patterns() const { return patterns_; }

private:
    void Report(const std::string& path, std::uint32_t kind);

    std::string root_;
    std::uint32_t flags_;
    std::uint32_t accepted_ = 0;
    std::uint32_t refused_ = 0;
    std::uint32_t maximumDepth_;
    std::vector<std::string> patterns_;
};

// Collects relative path -> kind; the root itself is "./".
class CFileCollector : public CDirectoryWalker {
public:
    using CDirectoryWalker::CDirectoryWalker;
    bool OnEntry(const std::string& fullPath, std::uint32_t kind) override;
    const std::map<std::string, std::uint32_t>& Entries() const { return entries_; }

private:
    std::map<std::string, std::uint32_t> entries_;
};

} // namespace bren
