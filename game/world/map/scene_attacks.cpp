// The scene as attacker: its stats follow the map's level, and the hits of traps and damage
// floors take their values from them.
#include <cmath>
#include <set>
#include <string>

#include "framework/core/log.h"
#include "framework/core/random.h"
#include "framework/scene/maths.h"
#include "game/data/attack_tables.h"
#include "game/data/enumerations.h"
#include "game/data/map_table.h"
#include "game/world/map/scene.h"

namespace thv {

namespace {

// The base becomes the value; the current value keeps the bonuses on top.
void SetStat(CParamBlock& stats, std::uint32_t flag, std::int32_t value)
{
    // Bonuses survive a new base: with a bonus of 5, a value of 60 gives base 60 and current 65.
    CParamSlot& slot = stats.GetSlot(flag);
    slot.base = value;
    slot.current = value + slot.bonus;
}

} // namespace

std::uint8_t CScene::GetMapLevel() const
{
    // The map handle is tested before its record is read, so a scene without either answers level
    // 0 instead of dereferencing nothing.
    if (!map_ || !map_->GetRecord())
        return 0;
    return ResolveExdLevel(*map_->GetRecord());
}

void CScene::FillSceneStats()
{
    // The old block is replaced, not reset, so a reference taken earlier from GetSceneStats does
    // not follow and must be fetched again.
    stats_ = bren::ref_object<CParamBlock>(new CParamBlock());
    CParamBlock& stats = *stats_;
    const std::uint8_t level = GetMapLevel();
    SetStat(stats, kStatLevel, level);
    // The primary stats must be set before the derived loop below, which reads them back through
    // GetEffective.
    for (std::uint32_t flag : {kStatStr, kStatDex, kStatVit, kStatInt, kStatCon, kStatMen})
        SetStat(stats, flag, LevelScaledValue(60.0f, level));
    struct Derived {
        std::uint32_t stat;
        std::uint32_t source;
        float factor;
    };
    static constexpr Derived kDerived[] = {
        {kStatPhysicalAtk, kStatStr, 1.5f},    {kStatPhysicalDexAtk, kStatDex, 1.5f},
        {kStatPhysicalIntAtk, kStatInt, 1.5f}, {kStatPhysicalDef, kStatVit, 0.75f},
        {kStatMagicAtk, kStatInt, 1.5f},       {kStatMagicDef, kStatMen, 0.75f},
    };
    // The product is cut toward zero: an effective source of 61 at factor 1.5 gives 91, not 91.5.
    for (const Derived& d : kDerived)
        SetStat(stats, d.stat, static_cast<std::int32_t>(static_cast<float>(stats.GetEffective(d.source)) * d.factor));
}

// Needs stats_ to be filled, since it is dereferenced unchecked. The hit joins hits_ here, so a
// caller must not pass it to AddHit again.
HitRef CScene::CreateAttackHit(const CAttackDefinition& attack, const D3DXVECTOR3& position,
                               const D3DXVECTOR3& direction, bool placeVolume)
{
    HitRef hit = CreateHit(attack, WorldObjectEntry(), 1.0f, root_, root_);
    hit->attackerLevel = GetMapLevel();
    CParamBlock& stats = *stats_;
    std::int32_t d = 0;
    std::int32_t e = 0;
    // An attack without the physical flag takes the magic values, even when it lacks the magical
    // flag too.
    if ((attack.GetFlags() & kAttackPhysical) == 0) {
        d = stats.GetEffective(kStatMagicAtk);
        e = stats.GetEffective(kStatCon);
    } else {
        const std::int32_t p = stats.GetEffective(attack.GetPhysicalAttackStat());
        // An attack with both flags averages the two sides in integers, so 91 and 60 give 75.
        if ((attack.GetFlags() & kAttackMagical) != 0) {
            d = (p + stats.GetEffective(kStatMagicAtk)) / 2;
            e = (stats.GetEffective(kStatDex) + stats.GetEffective(kStatCon)) / 2;
        } else {
            d = p;
            e = stats.GetEffective(kStatDex);
        }
    }
    const auto f = static_cast<std::int32_t>(static_cast<float>(e) * 1.5f);
    // Stays 1 when the attack value is zero or negative, which also keeps the division below from
    // a zero divisor.
    float blend = 1.0f;
    if (d > 0) {
        const float t = static_cast<float>(f) / static_cast<float>(d);
        const float u = static_cast<float>(bren::GetRandom().Next()) * 2.3283064e-10f;
        // Blends from t toward 1 by the random share u. With d = 90 and e = 40, f is 60 and t
        // about 0.67, so u = 0.5 gives about 0.83. When f exceeds d, t lies above 1 and the blend
        // does too: d = 60 and f = 90 at u = 0.5 give 1.25.
        blend = t + u * (1.0f - t);
    }
    hit->attackValue = d;
    hit->randomFactor = blend;
    hit->extraFactor = 0.5f;
    hits_.push_back(hit);
    if (placeVolume) {
        D3DXVECTOR3 a = attack.GetPointA();
        D3DXVECTOR3 b = attack.GetPointB();
        constexpr float kEps = 1.1920929e-7f;
        // The attack's points are used unturned for a direction of +z, so the matrix is built only
        // for other directions.
        const bool forward = std::fabs(direction.x) <= kEps && std::fabs(direction.y) <= kEps &&
                             std::fabs(direction.z - 1.0f) <= kEps;
        if (!forward) {
            D3DXMATRIX turn;
            const D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
            bren::MatrixFromDirection(&turn, &direction, &up);
            // Only the offsets are turned, before the position is added; the turn is therefore
            // around the hit's position, not the world origin.
            D3DXVec3TransformNormal(&a, &a, &turn);
            D3DXVec3TransformNormal(&b, &b, &turn);
        }
        hit->SetShape(position + a, position + b, attack.volumeShape);
    }
    return hit;
}

HitRef CScene::CreateTrapHit(const std::string& name, const D3DXVECTOR3& position, const D3DXVECTOR3& direction,
                             bool placeVolume)
{
    // Looked up on every call: a cached pointer into the tables would dangle after a reload.
    auto groupIt = g_attackHits.find("trap");
    const AttackInnerMap<CAttackHitRecord>* group = groupIt == g_attackHits.end() ? nullptr : &groupIt->second;
    const CAttackHitRecord* attack = nullptr;
    if (group) {
        auto named = group->find(name);
        if (named != group->end()) {
            // Only variant 0 counts: a name that has other variants but not this one is treated as
            // missing.
            auto variant = named->second.find(0);
            if (variant != named->second.end())
                attack = &variant->second;
        }
    }
    if (!attack) {
        // A hit from no definition would strike with garbage: say so once per name and make none.
        if (missingTraps_.insert(name).second)
            bren::WriteLog(name, "Trap hit not found");
        // Nothing was queued in hits_, and the caller must test the handle before using it.
        return {};
    }
    return CreateAttackHit(*attack, position, direction, placeVolume);
}

} // namespace thv
