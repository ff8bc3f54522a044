/*
 * Keeps an object's velocity, gravity and last move, and limits how fast it falls. SetVelocity,
 * SetVelocityScaled and ApplyGravity end in LimitFall; ScaleVelocity, SetMaxFallSpeed and writes
 * through GetVelocity's reference do not, so y may exceed the limit until the next limited call.
 */
#include "game/world/combat/motion_state.h"

namespace thv {

CMotionPhysics::CMotionPhysics(float baseGravity, float maxFallSpeed)
    : maxFallSpeed_(maxFallSpeed), baseGravity_(baseGravity), gravity_(baseGravity)
{
}

float CMotionPhysics::GetBaseGravity() const { return baseGravity_; }
// The gravity in force stays unchanged until Reset copies the new base into it.
void CMotionPhysics::SetBaseGravity(float gravity) { baseGravity_ = gravity; }
float CMotionPhysics::GetGravity() const { return gravity_; }
void CMotionPhysics::SetGravity(float gravity) { gravity_ = gravity; }
float CMotionPhysics::GetMaxFallSpeed() const { return maxFallSpeed_; }
void CMotionPhysics::SetMaxFallSpeed(float speed) { maxFallSpeed_ = speed; }
D3DXVECTOR3& CMotionPhysics::GetVelocity() { return velocity_; }
D3DXVECTOR3& CMotionPhysics::GetLastMove() { return lastMove_; }
void CMotionPhysics::SetLastMove(const D3DXVECTOR3& move) { lastMove_ = move; }

void CMotionPhysics::LimitFall()
{
    if (velocity_.y < -maxFallSpeed_)
        velocity_.y = -maxFallSpeed_;
}

void CMotionPhysics::SetVelocity(const D3DXVECTOR3& v)
{
    velocity_ = v;
    LimitFall();
}

void CMotionPhysics::Reset()
{
    lastMove_ = D3DXVECTOR3(0, 0, 0);
    velocity_ = D3DXVECTOR3(0, 0, 0);
    gravity_ = baseGravity_;
}

void CMotionPhysics::SetVelocityScaled(const D3DXVECTOR3& v, float s) { SetVelocity(v * s); }

void CMotionPhysics::ScaleVelocity(const D3DXVECTOR3& factor)
{
    velocity_.x *= factor.x;
    velocity_.y *= factor.y;
    velocity_.z *= factor.z;
}

void CMotionPhysics::ApplyGravity()
{
    // With gravity -0.02 and a limit of 0.5, a y of -0.49 becomes -0.51 and is raised to -0.5.
    velocity_.y += gravity_;
    LimitFall();
}

} // namespace thv
