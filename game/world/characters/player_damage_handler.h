#pragma once
// The player character's damage handler: the hero's passives scale guards, chances, ailments,
// drop rates and received damage; special-kind hits are throttled; attacks pay from the weapon
// and ring charges; the HUD shows combos, targets, damage and the hit flash; kills, combos and
// damage records go into the player's "rg" and "l_" variables; stolen items drop with a notice.
#include <cstdint>
#include <string>

#include "game/world/combat/damage_handler.h"

namespace thv {

class CPlayerChar;
class CPlayerBase;

// Frames a hit of hitMode -1 locks out the next one.
inline constexpr std::int32_t kSpecialHitLock = 10;

// The job experience of a defeated enemy's experience word (at most 999).
std::int32_t ExperienceValue(std::uint32_t v);
// The job experience rate of a level difference (victim minus player, clamped to -7..9).
std::int32_t JobExpRate(std::int32_t levelDifference);
// The int variable takes the value when it is larger (a variable of another type is 0 first).
void RaiseRecordVariable(CPlayerBase& player, const std::string& name, std::int32_t value);
// The int variable grows by 1 (a variable of another type is 0 first).
void IncrementRecordVariable(CPlayerBase& player, const std::string& name);

class CPlayerDamageHandler : public CDamageHandler {
public:
    explicit CPlayerDamageHandler(CPlayerChar* owner);

    bool QueueHit(const HitRef& hit) override;
    void ReportCombo(std::int32_t hits, std::int32_t damage, std::int32_t largest, bool counted) override;
    void OnHitLanded(CCharacter& target) override;
    bool AddHp(std::int32_t amount, bool spare) override;
    void ShowDamage(std::int32_t amount, const D3DXVECTOR3& point) override;
    void ReceiveStolen(CCharacter& victim, std::uint32_t item, std::int32_t negotiated) override;
    void OnDefeated(CDamageHandler& victim) override;
    void OnKillRecord(std::uint32_t enemyKey, std::int32_t dropIndex) override;
    void OnPartnerDown(CCharacter& partner) override;
    float GuardDamageFactor(CHit& hit, float factor) override;
    float CriticalChance(CHit& hit, float chance) override;
    float FilterEffectChance(std::uint32_t effectBits, float chance) override;
    std::int32_t ScaleAilmentDuration(std::int32_t frames) override;
    float ScaleDefeatRate(float rate) override;
    std::int32_t ComputeDamage(CHit& hit, float damageFactor, float randomFactor) override;
    bool PayCost(std::int32_t cost, std::int32_t slot, bool zeroIfShort) override;
    bool PayAttackCost(std::int32_t weaponCost, std::int32_t ringCost) override;
    std::int32_t ScaleAmount(std::int32_t n) override;

    CPlayerChar& GetPlayerChar() const { return *player_; }

private:
    CPlayerChar* player_;
};

// Behaviour flags from the hero's record and guard passives; the second word from the record.
void SetupPlayerHandlerFlags(CDamageHandler& handler);

} // namespace thv
