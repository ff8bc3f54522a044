// The stat set-up of an enemy for a level.
#include "game/data/enemy_tables.h"

#include <cmath>

#include "game/data/enumerations.h"
#include "game/world/combat/param_block.h"

namespace thv {

namespace {

// The coefficient at which ten times the level-scaled value at level 255 still fits 32 bits: a
// script's hit-point rate may be anything.
constexpr float kMaxHpCoefficient = 3000000.0f;

} // namespace

void ApplyEnemyStats(const CEnemyRecord& record, CParamBlock& block, std::uint8_t level)
{
    auto setBase = [&block](std::uint32_t flag, std::int32_t base) {
        CParamSlot& slot = block.GetSlot(flag);
        slot.base = base;
        slot.current = base + slot.GetTotal();
    };
    setBase(kStatLevel, level);
    float product = static_cast<float>(record.stats[0]) * GetEnemyHpMultiplier(record.flags) * record.hpRate;
    if (std::isnan(product))
        product = 0.0f;
    const float coefficient = std::trunc(std::fmax(-kMaxHpCoefficient, std::fmin(product, kMaxHpCoefficient)));
    setBase(kStatHp, 10 * LevelScaledValue(coefficient, level));
    block.SetRaw(kStatHp, record.stats[0]);
    for (int i = 0; i < 6; ++i) {
        const std::uint32_t flag = kStatStr << i;
        setBase(flag, LevelScaledValue(record.stats[2 + i], level));
        block.SetRaw(flag, record.stats[2 + i]);
    }
    for (int i = 0; i < 12; ++i) // fire to dark, mob1 to mob6
        setBase(kElementFire << i, 0);
    for (int i = 0; i < 6; ++i) // r_fire to r_dark
        setBase(kResistFire << i, record.stats[8 + i]);
    const struct {
        std::uint32_t target;
        std::uint32_t source;
        float factor;
    } derived[] = {
        {kStatPhysicalAtk, kStatStr, 1.5f},   {kStatPhysicalDexAtk, kStatDex, 1.5f},
        {kStatPhysicalIntAtk, kStatInt, 1.5f}, {kStatPhysicalDef, kStatVit, 0.75f},
        {kStatMagicAtk, kStatInt, 1.5f},      {kStatMagicDef, kStatMen, 0.75f},
    };
    for (const auto& d : derived)
        setBase(d.target, SaturateToInt(d.factor * static_cast<float>(block.GetEffective(d.source))));
}

} // namespace thv
