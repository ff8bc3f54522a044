/*
 * Builds tunes, skills, magic and equipment from small tables written by the tests and checks the
 * values that come out. An item is made from a rate, which fixes each value within its range, from
 * a seed, which draws the values, or from the attributes of a saved element. The fixtures write
 * the tables first and each test then creates items, changes slots or stats, recomputes and
 * compares. Loaded records are shared within a test, so a test that patches one has to do it
 * before creating the items that use it.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "framework/core/exception.h"
#include "framework/core/random.h"
#include "framework/core/text.h"
#include "framework/io/xml_reader.h"
#include "game/data/equip_mod_tables.h"
#include "game/data/refining_table.h"
#include "game/item/equipment_item.h"
#include "game/item/itml_reader.h"
#include "game/item/item.h"
#include "game/item/skill_item.h"
#include "game/item/table_item.h"
#include "game/item/tune_item.h"
#include "game/world/action/acml.h"
#include "tests/game/item/item_fixture.h"
#include "tests/support/test_support.h"

namespace {

using itemtest::EquipRow;
using itemtest::SkillRow;
using itemtest::TuneRow;

// Returns a marker for a missing attribute, so a test can tell one that was not written from one
// written empty. The cast to a reference throws if the node is not an element.
std::string Attribute(const bren::XmlNodeRef& node, const std::string& name)
{
    for (const auto& [n, v] : dynamic_cast<const bren::CXmlElement&>(*node).GetAttributes())
        if (n == name)
            return v;
    return "<none>";
}

const thv::CTuneItem& Tune(const thv::ItemRef& item) { return dynamic_cast<const thv::CTuneItem&>(*item); }
const thv::CSkillItem& Skill(const thv::ItemRef& item) { return dynamic_cast<const thv::CSkillItem&>(*item); }
// Gives write access, unlike the two helpers above, because the equipment tests change slots and
// stats. Each of the three throws std::bad_cast for an item of another kind.
thv::CEquipmentItem& Equip(const thv::ItemRef& item) { return dynamic_cast<thv::CEquipmentItem&>(*item); }

// Attribute pairs as the XML parser hands them over.
struct Attrs {
    // Names and values in turn. The strings have to be complete before the first pointer is taken,
    // because a growing vector moves them. A copy of Attrs copies the pointers as they are, so
    // they still lead to the strings of the source, which must outlive the copy.
    std::vector<std::string> texts;
    std::vector<const char*> pointers;
    Attrs(std::initializer_list<std::pair<const char*, std::string>> pairs)
    {
        for (const auto& [n, v] : pairs) {
            texts.push_back(n);
            texts.push_back(v);
        }
        for (const std::string& t : texts)
            pointers.push_back(t.c_str());
        // The readers take no count: the null pointer ends the list.
        pointers.push_back(nullptr);
    }
    const char** get() { return pointers.data(); }
};

// Reads the first element of a document through `read` (attributes only).
thv::ItemRef ReadElement(const bren::XmlNodeRef& node, thv::ItemRef (*read)(bren::CXmlReader&, const char**))
{
    // Copies the attributes into the flat list a reader expects, under the same rule as Attrs:
    // strings first, then pointers, then the closing null. Children are not handed over, so an
    // item read back this way has empty slots.
    std::vector<std::string> texts;
    for (const auto& [n, v] : dynamic_cast<const bren::CXmlElement&>(*node).GetAttributes()) {
        texts.push_back(n);
        texts.push_back(v);
    }
    std::vector<const char*> pointers;
    for (const std::string& t : texts)
        pointers.push_back(t.c_str());
    pointers.push_back(nullptr);
    bren::CXmlReader reader;
    return read(reader, pointers.data());
}

std::string Text(const bren::XmlNodeRef& node)
{
    std::ostringstream out;
    node->Write(out, "");
    return out.str();
}

std::string Potential(const thv::CEquipmentItem& item) { return thv::JoinShorts(item.GetPotential(), ":"); }

TEST(QualityPick, LandsInRange)
{
    // Compares the bits and not a rounded value, because a neighbouring float could already move a
    // result across a whole number.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(thv::kQualityScale), 0x38D1BC76u);
    // The values fit the low end plus the whole part of the share times the width plus one. For
    // 10..20 at 5000 that is 11 * 0.50005 = 5.5, so 15. A reversed range counts down from its
    // first value: 20..10 at 5000 gives 20 - 5 = 15.
    const struct {
        std::int16_t low, high;
        std::int32_t q;
        std::int16_t expected;
    } cases[] = {{10, 20, 0, 10},     {10, 20, 5000, 15}, {10, 20, 9999, 20}, {20, 10, 0, 20},   {20, 10, 9999, 10},
                 {20, 10, 5000, 15},  {-5, 5, 9999, 5},   {-5, 5, 0, -5},     {7, 7, 4321, 7},   {0, 9, 1000, 1},
                 {-50, 50, 5000, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(thv::PickInRange(c.low, c.high, c.q), c.expected) << c.low << ".." << c.high << " q " << c.q;
        // The byte version must agree with the signed one, but it can only be asked about ranges
        // without negative ends.
        if (c.low >= 0 && c.high >= 0) {
            EXPECT_EQ(thv::PickInRangeU8(static_cast<std::uint8_t>(c.low), static_cast<std::uint8_t>(c.high), c.q),
                      c.expected)
                << c.low << ".." << c.high << " q " << c.q;
        }
    }
    // The top of a range that ends at the type's limit does not wrap to the bottom.
    EXPECT_EQ(thv::PickInRangeU8(200, 255, 9999), 255);
    // The widest possible range: its width of 65535 does not fit the type of its ends, so the sum
    // has to be made in a wider one.
    EXPECT_EQ(thv::PickInRange(-32768, 32767, 9999), 32767);
    // Rate 1 maps to 9999 and not to 10000, since a quality runs from 0 to 9999.
    EXPECT_EQ(thv::QualityOfRate(1.0f), 9999);
    EXPECT_EQ(thv::QualityOfRate(0.5f), 5000);
    EXPECT_EQ(thv::QualityOfRate(0.0f), 0);
}

// Adds a common set of tunes to the table fixture. Tests call StandardTunes themselves, so a test
// that needs other rows can load those instead.
class GeneratedItemsTest : public itemtest::ItemTablesTest {
protected:
    // Tunes: 1011 a stat part, 1021-1026 the element tunes, 1100 all fixed.
    void StandardTunes()
    {
        std::vector<TuneRow> rows;
        TuneRow iron;
        // Range 0 is the durability. A range n above 0 ends up in stat entry n + 1: range 1 is
        // read back as entries[2], range 3 as entries[4] and range 13 as entries[14].
        iron.Range(0, 20, 40).Range(1, 1, 3).Range(3, -2, 4).Range(13, 0, 2);
        rows.push_back(iron);
        for (std::uint32_t id = 1021; id <= 1026; ++id) {
            TuneRow e;
            e.id = id;
            e.name = "Element " + std::to_string(id);
            // Ids 1021 to 1026 take ranges 7 to 12, one element each, which are the stat entries 8
            // to 13. The element flags checked further down follow the same order.
            e.Range(0, 30, 50).Range(7 + static_cast<int>(id - 1021), 2, 5);
            rows.push_back(e);
        }
        TuneRow fixed;
        fixed.id = 1100;
        fixed.name = "Fixed";
        // Equal ends leave no choice for the quality or the one stat, so the durability is the
        // only value of this tune that a rate can move.
        fixed.qualityLow = fixed.qualityHigh = 3;
        fixed.Range(0, 10, 30).Range(2, 4, 4);
        rows.push_back(fixed);
        Tunes(rows);
    }
};

TEST_F(GeneratedItemsTest, TuneRatesPutEveryValueAtAnEnd)
{
    StandardTunes();
    const thv::ItemRef top = thv::CreateTuneItemWithRate(1011, 1.0f);
    const thv::ItemRef bottom = thv::CreateTuneItemWithRate(1011, 0.0f);
    ASSERT_FALSE(top.empty());
    const struct {
        const thv::ItemRef* item;
        std::int32_t quality;
        std::uint16_t durability;
        std::int32_t str, vit, mob1;
        float rate;
        std::int32_t price;
    } cases[] = {{&top, 5, 40, 3, 4, 2, 0.5f, 546}, {&bottom, 1, 20, 1, -2, 0, 0.0f, 364}};
    for (const auto& c : cases) {
        const thv::CTuneItem& t = Tune(*c.item);
        EXPECT_EQ(t.GetKind(), 4);
        EXPECT_EQ(t.GetName(), "Iron Tune");
        EXPECT_EQ(t.GetQuality(), c.quality);
        EXPECT_EQ(t.GetDurability().GetMaximum(), c.durability);
        EXPECT_EQ(t.GetDurability().GetCurrent(), c.durability);
        EXPECT_EQ(t.GetStats().entries[2].base, c.str);
        EXPECT_EQ(t.GetStats().entries[4].base, c.vit);
        EXPECT_EQ(t.GetStats().entries[14].base, c.mob1);
        EXPECT_EQ(t.GetQualityRate(), c.rate);
        // (rate + 1) * (9^3 / 2)
        EXPECT_EQ(t.GetPrice(), c.price);
        EXPECT_EQ(t.GetSellPrice(), static_cast<std::uint32_t>(c.price) >> 2);
        EXPECT_EQ(t.GetShopCost(), 4 * 9 + 100);
    }
    // Only the durability and the quality range move: at most a quarter, none from the quality.
    const thv::ItemRef fixedItem = thv::CreateTuneItemWithRate(1100, 1.0f);
    const thv::CTuneItem& fixed = Tune(fixedItem);
    EXPECT_FLOAT_EQ(fixed.GetQualityRate(), 0.25f * 9999 * 0.00010001f);
    EXPECT_LE(fixed.GetQualityRate(), 0.25f);
    // An id without a record gives an empty handle on both ways of making a tune, not an
    // exception.
    EXPECT_TRUE(thv::CreateTuneItemWithRate(1012, 1.0f).empty());
    EXPECT_TRUE(thv::CreateTuneItem(1012, 5).empty());
}

TEST_F(GeneratedItemsTest, TuneElementForms)
{
    StandardTunes();
    bren::CXmlReader reader;
    // With both given the rate wins over the seed: quality 5 is the upper end. The source id is
    // taken from the element in either case.
    Attrs both{{"baseid", "1011"}, {"rate", "1.0"}, {"seed", "77"}, {"src", "9"}};
    const thv::ItemRef fromRate = thv::ReadTuneItemXml(reader, both.get());
    EXPECT_EQ(Tune(fromRate).GetQuality(), 5);
    EXPECT_EQ(fromRate->GetSrc(), 9u);
    // A seed alone must give exactly what the direct call with that seed gives, so a saved seed
    // keeps its meaning.
    Attrs seeded{{"baseid", "1011"}, {"seed", "77"}};
    EXPECT_EQ(Attribute(thv::ReadTuneItemXml(reader, seeded.get())->CreateXml(), "status"),
              Attribute(thv::CreateTuneItem(1011, 77)->CreateXml(), "status"));

    // Without a rate or a seed the values come from the attributes themselves. When written again,
    // a quality of 0 is left out, and so are the id and the rate, while durability and status come
    // back unchanged.
    Attrs plain{{"id", "55"}, {"baseid", "1011"}, {"quality", "0"}, {"durability", "12/30"}, {"status", "2:0:1:0:0:0"}};
    const thv::ItemRef item = thv::ReadTuneItemXml(reader, plain.get());
    const bren::XmlNodeRef element = item->CreateXml();
    EXPECT_EQ(Attribute(element, "category"), "tune");
    EXPECT_EQ(Attribute(element, "quality"), "<none>");
    EXPECT_EQ(Attribute(element, "durability"), "12/30");
    EXPECT_EQ(Attribute(element, "status"), "2:0:1:0:0:0");
    EXPECT_EQ(Attribute(element, "id"), "<none>");
    EXPECT_EQ(Attribute(element, "rate"), "<none>");
    EXPECT_EQ(Attribute(ReadElement(thv::CreateTuneItemWithRate(1011, 1.0f)->CreateXml(), thv::ReadTuneItemXml)
                            ->CreateXml(),
                        "quality"),
              "5");

    Attrs noBase{{"rate", "0.5"}};
    // Caught by hand and not with EXPECT_THROW because the message is checked too. The base id is
    // the one attribute a tune element cannot do without, whereas an unknown base id only gives an
    // empty item.
    try {
        thv::ReadTuneItemXml(reader, noBase.get());
        ADD_FAILURE() << "no exception";
    } catch (const bren::Common::CException& e) {
        EXPECT_NE(std::string(e.what()).find("NotFound:baseid("), std::string::npos) << e.what();
    }
    Attrs missing{{"baseid", "1012"}, {"quality", "3"}};
    EXPECT_TRUE(thv::ReadTuneItemXml(reader, missing.get()).empty());
}

TEST_F(GeneratedItemsTest, SkillItems)
{
    SkillRow base;
    SkillRow zeroToTen;
    zeroToTen.id = 6001;
    zeroToTen.durabilityLow = 0;
    zeroToTen.durabilityHigh = 10;
    SkillRow reversed;
    reversed.id = 6002;
    reversed.durabilityLow = 40;
    reversed.durabilityHigh = 20;
    SkillRow tier3;
    tier3.id = 6003;
    tier3.tier = 3;
    Skills({base, zeroToTen, reversed, tier3});
    const struct {
        std::uint32_t id;
        float rate;
        std::uint16_t durability;
    } cases[] = {{6000, 0.0f, 20}, {6000, 1.0f, 40}, {6000, 0.5f, 30}, {6001, 0.0f, 5}, {6002, 1.0f, 20}};
    for (const auto& c : cases) {
        const thv::ItemRef item = thv::CreateSkillItemWithRate(c.id, c.rate);
        ASSERT_FALSE(item.empty());
        EXPECT_EQ(Skill(item).GetDurability().GetMaximum(), c.durability) << c.id << " " << c.rate;
        EXPECT_EQ(Skill(item).GetDurability().GetCurrent(), c.durability) << c.id << " " << c.rate;
        EXPECT_EQ(item->GetKind(), 5);
    }
    thv::ItemRef item = thv::CreateSkillItemWithRate(6003, 0.0f);
    // The helper returns a const view. The item itself is not const, so changing it through the
    // cast is allowed.
    auto& skill = const_cast<thv::CSkillItem&>(Skill(item));
    const struct {
        std::int32_t add, abp, level;
    } abp[] = {{300, 300, 1}, {-500, 0, 0}, {199, 199, 0}, {1, 200, 1}, {200, 400, 2}, {51199 - 400, 51199, 8},
               {1, 51200, 9}, {60000, 51200, 9}};
    for (const auto& a : abp) {
        skill.AddAbp(a.add);
        EXPECT_EQ(skill.GetAbp(), a.abp);
        EXPECT_EQ(skill.GetAbpLevel(), a.level) << a.abp;
    }
    // Takes the item from the cap of 51200 back to 400 points, the state the cost below is checked
    // in.
    skill.AddAbp(-51200 + 400);
    EXPECT_EQ(skill.GetShopCost(), 408);
    // (20 + 5)^3 / 4
    EXPECT_EQ(skill.GetPrice(), 3906);

    bren::CXmlReader reader;
    Attrs big{{"baseid", "6003"}, {"abp", "70000"}, {"durability", "3/30"}, {"src", "4"}};
    const thv::ItemRef read = thv::ReadSkillItemXml(reader, big.get());
    // Reading keeps a saved value above the cap as it is: the limit of 51200 belongs to AddAbp. A
    // value of 0 is not written, as the last check of this group shows.
    EXPECT_EQ(Skill(read).GetAbp(), 70000);
    const bren::XmlNodeRef element = read->CreateXml();
    EXPECT_EQ(Attribute(element, "category"), "skill");
    EXPECT_EQ(Attribute(element, "abp"), "70000");
    EXPECT_EQ(Attribute(element, "durability"), "3/30");
    EXPECT_EQ(Attribute(element, "src"), "4");
    EXPECT_EQ(Attribute(thv::CreateSkillItem(6000, 3)->CreateXml(), "abp"), "<none>");

    // An id from the skill range without a record gives null, but an id outside the range is
    // treated as a caller's error and throws.
    EXPECT_EQ(thv::FindSkillRecord(6500), nullptr);
    EXPECT_EQ(thv::FindSkillRecord(6000), thv::GetSkillTable().Find(6000));
    try {
        thv::FindSkillRecord(500);
        ADD_FAILURE() << "no exception";
    } catch (const bren::Common::CException& e) {
        EXPECT_NE(std::string(e.what()).find("Invalid Param:500"), std::string::npos) << e.what();
    }
    Attrs normal{{"baseid", "500"}};
    EXPECT_THROW(thv::ReadSkillItemXml(reader, normal.get()), bren::Common::CException);
    // The table item reader hands skill and magic elements on.
    EXPECT_EQ(Skill(thv::ReadTableItemXml(5, reader, big.get())).GetAbp(), 70000);
}

TEST_F(GeneratedItemsTest, SkillAndMagicRecords)
{
    // The magic rows below leave their action empty, so the script's name is made from the id. The
    // files are written before the table is loaded, and the range of 9.5 comes from the cursor in
    // the first of them.
    Write("tables/ms7012.acml", "<acml name=\"tide\"><cursor cast=\"0\" range=\"9.5\"/></acml>");
    Write("tables/ms7001.acml", "<acml name=\"spout\"><info range=\"3\"/></acml>");
    Write("tables/ms7909.acml", "<acml name=\"sandbase\"/>");
    Write("tables/ms7900.acml", "<acml name=\"firebase\"/>");
    SkillRow tide;
    // An empty icon is made up from the element and the tier: element 2 at tier 1 gives
    // "m_water2.tml", and element 1 at tier 0 gives "m_fire1.tml".
    tide.id = 7012;
    tide.tier = 1;
    tide.kind = "";
    tide.action = "";
    tide.icon = "";
    tide.element = 2;
    SkillRow spout = tide;
    spout.id = 7001;
    spout.range = "4";
    spout.angle = "30";
    spout.element = 20; // no such element
    spout.icon = "m_spout.tml";
    SkillRow sand = tide;
    sand.id = 7909;
    sand.element = 10;
    SkillRow fire = tide;
    fire.id = 7900;
    fire.element = 1;
    fire.tier = 0;
    Magic({fire, spout, tide, sand});

    const thv::CMagicRecord* t = thv::GetMagicTable().Find(7012);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->actionText, "ms7012.acml");
    EXPECT_EQ(t->icon, "m_water2.tml");
    EXPECT_EQ(t->kindFlags, 0x3u);
    EXPECT_EQ(t->cost, 4);
    // Element numbers start at 1 and become single bits from 0x100 upwards, so element 2 is 0x200.
    // The number 20 given to 7001 has no bit and reads as 0.
    EXPECT_EQ(t->element, 0x200u);
    EXPECT_FLOAT_EQ(t->range, 9.5f);
    EXPECT_EQ(t->angle, 180.0f);
    EXPECT_EQ(t->GetBaseRecord(), thv::GetMagicTable().Find(7901)); // none in this table
    // The base record is found by element from 7900 on: element 2 leads to 7901, and element 10 to
    // 7909, which is this record itself.
    EXPECT_EQ(thv::GetMagicTable().Find(7909)->GetBaseRecord(), thv::GetMagicTable().Find(7909));
    EXPECT_EQ(thv::GetMagicTable().Find(7900)->icon, "m_fire1.tml");
    const thv::CMagicRecord* s = thv::GetMagicTable().Find(7001);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->element, 0u);
    EXPECT_FLOAT_EQ(s->range, 4.0f); // no cursor: the record's own
    EXPECT_FLOAT_EQ(s->angle, 30.0f);
    EXPECT_EQ(s->GetBaseRecord(), nullptr); // 7910
    EXPECT_EQ(thv::GetItemName(7012), "Cross Slash");
    EXPECT_EQ(thv::ResolveSkillActionName("ms:7012"), "tide");
    // A name that leads to no record comes back unchanged, so the caller always has some text.
    EXPECT_EQ(thv::ResolveSkillActionName("ms:7013"), "ms:7013");

    const struct {
        std::uint32_t id;
        std::string kind, icon;
        int tier, cost;
        std::uint16_t expectCost;
        std::uint32_t flags;
        std::uint32_t base; // 0: none
    } skills[] = {{6000, "support|regene", "wsto1.tml", 3, 0, 11, 0xC, 6904},
                  {6001, "", "wsta1.tml", 3, 5, 5, 0x1, 6906},
                  {6002, "'attack|raise'", "wstx.tml", 7, 0, 16, 0x0, 0},
                  {6003, "attack|raise", "tx", 0, 0, 2, 0x11, 0},
                  {6904, "attack", "wsy0.tml", 0, 0, 2, 0x1, 6900},
                  {6906, "magic", "wss0.tml", 4, 0, 16, 0x2, 6902}};
    std::vector<SkillRow> rows;
    for (const auto& c : skills) {
        SkillRow r;
        r.id = c.id;
        r.kind = c.kind;
        r.icon = c.icon;
        r.tier = c.tier;
        r.cost = c.cost;
        rows.push_back(r);
    }
    SkillRow six900;
    six900.id = 6900;
    six900.icon = "wsy0.tml";
    SkillRow six902;
    six902.id = 6902;
    six902.icon = "wss0.tml";
    // Puts 6900 and 6902 before 6904 and 6906, which keeps the rows in ascending order of id.
    rows.insert(rows.begin() + 4, six900);
    rows.insert(rows.begin() + 5, six902);
    Skills(rows);
    for (const auto& c : skills) {
        const thv::CSkillRecord* r = thv::GetSkillTable().Find(c.id);
        ASSERT_NE(r, nullptr) << c.id;
        EXPECT_EQ(r->cost, c.expectCost) << c.id;
        EXPECT_EQ(r->kindFlags, c.flags) << c.id;
        EXPECT_EQ(r->GetBaseRecord(), c.base == 0 ? nullptr : thv::GetSkillTable().Find(c.base)) << c.id;
        ASSERT_FALSE(r->action.empty());
        EXPECT_EQ(r->action->GetAnimationName(), "swdA_ws0");
        EXPECT_EQ(r->GetWeaponFlag(1), 1);
        EXPECT_EQ(r->GetWeaponFlag(0), 0);
    }
    EXPECT_NE(thv::GetSkillTable().Find(6904), nullptr);
    EXPECT_EQ(thv::GetItemName(6001), "Cross Slash");
}

TEST_F(GeneratedItemsTest, ShortRecordsYieldNoRecord)
{
    TuneRow tune;
    // The layout ends after the first few numbers, so the row lacks the ranges a tune needs.
    // Loading goes through, but the table has no such record, and creating the item gives an empty
    // handle. The skill table below is cut short in the same way.
    Build("t.tbl", "key u32\nrecord u32 str32 u8 u8 u8 u8 u8 i16 i16 i16\ndata\n1011\t1\tCut\t1\t0\t4\t1\t5\t1\t2\t3\n");
    thv::LoadTuneTable();
    EXPECT_EQ(thv::GetTuneTable().Find(1011), nullptr);
    thv::ItemRef none;
    EXPECT_TRUE(thv::CreateItem(none, 1011, 3).empty());
    Build("s.tbl", itemtest::kSkillBaseLayout + "record u8 u8\ndata\n" +
                       itemtest::Join({"6000", "1", "Cut", "1", "0", "5", "0", "1", "1", "", "", "1", "2", "", "", "0",
                                       "1", "1"}));
    thv::LoadSkillTable();
    EXPECT_EQ(thv::GetSkillTable().Find(6000), nullptr);
    EXPECT_TRUE(thv::CreateItemWithRate(none, 6000, 0.5f).empty());
    // A reversed quality range reads unchanged.
    TuneRow reversed;
    reversed.qualityLow = 9;
    reversed.qualityHigh = 2;
    Tunes({reversed});
    EXPECT_EQ(thv::GetTuneTable().Find(1011)->qualityLow, 9);
    // The ends are not sorted on loading, so a rate of 1 gives the second end, 2, although it is
    // the smaller one.
    EXPECT_EQ(Tune(thv::CreateTuneItemWithRate(1011, 1.0f)).GetQuality(), 2);
    EXPECT_EQ(Tune(thv::CreateTuneItemWithRate(1011, 0.0f)).GetQuality(), 9);
}

// Weapons 3001 (sword), ring 5001, clothes 4001, gloves 4101, shoes 4201, fixed 3003.
class EquipmentTest : public GeneratedItemsTest {
protected:
    void SetUp() override
    {
        // The base tables come first. The regions say what kind of gear an id is and so decide
        // about slots, power and whether it takes skills or magic. The equipment table itself is
        // left to the tests, since one of them loads its own rows.
        GeneratedItemsTest::SetUp();
        Regions({{3001, 2}, {3002, 2}, {3003, 2}, {5001, 10}, {4001, 21}, {4101, 31}, {4201, 41}});
        StandardTunes();
        SkillRow a;
        SkillRow b;
        b.id = 6001;
        // A range of exactly 10000 values, so the durability shows the random number it was made
        // from. The skill slot test uses this.
        b.durabilityLow = 100;
        b.durabilityHigh = 10099;
        Skills({a, b});
        Write("tables/ms7000.acml", "<acml name=\"bolt\"/>");
        SkillRow m;
        m.id = 7000;
        m.action = "";
        Magic({m});
    }
    static EquipRow Spread(std::uint32_t id)
    {
        EquipRow r;
        r.id = id;
        r.capMin = 10;
        r.capMax = 20;
        // The array holds 19 pairs of low and high. Each is set to 0..10, then the first is
        // replaced by 40..60, which is the durability. At rate 0.5 a stat therefore comes to 5,
        // and the capacity to 15.
        for (std::size_t i = 0; i < 38; i += 2) {
            r.ranges[i] = 0;
            r.ranges[i + 1] = 10;
        }
        r.ranges[0] = 40;
        r.ranges[1] = 60;
        return r;
    }
    void Standard()
    {
        EquipRow fixed;
        fixed.id = 3003;
        Equipment({Spread(3001), Spread(3002), fixed, Spread(4001), Spread(4101), Spread(4201), Spread(5001)});
    }
};

TEST_F(EquipmentTest, PotentialValuesFromRatesSeedsAndFixedRecords)
{
    Standard();
    // The shared generator as a session starts it; the end checks nothing here drew from it.
    bren::SeedRandom(4357);
    // A rate outside 0 to 1 is pulled to the nearer end: 1.7 gives 9999 and -1 gives 0. The fixed
    // record has 6999 in each place whatever the rate, and below it keeps that with a seed as well
    // and does not write it out.
    const struct {
        std::uint32_t id;
        float rate;
        std::int16_t value;
    } cases[] = {{3001, 0.5f, 5000}, {3001, 1.0f, 9999}, {3001, 1.7f, 9999}, {3001, -1.0f, 0}, {3003, 0.5f, 6999}};
    for (const auto& c : cases) {
        thv::ItemRef item;
        thv::CreateItemWithRate(item, c.id, c.rate);
        ASSERT_FALSE(item.empty());
        EXPECT_EQ(Equip(item).GetPotential(), std::vector<std::int16_t>(20, c.value)) << c.id << " " << c.rate;
    }
    thv::ItemRef top;
    thv::CreateItemWithRate(top, 3001, 1.0f);
    EXPECT_EQ(Equip(top).GetCapacity(), 20);
    EXPECT_EQ(Equip(top).GetDurability().GetMaximum(), 60);
    EXPECT_EQ(Equip(top).GetStats().entries[2].base, 10);
    thv::ItemRef seeded;
    thv::CreateItem(seeded, 3003, 1234);
    EXPECT_EQ(Equip(seeded).GetPotential(), std::vector<std::int16_t>(20, 6999));
    EXPECT_EQ(Attribute(seeded->CreateXml(), "potential"), "<none>");

    // Repeats the draws outside the item: the seed starts a generator of its own, and its first
    // twenty numbers modulo 10000 are the potential, in this order.
    bren::CMersenneTwister random(99);
    std::vector<std::int16_t> expected;
    for (int i = 0; i < 20; ++i)
        expected.push_back(static_cast<std::int16_t>(random.Next() % 10000));
    thv::ItemRef a;
    thv::CreateItem(a, 3001, 99);
    EXPECT_EQ(Equip(a).GetPotential(), expected);
    // Only this item's generators draw.
    EXPECT_EQ(bren::GetRandom().Next(), bren::CMersenneTwister(4357).Next());
}

// A saved potential reads as its text split on ':' (quotes joining, double-byte characters kept
// whole, empty fields skipped), each of the first 20 fields read by strtol and capped at 9999;
// with fewer than 20 fields every value stays 0.
TEST_F(EquipmentTest, SavedPotentialsReadAsTheirFieldsSplitOnColons)
{
    Standard();
    // Joins count numbers from first on with colons, so a case can be set just below, at or above
    // the twenty fields needed.
    auto numbers = [](int first, int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += (i ? ":" : "") + std::to_string(first + i);
        return text;
    };
    // Nineteen fields give zeros, and more than twenty are cut off. Fields that are empty drop out
    // before the count, so the fourth case still has exactly twenty. The others mix signs, blanks,
    // letters, numbers too large for the type, quotes and double-byte text.
    const std::string cases[] = {
        numbers(1, 20),
        numbers(100, 25),
        numbers(1, 19),
        "::" + numbers(1, 10) + "::" + numbers(11, 10) + ":",
        " 7:-3:+4:12abc:x: :\t8:-:" + numbers(9990, 13),
        "12000:70000:-40000:99999999999:" + numbers(1, 16),
        "99999999999999999999:-99999999999999999999:" + numbers(1, 18),
        "'1:2':3\"4:5\":" + numbers(6, 18),
        "\xe3\x81\x82:1:\xe3\x81\x82" + numbers(2, 19),
        "",
    };
    for (const std::string& text : cases) {
        // What the reader hands over: the document's UTF-8 in the game's code page.
        std::string ansi = text;
        // The conversion is skipped for the empty text, which needs none and has nothing to
        // convert.
        ASSERT_TRUE(text.empty() || bren::Utf8ToAnsi(ansi, text.data(), text.size())) << text;
        std::vector<std::string> fields;
        bren::TokenizeString(ansi, fields, {":"}, {"'", "\""}, false);
        std::vector<std::int16_t> want(20, 0);
        if (fields.size() >= 20)
            for (std::size_t i = 0; i < 20; ++i) {
                // The number is first cut to 16 bits and then capped, and this order shows: 70000
                // becomes 4464 and stays, whereas -40000 becomes 25536 and is capped to 9999.
                // Negative values have no lower cap.
                const auto v = static_cast<std::int16_t>(std::strtol(fields[i].c_str(), nullptr, 10));
                want[i] = v > 9999 ? std::int16_t{9999} : v;
            }
        thv::CItmlReader reader;
        // A bare quote would end the attribute, and a bare tab would be turned into a blank by the
        // XML rules for attributes, so both are written as references.
        std::string escaped;
        for (char c : text)
            escaped += c == '"' ? std::string("&quot;") : c == '\t' ? std::string("&#9;") : std::string(1, c);
        const thv::ItemRef item = reader.Read("<?xml version=\"1.0\" encoding=\"UTF-8\"?><item category=\"equip\" "
                                              "baseid=\"3001\" potential=\"" + escaped + "\"/>");
        ASSERT_FALSE(item.empty()) << text;
        EXPECT_EQ(Equip(item).GetPotential(), want) << text;
    }
}

TEST_F(EquipmentTest, SkillSlotsDrawFromThePotentialSum)
{
    EquipRow sword = Spread(3001);
    EquipRow ring = Spread(5001);
    // Slot 0: 6001 sure (one draw), slot 1: id -1, slot 2: 6000 at 0.5, slot 3: 6500 (no record),
    // slot 4: chance 0.
    Equipment({sword, ring});
    // The list is patched in the loaded record, before the item is made, because the slots are
    // filled while it is being created.
    auto& record = const_cast<thv::CEquipRecord&>(*thv::GetEquipTable().Find(3001));
    record.skillList = {{{6001, 1.0f}, {0xFFFFFFFFu, 1.0f}, {6000, 0.5f}, {6500, 1.0f}, {6000, 0.0f}}};
    thv::ItemRef item = thv::CreateEquipmentItemWithRate(3001, 0.5f);
    thv::CEquipmentItem& e = Equip(item);
    // Rate 0.5 gives twenty values of 5000, and their sum, 100000, is the seed for the skills. The
    // same potential therefore leads to the same skills.
    bren::CMersenneTwister random(20 * 5000);
    // Follows the item's generator draw by draw. A chance of 1.0 uses no number, so the first one
    // sets the durability of slot 0, and slot 1 uses none either. The second number is therefore
    // the chance of slot 2, and an extra draw anywhere before would show there.
    const float first = static_cast<float>(random.Next()) * (1.0f / 4294967296.0f);
    ASSERT_FALSE(e.SkillSlotAt(0).empty());
    EXPECT_EQ(Skill(e.SkillSlotAt(0)).GetDurability().GetMaximum(),
              100 + static_cast<std::int32_t>(first * 10000.0f));
    // A generated skill notes the equipment it came from: the base id with one marker bit added.
    EXPECT_EQ(e.SkillSlotAt(0)->GetSrc(), 3001u | 0x40000000u);
    EXPECT_TRUE(e.SkillSlotAt(1).empty());
    const float chance = static_cast<float>(random.Next()) * (1.0f / 4294967296.0f);
    EXPECT_EQ(e.SkillSlotAt(2).empty(), chance > 0.5f);
    EXPECT_TRUE(e.SkillSlotAt(3).empty());
    EXPECT_TRUE(e.SkillSlotAt(4).empty());
    // A missing record keeps what the slot held.
    e.SetSkillSlot(3, thv::CreateSkillItemWithRate(6000, 0.0f));
    e.GenerateSkills();
    EXPECT_FALSE(e.SkillSlotAt(3).empty());
    EXPECT_EQ(e.GetSkillSlotState(3), 2);
    EXPECT_EQ(e.GetSkillSlotState(1), 1);
    // Rings take magic by the same ids: none of these is a magic record but 7000.
    auto& ringRecord = const_cast<thv::CEquipRecord&>(*thv::GetEquipTable().Find(5001));
    ringRecord.skillList = {{{7000, 1.0f}, {6001, 1.0f}, {0, 1.0f}, {0, 0.0f}, {0, 0.0f}}};
    thv::ItemRef r = thv::CreateEquipmentItemWithRate(5001, 0.5f);
    EXPECT_EQ(Equip(r).SkillSlotAt(0)->GetKind(), 6);
    EXPECT_TRUE(Equip(r).SkillSlotAt(1).empty());
}

TEST_F(EquipmentTest, ElementFormsAndRoundTrips)
{
    Standard();
    auto& record = const_cast<thv::CEquipRecord&>(*thv::GetEquipTable().Find(3001));
    // Of these entries just 1021 and 1023 have records. Zeros, the id of all ones and the unknown
    // 1099 give no tune, so two children are expected, and the two elements together give the
    // flags 0x500.
    record.tuneList = {0, 1021, 0, 1023, 0xFFFFFFFFu, 1099};
    record.skillList = {{{6000, 1.0f}, {0, 0.0f}, {0, 0.0f}, {0, 0.0f}, {0, 0.0f}}};
    bren::CXmlReader reader;
    const std::string potential19 = "1:2:3:4:5:6:7:8:9:10:11:12:13:14:15:16:17:18:19";
    const struct {
        Attrs attrs;
        std::string potential; // expected, joined
        std::int32_t capacity;
        bool tunes, skills;
        std::int32_t abp;
    } cases[] = {
        {{{"baseid", "3001"}, {"plain", "true"}, {"rate", "1.0"}, {"abp", "50"}, {"gentune", "1"}, {"equiped", "true"}},
         thv::JoinShorts(std::vector<std::int16_t>(20, 5000), ":"), 15, false, false, 0},
        {{{"baseid", "3001"}, {"rate", "1.0"}, {"seed", "5"}}, thv::JoinShorts(std::vector<std::int16_t>(20, 9999), ":"),
         20, true, true, 0},
        {{{"baseid", "3001"}, {"capacity", "3"}, {"potential", potential19}, {"abp", "70"}},
         thv::JoinShorts(std::vector<std::int16_t>(20, 0), ":"), 10, false, false, 70},
        {{{"baseid", "3001"}, {"capacity", "99999"}, {"potential", potential19 + ":12000:21:22:23:24:25"}},
         "1:2:3:4:5:6:7:8:9:10:11:12:13:14:15:16:17:18:19:9999", 10, false, false, 0},
        {{{"baseid", "3001"}, {"capacity", "17"}, {"gentune", "yes"}, {"genskill", "yes"}, {"id", "3"}},
         thv::JoinShorts(std::vector<std::int16_t>(20, 0), ":"), 17, true, true, 0},
    };
    for (const auto& c0 : cases) {
        // A copy is needed because get() is not const. Its pointers lead to the strings in the
        // table above, which lives through the loop.
        auto c = c0;
        const thv::ItemRef item = thv::ReadEquipmentItem(reader, c.attrs.get());
        ASSERT_FALSE(item.empty());
        const thv::CEquipmentItem& e = Equip(item);
        EXPECT_EQ(Potential(e), c.potential);
        EXPECT_EQ(e.GetCapacity(), c.capacity) << c.potential;
        EXPECT_EQ(!e.TuneSlotAt(0).empty(), c.tunes) << c.potential;
        EXPECT_EQ(!e.SkillSlotAt(0).empty(), c.skills) << c.potential;
        EXPECT_EQ(e.GetAbp(), c.abp);
        EXPECT_FALSE(e.IsEquipped());
        EXPECT_EQ(e.GetElementFlags(), c.tunes ? 0x500u : 0u);

        // Written and read back: the same values, the slots as children.
        const bren::XmlNodeRef element = item->CreateXml();
        EXPECT_EQ(Attribute(element, "potential"), c.potential);
        EXPECT_EQ(Attribute(element, "rate"), "<none>");
        // Read back from attributes alone, so the slots are empty on this side. Potential,
        // capacity, durability and base stats must not depend on them.
        const thv::ItemRef back = ReadElement(element, thv::ReadEquipmentItem);
        EXPECT_EQ(Potential(Equip(back)), c.potential);
        EXPECT_EQ(Equip(back).GetCapacity(), c.capacity);
        EXPECT_EQ(Equip(back).GetDurability().GetMaximum(), e.GetDurability().GetMaximum());
        EXPECT_EQ(Attribute(back->CreateXml(), "status"), Attribute(element, "status"));
        const auto& children = dynamic_cast<const bren::CXmlElement&>(*element).GetChildren();
        EXPECT_EQ(children.size(), (c.tunes ? 2u : 0u) + (c.skills ? 1u : 0u));
    }
    Attrs equipped{{"baseid", "3001"}, {"equiped", "true"}, {"boostlv", "2"}, {"durability", "45/60"}, {"src", "8"}};
    const thv::ItemRef worn = thv::ReadEquipmentItem(reader, equipped.get());
    EXPECT_TRUE(worn->IsEquipped());
    const bren::XmlNodeRef element = worn->CreateXml();
    EXPECT_EQ(Attribute(element, "equiped"), "true");
    EXPECT_EQ(Attribute(element, "boostlv"), "2");
    EXPECT_EQ(Attribute(element, "src"), "8");
    EXPECT_EQ(Attribute(element, "durability"), "40/40"); // potential 19 is 0: the maximum is the low end
    Attrs none{{"abp", "5"}};
    // As with tunes, a missing base id is an error, while an unknown one gives an empty item.
    EXPECT_THROW(thv::ReadEquipmentItem(reader, none.get()), bren::Common::CException);
    Attrs unknown{{"baseid", "3999"}};
    EXPECT_TRUE(thv::ReadEquipmentItem(reader, unknown.get()).empty());
}

TEST_F(EquipmentTest, SlotsLevelsAbpAndCosts)
{
    Standard();
    const struct {
        std::uint32_t id;
        std::array<std::uint8_t, 10> states; // skill 0-4, tune 0-4
    } kinds[] = {{3001, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}}, {5001, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
                 {4001, {0, 0, 0, 0, 0, 1, 0, 0, 0, 0}}, {4101, {0, 0, 0, 0, 0, 1, 0, 0, 0, 0}}};
    for (const auto& k : kinds) {
        const thv::ItemRef item = thv::BuildEquipmentItem(*thv::GetEquipTable().Find(k.id), nullptr);
        thv::CEquipmentItem& e = Equip(item);
        for (std::size_t i = 0; i < 10; ++i)
            EXPECT_EQ(e.GetSlotState(i), k.states[i]) << k.id << " " << i;
        // Forces something into each of the ten slots, the closed ones too. ResetSlots must then
        // empty and close those the kind does not have, and leave the content of the others.
        for (std::size_t i = 0; i < 10; ++i)
            e.SetSlot(i, thv::CreateTuneItemWithRate(1011, 0.5f));
        e.ResetSlots(false);
        for (std::size_t i = 0; i < 10; ++i) {
            const bool kept = k.states[i] == 1;
            EXPECT_EQ(e.GetSlotState(i), kept ? 2 : 0) << k.id << " " << i;
            EXPECT_EQ(e.SlotAt(i).empty(), !kept);
        }
    }
    const thv::ItemRef item = thv::BuildEquipmentItem(*thv::GetEquipTable().Find(3001), nullptr);
    thv::CEquipmentItem& e = Equip(item);
    const thv::ItemRef tune = thv::CreateTuneItemWithRate(1011, 0.5f);
    // Setting a slot returns what it held before: nothing the first time, the tune itself when the
    // slot is cleared. The state follows the content without a further call.
    EXPECT_TRUE(e.SetTuneSlot(2, tune).empty());
    EXPECT_EQ(e.GetTuneSlotState(2), 2);
    EXPECT_EQ(e.SetTuneSlot(2, {}), tune);
    EXPECT_EQ(e.GetTuneSlotState(2), 1);

    // Record levels: required 3, base 4, maximum 20.
    EXPECT_EQ(e.GetBuildupCost(), 1000);
    // Three boost levels raise the level from 4 to 7, the required level from 3 to 6 and the
    // buildup cost to four times 1000. The refining cost stays at 1000.
    e.AddBoostLevel(3);
    EXPECT_EQ(e.GetBoostLevel(), 3);
    EXPECT_EQ(e.GetLevel(), 7);
    EXPECT_EQ(e.GetRequiredLevel(), 6);
    EXPECT_EQ(e.GetBuildupCost(), 4000);
    EXPECT_EQ(e.GetCombiningCost(), 7 * 9 + 100);
    EXPECT_EQ(e.GetRefiningCost(), 1000);
    // The boost stops where the base level reaches the record's maximum: 20 - 4 = 16.
    e.AddBoostLevel(100);
    EXPECT_EQ(e.GetBoostLevel(), 16);

    e.SetSkillSlot(0, thv::CreateSkillItemWithRate(6000, 0.0f));
    // With true the points go to the skills in the slots as well, and both are held at the cap of
    // 51200.
    e.AddAbp(60000, true);
    EXPECT_EQ(e.GetAbp(), 51200);
    EXPECT_EQ(Skill(e.SkillSlotAt(0)).GetAbp(), 51200);
    // Leaves 51200 - 51196 = 4 points, so spending 10 ends at 0 and not below. With 50 points the
    // same call leaves 40.
    e.AddAbp(-51196, false);
    e.SpendAbp(10);
    EXPECT_EQ(e.GetAbp(), 0);
    e.AddAbp(50, false);
    e.SpendAbp(10);
    EXPECT_EQ(e.GetAbp(), 40);

    // CanEquip: hero mask 1, jobs 0 and 2, required level 3 + boost 16.
    EXPECT_TRUE(e.CanEquip(0, 19, 1));
    EXPECT_FALSE(e.CanEquip(0, 18, 1));
    EXPECT_FALSE(e.CanEquip(1, 50, 1));
    EXPECT_FALSE(e.CanEquip(2, 50, 2));
    EXPECT_TRUE(e.CanEquip(2, 50, 3));
}

TEST_F(EquipmentTest, PricesAndPower)
{
    Standard();
    auto& fixedRecord = const_cast<thv::CEquipRecord&>(*thv::GetEquipTable().Find(3003));
    fixedRecord.baseLevel = 1;
    const thv::ItemRef fixed = thv::BuildEquipmentItem(fixedRecord, nullptr);
    // A fixed item has a price but cannot be sold for anything.
    EXPECT_EQ(fixed->GetSellPrice(), 0u);
    EXPECT_GT(fixed->GetPrice(), 0);

    // Base level 4: 9^3 = 729, b = 1093; twenty 5000s give s = 20 * 0.50005.
    const thv::ItemRef sword = thv::BuildEquipmentItem(*thv::GetEquipTable().Find(3001), nullptr);
    thv::CEquipmentItem& e = Equip(sword);
    const float s = 20.0f * 5000.0f * 0.00010001f;
    // With s / 20 = 0.50005 the factor is 1.250025, and 1093 times that is 1366 without the
    // fraction. The tune's own price of 546 is added on top, giving the 1912 used for the repairs
    // below.
    EXPECT_EQ(e.GetBasePrice(), static_cast<std::int32_t>(1093.0f * (s / 20.0f * 0.5f + 1.0f)));
    const std::int32_t base = e.GetBasePrice();
    e.SetTuneSlot(0, thv::CreateTuneItemWithRate(1011, 1.0f));
    EXPECT_EQ(e.GetPrice(), base + 546);
    EXPECT_EQ(e.GetSellPrice(), static_cast<std::uint32_t>(base + 546) >> 2);
    EXPECT_EQ(e.GetRepairCost(), 0);
    e.GetDurability().Use(1, false);
    // Any damage costs at least 1. After twenty points in all the product is 3.8, which is cut to
    // 3.
    EXPECT_EQ(e.GetRepairCost(), 1); // 1912 * 0.0001 truncates to 0
    e.GetDurability().Use(19, false);
    EXPECT_EQ(e.GetRepairCost(), 3); // 1912 * 0.0001 * 20

    // Power: capacity 15 at level 4: x = 14, 14 + 14 * (14 * 0.015).
    const float x = 14.0f;
    // 14 * 0.015 is 0.21, and 14 + 14 * 0.21 is 16.94, cut to 16. Clothes count half of it, which
    // is 8, and gloves and shoes a quarter, which is 4.
    const std::int32_t p = static_cast<std::int32_t>(x + x * (x * (15.0f * 0.001f)));
    const struct {
        std::uint32_t id;
        std::int32_t power;
    } cases[] = {{3001, p}, {5001, p}, {4001, p / 2}, {4101, p / 4}, {4201, p / 4}};
    for (const auto& c : cases) {
        const thv::ItemRef item = thv::BuildEquipmentItem(*thv::GetEquipTable().Find(c.id), nullptr);
        EXPECT_EQ(Equip(item).GetPower(50), c.power) << c.id;
        EXPECT_EQ(thv::GetPowerAtLevel(item.get(), 50), c.power) << c.id;
    }
    EXPECT_EQ(Equip(sword).ComputePower(500, 50), Equip(sword).ComputePower(30, 4)); // limit 30, level 4
    EXPECT_TRUE(Equip(sword).IsPowerAtLimit(50) == false);
    const thv::CEquipmentRecord* look = thv::EquipmentLookOf(sword.get());
    ASSERT_NE(look, nullptr);
    EXPECT_EQ(look->kind, 2);
    EXPECT_EQ(look->modelPart, 3001u);
}

TEST_F(EquipmentTest, ExtremeSavedValuesKeepTheTotalsWithinTheirBounds)
{
    Standard();
    const thv::ItemRef item = thv::BuildEquipmentItem(*thv::GetEquipTable().Find(3001), nullptr);
    thv::CEquipmentItem& e = Equip(item);
    // Starts with empty tune slots, so that the two tunes set below are the only ones in the sum.
    for (std::size_t i = 0; i < 5; ++i)
        e.SetTuneSlot(i, {});
    const struct {
        std::int32_t base, tune, total;
    } cases[] = {{INT32_MAX, 0, 50}, {INT32_MIN, 0, -50}, {INT32_MAX - 10, 0, 50}, {0, INT32_MAX, 50}, {0, INT32_MIN, -50}};
    for (const auto& c : cases) {
        thv::ItemRef tunes[2] = {thv::CreateTuneItemWithRate(1011, 0.0f), thv::CreateTuneItemWithRate(1011, 0.0f)};
        for (std::size_t i = 0; i < 2; ++i) {
            const_cast<thv::CTuneItem&>(Tune(tunes[i])).GetStats().entries[2].total = c.tune;
            e.SetTuneSlot(i, tunes[i]);
        }
        e.GetStats().entries[2].base = c.base;
        e.Recompute(false);
        EXPECT_EQ(e.GetStats().entries[2].total, c.total) << c.base << " " << c.tune;
    }
}

TEST_F(EquipmentTest, RecomputeElementsTuneSumsAndSetBonus)
{
    Standard();
    const thv::ItemRef item = thv::BuildEquipmentItem(*thv::GetEquipTable().Find(3001), nullptr);
    thv::CEquipmentItem& e = Equip(item);
    const struct {
        std::uint32_t a, b, flags;
    } pairs[] = {{1021, 1023, 0x500}, {1021, 1022, 0}, {1022, 1024, 0xA00}, {1026, 0, 0x2000}, {1011, 0, 0}};
    for (const auto& p : pairs) {
        e.SetTuneSlot(0, thv::CreateTuneItemWithRate(p.a, 0.0f));
        e.SetTuneSlot(3, p.b != 0 ? thv::CreateTuneItemWithRate(p.b, 0.0f) : thv::ItemRef());
        e.Recompute(false);
        EXPECT_EQ(e.GetElementFlags(), p.flags) << p.a << " " << p.b;
    }
    // Tune totals of +30 on Str over a base of 40: the bonus stops at 10.
    e.GetStats().entries[2].base = 40;
    for (std::size_t i = 0; i < 5; ++i)
        e.SetTuneSlot(i, {});
    thv::ItemRef strong = thv::CreateTuneItemWithRate(1011, 0.0f);
    const_cast<thv::CTuneItem&>(Tune(strong)).GetStats().entries[2].total = 30;
    // The total is written straight into the tune before it goes into the slot, and it counts from
    // the next Recompute on. 40 + 30 would be 70, but a total ends at 50, so the bonus is recorded
    // as the 10 that were really added.
    e.SetTuneSlot(1, strong);
    e.Recompute(false);
    EXPECT_EQ(e.GetStats().entries[2].bonus, 10);
    EXPECT_EQ(e.GetStats().entries[2].total, 50);
    EXPECT_EQ(e.GetCapacityBonus(), 1);
    EXPECT_EQ(e.GetTotalCapacity(), e.GetCapacity() + 1);
    const auto sums = e.SumStats(true);
    for (std::size_t i = 1; i < 19; ++i) {
        EXPECT_LE(sums[i], 50);
        EXPECT_GE(sums[i], -50);
    }
    // The sums leave out the entry before the capacity, so their index is one lower than that of
    // the stats: sums[1] is entries[2].
    EXPECT_EQ(sums[1], 50);
    EXPECT_EQ(sums[0], e.GetCapacity() + 2);

    // Set bonus: rule 1 (Str leads by 5) is a status pattern, rule 3 (fire) an attribute one; a
    // ring offers both and takes the group whose top value is larger.
    Build("eqmd.tbl", "key u32\nrecord str32 i8 i8 i8 i8\nrecord" + itemtest::Repeat(" i8", 18) +
                          "\nsort\ndata\n" + itemtest::Join({"1", "Mighty", "5", "2", "0", "0", "3", "0", "0", "0", "0",
                                                             "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0",
                                                             "0"}) +
                          itemtest::Join({"3", "Blazing", "3", "8", "0", "0", "0", "0", "0", "0", "0", "0", "4", "0",
                                          "0", "0", "0", "0", "0", "0", "0", "0", "0", "0"}));
    thv::LoadEquipModTable();
    const thv::ItemRef ring = thv::BuildEquipmentItem(*thv::GetEquipTable().Find(5001), nullptr);
    thv::CEquipmentItem& r = Equip(ring);
    // Clears the base values, so that just the two set below can form a pattern.
    for (auto& entry : r.GetStats().entries)
        entry.base = 0;
    r.GetStats().entries[2].base = 10; // Str 10
    r.GetStats().entries[8].base = 20; // fire 20
    // Fire at 20 is above Str at 10, so the fire rule wins and adds 4. Further down Str is raised
    // to 30, which turns the choice around, and its total becomes 30 + 3 = 33.
    r.Recompute(true);
    ASSERT_NE(r.GetSetBonus(), nullptr);
    EXPECT_EQ(r.GetSetBonus()->name, "Blazing");
    EXPECT_EQ(r.GetStats().entries[8].bonus, 4);
    EXPECT_EQ(r.GetSetBonusValue(0x100), 4);
    EXPECT_EQ(r.GetSetBonusValue(0x100000), 4); // a resistance flag reads as its element
    EXPECT_EQ(r.GetSetBonusValue(0x200), 0);
    r.GetStats().entries[2].base = 30;
    r.Recompute(true);
    EXPECT_EQ(r.GetSetBonus()->name, "Mighty");
    EXPECT_EQ(r.GetStats().entries[2].total, 33);
    // A weapon has no attribute candidate.
    e.SetTuneSlot(1, {});
    for (auto& entry : e.GetStats().entries)
        entry.base = 0;
    e.GetStats().entries[8].base = 20;
    e.Recompute(true);
    EXPECT_EQ(e.GetSetBonus(), nullptr);
}

TEST_F(EquipmentTest, RefiningRecipesAndRefine)
{
    Standard();
    // Three recipes for the same sword: one needs two iron tunes, one has a result without a
    // record and no materials, and one needs an iron and a fire tune.
    Build("r.tbl", "key u32\nrecord u32 u32 u32 u32 u32 u32 chunk\ndata\n"
                   "3001\t3002\t1011\t1011\t0\t0\t0\t\n"
                   "3001\t3999\t0\t0\t0\t0\t0\t\n"
                   "3001\t3002\t1011\t1021\t0\t0\t0\t\n");
    thv::LoadRefiningTable();
    const thv::ItemRef item = thv::CreateEquipmentItemWithRate(3001, 0.5f);
    thv::CEquipmentItem& e = Equip(item);
    e.SetTuneSlot(0, thv::CreateTuneItemWithRate(1011, 1.0f));
    // The first argument asks for recipes whose materials are in the slots, the second for results
    // that exist. With one iron tune just the recipe without materials passes the first test, and
    // with two iron tunes and both conditions the first recipe alone is left.
    EXPECT_EQ(e.GetRefiningRecipes(false, false).size(), 3u);
    EXPECT_EQ(e.GetRefiningRecipes(false, true).size(), 2u);
    EXPECT_EQ(e.GetRefiningRecipes(true, false).size(), 1u); // one 1011 matches one requirement only
    e.SetTuneSlot(4, thv::CreateTuneItemWithRate(1011, 1.0f));
    const auto both = e.GetRefiningRecipes(true, true);
    ASSERT_EQ(both.size(), 1u);
    EXPECT_EQ(both[0]->materials[1], 1011u);

    e.GetStats().entries[3].base = 8; // Dex
    e.Recompute(false);
    // The new item takes over the potential and part of the old one's stats. Worked out for Str: 5
    // + 0.5 * (11 + 6) = 13.5, cut to 13.
    const thv::ItemRef half = e.Refine(3002, 0.5f);
    ASSERT_FALSE(half.empty());
    const thv::CEquipmentItem& h = Equip(half);
    EXPECT_EQ(h.GetBaseId(), 3002u);
    EXPECT_EQ(h.GetPotential(), e.GetPotential());
    // Str: own 5 + 0.5 * (total 5 + 6 with the tunes' bonus, and the two tunes' 3 + 3 again);
    // capacity 15 + 0.5 * (15 + 10) clamped to 20.
    EXPECT_EQ(h.GetStats().entries[2].base, 13);
    EXPECT_EQ(h.GetStats().entries[3].base, 9);
    EXPECT_EQ(h.GetCapacity(), 20);

    // Rate 0 passes nothing extra on, so capacity and Dex equal the old item's own values.
    const thv::ItemRef copy = e.Refine(3002, 0.0f);
    const thv::CEquipmentItem& c = Equip(copy);
    EXPECT_EQ(c.GetCapacity(), e.GetCapacity());
    EXPECT_EQ(c.GetStats().entries[3].base, 8);
    EXPECT_NE(&c.GetStats(), &e.GetStats()); // blocks are never shared
    e.GetStats().entries[3].base = 1;
    EXPECT_EQ(c.GetStats().entries[3].base, 8);
    // A result without a record gives an empty handle, which is why the recipe list can leave such
    // results out.
    EXPECT_TRUE(e.Refine(3999, 0.5f).empty());
}

// Fixed seeds against tests/game/item/golden/generated_items.txt; THV_UPDATE_GOLDEN=1 rewrites it.
TEST_F(EquipmentTest, GenerationIsReproducibleFromASeed)
{
    Standard();
    auto& record = const_cast<thv::CEquipRecord&>(*thv::GetEquipTable().Find(3002));
    // Gives item 3002 tunes and skills with different chances, so the golden text also covers the
    // slots and the order in which their numbers are drawn.
    record.tuneList = {0, 1011, 1021, 0, 0, 0};
    record.skillList = {{{6000, 1.0f}, {6001, 0.5f}, {0xFFFFFFFFu, 1.0f}, {6000, 0.25f}, {0, 0.0f}}};
    std::ostringstream out;
    for (std::uint32_t seed : {0u, 1u, 4357u, 123456789u, 0xFFFFFFFFu}) {
        for (std::uint32_t id : {1011u, 1021u, 6000u, 6001u, 7000u, 3001u, 3002u, 5001u}) {
            thv::ItemRef a;
            thv::ItemRef b;
            // Each item is made twice from the same seed and compared at once. That finds a
            // dependence on shared state even in a run that rewrites the golden file.
            thv::CreateItem(a, id, seed);
            thv::CreateItem(b, id, seed);
            ASSERT_FALSE(a.empty()) << id;
            const std::string ta = Text(a->CreateXml());
            EXPECT_EQ(ta, Text(b->CreateXml())) << id << " " << seed;
            out << seed << " " << id << " " << ta << "\n";
        }
    }
    const std::filesystem::path path = thvtest::SourceDir() / "tests/game/item/golden/generated_items.txt";
    // The file is rewritten for exactly "1" and then read back below, so such a run compares the
    // new text with itself. Without the file the golden text is empty and the test fails.
    if (const char* update = std::getenv("THV_UPDATE_GOLDEN"); update && std::string(update) == "1")
        std::ofstream(path, std::ios::binary) << out.str();
    // Binary on both sides, so that line ends are not translated and the comparison is made byte
    // by byte.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(out.str(), golden.str());
}

} // namespace
