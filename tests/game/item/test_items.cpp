/*
 * Checks how item ids turn into items: which kind an id belongs to, what CreateItem builds from
 * the loaded tables, and which names, icons, prices and fields come out. Tests on made-up data
 * write small tables with the fixture's helpers and read them back through the global table
 * getters. Loading a table and parsing its records are separate steps: a record is read at its
 * first Find, so a damaged one shows up in the lookup, not in the load. The last test mounts
 * sample archives instead and parses whole tables with LoadAll.
 */
#include <gtest/gtest.h>

#include "framework/core/exception.h"
#include "framework/io/xml_reader.h"
#include "game/app/game_data.h"
#include "game/data/enemy_tables.h"
#include "game/data/enumerations.h"
#include "game/item/equipment_item.h"
#include "game/item/item.h"
#include "game/item/item_tables.h"
#include "game/item/table_item.h"
#include "game/resource/media.h"
#include "game/world/action/acml.h"
#include "tests/game/item/item_fixture.h"
#include "tests/support/test_support.h"

namespace {

using itemtest::EquipRow;
using itemtest::NormalRow;

class ItemsTest : public itemtest::ItemTablesTest {};

TEST(ItemKinds, IdRanges)
{
    // The ids sit at range edges, so an off-by-one shows: 1011 and 1186 give kind 4 while 1187
    // gives 8. Kind 8 is also the answer in the gaps, such as 0, 1000 and 9000, so it does not
    // prove that a mob core exists. 500000 gives 9 although 100000 and 999999 on either side give
    // 7.
    const struct {
        std::uint32_t id;
        std::int32_t kind;
    } cases[] = {{0, 8},      {999, 1},    {1000, 8},   {1011, 4},    {1186, 4},      {1187, 8},    {2999, 8},
                 {3000, 7},   {5999, 7},   {6000, 5},   {7999, 6},    {8000, 8},      {9000, 8},    {9001, 2},
                 {9999, 2},   {15000, 7},  {18000, 8},  {100000, 7},  {500000, 9},    {999999, 7},  {1000000, 8}};
    for (const auto& c : cases)
        EXPECT_EQ(thv::ItemKindOfId(c.id), c.kind) << c.id;
}

TEST_F(ItemsTest, CreateItemByKind)
{
    Regions({{3001, 2}});
    Equipment({EquipRow{}});
    Normal(NormalRow(1, "Herb", 0));
    Important(itemtest::Join({"9001", "1", "", "", "Town Pass", "Lets you through the gate"}));
    Tunes({itemtest::TuneRow{}});
    Skills({itemtest::SkillRow{}});
    // An id without a record leaves the reference empty instead of throwing. CreateItem builds
    // nothing for 500000 even though ItemKindOfId gives it kind 9; registered combos, which carry
    // that id, come from MakeRegisteredComboItem.
    const struct {
        std::uint32_t id;
        std::uint8_t kind; // mob cores need their enemy: their own tests make them
        bool made;
    } cases[] = {{1, 1, true},     {2, 0, false},    {9001, 2, true}, {9002, 0, false}, {1011, 4, true},
                 {1012, 0, false}, {6000, 5, true},  {6001, 0, false}, {7000, 0, false}, {3001, 7, true},
                 {3002, 0, false}, {500000, 0, false}};
    for (const auto& c : cases) {
        thv::ItemRef item;
        thv::CreateItem(item, c.id, 77);
        ASSERT_EQ(!item.empty(), c.made) << c.id;
        if (!c.made)
            continue;
        EXPECT_EQ(item->GetKind(), c.kind) << c.id;
        EXPECT_EQ(item->GetBaseId(), c.id);
    }
    thv::ItemRef herb;
    thv::CreateItem(herb, 1, 0);
    EXPECT_EQ(herb->AsNormalItem(), thv::GetNormalItemTable().Find(1)); // the table's record, not a copy
    EXPECT_EQ(herb->GetSortKey(), 1u);
}

TEST_F(ItemsTest, CreateItemWithRateClampsTheRate)
{
    Regions({{3001, 2}});
    EquipRow spread;
    spread.capMax = 20; // not fixed: the potential values follow the rate
    Equipment({spread});
    // The rate is limited to 0 to 1 before it is scaled, so 1.7 ends at 9999 and -0.2 at 0, while
    // 0.25 gives 2500. The list holds 20 equal entries because one rate serves them all.
    const struct {
        float rate;
        std::int16_t potential;
    } equipment[] = {{1.7f, 9999}, {-0.2f, 0}, {0.25f, 2500}};
    for (const auto& c : equipment) {
        thv::ItemRef item;
        thv::CreateItemWithRate(item, 3001, c.rate);
        ASSERT_FALSE(item.empty());
        EXPECT_EQ(dynamic_cast<const thv::CEquipmentItem&>(*item).GetPotential(),
                  std::vector<std::int16_t>(20, c.potential))
            << c.rate;
    }
    thv::ItemRef none;
    EXPECT_TRUE(thv::CreateItemWithRate(none, 500000, 0.5f).empty());
}

TEST_F(ItemsTest, NamesKindsAndIcons)
{
    // The leading space belongs to the currency text: amount and text are joined as they stand,
    // which gives "150 Bell".
    Strings("currency\t Bell\n");
    // A region's second number decides the icon of the equipment with that id: 0 gives i_wep3.tml,
    // 2 i_wep0.tml, 10 i_rng0.tml and 21 i_clh1.tml. For 9, and for 4999 without a region, it
    // falls back to i_itm6.tml, the icon money has.
    Regions({{3001, 0}, {3002, 2}, {3003, 9}, {5001, 10}, {4001, 21}});
    EquipRow a;
    EquipRow b;
    b.id = 3002;
    b.name = "Steel Sword";
    EquipRow c;
    c.id = 3003;
    EquipRow d;
    d.id = 5001;
    d.name = "Copper Ring";
    EquipRow e;
    e.id = 4001;
    EquipRow f;
    f.id = 4999; // no region record
    Equipment({a, b, c, e, f, d});
    Normal(NormalRow(1, "Herb", 0));
    Important(itemtest::Join({"9001", "1", "", "", "Town Pass", "Lets you through the gate"}));

    thv::ItemRef money = thv::CreateMoneyItem(150);
    EXPECT_EQ(money->GetName(), "150 Bell");
    EXPECT_EQ(money->GetKind(), 100);
    EXPECT_EQ(money->GetBaseId(), 0u);
    EXPECT_EQ(money->GetSortKey(), 0u);
    EXPECT_EQ(money->GetIconName(), "i_itm6.tml");

    const struct {
        std::uint32_t id;
        const char* name;
        std::uint8_t kind;
        const char* icon;
    } cases[] = {{1, "Herb", 1, "i_itm0.tml"},           {9001, "Town Pass", 2, "i_itm1.tml"},
                 {3001, "Bronze Sword", 7, "i_wep3.tml"}, {3002, "Steel Sword", 7, "i_wep0.tml"},
                 {3003, "Bronze Sword", 7, "i_itm6.tml"}, {5001, "Copper Ring", 7, "i_rng0.tml"},
                 {4001, "Bronze Sword", 7, "i_clh1.tml"}, {4999, "Bronze Sword", 7, "i_itm6.tml"}};
    for (const auto& c : cases) {
        thv::ItemRef item;
        thv::CreateItem(item, c.id, 1);
        ASSERT_FALSE(item.empty()) << c.id;
        EXPECT_EQ(item->GetName(), c.name) << c.id;
        EXPECT_EQ(item->GetKind(), c.kind) << c.id;
        EXPECT_EQ(item->GetIconName(), c.icon) << c.id;
        EXPECT_EQ(thv::GetItemName(c.id), c.name) << c.id;
    }
    for (std::uint32_t id : {2u, 3500u, 9002u, 500000u, 1011u})
        EXPECT_EQ(thv::GetItemName(id), "unknown") << id;
    // A mob core id names its enemy; one whose enemy does not exist reads a null record.
    Build("enm.tbl", "key u32\ndata\n");
    thv::LoadEnemyTable();
    // 1000005 stands for enemy 5, the id less 1000000, and the enemy table just loaded is empty.
    EXPECT_THROW(thv::GetItemName(1000005), bren::Common::CNullPointerException);
}

// An item with a fixed price that four does not divide, to show how the sell price rounds.
class PricedItem : public thv::CItem {
public:
    // Bases are constructed before members, so record_ is not yet built when its address is passed
    // on; the base constructor may keep the pointer but must not read through it.
    PricedItem() : CItem(&record_) {}
    std::int32_t GetPrice() const override { return 7; }

private:
    thv::CMoneyRecord record_{0};
};

TEST_F(ItemsTest, Prices)
{
    Normal(NormalRow(1, "Herb", 0) + NormalRow(2, "Potion", 3) + NormalRow(3, "Elixir", 255) +
           NormalRow(4, "Pebble", 251));
    Important(itemtest::Join({"9001", "1", "", "", "Town Pass", "Lets you through the gate"}));
    // The prices fit half the cube of the row's number plus 5, rounded down: 0 gives 125 / 2 = 62,
    // 3 gives 512 / 2 = 256 and 255 gives 260 cubed / 2 = 8788000. Selling brings a quarter, also
    // rounded down, so 62 sells for 15 and the important item priced 1 sells for 0.
    const struct {
        std::uint32_t id;
        std::int32_t price;
        std::uint32_t sell;
    } cases[] = {{1, 62, 15}, {2, 256, 64}, {3, 8788000, 2197000}, {4, 8388608, 2097152}, {9001, 1, 0}};
    for (const auto& c : cases) {
        thv::ItemRef item;
        thv::CreateItem(item, c.id, 0);
        ASSERT_FALSE(item.empty()) << c.id;
        EXPECT_EQ(item->GetPrice(), c.price) << c.id;
        EXPECT_EQ(item->GetSellPrice(), c.sell) << c.id;
    }
    // 7 / 4 rounds down to 1, so the sell price follows the overridden GetPrice.
    EXPECT_EQ(PricedItem().GetSellPrice(), 1u);
    EXPECT_EQ(thv::CreateMoneyItem(5000)->GetPrice(), 0);
    // 125 is (0 + 5) cubed, so an argument one past the byte range counts like 0.
    EXPECT_EQ(thv::PriceCube(256), 125);
}

TEST_F(ItemsTest, LookupsParseOnFirstUseOnly)
{
    Write("tables/it_herb.acml", "<acml name=\"herb\"><animation name=\"SMcast_0\" wait=\"15\"/></acml>");
    Normal(NormalRow(1, "Herb", 0) + NormalRow(5, "Salve", 1, "it_salve.acml") + NormalRow(9, "Tonic", 2) +
           NormalRow(0x80000001u, "Far", 0));
    thv::CNormalItemTable& table = thv::GetNormalItemTable();
    // 4 falls between two keys and 10 between 9 and the high key. Neither miss parses a neighbour,
    // so the count stays 0; these checks have to come before the first hit.
    EXPECT_EQ(table.Find(4), nullptr);
    EXPECT_EQ(table.Find(10), nullptr);
    EXPECT_EQ(table.GetLoadedCount(), 0);
    EXPECT_EQ(table.IndexOf(0x80000001u), 3); // unsigned order: the high key sorts last

    // Record 5 names a definition that is missing: the item is read without a use, said in the
    // log (a mod's lost file refuses that item's use, never the game).
    const thv::CNormalItemRecord* salve = table.Find(5);
    ASSERT_NE(salve, nullptr);
    EXPECT_TRUE(salve->GetActionDefinition().empty());
    EXPECT_EQ(Log(), "NotFound:it_salve.acml\nFailed Load:it_salve.acml (item 5)\n");
    // IsLoaded takes a position, not an id: item 5 is at 1, between item 1 at 0 and item 9 at 2.
    EXPECT_TRUE(table.IsLoaded(1));
    EXPECT_EQ(table.GetLoadedCount(), 1);
    EXPECT_FALSE(table.IsLoaded(0));
    EXPECT_FALSE(table.IsLoaded(2));
    // Found once, read once: the file is not opened again.
    std::filesystem::remove(Path("tables/it_salve.acml"));
    // The same pointer and an unchanged count show that a record whose definition failed still
    // counts as loaded.
    EXPECT_EQ(table.Find(5), salve);
    EXPECT_EQ(table.GetLoadedCount(), 1);
    EXPECT_EQ(table.Find(0x80000001u)->name, "Far");
    EXPECT_EQ(table.Find(1)->name, "Herb");
}

// The load calls accept these tables; the damage shows at Find, which returns null and leaves the
// record unloaded. GetItemName and CreateItem then treat the id as one without a record.
TEST_F(ItemsTest, ShortRecordsFailAndAreTriedAgain)
{
    // The description is cut off: the record does not read.
    Build("n.tbl", "key u32\nrecord u32 str32 u8 chunk str32 str32\ndata\n1\t1\tHerb\t0\t\t\t\n");
    thv::LoadNormalItemTable();
    EXPECT_EQ(thv::GetNormalItemTable().Find(1), nullptr);
    EXPECT_FALSE(thv::GetNormalItemTable().IsLoaded(0));
    EXPECT_EQ(thv::GetItemName(1), "unknown");
    thv::ItemRef item;
    EXPECT_TRUE(thv::CreateItem(item, 1, 0).empty());
    // A script length beyond the record fails it too.
    Build("i.tbl", "key u32\nrecord u32 u32\ndata\n9001\t1\t0x80000000\n");
    thv::LoadImportantItemTable();
    EXPECT_EQ(thv::GetImportantItemTable().Find(9001), nullptr);
    EXPECT_EQ(thv::GetItemName(9001), "unknown");
    // Layout and row are both cut so that the last two texts are left out. The cuts rely on the
    // marker texts: if the fixture's wording changed, find would return npos, substr would keep
    // the whole string and the record would no longer be short.
    Build("equip.tbl", itemtest::EquipLayout().substr(0, itemtest::EquipLayout().find("record str32 str32")) +
                           "sort\ndata\n" + EquipRow{}.Row().substr(0, EquipRow{}.Row().find("\tsecond")) + "\n");
    thv::LoadEquipTable();
    EXPECT_EQ(thv::GetEquipTable().Find(3001), nullptr);
}

TEST_F(ItemsTest, EquipmentRecordFields)
{
    // The row at index i has id 3001 + i, so rows[1] is 3002 and rows[5] is 3006. 3008 gets no
    // region, which the checks at the end rely on.
    Regions({{3001, 10}, {3002, 9}, {3003, 23}, {3004, 2}, {3005, 21}, {3006, 31}, {3007, 42}});
    std::vector<EquipRow> rows;
    for (std::uint32_t id = 3001; id <= 3008; ++id) {
        EquipRow r;
        r.id = id;
        rows.push_back(r);
    }
    rows[1].jobs = {};
    // ranges is a flat list of low and high pairs, so index 2 * n is the low end of range n. A
    // spread in range 17 makes the item not fixed, while one in range 18 does not count.
    rows[2].ranges[36] = 1; // range 18 spread: still fixed
    rows[3].ranges[34] = 1; // range 17 spread
    rows[4].capMax = 11;
    rows[5].ranges[0] = 20; // durability range 20..5: not fixed
    Equipment(rows);

    const thv::CEquipRecord* ring = thv::GetEquipTable().Find(3001);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->GetKey(), 3001u);
    EXPECT_EQ(ring->GetSortKey(), 7u);
    EXPECT_EQ(ring->name, "Bronze Sword");
    EXPECT_EQ(ring->version, 2);
    EXPECT_EQ(ring->heroMask, 1);
    EXPECT_EQ(ring->requiredLevel, 3);
    EXPECT_EQ(ring->baseLevel, 4);
    EXPECT_EQ(ring->maxLevel, 20);
    EXPECT_EQ(ring->capacityMin, 10);
    EXPECT_EQ(ring->capacityLimit, 30);
    EXPECT_EQ(ring->tuneList, (std::array<std::uint32_t, 6>{0, 1011, 0, 0xFFFFFFFF, 0, 0}));
    EXPECT_EQ(ring->skillList[0].id, 6001u);
    EXPECT_EQ(ring->skillList[0].chance, 0.5f);
    EXPECT_EQ(ring->skillList[4].id, 6005u);
    EXPECT_EQ(ring->ranges.ranges[18].high, 5);
    EXPECT_EQ(ring->text2, "second");
    EXPECT_EQ(ring->text3, "third");
    EXPECT_EQ(ring->jobs, (std::set<std::uint8_t>{0, 2}));
    EXPECT_TRUE(ring->AllowsJob(2));
    EXPECT_FALSE(ring->AllowsJob(1));
    // The record points at the region table's own entry, hence the pointer comparison.
    ASSERT_EQ(ring->region, thv::GetRegionTable().Find(3001));
    EXPECT_TRUE(thv::GetEquipTable().Find(3002)->jobs.empty());

    // Region number 2 is a weapon on part 80, 10 a ring on 90, 21 armour on 30, 31 a glove on 40
    // and 42 shoes on 50. 9, 23 and an absent region match none of these and give 255, so code
    // that uses the part must expect that value.
    const struct {
        std::uint32_t id;
        bool weapon, isRing, armor, glove, shoes;
        std::uint8_t part;
        bool fixed;
    } cases[] = {{3001, 0, 1, 0, 0, 0, 90, true},  {3002, 0, 0, 0, 0, 0, 255, true},
                 {3003, 0, 0, 0, 0, 0, 255, true}, {3004, 1, 0, 0, 0, 0, 80, false},
                 {3005, 0, 0, 1, 0, 0, 30, false}, {3006, 0, 0, 0, 1, 0, 40, false},
                 {3007, 0, 0, 0, 0, 1, 50, true},  {3008, 0, 0, 0, 0, 0, 255, true}};
    for (const auto& c : cases) {
        const thv::CEquipRecord* r = thv::GetEquipTable().Find(c.id);
        ASSERT_NE(r, nullptr) << c.id;
        EXPECT_EQ(r->IsWeapon(), c.weapon) << c.id;
        EXPECT_EQ(r->IsRing(), c.isRing) << c.id;
        EXPECT_EQ(r->IsArmor(), c.armor) << c.id;
        EXPECT_EQ(r->IsGlove(), c.glove) << c.id;
        EXPECT_EQ(r->IsShoes(), c.shoes) << c.id;
        EXPECT_EQ(r->GetEquipPart(), c.part) << c.id;
        EXPECT_EQ(r->IsFixed(), c.fixed) << c.id;
    }
    EXPECT_EQ(thv::GetEquipTable().Find(3008)->region, nullptr);
}

// The definition text of a row is either a file name or the XML itself. A definition from a file
// remembers the file's name, an inline one has an empty name, and an empty text gives no
// definition and logs nothing.
TEST_F(ItemsTest, ActionDefinitionsFromAFileOrInlineXml)
{
    Write("tables/it_herb.acml", "<acml name=\"herb\"><animation name=\"SMcast_0\" wait=\"15\"/></acml>");
    Normal(NormalRow(1, "Herb", 0, "it_herb.acml", "return g_player ~= nil") +
           NormalRow(2, "Tonic", 0, "<acml name=\"tonic\"><giveup time=\"30\"/></acml>") + NormalRow(3, "Pebble", 0));
    // The name in capitals must still find it_herb.acml.
    Important(itemtest::Join({"9001", "1", "return true", "IT_HERB.ACML", "Town Pass", "Lets you through"}) +
              itemtest::Join({"9002", "2", "", "", "Letter", "A sealed letter"}));
    const thv::CNormalItemRecord* herb = thv::GetNormalItemTable().Find(1);
    ASSERT_NE(herb, nullptr);
    ASSERT_FALSE(herb->GetActionDefinition().empty());
    EXPECT_EQ(herb->GetActionDefinition()->GetFileName(), "it_herb.acml");
    EXPECT_FALSE(herb->GetUseCondition().IsEmpty());
    EXPECT_EQ(herb->GetDescription(), "Herb description");
    const thv::CNormalItemRecord* tonic = thv::GetNormalItemTable().Find(2);
    ASSERT_FALSE(tonic->GetActionDefinition().empty());
    EXPECT_EQ(tonic->GetActionDefinition()->GetFileName(), "");
    EXPECT_TRUE(tonic->GetUseCondition().IsEmpty());
    EXPECT_TRUE(thv::GetNormalItemTable().Find(3)->GetActionDefinition().empty());

    const thv::CImportantItemRecord* pass = thv::GetImportantItemTable().Find(9001);
    ASSERT_NE(pass, nullptr);
    EXPECT_EQ(pass->GetSortKey(), 1u);
    EXPECT_EQ(pass->GetName(), "Town Pass");
    EXPECT_EQ(pass->GetDescription(), "Lets you through");
    EXPECT_FALSE(pass->GetUseCondition().IsEmpty());
    ASSERT_FALSE(pass->GetActionDefinition().empty());
    EXPECT_TRUE(thv::GetImportantItemTable().Find(9002)->GetActionDefinition().empty());
    EXPECT_EQ(Log(), "");
}

// Unlike a damaged record, a file that is no table, or that does not exist, throws out of the load
// call itself. The table then still answers lookups, with null.
TEST_F(ItemsTest, AnItemTableThatIsNoTableEndsTheLoad)
{
    Write("tables/equip.tbl", "xbl garbage");
    try {
        thv::LoadEquipTable();
        ADD_FAILURE() << "no exception";
    } catch (const bren::Common::CException& e) {
        EXPECT_NE(std::string(e.what()).find("Failed Load:equip.tbl"), std::string::npos) << e.what();
    }
    EXPECT_NE(Log().find("Failed Load:equip.tbl\n"), std::string::npos) << Log();
    EXPECT_EQ(thv::GetEquipTable().Find(3001), nullptr);
    std::filesystem::remove(Path("tables/m.tbl"));
    try {
        thv::LoadMagicTable();
        ADD_FAILURE() << "no exception";
    } catch (const bren::Common::CException& e) {
        EXPECT_NE(std::string(e.what()).find("NotFound:m.tbl"), std::string::npos) << e.what();
    }
}

} // namespace

namespace {

class SampleItemsTest : public itemtest::ItemTablesTest {
protected:
    void SetUp() override
    {
        ItemTablesTest::SetUp();
        // Comes after the base set-up and puts a new list in place of the old one, so files are
        // looked up in the two archives added below.
        thv::GetMountList() = bren::ref_object<bren::CMountList>(new bren::CMountList());
        for (const char* archive : {"boot.cr", "a.cr"}) {
            bren::ref_object<bren::CArchive> cr(new bren::CArchive());
            // A failed assert in SetUp makes gtest skip the test body, so nothing runs on half the
            // archives.
            ASSERT_TRUE(cr->Load((thvtest::SampleMedia() / "cr" / archive).string())) << archive;
            thv::GetMountList()->Add(bren::ProviderRef(cr));
        }
    }
};

TEST_F(SampleItemsTest, EveryItemRecordReadsWithItsRegionAndTexts)
{
    thv::LoadTableResource("string.tbl", thv::GetStringTable());
    thv::LoadRegionTable();
    thv::LoadNormalItemTable();
    thv::LoadImportantItemTable();
    thv::LoadTuneTable();
    thv::LoadEquipTable();
    thv::LoadSkillTable();
    thv::LoadMagicTable();
    // LoadAll parses the records at once, so problems that would otherwise wait for a first lookup
    // are in the log before it is checked.
    ASSERT_TRUE(thv::GetNormalItemTable().LoadAll());
    ASSERT_TRUE(thv::GetImportantItemTable().LoadAll());
    ASSERT_TRUE(thv::GetEquipTable().LoadAll());
    EXPECT_EQ(Log(), "");

    std::vector<std::uint32_t> normal;
    for (const auto& r : thv::GetNormalItemTable().Records())
        normal.push_back(r.GetKey());
    // The whole list is compared, so adding or dropping a normal item in the sample data means
    // changing it here.
    EXPECT_EQ(normal,
              (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 101, 102, 103, 104, 105, 106, 107, 108, 500}));
    EXPECT_EQ(thv::GetNormalItemTable().Find(1)->GetActionDefinition()->GetFileName(), "it_herb.acml");
    // Every consumable plays a definition of its own.
    for (std::uint32_t id = 2; id <= 12; ++id)
        EXPECT_FALSE(thv::GetNormalItemTable().Find(id)->GetActionDefinition().empty()) << id;
    EXPECT_NE(thv::GetImportantItemTable().Find(9001), nullptr);

    std::set<std::uint8_t> parts;
    bool fixed = false;
    for (const auto& r : thv::GetEquipTable().Records()) {
        ASSERT_NE(r.region, nullptr) << r.GetKey();
        parts.insert(r.GetEquipPart());
        fixed = fixed || r.IsFixed();
        EXPECT_FALSE(r.jobs.empty()) << r.GetKey();
    }
    // 255 is not in the set, so the sample has no equipment without a part, and each of the five
    // parts is used at least once.
    EXPECT_EQ(parts, (std::set<std::uint8_t>{30, 40, 50, 80, 90}));
    EXPECT_TRUE(fixed);
    for (const char* key : {"currency", "name_unknown", "bad_condition"})
        EXPECT_NE(thv::LookupText(key), key) << key;
}

} // namespace
