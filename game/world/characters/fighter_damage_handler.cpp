/*
 * Decides how computer-controlled fighters refuse, avoid and answer hits, on top of the base
 * damage handler's bookkeeping. Fighters collect the tags of hits that landed and empty that list
 * together with the base's hit records. Guarding and avoiding go through virtual rolls, which pass
 * by default and which enemies take from their record. Kills are passed up to the leader's handler
 * if there is one; a partner also passes up stolen items, kill records and its own defeat.
 */
#include "game/world/characters/fighter_damage_handler.h"

#include <algorithm>

#include "framework/core/exception.h"
#include "framework/core/random.h"
#include "game/data/enemy_tables.h"
#include "game/data/enumerations.h"
#include "game/item/mob_core.h"
#include "game/world/characters/enemy.h"
#include "game/world/characters/npc_fighter.h"
#include "game/world/combat/param_block.h"

namespace thv {

namespace {

// The owner's leader's handler, or null without a leader.
CDamageHandler* LeaderHandler(CCharacter& owner)
{
    // An empty link and a leader that is no character both end as null, so callers need a single
    // test.
    const WorldObjectEntry leader = owner.GetLeader();
    auto* character = leader.empty() ? nullptr : dynamic_cast<CCharacter*>(leader.get());
    return character ? &character->GetDamageHandler() : nullptr;
}

} // namespace

bool RollRate(float rate)
{
    // A negative rate passes without using up a random number. Otherwise the draw is scaled to lie
    // from 0 up to, but not including, 1, so a rate of 0 never passes, 1 always does and 0.25
    // passes for a quarter of the draws.
    if (rate < 0.0f)
        return true;
    const double u = static_cast<double>(bren::GetRandom().Next()) * (1.0 / 4294967296.0);
    return u < static_cast<double>(rate);
}

// The special kinds -16 to -1 are hit modes (the attack kind is a flag word).
bool IsSpecialHitKind(const CHit& hit) { return hit.definition && hit.definition->hitMode >= 0xFFFFFFF0u; }

// ---- fighter

void CFighterDamageHandler::RecordLandedHit(CCharacter& victim, const PendingHit& hit, std::int32_t volumeId)
{
    CDamageHandler::RecordLandedHit(victim, hit, volumeId);
    // Hits with a negative tag are left out. A tag may be stored several times, which the search
    // in HasHitInMotion does not mind.
    if (!hit.hit.empty() && hit.hit->tag >= 0)
        connected_.push_back(hit.hit->tag);
}

void CFighterDamageHandler::ClearHitRecords()
{
    CDamageHandler::ClearHitRecords();
    connected_.clear();
}

bool CFighterDamageHandler::HasHitInMotion(std::int32_t motionIndex) const
{
    return std::find(connected_.begin(), connected_.end(), motionIndex) != connected_.end();
}

bool CFighterDamageHandler::IsStandingMotion()
{
    const std::string name = MotionName();
    if (name == "guard")
        return true;
    // "walkF" has five letters and qualifies; plain "walk" does not.
    if (name == "stand" || name == "land2" || name == "run" || (name.size() == 5 && name.compare(0, 4, "walk") == 0))
        return RollGuard();
    return false;
}

bool CFighterDamageHandler::TryAvoid(const D3DXVECTOR3& source, CCharacter* attacker)
{
    CCharacter* owner = GetOwner();
    if (!attacker || !owner)
        return false;
    const D3DXVECTOR3 d = owner->GetNextFeet() - attacker->GetNextFeet();
    // Measured from feet to feet, height included, and compared as squares to spare the root: a
    // radius of 0.5 gives a reach of 0.6, so the squared distance may be up to 0.36.
    const float reach = 1.2f * attacker->GetRadius();
    if (d.x * d.x + d.y * d.y + d.z * d.z > reach * reach)
        return false;
    // Rolled after the distance test, so attackers out of reach use up no random number.
    if (!RollAvoid())
        return false;
    owner->GetBrain().ClearScheme(2);
    // The back to the source: face it, then the half turn.
    const D3DXVECTOR3 from = owner->GetNextFeet();
    // The point to face is the source mirrored through the feet: with feet at x = 2 and the source
    // at x = 5, it is 2 + (2 - 5) = -1.
    owner->TurnToTarget(from + (from - source));
    if (auto* fighter = dynamic_cast<CNpcFighter*>(owner))
        fighter->DoStep(2);
    return true;
}

// ---- enemy

const CEnemyRecord& CEnemyDamageHandler::Record() const
{
    // A missing owner and a missing record both throw, so the methods below use the result without
    // testing it.
    const CEnemyRecord* record = GetOwner() ? GetOwner()->GetKindRecord() : nullptr;
    if (!record)
        throw bren::Common::CNullPointerException("null", __FILE__, __LINE__);
    return *record;
}

bool CEnemyDamageHandler::QueueHit(const HitRef& hit)
{
    if (!hit.empty() && IsSpecialHitKind(*hit))
        return false;
    return CFighterDamageHandler::QueueHit(hit);
}

void CEnemyDamageHandler::ReportCombo(std::int32_t, std::int32_t, std::int32_t, bool)
{
    if (!(GetBehaviorFlags() & kFighterComboHeal))
        return;
    if (CurrentHp() <= 0 && !Record().practiceTarget)
        return;
    StartCharacterEffect(*GetOwner(), kComboHealEffect, 1.0f, false);
    SetCurrentHp(MaxHp());
}

bool CEnemyDamageHandler::AddHp(std::int32_t amount, bool spare)
{
    const bool answer = CFighterDamageHandler::AddHp(amount, spare);
    if (amount < 0)
        if (auto* enemy = dynamic_cast<CEnemy*>(GetOwner()); enemy && !enemy->GetArenaBar().empty())
            enemy->GetArenaBar()->Flash();
    return answer;
}

void CEnemyDamageHandler::StealItem(std::int32_t result[2], std::int32_t attackerLevel, float rate, bool restricted)
{
    const std::uint8_t own = static_cast<std::uint8_t>(GetEffectiveLevel(*GetOwner()));
    const std::int32_t diff = static_cast<std::int32_t>(own) - static_cast<std::int32_t>(static_cast<std::uint8_t>(attackerLevel));
    // Each level the enemy has over the attacker takes a tenth off the rate: level 12 against
    // level 9 gives 0.7, and ten levels or more give 0. An equal or stronger attacker keeps the
    // full rate.
    const float factor = diff <= 0 ? 1.0f : 1.0f - 0.1f * static_cast<float>(std::min(diff, 10));
    const auto [index, item] = PickEnemyDrop(Record(), factor * rate, restricted);
    // Any pick, the mob-core slot included, clears the bit that keeps drops enabled.
    if (item != 0)
        effectMask &= ~kFighter2Drops;
    result[0] = index;
    // The mob-core slot (-1) is the enemy's own core, as its kill drop makes it: -1 names no item.
    result[1] = item == -1 ? static_cast<std::int32_t>(Record().id + kMobCoreIdBase) : item;
}

void CEnemyDamageHandler::OnDefeated(CDamageHandler& victim)
{
    if (CDamageHandler* leader = LeaderHandler(*GetOwner()))
        leader->OnDefeated(victim);
}

bool CEnemyDamageHandler::HasMobCoreDrop() { return FindMobCoreDropSlot(Record()).first >= 0; }

std::string CEnemyDamageHandler::GetSecondName() { return Record().secondName; }

std::uint32_t CEnemyDamageHandler::GetSourceId() { return MakeEnemySourceRef(Record().id); }

// A negative guard rate in the record makes the guard certain.
bool CEnemyDamageHandler::RollGuard() { return RollRate(Record().guardRate); }

bool CEnemyDamageHandler::RollAvoid() { return RollRate(Record().avoidCounterRate); }

// ---- partner

bool CPartnerDamageHandler::QueueHit(const HitRef& hit)
{
    if (!hit.empty() && IsSpecialHitKind(*hit))
        return false;
    return CFighterDamageHandler::QueueHit(hit);
}

void CPartnerDamageHandler::ReceiveStolen(CCharacter& victim, std::uint32_t item, std::int32_t unused)
{
    // The base version is not called, so without a leader the report ends here.
    if (CDamageHandler* leader = LeaderHandler(*GetOwner()))
        leader->ReceiveStolen(victim, item, unused);
}

void CPartnerDamageHandler::OnDefeated(CDamageHandler& victim)
{
    if (CDamageHandler* leader = LeaderHandler(*GetOwner()))
        leader->OnDefeated(victim);
}

void CPartnerDamageHandler::OnKillRecord(std::uint32_t enemyKey, std::int32_t dropIndex)
{
    if (CDamageHandler* leader = LeaderHandler(*GetOwner()))
        leader->OnKillRecord(enemyKey, dropIndex);
}

void CPartnerDamageHandler::DetachFromTargets()
{
    // Told first, so the leader hears of it before this handler lets go of its targets.
    if (CDamageHandler* leader = LeaderHandler(*GetOwner()))
        leader->OnPartnerDown(*GetOwner());
    CFighterDamageHandler::DetachFromTargets();
}

} // namespace thv
