// Hit resolution: the frame's accepted hits of one character become damage, guard, a reaction
// and abnormal states, in one batch.
#include <algorithm>
#include <cmath>

#include "framework/core/log.h"
#include "framework/core/random.h"
#include "game/app/game_data.h"
#include "game/data/enemy_tables.h"
#include "game/world/action/action.h"
#include "game/world/action/simple_actions.h"
#include "game/world/characters/character.h"
#include "game/world/combat/abnormal_state.h"
#include "game/world/combat/absorb_orbs.h"
#include "game/world/combat/damage_handler.h"
#include "game/world/motion/behavior_key.h"
#include "game/world/map/scene.h"
#include "game/world/visual/visual.h"

namespace thv {

namespace {

constexpr std::uint32_t kAbnormalHitMask = 0x400bd;

// A percentage p succeeds when draw x 2^-32 x 100 < p.
bool Chance(float percent)
{
    return static_cast<double>(bren::GetRandom().Next()) * (1.0 / 4294967296.0) * 100.0 < percent;
}

bool FairCoin() { return (bren::GetRandom().Next() & 1u) == 0; }

// A line naming who turned a batch of hits aside, so a run shows when a guard held.
void LogGuard(CCharacter& owner)
{
    const std::string& name = owner.GetName();
    bren::WriteLog("combat: " + (name.empty() ? std::string(owner.GetHero() ? "the hero" : "someone") : name) +
                   " guards");
}

float Effective(CCharacter& c, std::uint32_t flag) { return static_cast<float>(c.GetParamBlock().GetEffective(flag)); }

std::uint8_t LevelByte(CCharacter& c)
{
    return static_cast<std::uint8_t>(c.GetParamBlock().GetSlot(kStatLevel).current & 0xff);
}

std::uint8_t EffectiveLevelByte(CCharacter& c)
{
    return static_cast<std::uint8_t>(c.GetParamBlock().GetEffective(kStatLevel) & 0xff);
}

D3DXVECTOR3 BodyCentre(CCharacter& c)
{
    D3DXVECTOR3 out;
    c.GetSecondSphereCentre(out);
    return out;
}

} // namespace

void CDamageHandler::SendOrbs(CCharacter& target, const D3DXVECTOR3& from)
{
    if (CScene* scene = owner_->GetScene())
        scene->AddSceneObjectRaw(new CAbsorbOrbs(target, from));
}

struct CDamageHandler::HitBatch {
    std::int32_t hp = 0;
    bool ailing = false;
    bool pguard = false, pavoid = false, pinvin = false, reflect = false;
    CAction* guardDrain = nullptr;
    bool immune = false;
    const PendingHit* chosen = nullptr;
    CCharacter* attacker = nullptr;
    bool front = false;
    std::int32_t passed = 0;
    std::int32_t guarded = 0;
    std::int32_t damage = 0;
    std::int32_t stagger = 0;
    std::vector<const PendingHit*> abnormal;
};

void CDamageHandler::ProcessHits()
{
    if (pending_.empty())
        return;
    if (IsInvincible()) {
        pending_.clear();
        return;
    }
    CActionList& actions = owner_->GetActionList();
    static const std::int32_t evasions[] = {kActUtusemi, kActAvoid1, kActCounterA, kActCounterB};
    CAction* evasion = nullptr;
    const bool listed = evasionList_ && (GotoListedMotion(*evasionList_, 1, *owner_) & 0x2);
    if (!listed)
        evasion = actions.FindAnyId(evasions, 4);
    if (listed || evasion) {
        actions.Add(ActionRef(new CActEffectCommand(60)));
        if (evasion)
            evasion->OnHit(owner_, 0, pending_.front().hit.get(), false);
        pending_.clear();
        StartCharacterEffectAlt(*owner_, 2215, 1.0f, false);
        return;
    }
    PurgeAttached(false);

    // Resolution may add hits to another handler or reach this one again; work on our own copy.
    std::vector<PendingHit> hits;
    hits.swap(pending_);
    HitBatch batch;
    batch.hp = CurrentHp();
    batch.ailing = (GetAbnormalKind() & kAbnormalHitMask) != 0;
    batch.pguard = !batch.ailing && Runs(kActPguard);
    batch.pavoid = Runs(kActPavoid);
    batch.pinvin = Runs(kActPinvin);
    batch.reflect = Runs(kActReflect);
    batch.guardDrain = actions.FindById(kActGuardDrain);
    if (const CEnemyRecord* record = owner_->GetKindRecord())
        batch.immune = record->id == 3175 && !Runs(kActHaou);
    batch.abnormal.reserve(hits.size());

    for (PendingHit& pending : hits)
        ResolveHit(pending, batch);

    if (batch.passed == 0)
        return;
    if (batch.guarded > 0 && guardGauge > 1500) {
        D3DXVECTOR3 dir;
        owner_->GetDirection(dir);
        PlayFrontEffect(*owner_, dir, 410, 2254);
        guardGauge = 0;
        batch.guarded = 0;
    }
    ApplyHitBatch(batch.chosen, batch.abnormal, batch.attacker, static_cast<std::int32_t>(hits.size()), batch.damage,
                  batch.stagger, batch.front, batch.guarded == static_cast<std::int32_t>(hits.size()));
}

void CDamageHandler::ResolveHit(PendingHit& pending, HitBatch& batch)
{
    CHit& hit = *pending.hit;
    const CAttackDefinition& def = *hit.definition;
    const std::uint32_t flags = def.GetFlags();
    const bool phys = (flags & kAttackPhysical) != 0;
    const bool magic = (flags & kAttackMagical) != 0;
    CCharacter* attacker = AttackerOf(hit);
    const D3DXVECTOR3 attackerCentre = attacker ? BodyCentre(*attacker) : D3DXVECTOR3(0, 0, 0);
    hit.Register(static_cast<std::int32_t>(GetOwnerId()));

    // Blocked outright.
    if (batch.immune || batch.pinvin || (phys && !magic && batch.pavoid) ||
        (phys && !magic && attacker && attacker->GetActionList().FindById(kActBlind) && FairCoin())) {
        StartCharacterEffectAlt(*owner_, 2215, 1.0f, false);
        return;
    }

    // The hit with the highest reaction level (the later on ties) drives the reaction.
    if (!batch.chosen || def.GetReactionLevel() >= batch.chosen->hit->definition->GetReactionLevel()) {
        batch.chosen = &pending;
        batch.attacker = attacker;
        const D3DXVECTOR3 source = (flags & 0x4) || !attacker ? hit.GetPosition() : attackerCentre;
        D3DXVECTOR3 to = source - BodyCentre(*owner_);
        D3DXVec3Normalize(&to, &to);
        D3DXVECTOR3 dir;
        owner_->GetDirection(dir);
        batch.front = D3DXVec3Dot(&to, &dir) > -0.5f;
    }
    ++batch.passed;
    if (def.GetNotifyByte() && def.GetNotifyCount() > 0 && attacker)
        attacker->GetDamageHandler().AcceptHitLanded(hit);

    bool guarded = false;
    if (!batch.ailing) {
        bool able;
        if (phys)
            able = magic ? (behaviorFlags_ & (kDmgGuardPhysical | kDmgGuardMagic)) ==
                               (kDmgGuardPhysical | kDmgGuardMagic)
                         : (behaviorFlags_ & kDmgGuardPhysical) != 0;
        else
            able = (behaviorFlags_ & kDmgGuardMagic) != 0;
        const bool magicOnly = magic && !phys;
        bool guards = (batch.pguard && !IsAirborne()) ||
                      (able && (magicOnly || batch.front || (flags & 0x4)) && !(flags & 0x8) && IsStandingMotion());
        if (guards) {
            const std::uint16_t g = GuardValue(hit);
            if (phys && !magic)
                guarded = TryGuard(g, 0);
            else if (magicOnly)
                guarded = TryGuard(0, g);
            else {
                const auto half = static_cast<std::uint16_t>(std::max<std::uint16_t>(g, 2) / 2);
                guarded = TryGuard(half, half);
            }
        }
    }

    float pf = hit.damageFactor;
    float rf = hit.randomFactor;
    std::int32_t d = 0;
    bool fixed = false;
    const std::int32_t special = def.GetSpecialEffect();
    if (guarded) {
        pf = GuardDamageFactor(hit, pf);
    } else {
        std::int32_t base = def.GetStagger(reactionState >= 16);
        if (attacker)
            base = attacker->GetDamageHandler().ScaleStagger(hit, base);
        batch.stagger += base;

        if (owner_->GetBrain().IsEnabled() && hit.HasAttribute(0x8000000)) {
            PlaySe(special == 2086 ? 6441 : 6440);
            rf = 2.5f;
            if (special != 0)
                PlayEffectAt(*owner_, static_cast<std::uint32_t>(special), pending.point, pending.radius, 1.5f);
        } else if (hit.HasAttribute(0x2000000) && FairCoin()) {
            PlaySe(505);
            rf = 2.0f;
            if (special != 0)
                PlayEffectAt(*owner_, static_cast<std::uint32_t>(special), pending.point, pending.radius, 1.5f);
        } else if (IsCriticalHit(hit)) {
            PlaySe(505);
            rf = 1.5f;
            PlayEffectAt(*owner_, 683, pending.point, pending.radius, 1.5f);
        }
        if (hit.HasAttribute(kAbnormalHitMask))
            batch.abnormal.push_back(&pending);

        if (hit.HasAttribute(0x200) && (effectMask & 0x200) && TryEffectChance(hit, 0x2000)) {
            fixed = true;
            const float factor = special == 172 ? 0.2f : 0.1f;
            if (special != 0)
                StartCharacterEffectOffset(*owner_, static_cast<std::uint32_t>(special), 1.0f, false,
                                           D3DXVECTOR3(0, 0, 0));
            d = static_cast<std::int32_t>(static_cast<float>(batch.hp) * factor);
        } else if (hit.HasAttribute(0x100)) {
            if ((behaviorFlags_ & kDmgDeathTakesPart) && batch.hp <= 1) {
                // spared
            } else if ((effectMask & 0x100) && TryEffectChance(hit, 0x2000)) {
                fixed = true;
                d = (behaviorFlags_ & kDmgDeathTakesPart)
                        ? std::max(1, static_cast<std::int32_t>(static_cast<float>(batch.hp) * 0.8f))
                        : batch.hp;
                if (special != 0)
                    StartCharacterEffect(*owner_, static_cast<std::uint32_t>(special), 1.0f, false);
            }
        }

        const std::int32_t s = hit.HasAttribute(0x1)
                                   ? static_cast<std::int32_t>(def.GetEffectChance())
                                   : std::clamp(static_cast<std::int32_t>(def.GetDamageFactor() * 60.0f), 1, 100);
        StunGauge& stun = GetStunGauge();
        stun.gauge += (4 - std::min(stun.count, 3)) * s / 4;
    }

    if (!fixed)
        d = static_cast<std::int32_t>(static_cast<float>(ComputeDamage(hit, pf, rf)) * pending.damageFactor);

    if (guarded && d < batch.hp) {
        ++batch.guarded;
        guardGauge += def.GetGuardGaugeValue() > 0
                          ? def.GetGuardGaugeValue()
                          : std::clamp(static_cast<std::int32_t>(def.GetDamageFactor() * 150.0f), 1, 750);
        if (batch.guardDrain) {
            CParamSlot& hp = owner_->GetParamBlock().GetSlot(kStatHp);
            hp.current = std::clamp(hp.current + d, 0, std::max(hp.GetEffective(), 0));
            StartCharacterEffect(*owner_, 284, 1.5f, false);
            batch.guardDrain->OnHit(owner_, d, &hit, true);
            batch.damage -= d;
            batch.hp += 2 * d;
        }
    } else {
        guarded = false;
        if (attacker && d > 0) {
            CDamageHandler& theirs = attacker->GetDamageHandler();
            CParamSlot& theirHp = attacker->GetParamBlock().GetSlot(kStatHp);
            if (hit.HasAttribute(0x400) && (effectMask & 0x400)) {
                SendOrbs(*attacker, pending.point);
                theirs.GetHealPool().Add(std::max(1, static_cast<std::int32_t>(static_cast<float>(d) * 0.25f)),
                                         theirHp.current, theirHp.GetEffective());
            }
            if (hit.HasAttribute(0x800) && (effectMask & 0x800)) {
                const std::int32_t amount = std::max(
                    1, static_cast<std::int32_t>(static_cast<float>(d) * std::max(def.GetEffectChance(), 0.1f)));
                SendOrbs(*attacker, pending.point);
                theirs.AddHp(amount, false);
            }
        }
        if (attacker && hit.HasAttribute(0x80000000) && (effectMask & 0x80000000)) {
            std::int32_t result[2] = {-1, 0};
            // Only special effect 1 may take the restricted drops.
            StealItem(result, hit.attackerLevel, def.GetEffectChance(), special == 1);
            if (result[1] != 0)
                attacker->GetDamageHandler().ReceiveStolen(*owner_, static_cast<std::uint32_t>(result[1]), 0);
        }
        const std::uint32_t kind = GetAbnormalKind();
        if (hit.HasAttribute(kAbnormalBurn) && (effectMask & kAbnormalBurn) && kind != kAbnormalBurn &&
            TryEffectChance(hit, 0x100))
            SetAbnormalState(MakeAbnormalState(kAbnormalBurn, ScaleAilmentDuration(150), pending.hit));
        else if (hit.HasAttribute(kAbnormalPoison) && (effectMask & kAbnormalPoison) && kind != kAbnormalPoison &&
                 TryEffectChance(hit, 0x2000))
            SetAbnormalState(MakeAbnormalState(kAbnormalPoison, ScaleAilmentDuration(1200), pending.hit));
        else if (hit.HasAttribute(kAbnormal200000) && (effectMask & 0x100) && kind != kAbnormal200000 &&
                 TryEffectChance(hit, 0))
            SetAbnormalState(MakeAbnormalState(kAbnormal200000, ScaleAilmentDuration(179), pending.hit));
    }

    ShowDamage(d, pending.point);
    batch.damage += d;
    batch.hp -= d;
    largestHit = std::max(largestHit, d);
    if (batch.hp <= 0 && killingHit_.empty())
        SetKiller(pending);

    if (!guarded) {
        if (hit.impactSound != 0)
            PlaySe(hit.impactSound);
        if (hit.impactEffect > 0)
            PlayEffectAt(*owner_, static_cast<std::uint32_t>(hit.impactEffect), pending.point, pending.radius, 1.0f);
    }

    if (!attacker)
        return;
    CDamageHandler& theirs = attacker->GetDamageHandler();
    if (batch.reflect && d > 0) {
        theirs.AddHp(-d, true);
        theirs.ShowDamage(d, attackerCentre);
        if (hit.impactEffect > 0)
            StartCharacterEffect(*attacker, static_cast<std::uint32_t>(hit.impactEffect), 1.0f, false);
        D3DXVECTOR3 towards = attackerCentre - BodyCentre(*owner_);
        towards.y = 0.0f;
        D3DXVec3Normalize(&towards, &towards);
        PlayFrontEffect(*attacker, -towards, 405, 810);
    }
    if (special != -2) {
        // Each side of the hit fires its own follow-up: a mixed hit may fire both.
        const char* follows[2] = {};
        if (phys && attacker->GetActionList().FindById(kActAddPhys))
            follows[0] = "js703";
        if (magic && attacker->GetActionList().FindById(kActAddMagic))
            follows[1] = "js704";
        for (const char* follow : follows) {
            if (!follow || !attacker->GetAttackHits())
                continue;
            if (const CAttackHitRecord* record = CAttackData::Find(*attacker->GetAttackHits(), follow, 0)) {
                HitRef made = attacker->StartHit(*record);
                if (!made.empty()) {
                    made->SetPosition(pending.point);
                    if (follow[4] == '4')
                        made->element = hit.element;
                }
            }
        }
    }
    theirs.RecordLandedHit(*owner_, pending, pending.volumeId);
    attackers_.push_back({attacker->GetWorldSelf()});
    theirs.hitTargets_.push_back({hit.serial, owner_->GetWorldSelf(), static_cast<std::uint8_t>(guarded ? 0 : 1)});
    CAiBrain& brain = attacker->GetBrain();
    brain.SetEventFlags(brain.GetEventFlags() | (guarded ? 4u : 2u));
}

std::int32_t CDamageHandler::ComputeDamage(CHit& hit, float pf, float rf)
{
    const CAttackDefinition& def = *hit.definition;
    const std::uint32_t flags = def.GetFlags();
    const bool phys = (flags & kAttackPhysical) != 0;
    const bool magic = (flags & kAttackMagical) != 0;
    float defence = 0.0f;
    if (!(flags & 0x400000)) {
        if (phys && magic)
            defence = (Effective(*owner_, kStatPhysicalDef) + Effective(*owner_, kStatMagicDef)) * 0.5f;
        else if (phys)
            defence = Effective(*owner_, kStatPhysicalDef);
        else
            defence = Effective(*owner_, kStatMagicDef);
    }
    if (Runs(kActHirisk))
        defence *= 0.1f;
    float v = static_cast<float>(hit.attackValue) - defence;
    if (v < 1.0f)
        return 0;
    v *= rf * hit.extraFactor;
    const float gap =
        std::clamp((static_cast<float>(hit.attackerLevel) - static_cast<float>(LevelByte(*owner_))) * 0.06666667f,
                   -1.0f, 1.0f);
    v *= 1.0f + gap;
    const float growth = def.GetComboGrowth();
    v *= growth > 0.0f ? pf + static_cast<float>(reactionHits + 1) * growth : pf;

    std::uint32_t el = hit.element;
    if (hit.HasAttribute(0x4000000)) {
        el = 0;
        float best = 0.0f;
        for (std::uint32_t e : {0x100u, 0x200u, 0x400u, 0x800u, 0x1000u, 0x2000u}) {
            const float f = ResistFactor(e);
            if (el == 0 || f > best) {
                el = e;
                best = f;
            }
        }
    }
    if (el != 0) {
        if (phys && monsterKind != 0)
            v *= std::max(ResistFactor(el), hit.GetMonsterRate(monsterKind));
        else
            v *= ResistFactor(el);
    } else if (phys && monsterKind != 0) {
        v *= hit.GetMonsterRate(monsterKind);
    }
    if (magic)
        v *= hit.magicFactor;
    return static_cast<std::int32_t>(hit.finalFactor * v);
}

float CDamageHandler::ResistFactor(std::uint32_t mask)
{
    if (mask == 0)
        return 1.0f;
    std::uint32_t bits[2] = {0, 0};
    int n = 0;
    for (std::uint32_t b = 1; b != 0 && n < 2; b <<= 1)
        if (mask & b)
            bits[n++] = b;
    float x;
    if (n == 1) {
        x = 100.0f - std::clamp(Effective(*owner_, bits[0]), -100.0f, 100.0f);
    } else {
        x = 100.0f - (std::clamp(Effective(*owner_, bits[0]), -100.0f, 100.0f) +
                      std::clamp(Effective(*owner_, bits[1]), -100.0f, 100.0f)) *
                         0.5f;
    }
    return x > 0.9f ? x * 0.01f : 0.0f;
}

float CDamageHandler::LevelGapFactor(std::uint8_t attackerLevel, std::uint8_t victimLevel)
{
    const std::int32_t diff = static_cast<std::int32_t>(victimLevel) - static_cast<std::int32_t>(attackerLevel);
    if (diff <= 0)
        return 1.0f;
    return 1.0f - 0.1f * static_cast<float>(std::min(diff, 10));
}

bool CDamageHandler::TryEffectChance(CHit& hit, std::uint32_t mask)
{
    const CAttackDefinition& def = *hit.definition;
    float c = def.GetEffectChance();
    if (CCharacter* attacker = AttackerOf(hit))
        c = attacker->GetDamageHandler().FilterEffectChance(def.GetAttributes(), c);
    float p = LevelGapFactor(hit.attackerLevel, EffectiveLevelByte(*owner_)) * c;
    if (mask != 0)
        p *= ResistFactor(mask);
    if (p >= 100.0f)
        return true;
    return Chance(p);
}

std::uint16_t CDamageHandler::GuardValue(CHit& hit)
{
    const CAttackDefinition& def = *hit.definition;
    float g = def.GetDamageFactor() * 10.0f;
    const std::uint8_t r = def.GetReactionLevel();
    if (r >= 7 && r <= 12)
        g *= 0.2f;
    else if (r == 13 || r == 14)
        g *= 0.5f;
    else if (r >= 16 && r <= 18)
        g *= 1.5f;
    else if (r == 19)
        g *= 2.0f;
    const std::uint8_t victim = EffectiveLevelByte(*owner_);
    if (hit.attackerLevel > victim)
        g *= static_cast<float>(hit.attackerLevel - victim) * 0.5f + 1.0f;
    if (g < 0.9f)
        g = 1.1f;
    return static_cast<std::uint16_t>(g);
}

std::int32_t CDamageHandler::AttackStat(CHit& hit, CCharacter& character)
{
    const std::uint32_t flags = hit.definition->GetFlags();
    const bool phys = (flags & kAttackPhysical) != 0;
    const bool magic = (flags & kAttackMagical) != 0;
    CParamBlock& p = character.GetParamBlock();
    if (phys && magic)
        return static_cast<std::int32_t>(static_cast<float>(p.GetEffective(kStatDex) + p.GetEffective(kStatCon)) *
                                         0.5f);
    if (magic)
        return p.GetEffective(kStatCon);
    return p.GetEffective(kStatDex);
}

bool CDamageHandler::IsCriticalHit(CHit& hit)
{
    if (hit.HasAttribute(0x40000000))
        return true;
    CCharacter* attacker = AttackerOf(hit);
    if (!attacker)
        return false;
    const std::int32_t a = AttackStat(hit, *attacker);
    if (a < 1)
        return false;
    const std::int32_t b = AttackStat(hit, *owner_);
    const std::int32_t c = std::clamp(a - b, 0, std::max(b, 0));
    const float p = CriticalChance(hit, static_cast<float>(c) / static_cast<float>(a) * 0.5f);
    return static_cast<double>(bren::GetRandom().Next()) * (1.0 / 4294967296.0) < p;
}

void CDamageHandler::ApplyHitBatch(const PendingHit* chosen, const std::vector<const PendingHit*>& abnormalHits,
                                   CCharacter* attacker, std::int32_t count, std::int32_t damage, std::int32_t stagger,
                                   bool front, bool allGuarded)
{
    damage = std::max(damage, 0);
    stagger = std::max(stagger, 0);
    const std::uint8_t prev = reactionState;
    lastHit_ = chosen->hit;
    const CAttackDefinition& def = *chosen->hit->definition;
    std::int32_t hp = CurrentHp();
    const std::uint32_t kind = GetAbnormalKind();
    const bool noReaction = def.GetReactionLevel() == 0;

    bool lethal = !(hp > 0 && hp > damage);
    if (lethal && (behaviorFlags_ & kDmgRestoreOnLethal) && !IsFlinchable()) {
        lethal = false;
        StartCharacterEffect(*owner_, 703, 1.0f, false);
        hp = MaxHp();
        SetCurrentHp(hp);
    }
    std::int32_t code = -1;
    if (!abnormal_.empty())
        abnormal_->OnHit(*this);

    bool applied = false;
    if (allGuarded) {
        LogGuard(*owner_);
        Knockback(true, false);
        FaceAttacker();
        SetMotion("guard", 0);
        owner_->GetBrain().ClearScheme(2);
        D3DXVECTOR3 dir;
        owner_->GetDirection(dir);
        PlayFrontEffect(*owner_, dir, 404, 810);
        code = 60;
    } else {
        if (!lethal && !(kind & (kAbnormalStop | kAbnormalStone))) {
            for (const PendingHit* p : abnormalHits) {
                CHit& h = *p->hit;
                StunGauge& stun = GetStunGauge();
                if (h.HasAttribute(0x1) && (effectMask & 0x1) && stun.gauge >= 1000) {
                    stun.gauge = 0;
                    stun.timer = 0;
                    ++stun.count;
                    SetAbnormalState(MakeAbnormalState(kAbnormalFaint, reactionState <= 15 ? 1 : 0, chosen->hit));
                    applied = true;
                    break;
                }
                std::uint8_t next = 0;
                std::uint32_t newKind = 0;
                std::int32_t frames = 0;
                if (appliedFreeze < 1 && h.HasAttribute(0x4) && (effectMask & 0x4) && TryEffectChance(h, 0xa00)) {
                    ++appliedFreeze;
                    newKind = kAbnormalFreeze;
                    frames = ScaleAilmentDuration(300);
                    next = kReactFreeze;
                } else if (appliedShock < 1 && h.HasAttribute(0x8) && (effectMask & 0x8) &&
                           TryEffectChance(h, 0x600)) {
                    ++appliedShock;
                    newKind = kAbnormalShock;
                    frames = ScaleAilmentDuration(300);
                    next = kReactShock;
                } else if (appliedStop < 1 && h.HasAttribute(0x10) && (effectMask & 0x10) && TryEffectChance(h, 0)) {
                    ++appliedStop;
                    newKind = kAbnormalStop;
                    frames = ScaleAilmentDuration(300);
                    next = kReactStop;
                } else if (h.HasAttribute(0x20) && kind != kAbnormalStone && (effectMask & 0x20) &&
                           TryEffectChance(h, 0x900)) {
                    newKind = kAbnormalStone;
                    frames = ScaleAilmentDuration(300);
                    next = kReactStone;
                } else if (h.HasAttribute(0x80) && kind != kAbnormal80 && (effectMask & 0x80) &&
                           TryEffectChance(h, 0x1000)) {
                    newKind = kAbnormal80;
                    next = kReactHeld;
                } else if (h.HasAttribute(0x40000) && kind != kAbnormal40000 && (effectMask & 0x40000) &&
                           TryEffectChance(h, 0)) {
                    newKind = kAbnormal40000;
                    next = kReactHeld;
                }
                if (next != 0) {
                    SetAbnormalState(MakeAbnormalState(newKind, frames, newKind == kAbnormalStop ? HitRef() : chosen->hit));
                    reactionState = next;
                    applied = true;
                    break;
                }
            }
        }
        if (kind & kAbnormalStone) {
            reactionState = 7;
        } else if (!noReaction && !applied) {
            std::int32_t r = def.GetReactionLevel();
            if ((r == 13 || r == 14) && !(behaviorFlags_ & kDmgKeepTumbles))
                r = 16;
            if (lethal && reactionState >= 16 && (r == 17 || r == 18))
                r = 16;
            if (r > 12 && !IsFlinchable())
                r = 7;
            switch (reactionState) {
            case kReactTumbleA:
            case kReactTumbleB:
                ReactWhileTumbling(r, front);
                break;
            case kReactLying:
                ReactWhileLying(r, front);
                break;
            case kReactLaunched:
            case kReactBlownX:
            case kReactBlownZ:
                ReactWhileAirborne(r, front);
                break;
            case kReactSlammed:
                ReactWhileSlammed(r, front);
                break;
            default:
                React(r, front, lethal);
                break;
            }
            code = reactionState <= 12 ? 50 : reactionState <= 15 ? 51 : 52;
        }
    }
    if (code != -1)
        owner_->OnReaction(code);

    if (attacker && (reactionState == kReactBlownX || reactionState == kReactBlownZ) &&
        !owner_->GetVisual()->GetPushSpheres().empty()) {
        const CAttackDefinition* blow = GetBlowDefinition();
        if (!blow) {
            static bool logged = false;
            if (!logged) {
                logged = true;
                bren::WriteLog("combat: attack record sys/blow missing, blown-away bodies strike nothing");
            }
        } else {
            if (!blowHit_.empty()) {
                blowHit_->Finish();
                blowHit_.release();
            }
            const VisualRef& visual = owner_->GetVisual();
            const CSphere& sphere = visual->GetPushSpheres().front();
            const float scale = sphere.radius * visual->GetScale().x * 1.25f;
            HitRef made = MakeHit(*chosen->hit, *blow, owner_->GetAttachNode(sphere.parent), scale);
            made->SetShape(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 0), 0);
            made->victims.push_back({static_cast<std::int32_t>(GetOwnerId()), -1});
            made->Activate(nullptr, 0);
            if (CScene* scene = owner_->GetScene())
                scene->AddHit(made);
            blowHit_ = made;
        }
    }

    if (!allGuarded && !noReaction) {
        reactionHits = std::min(reactionHits + count, 99);
        reactionDamage += damage;
        if (!IsFlinchable())
            reactionTimer = 90;
        mostReactionHits = std::max(mostReactionHits, reactionHits);
        if (prev < 16) {
            knockbackDecay = def.GetKnockbackDecay(false);
            groundAccumulator += stagger;
        } else {
            knockbackDecay = def.GetKnockbackDecay(true);
            airAccumulator += stagger;
        }
        groundAccumulator = std::clamp(groundAccumulator, 0, 1000);
        airAccumulator = std::clamp(airAccumulator, 0, 1000);
        if (!IsFlinchable() && !lethal)
            groundAccumulator = airAccumulator = 0;
    }

    ApplyDamage(*chosen->hit, -damage, lethal, allGuarded);

    if (reactionState < 7 && CurrentHp() < 1) {
        const std::int32_t max = MaxHp();
        SetCurrentHp(max < 1 ? max : 1);
    }
    if (attacker)
        attacker->GetDamageHandler().OnHitLanded(*owner_);
}

} // namespace thv
