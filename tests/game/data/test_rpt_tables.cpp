/*
 * Checks the records whose info text is produced by running a script stored in the table, and the
 * waypoint table's reading of records on demand. Both tests build a table, load it and look
 * records up by id; the text is then asked for with a player, which the script can see as
 * g_player.
 */
#include <gtest/gtest.h>

#include "game/data/rpt_tables.h"
#include "tests/game/data/start_tables_fixture.h"

namespace {

using tablestest::Row;

class RptTablesTest : public tablestest::StartTablesTest {};

TEST_F(RptTablesTest, InfoTextComesFromTheInfoScript)
{
    Build("rpt.tbl", "key u32\nrecord u32 str32 chunk str32 chunk\nsort\ndata\n" +
                         Row({"1", "5", "Inn", "return \"town00.mpml\"", "inn", "return 1"}) +
                         Row({"2", "0", "Empty", "", "camp", ""}) + Row({"3", "0", "Number", "return 12", "", ""}) +
                         Row({"4", "0", "Broken", "error(\"no way\")", "", ""}) +
                         Row({"5", "0", "Player", "if g_player then return \"seen\" end", "", ""}));
    thv::LoadRptTable();
    thv::CPlayer& player = UsePlayer(1);
    thv::CRptTable& table = thv::GetRptTable();

    thv::CRptRecord& inn = *table.Find(1);
    EXPECT_EQ(inn.id, 1u);
    EXPECT_EQ(inn.value, 5u);
    EXPECT_EQ(inn.text1 + "/" + inn.text2, "Inn/inn");
    EXPECT_FALSE(inn.script2.IsEmpty());
    // The old content makes a result that was never written show up as a failure.
    std::string text = "old";
    // The call returns the caller's own string, so the addresses must match.
    EXPECT_EQ(&inn.GetInfoText(text, &player), &text);
    EXPECT_EQ(text, "town00.mpml");

    // An empty script, a number result and a script that raises an error all clear the text. The
    // number 12 is not turned into "12". Row 5 says "seen" only when g_player is set while it
    // runs.
    const std::pair<std::uint32_t, const char*> cases[] = {{2, ""}, {3, ""}, {4, ""}, {5, "seen"}};
    for (const auto& [id, expected] : cases) {
        text = "old";
        EXPECT_EQ(table.Find(id)->GetInfoText(text, &player), expected) << id;
    }
    EXPECT_TRUE(table.Find(2)->infoScript.IsEmpty());
}

TEST_F(RptTablesTest, WaypointsAreReadOnceOnFirstLookup)
{
    Build("wpt.tbl", "key u32\nrecord u32 str32 chunk str32 chunk str32\nsort\ndata\n" +
                         Row({"7", "1", "Square", "return \"town00.mpml\"", "square", "", "Riverside - Square"}) +
                         Row({"0x7FFFFFFF", "2", "Mid", "", "", "", "mid"}) +
                         Row({"0x80000000", "3", "High", "", "", "", "high"}) +
                         Row({"0xFFFFFFFF", "4", "Top", "", "", "", "top"}));
    thv::LoadWaypointTable();
    thv::CWaypointTable& table = thv::GetWaypointTable();
    EXPECT_EQ(table.GetLoadedCount(), 0);

    thv::CWaypointRecord* square = table.Find(7);
    ASSERT_NE(square, nullptr);
    // The second lookup gives the same record and the count stays at 1, so nothing is read twice.
    EXPECT_EQ(table.Find(7), square);
    EXPECT_EQ(table.GetLoadedCount(), 1);
    EXPECT_EQ(square->label, "Riverside - Square");
    EXPECT_EQ(square->text2, "square");
    std::string map;
    EXPECT_EQ(square->GetInfoText(map, &UsePlayer(1)), "town00.mpml");

    // These ids sit on both sides of the sign bit. Compared as signed numbers, 0x80000000 and
    // 0xFFFFFFFF would be negative and come before 7, and a search in the sorted keys could miss
    // them.
    for (std::uint32_t id : {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
        ASSERT_NE(table.Find(id), nullptr) << id;
        EXPECT_EQ(table.Find(id)->id, id);
    }
    EXPECT_EQ(table.Find(8), nullptr);
}

} // namespace
