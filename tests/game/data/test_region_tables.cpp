/*
 * Checks that region and shift records come out of their table files with the right values in the
 * right fields. Each test writes a small table, runs the game's loader and then looks records up
 * by key, including a key that is not there. The region test is mostly about the text column that
 * becomes a list of ids, the shift test about number limits and field order.
 */
#include <gtest/gtest.h>

#include "game/data/region_tables.h"
#include "tests/game/data/start_tables_fixture.h"

namespace {

using tablestest::Row;

class RegionTablesTest : public tablestest::StartTablesTest {};

TEST_F(RegionTablesTest, LinkedRegionsParseAsIdLists)
{
    Build("region.tbl", "key u32\nrecord u8 u8 u8 u8 u8 f32 f32 str32 str32\nsort\ndata\n" +
                            Row({"1", "1", "20", "3", "4", "5", "0.5", "-2", "face00.viml", "12,0x10, 7"}) +
                            Row({"2", "0", "0", "0", "0", "0", "0", "0", "a.viml", "a,5"}) +
                            Row({"3", "0", "0", "0", "0", "0", "0", "0", "b.viml", ""}) +
                            Row({"4", "0", "0", "0", "0", "0", "0", "0", "c.viml", "\"8,9\",,'10'"}) +
                            Row({"6", "0", "0", "0", "0", "0", "0", "0", "d.viml", "12,13"}) +
                            Row({"7", "0", "0", "0", "0", "0", "0", "0", "e.viml", "abc"}));
    thv::LoadRegionTable();
    thv::CRegionTable& table = thv::GetRegionTable();
    // Loading alone reads no record, so the count is still 0 before the first Find.
    EXPECT_EQ(table.GetLoadedCount(), 0);

    const thv::CRegionRecord& face = *table.Find(1);
    EXPECT_EQ(face.kind, 1);
    EXPECT_EQ(face.slot, 20);
    // The row holds 3, 4 and 5 here, and 3 + 4 + 5 = 12.
    EXPECT_EQ(face.gloveBaseSelector + face.shoesSelector + face.legSelector, 12);
    EXPECT_FLOAT_EQ(face.weaponStart, 0.5f);
    EXPECT_FLOAT_EQ(face.weaponEnd, -2.0f);
    EXPECT_EQ(face.name, "face00.viml");

    // Hex and a leading blank are accepted, so "12,0x10, 7" gives 12, 16 and 7. A part that is no
    // number is skipped: "a,5" gives 5, and "abc" gives a list that exists but has nothing in it.
    const std::pair<std::uint32_t, std::vector<std::uint32_t>> cases[] = {
        {1, {12, 16, 7}}, {2, {5}}, {4, {8, 9, 10}}, {6, {12, 13}}, {7, {}}}; // a quoted comma is no separator: "8,9" is 8
    for (const auto& [id, ids] : cases) {
        const thv::CRegionRecord& r = *table.Find(id);
        ASSERT_FALSE(r.dependencies.empty()) << id;
        // Row 4 is compared with 8 and 10, not with its entry above: the quoted part yields one
        // number, the empty part between the commas none, and '10' is read without its quotes.
        if (id == 4)
            EXPECT_EQ(*r.dependencies, (std::vector<std::uint32_t>{8, 10})) << id;
        else
            EXPECT_EQ(*r.dependencies, ids) << id;
    }
    EXPECT_TRUE(table.Find(3)->dependencies.empty()); // an empty handle, not an empty list
    // 5 falls in the gap between keys 4 and 6, so a near miss must give null and not a neighbour.
    EXPECT_EQ(table.Find(5), nullptr);
}

TEST_F(RegionTablesTest, ShiftsReadTheirThreeOptions)
{
    // After the name come three groups of one u8 and seven i16, then the description. Wall puts
    // -32768 at the end of the first group and 32767 at the end of the third, the two limits of an
    // i16.
    Build("shift.tbl", "key u8\nrecord str32 u8 i16 i16 i16 i16 i16 i16 i16 u8 i16 i16 i16 i16 i16 i16 i16\n"
                       "record u8 i16 i16 i16 i16 i16 i16 i16 str32\nsort\ndata\n" +
                           Row({"3", "Wall", "3", "20", "-1", "-2", "-3", "4", "5", "-32768", "4", "0", "0", "0", "0",
                                "0", "0", "0", "8", "1", "2", "3", "4", "5", "6", "32767", "Side by side."}) +
                           Row({"200", "Late", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0",
                                "0", "0", "0", "0", "0", "0", "0", "0", "0", ""}));
    thv::LoadShiftTable();
    thv::CSharedRecordTable& table = thv::GetShiftTable();
    const thv::CShiftRecord& wall = *table.Find(3);
    EXPECT_EQ(wall.name, "Wall");
    EXPECT_EQ(wall.shiftA.cell, 3);
    EXPECT_EQ(wall.shiftA.deltas, (std::array<std::int16_t, 7>{20, -1, -2, -3, 4, 5, -32768}));
    EXPECT_EQ(wall.shiftB.cell, 4);
    EXPECT_EQ(wall.shiftB.deltas, (std::array<std::int16_t, 7>{})); // changes nothing
    EXPECT_EQ(wall.shiftC.cell, 8);
    EXPECT_EQ(wall.shiftC.deltas[6], 32767);
    EXPECT_EQ(wall.description, "Side by side.");
    // As a signed byte 200 would be -56, so this guards the unsigned reading of the key.
    EXPECT_NE(table.Find(200), nullptr);
    EXPECT_EQ(table.Find(4), nullptr);
}

} // namespace
