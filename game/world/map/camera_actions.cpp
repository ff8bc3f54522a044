/*
 * Implements the timed actions a camera steps and the maker functions that create them. A maker
 * builds an action and hands it to the camera, whose AddAction starts it at once, so the starting
 * value of a move, angle or bank change is read then and not at the first step. Each step of a
 * ramp action advances its ramp, reads the ramp's value and writes a blend of start and goal,
 * overwriting what was there. Two actions on the same node therefore don't add up: the one stepped
 * later wins. The blur and the trace count their frames without a ramp.
 */
#include "game/world/map/camera_actions.h"

#include <cmath>

#include "game/world/map/scene.h"

namespace thv {

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kDefaultViewAngle = 60.0f;

D3DXVECTOR3 Lerp(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float t) { return a + (b - a) * t; }

// The handle is taken before the action joins the list, so the list and the caller share one
// object.
CameraActionRef Add(CCameraBase& camera, CCameraAction* action)
{
    CameraActionRef ref(action);
    camera.AddAction(ref);
    return ref;
}

} // namespace

// ---- ramps

bool CLinearRamp::Step()
{
    // Frames of 0 or less land here at once: the end value, done.
    if (counter_ >= frames_) {
        // Brings the counter to frames_ even when that is negative: IsDone tests for equality, so
        // with frames of -3 a counter left at 0 would never count as done.
        counter_ = frames_;
        value_ = to_;
        return false;
    }
    ++counter_;
    // From 0 to 1 over 4 frames the steps give 0.25, 0.5, 0.75 and 1. The fourth still returns
    // true although IsDone already holds.
    value_ = from_ + (to_ - from_) * static_cast<float>(counter_) / static_cast<float>(frames_);
    return true;
}

void CLinearRamp::Reset()
{
    counter_ = 0;
    value_ = from_;
}

CCosineRamp::CCosineRamp(std::int32_t frames)
    : step_(frames > 0 ? kPi / static_cast<float>(frames) : 0.0f), frames_(frames)
{
}

bool CCosineRamp::Step()
{
    // Stops at frames_, so further steps after the end keep the final value.
    counter_ = counter_ + 1 < frames_ ? counter_ + 1 : frames_;
    return counter_ != frames_;
}

float CCosineRamp::Value() const
{
    // No frames: cos(0 x pi / 0) would be NaN; such a ramp is at its end.
    if (frames_ <= 0)
        return 1.0f;
    // With 4 frames the steps give about 0.15, 0.5, 0.85 and 1.
    return 1.0f - (std::cos(static_cast<float>(counter_) * step_) + 1.0f) * 0.5f;
}

// ---- actions

CCameraRampAction::CCameraRampAction(std::int32_t frames, bool smooth)
    : ramp_(smooth ? static_cast<CRamp*>(new CCosineRamp(frames)) : new CLinearRamp(0.0f, 1.0f, frames))
{
}

// The ramp's result is dropped on purpose; derived actions ask IsDone after this call. A linear
// ramp's Step returns true on its last frame, so relying on it would end the action one frame
// late.
void CCameraRampAction::Step(CCameraBase&) { ramp_->Step(); }

CCameraMoveAction::CCameraMoveAction(const bren::TransformNodeRef& node, const D3DXVECTOR3& goal, std::int32_t frames,
                                     bool smooth)
    : CCameraRampAction(frames, smooth), node_(node), goal_(goal)
{
}

void CCameraMoveAction::Start(CCameraBase&)
{
    if (!node_.empty())
        start_ = GetNodeWorldPosition(*node_);
}

void CCameraMoveAction::Step(CCameraBase& camera)
{
    if (node_.empty()) {
        Finish();
        return;
    }
    CCameraRampAction::Step(camera);
    // Blends from the stored start and not from the node's present place, so rounding doesn't
    // build up and the last step lands on the goal.
    SetNodeWorldPosition(*node_, Lerp(start_, goal_, ramp_->Value()));
    if (ramp_->IsDone())
        Finish();
}

// A looping path gets the linear ramp, since the cosine one would slow down at the start and end
// of every lap.
CCameraSplineAction::CCameraSplineAction(const bren::TransformNodeRef& node, const std::vector<float>& coordinates,
                                         std::int32_t frames, bool loop, std::int32_t count)
    : CCameraRampAction(frames, !loop), node_(node), loop_(loop), count_(count)
{
    // Written as i + 2 < size because size() - 2 would wrap around for an empty list. Seven values
    // give two points.
    for (std::size_t i = 0; i + 2 < coordinates.size(); i += 3)
        path_.AddPoint(D3DXVECTOR3(coordinates[i], coordinates[i + 1], coordinates[i + 2]));
    path_.Build(loop);
}

void CCameraSplineAction::Step(CCameraBase& camera)
{
    // Too few points for its kind of path: nothing to follow.
    if (node_.empty() || !path_.IsBuilt()) {
        Finish();
        return;
    }
    CCameraRampAction::Step(camera);
    SetNodeWorldPosition(*node_, path_.Evaluate(ramp_->Value()));
    if (!ramp_->IsDone())
        return;
    if (!loop_) {
        Finish();
        return;
    }
    // One lap done: another unless the count has run out.
    if (count_ != -1 && --count_ <= 0) {
        Finish();
        return;
    }
    // The node isn't moved here; the next step writes the place for the first frame of the new
    // lap.
    ramp_->Reset();
}

CCameraFovAction::CCameraFovAction(float goalDegrees, std::int32_t frames, bool smooth)
    : CCameraRampAction(frames, smooth), goal_(goalDegrees)
{
}

void CCameraFovAction::Start(CCameraBase& camera) { start_ = camera.GetFov(); }

void CCameraFovAction::Step(CCameraBase& camera)
{
    CCameraRampAction::Step(camera);
    camera.SetFov(start_ + ramp_->Value() * (goal_ - start_));
    if (ramp_->IsDone())
        Finish();
}

CCameraBankAction::CCameraBankAction(float goalRadians, std::int32_t frames, bool smooth)
    : CCameraRampAction(frames, smooth), goal_(goalRadians)
{
}

void CCameraBankAction::Start(CCameraBase& camera) { start_ = camera.GetBank(); }

void CCameraBankAction::Step(CCameraBase& camera)
{
    CCameraRampAction::Step(camera);
    camera.SetBank(start_ + ramp_->Value() * (goal_ - start_));
    if (ramp_->IsDone())
        Finish();
}

CCameraBlurAction::CCameraBlurAction(std::int32_t delay, const BlurRequestRef& request) : fade_(request, delay) {}

void CCameraBlurAction::Start(CCameraBase& camera)
{
    // Without an effect target nothing is added, but the fade still runs, so the action ends as
    // usual.
    if (!camera.GetEffectTarget().empty())
        camera.GetEffectTarget()->Add(fade_.GetRequest());
}

void CCameraBlurAction::Step(CCameraBase&)
{
    if (fade_.Step())
        Finish();
}

CCameraTraceAction::CCameraTraceAction(const WorldObjectEntry& entity, std::int32_t nodeIndex, std::int32_t frames,
                                       bool focus, float factor)
    : entity_(entity), nodeIndex_(nodeIndex), frames_(frames), focus_(focus), factor_(factor)
{
}

void CCameraTraceAction::Step(CCameraBase& camera)
{
    // A trace of n frames pulls on n steps and ends on the next; one of 0 frames never pulls.
    if (frames_ <= 0 || entity_.empty()) {
        Finish();
        return;
    }
    --frames_;
    // Looked up again every step, so the pull follows a node that moves.
    const bren::TransformNodeRef toward = entity_->GetAttachNode(nodeIndex_);
    if (toward.empty()) {
        Finish();
        return;
    }
    bren::CTransformNode& moved = focus_ ? *camera.GetTargetNode() : *camera.GetEyeNode();
    const D3DXVECTOR3 p = GetNodeWorldPosition(moved);
    const D3DXVECTOR3 q = GetNodeWorldPosition(*toward);
    // Closes a fixed share of the remaining gap: with a factor of 0.25, 10 units become 7.5, then
    // 5.625. A factor below 1 only approaches the node, and 1 jumps onto it.
    SetNodeWorldPosition(moved, p + (q - p) * factor_);
}

// ---- makers

CameraActionRef MoveEyeTo(CCameraBase& camera, const D3DXVECTOR3& goal, std::int32_t frames, bool smooth)
{
    return Add(camera, new CCameraMoveAction(camera.GetEyeNode(), goal, frames, smooth));
}

CameraActionRef MoveFocusTo(CCameraBase& camera, const D3DXVECTOR3& goal, std::int32_t frames, bool smooth)
{
    return Add(camera, new CCameraMoveAction(camera.GetTargetNode(), goal, frames, smooth));
}

CameraActionRef SplineEye(CCameraBase& camera, const std::vector<float>& coordinates, std::int32_t frames, bool loop,
                          std::int32_t count)
{
    return Add(camera, new CCameraSplineAction(camera.GetEyeNode(), coordinates, frames, loop, count));
}

CameraActionRef SplineFocus(CCameraBase& camera, const std::vector<float>& coordinates, std::int32_t frames, bool loop,
                            std::int32_t count)
{
    return Add(camera, new CCameraSplineAction(camera.GetTargetNode(), coordinates, frames, loop, count));
}

CameraActionRef SetFovTo(CCameraBase& camera, float degrees, std::int32_t frames, bool smooth)
{
    if (degrees < 0.0f) {
        // Only CGameCamera has a scene to ask, so another kind of camera gets the default angle.
        // The angle is settled here, and a later change of map doesn't alter a running action.
        auto* game = dynamic_cast<CGameCamera*>(&camera);
        CScene* scene = game ? game->GetScene() : nullptr;
        degrees = scene && !scene->GetMap().empty() ? scene->GetMap()->GetAngle() : kDefaultViewAngle;
    }
    return Add(camera, new CCameraFovAction(degrees, frames, smooth));
}

CameraActionRef SetBankTo(CCameraBase& camera, float degrees, std::int32_t frames, bool smooth)
{
    // The bank is kept in radians and isn't wrapped: going from 0 to 360 degrees makes a full
    // roll.
    return Add(camera, new CCameraBankAction(degrees * kDegreesToRadians, frames, smooth));
}

CameraActionRef Blur(CCameraBase& camera, std::int32_t delay, float scale, std::uint32_t colour, const float* centre)
{
    // Static, so the pointer passed on stays valid after this function returns.
    static const float kDefaultCentre[2] = {kBlurDefaultCentre, kBlurDefaultCentre};
    BlurRequestRef request(new CBlurRequest(scale, colour, centre ? centre : kDefaultCentre));
    return Add(camera, new CCameraBlurAction(delay, request));
}

CameraActionRef Trace(CCameraBase& camera, const WorldObjectEntry& entity, std::int32_t nodeIndex, std::int32_t frames,
                      bool focus, float factor)
{
    return Add(camera, new CCameraTraceAction(entity, nodeIndex, frames, focus, factor));
}

} // namespace thv
