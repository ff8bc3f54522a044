#pragma once
// The base of everything placed in a map: CGameObject (the sphere attachments and a registered
// handle to itself) and CWorldObject (active and hold flags, transform node, reference node,
// visual, motion physics and the current and previous motion states).
//
// Movement model: during a frame, commands, physics and scripts add to the pending displacement
// of the current motion state; the scene's movement pass collides a copy against the map and
// stores it with SetMotionState; ApplyMove then moves the position and the node. The position is
// the centre of the collision sphere, one radius above the feet; the node stands at the feet.
#include <cstdint>

#include "framework/core/ref_object.h"
#include "framework/scene/transform_node.h"
#include "game/world/combat/motion_state.h"
#include "game/world/geography/geography.h"
#include "game/world/visual/sphere.h"
#include "game/world/visual/visual.h"
#include "platform/d3dx/d3dx_math.h"

namespace bren {
class CEffectManager;
}

namespace thv {

using bren::CEffectManager;
class CGeographySet;
class CHit;
struct CAttackHitRecord;

class CGameObject {
public:
    CGameObject();
    CGameObject(const CGameObject&) = delete;
    CGameObject& operator=(const CGameObject&) = delete;
    // Empties every registered handle to this object first.
    virtual ~CGameObject();

    // The "head" and "focus" sphere attachments of the visual, for this object.
    virtual D3DXVECTOR3& GetFirstSphereCentre(D3DXVECTOR3& out) = 0;
    virtual float GetFirstSphereRadius() = 0;
    virtual D3DXVECTOR3& GetSecondSphereCentre(D3DXVECTOR3& out) = 0;
    virtual float GetSecondSphereRadius() = 0;
    // The side (team) a hit made by this object records; -1 for objects that take no side.
    virtual std::int32_t GetSide() const;

    // A registered handle to this object: it reads empty once the object is destroyed.
    bren::ref_entry<CGameObject> GetSelf() { return MakeSelfEntry(this); }
    // A new hit of this object made from the record (an effect's "AddHit" through its bound
    // object); empty when the object makes none, as plain objects do.
    virtual bren::ref_object<CHit> CreateHit(const CAttackHitRecord& record);

protected:
    // Empties every registered handle to this object now (a destructor calls it first, so no
    // holder reaches a half-destroyed object); later calls do nothing more.
    void ClearSelfHandles();
    // A registered handle of a derived type, cleared with the others.
    template <class T>
    bren::ref_entry<T> MakeSelfEntry(T* self)
    {
        return bren::ref_entry<T>(bren::ref_object<T>(self, false), registry_);
    }

private:
    bren::ref_registry* registry_;
    // Holds the registry block while the object lives.
    bren::ref_object<CGameObject> registryHold_;
};

// Gravity and maximum fall speed of the motion physics every world object starts with.
inline constexpr float kWorldBaseGravity = -1.0f;
inline constexpr float kWorldMaxFallSpeed = 3.4028235e38f;

class CWorldObject : public CGameObject, public ISphereOwner, public CGeographyMover {
public:
    // Radius 0, placed at the origin facing +Z.
    CWorldObject();
    ~CWorldObject() override;

    virtual bool IsActive() const;
    virtual void Deactivate();
    virtual void Step() = 0;
    virtual const bren::TransformNodeRef& GetNode() const;
    virtual const bren::TransformNodeRef& GetReferenceNode() const;
    // -1 and above: the visual's node of that index (the null-handle exception without a
    // visual); -2: the object's node; below -2: the reference node.
    virtual bren::TransformNodeRef GetAttachNode(std::int32_t index);
    // The game's effect manager (null before start-up made it); characters answer their scene's.
    virtual CEffectManager* GetEffectManager();
    // False here; characters probe their scene's ground below the record's next position.
    virtual bool ProbeGround(CMotionState& probe);
    virtual const bren::ref_object<CMotionPhysics>& GetPhysics() const;
    virtual void SetPhysics(const bren::ref_object<CMotionPhysics>& physics);
    virtual const VisualRef& GetVisual() const;
    // Unbinds the old visual and binds the new one; an empty handle throws the null-handle
    // exception.
    virtual void SetVisual(const VisualRef& visual);
    virtual void SetHold(bool hold);
    virtual bool IsHold() const;
    // true: the current state; false: the previous one.
    virtual CMotionState& GetMotionState(bool current);
    // The current state becomes the previous one and src the current one, keeping the current
    // collision flags (the low 16 bits of the flag word); answers the current state.
    virtual CMotionState& SetMotionState(const CMotionState& src);
    virtual float GetRadius() const;
    // position += displacement, displacement cleared; the node goes to the feet.
    virtual void ApplyMove();
    // Puts the feet at `feet` facing `direction`; the previous state becomes equal to the
    // current one (with collision flags 0). A pending displacement is applied, not dropped.
    virtual void Place(const D3DXVECTOR3& feet, const D3DXVECTOR3& direction);
    D3DXVECTOR3& GetFirstSphereCentre(D3DXVECTOR3& out) override;
    float GetFirstSphereRadius() override;
    D3DXVECTOR3& GetSecondSphereCentre(D3DXVECTOR3& out) override;
    float GetSecondSphereRadius() override;
    // position + displacement.
    virtual D3DXVECTOR3& GetNextPosition(D3DXVECTOR3& out);
    // The next position lowered by the radius.
    virtual D3DXVECTOR3& GetNextFeet(D3DXVECTOR3& out);
    // Adds what makes the next feet position the target.
    virtual void MoveFeetTo(const D3DXVECTOR3& target);
    // The node's local Z axis, normalised.
    virtual D3DXVECTOR3& GetDirection(D3DXVECTOR3& out);
    // Faces dir with +Y up, in the parent's space (rounded first in rounding mode).
    virtual void SetDirection(const D3DXVECTOR3& dir);
    // v turned by the node's world orientation, added to the displacement.
    virtual void AddLocalMove(const D3DXVECTOR3& v);
    virtual void AddMove(const D3DXVECTOR3& v);
    virtual D3DXVECTOR3& GetMove(D3DXVECTOR3& out);
    // A turn about axis in the node's own frame; the axes (0,1,0), (1,0,0) and (0,0,1), compared
    // exactly, take the plain axis matrices.
    virtual void Rotate(float angle, const D3DXVECTOR3& axis);
    // Turns the node toward point, given in the reference node's space; nothing without one.
    virtual void LookAt(const D3DXVECTOR3& point);
    virtual void SetReferenceNode(const bren::TransformNodeRef& node);
    virtual void SetRadius(float radius);

    // The visual's bone spheres: drop tracking, start tracking, and resolve the movement since
    // the start against the geometry (pushing the object back on contact).
    void ResetBoneSpheres();
    void BeginBoneSpheres();
    void ResolveBoneSpheres(CGeographySet& geography);

    // Reads of the current state.
    const D3DXVECTOR3& GetPosition() const { return current_->position; }
    D3DXVECTOR3 GetNextPosition() const { return current_->GetNextPosition(); }
    D3DXVECTOR3 GetNextFeet() const;
    D3DXVECTOR3 GetDirection();

    // A registered handle to this world object: it reads empty once the object is destroyed.
    bren::ref_entry<CWorldObject> GetWorldSelf() { return MakeSelfEntry(this); }

    // ISphereOwner.
    D3DXVECTOR3 GetPendingMove() override;
    D3DXVECTOR3 GetNextFootPosition() override;
    bren::CTransformNode* GetNode(std::int32_t index) override;
    bren::CSphereSweep& GetMoveRecord() override;
    bren::CTransformNode* GetBaseNode() override;
    D3DXVECTOR3 GetVisualScale() override;

    // CGeographyMover: the geography set's movement pass reads and stores the motion states.
    const bren::CSphereSweep& GetMoveRecord(bool current) override;
    const bren::CSphereSweep& SetMoveRecord(const bren::CSphereSweep& record) override;
    float GetRadius() override;

private:
    bool active_ = true;
    bool hold_ = false;

protected:
    // A character's push weight and pass-through flag (CCharacter's), here in the line of the
    // motion state and the visual: push-apart reads all four of every character each frame.
    std::uint8_t pushWeight_ = 128;
    bool pushPassThrough_ = false;

private:
    // The motion state and the visual side by side: the scene's passes read both of every
    // character each frame.
    bren::ref_object<CMotionState> current_;
    VisualRef visual_;
    bren::ref_object<CMotionState> previous_;
    bren::TransformNodeRef node_;
    bren::TransformNodeRef referenceNode_;
    bren::ref_object<CMotionPhysics> physics_;
};

using WorldObjectRef = bren::ref_object<CWorldObject>;
using WorldObjectEntry = bren::ref_entry<CWorldObject>;

} // namespace thv
