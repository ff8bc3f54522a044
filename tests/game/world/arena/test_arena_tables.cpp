/*
 * Writes small shift and enemy tables to disk, loads them through the game's readers and checks
 * the records that come back. The shift table is lazy: loading it reads no record bodies, Find
 * reads the one asked for, and GetRecords reads those still missing. The enemy table is read whole
 * into a returned vector. A table file has to be in place before its load, and the log is checked
 * only after the calls expected to write to it.
 */
#include <gtest/gtest.h>

#include "framework/core/exception.h"
#include "game/data/enemy_tables.h"
#include "game/data/region_tables.h"
#include "tests/game/world/arena/arena_fixture.h"

namespace {

using arenatest::Row;

// A row under this layout needs 27 cells in order: the key, the name, three groups of one cell
// number and seven deltas, and the description.
const char* const kShiftLayout = "key u8\nrecord str32\n"
                                 "record u8 i16 i16 i16 i16 i16 i16 i16\nrecord u8 i16 i16 i16 i16 i16 i16 i16\n"
                                 "record u8 i16 i16 i16 i16 i16 i16 i16\nrecord str32\nsort\ndata\n";

std::vector<std::string> Shift(int id, const std::string& name, int cellA)
{
    // The three groups differ in cell and deltas (1 to 7, zeros, -1 to -7), so a member read from
    // the wrong offset shows up as a wrong value.
    return {std::to_string(id), name, std::to_string(cellA), "1", "2", "3", "4", "5", "6", "7",
            "4", "0", "0", "0", "0", "0", "0", "0", "8", "-1", "-2", "-3", "-4", "-5", "-6", "-7", name + " text"};
}

class ArenaTablesTest : public arenatest::ArenaTest {
protected:
    thv::CSharedRecordTable& OpenShifts(const std::string& rows)
    {
        Build("shift.tbl", kShiftLayout + rows);
        thv::LoadShiftTable();
        return thv::GetShiftTable();
    }
};

TEST_F(ArenaTablesTest, FindReadsABodyOnceAndIdsZeroAnd255AreOrdinaryKeys)
{
    thv::CSharedRecordTable& table = OpenShifts(Row(Shift(0, "Arrow", 1)) + Row(Shift(7, "Wall", 3)) + Row(Shift(255, "Last", 5)));
    EXPECT_EQ(table.GetLoadedCount(), 0);
    thv::CShiftRecord* first = table.Find(255);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name, "Last");
    EXPECT_EQ(first->shiftA.deltas[6], 7);
    EXPECT_EQ(first->shiftB.deltas, (std::array<std::int16_t, 7>{})); // an all-zero member is valid
    EXPECT_EQ(first->shiftC.deltas[0], -1);
    EXPECT_EQ(first->description, "Last text");
    // Marks the record in memory; a second read of the body would bring back "Last".
    first->name = "kept";
    EXPECT_EQ(table.Find(255)->name, "kept"); // not read again
    EXPECT_EQ(table.GetLoadedCount(), 1);
    ASSERT_NE(table.Find(0), nullptr);
    EXPECT_EQ(table.Find(0)->name, "Arrow");
    // 1 and 254 lie beside existing keys, so a lookup that settled for the nearest key would fail
    // here.
    EXPECT_EQ(table.Find(1), nullptr);
    EXPECT_EQ(table.Find(254), nullptr);

    // GetRecords reads only the one still missing.
    const std::vector<thv::CShiftRecord>& all = table.GetRecords();
    EXPECT_TRUE(table.IsComplete());
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].name, "Arrow");
    EXPECT_EQ(all[1].name, "Wall");
    EXPECT_EQ(all[2].name, "kept");
}

TEST_F(ArenaTablesTest, ADamagedBodyGivesNullAndStaysUnloaded)
{
    // The body lacks its description.
    Build("shift.tbl", "key u8\nrecord str32 u8 i16 i16 i16 i16 i16 i16 i16\nsort\ndata\n" +
                           Row({"4", "Short", "1", "0", "0", "0", "0", "0", "0", "0"}));
    // The load passes although the row stops after its first group, because the body is not read
    // until Find.
    thv::LoadShiftTable();
    thv::CSharedRecordTable& table = thv::GetShiftTable();
    EXPECT_EQ(table.Find(4), nullptr);
    // IsLoaded takes the row's position, here 0, while Find takes its id, here 4.
    EXPECT_FALSE(table.IsLoaded(0));
    EXPECT_EQ(table.Find(4), nullptr);
    EXPECT_EQ(table.GetLoadedCount(), 0);
}

TEST_F(ArenaTablesTest, ACellAbove8PlacesNobodyAndIsLoggedOnce)
{
    thv::CSharedRecordTable& table = OpenShifts(Row(Shift(1, "Odd", 9)) + Row(Shift(2, "Far", 200)));
    const thv::CShiftRecord& odd = *table.Find(1);
    EXPECT_EQ(odd.shiftA.cell, 9); // kept as read
    EXPECT_EQ(table.GetCell(odd.shiftA), -1);
    EXPECT_EQ(table.GetCell(odd.shiftB), 4);
    EXPECT_EQ(table.GetCell(odd.shiftC), 8);
    EXPECT_EQ(table.GetCell(table.Find(2)->shiftA), -1);
    const std::string log = Log();
    EXPECT_NE(log.find("Invalid:shift cell(9)\n"), std::string::npos) << log;
    // The second bad cell also gives -1 but adds no line, even though it belongs to another
    // record.
    EXPECT_EQ(log.find("Invalid:shift cell(200)"), std::string::npos) << log;
}

TEST_F(ArenaTablesTest, TheDictionaryCopiesEveryEnemyInFileOrder)
{
    Build("enm.tbl", arenatest::EnemyLayout() + arenatest::EnemyRow(3, "Wyrm", 20, 1) +
                         arenatest::EnemyRow(9, "Wisp", 6, 0) + arenatest::EnemyRow(40, "Golem", 8, 2));
    const std::vector<thv::CEnemyRecord> records = thv::ReadEnemyDictionary();
    ASSERT_EQ(records.size(), 3u);
    // The ids have gaps, so an id cannot be mistaken for a position in the vector.
    const std::pair<std::uint32_t, const char*> expected[] = {{3, "Wyrm"}, {9, "Wisp"}, {40, "Golem"}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(records[i].id, expected[i].first);
        EXPECT_EQ(thv::GetEnemyName(records[i]), expected[i].second);
        EXPECT_EQ(records[i].visualName, "slime00.viml");
        EXPECT_EQ(records[i].stats[13], 23);
        EXPECT_EQ(records[i].drops[0].itemId, -1);
        EXPECT_EQ(records[i].aiFileName, "mob" + std::to_string(expected[i].first) + ".aiml");
    }
    EXPECT_EQ(records[0].level, 20);
    EXPECT_EQ(records[2].requiredVersion, 2);
}

TEST_F(ArenaTablesTest, AMissingEnemyTableThrowsNotFound)
{
    std::filesystem::remove(TablePath("enm.tbl"));
    try {
        thv::ReadEnemyDictionary();
        ADD_FAILURE();
    } catch (const bren::Common::CException& e) {
        EXPECT_NE(std::string(e.what()).find("NotFound:enm.tbl"), std::string::npos) << e.what();
    }
    EXPECT_NE(Log().find("NotFound:enm.tbl"), std::string::npos);
}

} // namespace
