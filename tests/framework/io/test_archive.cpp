/*
 * Exercises CArchive with real files: a test builds archive bytes, the fixture's Write stores them
 * under the log capture's root, and Load and Open read them back, with ReadAll turning a stream
 * into comparable text. Two kinds of trouble are kept apart: a bad header or index makes Load fail
 * and leaves the archive empty, while a bad entry lets Load succeed and shows only when that entry
 * is opened. The fallback folders matter in several tests, since Open turns to them for what the
 * index cannot deliver.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/io/archive.h"
#include "tests/framework/io/io_test_util.h"

using namespace bren;
using iotest::ArchiveEntry;
using iotest::BuildArchive;
using iotest::WriteFile;

namespace {

// A missing stream and a failed read give marker texts instead of an empty string, so a failed
// comparison shows which of the two happened. The stream must stand at its start, because its
// whole size is requested in one read.
std::string ReadAll(const StreamRef& s) {
    if (!s)
        return "<none>";
    std::string out(s->GetSize(), '\0');
    if (!s->Read(out.data(), static_cast<DWORD>(out.size())))
        return "<short>";
    return out;
}

// Byte i is seed + (i * 7) % 23, so seed 'a' starts "ahovf". The pattern shifts with the position,
// so a read from a slightly wrong offset gives different text.
std::string Payload(std::size_t n, char seed) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(seed + (i * 7) % 23);
    return s;
}

// Drops carriage returns, so that the expected texts can be written with '\n' alone.
std::string LogOf(iotest::LogCapture& log) {
    std::string t = log.Text();
    std::string out;
    for (char c : t)
        if (c != '\r')
            out += c;
    return out;
}

} // namespace

class Archive : public ::testing::Test {
protected:
    std::string Write(const std::string& bytes, const std::string& name = "test.cr") {
        const auto path = log_.Root() / name;
        WriteFile(path, bytes);
        return path.string();
    }
    iotest::LogCapture log_;
};

TEST_F(Archive, LoadsAndOpensEachCodec) {
    // The entry with extension "." is the form for a name without one: it is opened below as plain
    // "noext".
    const std::vector<ArchiveEntry> entries = {
        {".lua", "plain", Payload(100, 'a'), CODEC_PLAIN},
        {".lua", "blob", Payload(300, 'b'), CODEC_BREN},
        {".tbl", "packed", Payload(5000, 'c'), CODEC_ZLIB},
        {".", "noext", "no extension", CODEC_PLAIN},
    };
    CArchive archive;
    ASSERT_TRUE(archive.Load(Write(BuildArchive(entries))));
    EXPECT_TRUE(archive.IsLoaded());
    EXPECT_EQ(archive.GetHeaderWord1(), 0x10000u);
    EXPECT_EQ(archive.GetHeaderWord2(), 7u);
    EXPECT_EQ(ReadAll(archive.Open("plain.lua")), Payload(100, 'a'));
    EXPECT_EQ(ReadAll(archive.Open("blob.lua")), Payload(300, 'b'));
    EXPECT_EQ(ReadAll(archive.Open("packed.tbl")), Payload(5000, 'c'));
    EXPECT_EQ(ReadAll(archive.Open("noext")), "no extension");
    // A plain entry is read in place through a sub stream, while a packed one is decoded into
    // memory first.
    EXPECT_EQ(archive.Open("plain.lua")->GetKind(), STREAM_KIND_SUB);
    EXPECT_EQ(archive.Open("packed.tbl")->GetKind(), STREAM_KIND_MEMORY);
    // The stored bytes come back undecoded.
    EXPECT_EQ(ReadAll(archive.OpenStored(".tbl", "packed")), iotest::Deflate(Payload(5000, 'c')));
    EXPECT_FALSE(archive.OpenStored(".tbl", "missing"));
    // An entry inside the archive has no path of its own on disk, so Resolve gives an empty text
    // although Open succeeds.
    EXPECT_EQ(archive.Resolve("plain.lua"), "");
    EXPECT_EQ(LogOf(log_), "");
}

TEST_F(Archive, NameMatchingIgnoresFoldersButNotCase) {
    CArchive archive;
    ASSERT_TRUE(archive.Load(Write(BuildArchive({{".mpml", "m01", "map data"}}))));
    // The folder part is ignored with either kind of slash, and so is a drive letter.
    for (const char* name : {"m01.mpml", "map\\m01.mpml", "c:\\x\\m01.mpml", "map/m01.mpml"})
        EXPECT_EQ(ReadAll(archive.Open(name)), "map data") << name;
    // Name and extension must match exactly: "m01" lacks the extension and "m01.mpm" its last
    // letter.
    for (const char* name : {"M01.mpml", "m01.MPML", "m01", "m01.mpm"})
        EXPECT_FALSE(archive.Open(name)) << name;
}

TEST_F(Archive, RepeatedExtensionAndNameKeepTheLast) {
    // Hand-made index: ".a" twice (the first list is dropped), "x" twice in the second list.
    const std::string data = "111222333";
    auto index = [](std::uint32_t dataStart) {
        // An entry's info is 32 zero bytes followed by size, absolute file offset and codec id, 44
        // bytes in all. Offsets 0, 3 and 6 select "111", "222" and "333" from the data.
        auto info = [&](std::uint32_t offset) {
            std::string r(32, '\0');
            iotest::PutU32(r, 3);
            iotest::PutU32(r, dataStart + offset);
            iotest::PutU32(r, CODEC_PLAIN);
            return r;
        };
        std::string i;
        iotest::PutU32(i, 2);
        iotest::PutString8(i, ".a");
        iotest::PutU32(i, 1);
        iotest::PutString8(i, "y");
        i += info(0);
        iotest::PutString8(i, ".a");
        iotest::PutU32(i, 2);
        iotest::PutString8(i, "x");
        i += info(3);
        iotest::PutString8(i, "x");
        i += info(6);
        return iotest::Blob(i);
    };
    // The blob's size does not depend on the offsets in it.
    const std::string blob = index(16 + static_cast<std::uint32_t>(index(0).size()));
    CArchive archive;
    ASSERT_TRUE(archive.Load(Write(iotest::ArchiveWithIndex(blob, static_cast<std::uint32_t>(blob.size())) + data)));
    EXPECT_EQ(ReadAll(archive.Open("x.a")), "333");
    // "y" stood only in the first ".a" list. The second list replaces the first and is not merged
    // with it, so "y" is gone.
    EXPECT_FALSE(archive.Open("y.a"));
    EXPECT_EQ(archive.GetIndex().at(".a").size(), 1u);
}

TEST_F(Archive, LoadFailuresAreLoggedWithTheirText) {
    const std::string good = BuildArchive({{".lua", "a", "abc"}});
    std::string badBlob = good;
    // The index blob starts at byte 16, after the header, so this changes one bit in its fifth
    // byte.
    badBlob[20] ^= 1;

    std::string shortExt;
    iotest::PutU32(shortExt, 1);
    // Copied while shortExt holds just an extension count of 1 with nothing behind it. The two
    // texts then serve different cases.
    std::string shortInfo = shortExt;
    iotest::PutString8(shortInfo, ".lua");
    iotest::PutU32(shortInfo, 1);
    iotest::PutString8(shortInfo, "a");
    // One byte less than the 44 that an entry's info takes, so its last field is cut.
    shortInfo += std::string(43, '\0');
    std::string hugeCount;
    // Counts that promise far more than the index holds. Load has to fail at the first item that
    // is absent.
    iotest::PutU32(hugeCount, 0xFFFFFFFFu);
    std::string hugeEntries = shortExt;
    iotest::PutString8(hugeEntries, ".lua");
    iotest::PutU32(hugeEntries, 0x7FFFFFFFu);

    // Encodes the damaged index as a correct blob with its true size, so that the checksum passes
    // and the failure comes from reading the fields inside.
    auto withIndex = [](const std::string& decoded) {
        const std::string blob = iotest::Blob(decoded);
        return iotest::ArchiveWithIndex(blob, static_cast<std::uint32_t>(blob.size()));
    };
    struct Case {
        std::string name;
        std::string bytes;
        std::string message;
        bool write = true;
    };
    // The messages follow the stages of Load: header, index bytes, checksum, then the fields of
    // the decoded index. A file of 14 bytes ends inside the 16-byte header, and one of 20 bytes
    // has a header but only 4 bytes of index. An index size of 0, or of 0x80000000, which is
    // negative as a signed 32-bit number, ends in the null pointer message instead.
    const std::vector<Case> cases = {
        {"missing file", "", "Failed Read Header", false},
        {"wrong magic", "CRFX" + good.substr(4), "Failed Read Header"},
        {"short header", good.substr(0, 14), "Failed Read Header"},
        {"index cut", good.substr(0, 20), "Failed Read FileStructure"},
        {"index size beyond file", iotest::ArchiveWithIndex("abcdefgh", 0x7FFFFFF0u), "Failed Read FileStructure"},
        {"index size zero", iotest::ArchiveWithIndex("", 0), "CNullPointerException\r\n"},
        {"index size negative", iotest::ArchiveWithIndex("abcdefgh", 0x80000000u), "CNullPointerException\r\n"},
        {"checksum", badBlob, "file is bad"},
        {"no extension count", withIndex("ab"), "Failed Read ExtNum"},
        {"extension missing", withIndex(shortExt), "Failed Read Ext"},
        {"extension count huge", withIndex(hugeCount), "Failed Read Ext"},
        {"info short", withIndex(shortInfo), "Failed Read Info"},
        {"entry count huge", withIndex(hugeEntries), "Failed Read Info"},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so that the text checked below comes from this load alone.
        iotest::LogCapture log;
        const std::string path = (log.Root() / "bad.cr").string();
        if (c.write)
            WriteFile(path, c.bytes);
        CArchive archive;
        // Registered before the load, because otherwise the check that the folders were cleared
        // would prove nothing.
        archive.GetFallback().AddFolder(log.Root().string(), "*");
        EXPECT_FALSE(archive.Load(path)) << c.name;
        EXPECT_FALSE(archive.IsLoaded()) << c.name;
        EXPECT_TRUE(archive.GetIndex().empty()) << c.name;
        EXPECT_TRUE(archive.GetFallback().GetFolders().empty()) << c.name; // a failed load clears them
        const std::string text = LogOf(log);
        // With start position 0, rfind can match only at the beginning, so this tests that the log
        // starts with the text.
        EXPECT_EQ(text.rfind("exception CatchHandler\n", 0), 0u) << c.name << ": " << text;
        std::string message = c.message;
        // In the log the word "null" follows on the next line, and LogOf has already removed the
        // '\r'.
        if (message == "CNullPointerException\r\n")
            message = "CNullPointerException\nnull";
        EXPECT_NE(text.find("error:" + message + "\n"), std::string::npos) << c.name << ": " << text;
    }
}

TEST_F(Archive, DamagedEntriesReadAsNotFound) {
    const std::string fallbackDir = (log_.Root() / "loose").string();
    for (const char* name : {"beyond.lua", "huge.lua", "codec.lua", "emptyblob.lua", "offset.lua"})
        WriteFile(log_.Root() / "loose" / name, std::string("loose ") + name);
    std::vector<ArchiveEntry> entries = {
        {".lua", "beyond", "abc", CODEC_PLAIN, 1000, 0xFFFFFFFFu},
        {".lua", "huge", "abc", CODEC_ZLIB, 0x7FFFFFFFu, 0xFFFFFFFFu},
        {".lua", "codec", "abc", 0x12345678u},
        {".lua", "emptyblob", "", CODEC_BREN},
        {".lua", "offset", "abc", CODEC_ZLIB, 0xFFFFFFFFu, 0x90000000u},
        {".lua", "nowhere", "abc", CODEC_BREN, 0xFFFFFFFFu, 0x7FFFFF00u},
        {".lua", "good", "fine", CODEC_ZLIB},
    };
    CArchive archive;
    // The damage lies in single entries, so the load succeeds and "good.lua" opens as usual.
    ASSERT_TRUE(archive.Load(Write(BuildArchive(entries))));
    EXPECT_EQ(ReadAll(archive.Open("good.lua")), "fine");
    // From here on a damaged entry is answered by the loose file of the same name.
    ASSERT_EQ(archive.GetFallback().AddFolder(fallbackDir, ".lua"), 1);
    for (const char* name : {"beyond.lua", "huge.lua", "codec.lua", "emptyblob.lua", "offset.lua"})
        EXPECT_EQ(ReadAll(archive.Open(name)), std::string("loose ") + name) << name;
    // This entry is damaged too but has no loose file, so nothing is left to open.
    EXPECT_FALSE(archive.Open("nowhere.lua"));
    // OpenStored does not turn to the folders: "beyond.lua" exists there and is still not found.
    EXPECT_FALSE(archive.OpenStored(".lua", "beyond"));
}

TEST_F(Archive, GarbageZlibEntryIsNotFound) {
    // A zlib entry whose stored bytes are not a zlib stream.
    std::vector<ArchiveEntry> entries = {{".lua", "bad", "abc", CODEC_PLAIN}};
    std::string file = BuildArchive(entries);
    // Patch the codec id inside the index: decode, change, encode again (same size).
    const std::uint32_t indexSize = static_cast<std::uint32_t>(file[12] & 0xFF) | ((file[13] & 0xFF) << 8);
    bren::ByteArray decoded = DecodeBlob(file.data() + 16, indexSize);
    std::string index = iotest::Str(decoded);
    // The codec id is the last field of an entry's info, and this index has one entry, so the id
    // is its last four bytes. The new bytes are CODEC_ZLIB, 0x5A4C4942, low byte first.
    index.replace(index.size() - 4, 4, std::string("\x42\x49\x4C\x5A", 4));
    const std::string blob = iotest::Blob(index);
    // The new blob is as long as the old one, so the index size in the header and the entry's
    // absolute offset stay right.
    file.replace(16, indexSize, blob);
    CArchive archive;
    ASSERT_TRUE(archive.Load(Write(file)));
    // Shows that the patch reached the index. Without this, the failed Open below could have
    // another cause.
    EXPECT_EQ(archive.GetIndex().at(".lua").at("bad").CodecId(), CODEC_ZLIB);
    EXPECT_FALSE(archive.Open("bad.lua"));
}

TEST_F(Archive, PlainEntriesHaveTheirOwnHandles) {
    CArchive archive;
    ASSERT_TRUE(archive.Load(Write(BuildArchive({{".txt", "t", "0123456789"}}))));
    // Two streams on the same entry keep separate positions: after reads of 4 and 2 bytes they
    // stand at 4 and 2, and both reads began at the entry's first byte.
    StreamRef a = archive.Open("t.txt");
    StreamRef b = archive.Open("t.txt");
    char x[4] = {}, y[4] = {};
    ASSERT_TRUE(a->Read(x, 4));
    ASSERT_TRUE(b->Read(y, 2));
    EXPECT_EQ(std::string(x, 4), "0123");
    EXPECT_EQ(std::string(y, 2), "01");
    EXPECT_EQ(a->Tell(), 4u);
    EXPECT_EQ(b->Tell(), 2u);
    archive.Close();
    EXPECT_TRUE(a->Read(x, 4)); // independent of the archive afterwards
    EXPECT_EQ(std::string(x, 4), "4567");
}

TEST_F(Archive, NeverLoadedArchiveServesItsFolders) {
    WriteFile(log_.Root() / "bgm" / "title.ogg", "music");
    CArchive archive;
    ASSERT_EQ(archive.GetFallback().AddFolder((log_.Root() / "bgm").string(), ".ogg"), 1);
    EXPECT_EQ(ReadAll(archive.Open("title.ogg")), "music");
    // A file in a folder does have a path on disk, unlike an entry inside an archive.
    EXPECT_NE(archive.Resolve("title.ogg"), "");
    EXPECT_FALSE(archive.Open("other.ogg"));
    EXPECT_FALSE(archive.MatchesName("x\\title.ogg", true));
    // A later load of another archive, then Close, forgets the folders.
    ASSERT_TRUE(archive.Load(Write(BuildArchive({{".lua", "a", "b"}}))));
    // A successful load keeps the folders registered before it. Only Close, or a failed load,
    // drops them.
    EXPECT_EQ(ReadAll(archive.Open("title.ogg")), "music");
    archive.Close();
    EXPECT_FALSE(archive.Open("title.ogg"));
    // After Close the second header word is 0 again and not the 7 of the loaded file, while the
    // first reads 0x10000.
    EXPECT_EQ(archive.GetHeaderWord1(), 0x10000u);
    EXPECT_EQ(archive.GetHeaderWord2(), 0u);
}

TEST_F(Archive, CodecRegistry) {
    CArchive archive;
    EXPECT_STREQ(archive.FindCodec(CODEC_PLAIN)->GetName(), "plain");
    EXPECT_STREQ(archive.FindCodec(CODEC_BREN)->GetName(), "bren");
    EXPECT_STREQ(archive.FindCodec(CODEC_ZLIB)->GetName(), "zlib");
    EXPECT_FALSE(archive.FindCodec(1));
    CodecRef replacement(new CPlainCodec());
    archive.AddCodec(replacement);
    // The registry goes by the codec's id, so a second codec with the same id takes the place of
    // the first. The pointers are compared because both have the same name.
    EXPECT_EQ(archive.FindCodec(CODEC_PLAIN).get(), replacement.get());
}
