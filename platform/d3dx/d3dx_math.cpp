/*
 * Vector, matrix, quaternion and plane arithmetic for row vectors, so in a product a * b the left
 * matrix acts first. Functions that fill a result write through out and return it, which lets
 * calls nest; the matrix inverse and the plane-line intersection return null when there is no
 * answer. Results are generally computed in full before being stored, so out may be one of the
 * inputs. The look-at, axis rotation and plane builders rest on the vector helpers and inherit
 * their handling of zero-length input.
 */
#include "platform/d3dx/d3dx_math.h"

#include <cmath>

D3DXMATRIX::D3DXMATRIX(float m11, float m12, float m13, float m14, float m21, float m22, float m23,
                       float m24, float m31, float m32, float m33, float m34, float m41, float m42,
                       float m43, float m44)
{
    _11 = m11; _12 = m12; _13 = m13; _14 = m14;
    _21 = m21; _22 = m22; _23 = m23; _24 = m24;
    _31 = m31; _32 = m32; _33 = m33; _34 = m34;
    _41 = m41; _42 = m42; _43 = m43; _44 = m44;
}

D3DXMATRIX D3DXMATRIX::operator*(const D3DXMATRIX& b) const
{
    D3DXMATRIX r;
    D3DXMatrixMultiply(&r, this, &b);
    return r;
}

// Compares exactly, with no tolerance: 0 equals -0, and a matrix holding a NaN is unequal even to
// itself.
bool D3DXMATRIX::operator==(const D3DXMATRIX& b) const
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (m[i][j] != b.m[i][j])
                return false;
    return true;
}

float D3DXVec3Length(const D3DXVECTOR3* v)
{
    return sqrtf(D3DXVec3LengthSq(v));
}

D3DXVECTOR3* D3DXVec3Cross(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b)
{
    // All three before any store: out may alias a or b.
    float x = a->y * b->z - a->z * b->y;
    float y = a->z * b->x - a->x * b->z;
    float z = a->x * b->y - a->y * b->x;
    out->x = x;
    out->y = y;
    out->z = z;
    return out;
}

D3DXVECTOR3* D3DXVec3Add(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b)
{
    *out = D3DXVECTOR3(a->x + b->x, a->y + b->y, a->z + b->z);
    return out;
}

D3DXVECTOR3* D3DXVec3Subtract(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b)
{
    *out = D3DXVECTOR3(a->x - b->x, a->y - b->y, a->z - b->z);
    return out;
}

D3DXVECTOR3* D3DXVec3Scale(D3DXVECTOR3* out, const D3DXVECTOR3* v, float s)
{
    *out = D3DXVECTOR3(v->x * s, v->y * s, v->z * s);
    return out;
}

// t is not clamped, so values outside 0 to 1 extrapolate: between 2 and 6, t = 0.25 gives 3 and t
// = 1.5 gives 8.
D3DXVECTOR3* D3DXVec3Lerp(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b, float t)
{
    *out = D3DXVECTOR3(a->x + (b->x - a->x) * t, a->y + (b->y - a->y) * t, a->z + (b->z - a->z) * t);
    return out;
}

D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v)
{
    float len = D3DXVec3Length(v);
    // A zero vector has no direction, so it stays zero instead of becoming NaN from 0 / 0.
    if (len == 0.0f) {
        *out = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
        return out;
    }
    *out = D3DXVECTOR3(v->x / len, v->y / len, v->z / len);
    return out;
}

// Takes v as a point with w = 1, which is why row 4 is added unscaled. The resulting w is returned
// undivided.
D3DXVECTOR4* D3DXVec3Transform(D3DXVECTOR4* out, const D3DXVECTOR3* v, const D3DXMATRIX* m)
{
    D3DXVECTOR4 r(v->x * m->_11 + v->y * m->_21 + v->z * m->_31 + m->_41,
                  v->x * m->_12 + v->y * m->_22 + v->z * m->_32 + m->_42,
                  v->x * m->_13 + v->y * m->_23 + v->z * m->_33 + m->_43,
                  v->x * m->_14 + v->y * m->_24 + v->z * m->_34 + m->_44);
    *out = r;
    return out;
}

D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m)
{
    D3DXVECTOR4 r;
    D3DXVec3Transform(&r, v, m);
    // With w at zero the point has no finite projection, so x, y and z are returned undivided.
    if (r.w == 0.0f) {
        *out = D3DXVECTOR3(r.x, r.y, r.z);
        return out;
    }
    *out = D3DXVECTOR3(r.x / r.w, r.y / r.w, r.z / r.w);
    return out;
}

// Row 4 is left out, so translation does not affect directions. The result is not renormalised,
// and surface normals under non-uniform scaling need the inverse transpose as m.
D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m)
{
    D3DXVECTOR3 r(v->x * m->_11 + v->y * m->_21 + v->z * m->_31,
                  v->x * m->_12 + v->y * m->_22 + v->z * m->_32,
                  v->x * m->_13 + v->y * m->_23 + v->z * m->_33);
    *out = r;
    return out;
}

// The curve passes through v1 at s = 0 and v2 at s = 1; v0 and v3 only shape the tangents there.
// For the values 0, 1, 2, 3 at s = 0.5 the square and cube terms cancel, leaving 0.5 * (2 + 1) =
// 1.5.
D3DXVECTOR3* D3DXVec3CatmullRom(D3DXVECTOR3* out, const D3DXVECTOR3* v0, const D3DXVECTOR3* v1,
                                const D3DXVECTOR3* v2, const D3DXVECTOR3* v3, float s)
{
    float s2 = s * s;
    float s3 = s2 * s;
    auto one = [&](float p0, float p1, float p2, float p3) {
        return 0.5f * (2.0f * p1 + (p2 - p0) * s + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * s2 +
                       (3.0f * p1 - p0 - 3.0f * p2 + p3) * s3);
    };
    D3DXVECTOR3 r(one(v0->x, v1->x, v2->x, v3->x), one(v0->y, v1->y, v2->y, v3->y),
                  one(v0->z, v1->z, v2->z, v3->z));
    *out = r;
    return out;
}

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out)
{
    *out = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return out;
}

// Exact as well: a rotation that misses the identity by rounding alone returns false.
bool D3DXMatrixIsIdentity(const D3DXMATRIX* m)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (m->m[i][j] != (i == j ? 1.0f : 0.0f))
                return false;
    return true;
}

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b)
{
    // Collected in a local because out may be a or b, whose elements are still being read.
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j] +
                        a->m[i][3] * b->m[3][j];
    *out = r;
    return out;
}

namespace {

// The sixteen cofactors (already transposed into the adjugate) and the determinant.
float Adjugate(const D3DXMATRIX& a, D3DXMATRIX& adj)
{
    const float(*m)[4] = a.m;
    // s0 to s5 are the 2x2 minors of the top two rows, c0 to c5 those of the bottom two. Each
    // determinant term pairs a minor with the one from the other two columns: s0 covers columns 0
    // and 1, c5 columns 2 and 3.
    float s0 = m[0][0] * m[1][1] - m[1][0] * m[0][1];
    float s1 = m[0][0] * m[1][2] - m[1][0] * m[0][2];
    float s2 = m[0][0] * m[1][3] - m[1][0] * m[0][3];
    float s3 = m[0][1] * m[1][2] - m[1][1] * m[0][2];
    float s4 = m[0][1] * m[1][3] - m[1][1] * m[0][3];
    float s5 = m[0][2] * m[1][3] - m[1][2] * m[0][3];
    float c5 = m[2][2] * m[3][3] - m[3][2] * m[2][3];
    float c4 = m[2][1] * m[3][3] - m[3][1] * m[2][3];
    float c3 = m[2][1] * m[3][2] - m[3][1] * m[2][2];
    float c2 = m[2][0] * m[3][3] - m[3][0] * m[2][3];
    float c1 = m[2][0] * m[3][2] - m[3][0] * m[2][2];
    float c0 = m[2][0] * m[3][1] - m[3][0] * m[2][1];
    float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;

    // adj must not be the same matrix as a, since elements of a are read between these stores. For
    // a diagonal of 2, 4, 5, 1, s0 is 8 and c5 is 5, so det is 40 and this element is 4 * 5 = 20;
    // the inverse then gets 20 / 40 = 0.5.
    adj.m[0][0] = m[1][1] * c5 - m[1][2] * c4 + m[1][3] * c3;
    adj.m[0][1] = -m[0][1] * c5 + m[0][2] * c4 - m[0][3] * c3;
    adj.m[0][2] = m[3][1] * s5 - m[3][2] * s4 + m[3][3] * s3;
    adj.m[0][3] = -m[2][1] * s5 + m[2][2] * s4 - m[2][3] * s3;
    adj.m[1][0] = -m[1][0] * c5 + m[1][2] * c2 - m[1][3] * c1;
    adj.m[1][1] = m[0][0] * c5 - m[0][2] * c2 + m[0][3] * c1;
    adj.m[1][2] = -m[3][0] * s5 + m[3][2] * s2 - m[3][3] * s1;
    adj.m[1][3] = m[2][0] * s5 - m[2][2] * s2 + m[2][3] * s1;
    adj.m[2][0] = m[1][0] * c4 - m[1][1] * c2 + m[1][3] * c0;
    adj.m[2][1] = -m[0][0] * c4 + m[0][1] * c2 - m[0][3] * c0;
    adj.m[2][2] = m[3][0] * s4 - m[3][1] * s2 + m[3][3] * s0;
    adj.m[2][3] = -m[2][0] * s4 + m[2][1] * s2 - m[2][3] * s0;
    adj.m[3][0] = -m[1][0] * c3 + m[1][1] * c1 - m[1][2] * c0;
    adj.m[3][1] = m[0][0] * c3 - m[0][1] * c1 + m[0][2] * c0;
    adj.m[3][2] = -m[3][0] * s3 + m[3][1] * s1 - m[3][2] * s0;
    adj.m[3][3] = m[2][0] * s3 - m[2][1] * s1 + m[2][2] * s0;
    return det;
}

} // namespace

float D3DXMatrixDeterminant(const D3DXMATRIX* m)
{
    // The adjugate is thrown away here; a caller needing both results can get the determinant from
    // D3DXMatrixInverse in one pass.
    D3DXMATRIX adj;
    return Adjugate(*m, adj);
}

D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* m)
{
    D3DXMATRIX adj;
    float det = Adjugate(*m, adj);
    // Stored before the test below, so the caller receives the determinant even when the result is
    // null.
    if (determinant)
        *determinant = det;
    // A zero, infinite or NaN determinant leaves out untouched. A tiny one still passes, as it may
    // only mean a small scale: 0.01 on three axes gives about 1e-6.
    if (det == 0.0f || !std::isfinite(det))
        return nullptr;
    float inv = 1.0f / det;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out->m[i][j] = adj.m[i][j] * inv;
    return out;
}

D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m)
{
    // A local result allows transposing in place.
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = m->m[j][i];
    *out = r;
    return out;
}

D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z)
{
    D3DXMatrixIdentity(out);
    out->_41 = x;
    out->_42 = y;
    out->_43 = z;
    return out;
}

D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float sx, float sy, float sz)
{
    D3DXMatrixIdentity(out);
    out->_11 = sx;
    out->_22 = sy;
    out->_33 = sz;
    return out;
}

// Positive angles turn +Y towards +Z: at 90 degrees row 2 becomes (0, 0, 1).
D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float angle)
{
    float c = cosf(angle), s = sinf(angle);
    D3DXMatrixIdentity(out);
    out->_22 = c;
    out->_23 = s;
    out->_32 = -s;
    out->_33 = c;
    return out;
}

// Positive angles turn +Z towards +X, so the negative sine sits above the diagonal, unlike in the
// X and Z rotations.
D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float angle)
{
    float c = cosf(angle), s = sinf(angle);
    D3DXMatrixIdentity(out);
    out->_11 = c;
    out->_13 = -s;
    out->_31 = s;
    out->_33 = c;
    return out;
}

// Positive angles turn +X towards +Y.
D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float angle)
{
    float c = cosf(angle), s = sinf(angle);
    D3DXMatrixIdentity(out);
    out->_11 = c;
    out->_12 = s;
    out->_21 = -s;
    out->_22 = c;
    return out;
}

// The axis may have any length but zero: a zero axis normalises to zeros and leaves just
// cos(angle) on the diagonal, which is not a rotation. With axis (0, 0, 1) the terms reduce to
// D3DXMatrixRotationZ.
D3DXMATRIX* D3DXMatrixRotationAxis(D3DXMATRIX* out, const D3DXVECTOR3* axis, float angle)
{
    D3DXVECTOR3 v;
    D3DXVec3Normalize(&v, axis);
    float c = cosf(angle), s = sinf(angle), t = 1.0f - c;
    D3DXMatrixIdentity(out);
    out->_11 = t * v.x * v.x + c;
    out->_12 = t * v.x * v.y + s * v.z;
    out->_13 = t * v.x * v.z - s * v.y;
    out->_21 = t * v.x * v.y - s * v.z;
    out->_22 = t * v.y * v.y + c;
    out->_23 = t * v.y * v.z + s * v.x;
    out->_31 = t * v.x * v.z + s * v.y;
    out->_32 = t * v.y * v.z - s * v.x;
    out->_33 = t * v.z * v.z + c;
    return out;
}

// Expects a unit quaternion, as nothing is normalised here. (0, 0, 0.7071, 0.7071) gives _11 = 0
// and _12 = 1, the 90 degree turn about Z.
D3DXMATRIX* D3DXMatrixRotationQuaternion(D3DXMATRIX* out, const D3DXQUATERNION* q)
{
    float x = q->x, y = q->y, z = q->z, w = q->w;
    D3DXMatrixIdentity(out);
    out->_11 = 1.0f - 2.0f * (y * y + z * z);
    out->_12 = 2.0f * (x * y + z * w);
    out->_13 = 2.0f * (x * z - y * w);
    out->_21 = 2.0f * (x * y - z * w);
    out->_22 = 1.0f - 2.0f * (x * x + z * z);
    out->_23 = 2.0f * (y * z + x * w);
    out->_31 = 2.0f * (x * z + y * w);
    out->_32 = 2.0f * (y * z - x * w);
    out->_33 = 1.0f - 2.0f * (x * x + y * y);
    return out;
}

// The 1 in column 4 copies view depth into w, and the later divide maps zn to 0 and zf to 1. With
// zn = 1 and zf = 5, q is 1.25: depth 5 gives (6.25 - 1.25) / 5 = 1. zn and zf must differ and
// aspect must not be zero.
D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovy, float aspect, float zn, float zf)
{
    float ys = 1.0f / tanf(fovy * 0.5f);
    float xs = ys / aspect;
    float q = zf / (zf - zn);
    *out = D3DXMATRIX(xs, 0, 0, 0, 0, ys, 0, 0, 0, 0, q, 1, 0, 0, -zn * q, 0);
    return out;
}

D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up)
{
    // The camera axes fill the columns, which inverts the camera's rotation, and row 4 brings eye
    // to the origin. If eye equals at, or up is parallel to the view direction, the cross products
    // vanish and the matrix collapses.
    D3DXVECTOR3 z = *at - *eye, x, y;
    D3DXVec3Normalize(&z, &z);
    D3DXVec3Cross(&x, up, &z);
    D3DXVec3Normalize(&x, &x);
    // Needs no normalising, because z and x are already perpendicular unit vectors.
    D3DXVec3Cross(&y, &z, &x);
    *out = D3DXMATRIX(x.x, y.x, z.x, 0, x.y, y.y, z.y, 0, x.z, y.z, z.z, 0, -D3DXVec3Dot(&x, eye),
                      -D3DXVec3Dot(&y, eye), -D3DXVec3Dot(&z, eye), 1);
    return out;
}

D3DXQUATERNION* D3DXQuaternionNormalize(D3DXQUATERNION* out, const D3DXQUATERNION* q)
{
    float len = sqrtf(D3DXQuaternionDot(q, q));
    // A zero quaternion stays zero; it does not become the identity rotation.
    if (len == 0.0f) {
        *out = D3DXQUATERNION(0, 0, 0, 0);
        return out;
    }
    *out = D3DXQUATERNION(q->x / len, q->y / len, q->z / len, q->w / len);
    return out;
}

D3DXQUATERNION* D3DXQuaternionRotationAxis(D3DXQUATERNION* out, const D3DXVECTOR3* axis, float angle)
{
    D3DXVECTOR3 v;
    D3DXVec3Normalize(&v, axis);
    // Quaternions hold half the angle: 90 degrees about Z gives (0, 0, 0.7071, 0.7071), the form
    // D3DXMatrixRotationQuaternion expects.
    float s = sinf(angle * 0.5f);
    *out = D3DXQUATERNION(v.x * s, v.y * s, v.z * s, cosf(angle * 0.5f));
    return out;
}

D3DXQUATERNION* D3DXQuaternionSlerp(D3DXQUATERNION* out, const D3DXQUATERNION* q1,
                                    const D3DXQUATERNION* q2, float t)
{
    // For unit inputs this is the cosine of the angle between them. q and -q stand for the same
    // rotation, so a negative value can be cured by negating the weight of q2.
    float dot = D3DXQuaternionDot(q1, q2);
    float sign = 1.0f;
    if (dot < 0.0f) { // the other end of the shorter arc
        dot = -dot;
        sign = -1.0f;
    }
    float w1 = 1.0f - t, w2 = t;
    // Nearly equal inputs keep the linear weights, since sin(theta) would approach zero as a
    // divisor. This also keeps a dot product rounded slightly above 1 away from acosf, which would
    // return NaN.
    if (1.0f - dot > 1e-6f) {
        float theta = acosf(dot);
        float st = sinf(theta);
        w1 = sinf((1.0f - t) * theta) / st;
        w2 = sinf(t * theta) / st;
    }
    w2 *= sign;
    *out = D3DXQUATERNION(w1 * q1->x + w2 * q2->x, w1 * q1->y + w2 * q2->y, w1 * q1->z + w2 * q2->z,
                          w1 * q1->w + w2 * q2->w);
    return out;
}

// d is chosen so that the plane equation is zero at point: point (0, 5, 0) with normal (0, 1, 0)
// gives d = -5. The normal's length is kept as given.
D3DXPLANE* D3DXPlaneFromPointNormal(D3DXPLANE* out, const D3DXVECTOR3* point, const D3DXVECTOR3* normal)
{
    *out = D3DXPLANE(normal->x, normal->y, normal->z, -D3DXVec3Dot(point, normal));
    return out;
}

D3DXPLANE* D3DXPlaneFromPoints(D3DXPLANE* out, const D3DXVECTOR3* p1, const D3DXVECTOR3* p2,
                               const D3DXVECTOR3* p3)
{
    // Point order decides which way the normal faces: (0,0,0), (1,0,0), (0,1,0) gives +Z, and
    // swapping the last two flips it. Collinear points give a zero normal.
    D3DXVECTOR3 e1 = *p2 - *p1, e2 = *p3 - *p1, n;
    D3DXVec3Cross(&n, &e1, &e2);
    D3DXVec3Normalize(&n, &n);
    D3DXVECTOR3 p = *p1;
    return D3DXPlaneFromPointNormal(out, &p, &n);
}

D3DXPLANE* D3DXPlaneNormalize(D3DXPLANE* out, const D3DXPLANE* p)
{
    // Only the normal sets the length, yet d is divided too so that the plane keeps its position:
    // (0, 2, 0, -10) becomes (0, 1, 0, -5).
    float len = sqrtf(p->a * p->a + p->b * p->b + p->c * p->c);
    if (len == 0.0f) {
        *out = D3DXPLANE(0, 0, 0, 0);
        return out;
    }
    *out = D3DXPLANE(p->a / len, p->b / len, p->c / len, p->d / len);
    return out;
}

D3DXVECTOR3* D3DXPlaneIntersectLine(D3DXVECTOR3* out, const D3DXPLANE* plane, const D3DXVECTOR3* p1,
                                    const D3DXVECTOR3* p2)
{
    D3DXVECTOR3 dir = *p2 - *p1;
    float denom = D3DXPlaneDotNormal(plane, &dir);
    // The line runs parallel to the plane or lies in it, so there is no single crossing point and
    // out is left unwritten.
    if (denom == 0.0f)
        return nullptr;
    // t is 0 at p1 and 1 at p2 but is not limited to that range, so the hit may lie beyond either
    // point. For the plane (0, 1, 0, -5) and a line from y = 0 to y = 10, t is 5 / 10 = 0.5.
    float t = -D3DXPlaneDotCoord(plane, p1) / denom;
    *out = D3DXVECTOR3(p1->x + dir.x * t, p1->y + dir.y * t, p1->z + dir.z * t);
    return out;
}
