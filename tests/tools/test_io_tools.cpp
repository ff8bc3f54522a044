/*
 * Checks the media tools from outside: each test writes small sources into its own temp folder,
 * runs a built tool on them, then reads the result back with the game's own loaders or compares
 * raw bytes. Tables are loaded as undecoded records, so expected bytes are spelled out in the
 * tests. Rebuilding from a dump must give the identical file, and wrong input must fail with a
 * message that names the cause. The SampleMedia tests run no tool; they hold the shipped sample
 * archives, sounds and music to the same loaders.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/io/archive.h"
#include "framework/io/file_stream.h"
#include "framework/io/table_file.h"
#include "framework/sound/sound_file_info.h"
#include "platform/win32/module.h"
#include "tests/support/test_support.h"
#include "tests/support/tool_run.h"

using namespace bren;
namespace fs = std::filesystem;

namespace {

// Creates missing parent folders and replaces an existing file. The stream closes on return, so a
// tool started next sees all the bytes.
void Write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that can't be opened reads as an empty string, so comparing two results only proves
// something when one of them is known to exist.
std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

using thvtest::RunTool;
using thvtest::ToolRun;

// The markers keep a missing entry and a failed read apart from an entry that is really empty,
// which gives "". An empty stream is never read from.
std::string ReadAll(const StreamRef& s) {
    if (!s)
        return "<none>";
    std::string out(s->GetSize(), '\0');
    if (!out.empty() && !s->Read(out.data(), static_cast<DWORD>(out.size())))
        return "<short>";
    return out;
}

// Repeatable test data that mixes content that packs well with content that doesn't: bytes 0 to 99
// are noise from a generator seeded with `seed`, 100 to 199 cycle through a to e, 200 to 299 are
// noise again. The same length and seed give the same bytes on every run.
std::string Mixed(std::size_t n, unsigned seed) {
    std::string s(n, '\0');
    std::uint32_t x = seed;
    for (std::size_t i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        s[i] = (i / 100) % 2 ? static_cast<char>('a' + i % 5) : static_cast<char>(x >> 24);
    }
    return s;
}

// Keys and records of any layout kept as raw bytes.
class RawTable : public CKeyedTable {
public:
    // Chooses how ReadKey takes keys: as length-prefixed text, or as 32-bit numbers. A table with
    // u8 keys fits neither mode.
    explicit RawTable(bool stringKeys) : stringKeys_(stringKeys) {}
    void Reset() override {
        Clear();
        keys.clear();
        records.clear();
    }
    // Keeps both arrays as long as the base's table, since ReadKey and ParseRecord index them
    // without a check.
    void Resize(std::int32_t n) override {
        CKeyedTable::Resize(n);
        keys.resize(static_cast<std::size_t>(n));
        records.resize(static_cast<std::size_t>(n));
    }
    bool ReadKey(CStream& s, std::int32_t i) override {
        if (stringKeys_)
            return s.ReadString8(keys[static_cast<std::size_t>(i)], 255);
        DWORD v;
        if (!s.ReadU32(v))
            return false;
        // Numbers are kept as unsigned decimal text, so both modes share one key array; an i32 key
        // of -1 would show as 4294967295.
        keys[static_cast<std::size_t>(i)] = std::to_string(v);
        return true;
    }
    // Takes the whole stream as one record, whatever its fields, so the tests can compare exact
    // bytes, length prefixes and closing zeros included. An empty record succeeds without a read.
    bool ParseRecord(CStream& s, std::int32_t i) override {
        std::string& r = records[static_cast<std::size_t>(i)];
        r.assign(static_cast<std::size_t>(s.GetSize()), '\0');
        return r.empty() || s.Read(r.data(), static_cast<DWORD>(r.size()));
    }
    std::vector<std::string> keys, records;

private:
    bool stringKeys_;
};

} // namespace

// Packs the same five files once per codec and opens them through CArchive. The set covers a
// subfolder, a name without extension, an empty file and short noise.
TEST(Crpack, PackedFilesReadBackByteExact) {
    thvtest::TempDir dir;
    // The inputs have a subfolder of their own because the archives and the captured tool output
    // land in the temp folder itself; packing that would add entries.
    const fs::path in = dir.path() / "in";
    const std::vector<std::pair<std::string, std::string>> files = {
        {"script.lua", Mixed(5000, 1)},
        {"sub/table.tbl", Mixed(70000, 2)},
        {"README", "no extension"},
        {"empty.txt", ""},
        {"noise.bin", Mixed(100, 3)},
    };
    for (const auto& [name, bytes] : files)
        Write(in / name, bytes);
    for (const char* codec : {"plain", "bren", "zlib", "auto"}) {
        const std::string archivePath = (dir.path() / (std::string(codec) + ".cr")).string();
        const ToolRun r = RunTool(dir, "crpack", {"pack", archivePath, "--codec", codec, in.string()});
        ASSERT_EQ(r.code, 0) << codec << ": " << r.err;
        CArchive archive;
        ASSERT_TRUE(archive.Load(archivePath)) << codec;
        // Entries are found by bare file name: sub/table.tbl is opened as table.tbl.
        for (const auto& [name, bytes] : files)
            EXPECT_EQ(ReadAll(archive.Open(fs::path(name).filename().string())), bytes) << codec << " " << name;
        EXPECT_EQ(archive.GetIndex().size(), 5u) << codec;
    }
    // The listing names every entry with its codec.
    const ToolRun list = RunTool(dir, "crpack", {"list", (dir.path() / "bren.cr").string()});
    ASSERT_EQ(list.code, 0);
    // The listing splits a name into extension and stem. The script's 5000 bytes are listed as
    // 5005 under this codec.
    EXPECT_NE(list.out.find(".lua\tscript\tbren\t5005\t"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find(".\tREADME\tbren\t"), std::string::npos) << list.out;
    // The empty file is listed as plain with size 0 although the archive was packed with --codec
    // bren.
    EXPECT_NE(list.out.find(".txt\tempty\tplain\t0\t"), std::string::npos) << list.out;
}

// Inputs may be single files as well as folders. Failures over the inputs or the archive exit with
// 1, an unknown codec name with 2.
TEST(Crpack, ListOfFilesAndErrors) {
    thvtest::TempDir dir;
    Write(dir.path() / "a" / "x.lua", "one");
    Write(dir.path() / "b" / "x.lua", "two");
    Write(dir.path() / "b" / "y.lua", "three");
    const std::string out = (dir.path() / "out.cr").string();
    const ToolRun ok = RunTool(dir, "crpack", {"pack", out, (dir.path() / "a" / "x.lua").string(),
                                           (dir.path() / "b" / "y.lua").string()});
    ASSERT_EQ(ok.code, 0) << ok.err;
    CArchive archive;
    ASSERT_TRUE(archive.Load(out));
    EXPECT_EQ(ReadAll(archive.Open("x.lua")), "one");
    EXPECT_EQ(ReadAll(archive.Open("y.lua")), "three");

    // Folders drop out of entry names, so a/x.lua and b/x.lua collide, and the tool must refuse
    // instead of letting one replace the other.
    const ToolRun twice = RunTool(dir, "crpack", {"pack", out, (dir.path() / "a").string(), (dir.path() / "b").string()});
    EXPECT_EQ(twice.code, 1);
    EXPECT_NE(twice.err.find("two inputs give the entry x.lua"), std::string::npos) << twice.err;
    const ToolRun missing = RunTool(dir, "crpack", {"pack", out, (dir.path() / "nothing").string()});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("no such file or folder"), std::string::npos);
    EXPECT_EQ(RunTool(dir, "crpack", {"pack", out, "--codec", "lzma", (dir.path() / "a").string()}).code, 2);
    Write(dir.path() / "bad.cr", "not an archive");
    EXPECT_EQ(RunTool(dir, "crpack", {"list", (dir.path() / "bad.cr").string()}).code, 1);
}

// Follows string records from UTF-8 source to table bytes: the rows are given out of order, `sort`
// puts them in key order, a written \t becomes a real tab, and text is stored in CP932.
TEST(Tbltool, StringTableIsSortedAndReadsBack) {
    thvtest::TempDir dir;
    const std::string long1000(1000, 'y');
    Write(dir.path() / "string.tbl.txt",
          "# comment\nkey str8\nrecord str32\nsort\ndata\n"
          "ZETA\tlast\\tone\n"
          "ALPHA\t\xE6\x97\xA5\xE6\x9C\xAC\n" // UTF-8 source text
          "MID\t" + long1000 + "\n"
          "EMPTY\t\n");
    const std::string tbl = (dir.path() / "string.tbl").string();
    const ToolRun r = RunTool(dir, "tbltool", {"build", (dir.path() / "string.tbl.txt").string(), tbl});
    ASSERT_EQ(r.code, 0) << r.err;

    RawTable t(true);
    ASSERT_TRUE(t.Load(OpenFileForReading(tbl)));
    EXPECT_EQ(t.GetFlags(), 1);
    EXPECT_EQ(t.keys, (std::vector<std::string>{"ALPHA", "EMPTY", "MID", "ZETA"}));
    ASSERT_TRUE(t.LoadAll());
    // Builds the expected str32 field: a little-endian 32-bit length that counts the closing zero,
    // the text, then the zero. Empty text gives 01 00 00 00 00; the 1000 letters get the length
    // 1001, E9 03 00 00.
    auto str32 = [](const std::string& text) {
        std::string r;
        const std::uint32_t n = static_cast<std::uint32_t>(text.size() + 1);
        for (int i = 0; i < 4; ++i)
            r.push_back(static_cast<char>(n >> (8 * i)));
        return r + text + std::string(1, '\0');
    };
    EXPECT_EQ(t.records[0], str32("\x93\xFA\x96\x7B")); // CP932 in the table
    EXPECT_EQ(t.records[1], str32(""));
    EXPECT_EQ(t.records[2], str32(long1000));
    EXPECT_EQ(t.records[3], str32("last\tone"));
    // Reading one record by index must give the same bytes as LoadAll did.
    for (std::int32_t i = 0; i < 4; ++i) {
        ByteArray b = t.ReadRecord(i);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.get()), b.size()), t.records[static_cast<std::size_t>(i)]);
    }

    // A dump builds the same file again.
    const ToolRun dump = RunTool(dir, "tbltool", {"dump", tbl, "--key", "str8", "--record", "str32", "--flags"});
    ASSERT_EQ(dump.code, 0) << dump.err;
    // With --flags the dump opens with one header line. It has to stand before `data` and the rows
    // after it, so the dump is cut at its first line feed. No `sort` is needed, as the rows
    // already come in key order.
    Write(dir.path() / "again.txt", "key str8\nrecord str32\n" + dump.out.substr(0, dump.out.find('\n') + 1) + "data\n" +
                                        dump.out.substr(dump.out.find('\n') + 1));
    const std::string again = (dir.path() / "again.tbl").string();
    ASSERT_EQ(RunTool(dir, "tbltool", {"build", (dir.path() / "again.txt").string(), again}).code, 0);
    EXPECT_EQ(Read(again), Read(tbl));
}

// Uses the extremes of the number types and a key in hex: 0x10 is stored as 16. Without `sort`, 20
// stays ahead of 16.
TEST(Tbltool, NumberKeysEveryFieldTypeAndEmptyTable) {
    thvtest::TempDir dir;
    Write(dir.path() / "n.txt",
          "flags 7\nkey u32\nrecord u8 u16 u32 i32 f32 str8 str16 str32\ndata\n"
          "20\t255\t65535\t4294967295\t-2147483648\t1.5\ta\tbb\tccc\n"
          "0x10\t0\t0\t0\t0\t0\t\t\t\n");
    const std::string tbl = (dir.path() / "n.tbl").string();
    const ToolRun r = RunTool(dir, "tbltool", {"build", (dir.path() / "n.txt").string(), tbl});
    ASSERT_EQ(r.code, 0) << r.err;
    RawTable t(false);
    ASSERT_TRUE(t.Load(OpenFileForReading(tbl)));
    EXPECT_EQ(t.GetFlags(), 7);
    EXPECT_EQ(t.keys, (std::vector<std::string>{"20", "16"})); // unsorted: source order
    ASSERT_TRUE(t.LoadAll());
    // The fields lie packed with no padding, little-endian, 31 bytes in all. 1.5 is 00 00 C0 3F;
    // "a" as str8 is 02, the letter and a zero, so the count includes the zero. The literal is
    // split so that a hex escape can't swallow a following letter such as a, and its length is
    // given because it contains zeros.
    EXPECT_EQ(t.records[0], std::string("\xFF" "\xFF\xFF" "\xFF\xFF\xFF\xFF" "\x00\x00\x00\x80" "\x00\x00\xC0\x3F"
                                        "\x02" "a\0" "\x03\x00" "bb\0" "\x04\x00\x00\x00" "ccc\0",
                                        1 + 2 + 4 + 4 + 4 + 3 + 5 + 8));

    Write(dir.path() / "e.txt", "key u32\nrecord u8\ndata\n");
    const std::string empty = (dir.path() / "e.tbl").string();
    ASSERT_EQ(RunTool(dir, "tbltool", {"build", (dir.path() / "e.txt").string(), empty}).code, 0);
    // A table without rows is just these 13 bytes. It must load and count as complete with no
    // LoadAll.
    EXPECT_EQ(Read(empty), std::string("tbl\0\x01\0\0\0\0\0\0\0\0", 13));
    RawTable e(false);
    ASSERT_TRUE(e.Load(OpenFileForReading(empty)));
    EXPECT_TRUE(e.IsComplete());
}

// Checks u8 keys through the dump. 7 must come before 200: compared as signed bytes, 200 would be
// -56 and sort first.
TEST(Tbltool, ByteKeysSmallSignedFieldsAndChunksRebuildFromTheirDump) {
    thvtest::TempDir dir;
    Write(dir.path() / "s.txt", "key u8\nrecord i8 i16 chunk\nsort\ndata\n"
                                "200\t-3\t-32768\treturn 1\n"
                                "7\t127\t32767\t\n");
    const std::string tbl = (dir.path() / "s.tbl").string();
    const ToolRun r = RunTool(dir, "tbltool", {"build", (dir.path() / "s.txt").string(), tbl});
    ASSERT_EQ(r.code, 0) << r.err;
    const ToolRun dump = RunTool(dir, "tbltool", {"dump", tbl, "--key", "u8", "--record", "i8", "i16", "chunk"});
    ASSERT_EQ(dump.code, 0) << dump.err;
    // Sorted by key; the compiled chunk prints as the Base64 of a Lua 5.1 binary chunk.
    ASSERT_EQ(dump.out.rfind("7\t127\t32767\t\n200\t-3\t-32768\tG0x1", 0), 0u) << dump.out;
    // Here a chunk field holds Base64 instead of source, and building it must restore the same
    // compiled bytes.
    Write(dir.path() / "again.txt", "key u8\nrecord i8 i16 chunk\ndata\n" + dump.out);
    const std::string again = (dir.path() / "again.tbl").string();
    ASSERT_EQ(RunTool(dir, "tbltool", {"build", (dir.path() / "again.txt").string(), again}).code, 0);
    EXPECT_EQ(Read(again), Read(tbl));
}

// A charN field always takes N bytes, filled up with zeros and without a length. So "Slime" in
// char20 is 5 letters and 15 zeros, and each record here is 4 + 20 + 1 = 25 bytes.
TEST(Tbltool, FixedTextsFillTheirWidthAndRebuildFromTheirDump) {
    thvtest::TempDir dir;
    Write(dir.path() / "f.txt", "key i32\nrecord char4 char20 u8\nsort\ndata\n"
                                "5\tabcd\tSlime\t1\n"
                                "-1\t\t\xE6\x97\xA5\t2\n");
    const std::string tbl = (dir.path() / "f.tbl").string();
    const ToolRun r = RunTool(dir, "tbltool", {"build", (dir.path() / "f.txt").string(), tbl});
    ASSERT_EQ(r.code, 0) << r.err;
    RawTable t(false);
    ASSERT_TRUE(t.Load(OpenFileForReading(tbl)));
    ASSERT_TRUE(t.LoadAll());
    // Signed keys sort below zero first; a text of the full width keeps no zero byte.
    EXPECT_EQ(t.records[0], std::string(4, '\0') + "\x93\xFA" + std::string(18, '\0') + "\x02");
    EXPECT_EQ(t.records[1], "abcd" + std::string("Slime") + std::string(15, '\0') + "\x01");
    const ToolRun dump = RunTool(dir, "tbltool", {"dump", tbl, "--key", "i32", "--record", "char4", "char20", "u8"});
    ASSERT_EQ(dump.code, 0) << dump.err;
    EXPECT_EQ(dump.out, "-1\t\t\xE6\x97\xA5\t2\n5\tabcd\tSlime\t1\n");
    Write(dir.path() / "again.txt", "key i32\nrecord char4 char20 u8\ndata\n" + dump.out);
    const std::string again = (dir.path() / "again.tbl").string();
    ASSERT_EQ(RunTool(dir, "tbltool", {"build", (dir.path() / "again.txt").string(), again}).code, 0);
    EXPECT_EQ(Read(again), Read(tbl));
}

// Each case is a whole source with one mistake, mostly just past a limit: 256 for u8, 128 for i8,
// -32769 for i16. For str8, 255 letters are already too long, since the closing zero makes 256 and
// the length byte ends at 255.
TEST(Tbltool, SourceErrorsNameTheLine) {
    thvtest::TempDir dir;
    struct Case {
        std::string source, error;
    };
    const std::vector<Case> cases = {
        {"key u32\nrecord u8\ndata\n1\n", ":4: expected 2 fields, found 1"},
        {"key u32\nrecord u8\ndata\n1\t256\n", ":4: not a u8: 256"},
        {"key u32\nrecord char3\ndata\n1\tabcd\n", ":4: text too long for char3"},
        {"key u32\nrecord char0\ndata\n", ":2: unknown type char0"},
        {"key u32\nrecord char256\ndata\n", ":2: unknown type char256"},
        {"key u32\nrecord u8\ndata\n-1\t2\n", ":4: not a u32: -1"},
        {"key str8\nrecord u8\ndata\n" + std::string(255, 'k') + "\t1\n", ":4: text too long for str8"},
        {"key str8\nrecord str32\ndata\nK\tbad\\q\n", ":4: bad escape in field 2"},
        {"key f32\n", ":1: a key is u8, u32, i32 or str8"},
        {"key u8\nrecord u8\ndata\n256\t1\n", ":4: not a u8: 256"},
        {"key u32\nrecord i8\ndata\n1\t128\n", ":4: not a i8: 128"},
        {"key u32\nrecord i16\ndata\n1\t-32769\n", ":4: not a i16: -32769"},
        {"key u32\nrecord chunk\ndata\n1\treturn (\n", ":4: not Lua source: return ("},
        {"record blob\n", ":1: unknown type blob"},
        {"record u8\ndata\n", ":2: no key line before data"},
        {"something\n", ":1: unknown line: something"},
    };
    for (const Case& c : cases) {
        Write(dir.path() / "bad.txt", c.source);
        const ToolRun r = RunTool(dir, "tbltool", {"build", (dir.path() / "bad.txt").string(), (dir.path() / "bad.tbl").string()});
        EXPECT_EQ(r.code, 1) << c.error;
        // The expected text starts at the colon after the source's path, so the temp folder's name
        // doesn't matter.
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    }
}

TEST(SampleMedia, ArchivesAndStringTable) {
    const fs::path cr = thvtest::SampleMedia() / "cr";
    for (const char* name : {"hro", "enm", "map", "eft", "a", "b", "c", "d", "se"}) {
        CArchive archive;
        EXPECT_TRUE(archive.Load((cr / (std::string(name) + ".cr")).string())) << name;
    }
    CArchive a;
    ASSERT_TRUE(a.Load((cr / "a.cr").string()));
    RawTable strings(true);
    ASSERT_TRUE(strings.Load(a.Open("string.tbl")));
    ASSERT_TRUE(strings.LoadAll());
    ASSERT_FALSE(strings.keys.empty());
    // Strictly less, so a duplicate key fails as well as a wrong order.
    for (std::size_t i = 1; i < strings.keys.size(); ++i)
        EXPECT_LT(strings.keys[i - 1], strings.keys[i]);
}

// The chunk ids of a RIFF WAVE file in order, walked by their stated sizes.
std::vector<std::string> ChunkIds(const std::string& wav) {
    std::vector<std::string> ids;
    // Skips the 12 bytes of RIFF, size and WAVE, and stops when fewer than 8 bytes remain for a
    // chunk header.
    for (std::size_t at = 12; at + 8 <= wav.size();) {
        ids.push_back(wav.substr(at, 4));
        const std::uint32_t n = static_cast<std::uint8_t>(wav[at + 4]) | static_cast<std::uint8_t>(wav[at + 5]) << 8 |
                                static_cast<std::uint8_t>(wav[at + 6]) << 16 |
                                static_cast<std::uint32_t>(static_cast<std::uint8_t>(wav[at + 7])) << 24;
        // Chunks start at even offsets, but the stated size leaves out the pad byte: a data chunk
        // of 2205 bytes moves on by 8 + 2205 + 1 = 2214.
        at += 8 + n + (n % 2);
    }
    return ids;
}

// The sizes follow from the sources: 0.1 s at 22050 one-byte frames is 2205 bytes. At 11025 Hz,
// 0.1 s is 1102.5 frames, which become 1103 of 4 bytes, 4412 in all; the noise starts at 0 and
// ends inside the tone, so it adds no length.
TEST(Wavtool, LayoutsTheGameMeetsAndSourceErrors) {
    thvtest::TempDir dir;
    const struct {
        const char* source;
        std::vector<std::string> ids;
        std::size_t dataBytes;
    } cases[] = {
        {"format 22050 1 8\ntone 0.1 440 0.5\n", {"fmt ", "data"}, 2205},
        {"format 11025 2 16\nfmt-size 40\nfact\nchunk LIST between INFOtext\ntone 0.1 440 0.5\nnoise 0.05 0.2 at=0\n",
         {"fmt ", "fact", "LIST", "data"}, 4412},
        {"data-first\nchunk LIST before ab\nsilence 0.01\n", {"LIST", "data", "fmt "}, 441},
    };
    for (const auto& c : cases) {
        Write(dir.path() / "s.txt", c.source);
        ASSERT_EQ(RunTool(dir, "wavtool", {(dir.path() / "s.txt").string(), (dir.path() / "o.wav").string()}).code, 0)
            << c.source;
        const std::string wav = Read(dir.path() / "o.wav");
        EXPECT_EQ(ChunkIds(wav), c.ids) << c.source;
        CSoundFileInfo info;
        const bool wave = info.ProbeWave(StreamRef(new CMemoryStream(wav.data(), DWORD(wav.size()), STREAM_GENERIC_READ,
                                                                     GROWTH_FIXED)));
        // For the layout with data ahead of fmt, only the chunk order is checked.
        if (c.ids.back() == "data") {
            EXPECT_TRUE(wave);
            EXPECT_EQ(info.kind, SoundFileKind::Wave) << c.source;
            EXPECT_EQ(info.dataBytes, c.dataBytes) << c.source;
        }
    }
    Write(dir.path() / "bad.txt", "format 22050 1 8\ntone 0.1 x 0.5\n");
    const ToolRun bad = RunTool(dir, "wavtool", {(dir.path() / "bad.txt").string(), (dir.path() / "bad.wav").string()});
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.err.find("bad.txt:2: bad hz \"x\""), std::string::npos) << bad.err;
    // A source error must not leave an output file behind.
    EXPECT_FALSE(fs::exists(dir.path() / "bad.wav"));
}

// Ties the effect table to its archive: each record holds a name, and name.wav must open beside
// the table and probe as a wave with more than 200 bytes of sound.
TEST(SampleMedia, EveryEffectOfTheBankIsAWaveInItsArchive) {
    CArchive se;
    ASSERT_TRUE(se.Load((thvtest::SampleMedia() / "cr" / "se.cr").string()));
    RawTable table(false);
    ASSERT_TRUE(table.Load(se.Open("se.tbl")));
    ASSERT_TRUE(table.LoadAll());
    EXPECT_GE(table.keys.size(), 11u);
    for (std::size_t i = 0; i < table.keys.size(); ++i) {
        const std::string& r = table.records[i];
        // Four length bytes and the closing zero make 5, so this demands a name of at least one
        // letter and keeps the subtraction below from wrapping. For "hit" the record has 8 bytes
        // and the name is the 3 from offset 4.
        ASSERT_GT(r.size(), 5u);
        const std::string name = r.substr(4, r.size() - 5); // u32 length, text, zero
        StreamRef file = se.Open(name + ".wav");
        ASSERT_TRUE(file) << table.keys[i] << " " << name;
        CSoundFileInfo info;
        EXPECT_TRUE(info.ProbeWave(file)) << name;
        EXPECT_EQ(info.kind, SoundFileKind::Wave) << name;
        EXPECT_GT(info.dataBytes, 200u) << name;
    }
}

namespace {

// Frames of decoded 16-bit stereo PCM of an Ogg file; -1 when it does not probe as Ogg Vorbis.
std::int64_t OggFrames(const std::string& bytes) {
    CSoundFileInfo info;
    if (!info.ProbeOgg(StreamRef(new CMemoryStream(bytes.data(), DWORD(bytes.size()), STREAM_GENERIC_READ, GROWTH_FIXED))))
        return -1;
    return info.dataBytes / 4;
}

} // namespace

// Intro and main section go to separate files, the intro's with an underscore before the name. A
// section lasts as long as its longest voice: in main the lead has 2 + 0.5 + 0.5 = 3 beats and the
// drum 4, so 4 count.
TEST(Oggtone, MusicRendersTheIntroBesideTheLoopAndNamesBadLines) {
    thvtest::TempDir dir;
    Write(dir.path() / "s.txt", "rate 22050\ntempo 120\nvoice lead square 0.2 decay=0.2\nvoice d kick 0.5\n"
                                "section intro\nlead A4:0.5*3\nsection main\nlead C5+E5:2 r:0.5 G4:0.5\nd x*4\n");
    const std::string out = (dir.path() / "song.ogg").string();
    ASSERT_EQ(RunTool(dir, "oggtone", {"music", (dir.path() / "s.txt").string(), out}).code, 0);
    const std::string song = Read(out);
    // At tempo 120 a beat is 0.5 s, or 11025 frames at rate 22050. Four beats make 44100; the
    // intro's 3 x 0.5 beats are rounded up to 2, which make 22050.
    EXPECT_EQ(OggFrames(song), 44100);                                  // 4 beats at 120 per minute
    EXPECT_EQ(OggFrames(Read(dir.path() / "_song.ogg")), 22050);       // 1.5 beats, to a whole beat
    ASSERT_EQ(RunTool(dir, "oggtone", {"music", (dir.path() / "s.txt").string(), out}).code, 0);
    EXPECT_EQ(Read(out), song); // reproducible

    Write(dir.path() / "loop.txt", "voice v sine 0.3\nsection main\nv A4:8\n");
    const std::string loop = (dir.path() / "loop.ogg").string();
    ASSERT_EQ(RunTool(dir, "oggtone", {"music", (dir.path() / "loop.txt").string(), loop}).code, 0);
    // With no intro section, no underscore file is written.
    EXPECT_FALSE(fs::exists(dir.path() / "_loop.ogg"));

    Write(dir.path() / "bad.txt", "voice v sine 0.3\nsection main\nv H4\n");
    const ToolRun bad = RunTool(dir, "oggtone", {"music", (dir.path() / "bad.txt").string(), (dir.path() / "b.ogg").string()});
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.err.find("bad.txt:3: not a note: H4"), std::string::npos) << bad.err;
}

TEST(SampleMedia, TheTitleMusicStreamsWithAnIntroAndTheVoicesHaveVariants) {
    // Frames times 4 gives the decoded size in bytes, so the music needs at least 131072 frames. A
    // file that doesn't probe yields -1 and fails both checks.
    EXPECT_GE(OggFrames(Read(thvtest::SampleMedia() / "bgm" / "title.ogg")) * 4, 524288);
    EXPECT_GT(OggFrames(Read(thvtest::SampleMedia() / "bgm" / "_title.ogg")), 0);
    // Each hero a user can play has a voice archive of its own.
    for (const std::string set : {"001", "002"}) {
        CArchive vo;
        ASSERT_TRUE(vo.Load((thvtest::SampleMedia() / "cr" / ("vo" + set + ".cr")).string())) << set;
        // Every set needs the same five names behind its own prefix, such as 001_hurt.wav, and a
        // table named after the archive.
        for (const char* name : {"attack1.wav", "attack2.wav", "attack3.wav", "hurt.wav", "cheer.wav"})
            EXPECT_TRUE(vo.Open(set + "_" + name)) << set << "_" << name;
        EXPECT_TRUE(vo.Open("vo" + set + ".tbl")) << set;
    }
}
