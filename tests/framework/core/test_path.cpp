/*
 * Checks path helpers that work on byte strings in which a two-byte character may end in 0x5C, the
 * value of a backslash. Separator rewriting, the split into directory, file name and extension,
 * and the head and tail split run over fixed inputs with their expected results. The test cases
 * are independent of one another; the last one reads the process's current directory.
 */
#include <gtest/gtest.h>

#include <string>

#include "framework/core/path.h"

namespace {

using namespace bren;

const std::string kHyou = "\x95\x5C"; // trail byte is a backslash

TEST(NormalizeSeparators, BothDirections)
{
    EXPECT_EQ(NormalizeSeparators("a/b\\c/d", '\\'), "a\\b\\c\\d");
    EXPECT_EQ(NormalizeSeparators("a/b\\c/d", '/'), "a/b/c/d");
    // The separators around the pair change, but the 0x5C inside it is the second half of a
    // character and has to stay. A plain byte replace would turn it into a slash and break the
    // character.
    EXPECT_EQ(NormalizeSeparators("x\\" + kHyou + "\\y", '/'), "x/" + kHyou + "/y");
    EXPECT_EQ(NormalizeSeparators("\x95", '/'), "\x95"); // lone lead byte at the end
}

TEST(EnsureTrailingSeparator, Table)
{
    EXPECT_EQ(EnsureTrailingSeparator("a\\", '\\'), "a\\");
    EXPECT_EQ(EnsureTrailingSeparator("a/", '\\'), "a\\");
    EXPECT_EQ(EnsureTrailingSeparator("a", '/'), "a/");
    EXPECT_EQ(EnsureTrailingSeparator("", '\\'), "");
    // Only the last byte is tested: a pair ending in 0x5C gets nothing.
    EXPECT_EQ(EnsureTrailingSeparator("a" + kHyou, '\\'), "a" + kHyou);
}

TEST(PathParts, Splitting)
{
    // The dir column uses backslashes whatever the input had, and a bare drive such as "C:" gains
    // one. A name that starts with its last dot, like ".lua", is file name and extension at once.
    struct Case {
        std::string path, dir, file, ext;
    } cases[] = {
        {"C:\\Games\\x.exe", "C:\\Games\\", "x.exe", ".exe"},
        {"na", "", "na", ""},
        {"C:\\", "C:\\", "", ""},
        {"C:", "C:\\", "", ""},
        {"dir/sub.d/file", "dir\\sub.d\\", "file", ""},
        {"\\home\\u\\thv\\thv", "\\home\\u\\thv\\", "thv", ""},
        {"a\\" + kHyou + ".lua", "a\\", kHyou + ".lua", ".lua"},
        {kHyou + "\\b.c", kHyou + "\\", "b.c", ".c"},
        {".lua", "", ".lua", ".lua"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetDirectoryPart(c.path, '\\'), c.dir) << c.path;
        EXPECT_EQ(GetFileNamePart(c.path), c.file) << c.path;
        EXPECT_EQ(GetExtensionPart(c.path), c.ext) << c.path;
    }
    EXPECT_EQ(GetDirectoryPart("a\\b\\c.txt", '/'), "a/b/");
}

TEST(ReplaceExtension, DropsFoldersAndOldExtension)
{
    EXPECT_EQ(ReplaceExtension("C:\\Games\\game.exe", "log"), "game.log");
    EXPECT_EQ(ReplaceExtension("\\home\\u\\thv", ".log"), "thv.log");
    EXPECT_EQ(ReplaceExtension("a.b.c", "d"), "a.b.d");
}

TEST(SplitPath, HeadAndTail)
{
    struct Case {
        const char* name;
        bool headOk;
        const char* head;
        bool tailOk;
        const char* tail;
    } cases[] = {
        {"pack/dir/file", true, "pack", true, "dir/file"},
        {"noslash", false, "", false, ""},
        {"/rest", false, "", true, "rest"},
        {"pack/", true, "pack", false, ""},
    };
    for (const Case& c : cases) {
        // The junk start values show that a failed split clears its output: "noslash" must leave
        // both strings empty.
        std::string head = "junk", tail = "junk";
        EXPECT_EQ(SplitPathHead(c.name, head), c.headOk) << c.name;
        EXPECT_EQ(head, c.head) << c.name;
        EXPECT_EQ(SplitPathTail(c.name, tail), c.tailOk) << c.name;
        EXPECT_EQ(tail, c.tail) << c.name;
    }
}

TEST(GetCurrentDirectoryPart, EndsWithTheSeparator)
{
    const std::string cwd = GetCurrentDirectoryPart('\\');
    ASSERT_FALSE(cwd.empty());
    EXPECT_EQ(cwd.front(), '\\');
    EXPECT_EQ(cwd.back(), '\\');
    EXPECT_EQ(GetCurrentDirectoryPart('/').back(), '/');
}

} // namespace
