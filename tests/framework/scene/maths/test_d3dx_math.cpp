/*
 * Checks the D3DX-style vector, matrix, quaternion and plane functions against results worked out
 * by hand. Vectors are rows placed on the left of a matrix, so the left factor of a product acts
 * first and translation sits in the fourth row. The tests feed simple inputs through and compare
 * with an absolute tolerance, mostly by way of ExpectVec and ExpectMatrixNear. Several also pin
 * the calling rules: the output pointer comes back as the return value, it may alias an input, and
 * null means there is no result.
 */
#include "platform/d3dx/d3dx_math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTol = 1e-5f;

void ExpectVec(const D3DXVECTOR3& v, float x, float y, float z, float tol = kTol)
{
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

void ExpectMatrixNear(const D3DXMATRIX& a, const D3DXMATRIX& b, float tol = kTol)
{
    // The indices are printed from one, so a failure at m[0][1] reads "element 12" and matches the
    // member name _12.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(a.m[i][j], b.m[i][j], tol) << "element " << i + 1 << j + 1;
}

TEST(D3dxMath, NormalizeScalesToUnitAndZeroStaysZero)
{
    D3DXVECTOR3 v(3, 0, 4), out;
    ExpectVec(*D3DXVec3Normalize(&out, &v), 0.6f, 0.0f, 0.8f);
    D3DXVECTOR3 zero(0, 0, 0);
    // Filling out with nines first shows that the zero vector is really written; an early return
    // without a store would leave (9, 9, 9).
    out = D3DXVECTOR3(9, 9, 9);
    EXPECT_EQ(D3DXVec3Normalize(&out, &zero), &out);
    EXPECT_EQ(out, D3DXVECTOR3(0, 0, 0));
}

TEST(D3dxMath, CrossIsLeftHandedAndMayAliasItsInputs)
{
    D3DXVECTOR3 x(1, 0, 0), y(0, 1, 0), out;
    ExpectVec(*D3DXVec3Cross(&out, &x, &y), 0, 0, 1);
    D3DXVECTOR3 a(1, 2, 3), b(4, 5, 6);
    // The output is also the first operand, so the result must be complete before it is stored.
    // Writing x = -3 straight into a would turn y into 3*4 - (-3)*6 = 30 instead of 6.
    D3DXVec3Cross(&a, &a, &b);
    ExpectVec(a, -3, 6, -3);
}

TEST(D3dxMath, SingleAxisRotationsTurnRowVectors)
{
    struct Case {
        const char* name;
        D3DXMATRIX* (*rotate)(D3DXMATRIX*, float);
        D3DXVECTOR3 in, expected;
    } cases[] = {
        {"X", D3DXMatrixRotationX, {0, 1, 0}, {0, 0, 1}},
        {"Y", D3DXMatrixRotationY, {0, 0, 1}, {1, 0, 0}},
        {"Z", D3DXMatrixRotationZ, {1, 0, 0}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        D3DXMATRIX m;
        // A quarter turn carries each axis onto the next in the cycle: y to z, z to x, x to y. The
        // float cosine of kPi / 2 is not quite zero, hence the tolerance in the comparison.
        c.rotate(&m, kPi / 2);
        D3DXVECTOR3 out;
        D3DXVec3TransformNormal(&out, &c.in, &m);
        ExpectVec(out, c.expected.x, c.expected.y, c.expected.z);
    }
}

TEST(D3dxMath, AxisAndQuaternionRotationsAgreeWithSingleAxisOnes)
{
    D3DXMATRIX ry, axis, quat;
    D3DXMatrixRotationY(&ry, 0.7f);
    // The axis has length 2, so both functions must normalise it; otherwise their matrices would
    // not match the plain Y rotation.
    D3DXVECTOR3 unnormalised(0, 2, 0);
    D3DXMatrixRotationAxis(&axis, &unnormalised, 0.7f);
    ExpectMatrixNear(axis, ry);
    D3DXQUATERNION q;
    D3DXQuaternionRotationAxis(&q, &unnormalised, 0.7f);
    D3DXMatrixRotationQuaternion(&quat, &q);
    ExpectMatrixNear(quat, ry);
}

TEST(D3dxMath, MultiplyAppliesTheLeftMatrixFirst)
{
    D3DXMATRIX t, r, tr, rt;
    D3DXMatrixTranslation(&t, 1, 0, 0);
    D3DXMatrixRotationZ(&r, kPi / 2);
    D3DXMatrixMultiply(&tr, &t, &r);
    D3DXMatrixMultiply(&rt, &r, &t);
    D3DXVECTOR3 origin(0, 0, 0);
    D3DXVECTOR4 a, b;
    D3DXVec3Transform(&a, &origin, &tr);
    D3DXVec3Transform(&b, &origin, &rt);
    EXPECT_NEAR(a.x, 0, kTol); // translated to (1,0,0), then turned to (0,1,0)
    EXPECT_NEAR(a.y, 1, kTol);
    // In the other order the rotation leaves the origin where it is, and the translation then
    // moves it to (1,0,0).
    EXPECT_NEAR(b.x, 1, kTol);
    EXPECT_NEAR(b.y, 0, kTol);
    EXPECT_EQ(a.w, 1.0f);
}

TEST(D3dxMath, InverseUndoesAndSingularGivesNull)
{
    D3DXMATRIX r, t, s, m, inv, product, identity;
    D3DXVECTOR3 axis(1, 2, 3);
    D3DXMatrixRotationAxis(&r, &axis, 1.1f);
    D3DXMatrixTranslation(&t, 5, -2, 7);
    D3DXMatrixScaling(&s, 2, 3, 0.5f);
    m = s * r * t;
    float det = 0;
    ASSERT_EQ(D3DXMatrixInverse(&inv, &det, &m), &inv);
    // Rotation and translation have determinant 1, so only the scale counts: 2 * 3 * 0.5 = 3.
    EXPECT_NEAR(det, 3.0f, 1e-4f);
    D3DXMatrixMultiply(&product, &m, &inv);
    ExpectMatrixNear(product, *D3DXMatrixIdentity(&identity), 1e-4f);

    D3DXMATRIX singular;
    D3DXMatrixScaling(&singular, 1, 0, 1);
    // This copy relies on identity having been filled by the D3DXMatrixIdentity call in the
    // comparison above.
    D3DXMATRIX untouched = identity;
    EXPECT_EQ(D3DXMatrixInverse(&untouched, &det, &singular), nullptr);
    // det still held about 3 from the first inversion, so a zero here shows that the determinant
    // is stored even when no inverse exists, while the output matrix is left alone.
    EXPECT_EQ(det, 0.0f);
    EXPECT_TRUE(D3DXMatrixIsIdentity(&untouched));
}

TEST(D3dxMath, TransposeSwapsRowsAndColumns)
{
    D3DXMATRIX m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16), t;
    D3DXMatrixTranspose(&t, &m);
    EXPECT_EQ(t._12, 5.0f);
    EXPECT_EQ(t._41, 4.0f);
    EXPECT_EQ(t._34, 15.0f);
    // Transposing in place must swap pairs of elements; copying one by one would overwrite values
    // that are still needed.
    D3DXMatrixTranspose(&t, &t);
    EXPECT_EQ(t, m);
}

TEST(D3dxMath, PerspectiveFovLHHasTheDirect3DLayout)
{
    D3DXMATRIX p;
    D3DXMatrixPerspectiveFovLH(&p, kPi / 2, 2.0f, 1.0f, 101.0f);
    // The y scale is cot(45 degrees) = 1 and the x scale is that over the aspect, 0.5. Depth uses
    // 101 / (101 - 1) = 1.01 and -1 * 1.01, and the 1 in _34 copies view z into w.
    D3DXMATRIX expected(0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.01f, 1, 0, 0, -1.01f, 0);
    ExpectMatrixNear(p, expected);
}

TEST(D3dxMath, TransformCoordDividesByWAndNormalIgnoresTranslation)
{
    D3DXMATRIX t;
    D3DXMatrixTranslation(&t, 1, 2, 3);
    D3DXVECTOR3 v(1, 1, 1), out;
    ExpectVec(*D3DXVec3TransformNormal(&out, &v, &t), 1, 1, 1);
    ExpectVec(*D3DXVec3TransformCoord(&out, &v, &t), 2, 3, 4);
    D3DXMATRIX p;
    D3DXMatrixPerspectiveFovLH(&p, kPi / 2, 1.0f, 1.0f, 101.0f);
    D3DXVECTOR3 farPoint(0, 0, 101);
    // On the far plane z becomes 101 * 1.01 - 1.01 = 101 and w is 101, so the division gives 1.
    EXPECT_NEAR(D3DXVec3TransformCoord(&out, &farPoint, &p)->z, 1.0f, kTol);
}

TEST(D3dxMath, SlerpTakesTheShorterArc)
{
    D3DXQUATERNION a(0, 0, 0, 1), b, negB, mid1, mid2;
    D3DXVECTOR3 y(0, 1, 0);
    D3DXQuaternionRotationAxis(&b, &y, kPi / 2);
    // Negating all four components describes the same rotation but makes the dot product with a
    // negative, so Slerp has to flip a sign to stay on the short way round. Both midpoints must
    // then be the 45 degree turn.
    negB = D3DXQUATERNION(-b.x, -b.y, -b.z, -b.w);
    D3DXQuaternionSlerp(&mid1, &a, &b, 0.5f);
    D3DXQuaternionSlerp(&mid2, &a, &negB, 0.5f);
    D3DXQUATERNION expected;
    D3DXQuaternionRotationAxis(&expected, &y, kPi / 4);
    for (const D3DXQUATERNION* q : {&mid1, &mid2}) {
        EXPECT_NEAR(q->x, expected.x, kTol);
        EXPECT_NEAR(q->y, expected.y, kTol);
        EXPECT_NEAR(q->z, expected.z, kTol);
        EXPECT_NEAR(q->w, expected.w, kTol);
    }
    D3DXQUATERNION same;
    D3DXQuaternionSlerp(&same, &a, &a, 0.3f); // equal ends: no division by sin 0
    EXPECT_EQ(same, a);
}

TEST(D3dxMath, CatmullRomPassesThroughTheInnerPointsWithHalfWeights)
{
    D3DXVECTOR3 p0(0, 0, 0), p1(1, 0, 0), p2(2, 1, 0), p3(3, 3, 0), out;
    ExpectVec(*D3DXVec3CatmullRom(&out, &p0, &p1, &p2, &p3, 0.0f), 1, 0, 0);
    ExpectVec(*D3DXVec3CatmullRom(&out, &p0, &p1, &p2, &p3, 1.0f), 2, 1, 0);
    // y at s = 0.5: 0.5 * (0 + 0.5 * 1 + 0.25 * (4 - 3) + 0.125 * (-3 + 3)) = 0.375
    ExpectVec(*D3DXVec3CatmullRom(&out, &p0, &p1, &p2, &p3, 0.5f), 1.5f, 0.375f, 0);
}

TEST(D3dxMath, PlaneFromPointsAndLineIntersection)
{
    D3DXVECTOR3 a(0, 2, 0), b(0, 2, 1), c(1, 2, 0);
    D3DXPLANE plane;
    // The normal is (b - a) x (c - a) = (0,0,1) x (1,0,0) = (0,1,0), and d = -(normal . a) = -2.
    D3DXPlaneFromPoints(&plane, &a, &b, &c);
    EXPECT_NEAR(plane.a, 0, kTol);
    EXPECT_NEAR(plane.b, 1, kTol);
    EXPECT_NEAR(plane.c, 0, kTol);
    EXPECT_NEAR(plane.d, -2, kTol);

    D3DXVECTOR3 p1(1, 0, 1), p2(1, 1, 1), out;
    // The two points define an endless line, not a segment: they span y from 0 to 1, yet the hit
    // lies beyond p2 at y = 2.
    ASSERT_EQ(D3DXPlaneIntersectLine(&out, &plane, &p1, &p2), &out);
    ExpectVec(out, 1, 2, 1);

    // Both points have y = 5, so the line runs parallel to the plane; the call gives null and must
    // not touch the output.
    D3DXVECTOR3 q1(0, 5, 0), q2(1, 5, 3), untouched(7, 7, 7);
    EXPECT_EQ(D3DXPlaneIntersectLine(&untouched, &plane, &q1, &q2), nullptr);
    EXPECT_EQ(untouched, D3DXVECTOR3(7, 7, 7));
}

TEST(D3dxMath, LookAtLHMovesTheEyeToTheOriginLookingDownZ)
{
    D3DXVECTOR3 eye(0, 0, -5), at(0, 0, 0), up(0, 1, 0), out;
    D3DXMATRIX view;
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXVECTOR3 point(1, 2, 3);
    // The view direction is already +z with y up, so only the eye offset matters: z becomes 3 -
    // (-5) = 8.
    ExpectVec(*D3DXVec3TransformCoord(&out, &point, &view), 1, 2, 8);
}

} // namespace
