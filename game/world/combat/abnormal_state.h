#pragma once
// Abnormal states (ailments): what a damage handler holds, at most one at a time, while its
// character burns, is poisoned, has fainted, is frozen, shocked, stopped or turned to stone, or
// waits for a delayed death or a countdown blow. The handler installs a state (old End, new
// Start), steps it once a frame (0: over, then End; -1: the character is held this frame) and
// cancels it on recovery; everything the state does to its character is its own.
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/gfx/texture_cache.h"
#include "game/world/combat/hit.h"

namespace bren {
class CEffect;
}

namespace thv {

class CCharacter;
class CDamageHandler;

// Abnormal-state kinds (the bits of the hits' attribute words).
enum : std::uint32_t {
    kAbnormalFaint = 0x1,
    kAbnormalBurn = 0x2,
    kAbnormalFreeze = 0x4,
    kAbnormalShock = 0x8,
    kAbnormalStop = 0x10,
    kAbnormalStone = 0x20,
    kAbnormalPoison = 0x40,
    // Both make a CDelayedDeathState (kind 0x80); the second marks its cause hit so that the
    // enemy it kills leaves its mob core.
    kAbnormalDelayedDeath = 0x80,
    kAbnormalMobCoreDeath = 0x40000,
    kAbnormalCountdown = 0x200000,
};

class CAbnormalState {
public:
    virtual ~CAbnormalState() = default;
    // Once per frame: 0 ends the state, -1 holds the character this frame, else it runs on.
    virtual std::int32_t Update(CDamageHandler& handler) = 0;
    // Once, when the handler installs the state.
    virtual void Start(CDamageHandler& handler);
    // The state is over, or another replaces it.
    virtual void End(CDamageHandler& handler);
    // A batch of hits reached the character while the state lasts (before the batch's stagger
    // is added to the knock accumulators).
    virtual void OnHit(CDamageHandler& handler);
    // Recovery: End here.
    virtual void Cancel(CDamageHandler& handler);
    // The copy a new handler of the same character takes over; null: none.
    virtual CAbnormalState* Clone() const;
    virtual std::uint32_t GetKind() const = 0;
};

using AbnormalStateRef = bren::ref_object<CAbnormalState>;
using AbnormalEffectRef = bren::ref_object<bren::CEffect>;

// Burn and poison: a periodic effect and a periodic damage tick; end at once on a normal map.
class CTickingState : public CAbnormalState {
public:
    std::int32_t Update(CDamageHandler& handler) override;
    std::uint32_t GetKind() const override { return kind; }
    virtual void TickEffect(CDamageHandler& handler) = 0;
    // Poison's tick: the tick amount on living hit points, never lethal, and its number shown.
    virtual void TickDamage(CDamageHandler& handler);
    // No damage tick for n frames, which the state also lasts longer.
    void SetDelay(std::int32_t n);

    std::int32_t duration;
    std::int32_t delay = 0;
    std::uint32_t kind;
    std::int32_t effectPeriod;
    std::int32_t damagePeriod;
    std::int32_t tickAmount;
    HitRef cause;

protected:
    // The tick amount is -max(1, trunc(LevelScaledValue(50, level) x fraction)) with the level
    // the cause hit's attacker had when it struck (level 0 without a cause hit).
    CTickingState(std::uint32_t kind, std::int32_t duration, const HitRef& cause, std::int32_t effectPeriod,
                  std::int32_t damagePeriod, float fraction);
};

// Effect 390 every 10 frames and a hit of "sys"/"abns_burn" on the character every 30.
class CBurnState final : public CTickingState {
public:
    CBurnState(std::int32_t duration, const HitRef& cause);
    void TickEffect(CDamageHandler& handler) override;
    void TickDamage(CDamageHandler& handler) override;
    CAbnormalState* Clone() const override;
};

// Effect 405 every 10 frames and direct damage every 120.
class CPoisonState final : public CTickingState {
public:
    CPoisonState(std::int32_t duration, const HitRef& cause);
    void TickEffect(CDamageHandler& handler) override;
    CAbnormalState* Clone() const override;
};

// A state that runs its frames and holds the character meanwhile, keeping its effects until the
// end.
class CTimedState : public CAbnormalState {
public:
    CTimedState(std::uint32_t kind, std::int32_t duration) : kind(kind), duration(duration) {}
    ~CTimedState() override;
    std::int32_t Update(CDamageHandler& handler) override;
    void End(CDamageHandler& handler) override;
    std::uint32_t GetKind() const override { return kind; }
    void StopEffects();

    std::uint32_t kind;
    std::int32_t duration;
    std::vector<AbnormalEffectRef> effects;
};

// Plays "faint" (at once, or once the brain lets the current motion go) until the character's
// motion is no longer "faint".
class CFaintState final : public CTimedState {
public:
    explicit CFaintState(bool startNow) : CTimedState(kAbnormalFaint, INT_MAX), started(startNow) {}
    void Start(CDamageHandler& handler) override;
    std::int32_t Update(CDamageHandler& handler) override;
    void OnHit(CDamageHandler& handler) override;

    bool started;
    bool hitSeen = false;
};

// Freeze, shock and stone: hold the character while its reaction state keeps the state's code
// and it neither lands nor takes off; a changed reaction or a landing breaks the state.
class CHeldState : public CTimedState {
public:
    CHeldState(const HitRef& cause, std::uint32_t kind, std::uint8_t reactionCode, std::int32_t duration);
    void Start(CDamageHandler& handler) override;
    std::int32_t Update(CDamageHandler& handler) override;
    void End(CDamageHandler& handler) override;
    // Ends as if run out.
    void Cancel(CDamageHandler& handler) override;
    virtual void OnExpire(CDamageHandler& handler);
    virtual void OnBreak(CDamageHandler& handler);

    HitRef cause;
    std::uint8_t reactionCode;
    bool grounded = true;
    bool broken = false;
    std::uint8_t savedReaction = 0;
};

class CFreezeState final : public CHeldState {
public:
    CFreezeState(std::int32_t duration, const HitRef& cause);
    void Start(CDamageHandler& handler) override;
    // Effect 296, sound 108 and, while the cause hit has an attacker, the "abns_freeze" hit at
    // the feet.
    void OnBreak(CDamageHandler& handler) override;
};

class CShockState final : public CHeldState {
public:
    CShockState(std::int32_t duration, const HitRef& cause);
    // Effect 1160 on each of the visual's nodes 0 to 7, sound 714, motion "dmgS_0".
    void Start(CDamageHandler& handler) override;
    // With the cause hit's attacker only: the "abns_shock" hit at the feet, effect 1485 and
    // sound 658.
    void OnBreak(CDamageHandler& handler) override;
};

class CStoneState final : public CHeldState {
public:
    CStoneState(std::int32_t duration, const HitRef& cause);
    // Effect 301, sound 111, and the handler's stone texture on the main model's first material.
    void Start(CDamageHandler& handler) override;
    // The character's own texture back.
    void OnExpire(CDamageHandler& handler) override;
    // The character shatters and is taken out of play.
    void OnBreak(CDamageHandler& handler) override;

    bren::CTextureHandle savedTexture;
    bool swapped = false;
};

// Holds movement and gravity, except for two frames after the start and after each hit batch;
// a character without hit points is never held again.
class CStopState final : public CAbnormalState {
public:
    explicit CStopState(std::int32_t duration) : duration(duration) {}
    std::int32_t Update(CDamageHandler& handler) override;
    void Start(CDamageHandler& handler) override;
    void End(CDamageHandler& handler) override;
    void OnHit(CDamageHandler& handler) override;
    std::uint32_t GetKind() const override { return kAbnormalStop; }

    std::int32_t duration;
    std::int32_t freeFrames = 0;
};

// Plays the cause hit's effect, then records the killing hit and takes the character out of
// play. Kind 0x80 whatever attribute made it.
class CDelayedDeathState final : public CAbnormalState {
public:
    CDelayedDeathState(const HitRef& cause, std::uint32_t attribute) : attribute(attribute), cause(cause) {}
    std::int32_t Update(CDamageHandler& handler) override;
    void Start(CDamageHandler& handler) override;
    void End(CDamageHandler&) override {}
    void Cancel(CDamageHandler&) override {}
    std::uint32_t GetKind() const override { return kAbnormalDelayedDeath; }

    std::uint32_t attribute;
    HitRef cause;
    AbnormalEffectRef effect;
    bool removalAdded = false;
};

// Counts down with one effect a second; at the end the attacker's "js1340" or "js1341" strikes
// the character. Ends at once once the attacker has gone.
class CCountdownState final : public CAbnormalState {
public:
    CCountdownState(std::int32_t duration, const HitRef& cause) : duration(duration), cause(cause) {}
    std::int32_t Update(CDamageHandler& handler) override;
    void End(CDamageHandler&) override {}
    void Cancel(CDamageHandler&) override {}
    CAbnormalState* Clone() const override { return new CCountdownState(duration, cause); }
    std::uint32_t GetKind() const override { return kAbnormalCountdown; }

    std::int32_t duration;
    HitRef cause;
};

// The state class of a kind: frames is the duration, for faint the start-now flag (non-zero:
// start at once); kAbnormalDelayedDeath and kAbnormalMobCoreDeath make the delayed death of that
// attribute.
AbnormalStateRef MakeAbnormalState(std::uint32_t kind, std::int32_t frames, const HitRef& cause);

// The hit records "sys"/"abns_burn", "abns_freeze" and "abns_shock" of the game's attack table
// (null when the table lacks one: the state then makes no hit; logged once per name).
const CAttackDefinition* GetAbnormalHitDefinition(const std::string& name);

} // namespace thv
