/*
 * Computes the combat stats of a hero and of an enemy into a CParamBlock and compares base, bonus
 * and current value slot by slot. The hero fixtures start from the same record, and a setup may
 * change the record, the equipment or the block before ComputeHeroParams combines them with job
 * and passives. ApplyEnemyStats works from one enemy record at the lowest and the highest u8
 * level. Many expected numbers rest on LevelScaledValue, so a change to that formula shifts them.
 */
#include <gtest/gtest.h>

#include "tests/support/hero_passives.h"

#include <array>

#include <functional>
#include <map>

#include "game/data/enemy_tables.h"
#include "game/data/enumerations.h"
#include "game/data/hero_tables.h"
#include "tests/support/generated_item.h"
#include "game/player/player.h"
#include "game/world/combat/param_block.h"
#include "tests/game/data/start_tables_fixture.h"

namespace {

using tablestest::Repeat;
using tablestest::Row;
using namespace thv;

// The ten u8 columns may be passed to Row as one tab-joined string, as SetUp does; they still make
// ten cells.
const std::string kJobLayout = "key u8\nrecord u8 str32 str32" + Repeat(" i16", 8) + Repeat(" u8", 10) + " str32\nsort\ndata\n";

// Stats at level 10 (x = 20, x * x = 400): LevelScaledValue(k) = 20 + 0.4 k.
CHeroRecord Hero()
{
    CHeroRecord h;
    // Place 8 is fire, 13 dark, 19 kMob6, 20 fire resistance and 23 the resistance flag three bits
    // higher.
    h.stats = {90, 0, 45, 35, 50, 20, 40, 30, 5, 0, 0, 0, 0, 7, 0, 0, 0, 0, 0, 3, 10, 0, 0, 5, 0, 0};
    return h;
}

// An equipment item with stat entries (flag -> base, bonus), a power and a weapon kind.
bren::ref_object<CItem> Item(std::map<std::uint32_t, std::array<std::int32_t, 2>> entries, std::int32_t power = 0,
                             std::uint8_t kind = 0)
{
    auto* item = new thv::CGeneratedItem(3000);
    for (const auto& [flag, values] : entries) {
        thv::CItemStatEntry& entry = thv::EntryForFlagBit(item->GetStats(), flag);
        entry.base = values[0];
        entry.bonus = values[1];
        // The total is kept in step by hand, since the entry is written directly.
        entry.total = values[0] + values[1];
    }
    item->power = power;
    item->look = CEquipmentRecord{0, kind, 0};
    return bren::ref_object<CItem>(item);
}

struct Expect {
    std::uint32_t flag;
    std::int32_t base;
    std::int32_t bonus;
    std::int32_t current;
};

// One case of the hero test. The setup may be empty; it runs before the calculation, so it can
// plant values already in the block, such as a current hp of 20000.
struct Fixture {
    const char* name;
    std::uint8_t job;
    std::map<std::uint32_t, float> passives; // with a hero when not empty
    std::function<void(CHeroRecord&, CEquipmentMap&, CParamBlock&)> setup;
    std::vector<Expect> expect;
};

class HeroParamsTest : public tablestest::StartTablesTest {
protected:
    void SetUp() override
    {
        StartTablesTest::SetUp();
        // Job 0 is the only record, so the fixture with job 5 finds none.
        Build("job.tbl", kJobLayout + Row({"0", "0", "Soldier", "", "110", "0", "55", "45", "50", "20", "40", "30",
                                           Repeat("1\t", 9) + "1", ""}));
        LoadJobTable();
    }
};

constexpr std::int32_t kAny = INT32_MIN; // not compared

TEST_F(HeroParamsTest, StatsFromHeroJobEquipmentAndPassives)
{
    // Hero and job values are averaged, then scaled: str (45 + 55) / 2 = 50 gives 20 + 0.4 * 50 =
    // 40, and hp 100 gives 60, times 10. Physical attack is half of str, physical defence a
    // quarter of vit, magic defence three quarters of men. The average is cut to a whole number
    // first: without a job, 45 / 2 = 22 gives 28.8, stored as 28.
    const Fixture fixtures[] = {
        {"plain", 0, {}, nullptr,
         {{kStatLevel, 10, 0, 10}, {kStatHp, 600, 0, 0}, {kStatStr, 40, 0, 0}, {kStatDex, 36, 0, 0},
          {kStatVit, 40, 0, 0}, {kStatInt, 28, 0, 0}, {kStatCon, 36, 0, 0}, {kStatMen, 32, 0, 0},
          {kElementFire, 5, 0, 0}, {kElementDark, 7, 0, 0}, {kMob6, 3, 0, 0}, {kResistFire, 10, 0, 0},
          {kResistFire << 3, 5, 0, 0}, {kStatPhysicalAtk, 20, 0, 20}, {kStatPhysicalDexAtk, 18, 0, 18},
          {kStatPhysicalIntAtk, 14, 0, 14}, {kStatPhysicalDef, 10, 0, 10}, {kStatMagicAtk, 14, 0, 14},
          {kStatMagicDef, 24, 0, 24}}},
        {"hp capped at 9999, current lowered", 0, {},
         [](CHeroRecord& h, CEquipmentMap&, CParamBlock& b) {
             // The average of 15055 scales far past the cap. The bonus of 1 comes on top of 9999,
             // so current hp is lowered to 10000.
             h.stats[0] = 30000;
             b.GetSlot(kStatHp).current = 20000;
             b.GetSlot(kStatHp).bonus = 1;
         },
         {{kStatHp, 9999, 1, 10000}}},
        {"current hp below the maximum stays", 0, {},
         [](CHeroRecord&, CEquipmentMap&, CParamBlock& b) { b.GetSlot(kStatHp).current = 500; }, {{kStatHp, 600, 0, 500}}},
        {"current hp never below 0", 0, {},
         [](CHeroRecord&, CEquipmentMap&, CParamBlock& b) {
             b.GetSlot(kStatHp).current = 50;
             // 600 - 700 leaves a maximum of -100, and current hp stops at 0 instead.
             b.GetSlot(kStatHp).bonus = -700;
         },
         {{kStatHp, 600, -700, 0}}},
        {"str items 250 give +100 %", 0, {},
         [](CHeroRecord&, CEquipmentMap& e, CParamBlock&) {
             // The entries add up to 200 + 30 + 20 = 250 percent and are held at 100, so the bonus
             // equals the base of 40 and attack is (40 + 40) / 2.
             e[80] = Item({{kStatStr, {200, 0}}});
             e[30] = Item({{kStatStr, {30, 20}}});
         },
         {{kStatStr, 40, 40, 0}, {kStatPhysicalAtk, 40, 0, 40}}},
        {"str items -150 give -100 %", 0, {},
         [](CHeroRecord&, CEquipmentMap& e, CParamBlock&) { e[90] = Item({{kStatStr, {-100, -50}}}); },
         {{kStatStr, 40, -40, 0}, {kStatPhysicalAtk, 0, 0, 0}}},
        {"elements from ring and weapon, clamped", 0, {},
         [](CHeroRecord&, CEquipmentMap& e, CParamBlock&) {
             // Fire comes from the ring, with 120 held at 100, while the ring's kMob1 is ignored.
             // The weapon is the reverse: its kMob1 of -30 counts and its water does not.
             e[90] = Item({{kElementFire, {120, 0}}, {kMob1, {50, 0}}});
             e[80] = Item({{kMob1, {-30, 0}}, {kElementWater, {9, 0}}});
         },
         {{kElementFire, 5, 100, 0}, {kMob1, 0, -30, 0}, {kElementWater, 0, 0, 0}}},
        {"resistances from protectors and passives", 0, {{300, 0.2f}, {311, 1.5f}},
         [](CHeroRecord&, CEquipmentMap& e, CParamBlock&) {
             // The two protectors give 15 - 5 = 10 and the passive of 0.2 adds 20, which makes 30.
             // The passive of 1.5 would be 150 and is held at 100.
             e[30] = Item({{kElementFire, {15, 0}}});
             e[50] = Item({{kElementFire, {-5, 0}}});
             e[90] = Item({{kElementFire, {40, 0}}}); // a ring counts for fire, not r_fire
         },
         {{kResistFire, 10, 30, 0}, {kResistFire << 3, 5, 100, 0}}},
        {"weapon kind 1 with its passives", 0, {{500, 0.5f}, {803, 1.0f}, {827, 2.0f}},
         [](CHeroRecord&, CEquipmentMap& e, CParamBlock&) { e[80] = Item({}, 10, 1); },
         {{kStatPhysicalAtk, 75, 0, 75}, {kStatPhysicalDexAtk, 70, 0, 70}, {kStatMagicAtk, 42, 0, 42}}},
        {"weapon kind 9 adds only P(500..502)", 0, {{500, 0.5f}, {803, 1.0f}, {827, 2.0f}},
         [](CHeroRecord&, CEquipmentMap& e, CParamBlock&) { e[80] = Item({}, 10, 9); },
         {{kStatPhysicalAtk, 45, 0, 45}}},
        {"weapon without a hero", 0, {},
         [](CHeroRecord&, CEquipmentMap& e, CParamBlock&) { e[80] = Item({}, 10, 1); },
         {{kStatPhysicalAtk, 30, 0, 30}, {kStatPhysicalIntAtk, 24, 0, 24}}},
        {"defences and magic with equipment and passives", 0, {{200, 0.5f}, {700, 1.0f}, {703, 0.5f}, {504, 0.25f}},
         [](CHeroRecord&, CEquipmentMap& e, CParamBlock& b) {
             e[30] = Item({}, 6);
             e[40] = Item({}, 4);
             // Magic attack takes the ring's power: (14 + 2) * 1.25 = 20 with the passive of 0.25.
             e[90] = Item({}, 2);
             b.GetSlot(kStatPhysicalDef).bonus = 3;
         },
         {{kStatHp, 900, 0, 0}, {kStatPhysicalDef, 30, 3, 33}, {kStatMagicAtk, 20, 0, 20}, {kStatMagicDef, 36, 0, 36}}},
        {"a live modifier of a source stat counts in its derived stat", 0, {},
         [](CHeroRecord&, CEquipmentMap&, CParamBlock& b) {
             // Static, so the cell outlives this lambda and still exists when the stats are
             // computed. Men then counts as 32 + 8 = 40, three quarters of which is 30.
             static CParamModifierCell eight(8);
             b.GetSlot(kStatMen).AddModifier(eight.Get());
         },
         {{kStatMen, 32, 0, 0}, {kStatMagicDef, 30, 0, 30}}},
        {"no job record: job modifiers 0", 5, {}, nullptr,
         {{kStatHp, 380, 0, 0}, {kStatStr, 28, 0, 0}, {kStatDex, 26, 0, 0}}},
    };
    for (const Fixture& f : fixtures) {
        CHeroRecord record = Hero();
        CEquipmentMap equipment;
        CParamBlock block;
        if (f.setup)
            f.setup(record, equipment, block);
        CPlayer player;
        CHero hero(player, 1);
        // Weapon passives are summed before they multiply: kind 1 with power 10 gives (20 + 10) *
        // (1 + 0.5 + 1.0) = 75 physical attack. Kind 9 takes only the 0.5, giving 45. A fixture
        // without passives passes a null hero, and the sum stays 30.
        thvtest::SetPassives(hero, f.passives);
        ComputeHeroParams(record, block, 10, f.job, equipment, f.passives.empty() ? nullptr : &hero);
        for (const Expect& e : f.expect) {
            CParamSlot& slot = block.GetSlot(e.flag);
            EXPECT_EQ(slot.base, e.base) << f.name << " flag " << std::hex << e.flag;
            EXPECT_EQ(slot.bonus, e.bonus) << f.name << " flag " << std::hex << e.flag;
            if (e.current != kAny) {
                EXPECT_EQ(slot.current, e.current) << f.name << " flag " << std::hex << e.flag;
            }
        }
        // Raw values are the averages before scaling, here with the values of job 0.
        if (f.job == 0) {
            EXPECT_EQ(block.GetRaw(kStatHp), (record.stats[0] + 110) / 2) << f.name;
            EXPECT_EQ(block.GetRaw(kStatStr), 50) << f.name;
        }
    }
    // The exact text also shows that the fixtures with job 0 log nothing.
    EXPECT_EQ(Log(), "ComputeHeroParams: no job record 5\n");
}

TEST_F(HeroParamsTest, EnemyStatsForALevel)
{
    CEnemyRecord record;
    // Negative values are valid: the -50 for int gives 10 - 5 = 5 at level 0 and -3246 at level
    // 255.
    record.stats = {100, 1, 20, 10, 0, -50, 5, 30, 8, 9, 10, 11, 12, -13};
    record.flags = kEnemyRank2;
    record.hpRate = 1.5f;
    const struct {
        std::uint8_t level;
        std::vector<Expect> expect;
    } cases[] = {
        // x = 10: LevelScaledValue(k) = 10 + 0.1 k; str carries a bonus of 8.
        {0,
         {{kStatLevel, 0, 0, 0}, {kStatHp, 400, 0, 400}, {kStatStr, 12, 8, 20}, {kStatDex, 11, 0, 11},
          {kStatVit, 10, 0, 10}, {kStatInt, 5, 0, 5}, {kStatCon, 10, 0, 10}, {kStatMen, 13, 0, 13},
          {kElementFire, 0, 0, 0}, {kMob6, 0, 0, 0}, {kResistFire, 8, 0, 8}, {kResistFire << 5, -13, 0, -13},
          {kStatPhysicalAtk, 30, 0, 30}, {kStatPhysicalDexAtk, 16, 0, 16}, {kStatPhysicalIntAtk, 7, 0, 7},
          {kStatPhysicalDef, 7, 0, 7}, {kStatMagicAtk, 7, 0, 7}, {kStatMagicDef, 9, 0, 9}}},
        // x = 265: LevelScaledValue(k) = 265 + 70.225 k, truncated toward zero.
        {255,
         {{kStatLevel, 255, 0, 255}, {kStatHp, 213320, 0, 213320}, {kStatStr, 1669, 8, 1677}, {kStatDex, 967, 0, 967},
          {kStatVit, 265, 0, 265}, {kStatInt, -3246, 0, -3246}, {kStatCon, 616, 0, 616}, {kStatMen, 2371, 0, 2371},
          {kStatPhysicalAtk, 2515, 0, 2515}, {kStatPhysicalIntAtk, -4869, 0, -4869}, {kStatPhysicalDef, 198, 0, 198},
          {kStatMagicDef, 1778, 0, 1778}}},
    };
    for (const auto& c : cases) {
        CParamBlock block;
        // A bonus set beforehand survives and counts in the attack: (12 + 8) * 1.5 = 30 at level
        // 0. For this record attacks are one and a half times their stat and defences three
        // quarters, cut toward zero.
        block.GetSlot(kStatStr).bonus = 8;
        block.GetSlot(kElementFire).base = 99; // set to 0 by the set-up
        ApplyEnemyStats(record, block, c.level);
        for (const Expect& e : c.expect) {
            CParamSlot& slot = block.GetSlot(e.flag);
            EXPECT_EQ(slot.base, e.base) << int(c.level) << " flag " << std::hex << e.flag;
            EXPECT_EQ(slot.bonus, e.bonus) << int(c.level) << " flag " << std::hex << e.flag;
            EXPECT_EQ(slot.current, e.current) << int(c.level) << " flag " << std::hex << e.flag;
        }
        // The raw slots keep the record's own values, whatever the level.
        EXPECT_EQ(block.GetRaw(kStatHp), 100);
        EXPECT_EQ(block.GetRaw(kStatInt), -50);
    }
    // A script's huge hit-point rate stays within 32 bits.
    record.hpRate = 1e30f;
    CParamBlock block;
    ApplyEnemyStats(record, block, 255);
    // A float beyond the int32 range has no defined conversion in C++, so the value must be
    // bounded before it is cast.
    EXPECT_GT(block.GetSlot(kStatHp).base, 0);
}

} // namespace
