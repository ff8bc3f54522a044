/*
 * Loads experience curves from small tables and checks the array of 100 levels that LoadExpTable
 * fills. A good load replaces the whole array, with kUnreachedLevel where the table lists nothing.
 * A load that throws or returns false must leave the caller's array untouched.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/exception.h"
#include "game/data/exp_table.h"
#include "tests/framework/io/table_test_util.h"
#include "tests/game/data/tables_fixture.h"

namespace {

using thv::kUnreachedLevel;

class ExpTableTest : public tablestest::TablesTest {
protected:
    void Curve(const std::string& name, const std::string& rows)
    {
        Build("exp_" + name + ".tbl", "key u8\nrecord u32\nsort\ndata\n" + rows);
    }
};

TEST_F(ExpTableTest, ListedLevelsFillTheArrayAndTheRestIsNeverReached)
{
    std::string rows;
    for (int level = 1; level <= 50; ++level)
        rows += std::to_string(level) + "\t" + std::to_string(level * 100) + "\n";
    rows += "100\t5\n255\t6\n"; // no place in the array
    Curve("hero", rows);
    std::vector<std::int32_t> levels;
    ASSERT_TRUE(thv::LoadExpTable("hero", levels));
    ASSERT_EQ(levels.size(), 100u);
    EXPECT_EQ(levels[0], kUnreachedLevel);
    EXPECT_EQ(levels[1], 100);
    EXPECT_EQ(levels[50], 5000);
    for (std::size_t level = 51; level < 100; ++level)
        EXPECT_EQ(levels[level], kUnreachedLevel) << level;

    // A second curve replaces all 100 entries.
    Curve("shop", "0\t0\n99\t4000000000\n");
    ASSERT_TRUE(thv::LoadExpTable("shop", levels));
    ASSERT_EQ(levels.size(), 100u);
    EXPECT_EQ(levels[0], 0);
    EXPECT_EQ(levels[1], kUnreachedLevel);
    EXPECT_EQ(levels[50], kUnreachedLevel);
    // The table's u32 keeps its bits in the signed array: 4000000000 becomes -294967296.
    EXPECT_EQ(levels[99], static_cast<std::int32_t>(4000000000u));

    // A curve without rows is no failure: the load succeeds and leaves all levels unreached.
    Curve("empty", "");
    ASSERT_TRUE(thv::LoadExpTable("empty", levels));
    EXPECT_EQ(levels, std::vector<std::int32_t>(100, kUnreachedLevel));
    EXPECT_EQ(Log(), "");
}

TEST_F(ExpTableTest, FailuresLeaveTheArrayAsItWas)
{
    // Filled with 7 so that even a partial write would show.
    const std::vector<std::int32_t> before(100, 7);
    std::vector<std::int32_t> levels = before;

    // A missing file throws, while the damaged ones below return false; both kinds are logged.
    EXPECT_THROW(thv::LoadExpTable("gone", levels), bren::Common::CException);
    EXPECT_EQ(levels, before);
    EXPECT_EQ(Log(), "NotFound:exp_gone.tbl\n");

    // Three levels declared, two keys present.
    Write("tables/exp_keys.tbl", iotest::BuildTable(1, 3, std::string("\x01\x02", 2), {"", "", ""}));
    EXPECT_FALSE(thv::LoadExpTable("keys", levels));
    EXPECT_EQ(levels, before);
    EXPECT_EQ(Log(), "NotFound:exp_gone.tbl\nFailed Load:exp_keys.tbl\n");

    // Level 2's record is cut: it must not become reachable with 0.
    std::string one, three;
    iotest::PutU32(one, 10);
    iotest::PutU32(three, 30);
    // The middle record has two bytes where its u32 needs four. Level 1's record is whole, yet its
    // 10 may not reach the array either.
    Write("tables/exp_record.tbl", iotest::BuildTable(1, 3, std::string("\x01\x02\x03", 3), {one, "xy", three}));
    EXPECT_FALSE(thv::LoadExpTable("record", levels));
    EXPECT_EQ(levels, before);
    const std::string log = Log();
    EXPECT_NE(log.find("read/p-"), std::string::npos) << log;
    EXPECT_TRUE(log.ends_with("\nFailed Parse:exp_record.tbl level 2\n")) << log;
}

} // namespace
