/*
 * Tests the maths wrappers that sit on top of the D3DX functions, along with the float helpers and
 * the text parser beside them. A process-wide rounding mode decides whether wrappers snap values
 * to steps of 0.0001, so tests switch it through scope objects that put the former mode back.
 * RoundToStep is checked first because later tests use its results as their reference. Expected
 * values are often written as a count times 0.0001f, since comparisons are exact and a decimal
 * literal may differ in the last bit.
 */
#include "framework/scene/maths.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace bren;

constexpr float kPi = 3.14159265f;

// Every test leaves the process-wide mode as it found it.
struct RoundingOn {
    // Switches rounding on for as long as the object lives; its destructor brings back the mode
    // found at construction.
    CRoundingModeScope scope{true};
};

TEST(RoundToStep, SnapsToTenThousandthsWithTheFortyFourRule)
{
    // The rows bracket the point where a fraction rounds up: 4.43 steps go down to 4, while 4.44
    // go up to 5. The magnitude is what rounds, so -1.23456 goes to -1.2346. An input of exactly
    // 0.0001f still gives zero, but 0.00010001f gives one step.
    struct Case {
        float in, expected;
    } cases[] = {
        {0.0001f, 0.0f},
        {-0.0001f, 0.0f},
        {0.00005f, 0.0f},
        {0.00010001f, 1.0f * 0.0001f},
        {0.000443f, 4.0f * 0.0001f},
        {0.000444f, 5.0f * 0.0001f},
        {0.00045f, 5.0f * 0.0001f},
        {-1.23456f, 12346.0f * -0.0001f},
        {-2.5f, -2.5f},
        {1.0f, 1.0f},
        // Beyond the 32-bit range of the scaled value: 64-bit arithmetic keeps the number.
        {3000.5f, 3000.5f},
        {-65536.25f, -65536.25f},
        {1.0e10f, 1.0e10f},
    };
    for (const Case& c : cases) {
        float x = c.in;
        RoundToStep(&x);
        EXPECT_EQ(x, c.expected) << "input " << c.in;
    }
}

TEST(RoundToStep, NonFiniteValuesStay)
{
    float inf = INFINITY, nan = NAN;
    RoundToStep(&inf);
    RoundToStep(&nan);
    EXPECT_EQ(inf, INFINITY);
    // NaN compares unequal to itself, so it needs isnan rather than EXPECT_EQ.
    EXPECT_TRUE(std::isnan(nan));
}

TEST(RoundingMode, ScopesNestAndRestore)
{
    // Holds only if earlier tests in the process have restored the mode, which is why they use
    // scopes.
    ASSERT_FALSE(IsRoundingMode());
    {
        CRoundingModeScope on(true);
        EXPECT_TRUE(IsRoundingMode());
        {
            CRoundingModeScope off(false);
            EXPECT_FALSE(IsRoundingMode());
        }
        // Leaving the inner scope must return to the outer scope's true, not to a fixed default.
        EXPECT_TRUE(IsRoundingMode());
    }
    EXPECT_FALSE(IsRoundingMode());
    // SetRoundingMode returns the mode it replaces, so the first call reports false and the second
    // reports true while switching rounding off again.
    EXPECT_FALSE(SetRoundingMode(true));
    EXPECT_TRUE(SetRoundingMode(false));
}

TEST(MathsWrappers, PlainResultsWithTheModeOff)
{
    D3DXVECTOR3 v(0.123456f, 0, 0);
    // 0.123456 is not a multiple of the step, so rounding by mistake would show up here.
    EXPECT_EQ(Vec3Length(&v), 0.123456f);
    EXPECT_EQ(Sqrt(2.0f), sqrtf(2.0f));
    EXPECT_EQ(Acos(1.5f), 0.0f); // clamped in both modes
}

TEST(MathsWrappers, RoundInputsAndOutputsWithTheModeOn)
{
    RoundingOn on;
    D3DXVECTOR3 v(3, 4, 0);
    EXPECT_EQ(Vec3Length(&v), 5.0f);
    EXPECT_EQ(Sqrt(2.0f), 14142.0f * 0.0001f);
    EXPECT_EQ(Acos(1.00004f), 0.0f);
    D3DXVECTOR3 a(1.00003f, 0, 0), b(2, 0, 0);
    // The operand is rounded before the product: 1.00003 becomes 1 and the result is 2. Rounding
    // only the result would turn 2.00006 into 2.0001.
    EXPECT_EQ(Vec3Dot(&a, &b), 2.0f);
    // Inputs are copied, never changed.
    EXPECT_EQ(a.x, 1.00003f);

    D3DXVECTOR3 p(1.23456f, -2.34567f, 0.00003f), n;
    Vec3Normalize(&n, &p);
    // Rounding a component a second time must change nothing, which shows that Vec3Normalize
    // already rounded its output.
    for (float c : {n.x, n.y, n.z}) {
        float r = c;
        RoundToStep(&r);
        EXPECT_EQ(c, r);
    }
}

TEST(MathsWrappers, RotationAxisRoundsOnlyTheUpperLeftBlock)
{
    D3DXVECTOR3 axis(0.3f, 1.0f, 0.2f);
    D3DXMATRIX plain, rounded;
    D3DXMatrixRotationAxis(&plain, &axis, 0.123f);
    {
        RoundingOn on;
        MatrixRotationAxis(&rounded, &axis, 0.123f);
    }
    D3DXMATRIX expected;
    {
        // The same computation on rounded inputs (the inputs happen to be exact already).
        D3DXMatrixRotationAxis(&expected, &axis, 0.123f);
        // Called with the mode off, so this helper has to round regardless of the mode.
        RoundMatrixRotation(&expected);
    }
    EXPECT_EQ(rounded, expected);
    // Guards the test itself: if the plain value were already on a step, the comparison above
    // would prove nothing.
    EXPECT_NE(rounded._11, plain._11);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rounded.m[3][i], plain.m[3][i]);
        EXPECT_EQ(rounded.m[i][3], plain.m[i][3]);
    }
}

TEST(MathsWrappers, PerspectiveRoundsAllSixteen)
{
    RoundingOn on;
    D3DXMATRIX p;
    MatrixPerspectiveFov(&p, 0.9f, 4.0f / 3.0f, 0.7f, 1000.0f);
    D3DXMATRIX r = p;
    RoundMatrix(&r);
    EXPECT_EQ(p, r);
    EXPECT_EQ(p._34, 1.0f);
}

TEST(MathsWrappers, InverseAndIntersectionReportNoneInBothModes)
{
    for (bool mode : {false, true}) {
        CRoundingModeScope scope(mode);
        D3DXMATRIX singular, out;
        D3DXMatrixScaling(&singular, 0.00004f, 1, 1); // rounds to a zero scale
        float det = 1;
        // With rounding on, 0.00004 is 0.4 of a step and becomes 0, so the matrix turns singular.
        // With rounding off the scale stays non-zero, so nothing is asserted for that case.
        if (mode) {
            EXPECT_EQ(MatrixInverse(&out, &det, &singular), nullptr);
        }
        D3DXMatrixScaling(&singular, 0, 1, 1);
        EXPECT_EQ(MatrixInverse(&out, &det, &singular), nullptr);

        D3DXPLANE ground(0, 1, 0, 0);
        // Both points have y = 1 above the plane y = 0, so the line is parallel and hit must keep
        // its nines.
        D3DXVECTOR3 p1(0, 1, 0), p2(5, 1, 2), hit(9, 9, 9);
        EXPECT_EQ(PlaneIntersectLine(&hit, &ground, &p1, &p2), nullptr);
        EXPECT_EQ(hit, D3DXVECTOR3(9, 9, 9));
    }
}

TEST(Vec3Angle, SignFollowsTheCrossProductsY)
{
    struct Case {
        D3DXVECTOR3 a, b;
        float unsignedAngle, signedAngle;
    } cases[] = {
        {{1, 0, 0}, {0, 0, 1}, kPi / 2, kPi / 2},
        {{0, 0, 1}, {1, 0, 0}, 6.2831855f - kPi / 2, -kPi / 2},
        {{1, 0, 0}, {1, 0, 0}, 0.0f, 0.0f},
        {{1, 0, 0}, {-1, 0, 0}, kPi, kPi},
    };
    for (bool mode : {false, true}) {
        CRoundingModeScope scope(mode);
        for (const Case& c : cases) {
            // Rounded results can be off by a good part of a step, so the tolerance widens to one
            // whole step.
            float tol = mode ? 1e-4f : 1e-6f;
            EXPECT_NEAR(Vec3Angle(&c.a, &c.b, false), c.unsignedAngle, tol);
            EXPECT_NEAR(Vec3Angle(&c.a, &c.b, true), c.signedAngle, tol);
        }
    }
}

TEST(ParseVec3, AcceptsTheFourForms)
{
    struct Case {
        const char* text;
        bool ok;
        D3DXVECTOR3 expected;
    } cases[] = {
        {"1.5:2:3", true, {1.5f, 2, 3}},
        {"1.5f:2f:3f", true, {1.5f, 2, 3}},
        {"1,2,3", true, {1, 2, 3}},
        {"1f,2f,3f", true, {1, 2, 3}},
        {"-0.25:1e2:7", true, {-0.25f, 100, 7}},
        {"1 2 3", false, {}},
        {"1;2;3", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        D3DXVECTOR3 v(0, 0, 0);
        EXPECT_EQ(ParseVec3(c.text, &v), c.ok) << c.text;
        // Rejected texts have no meaningful expected vector, so only the return value is compared
        // for them.
        if (c.ok) {
            EXPECT_EQ(v, c.expected) << c.text;
        }
    }
    D3DXVECTOR3 v;
    EXPECT_FALSE(ParseVec3(nullptr, &v));
}

TEST(FloatToInt, TruncatesInsideTheRangeAndSaturatesOutside)
{
    const float nan = std::nanf(""), inf = INFINITY;
    // Converting an out-of-range float or NaN to an integer is undefined in C++, so the functions
    // must test the range first. TruncToInt32 saturates at the int32 limits and maps NaN to 0;
    // TruncIndex saturates at plus or minus 1000000000 and sends NaN to the lower end.
    const struct {
        float v;
        std::int32_t int32;
        int index;
    } cases[] = {
        {2.9f, 2, 2},
        {-2.9f, -2, -2},
        {2147483520.0f, 2147483520, 1000000000}, // the largest float below 2^31
        {2147483648.0f, INT32_MAX, 1000000000},
        {-2147483648.0f, INT32_MIN, -1000000000},
        {-3.0e9f, INT32_MIN, -1000000000},
        {1.0e30f, INT32_MAX, 1000000000},
        {inf, INT32_MAX, 1000000000},
        {-inf, INT32_MIN, -1000000000},
        {nan, 0, -1000000000}, // NaN lands outside any grid
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TruncToInt32(c.v), c.int32) << c.v;
        EXPECT_EQ(TruncIndex(c.v), c.index) << c.v;
    }
}

TEST(ParseVec3, RoundsInRoundingMode)
{
    RoundingOn on;
    D3DXVECTOR3 v;
    ASSERT_TRUE(ParseVec3("0.000444:1.23456:0.00001", &v));
    // The parsed numbers follow the same step rule: 4.44 steps become 5, 12345.6 become 12346 and
    // 0.1 becomes 0.
    EXPECT_EQ(v, D3DXVECTOR3(5.0f * 0.0001f, 12346.0f * 0.0001f, 0.0f));
}

TEST(MatrixFromDirection, BuildsAnOrthonormalBasis)
{
    D3DXMATRIX m, identity;
    D3DXVECTOR3 z(0, 0, 1);
    // The null third argument leaves the up vector to the function; the expected bases match an up
    // of +y.
    MatrixFromDirection(&m, &z, nullptr);
    EXPECT_EQ(m, *D3DXMatrixIdentity(&identity));

    D3DXVECTOR3 x(1, 0, 0);
    MatrixFromDirection(&m, &x, nullptr);
    // Looking along +x: right is -z, forward is +x.
    EXPECT_NEAR(m._13, -1.0f, 1e-6f);
    EXPECT_NEAR(m._22, 1.0f, 1e-6f);
    EXPECT_NEAR(m._31, 1.0f, 1e-6f);
}

TEST(TriangleNormal, FollowsTheWindingOfTheDifferences)
{
    D3DXVECTOR3 a(0, 0, 0), b(1, 0, 0), c(0, 0, 1), n;
    // Swapping b and c would reverse the normal, so the order of the corners matters to callers.
    TriangleNormal(&n, &a, &b, &c);
    // (a - b) x (a - c) = (-1,0,0) x (0,0,-1) = (0,-1,0)
    EXPECT_EQ(n, D3DXVECTOR3(0, -1, 0));
}

} // namespace

