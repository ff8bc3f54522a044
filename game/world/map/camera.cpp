/*
 * Moves an eye node and a target node through the scene and builds the view from them. Each update
 * of the game camera reads the focus, eases the target towards it, and places the eye at a
 * distance and elevation taken from the player's options, turned by the pad. Eye positions go
 * through PlaceEye, which sweeps against the scenery and writes the distance really reached back
 * into the state the next step starts from. Actions and shake are applied last, on top of the
 * placed nodes. Attach has to come first, as it puts both nodes under the scene's root.
 */
#include "game/world/map/camera.h"

#include <algorithm>
#include <cmath>

#include "framework/core/log.h"
#include "framework/core/saturate.h"
#include "framework/gfx/d3d8_device.h"
#include "framework/scene/maths.h"
#include "game/app/game_state.h"
#include "game/player/player.h"
#include "game/world/characters/character.h"
#include "game/world/geography/geography_set.h"
#include "game/world/map/camera_actions.h"
#include "game/world/map/scene.h"

namespace thv {

namespace {

constexpr std::uint16_t kRotateLeft = 0x200;
constexpr std::uint16_t kRotateRight = 0x400;
// One of these bits alone turns the camera; both together snap it behind the focus.
constexpr std::uint16_t kRotateBoth = kRotateLeft | kRotateRight;
// Game mode "multi": the camera stands further back.
constexpr std::uint8_t kMultiMode = 4;

D3DXVECTOR3 Normalized(const D3DXVECTOR3& v)
{
    D3DXVECTOR3 out;
    bren::Vec3Normalize(&out, &v);
    return out;
}

// The unit direction at elevation e above the horizontal direction h.
D3DXVECTOR3 Elevated(const D3DXVECTOR3& h, float e)
{
    const float c = bren::Cos(e);
    return D3DXVECTOR3(c * h.x, bren::Sin(e), c * h.z);
}

std::uint32_t BackBufferWidth()
{
    bren::CD3D8& d3d = bren::CD3D8::GetInstance();
    // Until the device has a builder, a 640 by 480 screen is assumed.
    return d3d.builder.empty() ? 640u : d3d.GetBackBufferWidth();
}

std::uint32_t BackBufferHeight()
{
    bren::CD3D8& d3d = bren::CD3D8::GetInstance();
    return d3d.builder.empty() ? 480u : d3d.GetBackBufferHeight();
}

std::uint32_t HistoryLengthOf(CPlayerBase* owner)
{
    return owner ? static_cast<std::uint32_t>(owner->GetInputDevice().GetHistoryLength()) : 2u;
}

} // namespace

float ShakeAmplitude(std::int32_t strength)
{
    static const float kAmplitudes[5] = {0.025f, 0.05f, 0.1f, 0.15f, 0.2f};
    // Strengths outside the table take its nearest end: -1 gives 0.025 and 7 gives 0.2.
    return kAmplitudes[std::clamp(strength, 0, 4)];
}

// The counter holds twice the frames, so 30 frames start it at 60. Doubling in 64 bits and then
// saturating keeps a huge frame count from wrapping negative.
CCameraShake::CCameraShake(std::int32_t strength, std::int32_t frames)
    : offset_(0.0f, ShakeAmplitude(strength), 0.0f), counter_(bren::SaturateToInt32(2 * static_cast<std::int64_t>(frames)))
{
}

// ---- CCameraBase

CCameraBase::CCameraBase()
    : eye_(bren::CreateTransformNode("camera", bren::IdentityMatrix())), target_(bren::CreateTransformNode("target", bren::IdentityMatrix()))
{
}

CCameraBase::~CCameraBase()
{
    // Actions dropped here do not get their End call; Detach is the place that gives it.
    actions_.clear();
    shake_.release();
}

// With countsDown false the camera applies the shake but does not tick it, so its count has to be
// moved on from outside.
void CCameraBase::SetShake(const CameraShakeRef& shake, bool countsDown)
{
    shake_ = shake;
    shakeCountsDown_ = countsDown;
}

const BlurListRef& CCameraBase::GetEffectTarget() const
{
    // Returned by reference, so the empty list has to outlive the call.
    static const BlurListRef none;
    return none;
}

void CCameraBase::Detach(CScene&)
{
    target_->Detach();
    eye_->Detach();
    // Ended from a copy: an action's end may touch the camera.
    std::list<CameraActionRef> ending;
    ending.swap(actions_);
    for (CameraActionRef& action : ending)
        action->End(*this);
    shake_.release();
}

void CCameraBase::AddAction(const CameraActionRef& action)
{
    // Listed before it starts, so Start already finds the action among the camera's own.
    actions_.push_back(action);
    action->Start(*this);
}

void CCameraBase::StepActionsAndShake()
{
    if (!actions_.empty())
        BeforeActions();
    for (auto it = actions_.begin(); it != actions_.end();) {
        // A copy keeps the action alive while it runs, whatever it does to the list.
        CameraActionRef action = *it;
        // An action that stops running during its Step is ended and removed only on the next call.
        if (action->IsRunning()) {
            action->Step(*this);
            ++it;
        } else {
            action->End(*this);
            it = actions_.erase(it);
        }
    }
    if (shake_.empty())
        return;
    if (!shake_->IsActive()) {
        shake_.release();
        return;
    }
    if (shakeCountsDown_)
        shake_->Tick();
    const D3DXVECTOR3 eyeOffset = shake_->GetEyeOffset();
    const D3DXVECTOR3 focusOffset = shake_->GetFocusOffset();
    // The offsets go on after the actions, so an action that places a node does not wipe the shake
    // out.
    eye_->OffsetPosition(eyeOffset.x, eyeOffset.y, eyeOffset.z);
    target_->OffsetPosition(focusOffset.x, focusOffset.y, focusOffset.z);
}

// ---- CGameCamera

CGameCamera::CGameCamera(CPlayerBase* owner, const BlurListRef& effectTarget, bool focusInput)
    : focusInput_(focusInput), input_(HistoryLengthOf(owner)), owner_(owner), effectTarget_(effectTarget)
{
    if (owner_)
        input_.Assign(owner_->GetInputDevice());
    const CCameraOptions options = GetOptions();
    distance_ = options.distance;
    elevation_ = options.elevation;
}

CCameraOptions CGameCamera::GetOptions() const
{
    // Without an owner: the values of the default settings.
    CCameraOptions options;
    if (!owner_)
        return options;
    const COptionSettings& settings = owner_->GetOptionSettings(0);
    options.distance = settings.cameraDistance;
    // In multi mode the distance grows by half: a setting of 4 becomes 6.
    if (owner_->GetGameMode() == kMultiMode)
        options.distance *= 1.5f;
    options.elevation = settings.cameraElevation;
    options.rotationAngle = settings.cameraRotationAngle;
    options.rotationInverse = settings.cameraRotationInverse;
    return options;
}

bren::CInputDevice& CGameCamera::GetInput()
{
    // With focusInput_ set, a character in focus steers the camera with its own device; any other
    // focus falls back to the camera's.
    if (!focusInput_ || focusEntity_.empty())
        return input_;
    if (auto* character = dynamic_cast<CCharacter*>(focusEntity_.get()))
        return character->GetInputDevice();
    return input_;
}

void CGameCamera::SetupProjection(std::uint32_t width, std::uint32_t height)
{
    // A zero height would divide by zero below. Returning early leaves projectedFov_ as it was, so
    // Update tries again while the two fields of view differ.
    if (!scene_ || scene_->GetMap().empty() || height == 0)
        return;
    const auto [nearClip, farClip] = scene_->GetMap()->GetClipRange(CGameState::GetInstance().viewRange);
    camera_.SetPerspectiveFovX(nearClip, farClip, fov_, static_cast<float>(width) / static_cast<float>(height));
    projectedFov_ = fov_;
}

// Rebuilds the view from the nodes as they stand, without reading input or stepping actions and
// shake.
void CGameCamera::RefreshView()
{
    D3DXVECTOR3 at;
    target_->GetWorldPosition(&at);
    eye_->LookAt(scene_ ? scene_->GetRoot().get() : nullptr, at, bren::CTransformNode::LookAtZ);
    if (std::fabs(bank_) > kCameraEpsilon)
        eye_->Rotate(D3DXVECTOR3(0.0f, 0.0f, 1.0f), bank_, true);
    camera_.SetTransform(eye_.get());
    SetupProjection(BackBufferWidth(), BackBufferHeight());
}

void CGameCamera::Attach(CScene& scene)
{
    // Both nodes go under the root before any world position is set, since those are converted
    // through the parent.
    scene.GetRoot()->AddChild(target_);
    scene.GetRoot()->AddChild(eye_);
    scene_ = &scene;
    fov_ = scene.GetMap().empty() ? 60.0f : scene.GetMap()->GetAngle();
    SetupProjection(BackBufferWidth(), BackBufferHeight());
    bank_ = 0.0f;
    focusPosition_ = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    focusDirection_ = D3DXVECTOR3(0.0f, 0.0f, 1.0f);
    ReadFocus();
    eye_->SetPosition(focusPosition_ + focusDirection_);
    target_->SetPosition(focusPosition_);
    // Needs the focus just read and the target just placed, because it measures from both.
    SnapBehind();
    input_.Clear();
}

void CGameCamera::ReadFocus()
{
    bren::CTransformNode* node = nullptr;
    // An entity wins over a plain node. With neither, the last position and direction stay, which
    // after Attach are the origin and +z.
    if (!focusEntity_.empty())
        node = focusEntity_->GetNode().get();
    else if (!focusNode_.empty())
        node = focusNode_.get();
    if (!node)
        return;
    focusPosition_ = bren::MatrixRow(node->GetLocalMatrix(), 3);
    focusDirection_ = node->GetLocalAxis(2);
}

void CGameCamera::Update()
{
    if (!focusInput_)
        input_.Poll(nullptr);
    ReadFocus();
    if (IsAuto()) {
        MoveTarget();
        const std::uint16_t pad = GetInput().GetPadWord();
        // A snap has already placed the eye, so following is left out for that update.
        if (!CheckSnap(pad))
            Follow(pad, GetOptions());
    }
    D3DXVECTOR3 at;
    target_->GetWorldPosition(&at);
    eye_->LookAt(scene_ ? scene_->GetRoot().get() : nullptr, at, bren::CTransformNode::LookAtZ);
    StepActionsAndShake();
    // LookAt sets the eye's direction anew each update, so the bank is turned in after it and does
    // not add up.
    if (std::fabs(bank_) > kCameraEpsilon)
        eye_->Rotate(D3DXVECTOR3(0.0f, 0.0f, 1.0f), bank_, true);
    camera_.SetTransform(eye_.get());
    // A field of view changed by an action or a script reaches the projection.
    if (scene_ && fov_ != projectedFov_)
        SetupProjection(BackBufferWidth(), BackBufferHeight());
}

void CGameCamera::MoveTarget()
{
    D3DXVECTOR3 f = focusPosition_;
    f.y += kFocusHeight;
    const D3DXVECTOR3 t = GetNodeWorldPosition(*target_);
    const D3DXVECTOR3 between = GetNodeWorldPosition(*eye_) - t;
    const float d = bren::Vec3Length(&between);
    // With the eye close, the target is raised by an amount running from kCloseLiftNear at
    // distance 1 to kCloseLiftFar at kCloseDistance; halfway between, it is the mean of the two.
    // The max holds nearer eyes at the first value.
    if (d < kCloseDistance)
        f.y += kCloseLiftNear + (std::max(d, 1.0f) - 1.0f) / (kCloseDistance - 1.0f) * (kCloseLiftFar - kCloseLiftNear);
    // Each axis closes its own share of the gap per update: a factor of 0.25 moves the target a
    // quarter of the way, 1 puts it on the focus.
    const D3DXVECTOR3 next(t.x + (f.x - t.x) * targetFollow_.x, t.y + (f.y - t.y) * targetFollow_.y,
                           t.z + (f.z - t.z) * targetFollow_.z);
    SetNodeWorldPosition(*target_, next);
}

bool CGameCamera::CheckSnap(std::uint16_t pad)
{
    if ((pad & kRotateBoth) != kRotateBoth) {
        snapLatch_ = false;
        return false;
    }
    // Holding both bits snaps once. Letting go of either one clears the latch and allows the next
    // snap.
    if (snapLatch_)
        return false;
    snapLatch_ = true;
    SnapBehind();
    return true;
}

void CGameCamera::SnapBehind()
{
    // Height is dropped before normalizing, so a tilted focus does not tilt the camera; the
    // elevation option alone sets that angle.
    D3DXVECTOR3 h(focusDirection_.x, 0.0f, focusDirection_.z);
    h = Normalized(h);
    const CCameraOptions options = GetOptions();
    distance_ = options.distance;
    elevation_ = options.elevation;
    PlaceEye(GetNodeWorldPosition(*target_) + Elevated(h, elevation_) * distance_);
}

void CGameCamera::EaseDistance(const CCameraOptions& options)
{
    // Closes a fixed share of the gap on each call, so the distance nears the option without a
    // jump.
    distance_ += (options.distance - distance_) * kDistanceEasing;
}

void CGameCamera::EaseElevation(const CCameraOptions& options)
{
    elevation_ += (options.elevation - elevation_) * kElevationEasing;
}

void CGameCamera::Follow(std::uint16_t pad, const CCameraOptions& options)
{
    const D3DXVECTOR3 a = GetNodeWorldPosition(*eye_);
    const D3DXVECTOR3 b = GetNodeWorldPosition(*target_);
    // With both bits held the latch is already set by CheckSnap, so past this test exactly one
    // rotate bit is down.
    const bool rotating = !snapLatch_ && (pad & kRotateBoth) != 0;
    if (!rotating)
        EaseDistance(options);
    EaseElevation(options);

    D3DXVECTOR3 d = Normalized(a - b);
    // Eye and target on the same spot give no direction to follow, so +z is taken.
    if (std::fabs(d.x) <= kCameraEpsilon && std::fabs(d.y) <= kCameraEpsilon && std::fabs(d.z) <= kCameraEpsilon) {
        bren::WriteLog("CameraZ is Zero");
        d = D3DXVECTOR3(0.0f, 0.0f, 1.0f);
    }
    const D3DXVECTOR3 h = Normalized(D3DXVECTOR3(d.x, 0.0f, d.z));
    const D3DXVECTOR3 goal = Elevated(h, elevation_);
    // The blend runs along a straight line and is not made unit length again: halfway between
    // directions 60 degrees apart it is 0.87 long. PlaceEye stores that shorter distance, and the
    // easing brings it back.
    const D3DXVECTOR3 eased = d + (goal - d) * kDirectionEasing;
    PlaceEye(b + eased * distance_);
    if (!rotating)
        return;

    // Pull in a little, turn, and grow back only where the way is free.
    const float probe = distance_ * kRotationProbe;
    distance_ -= probe;
    const std::uint16_t turnBit = options.rotationInverse ? kRotateLeft : kRotateRight;
    // Right turns by the positive angle and left by the negative one; the inverse option swaps
    // them.
    const float angle = (pad & turnBit) ? options.rotationAngle : -options.rotationAngle;
    D3DXMATRIX turn;
    bren::MatrixRotationY(&turn, angle);
    D3DXVECTOR3 r;
    D3DXVec3TransformCoord(&r, &eased, &turn);
    // True means the sphere touched something even at the shorter distance, so the eye stays where
    // the sweep put it.
    if (PlaceEye(b + r * distance_))
        return;
    // PlaceEye has stored the length it reached, so the probe is added to that: from 10 with a
    // probe of 1, the eye is tried at 9 and then at 10.
    distance_ += probe;
    if (PlaceEye(b + r * distance_))
        return;
    // Reached only when both placements were free; the new distance shows from the next placing
    // on.
    EaseDistance(options);
}

bool CGameCamera::PlaceEye(const D3DXVECTOR3& goal)
{
    const D3DXVECTOR3 from = GetNodeWorldPosition(*target_);
    D3DXVECTOR3 end = goal;
    bool touched = false;
    if (scene_ && scene_->HasGeography()) {
        const bren::CSphereSweep sweep = scene_->GetGeography().SweepCamera(from, kSweepRadius, goal - from, false);
        // The sweep may have pushed its start out of a wall, so the end is taken from the record
        // and not from the target's position.
        end = sweep.position + sweep.movement;
        touched = sweep.wallHit.IsSet() || sweep.floorHit.IsSet() || sweep.ceilingHit.IsSet();
    }
    SetNodeWorldPosition(*eye_, end);
    const D3DXVECTOR3 between = end - from;
    // Callers find the real distance here, which is shorter than asked when scenery was in the
    // way.
    distance_ = bren::Vec3Length(&between);
    return touched;
}

// ---- free functions

D3DVIEWPORT8 MakeScreenViewport()
{
    D3DVIEWPORT8 v;
    v.X = 0;
    v.Y = 0;
    v.Width = BackBufferWidth();
    v.Height = BackBufferHeight();
    v.MinZ = 0.0f;
    v.MaxZ = 1.0f;
    return v;
}

void SetNodeWorldPosition(bren::CTransformNode& node, const D3DXVECTOR3& position)
{
    D3DXVECTOR3 local = position;
    if (bren::CTransformNode* parent = node.GetParent()) {
        // Without an inverse the world position is used unchanged. A parent moved to (10, 0, 0)
        // without rotation turns world (12, 0, 0) into local (2, 0, 0).
        if (const D3DXMATRIX* inverse = parent->GetInverseWorldMatrix())
            D3DXVec3TransformCoord(&local, &position, inverse);
    }
    node.SetPosition(local);
}

D3DXVECTOR3 GetNodeWorldPosition(bren::CTransformNode& node)
{
    D3DXVECTOR3 p;
    node.GetWorldPosition(&p);
    return p;
}

void SetEyePosition(CCameraBase& camera, const D3DXVECTOR3& position)
{
    SetNodeWorldPosition(*camera.GetEyeNode(), position);
    // Setting the position wipes the shake offset already added to the node, so it is put back on.
    if (!camera.GetShake().empty()) {
        const D3DXVECTOR3 o = camera.GetShake()->GetEyeOffset();
        camera.GetEyeNode()->OffsetPosition(o.x, o.y, o.z);
    }
}

void SetTargetPosition(CCameraBase& camera, const D3DXVECTOR3& position)
{
    SetNodeWorldPosition(*camera.GetTargetNode(), position);
    // As for the eye, but with the shake's focus offset.
    if (!camera.GetShake().empty()) {
        const D3DXVECTOR3 o = camera.GetShake()->GetFocusOffset();
        camera.GetTargetNode()->OffsetPosition(o.x, o.y, o.z);
    }
}

} // namespace thv
