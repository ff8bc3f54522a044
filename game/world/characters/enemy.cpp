/*
 * Builds an enemy from its data record and runs what sets it apart from other fighters: drops,
 * aura, music, saved state, counters and steps. The constructor sets up look, stats, brain and a
 * damage handler that carries the record's flags, which the later chance rolls and drop rules read
 * back. On defeat, Deactivate hands out the drop before the base class ends the enemy.
 * SaveMapState writes the enemy into a map store, and AdvanceAlongRoute moves it a given distance
 * along its way in one go. The aura and music references are held here and let go in LeaveScene.
 */
#include "game/world/characters/enemy.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/core/random.h"
#include "framework/effect/effect.h"
#include "framework/script/script_state.h"
#include "game/app/game_data.h"
#include "game/data/enemy_tables.h"
#include "game/data/quest_table.h"
#include "game/item/item.h"
#include "game/item/mob_core.h"
#include "game/world/action/simple_actions.h"
#include "game/world/ai/ai_character.h"
#include "game/world/ai/aiml_brain.h"
#include "game/world/characters/fighter_damage_handler.h"
#include "game/world/combat/hit.h"
#include "game/world/map/treasure.h"

namespace thv {

// Both ends are included, and a must not exceed b. For 2 and 6 the remainder of 5 is 0 to 4, so
// the result is 2 to 6.
std::int32_t RandomBetween(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(bren::GetRandom().Next() % static_cast<std::uint32_t>(b - a + 1)) + a;
}

// Distance counts tenths of a world unit. With 30 to go and points 2 and then 5 units apart, the
// first costs 20 and is reached, and the remaining 10 moves 1 unit toward the second, so the
// result is 1. A point met with exactly nothing left over is not counted as reached.
std::size_t WalkRoute(const std::vector<D3DXVECTOR3>& points, std::int32_t distance, D3DXVECTOR3& position,
                      D3DXVECTOR3& facing)
{
    std::int32_t remaining = distance;
    D3DXVECTOR3 step(0, 0, 0);
    std::size_t reached = 0;
    for (const D3DXVECTOR3& point : points) {
        if (remaining <= 0)
            break;
        const D3DXVECTOR3 d = point - position;
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        const float tenths = length * 10.0f;
        // Casting a float outside the int range is undefined, so a length that is NaN or too large
        // costs 1 instead.
        const std::int32_t n = tenths >= 0.0f && tenths < 2147483647.0f ? static_cast<std::int32_t>(tenths) : 1;
        if (remaining > n) {
            step = d;
            position = point;
            remaining -= n;
            ++reached;
        } else {
            step = length > 0.0f ? d * (static_cast<float>(remaining) * 0.1f / length) : D3DXVECTOR3(0, 0, 0);
            position += step;
            remaining = 0;
        }
    }
    // Height is dropped only for the facing; the position has already moved in all three axes. A
    // last step shorter than about 0.32 units on the ground gives the default facing, since its
    // direction would mean little.
    step.y = 0.0f;
    if (step.x * step.x + step.z * step.z < 0.1f)
        facing = D3DXVECTOR3(0, 0, 1);
    else
        D3DXVec3Normalize(&facing, &step);
    return reached;
}

CEnemy::CEnemy(const EnemySpecRef& record, std::uint8_t level, std::int32_t side, std::uint32_t explicitId)
    : CNpcFighter(side, explicitId), record_(record)
{
    // The rest of the class uses record_ without a test, so an empty one must stop construction
    // here.
    if (record_.empty())
        throw bren::Common::CNullPointerException("null", __FILE__, __LINE__);
    const CEnemyRecord& r = *record_;
    try {
        SetVisual(LoadVisual(r.visualName));
    } catch (...) {
        // The enemy still fights without its look.
        bren::LogCaughtException();
    }
    SetupStats(level);
    CParamSlot& hp = GetParamBlock().GetSlot(kStatHp);
    // Has to follow SetupStats, which fills the slot, so that the enemy starts with full hit
    // points.
    hp.current = hp.GetEffective();
    SetRadius(r.centerHeight > 0.0f ? r.centerHeight : kHumanoidCentreHeight);
    try {
        const BrainRef brain = CreateBrain();
        if (!brain.empty())
            SetBrain(brain);
    } catch (...) {
        // A definition that does not build leaves the enemy standing.
        bren::LogCaughtException();
    }
    RequestMusic(1);
    if (r.flags & kFighterRank1)
        SetPushWeight(kRankOnePushWeight);
    auto* handler = new CEnemyDamageHandler(this);
    DamageHandlerRef made(handler);
    // Takes over from the handler still in place, so it must come before SetDamageHandler replaces
    // that one. The record's values are written afterwards and so have the last word.
    handler->TakeOver(GetDamageHandler());
    handler->monsterKind = r.mobFlag;
    handler->SetBehaviorFlags(r.flags);
    handler->effectMask = r.flags2;
    // A kill's skill experience grows with the level the enemy was made at.
    handler->experienceWord = level;
    SetDamageHandler(made);
    SetName(GetEnemyName(r));
    SetDeadAction(ActionRef(new CDeadAction(r.deathActions[0] != 0, r.deathActions[1] != 0, r.deathActions[2] != 0)));
    counterFrame_ = RandomBetween(1, 3);
    stepFrame_ = DrawStepFrame();
}

CEnemy::~CEnemy() = default;

// Rank 2 is tested before boss, so an enemy with both flags draws 2 to 6. The flags come from the
// record, while Chance reads those of the damage handler.
std::int32_t CEnemy::DrawStepFrame()
{
    const std::uint32_t flags = record_->flags;
    if (flags & kFighterRank2)
        return RandomBetween(2, 6);
    if (flags & kFighterBoss)
        return RandomBetween(1, 3);
    return RandomBetween(1, 6);
}

BrainRef CEnemy::CreateBrain()
{
    // The copied definition, the record's own file over it, the senses and the counter range.
    return CreateEnemyBrain(this, *record_);
}

void CEnemy::SetQuestId(std::int32_t quest)
{
    quest_ = quest;
    // Without a quest the death script stays as it was. A quest that is not found, or has no kill
    // script, gets the default one.
    if (quest == CMapState::kNoQuest)
        return;
    const bren::ref_object<CQuestRecord> found = FindQuestRecord(static_cast<std::uint32_t>(quest));
    SetDeathScript(!found.empty() && !found->killScript.empty() ? found->killScript : kDefaultQuestKillScript);
}

std::int32_t CEnemy::GetLevel()
{
    CParamSlot& lv = GetParamBlock().GetSlot(kStatLevel);
    return lv.base + lv.bonus;
}

void CEnemy::Deactivate()
{
    // The drop is made while the enemy is still active and in its scene, which LeaveDrop uses
    // without a test. An enemy that is already inactive drops nothing more.
    if (IsActive() && GetScene() && !GetDamageHandler().GetKiller().empty())
        LeaveDrop();
    // The death script runs whoever killed the enemy: a trap or a script as well.
    CNpcFighter::Deactivate();
}

// The choice pairs a drop slot with an item: -1 stands for the mob core, 0 for no item, anything
// else is an item id. The kill is recorded with the slot even when nothing drops. A killer that is
// not a character gets neither.
void CEnemy::LeaveDrop()
{
    auto* killer = dynamic_cast<CCharacter*>(GetDamageHandler().GetKiller().get());
    if (!killer)
        return;
    CDamageHandler& theirs = killer->GetDamageHandler();
    CDamageHandler& own = GetDamageHandler();
    const HitRef& received = own.GetKillingHit().empty() ? own.GetLastHit() : own.GetKillingHit();
    const bool mobCore = (own.effectMask & kFighter2MobCore) ||
                         (!received.empty() && received->definition && (received->definition->hitFlags & 0x40000u));
    theirs.OnDefeated(own);
    const float rate = theirs.ScaleDefeatRate(1.0f);
    std::pair<std::int32_t, std::int32_t> choice = PickEnemyDrop(*record_, rate, true);
    // A mob core, called for by the enemy's own mask or by the hit, overrides the drawn drop, but
    // only if the record has a slot for it.
    if (mobCore)
        if (const auto slot = FindMobCoreDropSlot(*record_); slot.first >= 0)
            choice = slot;
    ItemRef item;
    std::uint8_t kind = 0;
    if (choice.second == -1) {
        CreateItem(item, record_->id + kMobCoreIdBase, bren::GetRandom().Next());
        kind = kMobCoreDropKind;
    } else if (choice.second != 0) {
        CreateItem(item, static_cast<std::uint32_t>(choice.second), bren::GetRandom().Next());
    }
    if (!item.empty()) {
        CScene& scene = *GetScene();
        D3DXVECTOR3 position = GetNextFeet();
        // The ground search starts half a unit above the feet. If it finds nothing, the drop stays
        // at that raised position.
        position.y += 0.5f;
        if (D3DXVECTOR3 ground; scene.FindGround(position, ground))
            position = ground;
        item->SetSrc(own.GetSourceId());
        const ActorRef drop = scene.AddTreasure(item, kind, kDropLife, MapItemOptionsRef());
        D3DXVECTOR3 facing;
        GetDirection(facing);
        drop->Place(position, -facing);
    }
    theirs.OnKillRecord(record_->id, choice.first);
}

void CEnemy::Step()
{
    // special_ doubles as the marker that the aura is running, so flash and sound come only on the
    // frame it starts. Entering kActHaou ends the aura, and leaving that state starts all three
    // again.
    if (record_->id == kHaouEnemyKind) {
        if (HasExtraState(kActHaou)) {
            if (!special_.empty()) {
                special_->Finish();
                special_.release();
            }
        } else if (special_.empty() && GetScene()) {
            special_ = AddScaledEffect(kHaouAuraEffect, GetNode(), 0, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1),
                                       0.4f, nullptr);
            StartCharacterEffectOffset(*this, kHaouFlashEffect, 1.0f, false, D3DXVECTOR3(0, 0, 0));
            PlaySe(kSeSkill);
        }
    }
    CNpcFighter::Step();
}

void CEnemy::LeaveScene(CScene* scene)
{
    if (!special_.empty()) {
        special_->Finish();
        special_.release();
    }
    ReleaseMusic(scene);
    CNpcFighter::LeaveScene(scene);
}

// Without a scene only the own reference is dropped. Emptying music_ makes a second call harmless
// and lets RequestMusic push again.
void CEnemy::ReleaseMusic(CScene* scene)
{
    if (music_.empty())
        return;
    if (scene)
        scene->PopMusic(music_);
    music_.release();
}

void CEnemy::RequestMusic(std::int32_t flag)
{
    CScene* scene = GetScene();
    if (!scene || record_->music.empty())
        return;
    // Zero starts the music and any other value stops it. The test for an empty music_ keeps
    // repeated requests to one push, matching the one pop in ReleaseMusic.
    if (flag == 0) {
        if (music_.empty())
            music_ = scene->PushMusic(record_->music);
    } else {
        ReleaseMusic(scene);
    }
}

void CEnemy::SaveMapState(CMapState& store)
{
    CMapState::Enemy saved;
    saved.id = static_cast<std::int32_t>(GetId());
    saved.level = GetLevel();
    saved.hitPoints = GetParamBlock().GetSlot(kStatHp).current;
    saved.spec = record_;
    saved.quest = quest_;
    const WorldObjectEntry leader = GetLeader();
    if (!leader.empty())
        if (auto* actor = dynamic_cast<CActor*>(leader.get()))
            saved.linkId = static_cast<std::int32_t>(actor->GetId());
    saved.position = GetNextFeet();
    const AiTargetRef& home = GetBrain().GetFollowTarget();
    // The enemy's own position stands in when there is no valid follow target; hasHome is set only
    // for a real one.
    saved.home = saved.position;
    if (!home.empty() && home->IsValid()) {
        home->GetPosition(saved.home);
        saved.hasHome = true;
    }
    store.AddEnemy(saved);
}

// Moves the enemy at once instead of frame by frame. Nothing changes unless there is a scene, a
// valid follow target and a route to it.
void CEnemy::AdvanceAlongRoute(std::int32_t distance)
{
    CScene* scene = GetScene();
    const AiTargetRef& home = GetBrain().GetFollowTarget();
    if (distance <= 0 || !scene || home.empty() || !home->IsValid())
        return;
    D3DXVECTOR3 goal;
    home->GetPosition(goal);
    RouteList route;
    scene->FindRouteBetween(GetNextFeet(), GetRouteLevel(), goal, home->GetLevel(), route);
    if (route.empty())
        return;
    std::vector<D3DXVECTOR3> points;
    for (const MapPointRef& point : route)
        points.push_back(point->GetPosition());
    D3DXVECTOR3 position = GetNextFeet();
    D3DXVECTOR3 facing;
    const std::size_t reached = WalkRoute(points, distance, position, facing);
    Place(position, facing);
    // Points already passed are removed so the brain does not walk back to them: with 4 points and
    // 2 reached, the last 2 are kept.
    route.erase(route.begin(), route.begin() + static_cast<std::ptrdiff_t>(reached));
    GetBrain().KeepRoute(std::move(route));
}

std::string CEnemy::GetDeathScript()
{
    const std::string own = CNpcFighter::GetDeathScript();
    // A script set on this enemy, such as the one from SetQuestId, wins over the record's.
    return own.empty() ? record_->deathScript : own;
}

void CEnemy::SetLeader(const WorldObjectEntry& link)
{
    CNpcFighter::SetLeader(link);
    auto* leader = link.empty() ? nullptr : dynamic_cast<CCharacter*>(link.get());
    // An empty link, or a leader that is not a character, leaves the follow target as it was.
    if (leader)
        GetBrain().SetFollowTarget(MakeCharacterTarget(leader->GetCharacterSelf()));
}

void CEnemy::SetupStats(std::int32_t level)
{
    // Clamped before the cast, which would otherwise wrap: 300 becomes 255 rather than 44.
    ApplyEnemyStats(*record_, GetParamBlock(), static_cast<std::uint8_t>(std::clamp(level, 0, 255)));
}

void CEnemy::SetScriptGlobals(bren::CScriptState& state)
{
    CNpcFighter::SetScriptGlobals(state);
    state.PushNumber(static_cast<double>(record_->id));
    // Takes the pushed number off the Lua stack again, so the stack is left balanced.
    lua_setfield(state.GetState(), LUA_GLOBALSINDEX, "g_enemyid");
}

// Picks the percentage for a plain, rank 2 or boss enemy, in that order; rank 2 wins if both flags
// are set.
std::int32_t CEnemy::Chance(std::int32_t first, std::int32_t second, std::int32_t third)
{
    const std::uint32_t flags = GetDamageHandler().GetBehaviorFlags();
    if (flags & kFighterRank2)
        return second;
    if (flags & kFighterBoss)
        return third;
    return first;
}

bool CEnemy::TryCounter()
{
    if (!(GetDamageHandler().GetBehaviorFlags() & kFighterCounter))
        return false;
    // The roll is 0 to 99, so a chance of 20 succeeds on 0 to 19. A failed roll changes neither
    // the counter frame nor the brain.
    if (static_cast<std::int32_t>(bren::GetRandom().Next() % 100) >= Chance(20, 50, 70))
        return false;
    counterFrame_ = RandomBetween(1, 3);
    GetBrain().ClearScheme(2);
    return true;
}

// Returns 0 for no step, otherwise 4 or 8 with even odds. The chance depends on the current
// motion: a boss has 30 percent normally, 40 in guard and 75 in a motion whose name begins with
// rc.
std::uint16_t CEnemy::TryStep()
{
    if (!(GetDamageHandler().GetBehaviorFlags() & kFighterStep))
        return 0;
    const std::string motion = GetCurrentMotionName();
    std::int32_t chance = Chance(10, 20, 30);
    if (motion == "guard")
        chance = Chance(20, 30, 40);
    else if (motion.rfind("rc", 0) == 0)
        chance = Chance(25, 50, 75);
    if (static_cast<std::int32_t>(bren::GetRandom().Next() % 100) >= chance)
        return 0;
    stepFrame_ = DrawStepFrame();
    GetBrain().ClearScheme(2);
    return (bren::GetRandom().Next() % 2 == 0) ? 8 : 4;
}

bren::ref_object<CHit> CEnemy::StartHit(const CAttackHitRecord& record)
{
    bren::ref_object<CHit> hit = CNpcFighter::StartHit(record);
    // Halves whatever factor the base class set, so 1.0 becomes 0.5. An empty hit is passed on
    // unchanged.
    if (!hit.empty())
        hit->damageFactor *= 0.5f;
    return hit;
}

} // namespace thv
