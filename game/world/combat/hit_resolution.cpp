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

// The attribute bits that make a hit one of the batch's abnormal hits.
constexpr std::uint32_t kAbnormalHitMask = kAbnormalFaint | kAbnormalFreeze | kAbnormalShock | kAbnormalStop |
                                           kAbnormalStone | kAbnormalDelayedDeath | kAbnormalMobCoreDeath;
// A hit's attributes and the victim's current abnormal kind are both tested against this mask, so
// one bit has to mean the same state in both. The assertion stops the build if a constant it is
// made of changes its value.
static_assert(kAbnormalHitMask == 0x400bd);

// How a hit's attribute bit becomes an abnormal state of the same kind. Burn, poison and the
// countdown start as their hit lands; the others start with the batch, in place of its reaction.
// Within each group the first rule that holds is the one applied.
struct AilmentRule {
    // False: LandHit tries the rule for each hit as it lands. True: StartBatchAilment tries it
    // after the whole batch has been resolved.
    bool atReaction;
    std::uint32_t attribute;  // also the kind made
    std::uint32_t effectBit;  // the victim's effect-mask bit that lets it in
    std::uint32_t resistance; // element mask of the chance test; 0: none
    std::int32_t frames;      // before ScaleAilmentDuration; 0: the state has no duration
    std::uint8_t reaction;    // reaction state of a batch rule
    // Keeps a state from being restarted by a second hit of its own kind. The rules that leave
    // this false have a counter in `applied` instead.
    bool notWhileSame;        // refused while the current kind is this one
    bool keepsCause;          // the state holds its hit
    // Pointer to the handler's counter: AdmitsAilment refuses the rule once it has reached 1, and
    // StartAilment raises it.
    std::int32_t CDamageHandler::*applied; // once per reaction: its counter; null: no limit
};

// Order matters inside a group. A hit carrying both freeze and shock tries freeze first, and shock
// gets its own draw only if freeze is refused. The countdown is let in by the instant-death bit of
// the effect mask, not by a bit of its own. Faint has no row because it depends on the stun gauge;
// StartBatchAilment handles it.
constexpr AilmentRule kAilmentRules[] = {
    {false, kAbnormalBurn, kAbnormalBurn, kElementFire, 150, 0, true, true, nullptr},
    {false, kAbnormalPoison, kAbnormalPoison, kElementDark, 1200, 0, true, true, nullptr},
    {false, kAbnormalCountdown, kAttrInstantDeath, 0, 179, 0, true, true, nullptr},
    {true, kAbnormalFreeze, kAbnormalFreeze, kElementIce, 300, kReactFreeze, false, true,
     &CDamageHandler::appliedFreeze},
    {true, kAbnormalShock, kAbnormalShock, kElementThunder, 300, kReactShock, false, true,
     &CDamageHandler::appliedShock},
    {true, kAbnormalStop, kAbnormalStop, 0, 300, kReactStop, false, false, &CDamageHandler::appliedStop},
    {true, kAbnormalStone, kAbnormalStone, kElementSand, 300, kReactStone, true, true, nullptr},
    {true, kAbnormalDelayedDeath, kAbnormalDelayedDeath, kElementLight, 0, kReactHeld, true, true, nullptr},
    {true, kAbnormalMobCoreDeath, kAbnormalMobCoreDeath, 0, 0, kReactHeld, true, true, nullptr},
};

// The chance test draws, so it comes last, after the tests that cost nothing.
bool AdmitsAilment(CDamageHandler& handler, const AilmentRule& rule, CHit& hit, std::uint32_t currentKind)
{
    if (rule.applied && handler.*rule.applied >= 1)
        return false;
    // Two separate conditions: the hit has to carry the attribute, and the victim's effect mask
    // has to let it in.
    if (!hit.HasAttribute(rule.attribute) || !(handler.effectMask & rule.effectBit))
        return false;
    if (rule.notWhileSame && currentKind == rule.attribute)
        return false;
    return handler.TryEffectChance(hit, rule.resistance);
}

// Expects AdmitsAilment to have said yes. The counter goes up here and not in the test, so a
// refused attempt does not use up the one application per reaction.
void StartAilment(CDamageHandler& handler, const AilmentRule& rule, const HitRef& cause)
{
    if (rule.applied)
        ++(handler.*rule.applied);
    // Zero stands for no duration, so it bypasses the scaling and is handed on as zero.
    const std::int32_t frames = rule.frames != 0 ? handler.ScaleAilmentDuration(rule.frames) : 0;
    handler.SetAbnormalState(MakeAbnormalState(rule.attribute, frames, cause));
}

// A percentage p succeeds when draw x 2^-32 x 100 < p.
bool Chance(float percent)
{
    // The comparison is strict, so 0 percent cannot succeed even on a draw of 0. A draw of
    // 2147483648 gives exactly 50: it fails at p = 50 and succeeds at p = 51.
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

// Reads the effective value of a parameter, as opposed to the slot's `current` that LevelByte
// reads.
float Effective(CCharacter& c, std::uint32_t flag) { return static_cast<float>(c.GetParamBlock().GetEffective(flag)); }

std::uint8_t LevelByte(CCharacter& c)
{
    // Takes the slot's current level, while EffectiveLevelByte takes the effective one. Damage
    // uses this one; effect chances and guard cost use the other, so the two are not
    // interchangeable. Both keep the low eight bits.
    return static_cast<std::uint8_t>(c.GetParamBlock().GetSlot(kStatLevel).current & 0xff);
}

std::uint8_t EffectiveLevelByte(CCharacter& c)
{
    return static_cast<std::uint8_t>(c.GetParamBlock().GetEffective(kStatLevel) & 0xff);
}

// Reference point for directions between two characters, used for the front test and for the
// reflect effect.
D3DXVECTOR3 BodyCentre(CCharacter& c)
{
    D3DXVECTOR3 out;
    c.GetSecondSphereCentre(out);
    return out;
}

} // namespace

// Sends the orbs only. The health they stand for is credited separately by LandHit, so the
// attacker still gains it when there is no scene.
void CDamageHandler::SendOrbs(CCharacter& target, const D3DXVECTOR3& from)
{
    if (CScene* scene = owner_->GetScene())
        scene->AddSceneObjectRaw(new CAbsorbOrbs(target, from));
}

// Running totals of one batch. ProcessHits fills in the guard and evasion flags once, so every hit
// is judged by the same ones; the steps of ResolveHit then add to the totals.
struct CDamageHandler::HitBatch {
    // Projected health: the victim's health at the start, less the damage counted so far. Later
    // hits are measured against it, because ApplyHitBatch takes the damage off only at the end.
    std::int32_t hp = 0;
    // The victim already had one of the mask's states when the batch began; such a victim cannot
    // guard.
    bool ailing = false;
    bool pguard = false, pavoid = false, pinvin = false, reflect = false;
    CAction* guardDrain = nullptr;
    bool immune = false;
    // Points into the local vector of ProcessHits, as do the entries of `abnormal`. That vector
    // must not grow or be reordered until ApplyHitBatch has returned.
    const PendingHit* chosen = nullptr;
    CCharacter* attacker = nullptr;
    // Whether the chosen hit came from the front; it changes together with `chosen`.
    bool front = false;
    // Hits that were not blocked, guarded ones included. While it is zero, `chosen` is null.
    std::int32_t passed = 0;
    std::int32_t guarded = 0;
    std::int32_t damage = 0;
    std::int32_t stagger = 0;
    std::vector<const PendingHit*> abnormal;
};

// One pending hit while its steps resolve it.
struct CDamageHandler::HitCase {
    PendingHit& pending;
    CHit& hit;
    const CAttackDefinition& def;
    std::uint32_t flags;
    // Both this and `magic` may be set. Such a mixed hit has rules of its own for guarding,
    // defence and follow-ups.
    bool phys;
    bool magic;
    CCharacter* attacker;
    // Left at the origin when there is no attacker, so it means something only if `attacker` is
    // set.
    D3DXVECTOR3 attackerCentre;
    std::int32_t special = 0;
    // Damage factor of the hit, replaced by GuardDamageFactor's result when it is guarded.
    float pf = 0.0f;
    // Starts as the hit's own random factor; RaiseHeavyHit replaces it and does not multiply it.
    float rf = 0.0f;
    std::int32_t d = 0;
    // TryFixedDamage has already set `d`, so neither the damage formula nor the pending hit's
    // factor is applied.
    bool fixed = false;
    // Set when the guard succeeds, and taken back by ResolveHit if the damage would still use up
    // the remaining health.
    bool guarded = false;
};

// Works in stages: invincibility or an evasion discards the whole batch; otherwise each hit is
// resolved into the totals, and ApplyHitBatch turns those into one reaction and one loss of
// health.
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
    // The listed motion is tried first. The actions are searched only if it does not answer, so
    // `evasion` stays null in the listed case and no action is told of the hit.
    const bool listed = evasionList_ && (GotoListedMotion(*evasionList_, 1, *owner_) & 0x2);
    if (!listed)
        evasion = actions.FindAnyId(evasions, 4);
    if (listed || evasion) {
        actions.Add(ActionRef(new CActEffectCommand(60)));
        // One evasion answers all the waiting hits, but the action is told only of the first. This
        // has to come before the clear, which drops the entry it reads.
        if (evasion)
            evasion->OnHit(owner_, 0, pending_.front().hit.get(), false);
        pending_.clear();
        StartCharacterEffectAlt(*owner_, 2215, 1.0f, false);
        return;
    }
    PurgeAttached(false);

    // Resolution may add hits to another handler or reach this one again; work on our own copy.
    std::vector<PendingHit> hits;
    // Hits queued while this batch is being resolved go into the emptied `pending_` and wait there
    // for a later call.
    hits.swap(pending_);
    HitBatch batch;
    batch.hp = CurrentHp();
    batch.ailing = (GetAbnormalKind() & kAbnormalHitMask) != 0;
    // An abnormal state cancels this guard, whereas the three flags below hold regardless of it.
    batch.pguard = !batch.ailing && Runs(kActPguard);
    batch.pavoid = Runs(kActPavoid);
    batch.pinvin = Runs(kActPinvin);
    batch.reflect = Runs(kActReflect);
    batch.guardDrain = actions.FindById(kActGuardDrain);
    if (const CEnemyRecord* record = owner_->GetKindRecord())
        batch.immune = record->id == 3175 && !Runs(kActHaou);
    // A hit enters this list at most once, so the reserved size is enough.
    batch.abnormal.reserve(hits.size());

    for (PendingHit& pending : hits)
        ResolveHit(pending, batch);

    // With every hit blocked there is no chosen hit, and ApplyHitBatch would dereference a null
    // pointer.
    if (batch.passed == 0)
        return;
    // Guard break: zeroing the count makes the all-guarded test below false, so the victim reacts
    // to the chosen hit. Damage already worked out at the guarded rate stays as it is.
    if (batch.guarded > 0 && guardGauge > 1500) {
        D3DXVECTOR3 dir;
        owner_->GetDirection(dir);
        PlayFrontEffect(*owner_, dir, 410, 2254);
        guardGauge = 0;
        batch.guarded = 0;
    }
    // The number of hits passed on, and compared with the guarded ones, is that of the whole
    // batch, blocked hits included.
    ApplyHitBatch(batch.chosen, batch.abnormal, batch.attacker, static_cast<std::int32_t>(hits.size()), batch.damage,
                  batch.stagger, batch.front, batch.guarded == static_cast<std::int32_t>(hits.size()));
}

// Takes one hit through block, guard, damage, effects and the attacker's side. The steps share the
// HitCase, and their order matters: the guard result selects the damage factor, and a heavy hit
// has to change `rf` before ComputeDamage reads it.
void CDamageHandler::ResolveHit(PendingHit& pending, HitBatch& batch)
{
    CHit& hit = *pending.hit;
    const CAttackDefinition& def = *hit.definition;
    const std::uint32_t flags = def.GetFlags();
    CCharacter* attacker = AttackerOf(hit);
    // Aggregate initialisation, so the values must follow the order of the members; those after
    // `attackerCentre` keep their defaults.
    HitCase c{pending,
              hit,
              def,
              flags,
              (flags & kAttackPhysical) != 0,
              (flags & kAttackMagical) != 0,
              attacker,
              attacker ? BodyCentre(*attacker) : D3DXVECTOR3(0, 0, 0)};
    // Done ahead of the block test, so a blocked hit is registered against this victim too.
    hit.Register(static_cast<std::int32_t>(GetOwnerId()));

    if (IsBlocked(c, batch)) {
        StartCharacterEffectAlt(*owner_, 2215, 1.0f, false);
        return;
    }
    PassHit(c, batch);
    c.guarded = !batch.ailing && GuardsHit(c, batch);

    c.pf = hit.damageFactor;
    c.rf = hit.randomFactor;
    c.special = def.GetSpecialEffect();
    if (c.guarded)
        c.pf = GuardDamageFactor(hit, c.pf);
    else
        TakeUnguardedHit(c, batch);
    // Fractions are dropped: a computed 37 with a pending factor of 0.5 gives 18.
    if (!c.fixed)
        c.d = static_cast<std::int32_t>(static_cast<float>(ComputeDamage(hit, c.pf, c.rf)) * pending.damageFactor);

    // A guard cannot save the victim from a hit that uses up the remaining health. With 20 left,
    // 19 damage is guarded but 20 lands. Such a hit keeps its guarded damage and skips
    // TakeUnguardedHit, so it adds no stagger, stun or batch ailment.
    if (c.guarded && c.d < batch.hp) {
        SettleGuardedHit(c, batch);
    } else {
        c.guarded = false;
        LandHit(c);
    }
    CountHitDamage(c, batch);
    if (c.attacker)
        AnswerAttacker(c, batch);
}

bool CDamageHandler::IsBlocked(const HitCase& c, const HitBatch& batch)
{
    // Evading and the attacker's blindness work against purely physical hits; a mixed hit gets
    // past both. The coin is last in the chain, so a random number is drawn only when nothing else
    // has decided.
    return batch.immune || batch.pinvin || (c.phys && !c.magic && batch.pavoid) ||
           (c.phys && !c.magic && c.attacker && c.attacker->GetActionList().FindById(kActBlind) && FairCoin());
}

void CDamageHandler::PassHit(HitCase& c, HitBatch& batch)
{
    // The hit with the highest reaction level (the later on ties) drives the reaction.
    if (!batch.chosen || c.def.GetReactionLevel() >= batch.chosen->hit->definition->GetReactionLevel()) {
        batch.chosen = &c.pending;
        batch.attacker = c.attacker;
        // A hit flagged to count from its own position, or one without an attacker, is judged by
        // where the hit is and not by where the attacker stands.
        const D3DXVECTOR3 source =
            (c.flags & kAttackFromHitPoint) || !c.attacker ? c.hit.GetPosition() : c.attackerCentre;
        D3DXVECTOR3 to = source - BodyCentre(*owner_);
        D3DXVec3Normalize(&to, &to);
        D3DXVECTOR3 dir;
        owner_->GetDirection(dir);
        // With a unit facing vector, -0.5 is the cosine of 120 degrees. Everything up to 120
        // degrees either side of the facing is front, which leaves a 120 degree wedge at the back.
        batch.front = D3DXVec3Dot(&to, &dir) > -0.5f;
    }
    ++batch.passed;
    if (c.def.GetNotifyByte() && c.def.GetNotifyCount() > 0 && c.attacker)
        c.attacker->GetDamageHandler().AcceptHitLanded(c.hit);
}

// Tests whether the victim may guard, then leaves it to TryGuard to accept the cost. ResolveHit
// skips the call for an ailing victim, so TryGuard is not reached then.
bool CDamageHandler::GuardsHit(HitCase& c, const HitBatch& batch)
{
    bool able;
    // A mixed hit needs both guard bits. One that is not physical needs the magic bit.
    if (c.phys)
        able = c.magic ? (behaviorFlags_ & (kDmgGuardPhysical | kDmgGuardMagic)) == (kDmgGuardPhysical | kDmgGuardMagic)
                       : (behaviorFlags_ & kDmgGuardPhysical) != 0;
    else
        able = (behaviorFlags_ & kDmgGuardMagic) != 0;
    const bool magicOnly = c.magic && !c.phys;
    // The first way ignores direction, stance and the unguardable flag and asks only that the
    // victim is not airborne. The second needs a standing motion and a frontal hit, except that
    // purely magical hits and hits judged from their own position may come from any side.
    // `batch.front` describes the leading hit so far, which may not be this one.
    const bool guards = (batch.pguard && !IsAirborne()) ||
                        (able && (magicOnly || batch.front || (c.flags & kAttackFromHitPoint)) &&
                         !(c.flags & kAttackUnguardable) && IsStandingMotion());
    if (!guards)
        return false;
    const std::uint16_t g = GuardValue(c.hit);
    if (c.phys && !c.magic)
        return TryGuard(g, 0);
    if (magicOnly)
        return TryGuard(0, g);
    // A mixed hit splits its cost over both sides. Raising it to at least 2 first keeps each half
    // at 1 or more: 7 gives 3 and 3, and 1 gives 1 and 1.
    const auto half = static_cast<std::uint16_t>(std::max<std::uint16_t>(g, 2) / 2);
    return TryGuard(half, half);
}

// Collects what an unguarded hit adds besides damage. It runs before the damage formula because it
// may change `rf` or settle the damage outright.
void CDamageHandler::TakeUnguardedHit(HitCase& c, HitBatch& batch)
{
    // Reaction states from 16 up use the other of the definition's two stagger values, the same
    // border at which CountReaction switches to the air accumulator.
    std::int32_t base = c.def.GetStagger(reactionState >= 16);
    if (c.attacker)
        base = c.attacker->GetDamageHandler().ScaleStagger(c.hit, base);
    batch.stagger += base;

    RaiseHeavyHit(c);
    // Only noted here. StartBatchAilment decides later, when it is known whether the batch is
    // lethal.
    if (c.hit.HasAttribute(kAbnormalHitMask))
        batch.abnormal.push_back(&c.pending);
    TryFixedDamage(c, batch);

    const std::int32_t s = c.hit.HasAttribute(kAbnormalFaint)
                               ? static_cast<std::int32_t>(c.def.GetEffectChance())
                               : std::clamp(static_cast<std::int32_t>(c.def.GetDamageFactor() * 60.0f), 1, 100);
    StunGauge& stun = GetStunGauge();
    // Each earlier faint, up to three, takes a quarter off the gain. A damage factor of 1.0 gives
    // s = 60, which adds 60, 45, 30 and then 15. The division is whole, so s = 1 adds nothing
    // after the first faint.
    stun.gauge += (4 - std::min(stun.count, 3)) * s / 4;
}

// Applies at most one of three raises, the strongest first. A hit that loses the coin toss still
// goes on to the critical test.
void CDamageHandler::RaiseHeavyHit(HitCase& c)
{
    const PendingHit& pending = c.pending;
    if (owner_->GetBrain().IsEnabled() && c.hit.HasAttribute(kAttrHeavyWhenThinking)) {
        PlaySe(c.special == 2086 ? kSeHeavyHitOnThinkerSpecial : kSeHeavyHitOnThinker);
        c.rf = 2.5f;
        if (c.special != 0)
            PlayEffectAt(*owner_, static_cast<std::uint32_t>(c.special), pending.point, pending.radius, 1.5f);
    } else if (c.hit.HasAttribute(kAttrHeavyByChance) && FairCoin()) {
        PlaySe(kSeHeavyHit);
        c.rf = 2.0f;
        if (c.special != 0)
            PlayEffectAt(*owner_, static_cast<std::uint32_t>(c.special), pending.point, pending.radius, 1.5f);
    } else if (IsCriticalHit(c.hit)) {
        PlaySe(kSeHeavyHit);
        c.rf = 1.5f;
        PlayEffectAt(*owner_, 683, pending.point, pending.radius, 1.5f);
    }
}

// Replaces the damage formula with a share of the projected health when gravity or instant death
// succeeds. If gravity is refused or fails its chance, a hit that also has instant death goes on
// to that test.
void CDamageHandler::TryFixedDamage(HitCase& c, const HitBatch& batch)
{
    if (c.hit.HasAttribute(kAttrGravity) && (effectMask & kAttrGravity) && TryEffectChance(c.hit, kElementDark)) {
        c.fixed = true;
        const float factor = c.special == 172 ? 0.2f : 0.1f;
        if (c.special != 0)
            StartCharacterEffectOffset(*owner_, static_cast<std::uint32_t>(c.special), 1.0f, false,
                                       D3DXVECTOR3(0, 0, 0));
        // The share is of what earlier hits have left: from 455 health a first hit at 0.1 takes
        // 45, and a second takes 41 of the remaining 410.
        c.d = static_cast<std::int32_t>(static_cast<float>(batch.hp) * factor);
    } else if (c.hit.HasAttribute(kAttrInstantDeath)) {
        // At 1 health or less such a victim is not tested for instant death. `fixed` stays false,
        // so the ordinary formula decides.
        if ((behaviorFlags_ & kDmgDeathTakesPart) && batch.hp <= 1) {
            // spared
        } else if ((effectMask & kAttrInstantDeath) && TryEffectChance(c.hit, kElementDark)) {
            c.fixed = true;
            // With this behaviour bit death takes four fifths, and at least 1: 100 health loses
            // 80, and 2 loses 1. Without the bit it takes all that is left.
            c.d = (behaviorFlags_ & kDmgDeathTakesPart)
                      ? std::max(1, static_cast<std::int32_t>(static_cast<float>(batch.hp) * 0.8f))
                      : batch.hp;
            if (c.special != 0)
                StartCharacterEffect(*owner_, static_cast<std::uint32_t>(c.special), 1.0f, false);
        }
    }
}

void CDamageHandler::SettleGuardedHit(HitCase& c, HitBatch& batch)
{
    ++batch.guarded;
    // A definition without a positive value of its own gets one from its damage factor: 1.0 gives
    // 150, and the cap of 750 is reached at 5.0. Ten hits of 150 make 1500, which does not yet
    // break the guard; an eleventh does.
    guardGauge += c.def.GetGuardGaugeValue() > 0
                      ? c.def.GetGuardGaugeValue()
                      : std::clamp(static_cast<std::int32_t>(c.def.GetDamageFactor() * 150.0f), 1, 750);
    if (batch.guardDrain) {
        CParamSlot& hp = owner_->GetParamBlock().GetSlot(kStatHp);
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // does not allow.
        hp.current = std::clamp(hp.current + c.d, 0, std::max(hp.GetEffective(), 0));
        StartCharacterEffect(*owner_, 284, 1.5f, false);
        batch.guardDrain->OnHit(owner_, c.d, &c.hit, true);
        // Offsets what CountHitDamage does next. With d = 30 and 100 health, damage goes to -30
        // and back to 0, while the projected health goes to 160 and then 130, matching the 30 just
        // added to the slot.
        batch.damage -= c.d;
        batch.hp += 2 * c.d;
    }
}

// Effects of a hit that got through, including one that overran a guard. Absorb and drain need an
// attacker and positive damage; stealing needs just the attacker, and the immediate ailments need
// neither.
void CDamageHandler::LandHit(HitCase& c)
{
    CHit& hit = c.hit;
    if (c.attacker && c.d > 0) {
        CDamageHandler& theirs = c.attacker->GetDamageHandler();
        CParamSlot& theirHp = c.attacker->GetParamBlock().GetSlot(kStatHp);
        if (hit.HasAttribute(kAttrAbsorb) && (effectMask & kAttrAbsorb)) {
            SendOrbs(*c.attacker, c.pending.point);
            // Absorb feeds a quarter of the damage into the attacker's heal pool, and at least 1:
            // 200 gives 50, and 3 gives 1. Drain below goes through AddHp instead.
            theirs.GetHealPool().Add(std::max(1, static_cast<std::int32_t>(static_cast<float>(c.d) * 0.25f)),
                                     theirHp.current, theirHp.GetEffective());
        }
        if (hit.HasAttribute(kAttrDrain) && (effectMask & kAttrDrain)) {
            // The effect chance serves here as the share of damage returned, with a floor of a
            // tenth: 200 damage at 0.05 returns 20.
            const std::int32_t amount = std::max(
                1, static_cast<std::int32_t>(static_cast<float>(c.d) * std::max(c.def.GetEffectChance(), 0.1f)));
            SendOrbs(*c.attacker, c.pending.point);
            theirs.AddHp(amount, false);
        }
    }
    if (c.attacker && hit.HasAttribute(kAttrSteal) && (effectMask & kAttrSteal)) {
        std::int32_t result[2] = {-1, 0};
        // Only special effect 1 may take the restricted drops.
        StealItem(result, hit.attackerLevel, c.def.GetEffectChance(), c.special == 1);
        if (result[1] != 0)
            c.attacker->GetDamageHandler().ReceiveStolen(*owner_, static_cast<std::uint32_t>(result[1]), 0);
    }
    // Read once before the loop, so all the rules are compared with the state the victim had
    // before this hit's ailment.
    const std::uint32_t kind = GetAbnormalKind();
    for (const AilmentRule& rule : kAilmentRules)
        if (!rule.atReaction && AdmitsAilment(*this, rule, hit, kind)) {
            StartAilment(*this, rule, c.pending.hit);
            break;
        }
}

// Runs for guarded and landed hits alike and keeps the projected health in step for the next hit.
void CDamageHandler::CountHitDamage(const HitCase& c, HitBatch& batch)
{
    const PendingHit& pending = c.pending;
    ShowDamage(c.d, pending.point);
    batch.damage += c.d;
    batch.hp -= c.d;
    largestHit = std::max(largestHit, c.d);
    // Only a batch with no killer recorded yet sets one, so later hits on a victim already at zero
    // do not take the kill over.
    if (batch.hp <= 0 && killingHit_.empty())
        SetKiller(pending);

    if (!c.guarded) {
        if (c.hit.impactSound != 0)
            PlaySe(c.hit.impactSound);
        if (c.hit.impactEffect > 0)
            PlayEffectAt(*owner_, static_cast<std::uint32_t>(c.hit.impactEffect), pending.point, pending.radius,
                         1.0f);
    }
}

// Needs an attacker, which ResolveHit checks. It covers the reflection, the follow-up hits and the
// records kept on both sides.
void CDamageHandler::AnswerAttacker(const HitCase& c, const HitBatch& batch)
{
    CCharacter& attacker = *c.attacker;
    CDamageHandler& theirs = attacker.GetDamageHandler();
    // Reflection gives the attacker the same damage but does not spare the victim, whose loss is
    // already in the batch.
    if (batch.reflect && c.d > 0) {
        theirs.AddHp(-c.d, true);
        theirs.ShowDamage(c.d, c.attackerCentre);
        if (c.hit.impactEffect > 0)
            StartCharacterEffect(attacker, static_cast<std::uint32_t>(c.hit.impactEffect), 1.0f, false);
        // Flattened to the ground plane. It points from victim to attacker, so the negated vector
        // places the effect on the attacker's side facing the victim.
        D3DXVECTOR3 towards = c.attackerCentre - BodyCentre(*owner_);
        towards.y = 0.0f;
        D3DXVec3Normalize(&towards, &towards);
        PlayFrontEffect(attacker, -towards, 405, 810);
    }
    if (c.special != -2)
        FireFollowUps(c);
    theirs.RecordLandedHit(*owner_, c.pending, c.pending.volumeId);
    attackers_.push_back({attacker.GetWorldSelf()});
    theirs.hitTargets_.push_back(
        {c.hit.serial, owner_->GetWorldSelf(), static_cast<std::uint8_t>(c.guarded ? 0 : 1)});
    CAiBrain& brain = attacker.GetBrain();
    // Adds 4 for a guarded hit or 2 for a landed one and keeps the event bits already set.
    brain.SetEventFlags(brain.GetEventFlags() | (c.guarded ? 4u : 2u));
}

void CDamageHandler::FireFollowUps(const HitCase& c)
{
    CCharacter& attacker = *c.attacker;
    // Each side of the hit fires its own follow-up: a mixed hit may fire both.
    const char* follows[2] = {};
    if (c.phys && attacker.GetActionList().FindById(kActAddPhys))
        follows[0] = "js703";
    if (c.magic && attacker.GetActionList().FindById(kActAddMagic))
        follows[1] = "js704";
    for (const char* follow : follows) {
        if (!follow || !attacker.GetAttackHits())
            continue;
        if (const CAttackHitRecord* record = CAttackData::Find(*attacker.GetAttackHits(), follow, 0)) {
            HitRef made = attacker.StartHit(*record);
            if (!made.empty()) {
                made->SetPosition(c.pending.point);
                // The fifth character tells the two names apart: only js704, the follow-up of the
                // magical side, takes over the element of the hit that caused it.
                if (follow[4] == '4')
                    made->element = c.hit.element;
            }
        }
    }
}

// Subtracts defence from attack, then multiplies by the random, level, combo, element and monster
// factors. Attack 300 against defence 100 leaves 200; with an attacker 15 levels higher and the
// other factors at 1 that becomes 400.
std::int32_t CDamageHandler::ComputeDamage(CHit& hit, float pf, float rf)
{
    const CAttackDefinition& def = *hit.definition;
    const std::uint32_t flags = def.GetFlags();
    const bool phys = (flags & kAttackPhysical) != 0;
    const bool magic = (flags & kAttackMagical) != 0;
    float defence = 0.0f;
    if (!(flags & kAttackIgnoresDefence)) {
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
    // There is no minimum damage: an attack that does not beat the defence by at least 1 does
    // nothing, whatever the factors.
    if (v < 1.0f)
        return 0;
    v *= rf * hit.extraFactor;
    // One fifteenth per level, clamped at both ends. Fifteen levels above the victim doubles the
    // damage; fifteen below brings it to zero.
    const float gap =
        std::clamp((static_cast<float>(hit.attackerLevel) - static_cast<float>(LevelByte(*owner_))) * 0.06666667f,
                   -1.0f, 1.0f);
    v *= 1.0f + gap;
    const float growth = def.GetComboGrowth();
    // Growth is added to the damage factor for each hit of the running reaction: after 4 hits, a
    // growth of 0.05 adds 0.25. CountReaction updates the count after the batch, so hits of one
    // batch share the same bonus.
    v *= growth > 0.0f ? pf + static_cast<float>(reactionHits + 1) * growth : pf;

    std::uint32_t el = hit.element;
    if (hit.HasAttribute(kAttrWeakestElement)) {
        el = 0;
        float best = 0.0f;
        for (std::uint32_t e : {kElementFire, kElementWater, kElementWind, kElementSoil, kElementLight, kElementDark}) {
            // The highest factor marks the weakest element. Testing for el == 0 makes the first
            // candidate count even at factor 0, and on a tie the earlier one stays.
            const float f = ResistFactor(e);
            if (el == 0 || f > best) {
                el = e;
                best = f;
            }
        }
    }
    if (el != 0) {
        // For a physical hit on a victim with a monster kind, the better of the two factors
        // counts, not their product.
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

// Turns resistance into a damage multiplier from 0 to 2. Each element bit is also the key of its
// resistance parameter. Resistance 30 gives 0.7 and -50 gives 1.5; two elements are averaged, so
// 30 and 50 give 0.6.
float CDamageHandler::ResistFactor(std::uint32_t mask)
{
    if (mask == 0)
        return 1.0f;
    std::uint32_t bits[2] = {0, 0};
    int n = 0;
    // Takes the two lowest bits and ignores higher ones. The mask is not zero here, so at least
    // one is found.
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

// Takes a tenth off for each level the victim is above the attacker: 4 levels leave 0.6, and 10 or
// more leave nothing. A higher attacker gains no bonus.
float CDamageHandler::LevelGapFactor(std::uint8_t attackerLevel, std::uint8_t victimLevel)
{
    const std::int32_t diff = static_cast<std::int32_t>(victimLevel) - static_cast<std::int32_t>(attackerLevel);
    if (diff <= 0)
        return 1.0f;
    return 1.0f - 0.1f * static_cast<float>(std::min(diff, 10));
}

// Multiplies the base chance, as filtered by the attacker's handler, by level gap and resistance.
// A chance of 50 against a victim 2 levels higher with resistance 30 becomes 50 x 0.8 x 0.7 = 28
// percent. A zero mask leaves resistance out, not the level gap.
bool CDamageHandler::TryEffectChance(CHit& hit, std::uint32_t mask)
{
    const CAttackDefinition& def = *hit.definition;
    float c = def.GetEffectChance();
    if (CCharacter* attacker = AttackerOf(hit))
        c = attacker->GetDamageHandler().FilterEffectChance(def.GetAttributes(), c);
    float p = LevelGapFactor(hit.attackerLevel, EffectiveLevelByte(*owner_)) * c;
    if (mask != 0)
        p *= ResistFactor(mask);
    // A certain effect uses no random number.
    if (p >= 100.0f)
        return true;
    return Chance(p);
}

// What the hit costs a guard. A damage factor of 2.0 gives 20, reaction level 17 makes it 30, and
// an attacker 2 levels higher doubles that to 60.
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
    // A very small cost is lifted so that the cast below yields 1 and not 0.
    if (g < 0.9f)
        g = 1.1f;
    return static_cast<std::uint16_t>(g);
}

// Called for attacker and victim with the same hit, so IsCriticalHit compares like with like.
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
    if (hit.HasAttribute(kAttrAlwaysCritical))
        return true;
    CCharacter* attacker = AttackerOf(hit);
    if (!attacker)
        return false;
    const std::int32_t a = AttackStat(hit, *attacker);
    // Also keeps the division below away from zero.
    if (a < 1)
        return false;
    const std::int32_t b = AttackStat(hit, *owner_);
    // The lead is capped at the victim's own value. With 200 against 150 the chance is 50 / 200 x
    // 0.5 = 0.125; it peaks at 0.25 when the attacker has twice the victim's value. CriticalChance
    // then has the last word, and the result is a fraction, not a percentage.
    const std::int32_t c = std::clamp(a - b, 0, std::max(b, 0));
    const float p = CriticalChance(hit, static_cast<float>(c) / static_cast<float>(a) * 0.5f);
    return static_cast<double>(bren::GetRandom().Next()) * (1.0 / 4294967296.0) < p;
}

// Needs a non-null chosen hit. The reaction is settled before the health is taken off, so the
// lethal test has to predict the outcome from the damage total.
void CDamageHandler::ApplyHitBatch(const PendingHit* chosen, const std::vector<const PendingHit*>& abnormalHits,
                                   CCharacter* attacker, std::int32_t count, std::int32_t damage, std::int32_t stagger,
                                   bool front, bool allGuarded)
{
    damage = std::max(damage, 0);
    stagger = std::max(stagger, 0);
    // The reaction below may change the state; CountReaction needs the one the hits met.
    const std::uint8_t prev = reactionState;
    lastHit_ = chosen->hit;
    const CAttackDefinition& def = *chosen->hit->definition;
    const std::uint32_t kind = GetAbnormalKind();
    const bool noReaction = def.GetReactionLevel() == 0;
    // Called once and kept, because the call may refill the victim's health.
    const bool lethal = IsLethalBatch(damage);
    // The running state hears of the hit before the reaction can replace it.
    if (!abnormal_.empty())
        abnormal_->OnHit(*this);

    const std::int32_t code =
        allGuarded ? GuardWholeBatch() : ReactToBatch(*chosen, abnormalHits, kind, lethal, front, noReaction);
    if (code != -1)
        owner_->OnReaction(code);

    // MakeBlowHit takes the first push sphere without checking, so the list must not be empty.
    if (attacker && (reactionState == kReactBlownX || reactionState == kReactBlownZ) &&
        !owner_->GetVisual()->GetPushSpheres().empty())
        MakeBlowHit(*chosen);
    if (!allGuarded && !noReaction)
        CountReaction(def, count, damage, stagger, prev, lethal);

    ApplyDamage(*chosen->hit, -damage, lethal, allGuarded);

    // Below reaction state 7 the victim is held at 1 health instead of 0, or at its maximum if
    // that is less than 1.
    if (reactionState < 7 && CurrentHp() < 1) {
        const std::int32_t max = MaxHp();
        SetCurrentHp(max < 1 ? max : 1);
    }
    if (attacker)
        attacker->GetDamageHandler().OnHitLanded(*owner_);
}

bool CDamageHandler::IsLethalBatch(std::int32_t damage)
{
    const std::int32_t hp = CurrentHp();
    if (hp > 0 && hp > damage)
        return false;
    // A victim with this bit that is not flinchable is refilled and the batch counts as not
    // lethal. ApplyHitBatch still takes the damage, now from full health.
    if ((behaviorFlags_ & kDmgRestoreOnLethal) && !IsFlinchable()) {
        StartCharacterEffect(*owner_, 703, 1.0f, false);
        SetCurrentHp(MaxHp());
        return false;
    }
    return true;
}

std::int32_t CDamageHandler::GuardWholeBatch()
{
    LogGuard(*owner_);
    Knockback(true, false);
    FaceAttacker();
    SetMotion("guard", 0);
    owner_->GetBrain().ClearScheme(2);
    D3DXVECTOR3 dir;
    owner_->GetDirection(dir);
    PlayFrontEffect(*owner_, dir, 404, 810);
    return 60;
}

// Picks an ailment or a reaction, not both, and returns the code for OnReaction, with -1 for none.
// A victim already turned to stone stays in state 7 whatever the hit's level.
std::int32_t CDamageHandler::ReactToBatch(const PendingHit& chosen, const std::vector<const PendingHit*>& abnormalHits,
                                          std::uint32_t kind, bool lethal, bool front, bool noReaction)
{
    bool applied = false;
    if (!lethal && !(kind & (kAbnormalStop | kAbnormalStone)))
        applied = StartBatchAilment(chosen, abnormalHits, kind);
    if (kind & kAbnormalStone) {
        reactionState = 7;
        return -1;
    }
    if (noReaction || applied)
        return -1;

    std::int32_t r = chosen.hit->definition->GetReactionLevel();
    // The three adjustments build on each other. Level 14 without the tumble bit becomes 16, and a
    // victim that is not flinchable then takes it as 7.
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
    // Reads the state the handlers above have just set, not the one the victim had before.
    return reactionState <= 12 ? 50 : reactionState <= 15 ? 51 : 52;
}

// Starts at most one state per batch. Hits are tried in order of arrival, and for each one faint
// comes before the rules of the table.
bool CDamageHandler::StartBatchAilment(const PendingHit& chosen, const std::vector<const PendingHit*>& abnormalHits,
                                       std::uint32_t kind)
{
    for (const PendingHit* p : abnormalHits) {
        CHit& h = *p->hit;
        StunGauge& stun = GetStunGauge();
        // The gauge already holds what this batch's unguarded hits added. Fainting empties it, and
        // the higher count makes the next faint slower to reach.
        if (h.HasAttribute(kAbnormalFaint) && (effectMask & kAbnormalFaint) && stun.gauge >= 1000) {
            stun.gauge = 0;
            stun.timer = 0;
            ++stun.count;
            SetAbnormalState(MakeAbnormalState(kAbnormalFaint, reactionState <= 15 ? 1 : 0, chosen.hit));
            return true;
        }
        for (const AilmentRule& rule : kAilmentRules)
            if (rule.atReaction && AdmitsAilment(*this, rule, h, kind)) {
                // The state holds the hit that drives the reaction, even if another hit of the
                // batch carried the attribute.
                StartAilment(*this, rule, rule.keepsCause ? chosen.hit : HitRef());
                reactionState = rule.reaction;
                return true;
            }
    }
    return false;
}

// Gives a blown-away body a hit of its own, fixed to its first push sphere.
void CDamageHandler::MakeBlowHit(const PendingHit& chosen)
{
    const CAttackDefinition* blow = GetBlowDefinition();
    if (!blow) {
        // Static, so the missing record is logged once per run and not for each blow.
        static bool logged = false;
        if (!logged) {
            logged = true;
            bren::WriteLog("combat: attack record sys/blow missing, blown-away bodies strike nothing");
        }
        return;
    }
    // One blow hit per character: the previous one is finished before its reference is replaced.
    if (!blowHit_.empty()) {
        blowHit_->Finish();
        blowHit_.release();
    }
    const VisualRef& visual = owner_->GetVisual();
    const CSphere& sphere = visual->GetPushSpheres().front();
    // A quarter larger than the scaled sphere: radius 0.4 at scale 2 gives 1.0.
    const float scale = sphere.radius * visual->GetScale().x * 1.25f;
    HitRef made = MakeHit(*chosen.hit, *blow, owner_->GetAttachNode(sphere.parent), scale);
    made->SetShape(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 0), 0);
    made->victims.push_back({static_cast<std::int32_t>(GetOwnerId()), -1});
    made->Activate(nullptr, 0);
    if (CScene* scene = owner_->GetScene())
        scene->AddHit(made);
    blowHit_ = made;
}

void CDamageHandler::CountReaction(const CAttackDefinition& def, std::int32_t count, std::int32_t damage,
                                   std::int32_t stagger, std::uint8_t prev, bool lethal)
{
    // The cap also limits the combo growth in ComputeDamage.
    reactionHits = std::min(reactionHits + count, 99);
    reactionDamage += damage;
    if (!IsFlinchable())
        reactionTimer = 90;
    mostReactionHits = std::max(mostReactionHits, reactionHits);
    // Uses the state from before the reaction, so a hit that lifts a standing victim still counts
    // toward the ground total.
    if (prev < 16) {
        knockbackDecay = def.GetKnockbackDecay(false);
        groundAccumulator += stagger;
    } else {
        knockbackDecay = def.GetKnockbackDecay(true);
        airAccumulator += stagger;
    }
    groundAccumulator = std::clamp(groundAccumulator, 0, 1000);
    airAccumulator = std::clamp(airAccumulator, 0, 1000);
    // A surviving victim that is not flinchable starts the next batch with both totals at zero.
    if (!IsFlinchable() && !lethal)
        groundAccumulator = airAccumulator = 0;
}

} // namespace thv
