#pragma once
#include <filesystem>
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

inline std::filesystem::path SourceDir() { return THV_SOURCE_DIR; }
inline std::filesystem::path BinaryDir() { return THV_BINARY_DIR; }
inline std::filesystem::path SampleMedia() { return THV_SAMPLE_MEDIA; }
inline std::filesystem::path ToolsDir() { return THV_TOOLS_DIR; }

} // namespace thvtest
