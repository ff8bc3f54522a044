#include "game/world/combat/damage_handler.h"

#include "game/world/characters/character.h"

namespace thv {

CDamageHandler::CDamageHandler(CCharacter* owner) : savedPushWeight(owner ? owner->GetPushWeight() : 0), owner_(owner) {}
CDamageHandler::~CDamageHandler() = default;

std::uint32_t CDamageHandler::GetOwnerId() { return owner_ ? owner_->GetId() : 0; }
std::int32_t CDamageHandler::GetOwnerSide() { return owner_ ? owner_->GetSide() : -1; }
bool CDamageHandler::QueueHit(CHit&) { return false; }
void CDamageHandler::RecordLandedHit(CCharacter&, CHit&, std::int32_t) {}
void CDamageHandler::ReportCombo(std::int32_t, std::int32_t, std::int32_t, bool) {}
void CDamageHandler::OnHitLanded(CCharacter&) {}
void CDamageHandler::ApplyDamage(std::int32_t) {}
bool CDamageHandler::AddHp(std::int32_t, bool) { return true; }
void CDamageHandler::ShowDamage(std::int32_t, const D3DXVECTOR3&) {}
bool CDamageHandler::AcceptHitLanded(CHit&) { return true; }
bool CDamageHandler::Hook11() { return true; }

void CDamageHandler::StealItem(std::int32_t result[2], std::int32_t, float, bool)
{
    result[0] = -1;
    result[1] = 0;
}

void CDamageHandler::ReceiveStolen(CCharacter&, std::uint32_t, std::int32_t) {}
void CDamageHandler::SetKiller(CCharacter*, CHit*) {}
void CDamageHandler::OnDefeated(CDamageHandler&) {}
void CDamageHandler::ProcessHits() {}
void CDamageHandler::ProcessLandedHits() {}
bool CDamageHandler::IsInvincible() { return false; }
bool CDamageHandler::WasHitBy(const CCharacter&) { return false; }
bool CDamageHandler::HasHitTarget(std::int32_t, const CCharacter&, std::uint8_t) { return false; }
void CDamageHandler::ClearHitRecords() {}
bool CDamageHandler::Update() { return true; }
std::int32_t CDamageHandler::Hook23() { return 0; }

bool CDamageHandler::IsStandingMotion()
{
    if (!owner_)
        return false;
    const std::string name = owner_->GetCurrentMotionName();
    return name == "stand" || name == "guard" || name == "land2";
}

std::string CDamageHandler::GetStoneTextureName() { return {}; }
std::int32_t CDamageHandler::Hook26() { return 0; }
void CDamageHandler::Hook27() {}
void CDamageHandler::DetachFromTargets() {}
void CDamageHandler::Hook29() {}
void CDamageHandler::AddGauge(std::int32_t) {}
void CDamageHandler::Hook31() {}
bool CDamageHandler::Hook32() { return false; }
bool CDamageHandler::TryGuard(float, float) { return true; }
float CDamageHandler::GuardDamageFactor(CHit&, float factor) { return factor * 0.5f; }
float CDamageHandler::CriticalChance(CHit&, float chance) { return chance; }
float CDamageHandler::FilterEffectChance(std::uint32_t, float chance) { return chance; }
std::int32_t CDamageHandler::ScaleAilmentDuration(std::int32_t frames) { return frames; }
float CDamageHandler::ScaleDefeatRate(float rate) { return rate; }
std::int32_t CDamageHandler::ScaleStagger(CHit&, std::int32_t value) { return value; }
bool CDamageHandler::AcceptsFacing() { return true; }
bool CDamageHandler::HasNoHitTargets() { return true; }
std::int32_t CDamageHandler::ComputeDamage(CHit&) { return 0; }
std::uint32_t CDamageHandler::GetSightMask() { return 0; }

void CDamageHandler::EndReaction() {}

} // namespace thv
