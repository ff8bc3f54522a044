/*
 * Moves and places the objects of a map and ties them to a visual, a transform node and the
 * handles others hold to them. The geography pass reads the current motion state through
 * GetMoveRecord and stores its result with SetMoveRecord; ApplyMove then turns the pending
 * displacement into a new position and node placement. SetMotionState and Place also write the
 * previous state. The visual handle is filled by the constructor and SetVisual refuses an empty
 * one, which is why it is mostly used unchecked.
 */
#include "game/world/combat/world_object.h"

#include "game/world/visual/model_visual.h"

#include "framework/core/exception.h"
#include "framework/effect/effect_manager.h"
#include "framework/scene/maths.h"
#include "game/app/game_data.h"
#include "game/world/combat/hit.h"
#include "game/world/effects.h"
#include "game/world/geography/geography_set.h"

namespace thv {

namespace {

// The collision flags proper: the low half of the sweep record's flag word.
constexpr DWORD kCollisionFlagMask = 0xFFFFu;

D3DXMATRIX IdentityMatrix()
{
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

bool SameBits(const D3DXVECTOR3& v, float x, float y, float z)
{
    // Exact comparison: an axis that differs in any bit takes the axis-angle matrix.
    return v.x == x && v.y == y && v.z == z;
}

} // namespace

bren::ref_object<CHit> CGameObject::CreateHit(const CAttackHitRecord&) { return bren::ref_object<CHit>(); }

CGameObject::CGameObject() : registry_(bren::ref_registry::Create(this))
{
    registryHold_.reset(this, true, 1, false, registry_);
}

CGameObject::~CGameObject()
{
    // Handles count in the registry's block; emptying them first lets our release end it.
    ClearSelfHandles();
    registryHold_.release();
}

void CGameObject::ClearSelfHandles() { registry_->Destroy(); }

std::int32_t CGameObject::GetSide() const { return -1; }

// The radius is set before Place because Place lifts the position by it. Virtual calls made here,
// or by OnAttach on this object, reach CWorldObject's own versions, since the derived part does
// not exist yet.
CWorldObject::CWorldObject()
    : current_(new CMotionState()),
      visual_(new CModelVisual()),
      previous_(new CMotionState()),
      node_(bren::CreateTransformNode("bc", IdentityMatrix())),
      physics_(new CMotionPhysics(kWorldBaseGravity, kWorldMaxFallSpeed))
{
    visual_->OnAttach(*this);
    SetRadius(0.0f);
    Place(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1));
}

CWorldObject::~CWorldObject()
{
    // Runs first so that code reached through OnDetach already finds the self handles empty.
    ClearSelfHandles();
    // Ends what the visual started for this object (its effects, its shadow).
    if (visual_)
        visual_->OnDetach(*this);
    // Left to themselves the members would go in reverse order of declaration, both nodes before
    // the visual; here the visual is dropped while the nodes are still held.
    physics_.release();
    visual_.release();
    referenceNode_.release();
    node_.release();
    previous_.release();
    current_.release();
}

bool CWorldObject::IsActive() const { return active_; }
void CWorldObject::Deactivate() { active_ = false; }
const bren::TransformNodeRef& CWorldObject::GetNode() const { return node_; }
const bren::TransformNodeRef& CWorldObject::GetReferenceNode() const { return referenceNode_; }

bren::TransformNodeRef CWorldObject::GetAttachNode(std::int32_t index)
{
    if (index >= -1)
        return visual_->GetAttachNode(index);
    if (index == -2)
        return node_;
    return referenceNode_;
}

CEffectManager* CWorldObject::GetEffectManager() { return GetEffectManagerIfAny(); }
bool CWorldObject::ProbeGround(CMotionState&) { return false; }
const bren::ref_object<CMotionPhysics>& CWorldObject::GetPhysics() const { return physics_; }
void CWorldObject::SetPhysics(const bren::ref_object<CMotionPhysics>& physics) { physics_ = physics; }
const VisualRef& CWorldObject::GetVisual() const { return visual_; }

void CWorldObject::SetVisual(const VisualRef& visual)
{
    // Refused before anything changes, so the object never holds an unbound visual.
    if (visual.empty())
        throw bren::Common::CNullPointerException("null");
    // Going on with the same visual would detach it and finish the effects that follow its nodes.
    if (visual.get() == visual_.get())
        return;
    // Keeps the old visual alive past the assignment, because its root node is still needed to
    // find the effects that follow it.
    const VisualRef old = visual_;
    visual_->OnDetach(*this);
    visual_ = visual;
    visual_->OnAttach(*this);
    // What followed a node of the old visual has nothing of this object to follow now.
    if (CEffectManager* manager = GetEffectManager())
        if (const bren::TransformNodeRef& root = old->GetNode())
            FinishEffectsFollowing(*manager, *root);
}

void CWorldObject::SetHold(bool hold) { hold_ = hold; }
bool CWorldObject::IsHold() const { return hold_; }
// Through the pointer rather than the element check: the states are single objects, and the check
// reads their handles' blocks, a cache line each, on every frame's walks over the characters.
CMotionState& CWorldObject::GetMotionState(bool current)
{
    return current ? *current_.operator->() : *previous_.operator->();
}

// src must not be the state behind GetMotionState(false), which is overwritten before src is read.
// Current flags 0x00030005 and src flags 0x00040002 give 0x00040005: high half from src, low half
// kept.
CMotionState& CWorldObject::SetMotionState(const CMotionState& src)
{
    const DWORD flags = current_->flags & kCollisionFlagMask;
    *previous_ = *current_;
    *current_ = src;
    current_->flags = (src.flags & ~kCollisionFlagMask) | flags;
    return *current_;
}

float CWorldObject::GetRadius() const { return current_->radius; }

// With position (0, 1.5, 0), displacement (2, 0, 0) and radius 0.5, an upright node ends at (2, 1,
// 0). Clearing the displacement keeps a second call from applying it again.
void CWorldObject::ApplyMove()
{
    CMotionState& state = *current_;
    state.position += state.movement;
    state.movement = D3DXVECTOR3(0, 0, 0);
    if (node_) {
        node_->SetPosition(state.position);
        node_->Translate(0.0f, -state.radius, 0.0f, true);
    }
}

void CWorldObject::Place(const D3DXVECTOR3& feet, const D3DXVECTOR3& direction)
{
    CMotionState& state = *current_;
    const DWORD flags = state.flags & kCollisionFlagMask;
    state.position = D3DXVECTOR3(feet.x, feet.y + state.radius, feet.z);
    // The collision flags are masked out for the copy and put back after it: 0x00020003 leaves
    // 0x00020000 in the previous state and stays whole in the current one. The copy is made before
    // ApplyMove, so the previous state still holds a pending displacement apart from its position.
    state.flags &= ~kCollisionFlagMask;
    *previous_ = state;
    state.flags |= flags;
    SetDirection(direction);
    ApplyMove();
}

D3DXVECTOR3& CWorldObject::GetFirstSphereCentre(D3DXVECTOR3& out)
{
    out = visual_->GetHeadSphere()->GetWorldPosition(*this);
    return out;
}

float CWorldObject::GetFirstSphereRadius() { return visual_->GetHeadSphere()->GetRadius(this); }

D3DXVECTOR3& CWorldObject::GetSecondSphereCentre(D3DXVECTOR3& out)
{
    out = visual_->GetFocusSphere()->GetWorldPosition(*this);
    return out;
}

float CWorldObject::GetSecondSphereRadius() { return visual_->GetFocusSphere()->GetRadius(this); }

D3DXVECTOR3& CWorldObject::GetNextPosition(D3DXVECTOR3& out)
{
    out = current_->GetNextPosition();
    return out;
}

D3DXVECTOR3& CWorldObject::GetNextFeet(D3DXVECTOR3& out)
{
    GetNextPosition(out);
    out.y -= current_->radius;
    return out;
}

// Reads the state directly, whereas the overload with an out parameter goes through the virtual
// GetNextPosition and so follows an override.
D3DXVECTOR3 CWorldObject::GetNextFeet() const
{
    D3DXVECTOR3 out = current_->GetNextPosition();
    out.y -= current_->radius;
    return out;
}

// Measures from the next feet, so a displacement already pending is counted: with next feet (2, 0,
// 0) and target (5, 0, 0) it adds (3, 0, 0).
void CWorldObject::MoveFeetTo(const D3DXVECTOR3& target)
{
    D3DXVECTOR3 feet;
    GetNextFeet(feet);
    current_->movement += target - feet;
}

D3DXVECTOR3& CWorldObject::GetDirection(D3DXVECTOR3& out)
{
    const D3DXVECTOR3 axis = node_->GetLocalAxis(2);
    bren::Vec3Normalize(&out, &axis);
    return out;
}

D3DXVECTOR3 CWorldObject::GetDirection()
{
    D3DXVECTOR3 out;
    GetDirection(out);
    return out;
}

void CWorldObject::SetDirection(const D3DXVECTOR3& dir)
{
    D3DXVECTOR3 d = dir;
    if (bren::IsRoundingMode())
        bren::RoundVec3(&d);
    node_->SetOrientation(node_->GetParent(), d, D3DXVECTOR3(0, 1, 0));
}

// Transforms as a normal, so the node's position plays no part: a step of (0, 0, 2) on an unscaled
// node facing +X becomes (2, 0, 0).
void CWorldObject::AddLocalMove(const D3DXVECTOR3& v)
{
    D3DXVECTOR3 turned;
    bren::Vec3TransformNormal(&turned, &v, &node_->GetWorldMatrix());
    current_->movement += turned;
}

void CWorldObject::AddMove(const D3DXVECTOR3& v) { current_->movement += v; }

D3DXVECTOR3& CWorldObject::GetMove(D3DXVECTOR3& out)
{
    out = current_->movement;
    return out;
}

void CWorldObject::Rotate(float angle, const D3DXVECTOR3& axis)
{
    D3DXMATRIX m;
    if (SameBits(axis, 0, 1, 0))
        bren::MatrixRotationY(&m, angle);
    else if (SameBits(axis, 1, 0, 0))
        bren::MatrixRotationX(&m, angle);
    else if (SameBits(axis, 0, 0, 1))
        bren::MatrixRotationZ(&m, angle);
    else
        bren::MatrixRotationAxis(&m, &axis, angle);
    node_->MultiplyMatrix(m, true);
}

void CWorldObject::LookAt(const D3DXVECTOR3& point)
{
    if (referenceNode_.empty())
        return;
    D3DXVECTOR3 p = point;
    if (bren::IsRoundingMode())
        bren::RoundVec3(&p);
    node_->LookAt(referenceNode_.get(), p, bren::CTransformNode::LookAtY);
}

void CWorldObject::SetReferenceNode(const bren::TransformNodeRef& node) { referenceNode_ = node; }
// Neither position nor node follows: raising the radius from 0 to 0.5 at centre height 0 makes the
// feet read -0.5 until the object is placed again.
void CWorldObject::SetRadius(float radius) { current_->radius = radius; }

void CWorldObject::ResetBoneSpheres()
{
    for (auto& sphere : visual_->GetExtCollisions())
        sphere.armed = false;
}

void CWorldObject::BeginBoneSpheres()
{
    for (auto& sphere : visual_->GetExtCollisions())
        sphere.Arm(*this);
}

void CWorldObject::ResolveBoneSpheres(CGeographySet& geography)
{
    // Only the X scale is used, so a visual scaled (2, 1, 1) passes 2 to its spheres.
    const float scale = visual_->GetScale().x;
    for (auto& sphere : visual_->GetExtCollisions())
        sphere.Resolve(*this, geography, scale);
}

D3DXVECTOR3 CWorldObject::GetPendingMove() { return current_->movement; }
D3DXVECTOR3 CWorldObject::GetNextFootPosition() { return GetNextFeet(); }

bren::CTransformNode* CWorldObject::GetNode(std::int32_t index)
{
    // The sphere owner's form never throws: no visual means no node.
    if (index >= -1 && visual_.empty())
        return nullptr;
    // The handle is a temporary, so the raw pointer keeps nothing alive; it is good only while
    // something else holds the node.
    return GetAttachNode(index).get();
}

// Hands out the live current state: writes through it count at once and, unlike SetMoveRecord,
// leave the previous state alone.
bren::CSphereSweep& CWorldObject::GetMoveRecord() { return *current_; }
bren::CTransformNode* CWorldObject::GetBaseNode() { return node_.get(); }
const bren::CSphereSweep& CWorldObject::GetMoveRecord(bool current) { return GetMotionState(current); }

const bren::CSphereSweep& CWorldObject::SetMoveRecord(const bren::CSphereSweep& record)
{
    // The temporary copy lets record be the previous state itself, which SetMotionState would
    // otherwise overwrite before reading it.
    return SetMotionState(CMotionState(record));
}

// The cast selects the const overload; without it this method would call itself without end.
float CWorldObject::GetRadius() { return static_cast<const CWorldObject*>(this)->GetRadius(); }

D3DXVECTOR3 CWorldObject::GetVisualScale() { return visual_ ? visual_->GetScale() : D3DXVECTOR3(1, 1, 1); }

} // namespace thv
