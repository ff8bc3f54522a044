#pragma once
// The damage handler: every character's combat half. It queues the hits the scene's hit pass
// finds touching its owner, resolves them once per frame into damage, guard, reactions and
// abnormal states, drives the down and flinch reactions, and keeps the per-character combat
// bookkeeping (stun and guard gauges, knockback, heal pool, records of attackers, landed hits and
// hit targets, the killer).
#include <cstdint>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/ref_object.h"
#include "game/world/combat/hit.h"
#include "game/world/combat/world_object.h"
#include "platform/d3dx/d3dx_math.h"

namespace thv {

class CCharacter;
class CAbnormalState;
class CNameListKeyValue;
class CGeographySet;
class CGeography;
class CParamSlot;

using AbnormalStateRef = bren::ref_object<CAbnormalState>;

// Reaction states (the handler's reaction byte).
enum : std::uint8_t {
    kReactNone = 0,
    kReactFaint = 1,
    kReactFreeze = 2,
    kReactShock = 3,
    kReactStop = 4,
    kReactStone = 5,
    kReactHeld = 6,
    kReactTumbleA = 13,
    kReactTumbleB = 14,
    kReactLying = 15,
    kReactLaunched = 16,
    kReactBlownX = 17,
    kReactBlownZ = 18,
    kReactSlammed = 19,
};

// Behaviour flag bits.
enum : std::uint32_t {
    kDmgMayFlinch = 0x1,
    kDmgFullLaunch = 0x4,
    kDmgKeepTumbles = 0x8,
    kDmgNeverFlinch = 0x100,
    kDmgNoGaugeA = 0x200,
    kDmgNoGaugeB = 0x400,
    kDmgRestoreOnLethal = 0x1000,
    kDmgDeathTakesPart = 0x2000,
    kDmgRefillAtZero = 0x20000,
    kDmgNoReactionMotion = 0x8000000,
    // The same bit to push-apart: characters whose handlers both carry it pass through each other.
    kDmgPushPassThrough = 0x8000000,
    kDmgGuardPhysical = 0x10000000,
    kDmgGuardMagic = 0x20000000,
};

// Extra-state (action) numbers the handler looks for.
enum : std::int32_t {
    kActCover = 100,
    kActUtusemi = 103,
    kActHirisk = 104,
    kActSpikeA = 105,
    kActAvoid1 = 106,
    kActPavoid = 107,
    kActPguard = 108,
    kActSarmor = 109,
    kActRshield = 110,
    kActWshield = 111,
    kActHpshield = 112,
    kActReflect = 202,
    kActPinvin = 204,
    kActAddPhys = 206,
    kActAddMagic = 207,
    kActGuardDrain = 208,
    kActSpikeB = 209,
    kActSpikeC = 210,
    kActCounterA = 212,
    kActCounterB = 213,
    kActBlind = 303,
    kActHaou = 307,
};

struct PendingHit {
    HitRef hit;
    std::int32_t volumeId = 0;
    float radius = 0.0f;
    D3DXVECTOR3 point{0, 0, 0};
    float damageFactor = 1.0f;
};

struct LandedHit {
    WorldObjectEntry victim;
    HitRef hit;
    std::int32_t volumeId = 0;
};

struct AttackerEntry {
    WorldObjectEntry attacker;
};

struct HitTargetEntry {
    std::int32_t serial = 0;
    WorldObjectEntry victim;
    std::uint8_t unguarded = 0;
};

struct StunGauge {
    std::int32_t gauge = 0;
    std::int32_t count = 0;
    std::int32_t timer = 0;
};

struct HealPool {
    std::int32_t frames = 0;
    std::int32_t pool = 0;
    // pool += amount, at most what the slot lacks of max.
    void Add(std::int32_t amount, std::int32_t current, std::int32_t max);
    // Every 90 frames: 0.7 % of max (at least 1, at most the pool) while the owner lives.
    void Tick(CParamSlot& hp, std::int32_t max);
};

struct DownFrame {
    char letter = '0';
    std::int32_t frame = 0;
};

// The attack records "sys"/"blow" the blow step makes its hit from; null when the game's attack
// records lack it (then no blow hit is made, logged once).
const CAttackDefinition* GetBlowDefinition();

class CDamageHandler {
public:
    explicit CDamageHandler(CCharacter* owner);
    CDamageHandler(const CDamageHandler&) = delete;
    CDamageHandler& operator=(const CDamageHandler&) = delete;

    virtual ~CDamageHandler();
    virtual std::uint32_t GetOwnerId();
    virtual std::int32_t GetOwnerSide();
    virtual bool QueueHit(const HitRef& hit);
    virtual void RecordLandedHit(CCharacter& victim, const PendingHit& hit, std::int32_t volumeId);
    virtual void ReportCombo(std::int32_t hits, std::int32_t damage, std::int32_t largest, bool asAttacker);
    virtual void OnHitLanded(CCharacter& victim);
    virtual void ApplyDamage(CHit& hit, std::int32_t amount, bool lethal, bool allGuarded);
    virtual bool AddHp(std::int32_t amount, bool spare);
    virtual void ShowDamage(std::int32_t amount, const D3DXVECTOR3& point);
    virtual bool AcceptHitLanded(CHit& hit);
    virtual bool PayHitCost(const CAttackDefinition& cost);
    virtual void StealItem(std::int32_t result[2], std::int32_t attackerLevel, float rate, bool forced);
    virtual void ReceiveStolen(CCharacter& victim, std::uint32_t item, std::int32_t unused);
    virtual void SetKiller(const PendingHit& hit);
    virtual void OnDefeated(CDamageHandler& victim);
    virtual void ProcessHits();
    virtual void ProcessLandedHits();
    virtual bool IsInvincible();
    virtual bool WasHitBy(const CCharacter& character);
    virtual bool HasHitTarget(std::int32_t serial, const CCharacter& character, std::uint8_t unguarded);
    virtual void ClearHitRecords();
    virtual bool Update();
    virtual bool HasMobCoreDrop();
    virtual bool IsStandingMotion();
    virtual std::string GetStoneTextureName();
    virtual std::uint32_t GetSourceId();
    virtual void OnKillRecord(std::uint32_t enemyKey, std::int32_t dropIndex);
    virtual void DetachFromTargets();
    virtual void OnPartnerDown(CCharacter& partner);
    virtual void AddGauge(std::int32_t kind);
    virtual void Hook31();
    virtual bool TryAvoid(const D3DXVECTOR3& source, CCharacter* attacker);
    virtual bool TryGuard(std::uint16_t physical, std::uint16_t magic);
    virtual float GuardDamageFactor(CHit& hit, float factor);
    virtual float CriticalChance(CHit& hit, float chance);
    virtual float FilterEffectChance(std::uint32_t effectBits, float chance);
    virtual std::int32_t ScaleAilmentDuration(std::int32_t frames);
    virtual float ScaleDefeatRate(float rate);
    virtual std::int32_t ScaleStagger(CHit& hit, std::int32_t value);
    virtual bool AcceptsFacing();
    virtual bool HasNoHitTargets();
    virtual std::int32_t ComputeDamage(CHit& hit, float damageFactor, float randomFactor);
    virtual std::uint32_t GetSightMask();
    virtual bool PayCost(std::int32_t cost, std::int32_t slot, bool zeroIfShort);
    virtual bool PayAttackCost(std::int32_t weaponCost, std::int32_t ringCost);
    virtual std::string GetSecondName();
    virtual std::int32_t ScaleAmount(std::int32_t n);
    virtual bool InRecoveryMotion();
    virtual CGeography* GetOwnerGeometry();

    // ---- non-virtual operations other code uses
    // The scene's hit pass offers every live hit while nothing moves: between these calls the
    // hit volumes are placed in the world at the first offer that tests them, not at each.
    void BeginHitPass()
    {
        inHitPass_ = true;
        volumesPlaced_ = false;
    }
    void EndHitPass()
    {
        inHitPass_ = false;
        volumesPlaced_ = false;
    }
    // The owner's hit volumes placed for the pass (once in a pass, as a queued hit would place
    // them); null when the owner has no visual.
    const CPlacedHitVolumes* PlaceHitVolumes();
    // Whether a hit that reaches none of the owner's volumes is turned down without a trace, so
    // that the scene may leave it unoffered (a trap's hit script runs at every offer).
    virtual bool TurnsDownUnreachedHits() const { return true; }
    bool IsFlinchable();
    void EndReaction();
    // Ends the current state, starts the new one; answers 1 when one was started (0 for an empty one).
    std::int32_t SetAbnormalState(const AbnormalStateRef& state);
    std::uint32_t GetAbnormalKind() const;
    const AbnormalStateRef& GetAbnormalState() const { return abnormal_; }
    void RecoverAbnormal(std::int32_t level);
    void PurgeAttached(bool all);
    void AttachHit(const HitRef& hit) { attached_.push_back(hit); }
    // Resets the owner's input part, then plays the motion from the frame.
    void SetMotion(const std::string& name, std::int32_t frame);
    // A registered reference: the owner ignores hits while one lives.
    bren::ref_entry<std::uint8_t> TakeInvincibility();
    // Records the attacker (and its name) as the killer when none is recorded yet.
    void SetAttacker(const WorldObjectEntry& attacker);
    // The key of the "Victim" command this frame (null: none); the owner clears it every frame.
    void SetEvasionList(const CNameListKeyValue* key) { evasionList_ = key; }
    const CNameListKeyValue* GetEvasionList() const { return evasionList_; }
    // Takes over another handler's heal pool and a burn or poison state (a new handler made for
    // the same owner).
    void TakeOver(CDamageHandler& previous);

    // ---- hit resolution helpers
    void ApplyHitBatch(const PendingHit* chosen, const std::vector<const PendingHit*>& abnormalHits,
                       CCharacter* attacker, std::int32_t count, std::int32_t damage, std::int32_t stagger, bool front,
                       bool allGuarded);
    bool TryEffectChance(CHit& hit, std::uint32_t mask);
    float ResistFactor(std::uint32_t mask);
    static float LevelGapFactor(std::uint8_t attackerLevel, std::uint8_t victimLevel);
    std::uint16_t GuardValue(CHit& hit);
    bool IsCriticalHit(CHit& hit);
    static std::int32_t AttackStat(CHit& hit, CCharacter& character);

    // ---- down reactions
    void React(std::int32_t r, bool front, bool lethal);
    void ReactWhileTumbling(std::int32_t r, bool front);
    void ReactWhileLying(std::int32_t r, bool front);
    void ReactWhileAirborne(std::int32_t r, bool front);
    void ReactWhileSlammed(std::int32_t r, bool front);
    void StartReaction(std::int32_t r, bool front);
    void Launch(std::int32_t r, bool inAir);
    void Knockback(bool faceFlag, bool inAir);
    void LaunchUp(bool inAir, bool useAccumulator);
    void FaceAttacker();
    bool IsAirborne();
    // Motion events "SlamLand" and "VictimLand"; answer the run result (2: motion replaced).
    std::int32_t OnSlamLand();
    std::int32_t OnVictimLand();
    // Both down timelines from the owner's visual (made again when the owner changes visual).
    void BuildDownTimelines();

    // ---- state read by other code and tests
    CCharacter* GetOwner() const { return owner_; }
    // Set to 1 when the owner leaves its scene, so a running sequence is not resumed.
    void SetSequenceEnded(std::uint8_t value) { sequenceEnded_ = value; }
    std::uint8_t GetSequenceEnded() const { return sequenceEnded_; }
    const std::vector<PendingHit>& GetPendingHits() const { return pending_; }
    std::vector<LandedHit>& GetLandedHits() { return landed_; }
    HealPool& GetHealPool() { return heal_; }
    StunGauge& GetStunGauge() { return *stun_; }
    const std::vector<DownFrame>& GetLyingTimeline() const { return lyingTimeline_; }
    const std::vector<DownFrame>& GetLaunchTimeline() const { return launchTimeline_; }
    const HitRef& GetLastHit() const { return lastHit_; }
    const HitRef& GetKillingHit() const { return killingHit_; }
    const WorldObjectEntry& GetKiller() const { return killer_; }
    const std::string& GetKillerName() const { return killerName_; }
    const HitRef& GetBlowHit() const { return blowHit_; }
    const std::list<HitRef>& GetAttachedHits() const { return attached_; }

    std::uint32_t GetBehaviorFlags() const { return behaviorFlags_; }
    // The only writer of the flags: the owner keeps a copy of what push-apart reads of them.
    void SetBehaviorFlags(std::uint32_t flags);

    // The record's second flag word: the ailments, steals and hit kinds that reach this enemy.
    std::uint32_t effectMask = 0;
    std::uint32_t monsterKind = 0;
    std::uint8_t savedPushWeight = 0;
    std::uint8_t reactionState = 0;
    D3DXVECTOR3 knockback{0, 0, 0};
    float knockbackDecay = 0.0f;
    std::int32_t appliedFreeze = 0;
    std::int32_t appliedShock = 0;
    std::int32_t appliedStop = 0;
    std::int32_t slamCount = 0;
    std::int32_t blowCount = 0;
    std::int32_t countdown = 0;
    std::int32_t guardGauge = 0;
    std::int32_t groundAccumulator = 0;
    std::int32_t airAccumulator = 0;
    std::int32_t reactionHits = 0;
    std::int32_t reactionDamage = 0;
    std::int32_t mostReactionHits = 0;
    std::int32_t largestHit = 0;
    std::int32_t reactionTimer = 0;
    std::uint8_t deathHandled = 0;
    // State word: 0x800 a down recovery is pending, 0x4000 death adds no dead action.
    std::uint32_t stateFlags = 0;
    // The effect the recovery command of "DownRecover" shows.
    std::int32_t recoveryEffect = 278;
    // The down-recovery query: 1 while no recovery may start.
    std::int32_t downRecovery = 0;
    // The experience a defeated owner gives its killer (set by the owner's kind).
    std::uint32_t experienceWord = 0;

protected:
    // The attacking character of a hit (null without one or once it has gone).
    static CCharacter* AttackerOf(const CHit& hit);
    // The owner runs action number n.
    bool Runs(std::int32_t n) const;
    std::int32_t CurrentHp() const;
    std::int32_t MaxHp() const;
    void SetCurrentHp(std::int32_t hp);
    bool IsGrounded();
    std::string MotionName() const;
    std::int32_t MotionFrame() const;
    const CAttackDefinition& LastDefinition() const;
    std::int32_t LastFrameOf(const char* name) const;
    // Drops the finished (and emptied) hits from the list of the owner's own hits.
    void PruneFinishedHits();
    // The queued hits, the queue left empty.
    std::vector<PendingHit> TakePendingHits() { return std::exchange(pending_, {}); }

private:
    struct HitBatch;
    struct HitCase;
    // The absorb orbs from the hit point on this character to the target, in this scene.
    void SendOrbs(CCharacter& target, const D3DXVECTOR3& from);
    // One pending hit of a batch, in its steps.
    void ResolveHit(PendingHit& pending, HitBatch& batch);
    bool IsBlocked(const HitCase& c, const HitBatch& batch);
    void PassHit(HitCase& c, HitBatch& batch);
    bool GuardsHit(HitCase& c, const HitBatch& batch);
    void TakeUnguardedHit(HitCase& c, HitBatch& batch);
    void RaiseHeavyHit(HitCase& c);
    void TryFixedDamage(HitCase& c, const HitBatch& batch);
    void SettleGuardedHit(HitCase& c, HitBatch& batch);
    void LandHit(HitCase& c);
    void CountHitDamage(const HitCase& c, HitBatch& batch);
    void AnswerAttacker(const HitCase& c, const HitBatch& batch);
    void FireFollowUps(const HitCase& c);
    // The steps of ApplyHitBatch.
    bool IsLethalBatch(std::int32_t damage);
    std::int32_t GuardWholeBatch();
    std::int32_t ReactToBatch(const PendingHit& chosen, const std::vector<const PendingHit*>& abnormalHits,
                              std::uint32_t kind, bool lethal, bool front, bool noReaction);
    bool StartBatchAilment(const PendingHit& chosen, const std::vector<const PendingHit*>& abnormalHits,
                           std::uint32_t kind);
    void MakeBlowHit(const PendingHit& chosen);
    void CountReaction(const CAttackDefinition& def, std::int32_t count, std::int32_t damage, std::int32_t stagger,
                       std::uint8_t prev, bool lethal);

    CCharacter* owner_;
    std::uint32_t behaviorFlags_ = 0;
    std::uint8_t tokenByte_ = 0;
    bren::ref_object<std::uint8_t> token_;
    const CNameListKeyValue* evasionList_ = nullptr;
    std::vector<PendingHit> pending_;
    std::vector<LandedHit> landed_;
    // The hit volumes' world places, kept between offers of one hit pass.
    CPlacedHitVolumes places_;
    bool inHitPass_ = false, volumesPlaced_ = false;
    HealPool heal_;
    std::int32_t lyingLastFrame_ = 0;
    std::vector<DownFrame> lyingTimeline_;
    std::int32_t launchLastFrame_ = 0;
    std::vector<DownFrame> launchTimeline_;
    HitRef lastHit_;
    WorldObjectEntry killer_;
    std::string killerName_;
    HitRef killingHit_;
    AbnormalStateRef abnormal_;
    bren::ref_object<StunGauge> stun_;
    std::list<HitRef> attached_;
    HitRef blowHit_;
    std::vector<AttackerEntry> attackers_;
    std::vector<HitTargetEntry> hitTargets_;
    std::uint8_t sequenceEnded_ = 0;
};

using DamageHandlerRef = bren::ref_object<CDamageHandler>;

} // namespace thv
