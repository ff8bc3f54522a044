/*
 * These tests run Win32-style calls for module paths, the current directory, message boxes and
 * process creation against the real file system and real child processes. Most share a fixture
 * whose temporary folder serves as install root or working directory. Host paths go in with
 * forward slashes, and the expected answers are built with FrameworkPath, which gives the
 * backslash form callers see.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>

#include "platform/win32/files.h"
#include "platform/win32/module.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/process.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

class RootTest : public ::testing::Test {
protected:
    // The install root outlives the fixture object, so a root set by one test would otherwise
    // reach the next in the same process.
    void TearDown() override { platform::SetInstallRoot(""); }
    thvtest::TempDir dir_;
};

TEST_F(RootTest, InstallFolderDefaultsToTheExecutablesFolder)
{
    const fs::path exe = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(platform::InstallFolder(), exe.parent_path().string() + "/");
    char buffer[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    EXPECT_EQ(std::string(buffer, n), platform::FrameworkPath(exe.string()));
}

TEST_F(RootTest, RootOverridesAndIsHandedInWindowsForm)
{
    platform::SetInstallRoot(dir_.str());
    EXPECT_EQ(platform::InstallFolder(), dir_.str() + "/");
    const std::string exe = fs::read_symlink("/proc/self/exe").filename().string();
    char buffer[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    const std::string expected = platform::FrameworkPath(dir_.str()) + "\\" + exe;
    EXPECT_EQ(std::string(buffer, n), expected);
    // The Windows form has no drive letter: an absolute host path starts with a single backslash.
    EXPECT_EQ(expected.front(), '\\');
    // Too small: cut and terminated, the size is returned.
    char small[4];
    // Four bytes hold three characters and the terminator, yet the result is 4, not 3, which is
    // how a caller detects the cut.
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, 4), 4u);
    EXPECT_EQ(std::string(small), expected.substr(0, 3));
}

TEST_F(RootTest, RelativeRootIsMadeAbsolute)
{
    const fs::path saved = fs::current_path();
    fs::current_path(dir_.path());
    platform::SetInstallRoot("game");
    // The working directory is put back before the folder is read, so the check passes only if
    // "game" was resolved when the root was set.
    fs::current_path(saved);
    EXPECT_EQ(platform::InstallFolder(), dir_.str() + "/game/");
}

TEST_F(RootTest, CurrentDirectoryInWindowsForm)
{
    const fs::path saved = fs::current_path();
    fs::create_directory(dir_.path() / "Work");
    // The folder on disk is "Work": the lookup ignores case, and the directory read back has the
    // spelling on disk.
    EXPECT_TRUE(SetCurrentDirectoryA((platform::FrameworkPath(dir_.str()) + "\\WORK").c_str()));
    char buffer[MAX_PATH];
    const DWORD n = GetCurrentDirectoryA(MAX_PATH, buffer);
    EXPECT_EQ(std::string(buffer, n), platform::FrameworkPath(dir_.str()) + "\\Work");
    EXPECT_EQ(GetCurrentDirectoryA(2, buffer), n + 1); // the size needed
    EXPECT_FALSE(SetCurrentDirectoryA("\\no\\such\\folder"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    fs::current_path(saved);
}

TEST(MessageBox, HeadlessAnswersTheDefaultButton)
{
    ASSERT_EQ(setenv("SDL_VIDEODRIVER", "offscreen", 1), 0);
    EXPECT_TRUE(platform::IsHeadless());
    struct Case {
        UINT type;
        int answer;
    } cases[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNO | MB_ICONHAND | MB_TOPMOST, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_OK | MB_DEFBUTTON2, IDOK}, // no second button
    };
    // The second-button flag turns OK/Cancel into IDCANCEL and Yes/No into IDNO, while icon and
    // topmost bits leave the default alone.
    for (const Case& c : cases)
        EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", c.type), c.answer) << c.type;
}

TEST_F(RootTest, SpawnsAProgramBesideTheExecutable)
{
    platform::SetInstallRoot(dir_.str());
    const fs::path tool = dir_.path() / "setting";
    // The unnamed stream closes at the end of this statement, so the script is fully written
    // before it is run.
    std::ofstream(tool) << "#!/bin/sh\necho \"$1\" > \"$(dirname \"$0\")/ran.txt\"\n";
    fs::permissions(tool, fs::perms::owner_all);
    EXPECT_EQ(platform::SpawnTarget(nullptr, ".\\setting.exe"), tool.string());
    // Folders, quotes, letter case, extension and trailing argument all drop out, leaving
    // "setting" under the root.
    EXPECT_EQ(platform::SpawnTarget(nullptr, "\"..\\..\\bin\\Setting.EXE\" x"), tool.string());

    std::string line = ".\\setting.exe first";
    PROCESS_INFORMATION info;
    ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &info));
    EXPECT_NE(info.dwProcessId, 0u);
    const fs::path ran = dir_.path() / "ran.txt";
    std::error_code error;
    // The child runs on its own, so poll for up to about 5 seconds until "first" and its newline
    // make 6 bytes; a missing file reports an error, not 6.
    for (int i = 0; i < 500 && fs::file_size(ran, error) != 6; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(ran);
    std::string word;
    in >> word;
    EXPECT_EQ(word, "first");
}

TEST_F(RootTest, MissingProgramFailsWithFileNotFound)
{
    platform::SetInstallRoot(dir_.str());
    std::string line = ".\\setting.exe";
    PROCESS_INFORMATION info;
    EXPECT_FALSE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &info));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(CreateProcessA(nullptr, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &info));
}

} // namespace
