// The motion commands on effects loaded from records.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "framework/effect/motion_commands.h"
#include "framework/scene/maths.h"
#include "tests/framework/effect/effect_table_support.h"

namespace {

using namespace bren;
using namespace effecttest;

class MotionCommandTest : public ::testing::Test, public TableFixture {
protected:
    // The translation is in row 3, as Direct3D matrices transform row vectors.
    static D3DXVECTOR3 Position(const EffectRef& e) { return MatrixRow(e->node->GetLocalMatrix(), 3); }
};

void ExpectNear(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const char* what = "")
{
    EXPECT_NEAR(a.x, b.x, 1e-5f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-5f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-5f) << what;
}

TEST_F(MotionCommandTest, OnlyMoveMovesTheNodeByScaleTimesVelocity)
{
    // A velocity alone is only stored on the effect. The "Move" column applies it to the node, and
    // does so even with no keys.
    ASSERT_TRUE(Load({{1, "still", 30, {Vec3Row("SetVelocity", {{0, {0, 1, 0}}})}},
                      {2, "mover", 30, {Vec3Row("SetVelocity", {{0, {1, 0, 0}}}), ByteColumn("Move", {})}}}));
    EffectRef still = Spawn(1);
    EffectRef mover = Spawn(2, 2.0f);
    Step(3);
    ExpectNear(still->velocity, {0, 1, 0});
    ExpectNear(Position(still), {0, 0, 0}, "no Move column, no movement");
    // Velocity 1 times scale 2 over three updates gives 6.
    ExpectNear(Position(mover), {6, 0, 0}, "2 units per frame along the parent's x");
}

TEST_F(MotionCommandTest, LocalVectorsTurnWithTheNode)
{
    ASSERT_TRUE(Load({{1, "world", 5, {Vec3Row("SetVelocity", {{0, {0, 0, 1}}})}},
                      {2, "local", 5, {Vec3Row("SetVelocityL", {{0, {0, 0, 1}}})}},
                      {3, "addlocal", 5, {Vec3Row("AddVelocityL", {{0, {0, 0, 1}}, {1, {0, 0, 1}}})}}}));
    D3DXMATRIX turned;
    // A quarter turn about y carries the local z axis onto the world's x axis, so the local
    // commands should store x where the plain one keeps z.
    MatrixRotationY(&turned, 1.5707963f);
    EffectRef world = Spawn(1, 1.0f, &turned);
    EffectRef local = Spawn(2, 1.0f, &turned);
    EffectRef add = Spawn(3, 1.0f, &turned);
    Step(2);
    ExpectNear(world->velocity, {0, 0, 1});
    ExpectNear(local->velocity, {1, 0, 0});
    // Each of the two keys adds one turned unit vector to what is already there.
    ExpectNear(add->velocity, {2, 0, 0});
}

TEST_F(MotionCommandTest, ScaleVelocityKeepsTheDirectionAndLeavesZeroAlone)
{
    // The value is the new length, not a factor. The vector 3,4,0 has length 5, so 5 leaves it
    // unchanged and 10 doubles it to 6,8,0.
    ASSERT_TRUE(Load({{1, "scaled", 5, {Vec3Row("SetVelocity", {{0, {3, 4, 0}}}), FloatColumn("ScaleVelocity", {{0, 5}, {1, 10}})}},
                      {2, "zero", 5, {FloatColumn("ScaleVelocity", {{0, 5}})}}}));
    EffectRef scaled = Spawn(1);
    EffectRef zero = Spawn(2);
    Step();
    ExpectNear(scaled->velocity, {3, 4, 0});
    // A zero vector has no direction to scale, and dividing by its length would give NaN.
    ExpectNear(zero->velocity, {0, 0, 0});
    Step();
    ExpectNear(scaled->velocity, {6, 8, 0});
}

TEST_F(MotionCommandTest, RandScaleVelocityDrawsALengthOnTheGridAndNothingForZero)
{
    // The three floats are lower bound, upper bound and step. The starting length 7 lies outside
    // them, so it can only supply the direction.
    ASSERT_TRUE(Load({{1, "rand", 5, {Vec3Row("SetVelocity", {{0, {0, 0, 7}}}), Vec3Row("RandScaleVelocity", {{0, {2, 4, 1}}})}},
                      {2, "zero", 5, {Vec3Row("RandScaleVelocity", {{0, {2, 4, 1}}})}}}));
    std::set<float> lengths;
    for (int i = 0; i < 40; ++i) {
        EffectRef e = Spawn(1);
        Step();
        EXPECT_EQ(e->velocity.x, 0.0f);
        EXPECT_EQ(e->velocity.y, 0.0f);
        lengths.insert(e->velocity.z);
        e->Finish();
    }
    EXPECT_EQ(lengths, (std::set<float>{2, 3, 4}));

    Step(10);
    // The loop above consumed outputs, so the generator starts again here. Its first output must
    // still be unused after the zero-velocity effect has run.
    ReseedEffectRandom();
    EffectRef zero = Spawn(2);
    Step();
    CMersenneTwister fresh(kEffectRandomSeed);
    EXPECT_EQ(GetEffectRandom().Next(), fresh.Next()) << "a zero velocity draws nothing";
}

TEST_F(MotionCommandTest, RandVelocityBoxDrawsZThenXAndNothingForAFlatY)
{
    // The seven floats are the lower corner, the upper corner and one step. From -1 to 1 in steps
    // of 1 there are three values, hence the remainder by 3, and y has equal ends and takes no
    // output.
    ASSERT_TRUE(Load({{1, "box", 5, {FloatsColumn<CFloat7KeyTable>("RandVelocity", {{0, {-1, 0, -1, 1, 0, 1, 1}}})}}}));
    ReseedEffectRandom();
    CMersenneTwister replay(kEffectRandomSeed);
    for (int i = 0; i < 10; ++i) {
        EffectRef e = Spawn(1);
        Step();
        // z has to be replayed before x, because the order of draws decides which output each
        // component gets.
        const float z = -1.0f + static_cast<float>(replay.Next() % 3);
        const float x = -1.0f + static_cast<float>(replay.Next() % 3);
        EXPECT_EQ(e->velocity, D3DXVECTOR3(x, 0, z)) << i;
        e->Finish();
        Step();
    }
}

TEST_F(MotionCommandTest, RandVelocitySpeedGivesARandomDirectionOfThatLength)
{
    // One float is read as a speed with a free direction, where seven floats describe a box. The
    // key is at frame 1, so the first update leaves the velocity at zero.
    ASSERT_TRUE(Load({{1, "speed", 5, {FloatColumn("RandVelocityL", {{1, 2.5f}})}}}));
    EffectRef e = Spawn(1);
    Step();
    ExpectNear(e->velocity, {0, 0, 0});
    Step();
    EXPECT_NEAR(Vec3Length(&e->velocity), 2.5f, 1e-5f);
}

TEST_F(MotionCommandTest, AColumnOfAnotherShapeThrowsTheRandMoveVectorMessage)
{
    CMtaRow record;
    record.name = "burst";
    record.length = 10;
    // Neither accepted shape fits these columns, and they must fail alike, with the record's name
    // in the message.
    const Bytes bad[] = {Vec3Row("RandVelocity", {{0, {1, 1, 1}}}), Bytes{4, 0, 'a', 'b', 'c', 0}, Bytes{2, 0, 'a'}};
    for (const Bytes& column : bad) {
        auto s = mtatest::MemoryStream(column);
        try {
            // The registry is called directly, so the message is checked as the command's reader
            // throws it, without a table load around it.
            manager.registry->Create(record, *s, 0, "RandVelocity");
            FAIL() << "no exception";
        } catch (const Common::CException& e) {
            EXPECT_EQ(ErrorOf(e), "Failed RandMoveVector Read:burst");
        }
    }
}

TEST_F(MotionCommandTest, AddMoveToSteersTowardThePointAboveTheStart)
{
    // The first three floats are a point relative to the start and the fourth is the speed added
    // per frame. There is no "Move" column, so the effect stays put and the direction stays
    // straight up.
    ASSERT_TRUE(Load({{1, "home", 30, {FloatsColumn<CFloat4KeyTable>("AddMoveTo", {{0, {0, 10, 0, 0.5f}}, {20, {0, 10, 0, 0.5f}}})}}}));
    D3DXMATRIX at;
    MatrixTranslation(&at, 3, 1, 0);
    EffectRef e = Spawn(1, 1.0f, &at);
    for (int f = 0; f <= 20; ++f) {
        Step();
        EXPECT_NEAR(e->velocity.y, 0.5f * static_cast<float>(f + 1), 1e-4f) << f;
    }
    Step(3);
    // Frames 0 to 20 each added 0.5, which makes 10.5, and the frames after the last key add
    // nothing.
    EXPECT_NEAR(e->velocity.y, 10.5f, 1e-4f);
    // The start is at x 3, so a point measured from the world's origin would have pulled the
    // velocity sideways.
    EXPECT_EQ(e->velocity.x, 0.0f);
}

TEST_F(MotionCommandTest, TranslationPlacesTheNodeFromTheOrigin)
{
    ASSERT_TRUE(Load({{1, "slide", 10, {Vec3Row("Translation", {{0, {0, 0, 0}}, {4, {4, 0, 8}}})}}}));
    D3DXMATRIX at;
    MatrixTranslation(&at, 1, 2, 3);
    EffectRef e = Spawn(1, 2.0f, &at);
    // The last of these updates runs frame 2, halfway between the keys, where the track holds
    // 2,0,4.
    Step(3);
    ExpectNear(Position(e), {1 + 4, 2, 3 + 8}, "origin + 2 x (2, 0, 4)");
}

TEST_F(MotionCommandTest, AddRandVelocityHoldsItsKeyUntilAZeroKey)
{
    ASSERT_TRUE(Load({{1, "push", 20, {Float10Column("AddRandVelocity", {{5, {1, 0, 0, 1, 0, 0, 1, 1, 1, 1}},
                                                                          {12, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}})}}}));
    EffectRef e = Spawn(1);
    const auto* command = e->commandTable.at(0);
    // The key at 5 stays in force through frame 11, and the zero key at 12 ends it, so no frame
    // from 12 on counts as keyed.
    for (std::uint16_t f = 0; f < 20; ++f)
        EXPECT_EQ(command->HasKeyAt(f), f >= 5 && f <= 11) << f;
    // Frames 0 to 18 run, one short of the end. Seven of them, 5 to 11, add 1 along x.
    Step(19);
    ExpectNear(e->velocity, {7, 0, 0});
}

} // namespace
