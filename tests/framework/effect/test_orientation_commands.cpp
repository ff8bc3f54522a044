// The orientation and scale commands on effects loaded from records.
#include <gtest/gtest.h>

#include <cmath>

#include "framework/effect/effect_definition.h"
#include "framework/effect/orientation_commands.h"
#include "framework/scene/maths.h"
#include "tests/framework/effect/effect_table_support.h"

namespace {

using namespace bren;
using namespace effecttest;

class OrientationCommandTest : public ::testing::Test, public TableFixture {
protected:
    // The length of a rotation row is the scale along that axis, whichever way the node is turned.
    static float RowLength(const EffectRef& e, int r)
    {
        const D3DXVECTOR3 v = MatrixRow(e->node->GetLocalMatrix(), r);
        return Vec3Length(&v);
    }
    template <class Command>
    static Command& CommandOf(const EffectRef& e, std::size_t column)
    {
        // A column holding another command makes the reference cast throw, so a wrong index fails
        // the test instead of giving a bad pointer.
        return dynamic_cast<Command&>(*e->commandTable.at(column));
    }
};

void ExpectNear(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float tolerance = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST_F(OrientationCommandTest, SetAngleInterpolatesRadiansAndPoseTurnsByIt)
{
    // Keys are in degrees and become radians: 90 to 0 over nine frames falls by 10 degrees,
    // 0.17453292, per frame.
    ASSERT_TRUE(Load({{1, "spin", 12, {FloatColumn("SetAngle", {{0, 90}, {9, 0}}), ByteColumn("Pose", {})}}}));
    D3DXMATRIX at;
    MatrixTranslation(&at, 5, 0, 0);
    EffectRef e = Spawn(1, 1.0f, &at);
    float turned = 0.0f;
    for (int f = 0; f < 10; ++f) {
        Step();
        EXPECT_NEAR(e->angle, 1.5707963f - 0.17453292f * static_cast<float>(f), 1e-5f) << f;
        // "Pose" turns the node further by the current angle on each frame, so the final turn is
        // the sum, 90 + 80 + ... + 0 = 450 degrees, not the last angle.
        turned += e->angle;
    }
    D3DXMATRIX expected;
    MatrixRotationY(&expected, turned);
    const D3DXMATRIX& local = e->node->GetLocalMatrix();
    for (int r = 0; r < 3; ++r)
        ExpectNear(MatrixRow(local, r), MatrixRow(expected, r), 1e-4f);
    // The turn happens about the node's own position, so x stays 5.
    ExpectNear(MatrixRow(local, 3), {5, 0, 0}, 1e-4f);
}

TEST_F(OrientationCommandTest, RandAngleOfAFlatRangeDrawsNothingAndCopiesShareTheVariants)
{
    ASSERT_TRUE(Load({{1, "rand", 10, {Vec3Row("RandAngle", {{0, {10, 10, 1}}, {4, {10, 10, 1}}})}}}));
    CMersenneTwister replay(kEffectRandomSeed);
    // This check takes one output from both generators, which keeps them in step for the index
    // checks below.
    EXPECT_EQ(GetEffectRandom().Next(), replay.Next()) << "no draw at load";

    EffectRef a = Spawn(1);
    EffectRef b = Spawn(1);
    auto& ca = CommandOf<CRandAngleCommand>(a, 0);
    auto& cb = CommandOf<CRandAngleCommand>(b, 0);
    EXPECT_NE(&ca, &cb);
    // The 20 variants are built once and shared by the copies. An effect only draws which of them
    // to use, one output per spawn, so a and b take consecutive outputs.
    EXPECT_EQ(&ca.GetVariants(), &cb.GetVariants());
    ASSERT_EQ(ca.GetVariants().size(), 20u);
    EXPECT_EQ(ca.GetVariantIndex(), replay.Next() % 20);
    EXPECT_EQ(cb.GetVariantIndex(), replay.Next() % 20);
    for (const auto& track : ca.GetVariants())
        for (std::uint16_t f = 0; f <= 4; ++f)
            EXPECT_NEAR(track.Get(f), 0.17453292f, 1e-7f);
    Step(3);
    EXPECT_NEAR(a->angle, 0.17453292f, 1e-7f);
}

TEST_F(OrientationCommandTest, SetScaleIsAbsoluteAndKeepsThePosition)
{
    // The same scale is keyed on two frames to tell setting from multiplying: row 1 must be 2 x 3
    // = 6 after both updates, where a compounding scale would have grown.
    ASSERT_TRUE(Load({{1, "grow", 10, {Vec3Row("SetScale", {{0, {1, 2, 1}}, {1, {1, 2, 1}}})}}}));
    D3DXMATRIX at;
    MatrixTranslation(&at, 1, 2, 3);
    EffectRef e = Spawn(1, 3.0f, &at);
    EXPECT_TRUE(manager.FindDefinition(1).scaleUsed);
    for (int i = 0; i < 2; ++i) {
        Step();
        EXPECT_NEAR(RowLength(e, 0), 3.0f, 1e-5f);
        EXPECT_NEAR(RowLength(e, 1), 6.0f, 1e-5f);
        EXPECT_NEAR(RowLength(e, 2), 3.0f, 1e-5f);
    }
    EXPECT_EQ(e->scaleVector, D3DXVECTOR3(3, 6, 3));
    ExpectNear(MatrixRow(e->node->GetLocalMatrix(), 3), {1, 2, 3});
}

TEST_F(OrientationCommandTest, RandScaleStaysOnItsGrid)
{
    // Lower corner 1,1,1, upper corner 3,1,2 and step 1: x may be 1, 2 or 3, y only 1, and z 1 or
    // 2.
    ASSERT_TRUE(Load({{1, "puff", 5, {FloatsColumn<CFloat7KeyTable>("RandScale", {{0, {1, 1, 1, 3, 1, 2, 1}}})}}}));
    EXPECT_TRUE(manager.FindDefinition(1).scaleUsed);
    for (int i = 0; i < 8; ++i) {
        EffectRef e = Spawn(1);
        Step();
        EXPECT_TRUE(e->scaleVector.x == 1 || e->scaleVector.x == 2 || e->scaleVector.x == 3) << e->scaleVector.x;
        EXPECT_EQ(e->scaleVector.y, 1.0f);
        EXPECT_TRUE(e->scaleVector.z == 1 || e->scaleVector.z == 2) << e->scaleVector.z;
        // The drawn scale must reach the node's matrix and not just the stored vector.
        EXPECT_NEAR(RowLength(e, 0), e->scaleVector.x, 1e-5f);
        e->Finish();
    }
}

TEST_F(OrientationCommandTest, RandAxisGivesUnitVectorsAndRejectsOtherShapes)
{
    // A box with both corners at zero can only give the zero vector, which cannot be normalised,
    // yet the variants must still hold unit vectors.
    ASSERT_TRUE(Load({{1, "zero", 5, {FloatsColumn<CFloat7KeyTable>("RandAxis", {{0, {0, 0, 0, 0, 0, 0, 1}}})}},
                      {2, "flag", 5, {ByteColumn("RandAxis", {{1, 1}, {2, 0}})}}}));
    EffectRef zero = Spawn(1);
    EffectRef flag = Spawn(2);
    for (const auto& vectors : CommandOf<CRandAxisCommand>(zero, 0).GetVariants()) {
        // The vectors are looked up by frame, so the key at frame 0 must be present before its
        // length is read.
        ASSERT_EQ(vectors.count(0), 1u);
        EXPECT_NEAR(Vec3Length(&vectors.at(0)), 1.0f, 1e-5f);
    }
    for (std::uint16_t f = 0; f < 5; ++f)
        EXPECT_EQ(flag->commandTable[0]->HasKeyAt(f), f == 1) << "only keys of value 1";
    // The flag column is keyed at frame 1, which the second update runs.
    Step(2);
    EXPECT_NEAR(Vec3Length(&flag->axis), 1.0f, 1e-5f);

    CMtaRow record;
    record.name = "twirl";
    record.length = 10;
    // Two floats match neither the box nor the flag form.
    auto s = mtatest::MemoryStream(FloatsColumn<CFloat2KeyTable>("RandAxis", {{0, {1, 2}}}));
    try {
        manager.registry->Create(record, *s, 0, "RandAxis");
        FAIL() << "no exception";
    } catch (const Common::CException& e) {
        EXPECT_EQ(ErrorOf(e), "Failed RandRotationAxis Read:twirl");
    }
}

TEST_F(OrientationCommandTest, SetAxisKeepsZeroAndSetAxisLTurnsAndNormalises)
{
    ASSERT_TRUE(Load({{1, "w", 5, {Vec3Row("SetAxis", {{0, {0, 0, 0}}})}},
                      {2, "l", 5, {Vec3Row("SetAxisL", {{0, {0, 0, 4}}})}}}));
    D3DXMATRIX turned;
    MatrixRotationY(&turned, 1.5707963f);
    EffectRef w = Spawn(1, 1.0f, &turned);
    EffectRef l = Spawn(2, 1.0f, &turned);
    Step();
    // The world form stores its key unchanged, even a zero vector, which the caller may not treat
    // as a direction.
    EXPECT_EQ(w->axis, D3DXVECTOR3(0, 0, 0));
    // The key 0,0,4 is turned by the node onto x and then brought to length 1.
    ExpectNear(l->axis, {1, 0, 0});
}

TEST_F(OrientationCommandTest, SetAxisFromTakesANodeRowOnlyAtKeysOfOne)
{
    ASSERT_TRUE(Load({{1, "fromz", 10, {ByteColumn("SetAxisFromZ", {{3, 0}, {5, 1}})}},
                      {2, "fromx", 10, {ByteColumn("SetAxisFromX", {{0, 1}})}}}));
    EXPECT_TRUE(manager.FindDefinition(1).axisFromZUsed) << "kept though its first key is 0";
    EXPECT_FALSE(manager.FindDefinition(2).axisFromZUsed);
    D3DXMATRIX turned;
    MatrixRotationY(&turned, 1.5707963f);
    // Both effects run at scale 2, while the axes expected below have length 1.
    EffectRef z = Spawn(1, 2.0f, &turned);
    EffectRef x = Spawn(2, 2.0f, &turned);
    Step(4);
    // 0,1,0 is the axis the effect started with.
    EXPECT_EQ(z->axis, D3DXVECTOR3(0, 1, 0)) << "frame 3's key of 0 changes nothing";
    Step(2);
    ExpectNear(z->axis, {1, 0, 0});
    // A quarter turn about y leaves the node's x row pointing along negative z.
    ExpectNear(x->axis, {0, 0, -1});
}

TEST_F(OrientationCommandTest, RandPoseTurnsTheNodeWhereItStandsScaledByScale)
{
    ASSERT_TRUE(Load({{1, "tumble", 5, {ByteColumn("RandPose", {{0, 1}})}}}));
    D3DXMATRIX at;
    MatrixTranslation(&at, 4, 5, 6);
    EffectRef e = Spawn(1, 2.0f, &at);
    Step();
    const D3DXMATRIX& m = e->node->GetLocalMatrix();
    // The pose is random, so only its properties can be checked: rows as long as the effect's
    // scale and at right angles to each other, with the position unchanged.
    for (int r = 0; r < 3; ++r)
        EXPECT_NEAR(RowLength(e, r), 2.0f, 1e-4f) << r;
    const D3DXVECTOR3 x = MatrixRow(m, 0), y = MatrixRow(m, 1);
    EXPECT_NEAR(Vec3Dot(&x, &y), 0.0f, 1e-4f);
    ExpectNear(MatrixRow(m, 3), {4, 5, 6});
    EXPECT_EQ(m._44, 1.0f);
}

} // namespace
