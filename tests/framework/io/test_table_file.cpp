/*
 * Builds small table files in memory, loads them whole, cut or damaged, and checks the records and
 * the reports. Load reads the header and keys; LoadRecord, ReadRecord and LoadAll fetch records
 * later through the stream the table keeps. The damage tests change bytes at offsets worked out
 * from the layout: four magic bytes, one flags byte, the count at 5, the key block size at 9, the
 * key block from 13, four bytes per record offset, then the records behind their sizes. A log
 * capture has to exist before the calls whose reports it compares.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/exception.h"
#include "framework/io/file_stream.h"
#include "tests/framework/io/table_test_util.h"

using namespace bren;
using iotest::BuildTable;
using iotest::IntKeys;
using iotest::IntRecord;
using iotest::IntTable;
using iotest::TextTable;

namespace {

// Callers pass temporaries and read records after those are gone, so the tests rely on the stream
// holding its own copy of the bytes.
StreamRef Memory(const std::string& bytes) {
    return StreamRef(new CMemoryStream(bytes.data(), static_cast<DWORD>(bytes.size()), GENERIC_READ, GROWTH_FIXED));
}

std::string IntTableFile() {
    // Flags 3 and three records; the long and the empty text cover both ends of the record sizes.
    return BuildTable(3, 3, IntKeys({10, 20, 30}),
                      {IntRecord(-1, "ten"), IntRecord(2, std::string(1000, 'x')), IntRecord(3, "")});
}

// Makes the comparison independent of whether the log ends its lines with CR LF or LF.
std::string NoCr(std::string t) {
    std::string out;
    for (char c : t)
        if (c != '\r')
            out += c;
    return out;
}

} // namespace

TEST(TableFile, IntegerKeysOnDemandAndAll) {
    iotest::LogCapture log;
    IntTable t;
    ASSERT_TRUE(t.Open(Memory(IntTableFile())));
    EXPECT_EQ(t.GetFlags(), 3);
    EXPECT_EQ(t.Count(), 3);
    EXPECT_EQ(t.records[2].key, 30u);
    EXPECT_EQ(t.GetSlot(1), &t.records[1]);
    EXPECT_FALSE(t.IsComplete());
    EXPECT_EQ(t.parses, 0);

    // LoadRecord hands back the record's bytes and also fills the slot, so one record is loaded
    // while the other two stay untouched.
    ByteArray b = t.LoadRecord(1);
    ASSERT_TRUE(b);
    EXPECT_TRUE(t.IsLoaded(1));
    EXPECT_EQ(t.GetLoadedCount(), 1);
    EXPECT_EQ(t.records[1].text, std::string(1000, 'x')); // record texts have no maximum
    EXPECT_EQ(t.records[1].value, 2);

    // LoadAll skips record 1 by its size and parses only the others.
    ASSERT_TRUE(t.LoadAll());
    // One parse from LoadRecord and two from LoadAll.
    EXPECT_EQ(t.parses, 3);
    EXPECT_TRUE(t.IsComplete());
    EXPECT_EQ(t.records[0].value, -1);
    EXPECT_EQ(t.records[0].text, "ten");
    EXPECT_EQ(t.records[2].text, "");
    EXPECT_EQ(log.Text(), "");
}

TEST(TableFile, ReadRecordEqualsWhatLoadAllParses) {
    const std::vector<std::string> records = {IntRecord(5, "a"), IntRecord(6, "bb"), IntRecord(7, "ccc")};
    const std::string file = BuildTable(1, 3, IntKeys({1, 2, 3}), records);
    IntTable onDemand;
    ASSERT_TRUE(onDemand.Load(Memory(file)));
    IntTable all;
    ASSERT_TRUE(all.Load(Memory(file)));
    ASSERT_TRUE(all.LoadAll());
    // The raw bytes from one table must equal the input, and so must the bytes rebuilt from the
    // other table's parsed fields: the value as four bytes, then the text behind its 32-bit
    // length.
    for (std::int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(iotest::Str(onDemand.ReadRecord(i)), records[static_cast<std::size_t>(i)]);
        IntTable::Record& r = all.records[static_cast<std::size_t>(i)];
        std::string parsed;
        iotest::PutU32(parsed, static_cast<std::uint32_t>(r.value));
        iotest::PutString32(parsed, r.text);
        EXPECT_EQ(parsed, records[static_cast<std::size_t>(i)]);
    }
    // Indexes outside 0 to 2 give an empty array and raise nothing.
    EXPECT_FALSE(onDemand.ReadRecord(3));
    EXPECT_FALSE(onDemand.ReadRecord(-1));
}

TEST(TableFile, StringKeysAndEmptyTable) {
    std::string keys;
    iotest::PutString8(keys, "ALPHA");
    iotest::PutString8(keys, "BETA");
    std::string r0, r1;
    iotest::PutString32(r0, "first text");
    iotest::PutString32(r1, "second");
    TextTable t;
    ASSERT_TRUE(t.Load(Memory(BuildTable(1, 2, keys, {r0, r1}))));
    EXPECT_EQ(t.records[0].key, "ALPHA");
    EXPECT_EQ(t.records[1].key, "BETA");
    ASSERT_TRUE(t.LoadAll());
    EXPECT_EQ(t.records[0].text, "first text");
    EXPECT_EQ(t.records[1].text, "second");

    TextTable empty;
    ASSERT_TRUE(empty.Load(Memory(BuildTable(0, 0, "", {}))));
    EXPECT_EQ(empty.Count(), 0);
    // With no records there is nothing left to load, so the table is complete before LoadAll.
    EXPECT_TRUE(empty.IsComplete());
    EXPECT_TRUE(empty.LoadAll());
}

TEST(TableFile, HeaderFailuresAreReported) {
    const std::string good = IntTableFile();
    std::string badMagic = good;
    badMagic[3] = 1;
    std::string negative = good;
    negative.replace(5, 4, std::string("\xFF\xFF\xFF\xFF", 4));
    std::string tooMany = good;
    // Low byte first this is 0x10000000 records, far more than the file can hold, so the count
    // itself is refused.
    tooMany.replace(5, 4, std::string("\x00\x00\x00\x10", 4));
    std::string keyBlockHuge = good;
    keyBlockHuge.replace(9, 4, std::string("\x00\x00\x00\x70", 4));
    struct Case {
        std::string name, bytes, log;
    };
    // Some lengths cut inside a field: 7 leaves two of the count's four bytes, 11 two of the key
    // block size, and 16 three bytes of the key block.
    const std::vector<Case> cases = {
        {"short magic", "tb", "read/h-free\n"},
        {"bad magic", badMagic, "bad/h-free\n"},
        {"no flags", good.substr(0, 4), "read/e-free\n"},
        {"no count", good.substr(0, 7), "read/n-free\n"},
        {"no key size", good.substr(0, 11), "read/kbs-free\n"},
        {"cut in key block", good.substr(0, 16), "read/kb-free\n"},
        {"key block size huge", keyBlockHuge, "read/kb-free\n"},
        {"negative count", negative, "read/n-free\n"},
        {"count beyond the file", tooMany, "read/n-free\n"},
    };
    for (const Case& c : cases) {
        iotest::LogCapture log;
        IntTable t;
        EXPECT_FALSE(t.Load(Memory(c.bytes))) << c.name;
        // A failed Load must not keep the stream.
        EXPECT_FALSE(t.GetStream()) << c.name;
        EXPECT_EQ(NoCr(log.Text()), c.log) << c.name;
    }
}

TEST(TableFile, DamagedKeysAndRecords) {
    iotest::LogCapture log;
    // Keys that do not inflate: the first key fails, silently.
    std::string file = IntTableFile();
    file[13] ^= 0x55;
    IntTable t;
    EXPECT_FALSE(t.Load(Memory(file)));
    // Too few keys for the count: the keys read so far stay.
    IntTable shortKeys;
    // The count says 3 but the block has two keys; records[1] keeps its key although Load fails.
    EXPECT_FALSE(shortKeys.Load(Memory(BuildTable(1, 3, IntKeys({1, 2}), {"", "", ""}))));
    EXPECT_EQ(shortKeys.records[1].key, 2u);
    EXPECT_EQ(NoCr(log.Text()), "");

    // A record that does not parse stays unloaded and fails LoadAll with a report.
    IntTable badRecord;
    // Two bytes are too few for the four-byte value a record starts with.
    ASSERT_TRUE(badRecord.Load(Memory(BuildTable(1, 2, IntKeys({1, 2}), {IntRecord(1, "ok"), "xy"}))));
    EXPECT_TRUE(badRecord.LoadRecord(0));
    EXPECT_FALSE(badRecord.LoadRecord(1));
    EXPECT_FALSE(badRecord.IsLoaded(1));
    EXPECT_FALSE(badRecord.LoadAll());
    EXPECT_EQ(NoCr(log.Text()), "read/p-memory\n");
}

TEST(TableFile, DamagedRecordSizesAndOffsets) {
    const std::string good = IntTableFile();
    // Offsets start right after the key block; records follow them.
    const std::uint32_t keySize = static_cast<std::uint8_t>(good[9]) | (static_cast<std::uint8_t>(good[10]) << 8);
    const std::size_t offsets = 13 + keySize;
    // Three offsets of four bytes each make 12.
    const std::size_t firstRecord = offsets + 12;
    struct Case {
        std::string name;
        std::size_t at;
        std::string bytes;
        std::string log;
    };
    // A record starts with its four-byte stored size, and its content follows at + 4. Both
    // 0x7FFFFFFF and 0 are refused as sizes.
    const std::vector<Case> cases = {
        {"record size huge", firstRecord, std::string("\xFF\xFF\xFF\x7F", 4), "read/z-memory\n"},
        {"record size zero", firstRecord, std::string("\0\0\0\0", 4), "read/z-memory\n"},
        {"record bytes garbage", firstRecord + 4, std::string("\0\0\0\0", 4), "read/p-memory\n"},
    };
    for (const Case& c : cases) {
        iotest::LogCapture log;
        std::string file = good;
        file.replace(c.at, c.bytes.size(), c.bytes);
        IntTable t;
        // Load still succeeds because it does not look into the records; the damage shows on the
        // first access.
        ASSERT_TRUE(t.Load(Memory(file))) << c.name;
        EXPECT_FALSE(t.ReadRecord(0)) << c.name;
        EXPECT_FALSE(t.LoadRecord(0)) << c.name;
        EXPECT_FALSE(t.LoadAll()) << c.name;
        EXPECT_EQ(NoCr(log.Text()), c.log) << c.name;
    }
    // An offset outside the file reads as failed.
    std::string file = good;
    // Low byte first this is 0x7FFFFFF0. Records are found through their own offsets, so record 1
    // can still be read.
    file.replace(offsets, 4, std::string("\xF0\xFF\xFF\x7F", 4));
    IntTable t;
    ASSERT_TRUE(t.Load(Memory(file)));
    EXPECT_FALSE(t.ReadRecord(0));
    EXPECT_TRUE(t.ReadRecord(1));
    // A file cut inside the records: LoadAll reports the short size read.
    iotest::LogCapture log;
    IntTable cut;
    // Two of the four size bytes of the first record remain, enough for Load but not for a record.
    ASSERT_TRUE(cut.Load(Memory(good.substr(0, firstRecord + 2))));
    EXPECT_FALSE(cut.LoadAll());
    EXPECT_EQ(NoCr(log.Text()), "read/s-memory\n");
}

TEST(TableFile, NoStreamRaisesNullAndChangesNothing) {
    IntTable t;
    EXPECT_THROW(t.ReadRecord(0), Common::CNullPointerException);
    EXPECT_THROW(t.Load(StreamRef()), Common::CNullPointerException);
    ASSERT_TRUE(t.Load(Memory(IntTableFile())));
    // Closing drops the stream but not the keys or the count, which last until Reset. A second
    // Close finds nothing to close and returns false.
    EXPECT_TRUE(t.Close());
    EXPECT_FALSE(t.Close());
    EXPECT_THROW(t.ReadRecord(0), Common::CNullPointerException);
    EXPECT_THROW(t.LoadRecord(0), Common::CNullPointerException);
    EXPECT_THROW(t.LoadAll(), Common::CNullPointerException);
    EXPECT_EQ(t.Count(), 3);
    EXPECT_EQ(t.GetLoadedCount(), 0);
    t.Reset();
    EXPECT_EQ(t.Count(), 0);
    EXPECT_EQ(t.GetFlags(), 1);
    EXPECT_EQ(t.GetOffsetTablePosition(), -1);
}

TEST(TableFile, ReportsNameTheFileSource) {
    iotest::LogCapture log;
    const std::string path = (log.Root() / "t.tbl").string();
    const std::string good = IntTableFile();
    // Without its last three bytes the file ends inside the last record, so LoadAll fails while
    // record 0 stays readable.
    iotest::WriteFile(path, good.substr(0, good.size() - 3));
    StreamRef file = OpenFileForReading(path);
    ASSERT_TRUE(file);
    IntTable t;
    ASSERT_TRUE(t.Load(file));
    EXPECT_FALSE(t.LoadAll());
    // The report ends in the path for a file stream, where a memory stream gives "memory".
    EXPECT_EQ(NoCr(log.Text()), "read/z-" + path + "\n");
    EXPECT_TRUE(t.LoadRecord(0));
}
