/*
 * Checks the Win32 file functions as they work on a case-sensitive host disk, together with the
 * conversions between CP932 names with backslashes and UTF-8 host paths. FilesTest gives each test
 * a temporary folder. Its tests mostly set up or inspect the disk through the standard library and
 * call the Win32 functions with paths under root_, so that one side verifies the other. Many
 * checks read GetLastError, which has to happen directly after the call it belongs to.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32/encoding.h"
#include "platform/win32/files.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// "表" in CP932 is 0x95 0x5C: the trail byte is a backslash.
const std::string kHyouCp932 = "\x95\x5C";
// The same character as the host disk stores it: three bytes, none of them a slash or backslash.
const std::string kHyouUtf8 = "\xE8\xA1\xA8";

// Holds the folder in two forms: dir_ for direct access with host paths, root_ for the functions
// under test. Write and Read bypass the Win32 layer, ReadThrough goes through it.
class FilesTest : public ::testing::Test {
protected:
    // The trailing backslash lets tests append a relative name directly.
    void SetUp() override { root_ = platform::FrameworkPath(dir_.str()) + "\\"; }
    void Write(const std::string& relative, const std::string& bytes)
    {
        const fs::path p = dir_.path() / relative;
        fs::create_directories(p.parent_path());
        // The stream is a temporary, closed at the end of the statement, so the bytes are on disk
        // when Write returns. An existing file is replaced.
        std::ofstream(p, std::ios::binary) << bytes;
    }
    // A missing file gives an empty string just as an empty file does; tests that care about the
    // difference ask fs::exists.
    std::string Read(const std::string& relative)
    {
        std::ifstream in(dir_.path() / relative, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string ReadThrough(const std::string& name)
    {
        const HANDLE h = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        // A marker that no test writes as file content, so a failed open cannot be taken for an
        // empty file.
        if (h == INVALID_HANDLE_VALUE)
            return "<missing>";
        std::string out(GetFileSize(h, nullptr), '\0');
        DWORD read = 0;
        EXPECT_TRUE(ReadFile(h, out.data(), DWORD(out.size()), &read, nullptr));
        out.resize(read);
        CloseHandle(h);
        return out;
    }
    thvtest::TempDir dir_;
    std::string root_;
};

TEST_F(FilesTest, CaseInsensitiveBackslashLookup)
{
    Write("cr/hro.cr", "archive");
    EXPECT_EQ(ReadThrough(root_ + "CR\\Hro.CR"), "archive");
    EXPECT_EQ(ReadThrough(root_ + "cr/HRO.cr"), "archive");
    // The result carries the spelling found on disk, not the one asked for.
    EXPECT_EQ(platform::NativePath(root_ + "CR\\Hro.CR"), (dir_.path() / "cr/hro.cr").string());
    EXPECT_EQ(GetFileAttributesA((root_ + "Cr").c_str()), FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(FilesTest, NativePathsOfMissingNamesKeepTheFoldersOnDisk)
{
    Write("cr/hro.cr", "archive");
    // Each part takes its spelling on disk as long as it is found. "CR" becomes "cr", but after
    // "Gone", which does not exist, "HRO.cr" stays as written. Doubled separators collapse, while
    // ".." and a trailing separator are kept.
    const struct {
        const char* path;
        const char* native;
    } cases[] = {
        {"CR\\Missing.cr", "cr/Missing.cr"},
        {"cr//HRO.cr", "cr/hro.cr"},
        {"CR\\..\\Cr\\hro.CR", "cr/../cr/hro.cr"},
        {"CR\\", "cr/"},
        {"Gone\\HRO.cr", "Gone/HRO.cr"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::NativePath(root_ + c.path), (dir_.path() / c.native).string()) << c.path;
}

TEST_F(FilesTest, ExactSpellingWinsThenByteOrder)
{
    // Three separate folders, which takes a host file system that tells case apart.
    Write("Data/a.txt", "upper");
    Write("data/a.txt", "lower");
    Write("DATA/a.txt", "caps");
    EXPECT_EQ(ReadThrough(root_ + "data\\A.TXT"), "lower");
    EXPECT_EQ(ReadThrough(root_ + "Data\\a.txt"), "upper");
    // No folder is spelled "dAtA", so the first match in byte order is taken: 'A' (0x41) sorts
    // before 'a' (0x61), and 'D' before 'd'.
    EXPECT_EQ(ReadThrough(root_ + "dAtA\\a.txt"), "caps"); // "DATA" < "Data" < "data"
}

TEST_F(FilesTest, DoubleByteNamesKeepTheirTrailByte)
{
    Write(kHyouUtf8 + "/x.txt", "kanji");
    // The name ends in 0x5C and a real separator follows. Splitting the path byte by byte would
    // cut the character in two and look for a folder that does not exist.
    EXPECT_EQ(ReadThrough(root_ + kHyouCp932 + "\\X.TXT"), "kanji");
    WIN32_FIND_DATAA d;
    const HANDLE f = FindFirstFileA((root_ + "*.*").c_str(), &d);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    std::vector<std::string> names{d.cFileName};
    while (FindNextFileA(f, &d))
        names.push_back(d.cFileName);
    // Running out of entries is told apart from a real failure only by this code, read before
    // FindClose can change it.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    FindClose(f);
    // The name comes back in CP932, not in the UTF-8 of the disk, so it can be used in another
    // call as it is.
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", kHyouCp932}));
}

TEST_F(FilesTest, CreationReusesAnExistingCaseVariant)
{
    fs::create_directory(dir_.path() / "Save");
    const HANDLE h = CreateFileA((root_ + "SAVE\\New.dat").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(h, "abc", 3, &written, nullptr));
    EXPECT_EQ(written, 3u);
    EXPECT_TRUE(FlushFileBuffers(h));
    CloseHandle(h);
    // The folder keeps its spelling on disk, whereas the new file takes the one it was created
    // with.
    EXPECT_EQ(Read("Save/New.dat"), "abc");
    EXPECT_FALSE(fs::exists(dir_.path() / "SAVE"));
    // CREATE_ALWAYS on the other spelling truncates the same file.
    const HANDLE again = CreateFileA((root_ + "save\\new.DAT").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(again, INVALID_HANDLE_VALUE);
    // The call succeeded; this code only tells that a file was there before and has been emptied.
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    CloseHandle(again);
    EXPECT_EQ(Read("Save/New.dat"), "");
}

TEST_F(FilesTest, DispositionsAndErrors)
{
    const std::string name = root_ + "f.bin";
    // The steps share one file and build on each other: the first two need it missing, the first
    // CREATE_NEW makes it, and the later ones find it. Their order must not change.
    struct Step {
        DWORD disposition;
        bool opens;
        DWORD error;
    } steps[] = {
        {OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND},
        {TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND},
        {CREATE_NEW, true, ERROR_SUCCESS},
        {CREATE_NEW, false, ERROR_FILE_EXISTS},
        {OPEN_EXISTING, true, ERROR_SUCCESS},
        {OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS},
        {99, false, ERROR_INVALID_PARAMETER},
    };
    for (const Step& s : steps) {
        // A value none of the steps expects, so the check below proves that the call set the code
        // itself, even to ERROR_SUCCESS.
        SetLastError(12345);
        const HANDLE h = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, s.disposition, 0, nullptr);
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, s.opens) << s.disposition;
        EXPECT_EQ(GetLastError(), s.error) << s.disposition;
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    }
    // A folder cannot be opened as a file.
    EXPECT_EQ(CreateFileA(root_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // A missing folder on the way.
    EXPECT_EQ(CreateFileA((root_ + "no\\f").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
              INVALID_HANDLE_VALUE);
    // CreateFileA reports a missing folder like a missing file, unlike CreateDirectoryA and
    // FindFirstFileA, which answer ERROR_PATH_NOT_FOUND in the tests below.
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(FilesTest, PointerSizeAndTruncation)
{
    Write("p.bin", "0123456789");
    const HANDLE h = CreateFileA((root_ + "p.bin").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Starts nonzero to show that the call clears the high half.
    DWORD high = 7;
    EXPECT_EQ(GetFileSize(h, &high), 10u);
    EXPECT_EQ(high, 0u);
    EXPECT_EQ(SetFilePointer(h, 4, nullptr, FILE_BEGIN), 4u);
    char buf[4] = {};
    DWORD read = 0;
    EXPECT_TRUE(ReadFile(h, buf, 3, &read, nullptr));
    // The pointer now stands at 7. The next moves are counted from the end, 10 - 2 = 8, and from
    // the current place, 8 + 1 = 9, which leaves one byte to read.
    EXPECT_EQ(std::string(buf, read), "456");
    EXPECT_EQ(SetFilePointer(h, -2, nullptr, FILE_END), 8u);
    EXPECT_EQ(SetFilePointer(h, 1, nullptr, FILE_CURRENT), 9u);
    EXPECT_TRUE(ReadFile(h, buf, 4, &read, nullptr));
    EXPECT_EQ(read, 1u); // short read at the end is success
    EXPECT_TRUE(ReadFile(h, buf, 4, &read, nullptr));
    // At the end of the file a read succeeds with zero bytes, so callers must look at the count
    // and not only at the result.
    EXPECT_EQ(read, 0u);
    // A target before the start of the file is refused.
    EXPECT_EQ(SetFilePointer(h, -20, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(SetFilePointer(h, 5, nullptr, FILE_BEGIN), 5u);
    // Cuts the file at the pointer, which was just set to 5.
    EXPECT_TRUE(SetEndOfFile(h));
    EXPECT_EQ(GetFileSize(h, nullptr), 5u);
    CloseHandle(h);
    // Handles of another kind, or none.
    EXPECT_FALSE(ReadFile(nullptr, buf, 1, &read, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(WriteFile(INVALID_HANDLE_VALUE, buf, 1, &read, nullptr));
    EXPECT_EQ(GetFileSize(nullptr, nullptr), INVALID_FILE_SIZE);
}

TEST_F(FilesTest, AttributesMoveDeleteAndFolders)
{
    Write("Dir/f.txt", "1");
    EXPECT_EQ(GetFileAttributesA((root_ + "dir\\F.TXT").c_str()), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(GetFileAttributesA((root_ + "none").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(SetFileAttributesA((root_ + "dir").c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_FALSE(SetFileAttributesA((root_ + "none").c_str(), FILE_ATTRIBUTE_NORMAL));

    Write("Dir/g.txt", "2");
    // "G.txt" is the existing "g.txt" in another case, so the move is refused and neither file
    // changes.
    EXPECT_FALSE(MoveFileA((root_ + "dir\\f.txt").c_str(), (root_ + "dir\\G.txt").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(Read("Dir/g.txt"), "2");
    EXPECT_TRUE(MoveFileA((root_ + "dir\\f.txt").c_str(), (root_ + "dir\\h.txt").c_str()));
    EXPECT_EQ(Read("Dir/h.txt"), "1");

    EXPECT_FALSE(DeleteFileA((root_ + "dir").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(DeleteFileA((root_ + "DIR\\H.TXT").c_str()));
    EXPECT_FALSE(DeleteFileA((root_ + "dir\\h.txt").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    EXPECT_TRUE(CreateDirectoryA((root_ + "dir\\sub").c_str(), nullptr));
    EXPECT_FALSE(CreateDirectoryA((root_ + "DIR\\SUB").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Only the last folder of the path is created; its parent "x" has to exist.
    EXPECT_FALSE(CreateDirectoryA((root_ + "x\\y").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    // The folder still holds g.txt and sub.
    EXPECT_FALSE(RemoveDirectoryA((root_ + "dir").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
    EXPECT_TRUE(RemoveDirectoryA((root_ + "dir\\SUB").c_str()));

    // Makes every folder up to the last backslash and treats what follows as a file name, which is
    // not created.
    EXPECT_TRUE(MakeSureDirectoryPathExists((root_ + "m\\n\\o\\file.txt").c_str()));
    EXPECT_TRUE(fs::is_directory(dir_.path() / "m/n/o"));
    EXPECT_FALSE(fs::exists(dir_.path() / "m/n/o/file.txt"));
    // g.txt is a file, so no folder can be made beneath it.
    EXPECT_FALSE(MakeSureDirectoryPathExists((root_ + "Dir\\g.txt\\x\\").c_str()));
}

// A copy the disk cuts off (the file size limit stands in for a full disk) leaves no partial
// file; a copy refused because the target exists leaves the target as it was.
TEST_F(FilesTest, AFailedCopyLeavesNoPartialFile)
{
    Write("big.bin", std::string(8192, 'b'));
    Write("taken.bin", "mine");
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Going over the size limit raises SIGXFSZ, which by default ends the process. Ignored, it
    // lets the write fail with an error that the copy can handle.
    void (*oldSignal)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, since an ordinary process may raise that again but not the
    // hard one. 1024 bytes stop the 8192-byte copy partway.
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const BOOL exclusive = CopyFileA((root_ + "big.bin").c_str(), (root_ + "copy.bin").c_str(), TRUE);
    // Three bytes fit under the limit, so this target exists before the overwriting copy fails.
    Write("over.bin", "old");
    const BOOL over = CopyFileA((root_ + "big.bin").c_str(), (root_ + "over.bin").c_str(), FALSE);
    // The limit holds for the whole process, gtest's own output files included, so it is lifted
    // before any result is checked.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldSignal);
    EXPECT_FALSE(exclusive);
    EXPECT_FALSE(over);
    EXPECT_FALSE(fs::exists(dir_.path() / "copy.bin"));
    // Once overwriting has begun, the old content is not brought back: a failed copy removes the
    // target.
    EXPECT_FALSE(fs::exists(dir_.path() / "over.bin"));
    EXPECT_FALSE(CopyFileA((root_ + "big.bin").c_str(), (root_ + "taken.bin").c_str(), TRUE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_EQ(Read("taken.bin"), "mine");
    // The same exclusive copy as before now succeeds, so the limit was what stopped it.
    ASSERT_TRUE(CopyFileA((root_ + "big.bin").c_str(), (root_ + "copy.bin").c_str(), TRUE));
    EXPECT_EQ(Read("copy.bin"), std::string(8192, 'b'));
}

TEST_F(FilesTest, FindListsDotsFirstThenByteOrderWithFoldedMasks)
{
    Write("b.SAV", "");
    Write("a.sav", "");
    Write("c.txt", "");
    fs::create_directory(dir_.path() / "Sub");
    // Lists the matches in the order found, with a slash after folders. FindFirstFileA already
    // delivers the first entry, hence the do loop.
    auto list = [&](const std::string& mask) {
        std::vector<std::string> names;
        WIN32_FIND_DATAA d;
        const HANDLE f = FindFirstFileA((root_ + mask).c_str(), &d);
        if (f == INVALID_HANDLE_VALUE)
            return names;
        do
            names.push_back(std::string(d.cFileName) + ((d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? "/" : ""));
        while (FindNextFileA(f, &d));
        FindClose(f);
        return names;
    };
    // "*.*" also matches names without a dot, such as "Sub". After the dot entries capitals come
    // first, as 'S' (0x53) is below 'a' (0x61).
    EXPECT_EQ(list("*.*"), (std::vector<std::string>{"./", "../", "Sub/", "a.sav", "b.SAV", "c.txt"}));
    EXPECT_EQ(list("*.sav"), (std::vector<std::string>{"a.sav", "b.SAV"}));
    EXPECT_EQ(list("?.TXT"), (std::vector<std::string>{"c.txt"}));
    EXPECT_TRUE(list("*.none").empty());
    // An existing folder without a match gives this code, a missing folder the other one below.
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    WIN32_FIND_DATAA d;
    EXPECT_EQ(FindFirstFileA((root_ + "missing\\*.*").c_str(), &d), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FilesTest, ListingsFollowChangesOnDisk)
{
    Write("one.txt", "1");
    EXPECT_EQ(ReadThrough(root_ + "ONE.TXT"), "1");
    // Renamed behind the API's back after a successful lookup, so an answer remembered from the
    // first read would now be wrong.
    fs::rename(dir_.path() / "one.txt", dir_.path() / "Two.txt");
    EXPECT_EQ(ReadThrough(root_ + "ONE.TXT"), "<missing>");
    EXPECT_EQ(ReadThrough(root_ + "two.TXT"), "1");
}

TEST(Encoding, RoundTripAndReplacement)
{
    EXPECT_EQ(platform::Cp932ToUtf8(kHyouCp932 + "a"), kHyouUtf8 + "a");
    EXPECT_EQ(platform::Utf8ToCp932(kHyouUtf8 + "a"), kHyouCp932 + "a");
    // Here 0x5C follows no lead byte and stays a backslash.
    EXPECT_EQ(platform::Cp932ToUtf8("abc\\"), "abc\\");
    // Not CP932 toward the OS: '?'.
    EXPECT_EQ(platform::Cp932ToUtf8("a\xA0" "b"), "a?b");
    // 0x95 opens a two-byte character whose second byte never comes.
    EXPECT_EQ(platform::Cp932ToUtf8("a\x95"), "a?"); // cut short at the end
    // No CP932 form: '?' toward the framework, dropped from text input.
    const std::string emoji = "\xF0\x9F\x98\x80";
    // The four bytes of the emoji are one character and give a single '?'.
    EXPECT_EQ(platform::Utf8ToCp932("x" + emoji + "y"), "x?y");
    EXPECT_EQ(platform::Utf8ToCp932("x" + emoji + "y", true), "xy");
    // 0xC3 calls for a continuation byte, which 'y' is not: only the broken byte is replaced and
    // 'y' survives.
    EXPECT_EQ(platform::Utf8ToCp932("x\xC3y"), "x?y"); // broken UTF-8
    // Half-width katakana and a long text across the converter's chunks.
    std::string cp;
    // 9000 bytes in a pattern of three, one double-byte and one single-byte character, so a chunk
    // edge can fall between 0x82 and 0xA0.
    for (int i = 0; i < 3000; ++i)
        cp += "\x82\xA0\xB1";
    EXPECT_EQ(platform::Utf8ToCp932(platform::Cp932ToUtf8(cp)), cp);
}

// A host path the framework cannot name: its first character without a CP932 form.
TEST(Encoding, FirstCharacterWithoutCp932)
{
    // The whole character is returned, all four bytes of the emoji for example, or the single
    // stray byte where the UTF-8 is broken. Of the two é in the third row only the first counts.
    const struct {
        std::string text, first;
    } cases[] = {
        {"/home/u/thornvast", ""},
        {"/home/u/\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0/thornvast", ""}, // a Japanese folder
        {"/home/u/T\xC3\xA9l\xC3\xA9" "chargements", "\xC3\xA9"},      // é
        {"/x/\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},                    // an emoji
        {"/x/a\xC3", "\xC3"},                                              // broken UTF-8
        {"/x/a?b", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::FirstCharacterWithoutCp932(c.text), c.first) << c.text;
}

// A folder a file can be made in; a missing one is made first, a file in its place is none.
TEST_F(FilesTest, ProbeFolderWriteMakesTheFolderAndLeavesNothing)
{
    std::string reason;
    // Both "new" and "log" are missing at first, so more than one level has to be made.
    EXPECT_TRUE(platform::ProbeFolderWrite(platform::FrameworkPath(dir_.str() + "/new/log"), reason)) << reason;
    EXPECT_TRUE(fs::is_directory(dir_.path() / "new" / "log"));
    // Whatever the probe created to test writing must be gone again.
    EXPECT_TRUE(fs::is_empty(dir_.path() / "new" / "log"));
    std::ofstream(dir_.path() / "file") << "";
    EXPECT_FALSE(platform::ProbeFolderWrite(platform::FrameworkPath(dir_.str() + "/file"), reason));
    // The wording of strerror for ENOTDIR on Linux.
    EXPECT_EQ(reason, "Not a directory");
}

TEST(FrameworkPath, SlashesBecomeBackslashes)
{
    EXPECT_EQ(platform::FrameworkPath("/home/u/thv/"), "\\home\\u\\thv\\");
    // The result ends in the byte 0x5C, which belongs to the character and is no separator.
    EXPECT_EQ(platform::FrameworkPath("/x/" + kHyouUtf8), "\\x\\" + kHyouCp932);
}

} // namespace
