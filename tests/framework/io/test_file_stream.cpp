/*
 * Tests the ways to reach a file on disk, from the bottom up: CFileStream opens, reads and seeks a
 * single file, CFolderProvider finds files by name in registered folders, and CMountList asks
 * several providers in turn. Stream and folder tests use real files in a temporary directory made
 * for the test. The mount list is tested with FakeProvider, whose counters show which provider was
 * asked. Folders must be added before names resolve, since a provider knows a folder only for the
 * extensions it was added with.
 */
#include <gtest/gtest.h>

#include <string>

#include "framework/io/file_stream.h"
#include "framework/io/mount_list.h"
#include "tests/framework/io/io_test_util.h"

using namespace bren;
using iotest::WriteFile;

TEST(FileStream, CreateWriteOpenReadSeek) {
    thvtest::TempDir dir;
    const std::string path = dir.str() + "/data.bin";
    {
        // The inner block ends the writer's life before the same path is opened for reading.
        CFileStream out;
        EXPECT_TRUE(out.IsClosed());
        ASSERT_TRUE(out.Create(false, GENERIC_WRITE, SHARE_AS_ACCESSED, path));
        EXPECT_EQ(out.GetKind(), STREAM_KIND_FILE);
        EXPECT_TRUE(out.Write("hello world", 11));
        EXPECT_TRUE(out.WriteString8("abc", 255));
    }
    CFileStream in(path);
    // The constructor only stores the path. The file is opened by Open, which here gets no path
    // and uses the stored one.
    EXPECT_TRUE(in.IsClosed());
    EXPECT_EQ(in.GetPath(), path);
    ASSERT_TRUE(in.Open(true, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE));
    // 11 bytes of text and 5 for the string, which takes two bytes more than its three characters.
    // Seeking to 5 before the end below therefore lands on the start of the string.
    EXPECT_EQ(in.GetSize(), 16u);
    char buffer[32] = {};
    EXPECT_TRUE(in.Read(buffer, 5));
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_EQ(in.Tell(), 5u);
    EXPECT_EQ(in.GetRemaining(), 11);
    ASSERT_TRUE(in.Seek(-5, FILE_END));
    std::string text;
    EXPECT_TRUE(in.ReadString8(text, 255));
    EXPECT_EQ(text, "abc");
    // At the end of the file ReadSome reports 0 bytes, while Read fails because it accepts nothing
    // less than the full count.
    EXPECT_EQ(in.ReadSome(buffer, 10), 0u);
    EXPECT_FALSE(in.Read(buffer, 1));
    EXPECT_FALSE(in.Seek(-1, FILE_BEGIN));
    // The origins are 0, 1 and 2, so 3 is refused.
    EXPECT_FALSE(in.Seek(0, 3));
    ASSERT_TRUE(in.Seek(6, FILE_BEGIN));
    // Ten bytes remain after position 6 of 16, and ReadSome returns those although 100 were
    // requested.
    EXPECT_EQ(in.ReadSome(buffer, 100), 10u);
}

TEST(FileStream, CloseForgetsThePath) {
    thvtest::TempDir dir;
    const std::string path = dir.str() + "/a.txt";
    WriteFile(path, "x");
    CFileStream s;
    ASSERT_TRUE(s.Open(true, GENERIC_READ, 3, path));
    s.Close();
    EXPECT_TRUE(s.IsClosed());
    EXPECT_EQ(s.GetPath(), "");
    // Close has dropped the stored path, so an empty argument leaves nothing to open.
    EXPECT_FALSE(s.Open(true, GENERIC_READ, 3, ""));
    EXPECT_TRUE(s.Open(true, GENERIC_READ, 3, path));
    s.Close();
    s.Close(); // closing twice is harmless
    EXPECT_EQ(s.GetSize(), STREAM_UNKNOWN);
    EXPECT_EQ(s.Tell(), STREAM_UNKNOWN);
}

TEST(FileStream, OpenAndCreateDispositions) {
    thvtest::TempDir dir;
    const std::string path = dir.str() + "/new.txt";
    CFileStream s;
    EXPECT_FALSE(s.Open(true, GENERIC_READ, 3, path)); // must exist
    // With false as its first argument Open creates the missing file, and the existing file then
    // makes the strict Create below fail.
    EXPECT_TRUE(s.Open(false, GENERIC_READ | GENERIC_WRITE, 3, path));
    s.Close();
    EXPECT_FALSE(s.Create(true, GENERIC_WRITE, SHARE_AS_ACCESSED, path)); // exists already
    WriteFile(path, "old contents");
    ASSERT_TRUE(s.Create(false, GENERIC_WRITE, SHARE_AS_ACCESSED, path));
    EXPECT_EQ(s.GetSize(), 0u); // emptied
}

TEST(FileStream, PathsResolveWithoutCaseAndWithBackslashes) {
    thvtest::TempDir dir;
    WriteFile(dir.path() / "cr" / "hro.cr", "archive");
    CFileStream s;
    ASSERT_TRUE(s.Open(true, GENERIC_READ, 3, dir.str() + "\\cr\\HRO.cr"));
    EXPECT_EQ(s.GetSize(), 7u);
    EXPECT_TRUE(OpenFileForReading(dir.str() + "/CR/Hro.CR"));
    EXPECT_FALSE(OpenFileForReading(dir.str() + "/cr/missing.cr"));
}

namespace {

// A provider with a fixed answer that counts how often it is asked.
class FakeProvider : public CResourceProvider {
public:
    FakeProvider(std::string path, std::string bytes) : path_(std::move(path)), bytes_(std::move(bytes)) {}
    std::string Resolve(const std::string&) override {
        ++resolves;
        return path_;
    }
    StreamRef Open(const std::string&) override {
        ++opens;
        // Without bytes Open fails, while Resolve still returns its path. The two answers can thus
        // disagree, which the fall-through test needs.
        if (bytes_.empty())
            return StreamRef();
        return StreamRef(new CMemoryStream(bytes_.data(), static_cast<DWORD>(bytes_.size()), GENERIC_READ, 0));
    }
    int resolves = 0, opens = 0;

private:
    std::string path_, bytes_;
};

// Reads from the current position and uses the stream without a check, so it must be given a valid
// stream at its start.
std::string ReadAll(const StreamRef& s) {
    std::string out(s->GetSize(), '\0');
    s->Read(out.data(), static_cast<DWORD>(out.size()));
    return out;
}

} // namespace

TEST(MountList, AddOnceAskInOrder) {
    CMountList list;
    // The plain pointer is kept beside the reference so that the counters can be read. The object
    // lives as long as the reference does.
    auto* a = new FakeProvider("", "");
    ProviderRef ra(a);
    EXPECT_TRUE(list.Add(ra));
    EXPECT_FALSE(list.Add(ra));
    EXPECT_FALSE(list.Add(ProviderRef()));
    EXPECT_FALSE(list.Open("x.txt"));
    EXPECT_EQ(list.Resolve("x.txt"), "");
    // One call to each method shows that the second Add did not enter the provider twice.
    EXPECT_EQ(a->opens, 1);
    EXPECT_EQ(a->resolves, 1);
}

TEST(MountList, FirstHitWinsAndFailedOpenFallsThrough) {
    CMountList list;
    // This provider has a path but no bytes. Open therefore moves on to the next one, while
    // Resolve stops here and returns "p1".
    auto* failing = new FakeProvider("p1", "");
    auto* a = new FakeProvider("pa", "from a");
    auto* b = new FakeProvider("pb", "from b");
    list.Add(ProviderRef(failing));
    list.Add(ProviderRef(a));
    list.Add(ProviderRef(b));
    EXPECT_EQ(ReadAll(list.Open("n.txt")), "from a");
    EXPECT_EQ(list.Resolve("n.txt"), "p1");
    EXPECT_EQ(failing->opens, 1);
    EXPECT_EQ(b->opens, 0);
}

TEST(FolderProvider, RegistrationPerExtension) {
    thvtest::TempDir dir;
    WriteFile(dir.path() / "media" / "a.lua", "lua");
    WriteFile(dir.path() / "media" / "b.tml", "tml");
    const std::string media = dir.str() + "/media/";
    CFolderProvider p;
    // The result counts new registrations. A folder that holds no file of the extension adds none,
    // and neither does one that is already registered for it.
    EXPECT_EQ(p.AddFolder(media, ".ogg"), 0);
    EXPECT_EQ(p.AddFolder(media, ".lua;.tml"), 2);
    EXPECT_EQ(p.AddFolder(media, ".lua;.tml"), 0);
    EXPECT_EQ(p.AddFolder(media, "'.lua';;\".ogg\""), 0);
    EXPECT_EQ(p.AddFolder(media, "*"), 1);
    // Folders are stored with backslashes and one at the end, whichever way they were passed in.
    std::string stored = dir.str() + "\\media\\";
    for (char& c : stored)
        if (c == '/')
            c = '\\';
    ASSERT_EQ(p.GetFolders().at(".lua").size(), 1u);
    EXPECT_EQ(p.GetFolders().at(".lua")[0], stored);
    EXPECT_EQ(p.GetFolders().count(".ogg"), 0u);
    EXPECT_EQ(p.AddFolder(std::string(300, 'x'), ".lua"), 0); // pattern too long for the path buffer
    // Changing the separator also rewrites the folders stored earlier, and Resolve builds its
    // paths with the new one.
    p.SetSeparator('/');
    EXPECT_EQ(p.GetFolders().at(".lua")[0], dir.str() + "/media/");
    EXPECT_EQ(p.Resolve("a.lua"), dir.str() + "/media/a.lua");
    p.Clear();
    EXPECT_TRUE(p.GetFolders().empty());
}

TEST(FolderProvider, ResolveRules) {
    thvtest::TempDir dir;
    const auto root = dir.path();
    WriteFile(root / "data" / "a" / "b.tml", "nested");
    WriteFile(root / "data" / "c.tml", "tml");
    WriteFile(root / "data" / "..c.tml", "dots");
    WriteFile(root / "all" / "README", "plain");
    WriteFile(root / "all" / "d.TML", "upper");
    WriteFile(root / "all" / "c.tml", "second");
    // A directory whose name looks like a file with the registered extension.
    std::filesystem::create_directories(root / "data" / "dir.tml");
    CFolderProvider p;
    ASSERT_EQ(p.AddFolder(dir.str() + "/data", ".tml"), 1);
    ASSERT_EQ(p.AddFolder(dir.str() + "/all", "*"), 1);
    const std::string data = (root / "data").string();
    const std::string all = (root / "all").string();
    struct Case {
        std::string name;
        std::string path; // empty: not resolved
    };
    // "c.tml" exists in both folders, and the one registered for ".tml" wins over the one for "*".
    // Several refused names would lead to an existing file, such as "a/../c.tml", so it is the
    // form of the name that rules them out. In "..c.tml" the dots are only part of a file name, so
    // it is accepted.
    const Case cases[] = {
        {"a/b.tml", data + "\\a\\b.tml"},
        {"c.tml", data + "\\c.tml"},   // the extension's folders come first
        {"README", all + "\\README"},  // no extension: only the folders of "*"
        {"d.TML", all + "\\d.TML"},    // extensions match by case
        {"dir.tml", ""},               // a directory is not a file
        {"none.tml", ""},
        // Names from scripts and saves never leave the folders.
        {"..\\data\\c.tml", ""},
        {"a/../c.tml", ""},
        {"a\\..", ""},
        {data + "\\c.tml", ""},
        {"C:\\c.tml", ""},
        {"\\c.tml", ""},
        {"..c.tml", data + "\\..c.tml"}, // an ordinary name
    };
    for (const Case& c : cases) {
        // The expected paths may contain the platform's own slashes, while Resolve answers with
        // backslashes as long as no other separator is set.
        std::string expected = c.path;
        for (char& ch : expected)
            if (ch == '/')
                ch = '\\';
        EXPECT_EQ(p.Resolve(c.name), expected) << c.name;
        StreamRef s = p.Open(c.name);
        // Open has to agree with Resolve: a stream is returned exactly for the names that have a
        // path.
        EXPECT_EQ(static_cast<bool>(s), !c.path.empty()) << c.name;
    }
    EXPECT_EQ(ReadAll(p.Open("a\\b.tml")), "nested");
}
