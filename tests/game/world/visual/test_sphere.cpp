// Sphere positions and radii on an owner double, and the arm-and-resolve cycle of ext
// collisions with a sweep given by the test.
#include <gtest/gtest.h>

#include "framework/scene/transform_node.h"
#include "game/world/visual/sphere.h"

namespace {

using thv::CExtCollisionSphere;
using thv::CSphere;

// Returns a raw pointer to a new node; the owner double puts it into a node reference at once.
bren::CTransformNode* NewNode(const char* name)
{
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    return new bren::CTransformNode(name, identity, nullptr);
}

// A standing owner: move record centre (10, 0.8, 5), height 0.8, a limb node and a base node.
class OwnerDouble final : public thv::ISphereOwner {
public:
    OwnerDouble() : limb(NewNode("limb")), base(NewNode("base"))
    {
        record.position = D3DXVECTOR3(10, 0.8f, 5);
    }
    D3DXVECTOR3 GetPendingMove() override { return record.movement; }
    D3DXVECTOR3 GetNextFootPosition() override
    {
        // With no movement the foot is at (10, 0.8 - 0.8, 5) = (10, 0, 5). The pending movement is
        // already part of the result.
        return record.position + record.movement - D3DXVECTOR3(0, height, 0);
    }
    // Only index 3 has a node. The tests give a sphere 3 to hang it on the limb and -2 to measure
    // it from the foot.
    bren::CTransformNode* GetNode(std::int32_t index) override { return index == 3 ? limb.get() : nullptr; }
    bren::CSphereSweep& GetMoveRecord() override { return record; }
    bren::CTransformNode* GetBaseNode() override { return base.get(); }
    D3DXVECTOR3 GetVisualScale() override { return scale; }

    bren::CSphereSweep record;
    float height = 0.8f;
    D3DXVECTOR3 scale{2, 1, 1};
    bren::TransformNodeRef limb;
    bren::TransformNodeRef base;
};

// A face that only marks a result slot as set.
const bren::CollisionFace kFace{};

TEST(SphereTest, RadiusUsesTheVisualsXScale)
{
    OwnerDouble owner;
    // With 7 or 9 as the factor the radius would be 3.5 or 4.5; the expected 1.0 is 0.5 times the
    // x scale of 2. Without an owner the radius stays unscaled.
    owner.scale = D3DXVECTOR3(2, 7, 9);
    const CSphere sphere(-2, 0.5f, D3DXVECTOR3(0, 0, 0));
    EXPECT_FLOAT_EQ(sphere.GetRadius(nullptr), 0.5f);
    EXPECT_FLOAT_EQ(sphere.GetRadius(&owner), 1.0f);
}

TEST(SphereTest, FootRelativePositionCountsThePendingMoveTwice)
{
    OwnerDouble owner;
    const CSphere head(-2, 0.5f, D3DXVECTOR3(0, 1.5f, 0));
    D3DXVECTOR3 at = head.GetWorldPosition(owner);
    EXPECT_FLOAT_EQ(at.x, 10);
    EXPECT_FLOAT_EQ(at.y, 1.5f);
    EXPECT_FLOAT_EQ(at.z, 5);
    owner.record.movement = D3DXVECTOR3(0.1f, 0, 0);
    at = head.GetWorldPosition(owner);
    // The foot position already holds the movement and the sphere adds it again: 10 + 0.1 + 0.1 =
    // 10.2.
    EXPECT_FLOAT_EQ(at.x, 10.2f);
    EXPECT_FLOAT_EQ(at.y, 1.5f);
    EXPECT_FLOAT_EQ(at.z, 5);
}

TEST(SphereTest, NodeRelativePosition)
{
    OwnerDouble owner;
    owner.limb->SetPosition(1, 2, 3);
    owner.record.movement = D3DXVECTOR3(0, 0, 1);
    const CSphere sphere(3, 0.5f, D3DXVECTOR3(0, 1, 0));
    const D3DXVECTOR3 at = sphere.GetWorldPosition(owner);
    // Node, offset and pending movement add up, the movement once: (1, 2, 3) + (0, 1, 0) + (0, 0,
    // 1) = (1, 3, 4).
    EXPECT_FLOAT_EQ(at.x, 1);
    EXPECT_FLOAT_EQ(at.y, 3);
    EXPECT_FLOAT_EQ(at.z, 4);
}

TEST(SphereTest, ResolveWithoutMovementOrHitChangesNothing)
{
    OwnerDouble owner;
    owner.limb->SetPosition(1, 1, 1);
    CExtCollisionSphere sphere(3, 0.5f, D3DXVECTOR3(0, 0, 0));
    // Arm notes where the sphere is now; Resolve later sweeps from there to where the sphere has
    // got to. The limb stays put here, so the sweep runs with zero movement.
    sphere.Arm(owner);
    EXPECT_TRUE(sphere.armed);
    int sweeps = 0;
    sphere.Resolve(owner, 2.0f, [&](bren::CSphereSweep& query) {
        ++sweeps;
        EXPECT_EQ(query.movement, D3DXVECTOR3(0, 0, 0));
        EXPECT_FLOAT_EQ(query.radius, 1.0f);
        EXPECT_EQ(query.flags & 0x201u, 0x201u);
    });
    EXPECT_EQ(sweeps, 1);
    EXPECT_FALSE(sphere.armed);
    EXPECT_EQ(owner.record.position, D3DXVECTOR3(10, 0.8f, 5));
    D3DXVECTOR3 base;
    owner.base->GetWorldPosition(&base);
    EXPECT_EQ(base, D3DXVECTOR3(0, 0, 0));
    // A second resolve after one arm does nothing.
    sphere.Resolve(owner, 2.0f, [&](bren::CSphereSweep&) { ++sweeps; });
    // Resolve uses up the arming, so a second call does not reach the sweep.
    EXPECT_EQ(sweeps, 1);
}

TEST(SphereTest, BlockedSweepMovesTheOwnerBackButNeverUp)
{
    OwnerDouble owner;
    CExtCollisionSphere sphere(3, 0.5f, D3DXVECTOR3(0, 0, 0));
    sphere.Arm(owner);
    // The limb moves after Arm, which makes the wanted movement (2, 0, 0).
    owner.limb->SetPosition(2, 0, 0);
    owner.record.flags = 0x12345;
    sphere.Resolve(owner, 1.0f, [&](bren::CSphereSweep& query) {
        // Only the low 16 bits of the owner's flags go into the query: 0x12345 becomes 0x2345,
        // which holds both bits of 0x201 already.
        EXPECT_EQ(query.flags, 0x2345u | 0x201u);
        EXPECT_EQ(query.movement, D3DXVECTOR3(2, 0, 0));
        // Blocked half way and pushed upwards.
        query.movement = D3DXVECTOR3(1, 0.5f, 0);
        query.wallHit.face = &kFace;
    });
    // The owner is moved by what the sweep allowed minus what was wanted: 1 - 2 = -1, so x goes
    // from 10 to 9. The upward 0.5 is dropped, and the base node gets the same shift as the
    // record.
    EXPECT_FLOAT_EQ(owner.record.position.x, 9);
    EXPECT_FLOAT_EQ(owner.record.position.y, 0.8f);
    D3DXVECTOR3 base;
    owner.base->GetWorldPosition(&base);
    EXPECT_FLOAT_EQ(base.x, -1);
    EXPECT_FLOAT_EQ(base.y, 0);
    // The hit found by the sweep is passed on to the owner's own record; slots the sweep left
    // empty stay empty there.
    EXPECT_EQ(owner.record.wallHit.face, &kFace);
    EXPECT_FALSE(owner.record.ceilingHit.IsSet());
}

TEST(SphereTest, StandingOwnerIsNotMovedVertically)
{
    OwnerDouble owner;
    // A floor hit in the owner's record is what makes it count as standing.
    owner.record.floorHit.face = &kFace;
    CExtCollisionSphere sphere(3, 0.5f, D3DXVECTOR3(0, 0, 0));
    sphere.Arm(owner);
    owner.limb->SetPosition(0, 0, 2);
    sphere.Resolve(owner, 1.0f, [&](bren::CSphereSweep& query) {
        EXPECT_NE(query.flags & 0x40u, 0u);
        query.movement = D3DXVECTOR3(0, -1, 1);
        query.ceilingHit.face = &kFace;
    });
    // The sweep allowed (0, -1, 1) of the wanted (0, 0, 2), a difference of (0, -1, -1). The z
    // part is applied, 5 - 1 = 4, but the downward part is not, because the owner stands.
    EXPECT_FLOAT_EQ(owner.record.position.y, 0.8f);
    EXPECT_FLOAT_EQ(owner.record.position.z, 4);
    EXPECT_EQ(owner.record.ceilingHit.face, &kFace);
}

} // namespace
