// Billboards: the implementation each definition picks, the spin, and the modifiers that face
// the drawing camera.
#include <gtest/gtest.h>

#include "framework/effect/billboard_commands.h"
#include "framework/effect/effect_definition.h"
#include "framework/scene/maths.h"
#include "tests/framework/effect/effect_table_support.h"

namespace {

using namespace bren;
using namespace effecttest;

// Looks at billboards from both ends: the proxy kept in the definition, and the implementation
// that a spawned effect holds in its command table.
class BillboardCommandTest : public ::testing::Test, public TableFixture {
protected:
    // The proxy of a definition (its only billboard column).
    const CBillboardProxyCommand& Proxy(std::uint32_t id)
    {
        for (const auto& c : manager.FindDefinition(id).commands)
            if (auto* p = dynamic_cast<const CBillboardProxyCommand*>(c.get()))
                return *p;
        throw std::runtime_error("no billboard column");
    }
    // The effect's table holds the implementation itself in the proxy's column, so the cast goes
    // directly to the concrete class. It gives null when another implementation was chosen.
    template <class Impl>
    static Impl* ImplOf(const EffectRef& e, std::size_t column)
    {
        return dynamic_cast<Impl*>(e->commandTable.at(column));
    }
};

// A camera at the origin turned by yaw about Y and pitch about X.
CCamera Camera(float yaw, float pitch)
{
    // Matrices here act on row vectors, so the pitch is applied first and the yaw second. The
    // other order would tilt the camera's right axis out of the horizontal.
    D3DXMATRIX a, b, world;
    MatrixRotationX(&a, pitch);
    MatrixRotationY(&b, yaw);
    MatrixMultiply(&world, &a, &b);
    CCamera camera;
    camera.SetWorld(world);
    return camera;
}

// Compares the first three columns with a small tolerance, since the rows come from rotations that
// round. The fourth column is not checked.
void ExpectRow(const D3DXMATRIX& m, int r, const D3DXVECTOR3& v)
{
    EXPECT_NEAR(m.m[r][0], v.x, 1e-5f) << r;
    EXPECT_NEAR(m.m[r][1], v.y, 1e-5f) << r;
    EXPECT_NEAR(m.m[r][2], v.z, 1e-5f) << r;
}

TEST_F(BillboardCommandTest, TheRowsBeforeTheProxyChooseItsImplementation)
{
    const Bytes scale = Vec3Row("SetScale", {{0, {1, 1, 1}}});
    const Bytes randScale = FloatsColumn<CFloat7KeyTable>("RandScale", {{0, {1, 1, 1, 1, 1, 1, 1}}});
    const Bytes fromZ = ByteColumn("SetAxisFromZ", {{0, 1}});
    const Bytes particle = ByteColumn("exParticle", {{0, 7}, {3, 9}});
    const Bytes fixY = ByteColumn("exFixY", {});
    // A scale row (SetScale or RandScale) before the proxy picks a Scale class, SetAxisFromZ picks
    // a Spin class, and both pick ScaleSpin. Order matters: record 2 has its scale after the proxy
    // and so gets the plain one.
    ASSERT_TRUE(Load({{1, "a", 5, {scale, particle}},
                      {2, "b", 5, {particle, scale}},
                      {3, "c", 5, {fromZ, randScale, fixY}},
                      {4, "d", 5, {fromZ, particle}},
                      {5, "e", 5, {fixY}},
                      {6, "f", 5, {scale, fixY}},
                      {7, "g", 5, {fromZ, scale, particle}},
                      {8, "h", 5, {fromZ, fixY}}}));
    const CEffectCommand* impl[8];
    for (std::uint32_t id = 1; id <= 8; ++id)
        impl[id - 1] = Proxy(id).GetImplementation().get();
    EXPECT_NE(dynamic_cast<const CExParticleScale*>(impl[0]), nullptr);
    EXPECT_NE(dynamic_cast<const CExParticlePlain*>(impl[1]), nullptr);
    EXPECT_NE(dynamic_cast<const CExFixYScaleSpin*>(impl[2]), nullptr);
    EXPECT_NE(dynamic_cast<const CExParticleSpin*>(impl[3]), nullptr);
    EXPECT_NE(dynamic_cast<const CExFixYPlain*>(impl[4]), nullptr);
    EXPECT_NE(dynamic_cast<const CExFixYScale*>(impl[5]), nullptr);
    EXPECT_NE(dynamic_cast<const CExParticleScaleSpin*>(impl[6]), nullptr);
    EXPECT_NE(dynamic_cast<const CExFixYSpin*>(impl[7]), nullptr);
    // The column has keys at 0 and 3, yet the proxy reports a key on all five frames, as a
    // billboard has to be refreshed on each of them.
    for (std::uint16_t f = 0; f < 5; ++f)
        EXPECT_TRUE(Proxy(1).HasKeyAt(f)) << "keys of the column do not matter";
    // Not being shared is what makes each effect take its own copy, which the spin angle needs.
    EXPECT_FALSE(Proxy(1).IsShared());
}

TEST_F(BillboardCommandTest, EachEffectSpinsItsOwnFreshImplementation)
{
    // Passing 10000 in either direction takes off a full 10000 and keeps the rest: 9000 + 3000 =
    // 12000 becomes 2000. The comparison is strict, so a sum of exactly 10000 is kept.
    EXPECT_EQ(AdvanceSpin(9000, 3000), 2000);
    EXPECT_EQ(AdvanceSpin(-9000, -3000), -2000);
    EXPECT_EQ(AdvanceSpin(7000, 3000), 10000) << "10000 itself stays";
    ASSERT_TRUE(Load({{1, "ring", 10, {ByteColumn("SetAxisFromZ", {}), ByteColumn("exParticle", {})}}}));
    EffectRef a = Spawn(1);
    EffectRef b = Spawn(1);
    // The angle is the amount added per frame. It is set before the first step, so the first run
    // already turns by it.
    a->angle = 3000;
    b->angle = -3000;
    auto* ia = ImplOf<CExParticleSpin>(a, 1);
    auto* ib = ImplOf<CExParticleSpin>(b, 1);
    ASSERT_NE(ia, nullptr);
    ASSERT_NE(ib, nullptr);
    EXPECT_NE(ia, ib);
    EXPECT_NE(static_cast<const CEffectCommand*>(ia), Proxy(1).GetImplementation().get());
    // The fourth value is the wrapped one: 9000 + 3000 gives 2000, and the downward spin mirrors
    // it.
    const float upward[] = {3000, 6000, 9000, 2000};
    const float downward[] = {-3000, -6000, -9000, -2000};
    for (int i = 0; i < 4; ++i) {
        Step();
        EXPECT_EQ(ia->spinAngle, upward[i]);
        EXPECT_EQ(ib->spinAngle, downward[i]);
    }
    ASSERT_TRUE(ia->modifier);
    EXPECT_EQ(a->node->GetHook(), ia->modifier.get());
    EXPECT_EQ(b->node->GetHook(), ib->modifier.get());
    D3DXMATRIX turn;
    // The matrix is built from the last spin angle, 2000. Exact equality holds because the
    // expectation uses the same function and argument.
    MatrixRotationZ(&turn, 2000);
    EXPECT_EQ(ia->modifier->matrix, turn);
}

TEST_F(BillboardCommandTest, ScaledBillboardsCarryTheEffectScaleInTheirOwnMatrix)
{
    ASSERT_TRUE(Load({{1, "puff", 10, {Vec3Row("SetScale", {{0, {1, 2, 1}}}), ByteColumn("exFixY", {})}}}));
    // The effect scale 3 multiplies the row's (1, 2, 1) into (3, 6, 3). The facing rows replace
    // those of the world matrix, so the scale has to travel in the modifier's own matrix.
    EffectRef e = Spawn(1, 3.0f);
    Step();
    auto* impl = ImplOf<CExFixYScale>(e, 1);
    ASSERT_NE(impl, nullptr);
    D3DXMATRIX expected;
    MatrixScaling(&expected, 3, 6, 3);
    EXPECT_EQ(impl->modifier->matrix, expected);
}

TEST_F(BillboardCommandTest, TheModifiersFaceEachCameraAndKeepTheTranslation)
{
    D3DXMATRIX world;
    // The scale of 5 is there to be lost: the modifier overwrites the three rotation rows with
    // unit rows from the camera and leaves the translation row. Reusing one modifier for two
    // cameras shows that it keeps nothing between calls.
    MatrixScaling(&world, 5, 5, 5);
    world._41 = 1, world._42 = 2, world._43 = 3;
    CBillboardModifier facing;
    for (CCamera camera : {Camera(0.3f, 0.2f), Camera(-1.2f, -0.5f)}) {
        D3DXMATRIX m = world;
        facing.Apply(&m, &camera);
        const D3DXMATRIX& rows = camera.GetBillboardMatrix();
        for (int r = 0; r < 3; ++r)
            ExpectRow(m, r, MatrixRow(rows, r));
        ExpectRow(m, 3, {1, 2, 3});
        // The model's -z (its front) points back at the camera, its x along the camera's right.
        for (int r = 0; r < 3; ++r)
            ExpectRow(m, r, MatrixRow(camera.GetWorld(), r));
    }

    CCamera tilted = Camera(0.7f, 0.6f);
    CFixYBillboardModifier upright;
    D3DXMATRIX m = world;
    upright.Apply(&m, &tilted);
    ExpectRow(m, 0, MatrixRow(tilted.GetWorld(), 0));
    ExpectRow(m, 1, {0, 1, 0});
    ExpectRow(m, 3, {1, 2, 3});
    // With x along the camera's right and y along world up, the third row must be their cross
    // product. It stays horizontal however far the camera is pitched.
    const D3DXVECTOR3 side = MatrixRow(m, 0), third = MatrixRow(m, 2), up(0, 1, 0);
    D3DXVECTOR3 cross;
    Vec3Cross(&cross, &side, &up);
    ExpectRow(m, 2, cross);
    EXPECT_NEAR(Vec3Dot(&third, &up), 0.0f, 1e-5f);

    CFixYBillboardMatrixModifier scaled;
    // The modifier's own matrix is applied before the facing rows, so the up row becomes (0, 2, 0)
    // while the translation is not scaled. Going through a clone also proves that the matrix is
    // copied.
    MatrixScaling(&scaled.matrix, 2, 2, 2);
    std::unique_ptr<CTransformHook> copy(scaled.Clone());
    D3DXMATRIX n = world;
    copy->Apply(&n, &tilted);
    ExpectRow(n, 1, {0, 2, 0});
    ExpectRow(n, 3, {1, 2, 3});
}

TEST_F(BillboardCommandTest, AnEffectWithoutANodeCannotTakeABillboard)
{
    CExParticlePlain plain;
    // A bare effect has no node to hang the modifier on, so the command must throw instead of
    // running on.
    CEffect element;
    EXPECT_THROW(plain.Execute(element), Common::CNullPointerException);
}

} // namespace
