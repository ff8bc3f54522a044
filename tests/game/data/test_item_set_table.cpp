/*
 * Builds a small trs.tbl in each test, loads it as item sets and checks the two ways of drawing
 * from them: a map item picked by weight, flags, level and script, and a shop list filled for a
 * level range and a span of quality rates. Load has to run before Pick or a shop fill, because it
 * reads the sets and points player_ at the current player. The shop test also needs Equipment,
 * since a fill creates real items, and a fake clock, since the stock follows the time. Items are
 * compared through their XML text, where the generated values show.
 */
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "framework/core/random.h"
#include "game/data/item_set_table.h"
#include "game/data/region_tables.h"
#include "game/item/item.h"
#include "game/item/item_tables.h"
#include "game/item/item_list.h"
#include "game/item/equipment_item.h"
#include "platform/win32/clock.h"
#include "tests/game/data/start_tables_fixture.h"
#include "tests/game/item/item_fixture.h"

namespace {

using tablestest::Row;

// The save element of an item: equipment keeps no rate, but its generated values follow it.
std::string Xml(const bren::ref_object<thv::CItem>& item)
{
    std::ostringstream out;
    item->CreateXml()->Write(out, "");
    return out.str();
}

// Reference text of an item made at a known rate, to set beside a drawn one. An id for which no
// item comes back gives the empty string.
std::string XmlAtRate(std::uint32_t id, float rate)
{
    bren::ref_object<thv::CItem> item;
    thv::CreateItemWithRate(item, id, rate);
    return item.empty() ? std::string() : Xml(item);
}

// set, item, levels, flag bytes (cheap red blue yellow exdungeon shop_scenario shop_free), weight, condition
std::string Entry(int set, int item, int low, int high, const std::string& flags, int weight, const std::string& script = "")
{
    std::vector<std::string> f = {std::to_string(set), std::to_string(item), std::to_string(low), std::to_string(high)};
    // One cell per character, so "1010000" fills the seven flag columns with 1, 0, 1, 0, 0, 0, 0.
    // The string has to be seven characters long, or the weight and script slide into the wrong
    // columns.
    for (char c : flags)
        f.push_back(std::string(1, c));
    f.push_back(std::to_string(weight));
    f.push_back(script);
    return Row(f);
}

class ItemSetTest : public tablestest::StartTablesTest {
protected:
    void Load(const std::string& rows)
    {
        // The set number is the key; then come the item as u32, two level bytes, seven flag bytes,
        // the weight as u16 and the script as a chunk, in the order Entry writes them.
        Build("trs.tbl", "key u8\nrecord u32 u8 u8 u8 u8 u8 u8 u8 u8 u8 u16 chunk\nsort\ndata\n" + rows);
        thv::LoadItemSetTable();
        player_ = &UsePlayer(1);
    }
    // The set is a plain int here so that tests can also ask for sets that do not exist, such as
    // -1.
    std::uint32_t Pick(int set, std::uint8_t requested, std::uint8_t level)
    {
        return thv::PickMapItem(player_, set, requested, level);
    }

    // Equipment records 3001-3005 whose values spread with the quality rate.
    void Equipment()
    {
        std::string regions;
        std::string rows;
        for (std::uint32_t id = 3001; id <= 3005; ++id) {
            regions += itemtest::Join({std::to_string(id), "2", "80", "0", "0", "0", "0", "1", "wp.viml", ""});
            itemtest::EquipRow row;
            row.id = id;
            // The ranges alternate between 0 and 1000, so items made at different rates get
            // visibly different XML. With equal ends the comparisons in the shop test would prove
            // nothing.
            for (std::size_t i = 0; i < row.ranges.size(); ++i)
                row.ranges[i] = static_cast<std::int16_t>(i % 2 == 0 ? 0 : 1000);
            rows += row.Row();
        }
        Build("region.tbl", itemtest::kRegionLayout + regions);
        thv::LoadRegionTable();
        Build("equip.tbl", itemtest::EquipLayout() + rows);
        thv::LoadEquipTable();
    }

    thv::CPlayer* player_ = nullptr;
};

TEST_F(ItemSetTest, EntriesReadIntoTheirSetsAndBadSetsAreSkipped)
{
    // Item 70000 does not fit in 16 bits and weight 300 does not fit in 8, so a column read too
    // narrowly shows up in the checks below.
    Load(Entry(1, 70000, 3, 9, "1000000", 300) + Entry(1, 2, 0, 0, "0111111", 0, "return true") +
         Entry(7, 3, 0, 0, "0000000", 1) + Entry(8, 4, 0, 0, "0000000", 1) + Entry(255, 5, 0, 0, "0000000", 1));
    const auto& sets = thv::GetItemSets();
    // Sets 0 to 7 exist. Set 7 is therefore the last one accepted, while 8 and 255 are logged and
    // dropped without stopping the load.
    ASSERT_EQ(sets.size(), 8u);
    ASSERT_EQ(sets[1].size(), 2u);
    const thv::CItemSetEntry& a = sets[1][0];
    EXPECT_EQ(a.set, 1);
    EXPECT_EQ(a.item, 70000u);
    EXPECT_EQ(a.levelMin, 3);
    EXPECT_EQ(a.levelMax, 9);
    EXPECT_EQ(a.flags, 0x01);
    EXPECT_EQ(a.weight, 300);
    EXPECT_TRUE(a.condition.IsEmpty());
    // The six set bytes stand for 0x02, 0x04, 0x08, 0x20, 0x40 and 0x80, which add up to 0xEE. Bit
    // 0x10 has no column in the row.
    EXPECT_EQ(sets[1][1].flags, 0xEE); // every byte but the first: all bits but cheap and mobcore
    EXPECT_FALSE(sets[1][1].condition.IsEmpty());
    EXPECT_EQ(sets[7].size(), 1u);
    EXPECT_EQ(Log(), "Bad Item Set:8\nBad Item Set:255\n");
}

TEST_F(ItemSetTest, MapItemsFollowTheirWeights)
{
    Load(Entry(1, 11, 1, 99, "0000000", 3) + Entry(1, 12, 1, 99, "0000000", 1) + Entry(1, 13, 1, 99, "0000000", 0));
    bren::SeedRandom(20261216);
    std::map<std::uint32_t, int> counts;
    for (int i = 0; i < 4000; ++i)
        ++counts[Pick(1, 0, 10)];
    // An entry of weight 0 stays in the set but is not drawn.
    EXPECT_EQ(counts.count(13), 0u);
    // The two counts must cover the 4000 picks, which also shows that no pick answered 0.
    EXPECT_EQ(counts[11] + counts[12], 4000);
    // Weights 3 and 1 should give about 3000 and 1000 picks, a ratio near 3. The bounds allow
    // roughly 2889 to 3090 picks of item 11, and the fixed seed keeps the result the same from run
    // to run.
    const double ratio = static_cast<double>(counts[11]) / counts[12];
    EXPECT_GT(ratio, 2.6);
    EXPECT_LT(ratio, 3.4);
    // The same seed gives the same draw.
    bren::SeedRandom(7);
    const std::uint32_t first = Pick(1, 0, 10);
    bren::SeedRandom(7);
    EXPECT_EQ(Pick(1, 0, 10), first);
}

TEST_F(ItemSetTest, MapItemRules)
{
    // Each set holds one entry; the pick answers it or 0.
    Load(Entry(1, 5, 1, 99, "0000000", 1) +                       // a low item id
         Entry(2, 999, 1, 99, "0000000", 1) +                     // the excluded id
         Entry(3, 500, 1, 99, "0000100", 1) +                     // exdungeon only
         Entry(4, 501, 10, 20, "1010000", 1) +                    // cheap and blue, levels 10-20
         Entry(5, 502, 1, 99, "1000000", 1) +                     // cheap only
         Entry(6, 503, 1, 99, "0000000", 1, "return false") +    // refused by its script
         Entry(7, 504, 1, 99, "0000000", 1, "return g_player ~= nil"));
    // The colour and cheap bits requested must be present in the entry: 0x05 matches set 4 (cheap
    // and blue) but not set 5 (cheap), which answers to 0x01. Bit 0x20 also counts when it is
    // absent: set 3 answers 500 with it and 0 without it. Both level ends belong to the range, so
    // set 4 accepts 10 and 20 and refuses 9 and 21. An empty set 0 and the sets 8 and -1 answer 0,
    // and the script of set 7 passes because it sees the player.
    struct Case {
        int set;
        std::uint8_t requested, level;
        std::uint32_t expected;
    } cases[] = {
        {1, 0x20, 10, 0},   {1, 0, 10, 5},      {2, 0x20, 10, 0},   {2, 0, 10, 999},
        {3, 0x20, 10, 500}, {3, 0, 10, 0},      {4, 0x05, 10, 501}, {4, 0x05, 20, 501},
        {4, 0x05, 9, 0},    {4, 0x05, 21, 0},   {5, 0x05, 10, 0},   {5, 0x01, 10, 502},
        {5, 0xD0, 10, 502}, // mobcore and the shop bits are not tested
        {6, 0, 10, 0},      {7, 0, 10, 504},    {0, 0, 10, 0},      {8, 0, 10, 0},
        {-1, 0, 10, 0},
    };
    // The bytes are cast to int for the message because a std::uint8_t would print as a character.
    for (const Case& c : cases)
        EXPECT_EQ(Pick(c.set, c.requested, c.level), c.expected)
            << "set " << c.set << " requested " << int(c.requested) << " level " << int(c.level);
}

TEST_F(ItemSetTest, ShopFillOnTheClock)
{
    Load(Entry(3, 3001, 5, 20, "0000010", 0) + Entry(3, 3002, 10, 10, "0000011", 9) +
         Entry(3, 3003, 30, 40, "0000010", 1) +                  // lowest level outside 1..20
         Entry(3, 3004, 5, 5, "0000001", 1) +                    // free play only
         Entry(3, 3005, 5, 5, "0000010", 1, "return false"));
    Equipment();
    // The fill takes its seed from the clock, so a fixed time makes the stock repeatable. The
    // start value lies 256 below the 32-bit wrap.
    platform::FakeClock clock(0xFFFFFF00u);
    platform::ScopedClock use(&clock);
    thv::CItemList shop;

    // A count of zero or less is a success that adds nothing, unlike the fills at the end, which
    // find no suitable entry and return false.
    EXPECT_TRUE(thv::FillShopFromItemSet(player_, shop, 3, 0x40, 0, 1, 20, 0.2f, 0.4f));
    EXPECT_TRUE(shop.IsEmpty());
    EXPECT_TRUE(thv::FillShopFromItemSet(player_, shop, 3, 0x40, -3, 1, 20, 0.2f, 0.4f));
    EXPECT_TRUE(shop.IsEmpty());

    EXPECT_TRUE(thv::FillShopFromItemSet(player_, shop, 3, 0x40, 200, 1, 20, 0.2f, 0.4f));
    ASSERT_EQ(shop.GetEntries().size(), 200u);
    std::map<std::uint32_t, int> counts;
    for (const auto& item : shop.GetEntries()) {
        ++counts[item->GetBaseId()];
        // Drawn inside 0.2..0.4: never the values of either end of the whole range.
        EXPECT_NE(Xml(item), XmlAtRate(item->GetBaseId(), 0.0f));
        EXPECT_NE(Xml(item), XmlAtRate(item->GetBaseId(), 1.0f));
    }
    EXPECT_EQ(counts.size(), 2u); // 3001 and 3002, chosen alike whatever their weights
    // Two entries chosen alike give about 100 items each out of 200. Drawing by weight would leave
    // 3001, of weight 0, out of the stock.
    EXPECT_GT(counts[3001], 60);
    EXPECT_GT(counts[3002], 60);

    // The same millisecond gives the same stock; the generator is reseeded on every call.
    thv::CItemList again;
    EXPECT_TRUE(thv::FillShopFromItemSet(player_, again, 3, 0x40, 200, 1, 20, 0.2f, 0.4f));
    for (std::size_t i = 0; i < 200; ++i)
        ASSERT_EQ(again.GetEntry(int(i))->GetBaseId(), shop.GetEntry(int(i))->GetBaseId());
    clock.Advance(1);
    thv::CItemList later;
    thv::FillShopFromItemSet(player_, later, 3, 0x40, 200, 1, 20, 0.2f, 0.4f);
    // The whole XML is compared, not just the ids, so a changed quality value counts even where
    // the same item was drawn. One difference is enough.
    bool differs = false;
    for (std::size_t i = 0; i < 200; ++i)
        differs = differs || Xml(later.GetEntry(int(i))) != Xml(shop.GetEntry(int(i)));
    EXPECT_TRUE(differs);

    // Rates outside 0..1 are clamped by the item.
    thv::CItemList clamped;
    // Bit 0x80 is carried by 3002 and 3004, but the lowest level of 3002 is 10, so the range 5..5
    // leaves 3004. Its rate is drawn from 1.5..2.0 and ends at 1.0, which makes the XML equal to
    // the reference.
    EXPECT_TRUE(thv::FillShopFromItemSet(player_, clamped, 3, 0x80, 3, 5, 5, 1.5f, 2.0f));
    for (const auto& item : clamped.GetEntries()) {
        EXPECT_EQ(item->GetBaseId(), 3004u);
        EXPECT_EQ(Xml(item), XmlAtRate(3004, 1.0f));
    }

    thv::CItemList none;
    // No lowest level lies in 21..29: 3001 and 3002 start at 5 and 10, and 3003 starts at 30. Set
    // 2 is empty and set 8 does not exist. These calls return false and leave the list as it was.
    EXPECT_FALSE(thv::FillShopFromItemSet(player_, none, 3, 0x40, 5, 21, 29, 0.2f, 0.4f));
    EXPECT_FALSE(thv::FillShopFromItemSet(player_, none, 2, 0x40, 5, 1, 20, 0.2f, 0.4f));
    EXPECT_FALSE(thv::FillShopFromItemSet(player_, none, 8, 0x40, 5, 1, 20, 0.2f, 0.4f));
    EXPECT_TRUE(none.IsEmpty());
}

} // namespace
