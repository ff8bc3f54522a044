// The "player" library's item functions on the current hero's bags, depot and important store.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "framework/core/random.h"
#include "game/data/equip_mod_tables.h"
#include "game/data/hero_tables.h"
#include "game/item/equipment_item.h"
#include "game/item/item.h"
#include "game/player/hero.h"
#include "game/player/player.h"
#include "tests/game/item/item_fixture.h"
#include "tests/game/script/libraries/player_lib_test.h"

namespace {

using thv::CHero;

// Drives the item functions of the Lua "player" library through short script texts and compares
// their comma-joined results with what one hero holds. SetUp fills the item and hero tables first,
// then makes hero 5, gives it bags and selects it on the player that scripts know as g_player. The
// tests add items by script, sometimes change them through the C++ objects, and read the outcome
// back from either side. Calls written in one text are expected to take effect from left to right,
// so a later call sees what an earlier one changed.
class PlayerItemsTest : public itemtest::ItemTablesTest {
protected:
    void SetUp() override
    {
        ItemTablesTest::SetUp();
        Regions({{3001, 2}});
        Equipment({itemtest::EquipRow{}});
        Normal(itemtest::NormalRow(11, "Herb", 0) + itemtest::NormalRow(12, "Salve", 0));
        Important(itemtest::Join({"9001", "1", "", "", "Town Pass", "Lets you through the gate"}));
        // The record for id 5 goes in before the hero with that id is made and selected.
        thv::GetHeroTable().Put(5);
        player.SetUpSeat(-1);
        hero.reset(new CHero(player, 5));
        hero->Refresh(); // the bags get their slots
        ASSERT_TRUE(player.AddHero(hero));
        ASSERT_TRUE(player.SelectHero(5));
        // Scripts get the bare address of the fixture's player, which lives as long as the test
        // does.
        pointers["g_player"] = &player;
    }
    void TearDown() override
    {
        // The hero handle is let go while the hero table is still filled; the base fixture is torn
        // down last.
        hero.release();
        thv::GetHeroTable().Clear();
        ItemTablesTest::TearDown();
    }
    std::string Run(const std::string& source) { return playerlibtest::Run(pointers, source); }

    thv::CPlayer player;
    // Declared after the player it was built with, so at destruction this handle goes first.
    bren::ref_object<CHero> hero;
    std::map<std::string, void*> pointers;
};

TEST_F(PlayerItemsTest, AddItemFormsAndCodes)
{
    // A reference sword made directly with seed 77. It tells which bag swords belong to, and its
    // XML is compared at the end with the sword a script made.
    thv::ItemRef seeded;
    thv::CreateItem(seeded, 3001, 77);
    thv::CItemList& bag = hero->GetBag(thv::GetItemContainerFlag(seeded.get()));
    const std::int32_t slots = bag.CountFreeSlots();
    ASSERT_GT(slots, 0);
    // Bounds the filling loop below, which adds one sword per free slot.
    ASSERT_LT(slots, 100);
    // Each of these five fails with -1 and adds nothing: a seed that is no number, an unknown
    // prefix, an id without a record, a list file that yields nothing, and an empty table.
    EXPECT_EQ(Run("player.additem(g_player, 3001, 'rand:q'), player.additem(g_player, 3001, 'seed:5'),"
                  "player.additem(g_player, 3002), player.additem(g_player, 'list.xml', 0), player.additem(g_player, {})"),
              "-1,-1,-1,-1,-1");
    EXPECT_EQ(Run("player.additem(g_player, 3001, nil, 'depot')"), "1") << "the depot even with room in the bag";
    // The result tells the place: 0 for the bag, 1 for the depot. With 'bag|depot' the bag is used
    // while it has room, so each of these calls gives 0 and the loop ends with a full bag.
    for (std::int32_t i = 0; i < slots; ++i)
        EXPECT_EQ(Run("player.additem(g_player, 3001, 'rand:77', 'bag|depot', false)"), "0");
    EXPECT_EQ(Run("player.additem(g_player, 3001, 'rate:1', 'bag', false)"), "-1") << "full bag, no depot";
    EXPECT_EQ(Run("player.additem(g_player, 3001)"), "1") << "full bag: the depot";
    // The important item does not answer with a place code: the first one gives 1 and the second
    // 2.
    EXPECT_EQ(Run("player.additem(g_player, 9001), player.additem(g_player, 9001)"), "1,2");
    EXPECT_EQ(Run("player.additem(g_player, 3001, nil, 5)"), "error Failedl:additem 4");

    // Entry 0 came from the first 'rand:77' call, because the earlier depot sword took no bag
    // slot. Equal XML shows that the number after 'rand:' is the seed itself.
    const thv::ItemRef stored = bag.GetEntry(0);
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(itemtest::XmlText(stored->CreateXml()), itemtest::XmlText(seeded->CreateXml())) << "made with seed 77";
}

TEST_F(PlayerItemsTest, CountingAndDeletingByIdsAndPlaces)
{
    EXPECT_EQ(Run("player.additem(g_player, 3001, nil, 'bag', false), player.additem(g_player, 3001, nil, 'depot', false),"
                  "player.additem(g_player, 9001, nil, 'bag', false)"),
              "0,1,1");
    // 0xBB9 is 3001 in hexadecimal, so the list names one id twice. In the bag the single sword
    // matches once, giving 1; over both places it is 1 from the bag plus 2 from the depot, giving
    // 3.
    EXPECT_EQ(Run("player.countitem(g_player, 3001), player.countitem(g_player, 3001, 'bag'),"
                  "player.countitem(g_player, {'3001', '0xBB9'}, 'bag'), player.countitem(g_player, {'3001', '0xBB9'}),"
                  "player.countitem(g_player, 9001, 'depot')"),
              "2,1,1,3,1") << "each bag item once, the depot per id given; important items whatever the places";
    // countitem and deleteitem report a bad id under the same name, "item", so the text does not
    // tell which of them was called.
    EXPECT_EQ(Run("player.countitem(g_player, 'x')"), "error Failedl:item 2");
    EXPECT_EQ(Run("player.deleteitem(g_player, true)"), "error Failedl:item 2");
    // Naming the depot leaves the bag sword alone, hence the remaining 1.
    EXPECT_EQ(Run("player.deleteitem(g_player, 3001, 'depot'), player.countitem(g_player, 3001)"), "true,1");
    // One id that is held is enough for success: there is no 12, but the bag sword goes.
    EXPECT_EQ(Run("player.deleteitem(g_player, {'12', '3001'}), player.countitem(g_player, 3001)"), "true,0");
    EXPECT_EQ(Run("player.deleteitem(g_player, 3001)"), "false");
}

TEST_F(PlayerItemsTest, SeveralIdsAreTriedInTheDepotInTheOrderGiven)
{
    EXPECT_EQ(Run("player.additem(g_player, 11, nil, 'depot', false), player.additem(g_player, 12, nil, 'depot', false)"),
              "1,1");
    // The depot got 11 first, yet 12 is the one removed: the order of the id list decides, not the
    // order of the stored items. One call takes one item.
    EXPECT_EQ(Run("player.deleteitem(g_player, {'12', '11'}, 'depot'),"
                  "player.countitem(g_player, 11, 'depot'), player.countitem(g_player, 12, 'depot')"),
              "true,1,0");
    EXPECT_EQ(Run("player.countitem(g_player, {'11', '11', '12'}, 'depot')"), "2") << "an id given twice counts twice";
}

TEST_F(PlayerItemsTest, DeleteItemExTakesAllOrNothing)
{
    // Two herbs are held, one fewer than the 3 asked for next.
    for (int i = 0; i < 2; ++i)
        Run("player.additem(g_player, 11, nil, 'bag', false)");
    // When there are too few, the result is the number held, here 2, and the count afterwards
    // shows that both are still there. A caller must compare the result with what it asked for.
    EXPECT_EQ(Run("player.deleteitem_ex(g_player, 11, 3), player.countitem_ex(g_player, 11)"), "2,2");
    Run("player.additem(g_player, 11, nil, 'bag', false)");
    // Asking for 0 removes nothing and gives 0. With three held, asking for 3 gives 3 and leaves
    // none.
    EXPECT_EQ(Run("player.deleteitem_ex(g_player, 11, 0), player.deleteitem_ex(g_player, {'11'}, 3),"
                  "player.countitem_ex(g_player, 11)"),
              "0,3,0");
    EXPECT_EQ(Run("player.deleteitem_ex(g_player, 11, 'x')"), "error Failedl:deleteitem_ex 3");
}

TEST_F(PlayerItemsTest, WeaponAndRingChecksAndRepairs)
{
    EXPECT_EQ(Run("player.checkWR(g_player), player.repairallprice(g_player)"), "false,0");
    Run("player.additem(g_player, 3001, nil, 'bag', false)");
    // The sword is looked for in the weapon bag first and then in the protector bag, so the test
    // does not depend on the kind its table row gives it.
    thv::ItemRef sword = hero->GetBag(thv::kContainerWeapon).GetEntry(0);
    if (sword.empty())
        sword = hero->GetBag(thv::kContainerProtector).GetEntry(0);
    ASSERT_FALSE(sword.empty());
    auto* equipment = dynamic_cast<thv::CEquipmentItem*>(sword.get());
    ASSERT_NE(equipment, nullptr);
    hero->Equip(sword, 80);
    EXPECT_EQ(Run("player.checkWR(g_player), player.repairallprice(g_player)"), "false,0") << "no ring; not damaged";
    // Uses up the whole remaining durability, so that there is something to repair.
    equipment->GetDurability().Use(equipment->GetDurability().GetCurrent(), true);
    const std::int32_t cost = equipment->GetRepairCost();
    // A cost of 0 would let the next comparison pass without a price having been worked out.
    ASSERT_GT(cost, 0);
    EXPECT_EQ(Run("player.repairallprice(g_player)"), std::to_string(cost));
    Run("player.repairall(g_player)");
    EXPECT_EQ(equipment->GetDurability().GetCurrent(), equipment->GetDurability().GetMaximum());
    EXPECT_EQ(Run("player.repairallprice(g_player)"), "0");
}

TEST_F(PlayerItemsTest, CheckItemAsksTheUseConditionAndDeleteItemModTakesASetPiece)
{
    // Builds the normal items anew so that item 12 carries a use condition that fails, while item
    // 11 has none.
    Normal(itemtest::NormalRow(11, "Herb", 0) + itemtest::NormalRow(12, "Salve", 0, "", "return false"));
    EXPECT_EQ(Run("player.checkitem(g_player, 11), player.checkitem(g_player, 9001)"), "false,false") << "none held";
    Run("player.additem(g_player, 11, nil, 'depot', false)");
    Run("player.additem(g_player, 12, nil, 'bag', false)");
    Run("player.additem(g_player, 9001, nil, 'bag', false)");
    EXPECT_EQ(Run("player.checkitem(g_player, 11), player.checkitem(g_player, 12), player.checkitem(g_player, 9001)"),
              "true,false,true")
        << "the depot counts; a held item whose condition fails does not";
    // checkitem wants a number; the text form of an id is refused here, although the id lists of
    // deleteitem hold texts.
    EXPECT_EQ(Run("player.checkitem(g_player, '11')"), "error Failedl:checkitem 2");

    // A sword whose strength leads completes the set "Mighty" (id 1).
    Build("eqmd.tbl", "key u32\nrecord str32 i8 i8 i8 i8\nrecord" + itemtest::Repeat(" i8", 18) + "\nsort\ndata\n" +
                          itemtest::Join({"1", "Mighty", "5", "2", "0", "0", "3", "0", "0", "0", "0", "0", "0", "0",
                                          "0", "0", "0", "0", "0", "0", "0", "0", "0", "0"}));
    // Reads the set table just built. It has to be loaded before Recompute below, which is
    // expected to find the set.
    thv::LoadEquipModTable();
    Run("player.additem(g_player, 3001, nil, 'bag', false)");
    thv::ItemRef sword;
    for (std::uint8_t kind : {thv::kContainerWeapon, thv::kContainerProtector})
        if (sword.empty())
            sword = hero->GetBag(kind).GetEntry(0);
    ASSERT_FALSE(sword.empty());
    auto& equipment = dynamic_cast<thv::CEquipmentItem&>(*sword);
    // Clears the base values first, so that the 20 put into entry 2 leads whatever the sword was
    // made with.
    for (auto& entry : equipment.GetStats().entries)
        entry.base = 0;
    equipment.GetStats().entries[2].base = 20;
    // The base values were written directly, so the set bonus has to be worked out again from
    // them.
    equipment.Recompute(true);
    ASSERT_NE(equipment.GetSetBonus(), nullptr);
    // The places must name both 'bag' and the kind of bag that holds the piece; leaving out either
    // one finds nothing.
    EXPECT_EQ(Run("player.deleteitem_mod(g_player, 2, 'bag|weapon|protector'),"
                  "player.deleteitem_mod(g_player, 1, 'weapon|protector'), player.deleteitem_mod(g_player, 1, 'bag|item')"),
              "false,false,false")
        << "another set; no bag; a bag of another kind";
    hero->Equip(sword, 80);
    EXPECT_EQ(Run("player.deleteitem_mod(g_player, 1, 'bag|weapon|protector')"), "false") << "equipped pieces stay";
    // Unequipping makes the same piece available again, and the same call now succeeds.
    hero->Unequip(80);
    EXPECT_EQ(Run("player.deleteitem_mod(g_player, 1, 'bag|weapon|protector'), player.countitem(g_player, 3001)"),
              "true,0");
    EXPECT_EQ(Run("player.deleteitem_mod(g_player, 1, 5)"), "error Failedl:deleteitem_mod 3");
}

} // namespace
