// The stats of a hero character from its hero and job records, equipment and passives.
#include "game/data/hero_tables.h"
#include "game/player/hero.h"

#include <algorithm>
#include <string>

#include "framework/core/log.h"
#include "game/data/enumerations.h"
#include "game/item/equipment_item.h"
#include "game/world/combat/param_block.h"

namespace thv {

namespace {

// Shared state of one ComputeHeroParams call. The block is held by reference, so writes land in
// the caller's block and the context must not outlive it.
struct HeroStatContext {
    CParamBlock& block;
    CHero* hero;
    std::uint8_t level;

    // The hero's passive total over the ids; 0 without a hero.
    float P(std::uint32_t low, std::uint32_t high) const { return hero != nullptr ? hero->GetPassiveValueSum(low, high) : 0.0f; }
    std::int32_t Effective(std::uint32_t flag) { return block.GetEffective(flag); }
    void SetBase(std::uint32_t flag, std::int32_t base)
    {
        CParamSlot& slot = block.GetSlot(flag);
        slot.base = base;
        // Overwrites the current value with the new base plus the slot's total, which is why HP,
        // whose current value must survive, is set without this method.
        slot.current = base + slot.GetTotal();
    }
};

// Base and bonus of the stat item's entry for the stat; 0 without a stat item.
std::int32_t EntrySum(const CItem* item, std::uint32_t flag)
{
    // The cast also yields null for a null item, so an empty slot and an item without stats both
    // count as 0.
    const auto* stats = dynamic_cast<const CStatItem*>(item);
    if (stats == nullptr)
        return 0;
    const CItemStatEntry& entry = EntryForFlagBit(stats->GetStats(), flag);
    return entry.base + entry.bonus;
}

std::int32_t ClampPercent(std::int32_t value) { return std::clamp(value, -100, 100); }

// Half the source stat plus weapon power, times the passive multiplier. It reads the source's
// effective value, so that attribute must be computed beforehand. Without a weapon, neither power
// nor passives apply.
void ComputeAttackParam(HeroStatContext& c, std::uint32_t target, std::uint32_t source, const CItem* weapon)
{
    const float f = static_cast<float>(c.Effective(source)) * 0.5f;
    std::int32_t base = 0;
    if (weapon == nullptr) {
        base = SaturateToInt(f);
    } else {
        const float g = f + static_cast<float>(GetPowerAtLevel(weapon, c.level));
        float multiplier = 1.0f;
        if (c.hero != nullptr) {
            // An item that is no equipment counts as a kind beyond the weapons.
            const CEquipmentRecord* record = EquipmentLookOf(weapon);
            const std::uint32_t kind = record != nullptr ? record->kind : 255u;
            // Each weapon kind from 0 to 8 owns three passive ids: kind 2 sums 806 to 808. The
            // range 500 to 502 counts for every weapon.
            multiplier = kind <= 8 ? 1.0f + c.P(800 + 3 * kind, 802 + 3 * kind) + c.P(500, 502) : 1.0f + c.P(500, 502);
        }
        base = SaturateToInt(multiplier * g);
    }
    c.SetBase(target, base);
}

} // namespace

void ComputeHeroParams(const CHeroRecord& record, CParamBlock& block, std::uint8_t level, std::uint8_t job,
                       const CEquipmentMap& equipment, CHero* hero)
{
    static const CJobRecord kNoJob{};
    const CJobRecord* jobRecord = GetJobTable().Find(job);
    if (jobRecord == nullptr) {
        // A save or script may name a job the table lacks: the job then modifies nothing.
        bren::WriteLog("ComputeHeroParams: no job record " + std::to_string(job), "");
        jobRecord = &kNoJob;
    }
    auto item = [&equipment](std::uint8_t code) -> const CItem* {
        // A code missing from the map and an entry holding an empty item both give null.
        auto it = equipment.find(code);
        return it == equipment.end() || it->second.empty() ? nullptr : it->second.get();
    };
    const CItem* weapon = item(kEquipWeapon);
    const CItem* ring = item(kEquipRing);
    const CItem* armor = item(kEquipArmor);
    const CItem* glove = item(kEquipGlove);
    const CItem* shoes = item(kEquipShoes);
    const CItem* worn[] = {weapon, ring, armor, glove, shoes};
    const CItem* protectors[] = {armor, glove, shoes};
    HeroStatContext c{block, hero, level};

    c.SetBase(kStatLevel, level);

    // Integer average of the hero's and the job's coefficient, so 35 and 40 give 37.
    const std::int32_t hpCoefficient = (record.stats[0] + jobRecord->stats[0]) / 2;
    std::int32_t hp = LevelScaledValueTimesTen(static_cast<float>(hpCoefficient), level);
    if (hero != nullptr)
        hp = SaturateToInt((1.0f + c.P(200, 203)) * static_cast<float>(hp));
    CParamSlot& hpSlot = block.GetSlot(kStatHp);
    // The cap applies to the base, before the effective maximum is taken from the slot.
    hpSlot.base = std::min(hp, 9999);
    const std::int32_t hpMax = hpSlot.GetEffective();
    // Current HP is only ever lowered to the new maximum, so recomputing the stats does not heal;
    // a negative maximum leaves 0.
    if (hpSlot.current > hpMax)
        hpSlot.current = std::max(hpMax, 0);
    block.SetRaw(kStatHp, hpCoefficient);

    for (int i = 0; i < 6; ++i) {
        // The shift walks str, dex, vit, int, con and men, matching entries 2 to 7 of both stat
        // arrays.
        const std::uint32_t flag = kStatStr << i;
        const std::int32_t k = (record.stats[2 + i] + jobRecord->stats[2 + i]) / 2;
        CParamSlot& slot = block.GetSlot(flag);
        // At level 10 with k = 50 this is 20 + 400 * 50 / 1000 = 40.
        slot.base = LevelScaledValue(static_cast<float>(k), level);
        std::int32_t sum = 0;
        for (const CItem* it : worn)
            sum += EntrySum(it, flag);
        // Equipment entries are percentages of the base: with base 40, a sum of 25 adds 10, and a
        // sum of 130 is held at 100 and adds 40.
        slot.bonus = SaturateToInt(static_cast<float>(ClampPercent(sum)) * 0.01f * static_cast<float>(slot.base));
        block.SetRaw(flag, k);
    }
    for (int i = 0; i < 12; ++i) { // fire to dark from the ring, mob1 to mob6 from the weapon
        // The element and mob bits are adjacent, so i = 6 reaches 0x4000 (mob1) and one loop
        // covers both.
        const std::uint32_t flag = kElementFire << i;
        CParamSlot& slot = block.GetSlot(flag);
        slot.base = record.stats[8 + i];
        // Here the percentage itself is the bonus; it is not scaled by the base.
        slot.bonus = ClampPercent(EntrySum(i < 6 ? ring : weapon, flag));
    }
    for (int i = 0; i < 6; ++i) { // r_fire to r_dark from the protectors' element entries
        CParamSlot& slot = block.GetSlot(kResistFire << i);
        slot.base = record.stats[20 + i];
        std::int32_t sum = 0;
        for (const CItem* it : protectors)
            sum += EntrySum(it, kElementFire << i);
        if (hero != nullptr) {
            const std::uint32_t first = 300 + 3 * static_cast<std::uint32_t>(i);
            // Passive sums are fractions, so 0.15 adds 15 points. The limit is applied after
            // passives and equipment are added together.
            sum = SaturateToInt(100.0f * c.P(first, first + 2) + static_cast<float>(sum));
        }
        slot.bonus = ClampPercent(sum);
    }

    // These come after the attribute loop because they read the effective str, dex and int.
    ComputeAttackParam(c, kStatPhysicalAtk, kStatStr, weapon);
    ComputeAttackParam(c, kStatPhysicalDexAtk, kStatDex, weapon);
    ComputeAttackParam(c, kStatPhysicalIntAtk, kStatInt, weapon);

    float f = static_cast<float>(c.Effective(kStatVit)) * 0.5f;
    float power = 0.0f;
    for (const CItem* it : protectors)
        if (it != nullptr)
            power += static_cast<float>(GetPowerAtLevel(it, level));
    // With effective vit 60 and protector powers 10, 20 and 30, this gives (30 + 60) * 0.5 = 45.
    f = (f + power) * 0.5f;
    c.SetBase(kStatPhysicalDef, SaturateToInt((hero != nullptr ? 1.0f + c.P(700, 702) : 1.0f) * f));

    f = static_cast<float>(c.Effective(kStatInt)) * 0.5f;
    if (ring != nullptr)
        f += static_cast<float>(GetPowerAtLevel(ring, level));
    // The two passive ranges add up before multiplying: 0.1 and 0.2 give a factor of 1.3.
    c.SetBase(kStatMagicAtk, SaturateToInt((hero != nullptr ? 1.0f + c.P(827, 829) + c.P(503, 505) : 1.0f) * f));

    // No equipment power enters here; an effective men of 40 gives 30 before passives.
    f = static_cast<float>(c.Effective(kStatMen)) * 0.75f;
    c.SetBase(kStatMagicDef, SaturateToInt((hero != nullptr ? 1.0f + c.P(703, 705) : 1.0f) * f));
}

} // namespace thv
