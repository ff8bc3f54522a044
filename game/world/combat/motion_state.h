#pragma once
// The motion record of a world object and its gravity and inertia.
//
// A motion state is the collision query record itself: the scene's movement pass copies it,
// sweeps the copy against the map geometry (which shortens the displacement and fills the contact
// record) and stores the copy back. Field names in the sweep record: position, movement (the
// pending displacement), radius, flags (the collision flags), and the contacts wallHit, floorHit,
// ceilingHit (face and edge each), ground (ground face and second word), groundPoint and
// groundPlane (the ground attribute words).
#include "framework/scene/collision.h"
#include "platform/d3dx/d3dx_math.h"

namespace thv {

// Collision flags of a motion state (the geometry query reads them).
enum : DWORD {
    MOTION_NO_FLOORS = bren::SWEEP_NO_FLOORS,
    MOTION_NO_WALLS = bren::SWEEP_NO_WALLS,
    MOTION_NO_CEILINGS = bren::SWEEP_NO_CEILINGS,
    MOTION_FIND_GROUND = bren::SWEEP_FIND_GROUND,
};

class CMotionState : public bren::CSphereSweep {
public:
    CMotionState() = default;
    explicit CMotionState(const bren::CSphereSweep& sweep) : bren::CSphereSweep(sweep) {}

    // Floor face or floor edge set.
    bool IsOnGround() const { return floorHit.IsSet(); }
    // Ceiling face or ceiling edge set.
    bool TouchesCeiling() const { return ceilingHit.IsSet(); }
    // position + displacement.
    D3DXVECTOR3 GetNextPosition() const { return position + movement; }
};

// Gravity and inertia of a world object. Gravity is negative (downward), in world units per
// frame per frame; the velocity never falls faster than the maximum fall speed, while a rising
// velocity is never limited.
class CMotionPhysics {
public:
    CMotionPhysics(float baseGravity, float maxFallSpeed);
    virtual ~CMotionPhysics() = default;

    virtual float GetBaseGravity() const;
    virtual void SetBaseGravity(float gravity);
    virtual float GetGravity() const;
    virtual void SetGravity(float gravity);
    virtual float GetMaxFallSpeed() const;
    virtual void SetMaxFallSpeed(float speed);
    virtual D3DXVECTOR3& GetVelocity();
    // Stores v, then raises its y to -maximum fall speed when it is below that.
    virtual void SetVelocity(const D3DXVECTOR3& v);
    // The displacement that the scene's movement pass recorded for the object.
    virtual D3DXVECTOR3& GetLastMove();
    virtual void SetLastMove(const D3DXVECTOR3& move);
    // Zeroes the last move and the velocity; the gravity in force becomes the base gravity.
    virtual void Reset();
    // SetVelocity (v x s).
    virtual void SetVelocityScaled(const D3DXVECTOR3& v, float s);
    // Multiplies the velocity component by component.
    virtual void ScaleVelocity(const D3DXVECTOR3& factor);
    // Adds the gravity in force to the velocity's y, with SetVelocity's lower limit.
    virtual void ApplyGravity();

private:
    void LimitFall();

    float maxFallSpeed_;
    float baseGravity_;
    float gravity_;
    D3DXVECTOR3 velocity_{0, 0, 0};
    D3DXVECTOR3 lastMove_{0, 0, 0};
};

} // namespace thv
