// The random directions and rotations of the maths library.
#include "framework/core/random.h"
#include "framework/scene/maths.h"

#include <cmath>

namespace bren {

namespace {

// A 32-bit draw of 0 gives -1 and 2147483648 gives 0; the topmost draws round up in the conversion
// to float and give exactly 1.
float Draw(CMersenneTwister& g)
{
    return static_cast<float>(g.Next()) / 4294967296.0f * 2.0f - 1.0f;
}

// The negated comparison makes a NaN count as negligible too.
bool Negligible(float v)
{
    return !(fabsf(v) > DegenerateEpsilon);
}

CMersenneTwister& Generator(CMersenneTwister* g)
{
    return g ? *g : GetRandom();
}

} // namespace

D3DXVECTOR3* RandomUnitVector(D3DXVECTOR3* out, CMersenneTwister* generator)
{
    CMersenneTwister& g = Generator(generator);
    D3DXVECTOR3 v;
    // Redraws only while all three components are negligible, since such a vector has no usable
    // direction to normalise; one larger component is enough.
    do {
        v.x = Draw(g);
        v.y = Draw(g);
        v.z = Draw(g);
    } while (Negligible(v.x) && Negligible(v.y) && Negligible(v.z));
    return Vec3Normalize(out, &v);
}

D3DXVECTOR3* RandomUnitVectorXZ(D3DXVECTOR3* out, CMersenneTwister* generator)
{
    CMersenneTwister& g = Generator(generator);
    // y is never drawn, so the result stays in the XZ plane.
    D3DXVECTOR3 v(0.0f, 0.0f, 0.0f);
    do {
        v.x = Draw(g);
        v.z = Draw(g);
    } while (Negligible(v.x) && Negligible(v.z));
    return Vec3Normalize(out, &v);
}

D3DXMATRIX* RandomRotationMatrix(D3DXMATRIX* out, const D3DXVECTOR3* xAxis, const D3DXVECTOR3* yAxis,
                                 const D3DXVECTOR3* zAxis, CMersenneTwister* generator)
{
    CMersenneTwister& g = Generator(generator);
    D3DXVECTOR3 r, x, y, z;
    RandomUnitVector(&r, &g);
    // Only the first axis given counts, and it is copied as it stands, so it should already have
    // unit length.
    if (xAxis) {
        x = *xAxis;
        Vec3CrossNormalized(&y, &r, &x);
        Vec3Cross(&z, &y, &x);
    } else if (yAxis) {
        y = *yAxis;
        Vec3CrossNormalized(&x, &y, &r);
        Vec3Cross(&z, &y, &x);
    } else if (zAxis) {
        z = *zAxis;
        Vec3CrossNormalized(&x, &r, &z);
        Vec3Cross(&y, &z, &x);
    } else {
        D3DXVECTOR3 s, d;
        // Two equal directions have a zero cross product, so s is redrawn until it differs from r
        // in some component.
        do {
            RandomUnitVector(&s, &g);
            d = r - s;
        } while (Negligible(d.x) && Negligible(d.y) && Negligible(d.z));
        Vec3CrossNormalized(&x, &r, &s);
        Vec3CrossNormalized(&y, &r, &x);
        Vec3Cross(&z, &y, &x);
    }
    *out = D3DXMATRIX(x.x, x.y, x.z, 0.0f, y.x, y.y, y.z, 0.0f, z.x, z.y, z.z, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    if (IsRoundingMode())
        RoundMatrixRotation(out);
    return out;
}

} // namespace bren
