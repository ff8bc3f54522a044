/*
 * Checks the camera's matrices, the view frustum derived from them, and the predicates that decide
 * whether an object is accepted. A change to the camera's view, world or projection has to reach
 * the frustum, the billboard matrices and the screen projection, so tests change one and read the
 * others. Matrices follow the row-vector convention: in a product the left factor is applied
 * first, and translation sits in the fourth row. Expected values are compared exactly where the
 * same arithmetic can be repeated, and within a tolerance elsewhere.
 */
#include "framework/scene/camera.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace {

using namespace bren;

D3DXMATRIX Translation(float x, float y, float z)
{
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, x, y, z);
    return m;
}

// A camera at the origin looking along +z with a 90 degree square view.
CCamera SquareCamera()
{
    CCamera c;
    // With 90 degrees and aspect 1 the half width equals the depth, so the side planes are x = ±z
    // and y = ±z. At z = 10 the view therefore reaches from -10 to 10 on both axes, which makes
    // the expected results easy to work out by hand.
    c.SetPerspectiveFovY(1.0f, 100.0f, 90.0f, 1.0f);
    return c;
}

TEST(Frustum, SphereAgainstPlanes)
{
    CCamera cam = SquareCamera();
    const CFrustum& f = cam.GetFrustum();
    const float r = 0.5f;
    // Distance of (x, 0, z) outside the right plane x = z is (x - z) / sqrt(2).
    const float out = r * 1.4142135f;
    struct Case {
        D3DXVECTOR3 centre;
        float radius;
        bool visible;
    } cases[] = {
        {{0, 0, 10}, r, true},
        {{10, 0, 10}, r, true},            // centre on the right plane
        {{10 + out + 0.01f, 0, 10}, r, false}, // more than r outside it
        {{0, -10 - out - 0.01f, 10}, r, false},
        {{0, 0, 0.6f}, r, true},           // behind the near plane, within r
        {{0, 0, 0.4f}, r, false},
        {{0, 0, 100.4f}, r, true},         // beyond far, within r
        {{0, 0, 100.6f}, r, false},
        {{0, 0, -10}, r, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.TestSphere(c.centre, c.radius), c.visible) << c.centre.x << " " << c.centre.y << " " << c.centre.z;
}

TEST(Frustum, Points)
{
    CCamera cam = SquareCamera();
    const CFrustum& f = cam.GetFrustum();
    // The last point fails on a side plane, not on depth: at z = 2 the view ends at x = -2, and
    // the point is at -3.
    struct Case {
        D3DXVECTOR3 p;
        bool visible;
    } cases[] = {
        {{0, 0, 10}, true}, {{9.9f, 9.9f, 10}, true}, {{10.1f, 0, 10}, false}, {{0, 0, 0.5f}, false},
        {{0, 0, 101}, false}, {{-3, 0, 2}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.TestPoint(c.p), c.visible) << c.p.x << " " << c.p.y << " " << c.p.z;
}

TEST(Frustum, UnsetAcceptsOnlyPositiveRadius)
{
    CFrustum f;
    EXPECT_EQ(f.mode, 0);
    EXPECT_EQ(f.farZ, FLT_MAX);
    f.Update(Translation(1, 2, 3)); // nothing to follow yet
    EXPECT_EQ(f.eye, D3DXVECTOR3(0, 0, 0));
    // With no projection set there are no planes to fail, so even a far position passes. The
    // radius is still checked, and zero is refused.
    EXPECT_TRUE(f.TestSphere(D3DXVECTOR3(1e6f, -5, 3), 0.1f));
    EXPECT_FALSE(f.TestSphere(D3DXVECTOR3(1, 1, 1), 0.0f));
}

TEST(Frustum, FollowsCameraMoves)
{
    CCamera cam = SquareCamera();
    EXPECT_TRUE(cam.GetFrustum().TestPoint(D3DXVECTOR3(0, 0, 10)));
    // Turned half round: now looking along -z from z = 20.
    D3DXMATRIX turn;
    D3DXMatrixRotationY(&turn, 3.1415927f);
    // The rotation comes first, about the origin, and the move second. In the other order the
    // camera would end up at z = -20.
    ASSERT_TRUE(cam.SetWorld(turn * Translation(0, 0, 20)));
    EXPECT_EQ(cam.GetFrustum().eye, D3DXVECTOR3(0, 0, 20));
    EXPECT_TRUE(cam.GetFrustum().TestPoint(D3DXVECTOR3(0, 0, 10)));
    EXPECT_FALSE(cam.GetFrustum().TestPoint(D3DXVECTOR3(0, 0, 30)));
}

TEST(Camera, FieldOfView)
{
    CCamera a;
    a.SetPerspectiveFovY(1.0f, 1000.0f, 60.0f, 4.0f / 3.0f);
    const float fovy = 60.0f * 0.017453292f;
    EXPECT_EQ(a.GetFrustum().fovY, fovy);
    // The angle itself is multiplied by the aspect, not its tangent: 60 degrees at 4:3 gives 80.
    // The horizontal setter divides in the same way, so 80 degrees at aspect 2 gives 40.
    EXPECT_EQ(a.GetFrustum().fovX, fovy * (4.0f / 3.0f));
    EXPECT_EQ(a.GetFrustum().nearZ, 1.0f);
    EXPECT_EQ(a.GetFrustum().farZ, 1000.0f);
    D3DXMATRIX p;
    MatrixPerspectiveFov(&p, fovy, 4.0f / 3.0f, 1.0f, 1000.0f);
    EXPECT_EQ(a.GetProjection(), p);

    CCamera b;
    b.SetPerspectiveFovX(1.0f, 1000.0f, 80.0f, 2.0f);
    EXPECT_EQ(b.GetFrustum().fovX, 80.0f * 0.017453292f);
    EXPECT_EQ(b.GetFrustum().fovY, 80.0f * 0.017453292f / 2.0f);
}

TEST(Camera, ViewAndWorldStayInverse)
{
    CCamera cam = SquareCamera();
    cam.SetView(Translation(-1, -2, -3));
    EXPECT_EQ(cam.GetWorld(), Translation(1, 2, 3));
    EXPECT_EQ(cam.GetViewProjection(), Translation(-1, -2, -3) * cam.GetProjection());
    EXPECT_EQ(cam.GetFrustum().eye, D3DXVECTOR3(1, 2, 3));

    // Same world twice: true, and nothing changes.
    ASSERT_TRUE(cam.SetWorld(Translation(5, 0, 0)));
    // Copies, not references, so that the second SetWorld cannot change the values it is compared
    // with.
    const D3DXMATRIX view = cam.GetView(), viewProjection = cam.GetViewProjection();
    const D3DXVECTOR4 side = cam.GetFrustum().sides[2];
    EXPECT_TRUE(cam.SetWorld(Translation(5, 0, 0)));
    EXPECT_EQ(cam.GetView(), view);
    EXPECT_EQ(cam.GetViewProjection(), viewProjection);
    EXPECT_EQ(cam.GetFrustum().sides[2], side);

    // A singular view is kept but leaves the placement as it was.
    D3DXMATRIX flat;
    // Scaling y by zero leaves no inverse, so no world matrix can be derived from this view.
    // SetView still stores it, and the world keeps the last valid placement; SetWorld reports the
    // same matrix as a failure.
    D3DXMatrixScaling(&flat, 1, 0, 1);
    cam.SetView(flat);
    EXPECT_EQ(cam.GetView(), flat);
    EXPECT_EQ(cam.GetWorld(), Translation(5, 0, 0));
    EXPECT_FALSE(cam.SetWorld(flat));

    // The local reference keeps the node alive while the camera is given only a raw pointer.
    TransformNodeRef node = CreateTransformNode("eye", Translation(0, 7, 0));
    cam.SetTransform(node.get());
    EXPECT_EQ(cam.GetView(), Translation(0, -7, 0));
}

TEST(Camera, ForwardNormalisedOnlyWhenBothComponentsCount)
{
    struct Case {
        D3DXVECTOR3 z;
        D3DXVECTOR3 forward;
    } cases[] = {
        {{0.6f, 0.0f, 0.8f}, {0.6f, 0, 0.8f}},
        {{0.3f, 0.8f, 0.4f}, {0.6f, 0, 0.8f}},
        // Looking along x with some pitch: left unnormalised.
        {{0.8f, -0.6f, 0.0f}, {0.8f, 0, 0}},
    };
    for (const Case& c : cases) {
        D3DXMATRIX w;
        D3DXMatrixIdentity(&w);
        // Only the third row, the camera's z axis, is replaced, and the forward vector is read
        // from it with y dropped. In the second case (0.3, 0.4) has length 0.5 and is scaled to
        // (0.6, 0.8). In the third, z is zero, so 0.8 stays as it is and the result is shorter
        // than one.
        w._31 = c.z.x;
        w._32 = c.z.y;
        w._33 = c.z.z;
        CCamera cam;
        cam.SetWorldMatrix(w);
        EXPECT_NEAR(cam.GetForward().x, c.forward.x, 1e-6f);
        EXPECT_EQ(cam.GetForward().y, 0.0f);
        EXPECT_NEAR(cam.GetForward().z, c.forward.z, 1e-6f);
    }
}

TEST(Camera, BillboardsFollowTheView)
{
    CCamera cam;
    D3DXMATRIX rot;
    D3DXMatrixRotationY(&rot, 0.6f);
    ASSERT_TRUE(cam.SetWorld(rot * Translation(4, 5, 6)));
    const D3DXMATRIX b = cam.GetBillboardMatrix();
    // A billboard takes over the camera's rotation without its position, which is why the
    // translation checked below is zero.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(b.m[r][c], rot.m[r][c], 1e-6f);
    EXPECT_EQ(b._41, 0.0f);
    EXPECT_EQ(b._44, 1.0f);
    const D3DXMATRIX f = cam.GetFlippedBillboardMatrix();
    // x and z change sign while y stays, as after a half turn about the vertical axis.
    EXPECT_EQ(f._11, -b._11);
    EXPECT_EQ(f._33, -b._33);
    EXPECT_EQ(f._22, b._22);
    // Moving to an unrotated placement must show in the billboard as well. A matrix kept from the
    // earlier rotation would give cos(0.6), about 0.825, instead of 1.
    cam.SetWorld(Translation(1, 1, 1));
    EXPECT_EQ(cam.GetBillboardMatrix()._11, 1.0f);
}

TEST(Camera, WorldToScreenCentreAndCorner)
{
    CCamera cam = SquareCamera();
    D3DXMATRIX turn;
    D3DXMatrixRotationY(&turn, 0.8f);
    cam.SetWorld(turn * Translation(3, 2, 1));
    D3DXVECTOR3 ahead;
    D3DXVECTOR4 t;
    // Ten units ahead in camera space, carried into the world by the camera's own matrix, so it
    // must land in the middle of the screen whatever the placement.
    const D3DXVECTOR3 local(0, 0, 10);
    Vec3Transform(&t, &local, &cam.GetWorld());
    ahead = D3DXVECTOR3(t.x, t.y, t.z);
    float s[2];
    cam.WorldToScreen(s, ahead, 640, 480);
    EXPECT_NEAR(s[0], 320.0f, 1e-3f);
    EXPECT_NEAR(s[1], 240.0f, 1e-3f);

    CCamera plain = SquareCamera();
    // The point lies on both the right and the top plane, so it maps to the right edge and to y =
    // 0: screen y grows downwards.
    plain.WorldToScreen(s, D3DXVECTOR3(10, 10, 10), 640, 480);
    EXPECT_NEAR(s[0], 640.0f, 1e-3f);
    EXPECT_NEAR(s[1], 0.0f, 1e-3f);
}

TEST(CameraHolder, HandsOutItsCamera)
{
    CCameraHolder holder;
    CFrameHook& hook = holder;
    EXPECT_EQ(hook.GetCamera(), hook.GetFrameCamera());
    EXPECT_EQ(hook.GetCamera()->GetView(), Translation(0, 0, 0));
}

class Counting : public CObjectPredicate {
public:
    explicit Counting(bool answer) : answer_(answer) {}
    bool Accepts(CVisibleObject&) override
    {
        ++calls;
        return answer_;
    }
    int calls = 0;

private:
    bool answer_;
};

TEST(Predicates, AnyStopsAtFirstAcceptance)
{
    CVisibleObject object;
    CAnyPredicate none;
    // An empty list accepts nothing.
    EXPECT_FALSE(none.Accepts(object));

    // The raw pointers are kept only to read the counters. The references placed in the list hold
    // the objects until the test ends.
    auto* no = new Counting(false);
    auto* yes = new Counting(true);
    auto* never = new Counting(true);
    CAnyPredicate any;
    any.predicates = {ref_object<CObjectPredicate>(no), ref_object<CObjectPredicate>(yes),
                      ref_object<CObjectPredicate>(never)};
    EXPECT_TRUE(any.Accepts(object));
    EXPECT_EQ(no->calls, 1);
    EXPECT_EQ(yes->calls, 1);
    EXPECT_EQ(never->calls, 0);
}

TEST(Predicates, FrustumUsesNodePositionAndRadius)
{
    CCamera cam = SquareCamera();
    CFrustumPredicate visible(&cam);
    // The last object is behind the camera but large enough to reach in: its centre is 11 from the
    // near plane and about 7.07 from the side planes, both less than 12.
    struct Case {
        D3DXVECTOR3 at;
        float radius;
        bool accepted;
    } cases[] = {{{0, 0, 10}, 1, true}, {{0, 0, -10}, 1, false}, {{0, 0, -10}, 12, true}};
    for (const Case& c : cases) {
        CVisibleObject object;
        object.node = ref_object<TransformNodeRef>(
            new TransformNodeRef(CreateTransformNode("o", Translation(c.at.x, c.at.y, c.at.z))));
        object.radius = c.radius;
        EXPECT_EQ(visible.Accepts(object), c.accepted);
    }
}

} // namespace
