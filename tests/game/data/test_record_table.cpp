/*
 * Tests the generic record table with a tiny record type: opening a file reads its keys, Find
 * searches them and parses a record on first use, and LoadAll parses the rest. Most tests build a
 * table file, open it through OpenTable and compare the records and counters. A global count of
 * Parse calls shows when records are really read. Damaged files written byte by byte check what
 * stays usable after a failure and what is logged.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/exception.h"
#include "game/data/record_table.h"
#include "game/resource/media.h"
#include "tests/framework/io/table_test_util.h"
#include "tests/game/data/tables_fixture.h"

namespace {

int g_parses = 0;

// A record of any key kind with one 32-bit value; counts its parses.
template <typename K>
struct Rec {
    // Parse leaves the key alone; the table fills it in from the key part of the file.
    K key{};
    std::uint32_t value = 0;
    bool Parse(bren::CStream& s)
    {
        // Counted before the read, so a failed attempt counts as well.
        ++g_parses;
        DWORD v = 0;
        if (!s.ReadU32(v))
            return false;
        value = v;
        return true;
    }
};

// The member pointer tells the table which field of the record holds the key.
template <typename K>
using Table = thv::CRecordTable<Rec<K>, &Rec<K>::key>;

class RecordTableTest : public tablestest::TablesTest {
protected:
    // The counter is global and outlives a test, so it is cleared before each one.
    void SetUp() override
    {
        TablesTest::SetUp();
        g_parses = 0;
    }

    // Builds "name" with the key type and rows "key<TAB>value".
    void BuildRows(const std::string& name, const std::string& keyType, const std::string& rows,
                   const std::string& extra = "")
    {
        // The "sort" line lets the tests give rows in any order, although the search needs them
        // sorted. The extra text goes in before the data section.
        Build(name, "key " + keyType + "\nrecord u32\nsort\n" + extra + "data\n" + rows);
    }

    // Looks every key up: the expected value, or nothing for an absent key.
    template <typename K>
    void ExpectFinds(Table<K>& table, const std::vector<std::pair<K, std::optional<std::uint32_t>>>& cases)
    {
        // ASSERT_NE leaves just this helper when it fails: the remaining keys are skipped, but the
        // calling test goes on.
        for (const auto& [key, value] : cases) {
            const Rec<K>* r = table.Find(key);
            if (value) {
                ASSERT_NE(r, nullptr) << ::testing::PrintToString(key);
                EXPECT_EQ(r->value, *value) << ::testing::PrintToString(key);
            } else {
                EXPECT_EQ(r, nullptr) << ::testing::PrintToString(key);
            }
        }
    }
};

TEST_F(RecordTableTest, EachKeyKindFindsSmallestLargestAndNothingBetween)
{
    // tbltool sorts each kind in its own order; the table relies on that order.
    BuildRows("u8.tbl", "u8", "255\t4\n0\t1\n200\t3\n100\t2\n");
    Table<std::uint8_t> u8;
    ASSERT_TRUE(u8.Open(OpenTable("u8.tbl")));
    ExpectFinds<std::uint8_t>(u8, {{0, 1}, {255, 4}, {100, 2}, {200, 3}, {150, {}}, {1, {}}});
    // The order is 0, 100, 200, 255. Taken as a signed byte, 200 would be -56 and stand before 0,
    // and the search would miss it.
    EXPECT_EQ(u8.Records()[2].key, 200); // 200 after 100

    BuildRows("s32.tbl", "i32", "0\t2\n-1\t1\n2147483647\t4\n-2147483648\t0\n7\t3\n");
    Table<std::int32_t> s32;
    ASSERT_TRUE(s32.Open(OpenTable("s32.tbl")));
    ExpectFinds<std::int32_t>(s32, {{INT32_MIN, 0}, {INT32_MAX, 4}, {-1, 1}, {0, 2}, {7, 3}, {3, {}}, {-2, {}}});
    // Signed order puts -2147483648 first and -1 second; compared as unsigned, -1 would come last.
    EXPECT_EQ(s32.Records()[1].key, -1); // -1 before 0

    BuildRows("u32.tbl", "u32", "0\t1\n4294967295\t3\n7\t2\n");
    Table<std::uint32_t> u32;
    ASSERT_TRUE(u32.Open(OpenTable("u32.tbl")));
    ExpectFinds<std::uint32_t>(u32, {{0u, 1}, {0xFFFFFFFFu, 3}, {7u, 2}, {8u, {}}});
    EXPECT_EQ(u32.Records().back().key, 0xFFFFFFFFu); // the pattern of -1 after all

    // Bytes compared unsigned, a prefix before the longer text.
    BuildRows("text.tbl", "str8", "b\t4\n\\xFF\t5\nab\t3\na\t2\n\t1\n", "encoding cp932\n");
    Table<std::string> text;
    ASSERT_TRUE(text.Open(OpenTable("text.tbl")));
    // The byte 0xFF has to sort after "b", which fails if characters are compared as signed. The
    // empty text is a valid key and comes first.
    ExpectFinds<std::string>(text, {{"", 1}, {"\xFF", 5}, {"a", 2}, {"ab", 3}, {"b", 4}, {"aa", {}}, {"B", {}}});
}

TEST_F(RecordTableTest, ZeroEntriesOpenComplete)
{
    BuildRows("none.tbl", "u32", "");
    Table<std::uint32_t> t;
    ASSERT_TRUE(t.Open(OpenTable("none.tbl")));
    EXPECT_EQ(t.Count(), 0);
    // With no entries the loaded count already equals the total, so the table is complete before
    // LoadAll runs.
    EXPECT_TRUE(t.IsComplete());
    EXPECT_EQ(t.Find(0u), nullptr);
    EXPECT_TRUE(t.LoadAll());
}

TEST_F(RecordTableTest, RecordParsedOnceAndLoadAllSkipsTheLoaded)
{
    BuildRows("t.tbl", "u32", "1\t10\n2\t20\n3\t30\n");
    Table<std::uint32_t> t;
    ASSERT_TRUE(t.Open(OpenTable("t.tbl")));
    EXPECT_EQ(g_parses, 0); // opening reads keys only
    Rec<std::uint32_t>* two = t.Find(2u);
    ASSERT_NE(two, nullptr);
    // The second lookup must return the same address without another parse, since callers may hold
    // on to the first pointer.
    EXPECT_EQ(t.Find(2u), two);
    EXPECT_EQ(g_parses, 1);
    EXPECT_EQ(t.GetLoadedCount(), 1);
    EXPECT_FALSE(t.IsComplete());

    two->value = 99; // LoadAll must not parse it again
    ASSERT_TRUE(t.LoadAll());
    // One parse came from the lookup of key 2 and two more from LoadAll for keys 1 and 3.
    EXPECT_EQ(g_parses, 3);
    EXPECT_TRUE(t.IsComplete());
    EXPECT_EQ(t.GetLoadedCount(), 3);
    EXPECT_EQ(t.Find(1u)->value, 10u);
    EXPECT_EQ(t.Find(2u)->value, 99u);
    EXPECT_EQ(t.GetSlot(2), &t.Records()[2]); // the key index points into the records
}

TEST_F(RecordTableTest, ReopeningClearsTheOldEntries)
{
    BuildRows("a.tbl", "u32", "1\t10\n2\t20\n3\t30\n");
    BuildRows("b.tbl", "u32", "5\t50\n");
    Table<std::uint32_t> t;
    ASSERT_TRUE(t.Open(OpenTable("a.tbl")));
    ASSERT_TRUE(t.LoadAll());
    ASSERT_TRUE(t.Open(OpenTable("b.tbl")));
    // Opening another file replaces the entries instead of adding to them, and the loaded count
    // starts again at 0.
    EXPECT_EQ(t.Count(), 1);
    EXPECT_EQ(t.GetLoadedCount(), 0);
    EXPECT_EQ(t.Find(1u), nullptr);
    ASSERT_NE(t.Find(5u), nullptr);
    EXPECT_EQ(t.Find(5u)->value, 50u);
}

TEST_F(RecordTableTest, AfterCloseLoadedRecordsStayAndUnloadedOnesThrowNull)
{
    BuildRows("t.tbl", "u32", "1\t10\n2\t20\n");
    Table<std::uint32_t> t;
    ASSERT_TRUE(t.Open(OpenTable("t.tbl")));
    ASSERT_NE(t.Find(1u), nullptr);
    // The first Close has a stream to release and returns true; the second finds none and returns
    // false.
    EXPECT_TRUE(t.Close());
    EXPECT_FALSE(t.Close());
    EXPECT_EQ(t.Find(1u)->value, 10u);
    // Key 2 is known, but its record was not read before Close, so the lookup needs the stream and
    // throws. Key 1 is answered from memory.
    EXPECT_THROW(t.Find(2u), bren::Common::CNullPointerException);
    EXPECT_THROW(t.LoadAll(), bren::Common::CNullPointerException);

    Table<std::uint32_t> never;
    EXPECT_EQ(never.Find(1u), nullptr); // no keys at all: nothing is read
}

TEST_F(RecordTableTest, FailedOpenEmptiesTheTableAndIsLogged)
{
    // Three entries declared, keys for two: the third key cannot be read.
    Write("tables/cut.tbl", iotest::BuildTable(1, 3, iotest::IntKeys({1, 2}),
                                               {iotest::IntRecord(1, ""), iotest::IntRecord(2, ""), ""}));
    Table<std::uint32_t> t;
    // A file that exists but cannot be read gives false and a log line, while the missing one
    // further down throws.
    EXPECT_FALSE(thv::OpenTableResource("cut.tbl", t));
    EXPECT_EQ(t.Count(), 0);
    EXPECT_TRUE(t.Records().empty());
    EXPECT_EQ(t.Find(1u), nullptr);
    // Key 0 is tried because a leftover record with its default key would match it.
    EXPECT_EQ(t.Find(0u), nullptr);
    EXPECT_EQ(Log(), "Failed Load:cut.tbl\n");

    EXPECT_THROW(thv::OpenTableResource("gone.tbl", t), bren::Common::CException);
    EXPECT_EQ(Log(), "Failed Load:cut.tbl\nNotFound:gone.tbl\n");
}

TEST_F(RecordTableTest, LoadAllReportsItsCodeAndTheFileName)
{
    const std::string keys = iotest::IntKeys({1, 2, 3});
    auto value = [](std::uint32_t v) {
        std::string r;
        iotest::PutU32(r, v);
        return r;
    };
    const std::string good = iotest::BuildTable(1, 3, keys, {value(1), value(2), value(3)});
    // The second record has two bytes where ReadU32 needs four, so loading stops there with one
    // record done.
    const std::string shortRecord = iotest::BuildTable(1, 3, keys, {value(1), "xy", "z"});
    // Cut inside the last record's stored bytes.
    const std::string cut = good.substr(0, good.size() - 3);
    const struct {
        const char* name;
        std::string bytes;
        const char* code;
        std::int32_t loaded;
    } cases[] = {{"short.tbl", shortRecord, "read/p", 1}, {"cut.tbl", cut, "read/z", 2}};
    // Log returns the text gathered so far, so the expected text grows along with the cases.
    std::string log;
    for (const auto& c : cases) {
        Write(std::string("tables/") + c.name, c.bytes);
        Table<std::uint32_t> t;
        // Opening still succeeds because the damage lies in the records and the keys are intact.
        ASSERT_TRUE(t.Open(OpenTable(c.name))) << c.name;
        EXPECT_FALSE(t.LoadAll()) << c.name;
        EXPECT_EQ(t.GetLoadedCount(), c.loaded) << c.name; // the records before stay loaded
        EXPECT_FALSE(t.IsComplete());
        log += std::string(c.code) + "-" + TablePath(c.name) + "\n";
        EXPECT_EQ(Log(), log);
    }
}

} // namespace
