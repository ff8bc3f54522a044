#pragma once
// The damage handlers of the computer-controlled fighters. The fighter's handler remembers the
// motions whose hits connected (a partner chains only from those), guards from its standing and
// walking motions by a roll, and steps away from attackers that come close. The enemy's reads
// its record (guard and avoid rates, drops, mob core), heals after combos with "comboheal",
// forwards kills to its leader and flashes the arena bar; the partner's hands what the partner
// achieves to its leader, the player's character.
#include <cstdint>
#include <string>
#include <vector>

#include "game/world/combat/damage_handler.h"

namespace thv {

struct CEnemyRecord;

// Behaviour flags the fighters read.
enum : std::uint32_t {
    kFighterRank1 = 0x100,
    kFighterRank2 = 0x200,
    kFighterBoss = 0x400,
    kFighterComboHeal = 0x1000,
    kFighterVisualAf = 0x8000,
    kFighterPartnerMode = 0x40000,
    kFighterStep = 0x40000000,
    kFighterCounter = 0x80000000,
};
// Second flags: the mob core drops; drops are still enabled.
inline constexpr std::uint32_t kFighter2MobCore = 0x40000;
inline constexpr std::uint32_t kFighter2Drops = 0x80000000;
// The push weight of rank-1 fighters.
inline constexpr std::uint8_t kRankOnePushWeight = 135;
// The arena bar's highlight after the enemy lost hit points, and the combo heal's effect.
inline constexpr std::int32_t kArenaBarHighlight = 250;
inline constexpr std::uint32_t kComboHealEffect = 703;

class CFighterDamageHandler : public CDamageHandler {
public:
    explicit CFighterDamageHandler(CCharacter* owner) : CDamageHandler(owner) {}

    // Then the motion index the hit carries (partners write it) joins the connected motions.
    void RecordLandedHit(CCharacter& victim, const PendingHit& hit, std::int32_t volumeId) override;
    // Then the connected motions are forgotten.
    void ClearHitRecords() override;
    // "guard" always; "stand", "land2", "run" and five-letter "walk..." names by the guard roll.
    bool IsStandingMotion() override;
    // An attacker within 1.2 times its reach that passes the avoid roll: the fighter turns
    // alert, turns its back to the source and steps away.
    bool TryAvoid(const D3DXVECTOR3& source, CCharacter* attacker) override;

    virtual bool RollGuard() { return true; }
    virtual bool RollAvoid() { return true; }

    bool HasHitInMotion(std::int32_t motionIndex) const;
    const std::vector<std::int32_t>& GetConnectedMotions() const { return connected_; }

private:
    std::vector<std::int32_t> connected_;
};

class CEnemyDamageHandler : public CFighterDamageHandler {
public:
    using CFighterDamageHandler::CFighterDamageHandler;

    // Hits of the sixteen special kinds never connect.
    bool QueueHit(const HitRef& hit) override;
    // "comboheal": effect 703 and full hit points, unless the enemy is down (practice targets
    // heal even then).
    void ReportCombo(std::int32_t hits, std::int32_t damage, std::int32_t largest, bool asAttacker) override;
    // Then a loss flashes the arena bar.
    bool AddHp(std::int32_t amount, bool spare) override;
    // The drop roll, weaker against attackers of a lower level.
    void StealItem(std::int32_t result[2], std::int32_t attackerLevel, float rate, bool restricted) override;
    // Told of a kill: the leader's handler is told too.
    void OnDefeated(CDamageHandler& victim) override;
    bool HasMobCoreDrop() override;
    std::string GetSecondName() override;
    // The record id with bit 31 set.
    std::uint32_t GetSourceId() override;
    bool RollGuard() override;
    bool RollAvoid() override;

private:
    const CEnemyRecord& Record() const;
};

class CPartnerDamageHandler : public CFighterDamageHandler {
public:
    using CFighterDamageHandler::CFighterDamageHandler;

    bool QueueHit(const HitRef& hit) override;
    // These go to the leader's handler.
    void ReceiveStolen(CCharacter& victim, std::uint32_t item, std::int32_t unused) override;
    void OnDefeated(CDamageHandler& victim) override;
    void OnKillRecord(std::uint32_t enemyKey, std::int32_t dropIndex) override;
    // The leader hears that its partner went down, then the targets are dropped.
    void DetachFromTargets() override;
};

// The roll of a guard or avoid rate: a negative rate always passes, otherwise a draw below it.
bool RollRate(float rate);
// Whether a hit's kind is one of the sixteen special kinds (-16 to -1).
bool IsSpecialHitKind(const CHit& hit);

} // namespace thv
