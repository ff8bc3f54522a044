/*
 * Each Update runs one frame of a command on the brain's owner and answers running until that
 * command's own end condition holds. The motion and turn commands use up their own members as they
 * run, and Clone copies the current values, so a fresh run needs a clone taken before the first
 * Update.
 */
#include "game/world/ai/basic_commands.h"

#include "framework/scene/maths.h"
#include "game/world/ai/ai_brain.h"
#include "game/world/ai/ai_character.h"
#include "game/world/characters/character.h"
#include "game/world/map/scene.h"

namespace thv {

std::uint8_t CAnimationCommand::Update(CAiBrain& brain, std::int32_t& motionChanged)
{
    CCharacter& character = *brain.GetOwner();
    // A filled motion_ means not started yet; clearing it sends later updates to the finish check
    // below. The change is reported even when the kept motion was left running.
    if (!motion_.empty()) {
        if (!(keep_ && character.GetCurrentMotionName() == motion_))
            character.SetMotion(motion_, 0);
        motionChanged = kSchemeMotionChanged;
        motion_.clear();
        return SCHEME_RUNNING;
    }
    const VisualRef& visual = character.GetVisual();
    return visual.empty() || visual->IsAnimationFinished() ? SCHEME_DONE : SCHEME_RUNNING;
}

std::uint8_t CLookCommand::Update(CAiBrain& brain, std::int32_t&)
{
    CCharacter& character = *brain.GetOwner();
    if (frames_ == kAtOnce) {
        character.TurnToTarget(point_);
        return SCHEME_DONE;
    }
    // 10000 marks a step not worked out yet. It is set once, before frames_ counts down: an angle
    // of 90 over 30 frames gives 3 a frame. Height is dropped so the turn stays level.
    if (step_ == 10000.0f) {
        D3DXVECTOR3 toward = point_ - GetAiPosition(character);
        toward.y = 0.0f;
        D3DXVECTOR3 direction;
        D3DXVec3Normalize(&direction, &toward);
        const D3DXVECTOR3 forward = GetForward(character);
        step_ = bren::Vec3Angle(&direction, &forward, true) / static_cast<float>(frames_);
    }
    character.Rotate(step_, D3DXVECTOR3(0.0f, 1.0f, 0.0f));
    return --frames_ > 0 ? SCHEME_RUNNING : SCHEME_DONE;
}

std::uint8_t CSetPosCommand::Update(CAiBrain& brain, std::int32_t&)
{
    CCharacter& character = *brain.GetOwner();
    const float radius = character.GetRadius();
    const D3DXVECTOR3 here = GetAiPosition(character);
    if (CScene* scene = character.GetScene()) {
        for (const auto& entry : scene->GetEntities()) {
            // The character is in the scene's list itself and would otherwise block its own move.
            if (entry.first == character.GetId() || entry.second.empty())
                continue;
            const D3DXVECTOR3 d = entry.second->GetPosition() - here;
            if (d.x * d.x + d.y * d.y + d.z * d.z < radius * radius)
                return SCHEME_RUNNING;
        }
    }
    D3DXVECTOR3 facing;
    character.GetDirection(facing);
    character.Place(point_, facing);
    return SCHEME_DONE;
}

std::uint8_t CMinimapCommand::Update(CAiBrain& brain, std::int32_t&)
{
    brain.GetOwner()->SetShownOnMinimap(show_ != 0);
    return SCHEME_DONE;
}

} // namespace thv
