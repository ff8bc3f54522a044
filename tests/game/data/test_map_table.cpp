/*
 * Builds mpml.tbl and checks how map records are read, found by name or by area, floor and inner,
 * and reached through map definition files. Load parses the table and builds the coordinate index,
 * after which the Find functions just look things up. LookupMapInfo goes further: it reads the
 * definition of a map, answers the matching record and remembers the answer, so the definition
 * files must exist before the first lookup of a name. The last test resolves a map's extra-dungeon
 * level against the current player.
 */
#include <gtest/gtest.h>

#include "framework/core/exception.h"
#include "game/data/map_table.h"
#include "game/world/map/map.h"
#include "tests/game/data/start_tables_fixture.h"

namespace {

using tablestest::Jobs;
using tablestest::JobLayout;
using tablestest::Row;

using thv::CMapRecord;

// The name is the key. The record is five bytes, four texts, three bytes for the place, a fifth
// text and three 32-bit numbers, the order in which MapRow writes its cells.
const char* const kLayout = "key str8\nrecord u8 u8 u8 u8 u8 str32 str32 str32 str32 u8 u8 u8 str32 u32 u32 u32\nsort\ndata\n";

class MapTableTest : public tablestest::StartTablesTest {
protected:
    // A row: name, extra-dungeon level, area, floor, inner.
    static std::string MapRow(const std::string& name, int exd, int area, int floor, int inner)
    {
        // The cells that do not vary hold different values, so swapped fields are noticed. The
        // last one, 4000000000, is above the signed 32-bit range and would turn negative if it
        // were read as signed.
        return Row({name, "1", std::to_string(exd), "3", "4", "5", "t1 " + name, "t2", "t3", "t4",
                    std::to_string(area), std::to_string(floor), std::to_string(inner), "t5", "7", "8", "4000000000"});
    }
    void Load(const std::string& rows)
    {
        Build("mpml.tbl", kLayout + rows);
        thv::LoadMapTable();
    }
};

TEST_F(MapTableTest, RecordsReadFieldByFieldAndTheFileIsReleased)
{
    Load(MapRow("town00.mpml", 7, 1, 2, 3));
    const CMapRecord* r = thv::FindMapRecord("town00.mpml");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->mapType, 1);
    EXPECT_EQ(r->exdLevel, 7);
    // Factors of 1, 10 and 100 give each field its own digit: 3, 4 and 5 make 543, and a swap of
    // two fields changes the sum.
    EXPECT_EQ(r->teleport + r->fullyKnown * 10 + r->spareByte * 100, 3 + 40 + 500);
    EXPECT_EQ(r->displayName, "t1 town00.mpml");
    EXPECT_EQ(r->bgm + r->rpml + r->areaTitle + r->minimapSource, "t2t3t4t5");
    EXPECT_EQ(r->area * 100 + r->floor * 10 + r->inner, 123);
    EXPECT_EQ(r->minimapScale, 7u);
    EXPECT_EQ(r->areaOffsetX, 8u);
    EXPECT_EQ(r->areaOffsetY, 4000000000u);
    // The records are parsed during the load, so the table has no more use for its stream and the
    // lookups work without it.
    EXPECT_TRUE(thv::GetMapTable().GetStream().empty());
    EXPECT_EQ(thv::FindMapRecord("none.mpml"), nullptr);
}

TEST_F(MapTableTest, CoordinateIndexKeepsTheSmallestNameOfAPlace)
{
    // The rows a.mpml and b.mpml claim the same place, and the index can hold one of them.
    Load(MapRow("b.mpml", 0, 1, 0, 0) + MapRow("a.mpml", 0, 1, 0, 0) + MapRow("c.mpml", 0, 1, 0, 2) +
         MapRow("d.mpml", 0, 4, 5, 6));
    ASSERT_NE(thv::FindMapByCoordinates(1, 0, 0), nullptr);
    EXPECT_EQ(thv::FindMapByCoordinates(1, 0, 0)->name, "a.mpml");
    EXPECT_EQ(thv::FindMapByCoordinates(1, 0, 2)->name, "c.mpml");
    EXPECT_EQ(thv::FindMapByCoordinates(1, 0, 1), nullptr); // a floor the index has, an inner it lacks
    ASSERT_NE(thv::FindMapFloor(1, 0), nullptr);
    // Floor 0 of area 1 holds the inner values 0 and 2; the two maps at inner 0 share one entry.
    EXPECT_EQ(thv::FindMapFloor(1, 0)->size(), 2u);
    EXPECT_EQ(thv::FindMapArea(4)->size(), 1u);
    // The index is nested by area, then floor, then inner. Its top level has areas 1 and 4.
    EXPECT_EQ(thv::GetMapIndex().size(), 2u);
}

TEST_F(MapTableTest, AreasAndFloorsTheIndexLacksAnswerNull)
{
    // Coordinates come from save files and may name anything.
    Load(MapRow("a.mpml", 0, 1, 0, 0));
    // A lookup can fail at the area or at the floor, and the answer must be null at both steps
    // without adding an entry or throwing.
    EXPECT_EQ(thv::FindMapArea(9), nullptr);
    EXPECT_EQ(thv::FindMapFloor(9, 0), nullptr);
    EXPECT_EQ(thv::FindMapFloor(1, 9), nullptr);
    EXPECT_EQ(thv::FindMapByCoordinates(9, 9, 9), nullptr);
    EXPECT_EQ(thv::FindMapByCoordinates(1, 9, 0), nullptr);
}

TEST_F(MapTableTest, ADamagedRecordStopsTheLoadButItsEntryIsIndexed)
{
    // The second record is cut short: its defaults (place 0, 0, 0) stand in the index.
    Build("mpml.tbl", "key str8\nrecord u8 u8\nsort\ndata\na.mpml\t1\t2\nb.mpml\t3\t4\n");
    // The failed read is logged and does not throw, so the caller goes on with whatever the index
    // holds.
    thv::LoadMapTable();
    EXPECT_NE(Log().find("read/p"), std::string::npos) << Log();
    EXPECT_NE(thv::FindMapByCoordinates(0, 0, 0), nullptr);
}

TEST_F(MapTableTest, LookupMapInfoLoadsEachNameOnceAndCachesNull)
{
    Load(MapRow("town00.mpml", 0, 1, 0, 0));
    // A lookup reads this file before it answers, so a record in the table is not enough by
    // itself.
    Write("tables/town00.mpml", "<mpml/>");
    Write("tables/plain.mpml", "<mpml/>");
    // Text 3 of the rows names the model replacement list the map reads.
    Write("tables/t3", "<replacelist/>");

    const CMapRecord* town = thv::LookupMapInfo("town00.mpml");
    // The answer is the table's own record, not a copy, so the pointers can be compared.
    EXPECT_EQ(town, thv::FindMapRecord("town00.mpml"));
    EXPECT_EQ(thv::LookupMapInfo("town00.mpml"), town);
    // A definition without record: null, cached as well.
    EXPECT_EQ(thv::LookupMapInfo("plain.mpml"), nullptr);
    EXPECT_EQ(thv::LookupMapInfo("plain.mpml"), nullptr);
    // The empty name loads nothing.
    EXPECT_EQ(thv::LookupMapInfo(""), nullptr);
    // Cached: the definitions are not read again.
    Write("tables/town00.mpml", "<broken");
    Write("tables/plain.mpml", "<broken");
    EXPECT_EQ(thv::LookupMapInfo("town00.mpml"), town);
    EXPECT_EQ(thv::LookupMapInfo("plain.mpml"), nullptr);
}

TEST_F(MapTableTest, LookupMapInfoFallsBackToTheNullRecordAndFollowsImports)
{
    // This table has a record named null.mpml, so a map without a record of its own answers that
    // one instead of the null pointer seen in the test before.
    Load(MapRow("null.mpml", 0, 255, 0, 0) + MapRow("home.mpml", 0, 1, 0, 0));
    Write("tables/t3", "<replacelist/>");
    Write("tables/home.mpml", "<mpml/>");
    // The annex map has no record either, but its src names home.mpml, and the record of the
    // imported map wins over the fallback.
    Write("tables/annex.mpml", "<mpml src=\"home.mpml\"/>");
    Write("tables/bare.mpml", "<mpml/>");
    EXPECT_EQ(thv::LookupMapInfo("bare.mpml"), thv::FindMapRecord("null.mpml"));
    EXPECT_EQ(thv::LookupMapInfo("annex.mpml"), thv::FindMapRecord("home.mpml"));
}

TEST_F(MapTableTest, LookupMapInfoOfAMissingDefinitionThrowsAndCachesNothing)
{
    Load(MapRow("gone.mpml", 0, 1, 0, 0));
    // Two attempts are needed: had the first failure been cached as null, the second call would
    // return quietly and reach ADD_FAILURE.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            thv::LookupMapInfo("gone.mpml");
            ADD_FAILURE() << "no exception";
        } catch (const bren::Common::CException& e) {
            EXPECT_NE(std::string(e.what()).find("NotFound:gone.mpml"), std::string::npos) << e.what();
        }
    }
}

TEST_F(MapTableTest, ResolveExdLevelByModeAndVariableType)
{
    // The level 255 marks a map whose level comes from the player; fixed.mpml has a level of its
    // own, 7.
    Load(MapRow("fixed.mpml", 7, 0, 0, 0) + MapRow("player.mpml", 255, 255, 0, 0));
    const CMapRecord& fixed = *thv::FindMapRecord("fixed.mpml");
    const CMapRecord& player = *thv::FindMapRecord("player.mpml");

    // This must come before the first UsePlayer call, while there is no current player.
    EXPECT_EQ(thv::ResolveExdLevel(player), 255); // no players at all
    // The player's variable counts in mode 2 and when it is an integer, and then just its low
    // byte: 0x1234 gives 0x34, which is 52. In the other cases the answer stays 255.
    struct Case {
        std::uint8_t mode;
        int value; // -1: a float, -2: left nil
        int expected;
    } cases[] = {
        {2, 12, 12},     // free play, an integer
        {2, 0x1234, 0x34}, // its low byte
        {2, -1, 255},    // not an integer
        {2, -2, 255},    // nil
        {1, 12, 255},    // scenario
        {3, 12, 255},    // mission
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.mode) << " " << c.value);
        // The mode is set up first, because the variable below has to belong to the player that
        // ResolveExdLevel will ask.
        thv::CPlayer& p = UsePlayer(c.mode);
        if (c.value >= 0)
            p.GetVariable("rgExdLv").SetInt(c.value);
        else if (c.value == -1)
            p.GetVariable("rgExdLv").SetFloat(12.0f);
        EXPECT_EQ(thv::ResolveExdLevel(player), c.expected);
        // A fixed level is answered whatever the mode or the variable says.
        EXPECT_EQ(thv::ResolveExdLevel(fixed), 7);
    }
}

} // namespace
