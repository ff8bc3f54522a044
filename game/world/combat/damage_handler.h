#pragma once
// Stand-in: the damage handler (issue 43) replaces these least bodies: every character owns one,
// bound to it at construction. The virtual table below is the handler's fixed slot order, which
// every subclass keeps (slot number in the comment); the hook slots 11, 23, 26, 27, 29, 31 and 32
// carry the operations that have no name of their own yet. Here nothing is hit: hits are refused,
// nothing is queued and the per-frame step lets the owner run its motion.
#include <cstdint>
#include <string>

#include "framework/core/ref_object.h"
#include "platform/d3dx/d3dx_math.h"

namespace thv {

class CCharacter;
class CHit;

class CDamageHandler {
public:
    explicit CDamageHandler(CCharacter* owner);
    CDamageHandler(const CDamageHandler&) = delete;
    CDamageHandler& operator=(const CDamageHandler&) = delete;

    /* 0 */ virtual ~CDamageHandler();
    /* 1 */ virtual std::uint32_t GetOwnerId();
    /* 2 */ virtual std::int32_t GetOwnerSide();
    /* 3 */ virtual bool QueueHit(CHit& hit);
    /* 4 */ virtual void RecordLandedHit(CCharacter& victim, CHit& hit, std::int32_t volumeId);
    /* 5 */ virtual void ReportCombo(std::int32_t hits, std::int32_t damage, std::int32_t largest, bool asAttacker);
    /* 6 */ virtual void OnHitLanded(CCharacter& victim);
    /* 7 */ virtual void ApplyDamage(std::int32_t amount);
    /* 8 */ virtual bool AddHp(std::int32_t delta, bool keepAlive);
    /* 9 */ virtual void ShowDamage(std::int32_t amount, const D3DXVECTOR3& point);
    /* 10 */ virtual bool AcceptHitLanded(CHit& hit);
    /* 11 */ virtual bool Hook11();
    /* 12 */ virtual void StealItem(std::int32_t result[2], std::int32_t attackerLevel, float rate, bool forced);
    /* 13 */ virtual void ReceiveStolen(CCharacter& victim, std::uint32_t item, std::int32_t unused);
    /* 14 */ virtual void SetKiller(CCharacter* killer, CHit* hit);
    /* 15 */ virtual void OnDefeated(CDamageHandler& victim);
    /* 16 */ virtual void ProcessHits();
    /* 17 */ virtual void ProcessLandedHits();
    /* 18 */ virtual bool IsInvincible();
    /* 19 */ virtual bool WasHitBy(const CCharacter& character);
    /* 20 */ virtual bool HasHitTarget(std::int32_t serial, const CCharacter& character, std::uint8_t unguarded);
    /* 21 */ virtual void ClearHitRecords();
    /* 22 */ virtual bool Update();
    /* 23 */ virtual std::int32_t Hook23();
    /* 24 */ virtual bool IsStandingMotion();
    /* 25 */ virtual std::string GetStoneTextureName();
    /* 26 */ virtual std::int32_t Hook26();
    /* 27 */ virtual void Hook27();
    /* 28 */ virtual void DetachFromTargets();
    /* 29 */ virtual void Hook29();
    /* 30 */ virtual void AddGauge(std::int32_t kind);
    /* 31 */ virtual void Hook31();
    /* 32 */ virtual bool Hook32();
    /* 33 */ virtual bool TryGuard(float physical, float magic);
    /* 34 */ virtual float GuardDamageFactor(CHit& hit, float factor);
    /* 35 */ virtual float CriticalChance(CHit& hit, float chance);
    /* 36 */ virtual float FilterEffectChance(std::uint32_t typeFlags, float chance);
    /* 37 */ virtual std::int32_t ScaleAilmentDuration(std::int32_t frames);
    /* 38 */ virtual float ScaleDefeatRate(float rate);
    /* 39 */ virtual std::int32_t ScaleStagger(CHit& hit, std::int32_t value);
    /* 40 */ virtual bool AcceptsFacing();
    /* 41 */ virtual bool HasNoHitTargets();
    /* 42 */ virtual std::int32_t ComputeDamage(CHit& hit);
    /* 43 */ virtual std::uint32_t GetSightMask();

    // Ends the current reaction (the hit sequence the character is in).
    void EndReaction();
    // Set to 1 when the owner leaves its scene, so a running sequence is not resumed.
    void SetSequenceEnded(std::uint8_t value) { sequenceEnded_ = value; }
    std::uint8_t GetSequenceEnded() const { return sequenceEnded_; }
    CCharacter* GetOwner() const { return owner_; }

    std::uint32_t behaviorFlags = 0;
    std::uint32_t effectMask = 0;
    std::uint32_t monsterKind = 0;
    std::uint8_t savedPushWeight = 0;

private:
    CCharacter* owner_;
    std::uint8_t sequenceEnded_ = 0;
};

using DamageHandlerRef = bren::ref_object<CDamageHandler>;

} // namespace thv
