#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace thvtest {

// A fresh folder under the system temp folder, removed with everything in it at scope end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

// An environment variable set for a scope, then put back as it was (unset when it was unset).
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// The folders of this checkout and its build. Defined in test_support.cpp only, so the other test
// sources carry no absolute path and a clone in another folder hits the compiler cache.
std::filesystem::path SourceDir();
std::filesystem::path BinaryDir();
std::filesystem::path SampleMedia();
std::filesystem::path ToolsDir();

} // namespace thvtest
