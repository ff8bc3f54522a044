/*
 * Checks module paths, existence tests, folder creation, the scoped current directory and the
 * folder walker against a real tree in a temporary folder. Test data is made with std::filesystem
 * and slashes, while the framework gets the same folder as a backslash path, so its results can be
 * compared with what is on disk. Walkers take their patterns, flags and depth at construction;
 * Walk then reports entries through OnEntry and ends with OnFinished, after which the results are
 * read. Install root and current directory belong to the whole process and must be put back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "framework/core/module.h"
#include "framework/core/path.h"
#include "platform/win32/files.h"
#include "platform/win32/module.h"
#include "tests/support/test_support.h"

namespace {

using namespace bren;
namespace fs = std::filesystem;

// A folder tree in a temp folder, reached through framework (backslash) paths.
class ModuleTest : public ::testing::Test {
protected:
    // Ends with a backslash, so that names can be appended directly and substr(root_.size()) gives
    // a relative path.
    void SetUp() override { root_ = platform::FrameworkPath(dir_.str()) + "\\"; }
    void TearDown() override { platform::SetInstallRoot(""); }
    void Touch(const std::string& relative)
    {
        // Missing parent folders are made too, so "one/two/deep.sav" needs no preparation.
        const fs::path p = dir_.path() / relative;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "x";
    }
    thvtest::TempDir dir_;
    std::string root_;
};

TEST_F(ModuleTest, ModulePathFollowsTheInstallRoot)
{
    platform::SetInstallRoot(dir_.str() + "/Games");
    const std::string exe = fs::read_symlink("/proc/self/exe").filename().string();
    EXPECT_EQ(GetModulePath(), root_ + "Games\\" + exe);
    EXPECT_EQ(GetModuleDirectory(), root_ + "Games\\");
    std::string expected = root_ + "Games\\" + exe;
    // The instance name is the module path with each backslash turned into a question mark:
    // Games\app becomes Games?app.
    for (char& c : expected)
        if (c == '\\')
            c = '?';
    EXPECT_EQ(GetInstanceName(), expected);
    platform::SetInstallRoot("");
    // With the root cleared, the folder of the running executable is used again.
    EXPECT_EQ(GetModuleDirectory(), platform::FrameworkPath(fs::read_symlink("/proc/self/exe").parent_path().string()) + "\\");
}

TEST_F(ModuleTest, ExistenceTests)
{
    Touch("file.txt");
    fs::create_directory(dir_.path() / "Folder");
    EXPECT_TRUE(FileExists(root_ + "file.txt"));
    // Names are matched without regard to case, even where the file system itself distinguishes
    // it.
    EXPECT_TRUE(FileExists(root_ + "FILE.TXT"));
    EXPECT_FALSE(DirectoryExists(root_ + "file.txt"));
    EXPECT_TRUE(DirectoryExists(root_ + "folder"));
    EXPECT_FALSE(FileExists(root_ + "folder"));
    EXPECT_FALSE(FileExists(root_ + "missing"));
    EXPECT_FALSE(DirectoryExists(root_ + "missing"));
    // Files give 0x88, folders 0x10, and 0 means that nothing was found.
    EXPECT_EQ(GetEntryKind(root_ + "file.txt"), 0x88u);
    EXPECT_EQ(GetEntryKind(root_ + "folder"), 0x10u);
    EXPECT_EQ(GetEntryKind(root_ + "missing"), 0u);
}

TEST_F(ModuleTest, MakeDirectoryCreatesTheWholePath)
{
    EXPECT_TRUE(MakeDirectory(root_ + "a\\b\\c\\", 0x80));
    EXPECT_TRUE(fs::is_directory(dir_.path() / "a/b/c"));
    // Up to the last backslash only.
    EXPECT_FALSE(MakeDirectory(root_ + "x\\y", 0x80));
    // The part up to the last backslash is created even though the call returns false, because y
    // itself does not exist.
    EXPECT_TRUE(fs::is_directory(dir_.path() / "x"));
    EXPECT_FALSE(fs::exists(dir_.path() / "x/y"));
    // Existing case variants are reused.
    EXPECT_TRUE(MakeDirectory(root_ + "A\\B\\d\\", 0x80));
    EXPECT_TRUE(fs::is_directory(dir_.path() / "a/b/d"));
    EXPECT_FALSE(fs::exists(dir_.path() / "A"));
}

TEST_F(ModuleTest, ScopedDirectoryChangesAndRestores)
{
    const std::string before = GetCurrentDirectoryPart();
    fs::create_directory(dir_.path() / "sub");
    {
        CScopedDirectory scope(root_ + "sub");
        EXPECT_TRUE(scope.Changed());
        // After a successful change the bare name is enough. When the change fails, MakePath puts
        // the folder in front, so callers can use its result in both cases.
        EXPECT_EQ(scope.MakePath("setting.ini"), "setting.ini");
        EXPECT_EQ(GetCurrentDirectoryPart(), root_ + "sub\\");
    }
    EXPECT_EQ(GetCurrentDirectoryPart(), before);
    {
        CScopedDirectory scope(root_ + "missing");
        EXPECT_FALSE(scope.Changed());
        EXPECT_EQ(scope.MakePath(std::string("setting.ini")), root_ + "missing\\setting.ini");
    }
    EXPECT_EQ(GetCurrentDirectoryPart(), before);
}

// Records every report in order.
class Recorder : public CDirectoryWalker {
public:
    using CDirectoryWalker::CDirectoryWalker;
    // The entry is recorded before the answer is given, so refused entries appear in seen as well.
    // Returning false makes the walker count it as refused.
    bool OnEntry(const std::string& fullPath, std::uint32_t kind) override
    {
        seen.emplace_back(fullPath, kind);
        return fullPath.find("refuse") == std::string::npos;
    }
    void OnFinished() override { finished = true; }
    std::vector<std::pair<std::string, std::uint32_t>> seen;
    bool finished = false;
};

TEST_F(ModuleTest, WalkerMatchesPatternsStrictly)
{
    Touch("a.TML");
    Touch(".tml");
    Touch("b.ptx");
    Touch("c.txt");
    // Case is ignored, so a.TML matches, but a file named just .tml does not: something must stand
    // before the pattern.
    Recorder w(root_, ".tml,.ptx", CDirectoryWalker::kFiles, 0);
    w.Walk();
    std::vector<std::string> names;
    for (auto& [path, kind] : w.seen)
        names.push_back(GetFileNamePart(path));
    EXPECT_EQ(names, (std::vector<std::string>{"a.TML", "b.ptx"}));
    EXPECT_TRUE(w.finished);
    EXPECT_EQ(w.Accepted(), 2u);
}

TEST_F(ModuleTest, WalkerPatternQuotingAndWildcards)
{
    // Quotes keep a comma inside one pattern; outside them it separates patterns.
    EXPECT_EQ(Recorder(root_, "'x,y',.z", CDirectoryWalker::kFiles, 0).Patterns(),
              (std::vector<std::string>{"x,y", ".z"}));
    // The match-all pattern replaces the others, whether they come before or after it.
    EXPECT_EQ(Recorder(root_, ".a,.*,.b", CDirectoryWalker::kFiles, 0).Patterns(), (std::vector<std::string>{".*"}));
    // No pattern: files are not reported at all.
    Recorder none(root_, "", CDirectoryWalker::kFiles | CDirectoryWalker::kFolders, 0);
    EXPECT_EQ(none.Flags(), std::uint32_t(CDirectoryWalker::kFolders));
}

TEST_F(ModuleTest, WalkIsBreadthFirstAndBoundedByDepth)
{
    Touch("top.sav");
    Touch("one/refuse.sav");
    Touch("one/two/deep.sav");
    Touch("b/x.sav");
    const std::uint32_t both = CDirectoryWalker::kFiles | CDirectoryWalker::kFolders;

    Recorder depth0(root_, ".sav", both, 0);
    depth0.Walk();
    std::vector<std::string> got;
    for (auto& [path, kind] : depth0.seen)
        got.push_back(path.substr(root_.size()));
    // The start folder comes first, as an empty relative path. At depth 0 the subfolders are
    // reported but not entered.
    EXPECT_EQ(got, (std::vector<std::string>{"", "b", "one", "top.sav"}));

    Recorder depth1(root_, ".sav", both, 1);
    depth1.Walk();
    got.clear();
    for (auto& [path, kind] : depth1.seen)
        got.push_back(path.substr(root_.size()));
    // The top level is finished before b and one are entered. one\two is reported at the limit but
    // not entered, so deep.sav is missing.
    EXPECT_EQ(got, (std::vector<std::string>{"", "b", "one", "top.sav", "b\\x.sav", "one\\refuse.sav", "one\\two"}));
    EXPECT_EQ(depth1.Refused(), 1u);
    // Seven reports in all: six accepted and the one refused file.
    EXPECT_EQ(depth1.Accepted(), 6u);
}

TEST_F(ModuleTest, CollectorRecordsRelativePaths)
{
    Touch("s1.sav");
    Touch("sub/s2.sav");
    CFileCollector c(root_, ".sav", CDirectoryWalker::kFiles | CDirectoryWalker::kFolders, 1);
    c.Walk();
    // The start folder is stored as "./". A map sorts by key, so the order of the walk plays no
    // part here.
    const std::map<std::string, std::uint32_t> expected = {
        {"./", 0x10}, {"s1.sav", 0x88}, {"sub", 0x10}, {"sub\\s2.sav", 0x88}};
    EXPECT_EQ(c.Entries(), expected);

    // Without kFolders neither the start folder nor any subfolder is recorded.
    CFileCollector saves(root_, ".sav", CDirectoryWalker::kFiles, 0);
    saves.Walk();
    EXPECT_EQ(saves.Entries(), (std::map<std::string, std::uint32_t>{{"s1.sav", 0x88}}));
}

TEST_F(ModuleTest, WalkOfAMissingFolderReportsNothing)
{
    // Even the start folder goes unreported when it does not exist, yet OnFinished is still
    // called.
    Recorder w(root_ + "missing", ".*", CDirectoryWalker::kFiles | CDirectoryWalker::kFolders, 3);
    w.Walk();
    EXPECT_TRUE(w.seen.empty());
    EXPECT_TRUE(w.finished);
}

} // namespace
