/*
 * Walks a character along route points, one frame per Walk call. GivesWay may hold it first; then
 * Walk finds a route if route_ is empty, drops the front point once reached, starts the action's
 * motion and turns toward the aim. The two commands differ in the rate they hand over and in their
 * end: one stops at the last given point, the other after a number of walked frames. route_ and
 * blocker_ carry over between frames.
 */
#include "game/world/ai/route_commands.h"

#include <algorithm>

#include "game/data/enumerations.h"
#include "game/world/ai/action_command.h"
#include "game/world/ai/ai_brain.h"
#include "game/world/ai/ai_character.h"
#include "game/world/characters/character.h"
#include "game/world/map/map_points.h"

namespace thv {

namespace {

constexpr float kTraceRate = 0.125f;
// Give way within this many times the summed body radii.
constexpr float kGiveWayReach = 1.5f;

// Copies the caller's list once; clones then share that copy through the private constructors.
IdListRef Share(const std::vector<std::int32_t>& ids) { return IdListRef(new std::vector<std::int32_t>(ids)); }

} // namespace

std::int32_t SideFromName(const std::string& name) { return UnitSideFromName(name); }

bool BlocksWay(CCharacter& other, CCharacter& character)
{
    const D3DXVECTOR3 gap = GetAiPosition(character) - GetAiPosition(other);
    const D3DXVECTOR3 forward = GetForward(other);
    // A negative product means the character is behind the other one, which then does not block.
    // Exactly beside gives 0 and still counts.
    if (D3DXVec3Dot(&gap, &forward) < 0.0f)
        return false;
    // Compared squared, so no root is needed: radii of 1 and 1 give a reach of 3, and a squared
    // gap of up to 9 blocks.
    const float reach = kGiveWayReach * (other.GetRadius() + character.GetRadius());
    return D3DXVec3Dot(&gap, &gap) <= reach * reach;
}

bool CRouteWalkCommand::GivesWay(CCharacter& character, std::int32_t& motionChanged)
{
    if (sides_->empty())
        return false;
    // The known blocker is tested first, so the scene is searched again only once it has cleared
    // the way. It must be released before that search, or the check at the end would still find it
    // and hold the character.
    if (!blocker_.empty()) {
        if (BlocksWay(*blocker_, character))
            return true;
        blocker_.release();
    }
    if (CScene* scene = character.GetScene()) {
        for (const auto& [id, entity] : scene->GetEntities()) {
            auto* other = dynamic_cast<CCharacter*>(entity.get());
            if (!other || other == &character)
                continue;
            if (std::find(sides_->begin(), sides_->end(), other->GetSide()) == sides_->end())
                continue;
            if (BlocksWay(*other, character)) {
                blocker_ = other->GetCharacterSelf();
                break;
            }
        }
    }
    if (blocker_.empty())
        return false;
    // Set only on a change, so standing is not started anew for each further blocker.
    if (character.GetCurrentMotionName() != "stand") {
        character.SetMotion("stand", 0);
        motionChanged = kSchemeMotionChanged;
    }
    return true;
}

std::uint8_t CRouteWalkCommand::Walk(CAiBrain& brain, std::int32_t& motionChanged, float rate, bool arriveAtLast,
                                     bool& walked)
{
    walked = false;
    CCharacter& character = *brain.GetOwner();
    if (GivesWay(character, motionChanged))
        return SCHEME_RUNNING;
    const D3DXVECTOR3 P = GetAiPosition(character);
    // Empty at the start and again after the last point was dropped, so this search is also what
    // makes the trace command go round again.
    if (route_.empty()) {
        if (CScene* scene = character.GetScene())
            scene->FindRouteAlong(P, character.GetRouteLevel(), *points_, route_);
        if (route_.empty()) {
            character.SetMotion("stand", 0);
            motionChanged = kSchemeMotionChanged;
            return SCHEME_FAILED;
        }
    }
    // Both positions are copied before the front point is dropped. With a single point left, S
    // falls back to F, so there is still something to aim at.
    const D3DXVECTOR3 F = route_.front()->GetPosition();
    const D3DXVECTOR3 S = route_.size() >= 2 ? route_[1]->GetPosition() : F;
    const float r = character.GetRadius();
    const float dx = F.x - P.x;
    const float dz = F.z - P.z;
    D3DXVECTOR3 aim = F;
    // Reached when within the body radius, height ignored: radius 2 with dx 1 and dz 1 gives 2 <=
    // 4. The aim moves on to the next point in the same frame.
    if (dx * dx + dz * dz <= r * r) {
        // Tested before the drop and by id against the last given point, not by the length of the
        // route. The point stays in route_.
        if (arriveAtLast && !points_->empty() && route_.front()->GetId() == points_->back())
            return SCHEME_DONE;
        route_.pop_front();
        aim = S;
    }
    const std::string& motion = action_.empty() ? std::string() : action_->GetMotion();
    // Without an action or a motion name the current motion plays on.
    if (!motion.empty() && motion != character.GetCurrentMotionName()) {
        character.SetMotion(motion, 0);
        motionChanged = kSchemeMotionChanged;
    }
    brain.TurnToward(aim, rate, MOVE_CHASE);
    walked = true;
    return SCHEME_RUNNING;
}

// ---- route to

CRouteToCommand::CRouteToCommand(const AimlActionRef& action, const std::vector<std::int32_t>& points,
                                 const std::vector<std::int32_t>& sides, float speed)
    : CRouteToCommand(action, Share(points), Share(sides), speed)
{
}

SchemeCommandRef CRouteToCommand::Clone() const
{
    return SchemeCommandRef(new CRouteToCommand(action_, points_, sides_, speed_));
}

std::uint8_t CRouteToCommand::Update(CAiBrain& brain, std::int32_t& motionChanged)
{
    bool walked = false;
    // speed_ serves as the turn rate; walked is not needed here, as arrival ends the command.
    return Walk(brain, motionChanged, speed_, true, walked);
}

// ---- trace route

CTraceRouteCommand::CTraceRouteCommand(std::int32_t minFrames, std::int32_t maxFrames, const AimlActionRef& action,
                                       const std::vector<std::int32_t>& points, const std::vector<std::int32_t>& sides)
    : CRouteWalkCommand(action, Share(points), Share(sides)), minFrames_(minFrames), maxFrames_(maxFrames)
{
}

SchemeCommandRef CTraceRouteCommand::Clone() const
{
    // The count is drawn per clone, so runs differ in length. The clone keeps -1 for both bounds,
    // so clones are to be made from the prototype.
    return SchemeCommandRef(new CTraceRouteCommand(action_, points_, sides_, DrawCount(minFrames_, maxFrames_)));
}

std::uint8_t CTraceRouteCommand::Update(CAiBrain& brain, std::int32_t& motionChanged)
{
    bool walked = false;
    const std::uint8_t status = Walk(brain, motionChanged, kTraceRate, false, walked);
    // Frames spent giving way are not counted, and a failed route search is passed on. With 3
    // frames left, two walked frames answer running and the third is done.
    if (!walked)
        return status;
    return --framesLeft_ > 0 ? SCHEME_RUNNING : SCHEME_DONE;
}

} // namespace thv
