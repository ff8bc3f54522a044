/*
 * Supplies test fixtures with folders and environment variables scoped to an object, and with the
 * build's paths.
 */
#include "tests/support/test_support.h"

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace thvtest {

TempDir::TempDir()
{
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    for (;;) {
        path_ = base / ("thv-test-" + std::to_string(rd()));
        // False means the name is taken, so another number is drawn; other failures throw.
        if (std::filesystem::create_directory(path_))
            break;
    }
}

TempDir::~TempDir()
{
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name)
{
    if (const char* old = std::getenv(name))
        old_ = old;
    setenv(name, value, 1);
}

ScopedEnv::~ScopedEnv()
{
    if (old_)
        setenv(name_.c_str(), old_->c_str(), 1);
    else
        unsetenv(name_.c_str());
}

std::filesystem::path SourceDir() { return THV_SOURCE_DIR; }
std::filesystem::path BinaryDir() { return THV_BINARY_DIR; }
std::filesystem::path SampleMedia() { return THV_SAMPLE_MEDIA; }
std::filesystem::path ToolsDir() { return THV_TOOLS_DIR; }

} // namespace thvtest
