/*
 * Runs a character from its AI definition. Thinking first catches up with a distant leader, then
 * lets the definition plan, and failing that queues a clone of a built-in default command. The
 * enemy brain adds a calm and an alert state: while calm it looks for targets on frame counters, a
 * reachable find clears the scheme and turns it alert, and thinking without a plan turns it calm
 * again. These steps share the command queue, the current target and the calm flag, so clearing
 * has to come before a target is set and a command queued. The last functions build an enemy's
 * brain from its spawn record.
 */
#include "game/world/ai/aiml_brain.h"

#include <cmath>

#include "framework/core/random.h"
#include "game/app/game_data.h"
#include "game/data/enemy_spawn.h"
#include "game/data/enemy_tables.h"
#include "game/world/ai/action_command.h"
#include "game/world/ai/ai_character.h"
#include "game/world/ai/approach_command.h"
#include "game/world/ai/scheme_node.h"
#include "game/world/characters/character.h"
#include "game/world/map/map_points.h"
#include "game/world/map/scene.h"

namespace thv {

namespace {

float SquaredDistance(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    const D3DXVECTOR3 d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

// A leader that is not a CCharacter counts as no leader, because the cast then gives null.
CCharacter* LeaderOf(CCharacter& character)
{
    WorldObjectEntry leader = character.GetLeader();
    return leader.empty() ? nullptr : dynamic_cast<CCharacter*>(leader.get());
}

} // namespace

// ---- CAimlBrain

CAimlBrain::CAimlBrain(CCharacter* owner, const std::string& definitionName)
    : CAiBrain(owner), definition_(GetAiDefinition(definitionName))
{
    BuildDefaults();
}

CAimlBrain::CAimlBrain(CCharacter* owner, const AimlRef& definition) : CAiBrain(owner), definition_(definition)
{
    BuildDefaults();
}

CAimlBrain::~CAimlBrain() = default;

void CAimlBrain::BuildDefaults()
{
    // Think picks the defaults by index, so the order of these three pushes must not change.
    defaults_.push_back(SchemeCommandRef(new CApproachCommand(1.0f, std::string())));
    // A definition without "stay" gives an action command without an action, which completes
    // on its first update.
    defaults_.push_back(SchemeCommandRef(new CActionCommand(false, definition_->FindAction("stay"), 30, 90)));
    // Drawn once per brain: extra is 0 to 9, so the upper bound of the wander lies between 10 and
    // 19 frames.
    const std::int32_t extra = static_cast<std::int32_t>(bren::GetRandom().Next() % 10u);
    defaults_.push_back(SchemeCommandRef(new CWanderCommand(1.0f, 10, 10 + extra)));
}

// An unknown action gives an empty string. RunMoveMotion relies on this: without a "move_fast"
// action no move motion matches, and so none is kept.
std::string CAimlBrain::GetActionMotion(const std::string& name)
{
    const AimlActionRef action = definition_->FindAction(name);
    return action.empty() ? std::string() : action->GetMotion();
}

std::string CAimlBrain::GetMoveMotion(float distanceSquared)
{
    const AimlActionRef action = definition_->GetMoveAction(distanceSquared);
    return action.empty() ? std::string() : action->GetMotion();
}

std::int32_t CAimlBrain::GetActionKey(const std::string& name)
{
    if (name == "*")
        return -1;
    const AimlActionRef action = definition_->FindAction(name);
    return action.empty() ? 0 : action->GetIdentity();
}

// RunMoveMotion asks this before it puts a kept move motion back, so a motion that the definition
// does not call rethinkable is left to play on.
bool CAimlBrain::CanRethink() { return definition_->IsRethinkable(GetOwner()->GetCurrentMotionName()); }

bool CAimlBrain::TargetBeyondRange(float factor)
{
    if (!HasFollowTarget())
        return false;
    CCharacter& owner = *GetOwner();
    const CAiTarget& follow = *GetFollowTarget();
    const float range = GetRange();
    if (SquaredDistance(GetGroundPoint(owner), follow.GetPosition()) < factor * range * range)
        return false;
    CScene* scene = owner.GetScene();
    if (!scene)
        return false;
    // Distance alone is not enough. Without a route the answer is false, and Think then stays or
    // wanders instead of queuing an approach to a place it cannot get to.
    RouteList route;
    scene->FindRouteBetween(GetAiPosition(owner), owner.GetRouteLevel(), follow.GetPosition(), follow.GetLevel(),
                            route);
    return !route.empty();
}

void CAimlBrain::Think()
{
    // With 0 a filled queue is left as it is. With an empty one this drops the old target, so the
    // branches below must set their own target afterwards.
    ClearScheme(0);
    CCharacter& owner = *GetOwner();
    if (CCharacter* leader = LeaderOf(owner)) {
        const float range = GetRange();
        const AiTargetRef& follow = GetFollowTarget();
        // The factor scales the squared range, not the range: a range of 10 gives 150, so the
        // leader is followed from about 12.2 units on.
        if (SquaredDistance(GetAiPosition(owner), follow->GetPosition()) > 1.5f * range * range) {
            RouteList route;
            if (CScene* scene = owner.GetScene())
                scene->FindRouteBetween(GetAiPosition(owner), owner.GetRouteLevel(), follow->GetPosition(),
                                        follow->GetLevel(), route);
            if (!route.empty()) {
                // RunApproach fails without a current target, so the leader is made the target
                // along with the queued command.
                SetCurrentTarget(MakeCharacterTarget(leader->GetCharacterSelf()));
                AppendCommand(SchemeCommandRef(new CApproachCommand(2.0f, "los")));
                ResetMotion();
                return;
            }
        }
    }
    if (definition_->Think(*this)) {
        ResetMotion();
        return;
    }
    // Being calm again is what lets CEnemyBrain::Update resume its target checks.
    if (!IsCalm())
        SetCalm(true);
    std::size_t chosen;
    if (TargetBeyondRange(1.0f)) {
        SetCurrentTarget(GetFollowTarget());
        chosen = 0;
    } else {
        // Draws 0 to 6 choose stay and 7 to 9 choose wander. Neither gets a target here; the
        // wander picks its own point.
        chosen = bren::GetRandom().Next() % 10u < 7u ? 1 : 2;
    }
    // The stored commands serve as patterns. Running a clone keeps the approach state and the
    // wander's frame count out of them.
    AppendCommand(defaults_[chosen]->Clone());
    ResetMotion();
}

void CAimlBrain::ClearScheme(std::int32_t notify)
{
    if (notify == 0 && !GetQueue().empty())
        return;
    if (notify != 0)
        SetState(0);
    Queue().clear();
    SetCurrentTarget(AiTargetRef());
}

bren::CTypedValue& CAimlBrain::GetVariable(const std::string& name) { return definition_->GetVariable(name); }

// ---- CEnemyBrain

CEnemyBrain::CEnemyBrain(CCharacter* owner, const AimlRef& definition, float nearSense, float sightRange,
                         float sightAngleDegrees, float range, std::uint32_t senseFlags)
    : CAimlBrain(owner, definition), nearSense_(nearSense), sightRange_(sightRange),
      sightCos_(sightAngleDegrees < 0.0f ? -100.0f : std::cos(sightAngleDegrees * kAimlDegree)), range_(range),
      senseFlags_(senseFlags)
{
}

CEnemyBrain::~CEnemyBrain() = default;

// Restarting the counter puts the first reachability check on the eleventh round of target checks
// after this call.
void CEnemyBrain::SetChaseTarget(const CharacterEntry& character)
{
    chase_ = character;
    chaseCounter_ = 0;
}

std::int32_t CEnemyBrain::RandomDelay()
{
    // Both bounds are included: 0 and 45 give a span of 46 and so delays of 0 to 45. The span
    // would be wrong for bounds in falling order, which go to Range instead.
    if (delayLow_ <= delayHigh_) {
        const std::uint32_t span = static_cast<std::uint32_t>(delayHigh_ - delayLow_) + 1u;
        return delayLow_ + static_cast<std::int32_t>(bren::GetRandom().Next() % span);
    }
    return bren::GetRandom().Range(delayLow_, delayHigh_);
}

// No route point near the target counts as out of reach here, whereas the approach's own test lets
// such a target pass.
bool CEnemyBrain::IsReachable(CCharacter& target)
{
    CScene* scene = GetOwner()->GetScene();
    if (!scene)
        return false;
    const MapPointRef point = scene->FindNearestRoutePoint(GetGroundPoint(target), target.GetRouteLevel());
    return !point.empty() && !point->HasNoIncomingLink();
}

bool CEnemyBrain::RunAlertScan()
{
    CCharacter& owner = *GetOwner();
    CScene* scene = owner.GetScene();
    if (!scene)
        return false;
    bool found = false;
    // A cheap test ahead of the perception node: unless some hostile character without a leader is
    // in the scene, the node is not run at all.
    for (CCharacter* c : scene->CharacterView()) {
        if (!LeaderOf(*c) && IsHostileTarget(*c, owner)) {
            found = true;
            break;
        }
    }
    if (!found)
        return false;
    CPerceptionNode node(senseFlags_, true);
    CandidateList candidates;
    node.Filter(owner, candidates);
    return !candidates.empty();
}

bool CEnemyBrain::RunTargetChecks()
{
    // The checks run in order and the first success ends them, so later counters do not advance on
    // that frame. A chased character is tested on every eleventh call; if it is out of reach, the
    // search below still gets its turn.
    if (!chase_.empty()) {
        if (++chaseCounter_ > 10) {
            chaseCounter_ = 0;
            if (IsReachable(*chase_)) {
                ClearScheme(2);
                return true;
            }
        }
    }
    if (++searchCounter_ > 10) {
        searchCounter_ = 0;
        CPerceptionNode node(senseFlags_, false);
        CandidateList candidates;
        node.Filter(*GetOwner(), candidates);
        // Just the first candidate is tested. If it is out of reach, the others are not tried
        // until the next search, eleven calls later.
        if (!candidates.empty() && !candidates.front().empty() && IsReachable(*candidates.front())) {
            // A nonzero value empties the queue even in mid-plan and turns the brain alert, which
            // stops these checks, as Update runs them while calm.
            ClearScheme(2);
            return true;
        }
    }
    if ((senseFlags_ & 0x10u) && chase_.empty()) {
        if (++scanCounter_ > 5) {
            scanCounter_ = 0;
            if (RunAlertScan())
                return true;
        }
    }
    return false;
}

void CEnemyBrain::AvoidAttacks()
{
    CCharacter& owner = *GetOwner();
    const std::string motion = owner.GetCurrentMotionName();
    // Prefix tests, so any motion whose name starts with "run" or "walk" qualifies; in other
    // motions no dodge is tried.
    if (motion.compare(0, 3, "run") != 0 && motion.compare(0, 4, "walk") != 0)
        return;
    CScene* scene = owner.GetScene();
    if (!scene)
        return;
    for (CCharacter* c : scene->GetCharacters()) {
        if (c == &owner || c->GetSide() == owner.GetSide() || !c->HasActiveAttack())
            continue;
        // One successful dodge is enough for a frame, so the remaining attackers are passed over.
        if (owner.GetDamageHandler().TryAvoid(GetAiPosition(*c), c))
            break;
    }
}

std::int32_t CEnemyBrain::Update()
{
    // Without scheme groups ClearScheme could not leave the calm state, so the search would be
    // pointless and is skipped.
    if (IsCalm() && (senseFlags_ & 0x80u) && !GetDefinition()->GetSchemeGroups().empty()) {
        if (RunTargetChecks())
            return 0;
    }
    if (!IsCalm() && (GetOwner()->GetKindFlags() & KIND_AVOIDS))
        AvoidAttacks();
    return CAiBrain::Update();
}

void CEnemyBrain::ClearScheme(std::int32_t notify)
{
    // The base runs first, so the old queue and target are gone before the state changes.
    CAimlBrain::ClearScheme(notify);
    // The calm test makes the notice play once per change to alert, not on later clears while
    // already alert.
    if (notify == 0 || !IsCalm() || GetDefinition()->GetSchemeGroups().empty())
        return;
    if (ShowsNotice()) {
        StartCharacterEffect(*GetOwner(), 679, 1.0f, false);
        PlaySe(kSeEnemyNotice);
    }
    SetCalm(false);
}

void CEnemyBrain::Suspend(const std::string& motionName, const HolderEntry& holder)
{
    CAimlBrain::Suspend(motionName, holder);
    // Counters and chase start over after a suspension; the assigned target is left as it is.
    searchCounter_ = 0;
    scanCounter_ = 0;
    chase_ = CharacterEntry();
    chaseCounter_ = 0;
}

// ---- making brains

BrainRef CreateAimlBrain(CCharacter* character, const std::string& name)
{
    return BrainRef(new CAimlBrain(character, name));
}

void GetEnemyDelayBounds(const CEnemyRecord& record, std::int32_t& low, std::int32_t& high)
{
    // One negative value discards both: 5 and -1 on a record with neither flag give 0 to 45.
    if (record.counterRangeMin >= 0 && record.counterRangeMax >= 0) {
        low = record.counterRangeMin;
        high = record.counterRangeMax;
    } else if (record.flags & kEnemyBoss) {
        low = 0;
        high = 0;
    } else if (record.flags & kEnemyRank2) {
        low = 0;
        high = 30;
    } else {
        low = 0;
        high = 45;
    }
}

BrainRef CreateEnemyBrain(CCharacter* enemy, const CEnemyRecord& spawn)
{
    if (spawn.GetAiFileName().empty())
        return BrainRef();
    // The kind's shared definition copied, then the spawn record's own loaded over the copy.
    AimlRef definition(new CAiml(*FindMobAiDefinition(spawn)));
    // Loading changes the definition, so it works on the copy; otherwise one spawn's settings
    // would reach the other enemies of its kind. The move motions are set up afterwards, from the
    // merged result.
    definition->Load(spawn.GetAiFileName());
    definition->SetupMoveMotions();
    auto* brain = new CEnemyBrain(enemy, definition, spawn.hearingRange, spawn.sightRange, spawn.viewAngle,
                                  spawn.strayRange, spawn.flags);
    std::int32_t low = 0;
    std::int32_t high = 0;
    GetEnemyDelayBounds(spawn, low, high);
    brain->SetDelayBounds(low, high);
    BrainRef ref(brain);
    // Starting calm makes the first find go through the change to alert, with its notice.
    brain->SetCalm(true);
    return ref;
}

} // namespace thv
