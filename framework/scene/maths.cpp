/*
 * Gives the D3DX wrappers two paths, chosen by g_roundingMode at the time of the call. With the
 * mode off, the arguments go straight to D3DX; with it on, rounded copies go in and the result is
 * rounded in place. The copies are complete before out is written, so out may also be one of the
 * inputs. Composite functions such as MatrixFromDirection call other wrappers, so their
 * intermediate results are rounded as well. All rounding ends in RoundToStep, and a change there
 * shifts every result of the rounding mode.
 */
#include "framework/scene/maths.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace bren {

namespace {

bool g_roundingMode = false;

constexpr float kStep = 0.0001f;
constexpr float kTwoPi = 6.2831855f;

float Rounded(float x)
{
    RoundToStep(&x);
    return x;
}

D3DXVECTOR3 Rounded(const D3DXVECTOR3& v)
{
    D3DXVECTOR3 r = v;
    RoundVec3(&r);
    return r;
}

D3DXMATRIX Rounded(const D3DXMATRIX& m)
{
    D3DXMATRIX r = m;
    RoundMatrix(&r);
    return r;
}

D3DXQUATERNION Rounded(const D3DXQUATERNION& q)
{
    D3DXQUATERNION r = q;
    RoundVec4(&r);
    return r;
}

D3DXPLANE Rounded(const D3DXPLANE& p)
{
    D3DXPLANE r = p;
    RoundVec4(&r);
    return r;
}

} // namespace

bool IsRoundingMode()
{
    return g_roundingMode;
}

bool SetRoundingMode(bool on)
{
    bool previous = g_roundingMode;
    g_roundingMode = on;
    return previous;
}

// For example, 0.12346 becomes 123460 millionths: q is 1234 with 60 left over, 60 is at least 44,
// so 1235 steps give 0.1235. For 0.12343 only 30 is left over and the result is 0.1234.
void RoundToStep(float* x)
{
    float v = *x;
    // Both ends count, so a value of exactly one step also becomes 0, and a result of 0.0001 turns
    // into 0 when it is rounded again.
    if (v >= -kStep && v <= kStep) {
        *x = 0.0f;
        return;
    }
    float m = fabsf(v) * 1000000.0f;
    // 64-bit so that large magnitudes do not overflow; beyond that (and NaN) the value stays.
    if (!(m < 9.0e18f))
        return;
    // The rule rounds half up twice, from millionths to hundred-thousandths to the step, with
    // 44 at the last two places counted as 45: both roundings together add one to the hundreds
    // exactly when those two places are 44 or more, which one division gives.
    const std::int64_t n = static_cast<std::int64_t>(m);
    const std::int64_t q = n / 100;
    const std::int64_t steps = q + (n - q * 100 >= 44 ? 1 : 0);
    *x = static_cast<float>(steps) * (v > 0.0f ? kStep : -kStep);
}

void RoundVec2(D3DXVECTOR2* v)
{
    RoundToStep(&v->x);
    RoundToStep(&v->y);
}

void RoundVec3(D3DXVECTOR3* v)
{
    RoundToStep(&v->x);
    RoundToStep(&v->y);
    RoundToStep(&v->z);
}

void RoundVec4(float* v4)
{
    for (int i = 0; i < 4; ++i)
        RoundToStep(&v4[i]);
}

void RoundMatrix(D3DXMATRIX* m)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            RoundToStep(&m->m[i][j]);
}

void RoundMatrixRotation(D3DXMATRIX* m)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            RoundToStep(&m->m[i][j]);
}

void RoundMatrixTranslation(D3DXMATRIX* m)
{
    RoundToStep(&m->_41);
    RoundToStep(&m->_42);
    RoundToStep(&m->_43);
}

void RoundMatrixDiagonal(D3DXMATRIX* m)
{
    RoundToStep(&m->_11);
    RoundToStep(&m->_22);
    RoundToStep(&m->_33);
}

float Sqrt(float x)
{
    if (!g_roundingMode)
        return static_cast<float>(std::sqrt(static_cast<double>(x)));
    // Rounding the input first turns a slightly negative value, down to -0.0001, into 0 instead of
    // letting it produce NaN. It also makes Sqrt(0.00005) return 0 rather than about 0.0071.
    return Rounded(static_cast<float>(std::sqrt(static_cast<double>(Rounded(x)))));
}

float Cos(float angle)
{
    if (!g_roundingMode)
        return cosf(angle);
    return Rounded(cosf(Rounded(angle)));
}

float Sin(float angle)
{
    if (!g_roundingMode)
        return sinf(angle);
    return Rounded(sinf(Rounded(angle)));
}

float Tan(float angle)
{
    if (!g_roundingMode)
        return tanf(angle);
    return Rounded(tanf(Rounded(angle)));
}

float Acos(float x)
{
    bool round = g_roundingMode;
    if (round)
        x = Rounded(x);
    // The clamp applies in both modes: the dot product of two unit vectors can come out slightly
    // above 1, where acosf would return NaN. A NaN input fails both tests and stays NaN.
    if (x < -1.0f)
        x = -1.0f;
    else if (x > 1.0f)
        x = 1.0f;
    float r = acosf(x);
    return round ? Rounded(r) : r;
}

float Vec2LengthSq(const D3DXVECTOR2* v)
{
    if (!g_roundingMode)
        return D3DXVec2LengthSq(v);
    D3DXVECTOR2 c = *v;
    RoundVec2(&c);
    return Rounded(D3DXVec2LengthSq(&c));
}

float Vec3Length(const D3DXVECTOR3* v)
{
    if (!g_roundingMode)
        return D3DXVec3Length(v);
    D3DXVECTOR3 c = Rounded(*v);
    return Rounded(D3DXVec3Length(&c));
}

float Vec3LengthSq(const D3DXVECTOR3* v)
{
    if (!g_roundingMode)
        return D3DXVec3LengthSq(v);
    D3DXVECTOR3 c = Rounded(*v);
    // Small squares vanish here: (0.005, 0, 0) has a squared length of 0.000025, which rounds to
    // 0, while Vec3Length still gives 0.005.
    return Rounded(D3DXVec3LengthSq(&c));
}

float Vec3Dot(const D3DXVECTOR3* a, const D3DXVECTOR3* b)
{
    if (!g_roundingMode)
        return D3DXVec3Dot(a, b);
    D3DXVECTOR3 ca = Rounded(*a), cb = Rounded(*b);
    return Rounded(D3DXVec3Dot(&ca, &cb));
}

D3DXVECTOR3* Vec3Cross(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b)
{
    if (!g_roundingMode)
        return D3DXVec3Cross(out, a, b);
    D3DXVECTOR3 ca = Rounded(*a), cb = Rounded(*b);
    D3DXVec3Cross(out, &ca, &cb);
    RoundVec3(out);
    return out;
}

D3DXVECTOR3* Vec3Lerp(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b, float t)
{
    if (!g_roundingMode)
        return D3DXVec3Lerp(out, a, b, t);
    D3DXVECTOR3 ca = Rounded(*a), cb = Rounded(*b);
    D3DXVec3Lerp(out, &ca, &cb, Rounded(t));
    RoundVec3(out);
    return out;
}

// In rounding mode the result is only close to unit length: (1, 1, 1) gives 0.5774 in each
// component, a length of about 1.0001.
D3DXVECTOR3* Vec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v)
{
    if (!g_roundingMode)
        return D3DXVec3Normalize(out, v);
    D3DXVECTOR3 c = Rounded(*v);
    D3DXVec3Normalize(out, &c);
    RoundVec3(out);
    return out;
}

D3DXVECTOR4* Vec3Transform(D3DXVECTOR4* out, const D3DXVECTOR3* v, const D3DXMATRIX* m)
{
    if (!g_roundingMode)
        return D3DXVec3Transform(out, v, m);
    D3DXVECTOR3 cv = Rounded(*v);
    D3DXMATRIX cm = Rounded(*m);
    D3DXVec3Transform(out, &cv, &cm);
    RoundVec4(out);
    return out;
}

D3DXVECTOR3* Vec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m)
{
    if (!g_roundingMode)
        return D3DXVec3TransformNormal(out, v, m);
    D3DXVECTOR3 cv = Rounded(*v);
    D3DXMATRIX cm = Rounded(*m);
    D3DXVec3TransformNormal(out, &cv, &cm);
    RoundVec3(out);
    return out;
}

D3DXVECTOR3* Vec3CrossNormalized(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b)
{
    // In rounding mode the cross product is rounded before it is normalised. Two perpendicular
    // vectors of length 0.005 give a product of length 0.000025, which becomes a zero vector and
    // loses its direction.
    Vec3Cross(out, a, b);
    return Vec3Normalize(out, out);
}

D3DXVECTOR3* Vec3CatmullRom(D3DXVECTOR3* out, const D3DXVECTOR3* v0, const D3DXVECTOR3* v1,
                            const D3DXVECTOR3* v2, const D3DXVECTOR3* v3, float s)
{
    if (!g_roundingMode)
        return D3DXVec3CatmullRom(out, v0, v1, v2, v3, s);
    D3DXVECTOR3 c0 = Rounded(*v0), c1 = Rounded(*v1), c2 = Rounded(*v2), c3 = Rounded(*v3);
    D3DXVec3CatmullRom(out, &c0, &c1, &c2, &c3, Rounded(s));
    RoundVec3(out);
    return out;
}

D3DXMATRIX* MatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b)
{
    if (!g_roundingMode)
        return D3DXMatrixMultiply(out, a, b);
    D3DXMATRIX ca = Rounded(*a), cb = Rounded(*b);
    D3DXMatrixMultiply(out, &ca, &cb);
    RoundMatrix(out);
    return out;
}

D3DXMATRIX* MatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* m)
{
    if (!g_roundingMode)
        return D3DXMatrixInverse(out, determinant, m);
    D3DXMATRIX cm = Rounded(*m);
    D3DXMATRIX* r = D3DXMatrixInverse(out, determinant, &cm);
    // D3DX decides whether the matrix can be inverted before this rounding, so a valid inverse can
    // come with a determinant of 0: a uniform scale of 0.04 has 0.000064. Callers should test the
    // returned pointer, not the determinant.
    if (determinant)
        RoundToStep(determinant);
    if (r)
        RoundMatrix(out);
    return r;
}

D3DXMATRIX* MatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m)
{
    if (!g_roundingMode)
        return D3DXMatrixTranspose(out, m);
    D3DXMATRIX cm = Rounded(*m);
    D3DXMatrixTranspose(out, &cm);
    RoundMatrix(out);
    return out;
}

D3DXMATRIX* MatrixTranslation(D3DXMATRIX* out, float x, float y, float z)
{
    if (!g_roundingMode)
        return D3DXMatrixTranslation(out, x, y, z);
    D3DXMatrixTranslation(out, Rounded(x), Rounded(y), Rounded(z));
    // The other entries are exact zeros and ones, so only the part that depends on the arguments
    // is rounded; MatrixScaling does the same with the diagonal.
    RoundMatrixTranslation(out);
    return out;
}

D3DXMATRIX* MatrixScaling(D3DXMATRIX* out, float sx, float sy, float sz)
{
    if (!g_roundingMode)
        return D3DXMatrixScaling(out, sx, sy, sz);
    D3DXMatrixScaling(out, Rounded(sx), Rounded(sy), Rounded(sz));
    RoundMatrixDiagonal(out);
    return out;
}

namespace {

// Rounds the four entries of a single-axis rotation that are not constant.
void RoundRotationPlane(D3DXMATRIX* out, int a, int b)
{
    RoundToStep(&out->m[a][a]);
    RoundToStep(&out->m[a][b]);
    RoundToStep(&out->m[b][a]);
    RoundToStep(&out->m[b][b]);
}

} // namespace

D3DXMATRIX* MatrixRotationX(D3DXMATRIX* out, float angle)
{
    if (!g_roundingMode)
        return D3DXMatrixRotationX(out, angle);
    D3DXMatrixRotationX(out, Rounded(angle));
    // A turn about x changes only _22, _23, _32 and _33, hence the indices 1 and 2; y uses 0 and
    // 2, and z uses 0 and 1.
    RoundRotationPlane(out, 1, 2);
    return out;
}

D3DXMATRIX* MatrixRotationY(D3DXMATRIX* out, float angle)
{
    if (!g_roundingMode)
        return D3DXMatrixRotationY(out, angle);
    D3DXMatrixRotationY(out, Rounded(angle));
    RoundRotationPlane(out, 0, 2);
    return out;
}

D3DXMATRIX* MatrixRotationZ(D3DXMATRIX* out, float angle)
{
    if (!g_roundingMode)
        return D3DXMatrixRotationZ(out, angle);
    D3DXMatrixRotationZ(out, Rounded(angle));
    RoundRotationPlane(out, 0, 1);
    return out;
}

D3DXMATRIX* MatrixRotationAxis(D3DXMATRIX* out, const D3DXVECTOR3* axis, float angle)
{
    if (!g_roundingMode)
        return D3DXMatrixRotationAxis(out, axis, angle);
    D3DXVECTOR3 ca = Rounded(*axis);
    D3DXMatrixRotationAxis(out, &ca, Rounded(angle));
    RoundMatrixRotation(out);
    return out;
}

D3DXMATRIX* MatrixRotationQuaternion(D3DXMATRIX* out, const D3DXQUATERNION* q)
{
    if (!g_roundingMode)
        return D3DXMatrixRotationQuaternion(out, q);
    D3DXQUATERNION cq = Rounded(*q);
    D3DXMatrixRotationQuaternion(out, &cq);
    RoundMatrixRotation(out);
    return out;
}

D3DXMATRIX* MatrixPerspectiveFov(D3DXMATRIX* out, float fovy, float aspect, float zn, float zf)
{
    if (!g_roundingMode)
        return D3DXMatrixPerspectiveFovLH(out, fovy, aspect, zn, zf);
    // The arguments are rounded before use, so an aspect of 1.33333 becomes 1.3333 and a near
    // distance of 0.0001 or less becomes 0.
    D3DXMatrixPerspectiveFovLH(out, Rounded(fovy), Rounded(aspect), Rounded(zn), Rounded(zf));
    RoundMatrix(out);
    return out;
}

D3DXQUATERNION* QuaternionSlerp(D3DXQUATERNION* out, const D3DXQUATERNION* q1, const D3DXQUATERNION* q2,
                                float t)
{
    if (!g_roundingMode)
        return D3DXQuaternionSlerp(out, q1, q2, t);
    D3DXQUATERNION c1 = Rounded(*q1), c2 = Rounded(*q2);
    D3DXQuaternionSlerp(out, &c1, &c2, Rounded(t));
    RoundVec4(out);
    return out;
}

D3DXPLANE* PlaneFromPoints(D3DXPLANE* out, const D3DXVECTOR3* p1, const D3DXVECTOR3* p2,
                           const D3DXVECTOR3* p3)
{
    if (!g_roundingMode)
        return D3DXPlaneFromPoints(out, p1, p2, p3);
    D3DXVECTOR3 c1 = Rounded(*p1), c2 = Rounded(*p2), c3 = Rounded(*p3);
    D3DXPlaneFromPoints(out, &c1, &c2, &c3);
    RoundVec4(out);
    return out;
}

D3DXVECTOR3* PlaneIntersectLine(D3DXVECTOR3* out, const D3DXPLANE* plane, const D3DXVECTOR3* p1,
                                const D3DXVECTOR3* p2)
{
    if (!g_roundingMode)
        return D3DXPlaneIntersectLine(out, plane, p1, p2);
    D3DXPLANE cp = Rounded(*plane);
    D3DXVECTOR3 c1 = Rounded(*p1), c2 = Rounded(*p2);
    D3DXVECTOR3* r = D3DXPlaneIntersectLine(out, &cp, &c1, &c2);
    if (r)
        RoundVec3(out);
    return r;
}

bool ScanVec3(const char* text, D3DXVECTOR3* out)
{
    if (!text)
        return false;
    // The forms are tried in order until one yields three numbers: for "1f:2f:3f" the first stops
    // at the f after one number and the second succeeds. Text after the third number is ignored,
    // and %f skips leading spaces, so "1, 2, 3" matches too.
    static const char* const kForms[] = {"%f:%f:%f", "%ff:%ff:%ff", "%f,%f,%f", "%ff,%ff,%ff"};
    for (const char* form : kForms)
        if (std::sscanf(text, form, &out->x, &out->y, &out->z) == 3)
            return true;
    return false;
}

bool ParseVec3(const char* text, D3DXVECTOR3* out)
{
    if (!ScanVec3(text, out))
        return false;
    if (g_roundingMode)
        RoundVec3(out);
    return true;
}

int TruncIndex(float v)
{
    // The comparison is negated so that NaN is caught here too and gives -1000000000.
    if (!(v > -1.0e9f))
        return -1000000000;
    if (v > 1.0e9f)
        return 1000000000;
    return int(v);
}

std::int32_t TruncToInt32(float v)
{
    // NaN has to be handled first: it fails both range tests below and would reach the cast, which
    // is undefined for it.
    if (v != v)
        return 0;
    // 2^31 is the first float past the range; every float below it converts exactly.
    if (v >= 2147483648.0f)
        return INT32_MAX;
    if (v <= -2147483648.0f)
        return INT32_MIN;
    return std::int32_t(v);
}

D3DXVECTOR3* TriangleNormal(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b,
                            const D3DXVECTOR3* c)
{
    // Both edges point towards a, and the two reversed signs cancel in the cross product: a =
    // (0,0,0), b = (1,0,0), c = (0,1,0) gives (0,0,1). Swapping b and c flips the normal.
    D3DXVECTOR3 ab = *a - *b, ac = *a - *c;
    return Vec3CrossNormalized(out, &ab, &ac);
}

float Vec3Angle(const D3DXVECTOR3* a, const D3DXVECTOR3* b, bool isSigned)
{
    bool round = g_roundingMode;
    D3DXVECTOR3 ca = *a, cb = *b;
    if (round) {
        RoundVec3(&ca);
        RoundVec3(&cb);
    }
    // Acos yields only 0 to pi, so the y of the cross product picks the half turn. From (0,0,1) to
    // (1,0,0) the angle is pi/2 and y is 1, which gives -pi/2 signed or 3pi/2 unsigned; the
    // reverse order has y = -1 and keeps pi/2. When y is 0, as for opposite vectors, the angle is
    // kept.
    float angle = Acos(Vec3Dot(&ca, &cb));
    D3DXVECTOR3 c;
    Vec3Cross(&c, &ca, &cb);
    if (c.y > 0.0f)
        angle = isSigned ? -angle : kTwoPi - angle;
    if (round)
        RoundToStep(&angle);
    return angle;
}

D3DXMATRIX* MatrixFromDirection(D3DXMATRIX* out, const D3DXVECTOR3* dir, const D3DXVECTOR3* up)
{
    const D3DXVECTOR3 defaultUp(0.0f, 1.0f, 0.0f);
    if (!up)
        up = &defaultUp;
    D3DXVECTOR3 right, up2, forward;
    // dir must not be parallel to up, because their cross product is then zero and leaves no right
    // axis.
    Vec3CrossNormalized(&right, up, dir);
    Vec3CrossNormalized(&up2, dir, &right);
    // Rebuilding forward from the two normalised rows gives it about unit length even when dir is
    // longer or shorter. For dir (0,0,1) and the default up, the rows are (1,0,0), (0,1,0) and
    // (0,0,1), the identity.
    Vec3Cross(&forward, &right, &up2);
    *out = D3DXMATRIX(right.x, right.y, right.z, 0.0f, up2.x, up2.y, up2.z, 0.0f, forward.x, forward.y,
                      forward.z, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    if (g_roundingMode)
        RoundMatrixRotation(out);
    return out;
}

} // namespace bren
