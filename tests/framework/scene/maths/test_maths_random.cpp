/*
 * Checks the random direction and rotation helpers by driving them with seeded generators. Equal
 * seeds must give equal results, and one test repeats the mapping from raw generator output to a
 * direction by hand. The rotation test looks at the properties of the matrix rather than at
 * particular values.
 */
#include "framework/scene/maths.h"

#include <gtest/gtest.h>

#include "framework/core/random.h"

namespace {

TEST(RandomDirections, UnitLengthAndReproducibleFromASeed)
{
    bren::CMersenneTwister g1(77), g2(77);
    for (int i = 0; i < 20; ++i) {
        D3DXVECTOR3 a, b;
        bren::RandomUnitVector(&a, &g1);
        // Both generators see the same sequence of calls, so they stay in step; a helper drawing
        // from anywhere else would break the equality.
        bren::RandomUnitVector(&b, &g2);
        EXPECT_EQ(a, b);
        EXPECT_NEAR(D3DXVec3Length(&a), 1.0f, 1e-6f);
        bren::RandomUnitVectorXZ(&a, &g1);
        bren::RandomUnitVectorXZ(&b, &g2);
        EXPECT_EQ(a.y, 0.0f);
        EXPECT_NEAR(D3DXVec3Length(&a), 1.0f, 1e-6f);
    }
}

TEST(RandomDirections, FirstDrawMapsTheOutputOntoMinusOneToOne)
{
    bren::CMersenneTwister ref(5), g(5);
    // Maps 0 to -1 and 2147483648 to 0. The draws are separate statements because C++ does not fix
    // the evaluation order of function arguments, and x, y and z must take the first, second and
    // third output.
    float x = static_cast<float>(ref.Next()) / 4294967296.0f * 2.0f - 1.0f;
    float y = static_cast<float>(ref.Next()) / 4294967296.0f * 2.0f - 1.0f;
    float z = static_cast<float>(ref.Next()) / 4294967296.0f * 2.0f - 1.0f;
    D3DXVECTOR3 expected(x, y, z), out;
    D3DXVec3Normalize(&expected, &expected);
    bren::RandomUnitVector(&out, &g);
    EXPECT_EQ(out, expected);
}

TEST(RandomRotationMatrix, KeepsTheGivenAxisAndIsOrthogonal)
{
    bren::CMersenneTwister g(11);
    D3DXVECTOR3 axis(0, 1, 0);
    struct Case {
        const D3DXVECTOR3 *x, *y, *z;
        // The matrix row that must equal the given axis exactly; -1 means no axis was given and
        // only orthogonality is checked.
        int row;
    } cases[] = {{&axis, nullptr, nullptr, 0}, {nullptr, &axis, nullptr, 1}, {nullptr, nullptr, &axis, 2},
                 {nullptr, nullptr, nullptr, -1}};
    for (const Case& c : cases) {
        D3DXMATRIX m;
        bren::RandomRotationMatrix(&m, c.x, c.y, c.z, &g);
        if (c.row >= 0) {
            EXPECT_EQ(m.m[c.row][0], 0.0f);
            EXPECT_EQ(m.m[c.row][1], 1.0f);
            EXPECT_EQ(m.m[c.row][2], 0.0f);
        }
        D3DXMATRIX t, product, identity;
        D3DXMatrixTranspose(&t, &m);
        // A matrix times its transpose is the identity only when its rows have unit length and are
        // perpendicular to each other.
        D3DXMatrixMultiply(&product, &m, &t);
        D3DXMatrixIdentity(&identity);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                EXPECT_NEAR(product.m[i][j], identity.m[i][j], 1e-5f) << "row " << c.row;
    }
}

} // namespace
