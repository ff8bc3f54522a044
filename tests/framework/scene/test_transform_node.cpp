/*
 * Checks a tree of transform nodes, each holding a matrix relative to its parent and a world
 * matrix computed from the chain above it. Changes to a node must reach the cached world matrices
 * of its descendants, and links between parent and child must stay consistent through moves,
 * removals, copies and destruction. Further tests cover orientation toward a target, animation
 * tracks, scales and operations that need an inverse, which must refuse singular matrices and
 * leave the node as it was. Positions are mostly read back in world space, so a wrong link or a
 * stale cache shows up as a wrong coordinate.
 */
#include "framework/scene/transform_node.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "framework/core/exception.h"
#include "tests/framework/scene/mta_test_support.h"

namespace {

using namespace bren;

D3DXMATRIX Identity()
{
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

// Vectors are rows here, so the offset lands in the fourth row (_41, _42, _43), and in a product
// the left matrix applies first.
D3DXMATRIX Translation(float x, float y, float z)
{
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, x, y, z);
    return m;
}

// For results that pass through sines, square roots or inverses; sums of whole numbers are
// compared exactly with EXPECT_EQ instead.
void ExpectNear(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float tol = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

void ExpectNear(const D3DXMATRIX& a, const D3DXMATRIX& b, float tol = 1e-5f)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a.m[r][c], b.m[r][c], tol) << r << "," << c;
}

// Rows 0 to 2 are the node's x, y and z axes as seen in its parent's space; row 3 is its position.
D3DXVECTOR3 Row(const D3DXMATRIX& m, int r) { return D3DXVECTOR3(m.m[r][0], m.m[r][1], m.m[r][2]); }

// An animation track that gives the same matrix for any frame and records which frame was asked
// for, so a test can see what the node passed in.
class FixedTrack : public CNodeTrack {
public:
    explicit FixedTrack(const D3DXMATRIX& m) : m_(m) {}
    void GetMatrix(D3DXMATRIX* out, int frame) override
    {
        lastFrame = frame;
        *out = m_;
    }
    // Stays -1 until the first GetMatrix call.
    int lastFrame = -1;

private:
    D3DXMATRIX m_;
};

TEST(TransformNode, WorldIsLocalTimesParentAndFollowsChanges)
{
    D3DXMATRIX rot;
    D3DXMatrixRotationY(&rot, 0.5f);
    TransformNodeRef root = CreateTransformNode("root", rot);
    TransformNodeRef child = CreateTransformNode("child", Translation(1, 2, 3));
    root->AddChild(child);
    EXPECT_EQ(child->GetParent(), root.get());
    EXPECT_EQ(root->GetWorldMatrix(), rot);
    // Local on the left, parent on the right: the child's offset is turned by the root's rotation.
    // This read also fills the child's cached world matrix, which the next step needs.
    EXPECT_EQ(child->GetWorldMatrix(), Translation(1, 2, 3) * rot);

    // A cached child goes stale when its parent moves.
    root->SetMatrix(Translation(10, 0, 0));
    D3DXVECTOR3 p;
    child->GetWorldPosition(&p);
    EXPECT_EQ(p, D3DXVECTOR3(11, 2, 3));
    // Adds to the root's position instead of replacing it: x stays 10 and y becomes 5, so the
    // child's y goes from 2 to 7.
    root->OffsetPosition(0, 5, 0);
    child->GetWorldPosition(&p);
    EXPECT_EQ(p, D3DXVECTOR3(11, 7, 3));

    // Moving to another parent takes it off the old one.
    TransformNodeRef other = CreateTransformNode("other", Translation(0, 0, 100));
    other->AddChild(child);
    EXPECT_TRUE(root->GetChildren().empty());
    child->GetWorldPosition(&p);
    // The child keeps its local matrix when it changes parents, so its world position jumps to the
    // new parent's space: 3 + 100 in z.
    EXPECT_EQ(p, D3DXVECTOR3(1, 2, 103));
}

TEST(TransformNode, RemoveChildOnlyOfItsOwn)
{
    TransformNodeRef root = CreateTransformNode("root", Translation(5, 0, 0));
    TransformNodeRef a = CreateTransformNode("a", Identity());
    TransformNodeRef b = CreateTransformNode("b", Identity());
    TransformNodeRef stranger = CreateTransformNode("s", Identity());
    root->AddChild(a);
    root->AddChild(b);
    // A node that is not among the children gives false and leaves the list alone.
    EXPECT_FALSE(root->RemoveChild(stranger.get()));
    ASSERT_EQ(root->GetChildren().size(), 2u);

    D3DXVECTOR3 p;
    a->GetWorldPosition(&p);
    EXPECT_EQ(p.x, 5.0f);
    // Detaching keeps the local matrix, not the world position: x falls from 5 to 0 as the
    // parent's offset drops out.
    a->Detach();
    EXPECT_EQ(a->GetParent(), nullptr);
    a->GetWorldPosition(&p);
    EXPECT_EQ(p.x, 0.0f);
    ASSERT_EQ(root->GetChildren().size(), 1u);
    EXPECT_EQ(root->GetChildren()[0].get(), b.get());

    root->DetachAllChildren();
    EXPECT_EQ(b->GetParent(), nullptr);
    EXPECT_TRUE(root->GetChildren().empty());
}

// Removals in any order leave the other children in their order, each removed one unlinked and
// gone from the list; a removed child can come back (at the end) and go again.
TEST(TransformNode, RemovingChildrenKeepsTheOthersInOrder)
{
    // Front to back, back to front, mixed, and two partial orders that leave children behind.
    const std::vector<std::vector<int>> orders = {
        {0, 1, 2, 3, 4, 5, 6}, {6, 5, 4, 3, 2, 1, 0}, {3, 0, 6, 1, 5, 2, 4}, {1, 3, 5}, {2}};
    for (const std::vector<int>& order : orders) {
        TransformNodeRef root = CreateTransformNode("root", Identity());
        std::vector<TransformNodeRef> nodes;
        for (int i = 0; i < 7; ++i) {
            nodes.push_back(CreateTransformNode(std::to_string(i), Identity()));
            root->AddChild(nodes.back());
        }
        // A plain list that mirrors what the root should still hold; each removal is applied to
        // both and the two are compared.
        std::vector<int> left = {0, 1, 2, 3, 4, 5, 6};
        // The names are single digits, so the joined string shows the order without ambiguity.
        auto names = [](const std::vector<TransformNodeRef>& list) {
            std::string out;
            for (const TransformNodeRef& n : list)
                out += n->GetName();
            return out;
        };
        for (int r : order) {
            EXPECT_TRUE(root->RemoveChild(nodes[std::size_t(r)].get()));
            // The second removal of the same child must fail, even though the caller's reference
            // keeps the node alive.
            EXPECT_FALSE(root->RemoveChild(nodes[std::size_t(r)].get()));
            EXPECT_EQ(nodes[std::size_t(r)]->GetParent(), nullptr);
            left.erase(std::find(left.begin(), left.end(), r));
            std::string expected;
            for (int i : left)
                expected += std::to_string(i);
            // Reads the list after each removal, so any slot just opened has to be closed here.
            EXPECT_EQ(names(root->GetChildren()), expected);
        }
        // Back at the end, then removed again from among the others.
        root->AddChild(nodes[std::size_t(order[0])]);
        EXPECT_EQ(nodes[std::size_t(order[0])]->GetParent(), root.get());
        EXPECT_EQ(root->GetChildren().back().get(), nodes[std::size_t(order[0])].get());
        // Empty for the three complete orders, where the node just added back is the sole child.
        // For the order {2} six others are left: one of them and the returned node go again,
        // leaving five.
        if (!left.empty()) {
            EXPECT_TRUE(root->RemoveChild(nodes[std::size_t(left[0])].get()));
            EXPECT_TRUE(root->RemoveChild(nodes[std::size_t(order[0])].get()));
            EXPECT_EQ(root->GetChildren().size(), left.size() - 1);
        }
    }
}

// Removing half of many children without reading the list between: the holes close up and the
// rest keep their order.
TEST(TransformNode, ManyRemovalsBetweenReadsKeepTheOrder)
{
    TransformNodeRef root = CreateTransformNode("root", Identity());
    std::vector<TransformNodeRef> nodes;
    for (int i = 0; i < 100; ++i) {
        nodes.push_back(CreateTransformNode(std::to_string(i), Identity()));
        root->AddChild(nodes.back());
    }
    // Takes out the 50 even numbers. GetChildren is not called until all removals are done, so the
    // open slots pile up.
    for (int i = 0; i < 100; i += 2)
        ASSERT_TRUE(root->RemoveChild(nodes[std::size_t(i)].get()));
    // Detach has to update the parent's list just as RemoveChild does. This takes 1, 5, 9 up to
    // 57, another 15, and leaves 35 children.
    for (int i = 1; i < 60; i += 4)
        nodes[std::size_t(i)]->Detach();
    std::vector<std::string> expected;
    // Starts at 3 because 1 was detached. Below 60 the numbers with remainder 3 modulo 4 survive,
    // from 61 on every odd one.
    for (int i = 3; i < 100; i += 2)
        if (i >= 60 || i % 4 == 3)
            expected.push_back(std::to_string(i));
    std::vector<std::string> names;
    for (const TransformNodeRef& n : root->GetChildren())
        names.push_back(n->GetName());
    EXPECT_EQ(names, expected);
}

// A removal that leaves its slot open until the next read: a child moved to another parent, a
// moved parent, a copy and the parent's end all see only the children still there.
TEST(TransformNode, OpenSlotsAreNeverSeenByMovesCopiesOrTheEnd)
{
    // Declared outside the block, as is nodes, so that this parent and the children outlive root
    // and can be examined after its end.
    TransformNodeRef other = CreateTransformNode("other", Identity());
    std::vector<TransformNodeRef> nodes;
    {
        TransformNodeRef root = CreateTransformNode("root", Identity());
        for (int i = 0; i < 6; ++i) {
            nodes.push_back(CreateTransformNode(std::to_string(i), Translation(float(i), 0, 0)));
            root->AddChild(nodes.back());
        }
        ASSERT_TRUE(root->RemoveChild(nodes[1].get()));
        // Node 4 is still root's child here; AddChild must unlink it there by itself, which opens
        // a second slot next to the one left by node 1.
        ASSERT_TRUE(other->AddChild(nodes[4])); // leaves root on its way
        EXPECT_EQ(nodes[4]->GetParent(), other.get());
        EXPECT_FALSE(root->RemoveChild(nodes[4].get()));
        root->SetPosition(0, 10, 0); // reaches the children past the open slots
        D3DXVECTOR3 p;
        nodes[5]->GetWorldPosition(&p);
        EXPECT_EQ(p, D3DXVECTOR3(5, 10, 0));
        // Node 1 has no parent any more, so root's move by 10 must not reach it.
        nodes[1]->GetWorldPosition(&p);
        EXPECT_EQ(p, D3DXVECTOR3(1, 0, 0));

        ASSERT_TRUE(root->RemoveChild(nodes[2].get()));
        // Nodes 1, 4 and 2 are gone by now, and the slot of node 2 has just been opened; the copy
        // must hold 0, 3 and 5 in that order.
        TransformNodeRef copy = root->Clone(true, nullptr);
        std::string names;
        for (const TransformNodeRef& n : copy->GetChildren()) {
            names += n->GetName();
            EXPECT_EQ(n->GetParent(), copy.get());
        }
        EXPECT_EQ(names, "035");
        // Node 0 leaves root, joins other behind node 4, then returns to root. root ends as 3, 5,
        // 0 and other keeps just node 4.
        ASSERT_TRUE(root->RemoveChild(nodes[0].get()));
        ASSERT_TRUE(other->AddChild(nodes[0])); // back from elsewhere, at the end
        EXPECT_EQ(other->GetChildren().back().get(), nodes[0].get());
        ASSERT_TRUE(root->AddChild(nodes[0]));
        EXPECT_EQ(other->GetChildren().size(), 1u);
        ASSERT_EQ(root->GetChildren().size(), 3u);
        EXPECT_EQ(root->GetChildren()[2].get(), nodes[0].get());
        ASSERT_TRUE(root->RemoveChild(nodes[3].get()));
    } // root ends with a slot open
    // These two were still children when root was destroyed, so its end must have cleared their
    // parent pointers.
    for (int i : {0, 5})
        EXPECT_EQ(nodes[std::size_t(i)]->GetParent(), nullptr) << i;
    EXPECT_EQ(nodes[4]->GetParent(), other.get());
}

TEST(TransformNode, ChildOutlivesDestroyedParentUnlinked)
{
    // The child is held here, so it survives the block; its parent pointer must be cleared rather
    // than left pointing at a destroyed node. The world position then falls back to the local one,
    // which also shows that the cached value was dropped.
    TransformNodeRef child = CreateTransformNode("c", Identity());
    {
        TransformNodeRef root = CreateTransformNode("r", Translation(1, 0, 0));
        root->AddChild(child);
    }
    EXPECT_EQ(child->GetParent(), nullptr);
    D3DXVECTOR3 p;
    child->GetWorldPosition(&p);
    EXPECT_EQ(p, D3DXVECTOR3(0, 0, 0));
}

// With before set, the offset is multiplied in on the left and so gets turned by the node's
// rotation: (2, 0, 0) becomes (0, 0, -2). Otherwise it comes after the rotation and stays (2, 0,
// 0).
TEST(TransformNode, MultiplyBeforeMovesAlongOwnAxesAfterAlongParents)
{
    D3DXMATRIX rot;
    D3DXMatrixRotationY(&rot, 1.5707964f); // own x axis points along world -z
    struct Case {
        bool before;
        D3DXVECTOR3 expected;
    } cases[] = {{true, {0, 0, -2}}, {false, {2, 0, 0}}};
    for (const Case& c : cases) {
        TransformNodeRef n = CreateTransformNode("n", rot);
        n->Translate(2, 0, 0, c.before);
        D3DXVECTOR3 p;
        n->GetWorldPosition(&p);
        ExpectNear(p, c.expected);
    }
}

TEST(TransformNode, SetPositionInReachesThePointForAnyPlacement)
{
    D3DXMATRIX rot, scale, m;
    const D3DXVECTOR3 axis(0.3f, 1.0f, 0.2f);
    D3DXMatrixRotationAxis(&rot, &axis, 0.9f);
    D3DXMatrixScaling(&scale, 2.0f, 0.5f, 3.0f);
    // Uneven scale, a skewed axis and a moved parent together, so that no term of the conversion
    // into the parent's space can drop out unnoticed.
    m = scale * rot * Translation(4, -2, 7);
    TransformNodeRef parent = CreateTransformNode("p", Translation(-3, 1, 2));
    TransformNodeRef n = CreateTransformNode("n", m);
    parent->AddChild(n);
    // A null reference means world space. Under the parent at (-3, 1, 2) the local position has to
    // become (4, 1, 1).
    ASSERT_TRUE(n->SetPositionIn(nullptr, D3DXVECTOR3(1, 2, 3)));
    D3DXVECTOR3 p;
    n->GetWorldPosition(&p);
    ExpectNear(p, D3DXVECTOR3(1, 2, 3), 1e-4f);
    // Orientation kept.
    ExpectNear(Row(n->GetLocalMatrix(), 0), Row(m, 0));

    // A point in another node's space.
    TransformNodeRef ref = CreateTransformNode("ref", Translation(10, 0, 0));
    // The point (1, 0, 0) is measured from ref at x 10, so the world x is 11.
    ASSERT_TRUE(n->SetPositionIn(ref.get(), D3DXVECTOR3(1, 0, 0)));
    n->GetWorldPosition(&p);
    ExpectNear(p, D3DXVECTOR3(11, 0, 0), 1e-4f);
}

// A y scale of zero flattens the node, so its world matrix has no inverse and whatever depends on
// one must report failure.
TEST(TransformNode, SingularWorldRefusesInverseOperations)
{
    D3DXMATRIX flat;
    D3DXMatrixScaling(&flat, 1.0f, 0.0f, 1.0f);
    TransformNodeRef n = CreateTransformNode("n", flat);
    EXPECT_EQ(n->GetInverseWorldMatrix(), nullptr);
    // Asked twice on purpose: the failure must repeat on the second call, not turn into a stale or
    // half-made matrix.
    EXPECT_EQ(n->GetInverseWorldMatrix(), nullptr);
    D3DXVECTOR3 out(7, 7, 7);
    EXPECT_FALSE(n->InverseTransformVector(&out, D3DXVECTOR3(1, 1, 1), true));
    EXPECT_FALSE(n->SetPositionIn(nullptr, D3DXVECTOR3(1, 1, 1)));
    // The refused SetPositionIn must not have touched the local matrix.
    EXPECT_EQ(n->GetLocalMatrix(), flat);
    TransformNodeRef other = CreateTransformNode("o", Identity());
    D3DXMATRIX rel;
    // other itself is invertible; the call fails because it needs the inverse of the node it is
    // measured against.
    EXPECT_FALSE(other->GetMatrixRelativeTo(n.get(), &rel));
    // Invertible again after a change.
    n->SetMatrix(Translation(1, 0, 0));
    // SetMatrix must discard the remembered failure along with the old matrix.
    ASSERT_NE(n->GetInverseWorldMatrix(), nullptr);
    EXPECT_EQ(*n->GetInverseWorldMatrix(), Translation(-1, 0, 0));
}

TEST(TransformNode, RelativeMatrixPositionAndAxes)
{
    TransformNodeRef a = CreateTransformNode("a", Translation(5, 1, 0));
    TransformNodeRef b = CreateTransformNode("b", Translation(2, 0, 0));
    D3DXVECTOR3 p;
    // World position of a less that of b: (5, 1, 0) minus (2, 0, 0). With a null reference the
    // world position itself comes back.
    ASSERT_TRUE(a->GetPositionRelativeTo(b.get(), &p));
    EXPECT_EQ(p, D3DXVECTOR3(3, 1, 0));
    ASSERT_TRUE(a->GetPositionRelativeTo(nullptr, &p));
    EXPECT_EQ(p, D3DXVECTOR3(5, 1, 0));
    EXPECT_EQ(a->GetLocalAxis(1), D3DXVECTOR3(0, 1, 0));
    // Axes are numbered 0 to 2; index 3 yields zero, not the position row.
    EXPECT_EQ(a->GetLocalAxis(3), D3DXVECTOR3(0, 0, 0));
    D3DXVECTOR3 v;
    // The last argument decides whether the position counts: as a point, x 1 becomes 6; as a
    // direction it stays 1.
    a->TransformVector(&v, D3DXVECTOR3(1, 0, 0), true);
    EXPECT_EQ(v, D3DXVECTOR3(6, 1, 0));
    a->TransformVector(&v, D3DXVECTOR3(1, 0, 0), false);
    EXPECT_EQ(v, D3DXVECTOR3(1, 0, 0));
    ASSERT_TRUE(a->InverseTransformVector(&v, D3DXVECTOR3(5, 1, 0), true));
    EXPECT_EQ(v, D3DXVECTOR3(0, 0, 0));
}

TEST(TransformNode, AnimationReplacesRotationButKeepsPosition)
{
    D3DXMATRIX ra, rb;
    D3DXMatrixRotationX(&ra, 0.4f);
    D3DXMatrixRotationZ(&rb, 0.7f);
    D3DXMATRIX local;
    // The scale of 9 is there to vanish: once the tracks apply, nothing of the local 3x3 part may
    // remain, only the position in the fourth row.
    D3DXMatrixScaling(&local, 9, 9, 9);
    local._41 = 1;
    local._42 = 2;
    local._43 = 3;
    TransformNodeRef n = CreateTransformNode("n", local);
    // The raw pointer serves to read lastFrame later; the reference in anim->a keeps the track
    // alive.
    auto* trackA = new FixedTrack(ra);
    ref_object<CNodeAnimation> anim(new CNodeAnimation());
    anim->a = ref_object<CNodeTrack>(trackA);
    anim->b = ref_object<CNodeTrack>(new FixedTrack(rb));
    n->animations.push_back(anim);
    n->animationIndex = 0;
    n->animationFrame = 17;
    // The animation fields are written directly, so the node cannot notice the change; without
    // this call a cached world matrix could be returned.
    n->Invalidate();
    // Track b applies first, then a, then the node's own position.
    ExpectNear(n->GetWorldMatrix(), rb * ra * Translation(1, 2, 3));
    EXPECT_EQ(trackA->lastFrame, 17);

    // A translation track replaces the local position as well.
    anim->t = ref_object<CNodeTrack>(new FixedTrack(Translation(0, 0, 50)));
    n->Invalidate();
    // The local position is set again to show that it no longer matters: the result has z 50 from
    // the track, not 3.
    n->SetPosition(1, 2, 3);
    ExpectNear(n->GetWorldMatrix(), rb * ra * Translation(0, 0, 50));

    // There is one animation, so index 4 is out of range. The error comes from GetWorldMatrix,
    // where the matrix is worked out, and not from SetPosition, which stands outside the try.
    n->animationIndex = 4;
    n->SetPosition(0, 0, 0);
    try {
        n->GetWorldMatrix();
        FAIL() << "no throw";
    } catch (const Common::CIndexOutOfBoundsException& e) {
        // Only the text from "error:" on is compared; whatever precedes it is left open.
        const std::string text = e.what();
        EXPECT_EQ(text.substr(text.find("error:")), "error:CIndexOutOfBoundsException\r\nout of Index");
    }
}

// The node starts at the origin with no rotation, so each target is also the direction to it. For
// LookAtY, (5, 3, 0) loses its height and z becomes (1, 0, 0); x follows as up cross z, which is
// (0, 0, -1).
TEST(TransformNode, LookAtKinds)
{
    struct Case {
        int kind;
        D3DXVECTOR3 target;
        D3DXVECTOR3 x, y, z;
    } cases[] = {
        // Turns about the reference's up toward the target.
        {CTransformNode::LookAtY, {5, 3, 0}, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
        // Points exactly at the target, up made perpendicular.
        {CTransformNode::LookAtZ, {0, 1, 1}, {1, 0, 0}, {0, 0.7071068f, -0.7071068f}, {0, 0.7071068f, 0.7071068f}},
        // Straight above: the up axis falls back to world x.
        {CTransformNode::LookAtZ, {0, 9, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        // Keeps the reference's x axis.
        {CTransformNode::LookAtX, {0, 5, 5}, {1, 0, 0}, {0, 0.7071068f, -0.7071068f}, {0, 0.7071068f, 0.7071068f}},
        // Only the sign of the target's z matters.
        {CTransformNode::LookAtFlatZ, {3, 8, -1}, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        TransformNodeRef n = CreateTransformNode("n", Identity());
        ASSERT_TRUE(n->LookAt(nullptr, c.target, c.kind));
        const D3DXMATRIX& m = n->GetLocalMatrix();
        ExpectNear(Row(m, 0), c.x);
        ExpectNear(Row(m, 1), c.y);
        ExpectNear(Row(m, 2), c.z);
    }
}

// Normalised, so a test compares directions without any scale in the node's world matrix.
D3DXVECTOR3 WorldAxis(CTransformNode& n, int k)
{
    D3DXVECTOR3 a, u;
    n.GetWorldAxis(&a, k);
    D3DXVec3Normalize(&u, &a);
    return u;
}

// Turned nodes and turned references: the axis kept is the reference's, seen in world space.
TEST(TransformNode, LookAtKeepsTheReferenceAxisOfTurnedNodes)
{
    D3DXMATRIX roll, tilt, yaw, pitch;
    D3DXMatrixRotationZ(&roll, 1.5707964f);
    D3DXMatrixRotationX(&tilt, 0.5235988f);
    D3DXMatrixRotationY(&yaw, 0.7f);
    D3DXMatrixRotationX(&pitch, -0.35f);
    // Where withReference is false, reference must be the identity: LookAt then gets null, meaning
    // world axes, and the checks read the same axes from ref.
    struct Setup {
        const char* what;
        D3DXMATRIX node, parent, reference;
        bool withReference;
    } setups[] = {
        {"rolled node, world reference", roll * Translation(1, 2, 3), Identity(), Identity(), false},
        {"rolled node, tilted reference", roll * Translation(1, 2, 3), Identity(), tilt, true},
        {"yawed node under a pitched parent, rolled reference", yaw * Translation(0, 1, 0), pitch,
         roll * Translation(4, 0, 0), true},
    };
    // Off all the world axes and not in line with any setup's node, so the fallback for a target
    // straight above does not come into play.
    const D3DXVECTOR3 target(3, 4, 10);
    for (const Setup& s : setups) {
        for (int kind : {CTransformNode::LookAtX, CTransformNode::LookAtXFront, CTransformNode::LookAtY,
                         CTransformNode::LookAtZ}) {
            SCOPED_TRACE(std::string(s.what) + " kind " + std::to_string(kind));
            TransformNodeRef parent = CreateTransformNode("parent", s.parent);
            TransformNodeRef n = CreateTransformNode("n", s.node);
            parent->AddChild(n);
            TransformNodeRef ref = CreateTransformNode("ref", s.reference);
            ASSERT_TRUE(n->LookAt(s.withReference ? ref.get() : nullptr, target, kind));
            // Read after LookAt and in world space, so the turn of the parent is included and the
            // axes can be compared with those of ref.
            const D3DXVECTOR3 x = WorldAxis(*n, 0), y = WorldAxis(*n, 1), z = WorldAxis(*n, 2);
            const D3DXVECTOR3 rx = WorldAxis(*ref, 0), ry = WorldAxis(*ref, 1), rz = WorldAxis(*ref, 2);
            D3DXVECTOR3 p, toTarget;
            n->GetWorldPosition(&p);
            D3DXVECTOR3 d = target - p;
            D3DXVec3Normalize(&toTarget, &d);
            switch (kind) {
            case CTransformNode::LookAtX:
                ExpectNear(x, rx);
                EXPECT_GT(D3DXVec3Dot(&z, &toTarget), 0.0f);
                break;
            case CTransformNode::LookAtXFront:
                // The reference's x, turned round when the node would face away from the
                // reference's front.
                ExpectNear(x, D3DXVec3Dot(&rz, &z) < 0.0f ? -rx : rx);
                // x must stay on the reference's x line; which way it points depends on whether
                // the resulting z faces along the reference's z or against it.
                break;
            case CTransformNode::LookAtY:
                // Turns about the reference's up: upright, never upside down.
                ExpectNear(y, ry);
                EXPECT_GT(D3DXVec3Dot(&z, &toTarget), 0.0f);
                // x square to the target direction puts the target in the node's own yz plane,
                // meaning the turn about y went all the way.
                EXPECT_NEAR(D3DXVec3Dot(&x, &toTarget), 0.0f, 1e-5f);
                break;
            default:
                // Here z itself hits the target. y cannot equal the reference's up in general, so
                // it is enough that y leans to the same side and x stays level with it.
                ExpectNear(z, toTarget);
                EXPECT_GT(D3DXVec3Dot(&y, &ry), 0.0f);
                EXPECT_NEAR(D3DXVec3Dot(&x, &ry), 0.0f, 1e-5f);
                break;
            }
        }
    }
}

TEST(TransformNode, AddChildRefusesCycles)
{
    // Must exist before the refused calls, as their messages are compared below.
    mtatest::LogCapture log;
    TransformNodeRef root = CreateTransformNode("root", Identity());
    TransformNodeRef mid = CreateTransformNode("mid", Identity());
    TransformNodeRef leaf = CreateTransformNode("leaf", Translation(1, 0, 0));
    ASSERT_TRUE(root->AddChild(mid));
    ASSERT_TRUE(mid->AddChild(leaf));
    // In the first three cases the child is leaf or one of its ancestors, so accepting it would
    // close a loop and walking up the parents would not end.
    struct Case {
        const char* what;
        CTransformNode* parent;
        TransformNodeRef child;
    } cases[] = {
        {"itself", leaf.get(), leaf},
        {"its parent", leaf.get(), mid},
        {"the root", leaf.get(), root},
        {"nothing", leaf.get(), TransformNodeRef()},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.parent->AddChild(c.child)) << c.what;
        EXPECT_EQ(leaf->GetParent(), mid.get()) << c.what;
        EXPECT_EQ(mid->GetParent(), root.get()) << c.what;
        EXPECT_EQ(root->GetParent(), nullptr) << c.what;
    }
    EXPECT_TRUE(leaf->GetChildren().empty());
    // The message names the child refused, not the parent. The null child is refused without a
    // message, hence three lines for four cases.
    EXPECT_EQ(log.Text(), "Failed AddChild:leaf\nFailed AddChild:mid\nFailed AddChild:root\n");
    // The tree still computes.
    D3DXVECTOR3 p;
    leaf->GetWorldPosition(&p);
    EXPECT_EQ(p, D3DXVECTOR3(1, 0, 0));
}

TEST(TransformNode, LookAtFailureLeavesNodeUnchanged)
{
    D3DXMATRIX flat;
    // A zero x scale makes the matrix singular, so each kind listed must return false before
    // writing anything.
    D3DXMatrixScaling(&flat, 0, 1, 1);
    TransformNodeRef n = CreateTransformNode("n", flat);
    for (int kind : {1, 3, 4, 8, 12}) {
        EXPECT_FALSE(n->LookAt(nullptr, D3DXVECTOR3(1, 2, 3), kind)) << kind;
        EXPECT_EQ(n->GetLocalMatrix(), flat);
    }
    TransformNodeRef ok = CreateTransformNode("ok", Identity());
    // This node is sound, so the failure is due to 5 not being a kind that LookAt accepts.
    EXPECT_FALSE(ok->LookAt(nullptr, D3DXVECTOR3(1, 2, 3), 5));
    EXPECT_EQ(ok->GetLocalMatrix(), Identity());
}

TEST(TransformNode, SetOrientationPointsZAlongForward)
{
    TransformNodeRef n = CreateTransformNode("n", Translation(3, 4, 5));
    ASSERT_TRUE(n->SetOrientation(nullptr, D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(0, 1, 0)));
    D3DXVECTOR3 z, y;
    n->GetWorldAxis(&z, 2);
    n->GetWorldAxis(&y, 1);
    ExpectNear(z, D3DXVECTOR3(1, 0, 0));
    ExpectNear(y, D3DXVECTOR3(0, 1, 0));
    D3DXVECTOR3 p;
    n->GetWorldPosition(&p);
    // Exact, since a turn must leave the position row alone.
    EXPECT_EQ(p, D3DXVECTOR3(3, 4, 5));
    // Forward along up: no orientation.
    D3DXMATRIX before = n->GetLocalMatrix();
    // Forward and up are parallel, so they leave the x axis undetermined; the call must refuse and
    // keep the matrix.
    EXPECT_FALSE(n->SetOrientation(nullptr, D3DXVECTOR3(0, 1, 0), D3DXVECTOR3(0, 1, 0)));
    EXPECT_EQ(n->GetLocalMatrix(), before);
}

// Each row is brought to length 2, and rows of length zero are replaced by axes that complete the
// frame. A good row keeps its direction: (3, 4, 0) has length 5 and becomes (1.2, 1.6, 0), even
// though it is not square to the second row.
TEST(TransformNode, SetScaleRepairsDegenerateRows)
{
    struct Case {
        D3DXVECTOR3 rows[3];
        D3DXVECTOR3 expected[3];
    } cases[] = {
        {{{0, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}}},
        {{{1, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}}},
        {{{0, 0, 0}, {0, 3, 0}, {0, 0, 0}}, {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}}},
        {{{0, 0, 0}, {0, 0, 0}, {0, 0, 4}}, {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}}},
        {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}}},
        // Good rows are only rescaled, not made perpendicular.
        {{{3, 4, 0}, {0, 5, 0}, {0, 0, 1}}, {{1.2f, 1.6f, 0}, {0, 2, 0}, {0, 0, 2}}},
    };
    for (const Case& c : cases) {
        D3DXMATRIX m = Translation(7, 8, 9);
        for (int i = 0; i < 3; ++i) {
            m.m[i][0] = c.rows[i].x;
            m.m[i][1] = c.rows[i].y;
            m.m[i][2] = c.rows[i].z;
        }
        TransformNodeRef n = CreateTransformNode("n", m);
        n->SetScale(2, 2, 2);
        for (int i = 0; i < 3; ++i)
            ExpectNear(Row(n->GetLocalMatrix(), i), c.expected[i]);
        // The position row is not scaled.
        EXPECT_EQ(Row(n->GetLocalMatrix(), 3), D3DXVECTOR3(7, 8, 9));
    }
}

TEST(TransformNode, ScalesFollowMatrixChanges)
{
    D3DXMATRIX s;
    D3DXMatrixScaling(&s, 1, 3, 2);
    TransformNodeRef parent = CreateTransformNode("p", Identity());
    TransformNodeRef n = CreateTransformNode("n", s);
    parent->AddChild(n);
    EXPECT_EQ(n->GetScale()[1], 3.0f);
    EXPECT_EQ(n->GetWorldMaxScale(), 3.0f);
    parent->SetMatrix(s * Translation(1, 1, 1));
    // The y scales multiply, 3 times 3, and outdo z with 4. The earlier read had cached 3, so this
    // also shows that the parent's change reached the child.
    EXPECT_EQ(n->GetWorldMaxScale(), 9.0f);
    EXPECT_EQ(n->GetScale()[1], 3.0f);
    n->SetScale(1, 1, 5);
    EXPECT_EQ(n->GetScale()[2], 5.0f);
}

TEST(TransformNode, CloneCopiesSubtreeAndHook)
{
    // Its Clone gives a new object of the same type, so the test can tell a cloned hook from a
    // shared one or a plain base object.
    struct CountingHook : CTransformHook {
        CTransformHook* Clone() const override { return new CountingHook(); }
    };
    TransformNodeRef root = CreateTransformNode("root", Translation(1, 0, 0));
    root->SetHook(ref_object<CTransformHook>(new CountingHook()));
    TransformNodeRef child = CreateTransformNode("child", Translation(0, 1, 0));
    root->AddChild(child);
    TransformNodeRef holder = CreateTransformNode("holder", Translation(0, 0, 10));
    TransformNodeRef copy = root->Clone(false, holder.get());
    EXPECT_EQ(copy->GetName(), "root");
    EXPECT_EQ(copy->GetParent(), holder.get());
    // The link goes one way: the copy names holder as its parent, for its world matrix, but is not
    // entered in holder's children.
    EXPECT_TRUE(holder->GetChildren().empty());
    EXPECT_NE(dynamic_cast<CountingHook*>(copy->GetHook()), nullptr);
    EXPECT_NE(copy->GetHook(), root->GetHook());
    ASSERT_EQ(copy->GetChildren().size(), 1u);
    EXPECT_NE(copy->GetChildren()[0].get(), child.get());
    // A node without a hook (the child) is copied without one.
    EXPECT_EQ(child->GetHook(), nullptr);
    EXPECT_EQ(copy->GetChildren()[0]->GetHook(), nullptr);
    EXPECT_EQ(copy->GetChildren()[0]->GetParent(), copy.get());
    D3DXVECTOR3 p;
    copy->GetChildren()[0]->GetWorldPosition(&p);
    // The copied chain adds up to (0, 1, 0) + (1, 0, 0) + (0, 0, 10), so the new parent counts for
    // the children too.
    EXPECT_EQ(p, D3DXVECTOR3(1, 1, 10));
}

TEST(MoveDirectionFromFlags, DirectionsFromBits)
{
    D3DXMATRIX rot;
    D3DXMatrixRotationY(&rot, 1.5707964f);
    TransformNodeRef turned = CreateTransformNode("t", rot * Translation(4, 4, 4));
    TransformNodeRef plain = CreateTransformNode("p", Identity());
    const float h = 0.70710677f;
    // Bit 0x1 goes along the node's z and 0x8 along its x; 0x4 is the opposite of 0x8. Opposite
    // bits cancel, as in 0x3 and 0xc, and two neighbours give a diagonal of length 1. Other bits
    // such as 0x30 add nothing, and with no direction set the node may be null.
    struct Case {
        WORD bits;
        CTransformNode* node;
        D3DXVECTOR3 expected;
    } cases[] = {
        {0x0, nullptr, {0, 0, 0}},
        {0x30, nullptr, {0, 0, 0}},
        {0x1, plain.get(), {0, 0, 1}},
        {0x3, plain.get(), {0, 0, 0}},
        {0x5, plain.get(), {-h, 0, h}},
        {0xc, plain.get(), {0, 0, 0}},
        {0x1, turned.get(), {1, 0, 0}},
        {0x8, turned.get(), {0, 0, -1}},
    };
    for (const Case& c : cases) {
        // Filled with 9s so that a zero result must really have been written.
        D3DXVECTOR3 out(9, 9, 9);
        EXPECT_EQ(MoveDirectionFromFlags(&out, c.bits, c.node), &out);
        ExpectNear(out, c.expected);
    }
    // The y is dropped before normalising.
    D3DXMATRIX tilt;
    D3DXMatrixRotationX(&tilt, -0.5f);
    TransformNodeRef tilted = CreateTransformNode("x", tilt);
    D3DXVECTOR3 out;
    // The tilted z axis is about (0, 0.48, 0.88). Dropping y first and then normalising gives
    // length 1; the other order would leave z at 0.88.
    MoveDirectionFromFlags(&out, 0x1, tilted.get());
    ExpectNear(out, D3DXVECTOR3(0, 0, 1));
}

} // namespace
