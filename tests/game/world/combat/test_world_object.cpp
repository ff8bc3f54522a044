// World objects: placement, motion states, displacement, turning, physics, attach nodes, the
// visual binding, the registered self handle, and the collision-sphere cases on a real object.
#include "tests/support/rigged_visual.h"
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "framework/core/exception.h"
#include "framework/scene/maths.h"
#include "game/world/combat/world_object.h"
#include "tests/game/world/world_fixture.h"

namespace {

using thv::CMotionPhysics;
using thv::CMotionState;
using worldtest::ExpectNear;
using worldtest::NewNode;
using worldtest::TestObject;
using worldtest::WorldPosition;

// Exact comparison, without tolerance, and faces match by address. The ceiling hit is not part of
// it, so a test that cares about that must check it separately.
bool SameState(const CMotionState& a, const CMotionState& b)
{
    return a.position == b.position && a.movement == b.movement && a.radius == b.radius && a.flags == b.flags &&
           a.wallHit.face == b.wallHit.face && a.floorHit.face == b.floorHit.face &&
           a.ground.face == b.ground.face && a.groundPoint == b.groundPoint;
}

// Compares bytes, so a difference in the last bit of a float counts, and 0.0 differs from -0.0.
bool SameMatrix(const D3DXMATRIX& a, const D3DXMATRIX& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

// Only its address matters: a non-null face marks a hit. It has static lifetime, so motion states
// may keep pointing to it.
const bren::CollisionFace kFace{};

TEST(WorldObjectTest, NewObjectStandsAtTheOriginFacingPlusZ)
{
    TestObject o;
    EXPECT_TRUE(o.IsActive());
    EXPECT_FALSE(o.IsHold());
    ExpectNear(o.GetPosition(), 0, 0, 0);
    // With radius 0 the centre and the feet coincide.
    ExpectNear(o.GetNextFeet(), 0, 0, 0);
    EXPECT_EQ(o.GetRadius(), 0.0f);
    ExpectNear(o.GetDirection(), 0, 0, 1);
    EXPECT_TRUE(SameState(o.GetMotionState(true), o.GetMotionState(false)));
    EXPECT_EQ(o.GetNode()->GetName(), "bc");
    EXPECT_TRUE(o.GetReferenceNode().empty());
    ASSERT_FALSE(o.GetVisual().empty());
    EXPECT_EQ(o.GetPhysics()->GetBaseGravity(), -1.0f);
    // The largest finite float, so by default a fall has no practical limit.
    EXPECT_EQ(o.GetPhysics()->GetMaxFallSpeed(), 3.4028235e38f);
    o.Deactivate();
    EXPECT_FALSE(o.IsActive());
}

TEST(WorldObjectTest, PlaceRaisesTheCentreByTheRadiusAndPutsTheNodeAtTheFeet)
{
    TestObject o;
    o.SetRadius(0.6f);
    // Set before placing, to show below that the current state keeps its flags while the previous
    // one gets 0.
    o.GetMotionState(true).flags = 0x209;
    o.Place(D3DXVECTOR3(1, 0, 2), D3DXVECTOR3(1, 0, 0));
    // Feet at height 0 plus radius 0.6 put the centre at 0.6; the node goes back down to the feet.
    ExpectNear(o.GetPosition(), 1, 0.6f, 2);
    ExpectNear(WorldPosition(*o.GetNode()), 1, 0, 2);
    ExpectNear(o.GetDirection(), 1, 0, 0);
    // The previous state holds flags 0 and the same position; the current keeps its flags.
    EXPECT_EQ(o.GetMotionState(false).flags, 0u);
    EXPECT_EQ(o.GetMotionState(false).position, o.GetPosition());
    EXPECT_EQ(o.GetMotionState(true).flags, 0x209u);
}

// The move waiting from before is added to the new place: (1, 0, 0) + (0, 0, 3) = (1, 0, 3). The
// previous state keeps the point without the move.
TEST(WorldObjectTest, PlaceAppliesAPendingDisplacement)
{
    TestObject o;
    o.AddMove(D3DXVECTOR3(0, 0, 3));
    o.Place(D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(0, 0, 1));
    ExpectNear(o.GetPosition(), 1, 0, 3);
    ExpectNear(o.GetMotionState(false).position, 1, 0, 0);
}

TEST(WorldObjectTest, SetMotionStateKeepsTheCollisionFlags)
{
    TestObject o;
    o.GetMotionState(true).flags = 0x12;
    CMotionState src;
    src.position = D3DXVECTOR3(4, 5, 6);
    src.flags = 0x3FF;
    src.floorHit.face = &kFace;
    // Taken by value before the call, because the call overwrites the current state and shifts the
    // old one into the previous state.
    const CMotionState before = o.GetMotionState(true);
    CMotionState& current = o.SetMotionState(src);
    EXPECT_EQ(&current, &o.GetMotionState(true));
    // The flags in the source are ignored and the object's own 0x12 survives; position and hits
    // come from the source.
    EXPECT_EQ(current.flags, 0x12u);
    EXPECT_EQ(current.position, D3DXVECTOR3(4, 5, 6));
    EXPECT_TRUE(current.IsOnGround());
    EXPECT_TRUE(SameState(o.GetMotionState(false), before));
}

TEST(WorldObjectTest, DisplacementIsAppliedOnlyByApplyMove)
{
    TestObject o;
    o.SetRadius(0.5f);
    o.Place(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1));
    o.AddMove(D3DXVECTOR3(0, 1, 0));
    o.AddMove(D3DXVECTOR3(0, 1, 0));
    D3DXVECTOR3 next;
    // Both moves add up on the centre: 0.5 + 1 + 1 = 2.5, while the position itself stays at 0.5.
    ExpectNear(o.GetNextPosition(next), 0, 2.5f, 0);
    ExpectNear(o.GetPosition(), 0, 0.5f, 0);
    o.ApplyMove();
    ExpectNear(o.GetPosition(), 0, 2.5f, 0);
    D3DXVECTOR3 move;
    // Applying uses the move up, so a second call would not repeat it.
    EXPECT_EQ(o.GetMove(move), D3DXVECTOR3(0, 0, 0));
    ExpectNear(WorldPosition(*o.GetNode()), 0, 2, 0);
}

TEST(WorldObjectTest, MoveFeetToMakesTheNextFeetTheTarget)
{
    TestObject o;
    o.SetRadius(0.7f);
    o.Place(D3DXVECTOR3(3, 1, -2), D3DXVECTOR3(0, 0, 1));
    // A move already waiting must be allowed for. The feet stand at x = 3, so a plain -8 added to
    // the 0.25 would end at -4.75 instead of -5.
    o.AddMove(D3DXVECTOR3(0.25f, 0, 0));
    o.MoveFeetTo(D3DXVECTOR3(-5, 2, 8));
    ExpectNear(o.GetNextFeet(), -5, 2, 8);
}

TEST(WorldObjectTest, AddLocalMoveTurnsByTheNode)
{
    TestObject o;
    // Facing +X, the object's own forward axis is world X, so a local (0, 0, 2) becomes (2, 0, 0).
    o.Place(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0));
    o.AddLocalMove(D3DXVECTOR3(0, 0, 2));
    D3DXVECTOR3 move;
    ExpectNear(o.GetMove(move), 2, 0, 0);
}

TEST(WorldObjectTest, RotateComparesTheAxisExactly)
{
    const float angle = 0.7f;
    struct Case {
        D3DXVECTOR3 axis;
        int plain; // 0 X, 1 Y, 2 Z, -1 axis-angle
    } cases[] = {
        {{0, 1, 0}, 1},
        {{1, 0, 0}, 0},
        {{0, 0, 1}, 2},
        {{0, std::nextafter(1.0f, 2.0f), 0}, -1},
        {{0, 0.6f, 0.8f}, -1},
    };
    for (const Case& c : cases) {
        TestObject o;
        // Starts from identity so that the local matrix afterwards is the rotation alone and can
        // be matched byte for byte.
        o.GetNode()->SetMatrix([] {
            D3DXMATRIX m;
            D3DXMatrixIdentity(&m);
            return m;
        }());
        o.Rotate(angle, c.axis);
        D3DXMATRIX expected;
        if (c.plain == 0)
            bren::MatrixRotationX(&expected, angle);
        else if (c.plain == 1)
            bren::MatrixRotationY(&expected, angle);
        else if (c.plain == 2)
            bren::MatrixRotationZ(&expected, angle);
        else
            bren::MatrixRotationAxis(&expected, &c.axis, angle);
        // The near-unit Y axis gives almost the same matrix by either route, so only an exact
        // comparison can tell which one was taken.
        EXPECT_TRUE(SameMatrix(o.GetNode()->GetLocalMatrix(), expected)) << c.axis.x << "," << c.axis.y << "," << c.axis.z;
    }
}

TEST(WorldObjectTest, LookAtNeedsAReferenceNode)
{
    TestObject o;
    const D3DXMATRIX before = o.GetNode()->GetLocalMatrix();
    // Without a reference node the call leaves the matrix as it was.
    o.LookAt(D3DXVECTOR3(5, 0, 0));
    EXPECT_TRUE(SameMatrix(o.GetNode()->GetLocalMatrix(), before));

    o.SetReferenceNode(NewNode("ref"));
    o.LookAt(D3DXVECTOR3(5, 0, 0));
    EXPECT_FALSE(SameMatrix(o.GetNode()->GetLocalMatrix(), before));
}

TEST(MotionPhysicsTest, FallIsLimitedAndRiseIsNot)
{
    CMotionPhysics p(-1.0f, 20.0f);
    // Only the downward part is held: -50 becomes -20, while a rise of 500 below passes unchanged.
    p.SetVelocity(D3DXVECTOR3(0, -50, 0));
    EXPECT_EQ(p.GetVelocity(), D3DXVECTOR3(0, -20, 0));
    p.SetVelocity(D3DXVECTOR3(1, 500, 2));
    EXPECT_EQ(p.GetVelocity(), D3DXVECTOR3(1, 500, 2));
    // The limit applies after scaling: -3 * 10 = -30 is held at -20, and z becomes 10.
    p.SetVelocityScaled(D3DXVECTOR3(0, -3, 1), 10.0f);
    EXPECT_EQ(p.GetVelocity(), D3DXVECTOR3(0, -20, 10));
    // Scales each component by its own factor, starting from the limited value: -20 * 0.5 = -10
    // and 10 * 0 = 0.
    p.ScaleVelocity(D3DXVECTOR3(2, 0.5f, 0));
    EXPECT_EQ(p.GetVelocity(), D3DXVECTOR3(0, -10, 0));
    p.SetGravity(-15.0f);
    // -10 - 15 = -25, again held at -20.
    p.ApplyGravity();
    EXPECT_EQ(p.GetVelocity().y, -20.0f);
    p.SetLastMove(D3DXVECTOR3(1, 2, 3));
    // Reset also puts gravity back to the base of -1 given at construction, undoing the -15 set
    // above.
    p.Reset();
    EXPECT_EQ(p.GetVelocity(), D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(p.GetLastMove(), D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(p.GetGravity(), -1.0f);
}

TEST(WorldObjectTest, AttachNodesByIndex)
{
    TestObject o;
    const bren::TransformNodeRef limb = NewNode("limb");
    thvtest::Rig(o).nodes = {NewNode("n0"), limb};
    const bren::TransformNodeRef ref = NewNode("ref");
    o.SetReferenceNode(ref);
    // Indices from 0 up pick a node of the visual. An index past the end, like 7 with two nodes,
    // falls back to the visual's own node, as does -1. The object's node is -2, and -3 and -4 both
    // give the reference node.
    EXPECT_EQ(o.GetAttachNode(1).get(), limb.get());
    EXPECT_EQ(o.GetAttachNode(7).get(), o.GetVisual()->GetNode().get());
    EXPECT_EQ(o.GetAttachNode(-1).get(), o.GetVisual()->GetNode().get());
    EXPECT_EQ(o.GetAttachNode(-2).get(), o.GetNode().get());
    EXPECT_EQ(o.GetAttachNode(-3).get(), ref.get());
    EXPECT_EQ(o.GetAttachNode(-4).get(), ref.get());
}

// Writes each attach and detach with its owner into a shared journal.
class JournalVisual : public thv::CModelVisual {
public:
    // The journal is borrowed, so it must outlive the visual, including the detach written while
    // the owner is being destroyed.
    JournalVisual(std::string name, std::vector<std::string>* journal) : name_(std::move(name)), journal_(journal) {}
    void OnAttach(thv::CWorldObject& owner) override { Write("attach", owner); }
    void OnDetach(thv::CWorldObject& owner) override { Write("detach", owner); }

private:
    void Write(const char* what, thv::CWorldObject& owner)
    {
        // The owner still holds the detaching visual and already holds the attaching one.
        journal_->push_back(name_ + " " + what + (owner.GetVisual().get() == this ? " held" : " free"));
    }
    std::string name_;
    std::vector<std::string>* journal_;
};

TEST(WorldObjectTest, SetVisualDetachesTheOldBeforeAttachingTheNew)
{
    // Declared outside the inner block because the last entry, the detach of "b", is written when
    // the object goes at the end of that block.
    std::vector<std::string> journal;
    {
        TestObject o;
        const thv::VisualRef first(new JournalVisual("a", &journal));
        const thv::VisualRef second(new JournalVisual("b", &journal));
        o.SetVisual(first);
        o.SetVisual(first); // the same visual again changes nothing
        o.SetVisual(second);
        // A null visual is refused before anything changes: the second one stays bound and no
        // detach is written for the attempt.
        EXPECT_THROW(o.SetVisual(thv::VisualRef()), bren::Common::CNullPointerException);
        EXPECT_EQ(o.GetVisual().get(), second.get());
    }
    EXPECT_EQ(journal, (std::vector<std::string>{"a attach held", "a detach held", "b attach held", "b detach held"}));
}

TEST(WorldObjectTest, SelfHandlesEmptyWhenTheObjectGoes)
{
    // Created with new so that it can be deleted while the handles are still in scope.
    auto* o = new TestObject();
    thv::WorldObjectEntry self = o->GetWorldSelf();
    bren::ref_entry<thv::CGameObject> base = o->GetSelf();
    // A copied handle must empty along with the one it was copied from, as must the handle to the
    // base type.
    thv::WorldObjectEntry copy = self;
    EXPECT_EQ(self.get(), o);
    EXPECT_EQ(base.get(), o);
    delete o;
    EXPECT_TRUE(self.empty());
    EXPECT_TRUE(copy.empty());
    EXPECT_TRUE(base.empty());
}

TEST(WorldObjectTest, SphereAttachmentsOfTheVisual)
{
    TestObject o;
    o.SetRadius(0.5f);
    o.Place(D3DXVECTOR3(10, 0, 5), D3DXVECTOR3(0, 0, 1));
    thvtest::Rig(o).head = thv::SphereRef(new thv::CSphere(-2, 0.25f, D3DXVECTOR3(0, 1.6f, 0)));
    thvtest::Rig(o).focus = thv::SphereRef(new thv::CSphere(-2, 0.5f, D3DXVECTOR3(0, 1, 0)));
    thvtest::Rig(o).scale = D3DXVECTOR3(2, 1, 1);
    D3DXVECTOR3 c;
    ExpectNear(o.GetFirstSphereCentre(c), 10, 1.6f, 5);
    // The x scale of 2 doubles the radii: 0.25 gives 0.5 and 0.5 gives 1.0.
    EXPECT_FLOAT_EQ(o.GetFirstSphereRadius(), 0.5f);
    ExpectNear(o.GetSecondSphereCentre(c), 10, 1, 5);
    EXPECT_FLOAT_EQ(o.GetSecondSphereRadius(), 1.0f);
}

// The collision-sphere cases, on a world object: centre (10, 0.8, 5), radius 0.8, a limb node
// of index 3 under the visual.
class WorldSphereTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        o.SetRadius(0.8f);
        o.Place(D3DXVECTOR3(10, 0, 5), D3DXVECTOR3(0, 0, 1));
        // The limb goes in at index 3, which is the node index the spheres in the tests below are
        // built with.
        thvtest::Rig(o).nodes = {NewNode("n0"), NewNode("n1"), NewNode("n2"), limb};
        thvtest::Rig(o).scale = D3DXVECTOR3(2, 1, 1);
    }

    TestObject o;
    bren::TransformNodeRef limb = NewNode("limb");
};

TEST_F(WorldSphereTest, RadiusUsesTheVisualsXScale)
{
    const thv::CSphere sphere(-2, 0.5f, D3DXVECTOR3(0, 0, 0));
    // Without an object there is no visual to take a scale from, so the plain radius comes back.
    EXPECT_FLOAT_EQ(sphere.GetRadius(nullptr), 0.5f);
    EXPECT_FLOAT_EQ(sphere.GetRadius(&o), 1.0f);
}

TEST_F(WorldSphereTest, FootRelativePositionCountsThePendingMoveTwice)
{
    const thv::CSphere head(-2, 0.5f, D3DXVECTOR3(0, 1.5f, 0));
    ExpectNear(head.GetWorldPosition(o), 10, 1.5f, 5);
    o.AddMove(D3DXVECTOR3(0.1f, 0, 0));
    // 10 + 0.1 + 0.1 = 10.2. The next test differs: relative to a node, the waiting move counts
    // once.
    ExpectNear(head.GetWorldPosition(o), 10.2f, 1.5f, 5);
}

TEST_F(WorldSphereTest, NodeRelativePosition)
{
    limb->SetPosition(1, 2, 3);
    o.AddMove(D3DXVECTOR3(0, 0, 1));
    const thv::CSphere sphere(3, 0.5f, D3DXVECTOR3(0, 1, 0));
    // The limb's (1, 2, 3), the offset (0, 1, 0) and the move (0, 0, 1) give (1, 3, 4). The
    // object's own place at (10, 0, 5) does not enter, as the limb's position already counts as a
    // world position here.
    ExpectNear(sphere.GetWorldPosition(o), 1, 3, 4);
}

TEST_F(WorldSphereTest, ResolveWithoutMovementOrHitChangesNothing)
{
    limb->SetPosition(1, 1, 1);
    thvtest::Rig(o).extCollisions.emplace_back(3, 0.5f, D3DXVECTOR3(0, 0, 0));
    // Points into the vector, so nothing may be added to it while the pointer is in use.
    thv::CExtCollisionSphere* sphere = &thvtest::Rig(o).extCollisions.back();
    o.BeginBoneSpheres();
    EXPECT_TRUE(sphere->armed);
    int sweeps = 0;
    // The callback stands in for the map: it receives the sweep and may shorten its movement or
    // record hits. It runs even when the limb has not moved, and resolving disarms the sphere.
    sphere->Resolve(o, 2.0f, [&](bren::CSphereSweep& query) {
        ++sweeps;
        EXPECT_EQ(query.movement, D3DXVECTOR3(0, 0, 0));
        EXPECT_FLOAT_EQ(query.radius, 1.0f);
        EXPECT_EQ(query.flags & 0x201u, 0x201u);
    });
    EXPECT_EQ(sweeps, 1);
    EXPECT_FALSE(sphere->armed);
    ExpectNear(o.GetPosition(), 10, 0.8f, 5);
    ExpectNear(WorldPosition(*o.GetNode()), 10, 0, 5);
    // ResetBoneSpheres drops a started tracking.
    o.BeginBoneSpheres();
    o.ResetBoneSpheres();
    sphere->Resolve(o, 2.0f, [&](bren::CSphereSweep&) { ++sweeps; });
    EXPECT_EQ(sweeps, 1);
}

TEST_F(WorldSphereTest, BlockedSweepMovesTheObjectBackButNeverUp)
{
    thv::CExtCollisionSphere sphere(3, 0.5f, D3DXVECTOR3(0, 0, 0));
    // Arming notes where the sphere is now; the sweep later runs from there to where the limb has
    // gone.
    sphere.Arm(o);
    limb->SetPosition(2, 0, 0);
    o.GetMotionState(true).flags = 0x12345;
    sphere.Resolve(o, 1.0f, [&](bren::CSphereSweep& query) {
        // Only the low 16 bits of the object's flags reach the query, so 0x12345 arrives as
        // 0x2345, joined with 0x201.
        EXPECT_EQ(query.flags, 0x2345u | 0x201u);
        EXPECT_EQ(query.movement, D3DXVECTOR3(2, 0, 0));
        // The limb wanted (2, 0, 0) and got (1, 0.5, 0), a difference of (-1, 0.5, 0). The object
        // takes the -1, going from x = 10 to 9, but the upward 0.5 is dropped.
        query.movement = D3DXVECTOR3(1, 0.5f, 0);
        query.wallHit.face = &kFace;
    });
    ExpectNear(o.GetPosition(), 9, 0.8f, 5);
    ExpectNear(WorldPosition(*o.GetNode()), 9, 0, 5);
    // The hit found by the sweep is carried over into the object's current state.
    EXPECT_EQ(o.GetMotionState(true).wallHit.face, &kFace);
    EXPECT_FALSE(o.GetMotionState(true).TouchesCeiling());
}

TEST_F(WorldSphereTest, StandingObjectIsNotMovedVertically)
{
    // A floor face makes the object count as standing, which the query shows by flag 0x40.
    o.GetMotionState(true).floorHit.face = &kFace;
    thv::CExtCollisionSphere sphere(3, 0.5f, D3DXVECTOR3(0, 0, 0));
    sphere.Arm(o);
    limb->SetPosition(0, 0, 2);
    sphere.Resolve(o, 1.0f, [&](bren::CSphereSweep& query) {
        EXPECT_NE(query.flags & 0x40u, 0u);
        // Against the wanted (0, 0, 2) the difference is (0, -1, -1). Only z is applied, from 5 to
        // 4; the height stays at 0.8 because the object stands.
        query.movement = D3DXVECTOR3(0, -1, 1);
        query.ceilingHit.face = &kFace;
    });
    ExpectNear(o.GetPosition(), 10, 0.8f, 4);
    EXPECT_EQ(o.GetMotionState(true).ceilingHit.face, &kFace);
}

} // namespace
