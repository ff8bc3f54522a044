/*
 * Checks how refining recipes loaded from a table are stored and looked up. The test builds r.tbl,
 * loads it, then compares the full map with the list found for a player, whose entries must point
 * into that same map.
 */
#include <gtest/gtest.h>

#include "game/data/refining_table.h"
#include "tests/game/data/start_tables_fixture.h"

namespace {

using tablestest::Row;

class RefiningTableTest : public tablestest::StartTablesTest {};

TEST_F(RefiningTableTest, RecipesGroupByBaseItemInFileOrderAndFilterByCondition)
{
    // File order 10, 7, 10, 10 (no sort: the walk keeps it).
    Build("r.tbl", "key u32\nrecord u32 u32 u32 u32 u32 u32 chunk\ndata\n" +
                       Row({"10", "100", "1", "2", "3", "4", "5", ""}) + Row({"7", "70", "0", "0", "0", "0", "0", ""}) +
                       Row({"10", "101", "0", "0", "0", "0", "0", "return false"}) +
                       Row({"10", "102", "9", "0", "0", "0", "0", "return g_player ~= nil"}));
    thv::LoadRefiningTable();
    thv::CPlayer& player = UsePlayer(1);

    const auto& all = thv::GetRefiningRecipes().at(10);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].resultItem, 100u);
    EXPECT_EQ(all[0].materials, (std::array<std::uint32_t, 5>{1, 2, 3, 4, 5}));
    EXPECT_EQ(all[1].resultItem, 101u);
    EXPECT_EQ(all[2].resultItem, 102u);

    // Three recipes become two. The first has an empty condition, which passes; the second returns
    // false and is dropped; the third passes because its script sees a g_player.
    const std::vector<thv::CRefiningRecord*> found = thv::FindRefiningRecipes(&player, 10);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], &all[0]); // pointers into the map, not copies
    EXPECT_EQ(found[1], &all[2]);
    EXPECT_EQ(thv::FindRefiningRecipes(&player, 7).size(), 1u);
    EXPECT_TRUE(thv::FindRefiningRecipes(&player, 8).empty());
}

} // namespace
