#pragma once
// Scalar, vector, matrix, quaternion and plane functions that the 3D code calls instead of
// D3DX directly. With the process-wide rounding mode on, every wrapper snaps copies of its
// inputs and its outputs to multiples of 0.0001 (RoundToStep) so that a computation gives the
// same numbers on every machine; the arena keeps the mode on while it runs.
#include <cstdint>

#include "platform/d3dx/d3dx_math.h"

namespace bren {

class CMersenneTwister;

// A vector component whose magnitude is not above this counts as zero.
inline constexpr float DegenerateEpsilon = 1.1920929e-07f;

bool IsRoundingMode();
// Stores the flag and returns the previous one.
bool SetRoundingMode(bool on);

// Turns the rounding mode on or off for its lifetime; nests last-in first-out.
class CRoundingModeScope {
public:
    explicit CRoundingModeScope(bool on) : previous_(SetRoundingMode(on)) {}
    ~CRoundingModeScope() { SetRoundingMode(previous_); }
    CRoundingModeScope(const CRoundingModeScope&) = delete;
    CRoundingModeScope& operator=(const CRoundingModeScope&) = delete;

private:
    bool previous_;
};

// A fresh identity matrix.
inline D3DXMATRIX IdentityMatrix()
{
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

// Quantisers: round in place whatever the mode.
void RoundToStep(float* x);
void RoundVec2(D3DXVECTOR2* v);
void RoundVec3(D3DXVECTOR3* v);
void RoundVec4(float* v4); // quaternion, plane or 4D vector: four consecutive floats
inline void RoundVec4(D3DXVECTOR4* v) { RoundVec4(&v->x); }
inline void RoundVec4(D3DXQUATERNION* q) { RoundVec4(&q->x); }
inline void RoundVec4(D3DXPLANE* p) { RoundVec4(&p->a); }
void RoundMatrix(D3DXMATRIX* m);
void RoundMatrixRotation(D3DXMATRIX* m);    // m11..m33
void RoundMatrixTranslation(D3DXMATRIX* m); // m41 m42 m43
void RoundMatrixDiagonal(D3DXMATRIX* m);    // m11 m22 m33

// Wrappers.
float Sqrt(float x);
float Cos(float angle);
float Sin(float angle);
float Tan(float angle);
float Acos(float x); // x clamped to [-1, 1]
float Vec2LengthSq(const D3DXVECTOR2* v);
float Vec3Length(const D3DXVECTOR3* v);
float Vec3LengthSq(const D3DXVECTOR3* v);
float Vec3Dot(const D3DXVECTOR3* a, const D3DXVECTOR3* b);
D3DXVECTOR3* Vec3Cross(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b);
D3DXVECTOR3* Vec3Lerp(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b, float t);
D3DXVECTOR3* Vec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v);
D3DXVECTOR4* Vec3Transform(D3DXVECTOR4* out, const D3DXVECTOR3* v, const D3DXMATRIX* m);
D3DXVECTOR3* Vec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m);
D3DXVECTOR3* Vec3CrossNormalized(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b);
D3DXVECTOR3* Vec3CatmullRom(D3DXVECTOR3* out, const D3DXVECTOR3* v0, const D3DXVECTOR3* v1,
                            const D3DXVECTOR3* v2, const D3DXVECTOR3* v3, float s);
D3DXMATRIX* MatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b);
// Null when m has no inverse (out untouched); the determinant is written either way.
D3DXMATRIX* MatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* m);
D3DXMATRIX* MatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m);
D3DXMATRIX* MatrixTranslation(D3DXMATRIX* out, float x, float y, float z);
D3DXMATRIX* MatrixScaling(D3DXMATRIX* out, float sx, float sy, float sz);
D3DXMATRIX* MatrixRotationX(D3DXMATRIX* out, float angle);
D3DXMATRIX* MatrixRotationY(D3DXMATRIX* out, float angle);
D3DXMATRIX* MatrixRotationZ(D3DXMATRIX* out, float angle);
D3DXMATRIX* MatrixRotationAxis(D3DXMATRIX* out, const D3DXVECTOR3* axis, float angle);
D3DXMATRIX* MatrixRotationQuaternion(D3DXMATRIX* out, const D3DXQUATERNION* q);
D3DXMATRIX* MatrixPerspectiveFov(D3DXMATRIX* out, float fovy, float aspect, float zn, float zf);
D3DXQUATERNION* QuaternionSlerp(D3DXQUATERNION* out, const D3DXQUATERNION* q1, const D3DXQUATERNION* q2,
                                float t);
D3DXPLANE* PlaneFromPoints(D3DXPLANE* out, const D3DXVECTOR3* p1, const D3DXVECTOR3* p2,
                           const D3DXVECTOR3* p3);
// Null when the line does not meet the plane; out is then neither written nor rounded.
D3DXVECTOR3* PlaneIntersectLine(D3DXVECTOR3* out, const D3DXPLANE* plane, const D3DXVECTOR3* p1,
                                const D3DXVECTOR3* p2);

// Reads "x:y:z", "xf:yf:zf", "x,y,z" or "xf,yf,zf"; false for null text or no match (a form
// that matched only partly may have stored its first numbers).
bool ParseVec3(const char* text, D3DXVECTOR3* out);
// The same forms, never rounded.
bool ScanVec3(const char* text, D3DXVECTOR3* out);

// Row r (0 x axis, 1 y axis, 2 z axis, 3 position) of a matrix.
inline D3DXVECTOR3 MatrixRow(const D3DXMATRIX& m, int r) { return D3DXVECTOR3(m.m[r][0], m.m[r][1], m.m[r][2]); }
// Truncation towards zero kept within +-1e9, so far-away or invalid points land outside any grid.
int TruncIndex(float v);
// Truncation towards zero saturated to the int32 range; NaN gives 0.
std::int32_t TruncToInt32(float v);
// A random direction; a null generator means the process-wide one.
D3DXVECTOR3* RandomUnitVector(D3DXVECTOR3* out, CMersenneTwister* generator);
D3DXVECTOR3* RandomUnitVectorXZ(D3DXVECTOR3* out, CMersenneTwister* generator);
D3DXVECTOR3* TriangleNormal(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b,
                            const D3DXVECTOR3* c);
// Angle from a to b (unit vectors): [0, 2pi) unsigned, [-pi, pi] signed; the turn direction is
// the sign of the cross product's y.
float Vec3Angle(const D3DXVECTOR3* a, const D3DXVECTOR3* b, bool isSigned);
// Rows right, up, forward for a direction; a null up means (0, 1, 0).
D3DXMATRIX* MatrixFromDirection(D3DXMATRIX* out, const D3DXVECTOR3* dir, const D3DXVECTOR3* up);
// A random rotation; the first given axis is kept as that row (unnormalised).
D3DXMATRIX* RandomRotationMatrix(D3DXMATRIX* out, const D3DXVECTOR3* xAxis, const D3DXVECTOR3* yAxis,
                                 const D3DXVECTOR3* zAxis, CMersenneTwister* generator);

} // namespace bren
