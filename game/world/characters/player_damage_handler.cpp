/*
 * Feeds the hero's passive values into the combat maths and carries the outcome of fights to the
 * HUD, the hero's experience and the player's record variables. Several overrides run the
 * CDamageHandler version first and then scale its result, add a lock or show it, so the basic
 * rules stay there. Passive values are read from the hero on each call; the guard flags are worked
 * out ahead by SetupPlayerHandlerFlags. Records are written in mission and multi mode alone.
 */
#include "game/world/characters/player_damage_handler.h"

#include <algorithm>
#include <cstdio>

#include "framework/core/log.h"
#include "framework/core/random.h"
#include "game/app/game_data.h"
#include "game/data/enemy_tables.h"
#include "game/data/enumerations.h"
#include "game/data/hero_tables.h"
#include "game/player/player.h"
#include "game/ui/hud/damage_numbers.h"
#include "game/ui/hud/hud_gauges.h"
#include "game/ui/hud/hud_panels.h"
#include "game/ui/hud/notice_queue.h"
#include "game/world/action/action.h"
#include "game/world/characters/player_char.h"
#include "game/world/map/treasure.h"
#include "game/world/combat/motion_state.h"
#include "game/world/map/scene.h"

namespace thv {

namespace {

constexpr std::int32_t kSeStolen = 30;
constexpr std::uint32_t kNoExperience = 0x400000;

bool IsRecordMode(std::uint8_t mode) { return mode == kModeMission || mode == kModeMulti; }

// The first of the three passive values above 0.01, else 0.6.
float GuardShare(const CHero& hero, std::uint32_t strongest)
{
    // Tries three neighbouring passive ids from the highest down: 1002 tests 1002, 1001 and 1000,
    // and the condition ends the loop at 999.
    for (std::uint32_t n = strongest; n + 2 >= strongest; --n)
        if (const float v = hero.GetPassiveValue(n); v > 0.01f)
            return v;
    return 0.6f;
}

bren::CTypedValue& IntRecord(CPlayerBase& player, const std::string& name)
{
    bren::CTypedValue& value = player.GetVariable(name);
    // Both callers read the data through an int32 pointer, which needs this type. The returned
    // reference lets them write to the same variable.
    if (value.GetType() != bren::TYPE_INT)
        value.SetInt(0);
    return value;
}

std::string KeyedName(const char* prefix, std::uint32_t key)
{
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%s%lu", prefix, static_cast<unsigned long>(key));
    return buffer;
}

} // namespace

std::int32_t ExperienceValue(std::uint32_t v)
{
    // The shared curve takes a signed value; past its range the cap is reached long before.
    if (v > static_cast<std::uint32_t>(INT32_MAX))
        return 999;
    return ExpCurveValue(static_cast<std::int32_t>(v));
}

std::int32_t JobExpRate(std::int32_t d)
{
    static const std::int32_t kRates[17] = {1, 5, 10, 20, 35, 55, 80, 110, 145, 180, 210, 235, 255, 270, 280, 285, 290};
    // The clamp plus 7 maps -7..9 onto the 17 entries 0..16: equal levels read entry 7, a rate of
    // 110, and a victim 20 levels lower still earns entry 0, a rate of 1. Changing either limit
    // means resizing the table.
    return kRates[std::clamp(d, -7, 9) + 7];
}

void RaiseRecordVariable(CPlayerBase& player, const std::string& name, std::int32_t value)
{
    bren::CTypedValue& record = IntRecord(player, name);
    // An equal value writes nothing, and since a reset variable holds 0, a first value of 0 or
    // below is not stored.
    if (value > *static_cast<std::int32_t*>(record.GetData()))
        record.SetInt(value);
}

void IncrementRecordVariable(CPlayerBase& player, const std::string& name)
{
    bren::CTypedValue& record = IntRecord(player, name);
    record.SetInt(*static_cast<std::int32_t*>(record.GetData()) + 1);
}

void SetupPlayerHandlerFlags(CDamageHandler& handler)
{
    CHero* hero = handler.GetOwner()->GetHero();
    if (!hero)
        return;
    const CHeroRecord* record = hero->GetRecord();
    std::uint32_t flags = (record ? record->valueC : 0) | 0x2880;
    // One equipped passive of the three is enough, since the flag carries no strength.
    // GuardDamageFactor later reads the values of these same ids, 1000 to 1002 for physical hits
    // and 1003 to 1005 for magic.
    for (std::uint32_t n : {1000u, 1001u, 1002u})
        if (hero->FindEquippedPassive(n)) {
            flags |= kDmgGuardPhysical;
            break;
        }
    for (std::uint32_t n : {1003u, 1004u, 1005u})
        if (hero->FindEquippedPassive(n)) {
            flags |= kDmgGuardMagic;
            break;
        }
    handler.SetBehaviorFlags(flags);
    handler.effectMask = record ? record->valueD : 0;
}

CPlayerDamageHandler::CPlayerDamageHandler(CPlayerChar* owner) : CDamageHandler(owner), player_(owner) {}

bool CPlayerDamageHandler::QueueHit(const HitRef& hit)
{
    // Hits with another hitMode neither wait for the lock nor start it. An empty reference goes to
    // the base before anything reads its definition.
    if (hit.empty() || static_cast<std::int32_t>(hit->definition->hitMode) != -1)
        return CDamageHandler::QueueHit(hit);
    // The countdown is tested first, so a hit inside the lock does not reach the base queue. The
    // lock starts after the base has accepted the hit; a refused one leaves the countdown as it
    // was.
    if (countdown > 0 || !CDamageHandler::QueueHit(hit))
        return false;
    countdown = kSpecialHitLock;
    return true;
}

void CPlayerDamageHandler::ReportCombo(std::int32_t hits, std::int32_t damage, std::int32_t largest, bool counted)
{
    if (!counted || hits <= 0)
        return;
    CPlayerBase& player = player_->GetPlayer();
    if (bren::ref_object<CHud> hud = player.GetHud(); !hud.empty())
        hud->GetNumberPanels().ShowCombo(hits, damage);
    const std::uint8_t mode = player.GetGameMode();
    if (!IsRecordMode(mode))
        return;
    // Mission mode raises the "rg" set alone, multi mode both sets. The break relies on "l_" being
    // last in the list.
    for (const char* prefix : {"rg", "l_"}) {
        if (prefix[0] == 'l' && mode != kModeMulti)
            break;
        RaiseRecordVariable(player, std::string(prefix) + "MaxComboHit", hits);
        RaiseRecordVariable(player, std::string(prefix) + "MaxComboDmg", damage);
        RaiseRecordVariable(player, std::string(prefix) + "MaxDmg", largest);
    }
}

void CPlayerDamageHandler::OnHitLanded(CCharacter& target)
{
    CParamBlock& params = target.GetParamBlock();
    std::uint8_t level = static_cast<std::uint8_t>(params.GetSlot(kStatLevel).base & 0xFF);
    if (const CEnemyRecord* kind = target.GetKindRecord(); kind && (kind->flags & 0x400))
        level = 255;
    CParamSlot& hp = params.GetSlot(kStatHp);
    const std::int32_t total = hp.GetEffective();
    const float fraction = total < 1 ? 0.0f : static_cast<float>(hp.current) / static_cast<float>(total);
    if (bren::ref_object<CHud> hud = player_->GetPlayer().GetHud(); !hud.empty()) {
        hud->GetTargetPlate().SetTarget(target.GetName(), level, fraction);
        // The combo counters belong to the target that takes the hits, so they are read from its
        // handler and not from this one.
        CDamageHandler& theirs = target.GetDamageHandler();
        hud->GetNumberPanels().ShowCombo(theirs.reactionHits, theirs.reactionDamage);
    }
    // Sneaking ends when one of the player's hits lands.
    if (CAction* tiptoe = player_->GetActionList().FindById(102)) {
        tiptoe->Cancel(player_);
        bren::WriteLog("combat: the hero's blow lands, his soft step ends");
    }
}

bool CPlayerDamageHandler::AddHp(std::int32_t amount, bool spare)
{
    const bool result = CDamageHandler::AddHp(amount, spare);
    // The sign of the requested amount decides the flash, whatever the base call returned.
    if (amount < 0)
        if (bren::ref_object<CHud> hud = player_->GetPlayer().GetHud(); !hud.empty())
            hud->GetCrystal().Flash();
    return result;
}

void CPlayerDamageHandler::ShowDamage(std::int32_t amount, const D3DXVECTOR3& point)
{
    if (bren::ref_object<CHud> hud = player_->GetPlayer().GetHud(); !hud.empty())
        hud->GetDamageNumbers().Add(amount, point, GetOwnerSide());
}

void CPlayerDamageHandler::ReceiveStolen(CCharacter& victim, std::uint32_t itemId, std::int32_t negotiated)
{
    CScene* scene = player_->GetScene();
    if (!scene)
        return;
    // Dropped on the ground under the victim when there is ground there.
    D3DXVECTOR3 position = GetBasePosition(victim);
    CMotionState probe;
    // The probe sphere has a radius of 0.5 and its centre is raised by 0.5, so it starts out just
    // touching the victim's base point. If no ground is found, the item is placed at that base
    // point.
    probe.position = position + D3DXVECTOR3(0.0f, 0.5f, 0.0f);
    probe.radius = 0.5f;
    probe.flags = MOTION_FIND_GROUND;
    if (scene->QueryGround(probe))
        position = probe.groundPoint;
    ItemRef item;
    CreateItem(item, itemId, bren::GetRandom().Next());
    // An item that could not be created skips the drop, but the notice and the sound below still
    // follow.
    if (!item.empty()) {
        if (const std::uint32_t source = victim.GetDamageHandler().GetSourceId(); source != 0)
            item->SetSrc(source);
        // The scene's map items hold the item for 7200 frames (kind 0).
        auto* treasure = new CTreasure(item, 0, 7200, MapItemOptionsRef());
        D3DXVECTOR3 facing;
        victim.GetDirection(facing);
        treasure->Place(position, -facing);
        scene->AddTreasure(ActorRef(treasure));
    }
    const std::string& format = LookupText(negotiated ? "_negotiate" : "_steal");
    if (bren::ref_object<CHud> hud = player_->GetPlayer().GetHud(); !hud.empty())
        hud->GetNotices().Add(FillTextFormat(format, victim.GetName()), 0, 0);
    PlaySe(kSeStolen);
}

void CPlayerDamageHandler::OnDefeated(CDamageHandler& victim)
{
    if (player_->GetPlayer().GetGameMode() == kModePractice || (victim.effectMask & kNoExperience))
        return;
    // The order of the subtraction matters: a level 12 victim against a level 10 hero gives 2 and
    // a rate of 180, while the reverse would give -2 and a rate of 55.
    const std::int32_t d = GetEffectiveLevel(*victim.GetOwner()) - GetEffectiveLevel(*player_);
    player_->GetHeroRef().AddExp(JobExpRate(d), ExperienceValue(victim.experienceWord), true, nullptr);
}

void CPlayerDamageHandler::OnKillRecord(std::uint32_t enemyKey, std::int32_t dropIndex)
{
    // The hero learns of the kill in every mode, so this stays ahead of the mode check.
    player_->GetHeroRef().OnEnemyKilled(enemyKey, dropIndex);
    CPlayerBase& player = player_->GetPlayer();
    const std::uint8_t mode = player.GetGameMode();
    if (!IsRecordMode(mode))
        return;
    IncrementRecordVariable(player, KeyedName("rgKilled", enemyKey));
    IncrementRecordVariable(player, "rgKilledTotal");
    if (mode == kModeMulti) {
        IncrementRecordVariable(player, KeyedName("l_Killed", enemyKey));
        IncrementRecordVariable(player, "l_KilledTotal");
    }
}

void CPlayerDamageHandler::OnPartnerDown(CCharacter& partner)
{
    if (bren::ref_object<CHud> hud = player_->GetPlayer().GetHud(); !hud.empty())
        hud->GetNotices().Add(FillTextFormat(LookupText("ptn_down"), partner.GetName()), 0, 2);
}

float CPlayerDamageHandler::GuardDamageFactor(CHit& hit, float x)
{
    const std::uint32_t kind = hit.definition->attackKind;
    const CHero& hero = player_->GetHeroRef();
    const bool physical = (kind & 1) != 0;
    const bool magical = (kind & 2) != 0;
    // A hit with both bits must be caught before the single cases, or the physical branch would
    // take it. The two shares are averaged: 0.5 against physical and the default 0.6 against magic
    // scale x by 0.55.
    if (physical && magical)
        return x * (GuardShare(hero, 1002) + GuardShare(hero, 1005)) / 2.0f;
    if (physical)
        return x * GuardShare(hero, 1002);
    if (magical)
        return x * GuardShare(hero, 1005);
    return 0.0f;
}

float CPlayerDamageHandler::CriticalChance(CHit& hit, float x)
{
    const std::uint32_t kind = hit.definition->attackKind;
    const CHero& hero = player_->GetHeroRef();
    if (kind & 1)
        x *= 1.0f + hero.GetPassiveValueSum(600, 602);
    // The two bonuses multiply for a hit with both bits: sums of 0.1 and 0.2 scale x by 1.32.
    if (kind & 2)
        x *= 1.0f + hero.GetPassiveValueSum(603, 605);
    return x;
}

float CPlayerDamageHandler::FilterEffectChance(std::uint32_t flags, float chance)
{
    const float base = CDamageHandler::FilterEffectChance(flags, chance);
    const CHero& hero = player_->GetHeroRef();
    // One bonus applies per call, and the tests are in order of priority: a set top bit wins over
    // the 0x6000 bits, and the sum of 1200 and 1201 serves what is left.
    if (flags & 0x80000000u)
        return base * (1.0f + hero.GetPassiveValue(400));
    if (flags & 0x6000)
        return base * (1.0f + hero.GetPassiveValue(403));
    return base * (1.0f + hero.GetPassiveValueSum(1200, 1201));
}

std::int32_t CPlayerDamageHandler::ScaleAilmentDuration(std::int32_t frames)
{
    // The cast drops the fraction: 90 frames with a sum of 0.125 become 101.
    return static_cast<std::int32_t>(static_cast<float>(frames) *
                                     (1.0f + player_->GetHeroRef().GetPassiveValueSum(1300, 1301)));
}

float CPlayerDamageHandler::ScaleDefeatRate(float rate)
{
    return rate * (1.0f + player_->GetHeroRef().GetPassiveValueSum(900, 902));
}

std::int32_t CPlayerDamageHandler::ScaleAmount(std::int32_t n)
{
    return static_cast<std::int32_t>(static_cast<float>(n) * (1.0f + player_->GetHeroRef().GetPassiveValue(1700)));
}

std::int32_t CPlayerDamageHandler::ComputeDamage(CHit& hit, float damageFactor, float randomFactor)
{
    std::int32_t n = CDamageHandler::ComputeDamage(hit, damageFactor, randomFactor);
    // This bonus is for hits of hitMode -1 and comes before the low HP halving, which therefore
    // works on the raised amount.
    if (static_cast<std::int32_t>(hit.definition->hitMode) == -1)
        n = static_cast<std::int32_t>((1.0f + player_->GetHeroRef().GetPassiveValueSum(1100, 1102)) *
                                      static_cast<float>(n));
    // Amounts of 0 and 1 leave here so that halving cannot turn a hit of 1 into none.
    if (n < 2)
        return n;
    CParamSlot& hp = player_->GetParamBlock().GetSlot(kStatHp);
    const std::int32_t total = hp.GetEffective();
    // At a tenth of the maximum HP or less the damage is halved, rounding down: with 25 of 300 HP
    // a hit of 11 becomes 5. Testing the total first keeps the division away from zero.
    if (total <= 0 || static_cast<float>(hp.current) / static_cast<float>(total) <= 0.1f)
        return n / 2;
    return n;
}

bool CPlayerDamageHandler::PayCost(std::int32_t cost, std::int32_t slot, bool zeroIfShort)
{
    return player_->ConsumeCharge(static_cast<std::uint16_t>(cost), static_cast<std::uint8_t>(slot), zeroIfShort);
}

bool CPlayerDamageHandler::PayAttackCost(std::int32_t weaponCost, std::int32_t ringCost)
{
    // Both are always tried.
    const bool weapon =
        weaponCost == 0 || player_->ConsumeCharge(static_cast<std::uint16_t>(weaponCost), kWeaponSlot, true);
    // The ring is paid into its own variable because a direct weapon && ring expression would skip
    // the ring when the weapon falls short. A cost of 0 counts as paid and does not need a worn
    // item.
    const bool ring = ringCost == 0 || player_->ConsumeCharge(static_cast<std::uint16_t>(ringCost), kRingSlot, true);
    return weapon && ring;
}

} // namespace thv
