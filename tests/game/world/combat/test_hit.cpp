// Hits: timing policies, the five volumes with their single-precision tests, swept shapes that
// follow a node, monster rates, arming with a weapon and an element, and MakeHit's copies.
#include "tests/support/rigged_visual.h"
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "framework/effect/effect.h"
#include "game/world/combat/hit.h"
#include "game/world/combat/param_block.h"
#include "tests/game/world/world_fixture.h"

namespace {

using thv::CAttackDefinition;
using thv::CHit;
using thv::HitRef;
using thv::HitVolumeKind;
using worldtest::ExpectNear;
using worldtest::NewNode;
using worldtest::TestObject;

// Fills in a segment of 10 units along z and a constant radius of 1. A hit keeps a pointer to its
// definition, so callers store the result in a local that outlives the hit.
CAttackDefinition Definition(std::uint8_t timing, std::int32_t hitCount, std::int32_t rehit, std::int32_t duration)
{
    CAttackDefinition d;
    d.timingKind = timing;
    d.timingCount1 = hitCount;
    d.SetRehitDelay(rehit);
    d.timingCount2 = duration;
    d.rangeLow = 1.0f;
    d.rangeHigh = 1.0f;
    d.volumeStart = D3DXVECTOR3(0, 0, 0);
    d.volumeEnd = D3DXVECTOR3(0, 0, 10);
    d.powerFactor = 1.25f;
    return d;
}

// By default there is no attacker and the scale is 1. The attach node is a fresh one and the
// reference node is empty, so world positions equal local ones unless a test moves something.
HitRef NewHit(const CAttackDefinition& d, const thv::WorldObjectEntry& attacker = {}, float scale = 1.0f)
{
    return thv::CreateHit(d, attacker, scale, NewNode("attach"), bren::TransformNodeRef());
}

TEST(HitTimingTest, KindsAsATable)
{
    // Steps alive before finishing, with registrations of target 7 at the listed steps.
    struct Case {
        const char* name;
        std::uint8_t kind;
        std::int32_t count, rehit, duration;
        std::vector<int> registerAt; // before step n (1-based)
        int aliveSteps;
    } cases[] = {
        {"timed 3", 0, 0, 0, 3, {}, 3},
        {"timed 0", 0, 0, 0, 0, {}, 0},
        {"counted 2 after two strikes", 1, 2, 10, 0, {1, 4}, 3},
        {"counted 1 lives until struck", 1, 1, 5, 0, {6}, 5},
        {"timed and counted: duration first", 2, 5, 3, 4, {2}, 4},
        {"timed and counted: count first", 2, 1, 3, 9, {3}, 2},
        {"unknown kind is timed", 7, 0, 0, 2, {}, 2},
    };
    // In "counted 2" the strikes come before steps 1 and 4. The second uses up the count, so the
    // fourth step fails and three were alive. It counts although the delay of 10 has not passed:
    // Register does not check the delay itself, so callers ask IsVictim.
    for (const Case& c : cases) {
        const CAttackDefinition d = Definition(c.kind, c.count, c.rehit, c.duration);
        HitRef hit = NewHit(d);
        int alive = 0;
        // The limit of 20 lies above every expected life, so a hit that fails to end shows up as a
        // wrong count and not as a hang.
        for (int step = 1; step <= 20; ++step) {
            for (int at : c.registerAt) {
                if (at == step)
                    hit->Register(7);
            }
            if (!hit->Step())
                break;
            ++alive;
        }
        EXPECT_EQ(alive, c.aliveSteps) << c.name;
        EXPECT_TRUE(hit->IsFinished()) << c.name;
        // A finished hit stays finished.
        EXPECT_FALSE(hit->Step()) << c.name;
    }
}

TEST(HitTimingTest, TimedHitStrikesATargetOnce)
{
    const CAttackDefinition d = Definition(0, 0, 0, 10);
    HitRef hit = NewHit(d);
    hit->Register(3);
    // Eight steps stay within the duration of 10. The target remains a victim throughout, since a
    // timed hit does not free it.
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(hit->Step());
        EXPECT_TRUE(hit->IsVictim(3));
    }
    EXPECT_FALSE(hit->IsVictim(4));
}

TEST(HitTimingTest, CountedHitFreesATargetAfterTheDelay)
{
    const CAttackDefinition d = Definition(1, 2, 10, 0);
    HitRef hit = NewHit(d);
    hit->Register(3);
    // With a delay of 10 the target stays blocked for nine steps and is free after the tenth.
    // Striking it again reaches the count of 2, so the step after that ends the hit.
    for (int i = 0; i < 9; ++i) {
        ASSERT_TRUE(hit->Step());
        EXPECT_TRUE(hit->IsVictim(3)) << i;
    }
    ASSERT_TRUE(hit->Step());
    EXPECT_FALSE(hit->IsVictim(3));
    hit->Register(3);
    EXPECT_FALSE(hit->Step());
}

TEST(HitTimingTest, RadiusGrowsOverTheDurationAndScales)
{
    CAttackDefinition d = Definition(0, 0, 0, 4);
    d.rangeLow = 1.0f;
    d.rangeHigh = 3.0f;
    HitRef hit = NewHit(d, {}, 2.0f);
    // Before any step the radius is the low range times the scale, 1 * 2. One step of four adds a
    // quarter of the way to 3, giving 1.5 * 2 = 3.
    EXPECT_FLOAT_EQ(hit->GetRadius(), 2.0f);
    hit->Step();
    EXPECT_FLOAT_EQ(hit->GetRadius(), 3.0f);
    // The first hit points at this same definition, so it is not used again once the kind has
    // changed.
    d.timingKind = 1;
    HitRef counted = NewHit(d);
    counted->Step();
    // A counted hit does not grow: it has 2, midway between 1 and 3, where growth would have given
    // 1.5 after one step.
    EXPECT_FLOAT_EQ(counted->GetRadius(), 2.0f);
}

// Volume tests with target radius 1 and hit radius 1 unless given.
struct VolumeCase {
    D3DXVECTOR3 centre;
    bool hits;
};

// The target's radius comes before the hit's, as in Intersects. With both at 1 the reach is 2.
void ExpectVolume(thv::CHitVolume& v, std::initializer_list<VolumeCase> cases, float target = 1.0f, float radius = 1.0f)
{
    for (const VolumeCase& c : cases)
        EXPECT_EQ(v.Intersects(c.centre, target, radius), c.hits) << c.centre.x << "," << c.centre.y << "," << c.centre.z;
}

TEST(HitVolumeTest, CapsuleAndCylinder)
{
    // The reach of 2 applies around the ends too and is strict. A centre exactly 2 away, at (2, 0,
    // 5) or (0, 0, 12), misses, while one at 1.9 touches.
    thv::CCapsuleVolume capsule({0, 0, 0}, {0, 0, 10});
    ExpectVolume(capsule, {{{1.9f, 0, 5}, true}, {{0, 0, 11.9f}, true}, {{0, 0, 12}, false}, {{2, 0, 5}, false},
                           {{0.5f, 0, 11.9f}, true}, {{0, 0, -1.9f}, true}});
    // The ends are flat and reach less far than a capsule's. The centre (0.5, 0, 11.9) touches the
    // capsule above and misses here, though at the side 1.9 still touches.
    thv::CCylinderVolume cylinder({0, 0, 0}, {0, 0, 10});
    ExpectVolume(cylinder, {{{0.5f, 0, 10.9f}, true}, {{0.5f, 0, 11.9f}, false}, {{1.9f, 0, 5}, true},
                            {{0, 0, -0.5f}, true}, {{0, 0, 11.2f}, false}});
}

TEST(HitVolumeTest, BoxBoundsAreStrict)
{
    // A centre and a full size, so the bounds run from 0 to 2 on each axis. A target without
    // radius that lies exactly on a bound is outside.
    thv::CBoxVolume box({1, 1, 1}, {2, 2, 2});
    ExpectNear(box.minimum, 0, 0, 0);
    ExpectVolume(box, {{{0, 1, 1}, false}, {{0.01f, 1, 1}, true}, {{1, 2, 1}, false}, {{1, 1, 1.99f}, true}}, 0.0f);
    // The target's radius of 1 widens the bounds to -1 and 3, again strictly. The hit radius of
    // 100 must have no effect, or the centre at z = 3 would touch.
    ExpectVolume(box, {{{-0.5f, 1, 1}, true}, {{2.5f, 1, 1}, true}, {{1, 1, 3}, false}}, 1.0f, 100.0f);
    // Moving the box moves its bounds.
    box.SetPosition({11, 1, 1});
    ExpectVolume(box, {{{1, 1, 1}, false}, {{11, 1, 1}, true}}, 0.0f);
}

TEST(HitVolumeTest, PointWhenTheEndsMeet)
{
    const D3DXVECTOR3 a(1, 2, 3);
    // In single precision both offsets round away, so the two ends are equal.
    const D3DXVECTOR3 nearA(1 + 1e-8f, 2, 3 - 1e-8f);
    for (std::uint8_t kind : {0, 1, 2, 3, 9})
        EXPECT_EQ(thv::MakeHitVolume(a, nearA, kind)->GetKind(), HitVolumeKind::Point) << int(kind);
    // A thousandth of a unit is enough for the kind to count again. Kind 4, which has no shape,
    // still falls back to a point.
    EXPECT_EQ(thv::MakeHitVolume(a, a + D3DXVECTOR3(0, 0.001f, 0), 0)->GetKind(), HitVolumeKind::Capsule);
    EXPECT_EQ(thv::MakeHitVolume(a, a + D3DXVECTOR3(0, 0.001f, 0), 1)->GetKind(), HitVolumeKind::Cylinder);
    EXPECT_EQ(thv::MakeHitVolume(a, a + D3DXVECTOR3(0, 0.001f, 0), 2)->GetKind(), HitVolumeKind::SweptPoint);
    EXPECT_EQ(thv::MakeHitVolume(a, a + D3DXVECTOR3(0, 0.001f, 0), 4)->GetKind(), HitVolumeKind::Point);
    thv::CPointVolume point(a);
    ExpectVolume(point, {{{1, 2, 4.9f}, true}, {{1, 2, 5}, false}});
}

TEST(HitVolumeTest, ShapesFollowTheAttachSpace)
{
    CAttackDefinition d = Definition(0, 0, 0, 10);
    // The z length of 2 is stretched by the scale of 3 to 6 and then carried by the attach node to
    // x = 5.
    d.volumeStart = D3DXVECTOR3(0, 0, 0);
    d.volumeEnd = D3DXVECTOR3(0, 0, 2);
    d.originNode = -3; // stretched by the scale
    const bren::TransformNodeRef attach = NewNode("attach");
    attach->SetPosition(5, 0, 0);
    HitRef hit = thv::CreateHit(d, {}, 3.0f, attach, bren::TransformNodeRef());
    ASSERT_TRUE(hit->Step());
    // The cast is unchecked, so the shape must stay a segment. The reference is used to the end of
    // the test, which holds because the later calls change this shape and do not replace it.
    auto& segment = static_cast<thv::CSegmentVolume&>(*hit->shape);
    ExpectNear(segment.worldA, 5, 0, 0);
    ExpectNear(segment.worldB, 5, 0, 6);
    ExpectNear(hit->GetPosition(), 5, 0, 0);
    // Expressed in a reference space: the reference node at x = 5 brings it back to the origin.
    const bren::TransformNodeRef ref = NewNode("ref");
    ref->SetPosition(5, 0, 0);
    hit->referenceNode = ref;
    hit->Step();
    ExpectNear(segment.worldA, 0, 0, 0);
    // Set-position and transform act on the local shape.
    hit->SetPosition(D3DXVECTOR3(0, 1, 0));
    // Step places the local shape in the world again, so the new ends are read after it. The move
    // carries both ends along, and its 1 unit is not stretched by the scale.
    hit->Step();
    ExpectNear(segment.worldA, 0, 1, 0);
    ExpectNear(segment.worldB, 0, 1, 6);
    D3DXMATRIX shift;
    D3DXMatrixIdentity(&shift);
    // D3DX matrices keep the translation in the fourth row, so this moves the shape by 1 along x.
    shift._41 = 1;
    hit->TransformShape(shift);
    hit->Step();
    ExpectNear(segment.worldA, 1, 1, 0);
    // Without an attach node the matrix cannot be had.
    hit->attachNode = bren::TransformNodeRef();
    D3DXMATRIX m;
    EXPECT_THROW(hit->GetAttachMatrix(&m), bren::Common::CNullPointerException);
}

TEST(HitVolumeTest, BoxShapeAndTest)
{
    const CAttackDefinition d = Definition(0, 0, 0, 10);
    HitRef hit = NewHit(d);
    // Centred at (0, 1, 0) with size 4 in x, the box reaches to x = 2. A centre at 2.5 with radius
    // 0.4 gets down to 2.1 and misses.
    hit->SetBoxShape(D3DXVECTOR3(0, 1, 0), D3DXVECTOR3(4, 2, 4));
    ASSERT_TRUE(hit->Step());
    EXPECT_EQ(hit->shape->GetKind(), HitVolumeKind::Box);
    EXPECT_TRUE(hit->Test(D3DXVECTOR3(1.9f, 1, 1.9f), 0.0f));
    EXPECT_FALSE(hit->Test(D3DXVECTOR3(2.5f, 1, 0), 0.4f));
    // Equal ends give a point even though kind 0 asks for a capsule.
    hit->SetShape(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 0), 0);
    EXPECT_EQ(hit->shape->GetKind(), HitVolumeKind::Point);
}

// The plain answer: each volume's own test in turn.
int EachVolumeInTurn(thv::CHitVolume& shape, const thv::CPlacedHitVolumes& target, float hitRadius)
{
    for (std::size_t i = 0; i < target.Size(); ++i)
        if (shape.Intersects(target[i].centre, target[i].radius, hitRadius))
            return static_cast<int>(i);
    return -1;
}

TEST(HitVolumeTest, PlacedVolumesLieInTheirBound)
{
    const struct {
        const char* name;
        std::vector<thv::CPlacedHitVolume> volumes;
        bool bounded;
    } cases[] = {
        {"one", {{{1, 2, 3}, 0.5f}}, true},
        {"a body", {{{0, 0.6f, 0}, 0.5f}, {{-0.3f, 0.8f, 0.1f}, 0.3f}, {{0, 1.2f, 0.1f}, 0.3f}, {{0.3f, 1.6f, 0.1f}, 0.3f}},
         true},
        {"the second holds the first", {{{0, 0, 0}, 0.1f}, {{0.1f, 0, 0}, 2.0f}, {{5, 0, 0}, 0.0f}}, true},
        {"far apart", {{{-1000, 0, 0}, 1.0f}, {{1000, 0, 3}, 0.2f}, {{0, 700, 0}, 0.0f}}, true},
        {"a negative radius", {{{0, 0, 0}, 0.5f}, {{1, 0, 0}, -0.5f}}, false},
        {"not a number", {{{0, 0, 0}, 0.5f}, {{NAN, 0, 0}, 0.5f}}, false},
        {"an infinite radius", {{{0, 0, 0}, INFINITY}}, false},
    };
    // One container serves all cases, so Clear must reset the bound as well as the volumes.
    thv::CPlacedHitVolumes placed;
    for (const auto& c : cases) {
        placed.Clear();
        for (const thv::CPlacedHitVolume& v : c.volumes)
            placed.Add(v.centre, v.radius);
        ASSERT_EQ(placed.Size(), c.volumes.size()) << c.name;
        EXPECT_EQ(placed.HasBound(), c.bounded) << c.name;
        if (!c.bounded)
            continue;
        const double* centre = placed.BoundCentre();
        for (const thv::CPlacedHitVolume& v : c.volumes) {
            const double dx = v.centre.x - centre[0], dy = v.centre.y - centre[1], dz = v.centre.z - centre[2];
            // A sphere lies in the bound when its centre's distance plus its own radius fits in
            // the bound's radius. The factor leaves room for rounding in double precision.
            EXPECT_LE(std::sqrt(dx * dx + dy * dy + dz * dz) + v.radius, placed.BoundRadius() * (1 + 1e-12)) << c.name;
        }
    }
    // The last case had an infinite radius. Clearing must forget that, leaving no bound while
    // empty and a usable one after the next good volume.
    placed.Clear();
    EXPECT_FALSE(placed.HasBound());
    placed.Add({0, 0, 0}, 1.0f);
    EXPECT_TRUE(placed.HasBound());
}

// The first touched volume, which passes over targets whose bound is out of reach, answers as
// each volume's test in turn: every kind of shape, targets far, near and overlapping, centres a
// rounding away from the reach at small and large coordinates, and radii the bound cannot take.
TEST(HitVolumeTest, FirstTouchedAnswersAsEachVolumeInTurn)
{
    // The fixed seed repeats the same placements on each run, so a failure can be reproduced with
    // the same standard library.
    std::mt19937 random(125);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f), share(0.0f, 1.0f);
    auto direction = [&] {
        D3DXVECTOR3 n(unit(random), unit(random), unit(random));
        const float l = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        // A vector close to zero cannot be scaled to unit length without trouble, so straight up
        // stands in for it.
        return l > 1e-3f ? n * (1.0f / l) : D3DXVECTOR3(0, 1, 0);
    };
    // Far from the origin, floats lie further apart, about 0.001 at 12345. Rounding then decides
    // more of the close cases.
    const D3DXVECTOR3 offsets[] = {{0, 0, 0}, {100, 0, -100}, {1000, 5, 1000}, {12345, -3, 6789}};
    const float hitRadii[] = {0.0f, 0.4f, 1.2f, -0.5f, NAN, INFINITY};
    thv::CPlacedHitVolumes target;
    for (const D3DXVECTOR3& o : offsets) {
        const D3DXVECTOR3 a = o + D3DXVECTOR3(0, 1, 0), b = o + D3DXVECTOR3(0.3f, 1.2f, 1.6f);
        const D3DXVECTOR3 up = o + D3DXVECTOR3(0, 3, 0);
        struct Shape {
            const char* name;
            std::unique_ptr<thv::CHitVolume> volume;
            // The ends between which targets are placed: the segment's ends or, for the box, its
            // lowest and highest corners.
            D3DXVECTOR3 a, b;
        };
        Shape shapes[] = {
            {"capsule", std::make_unique<thv::CCapsuleVolume>(a, b), a, b},
            {"short capsule", std::make_unique<thv::CCapsuleVolume>(a, a + D3DXVECTOR3(0, 0, 1e-3f)), a, a},
            {"cylinder", std::make_unique<thv::CCylinderVolume>(a, b), a, b},
            {"upright cylinder", std::make_unique<thv::CCylinderVolume>(o, up), o, up},
            {"growing swept point", std::make_unique<thv::CSweptPointVolume>(a, b, true), a, b},
            {"stepping swept point", std::make_unique<thv::CSweptPointVolume>(b, a, false), b, a},
            {"point", std::make_unique<thv::CPointVolume>(a), a, a},
            {"box", std::make_unique<thv::CBoxVolume>(a, D3DXVECTOR3(4, 2, 4)), a - D3DXVECTOR3(2, 1, 2),
             a + D3DXVECTOR3(2, 1, 2)},
        };
        for (Shape& shape : shapes) {
            const bool box = shape.volume->GetKind() == HitVolumeKind::Box;
            for (float h : hitRadii) {
                int touched = 0, untouched = 0;
                // The assertion leaves just this lambda when it fails, so the remaining placements
                // still run, and the failed one is not counted.
                auto expectSame = [&](const char* placement) {
                    const int want = EachVolumeInTurn(*shape.volume, target, h);
                    const D3DXVECTOR3 first = target.Size() ? target[0].centre : D3DXVECTOR3(0, 0, 0);
                    ASSERT_EQ(shape.volume->FirstTouched(target, h), want)
                        << shape.name << " at " << o.x << " radius " << h << ", " << placement << " " << first.x << ","
                        << first.y << "," << first.z;
                    // Counted so that the test can show that it met both answers and did not
                    // merely compare misses.
                    ++(want >= 0 ? touched : untouched);
                };
                for (int n = 0; n < 300; ++n) {
                    // A body of up to four volumes somewhere about the shape.
                    const D3DXVECTOR3 along = shape.a + (shape.b - shape.a) * (share(random) * 1.6f - 0.3f);
                    // The point along the axis runs from 0.3 of its length before the start to 0.3
                    // past the end, and the body lies up to 4 units from it. That gives overlaps
                    // as well as clear misses.
                    const D3DXVECTOR3 body = along + direction() * (share(random) * 4.0f);
                    target.Clear();
                    // The body has 1 + n % 4 volumes, so n = 0 gives one and n = 3 gives four.
                    for (int v = 1 + n % 4; v > 0; --v)
                        target.Add(body + direction() * (share(random) * 0.8f), share(random) * 0.6f);
                    expectSame("body");
                    // One volume a rounding either side of the reach: from the segment, or from a
                    // face of the box.
                    // Against a box, every fourth volume has no radius and lies on the face or a
                    // few units in the last place beside it.
                    const bool onFace = box && n % 4 == 0;
                    const float r = onFace ? 0.0f : share(random) * 0.6f;
                    // The distance at which touching begins: the target's radius alone for a box,
                    // which ignores the hit radius, and the sum for the others. The factor shifts
                    // it by at most two millionths either way. A hit radius that is not finite
                    // counts as 0 here, so the position stays a number.
                    const float edge = (box ? r : r + (std::isfinite(h) ? h : 0.0f)) * (1.0f + unit(random) * 2e-6f);
                    D3DXVECTOR3 p;
                    if (box) {
                        // Starts somewhere on the diagonal between the corners. One axis is then
                        // overwritten to bring the point to a face.
                        p = shape.a + (shape.b - shape.a) * share(random);
                        const int axis = n % 3;
                        const float side = n % 2 ? 1.0f : -1.0f;
                        float& at = (&p.x)[axis];
                        // Goes outward from the highest corner on the positive side and from the
                        // lowest on the negative. With no radius the edge is 0, which puts the
                        // point exactly on the face.
                        at = (&(side > 0 ? shape.b : shape.a).x)[axis] + side * edge;
                        // Runs from -2 to 2 and moves one representable float at a time: n = 0
                        // moves two down, n = 8 stays on the face and n = 16 moves two up.
                        for (int step = n / 4 % 5 - 2; onFace && step != 0; step += step > 0 ? -1 : 1)
                            at = std::nextafter(at, step > 0 ? INFINITY : -INFINITY);
                    } else {
                        // One placement in five sits at each end and the rest lie between them,
                        // because the ends are where the shapes differ.
                        const float at = n % 5 == 0 ? 0.0f : n % 5 == 1 ? 1.0f : share(random);
                        p = shape.a + (shape.b - shape.a) * at + direction() * edge;
                    }
                    target.Clear();
                    target.Add(p, r);
                    // A second volume 3 units off makes the bound much larger than the first
                    // volume, so the bound can be in reach while the first volume is not.
                    if (n % 7 == 0)
                        target.Add(p + direction() * 3.0f, 0.1f);
                    expectSame("edge");
                }
                // Volumes the bound cannot hold.
                target.Clear();
                target.Add(shape.a + D3DXVECTOR3(0, 0.5f, 0), -0.4f);
                expectSame("negative radius");
                target.Clear();
                target.Add(shape.a + D3DXVECTOR3(30, 0, 0), INFINITY);
                expectSame("infinite radius");
                target.Clear();
                // The bad volume comes first, so a touch on the good one must still be answered
                // with index 1 although there is no bound.
                target.Add(D3DXVECTOR3(NAN, 0, 0), 0.5f);
                target.Add(shape.a, 0.5f);
                expectSame("not a number");
                target.Clear();
                expectSame("no volumes");
                // Negative, infinite and undefined hit radii may give one answer throughout; for
                // those, agreement with the plain loop is all that is asked.
                if (std::isfinite(h) && h >= 0.0f) {
                    EXPECT_GT(touched, 0) << shape.name << " radius " << h;
                    EXPECT_GT(untouched, 0) << shape.name << " radius " << h;
                }
            }
        }
    }
}

TEST(HitVolumeTest, SweptPointsFollowTheAttackersNode)
{
    for (std::uint8_t kind : {2, 3}) {
        CAttackDefinition d = Definition(0, 0, 0, 100);
        d.volumeShape = kind;
        d.hitAttachNode = 0;
        TestObject attacker;
        const bren::TransformNodeRef hand = NewNode("hand");
        // Attach node 0 of the definition picks the first entry of this list, so moving the hand
        // moves the swept point.
        thvtest::Rig(attacker).nodes = {hand};
        HitRef hit = NewHit(d, attacker.GetWorldSelf());
        auto& swept = static_cast<thv::CSweptPointVolume&>(*hit->shape);
        hand->SetPosition(1, 0, 0);
        ASSERT_TRUE(hit->Step());
        // On the first step there is no earlier position, so both ends start at the hand.
        ExpectNear(swept.worldA, 1, 0, 0);
        ExpectNear(swept.worldB, 1, 0, 0);
        hand->SetPosition(2, 0, 0);
        hit->Step();
        hand->SetPosition(3, 0, 0);
        hit->Step();
        // Kind 2 keeps the whole path, kind 3 the last step.
        ExpectNear(swept.worldA, kind == 2 ? 1.0f : 2.0f, 0, 0);
        ExpectNear(swept.worldB, 3, 0, 0);
    }
}

TEST(HitVolumeTest, SweptHitEndsWhenItsAttackerGoes)
{
    CAttackDefinition d = Definition(0, 0, 0, 100);
    d.volumeShape = 3;
    auto* attacker = new TestObject();
    HitRef hit = NewHit(d, attacker->GetWorldSelf());
    EXPECT_EQ(hit->attackerSide, 1);
    d.hitAttachNode = -2;
    ASSERT_TRUE(hit->Step());
    delete attacker;
    // Deleting the object empties the hit's entry for it. The next step then ends the hit,
    // although its duration of 100 has hardly begun.
    EXPECT_TRUE(hit->attacker.empty());
    EXPECT_FALSE(hit->Step());
    EXPECT_TRUE(hit->IsFinished());
}

TEST(HitVolumeTest, SweptHitWithACarrierFollowsTheEffect)
{
    CAttackDefinition d = Definition(0, 0, 0, 100);
    d.volumeShape = 2;
    D3DXMATRIX placement;
    D3DXMatrixIdentity(&placement);
    bren::CEffect effect(1, {}, nullptr, placement, 1.0f);
    effect.node->SetPosition(0, 4, 0);
    HitRef hit = NewHit(d);
    // A plain pointer to a local. The effect is declared before the hit and so outlives it. With
    // no attacker given, the position comes from the effect's node.
    hit->carrier = &effect;
    ASSERT_TRUE(hit->Step());
    ExpectNear(hit->GetPosition(), 0, 4, 0);
}

TEST(HitTest, MonsterRates)
{
    const CAttackDefinition d = Definition(0, 0, 0, 10);
    HitRef hit = NewHit(d);
    thv::CParamBlock params;
    // The bases are percentages added to a rate of 1 and held between -100 and 100: 50 gives 1.5,
    // 300 gives 2.0 and -250 gives 0. Flag 0 names no monster and gives a neutral 1.
    params.GetSlot(thv::kMob1).base = 50;
    params.GetSlot(thv::kMob1 << 1).base = -100;
    params.GetSlot(thv::kMob1 << 2).base = 300;
    params.GetSlot(thv::kMob6).base = -250;
    hit->SetMonsterRates(params);
    EXPECT_FLOAT_EQ(hit->GetMonsterRate(thv::kMob1), 1.5f);
    EXPECT_FLOAT_EQ(hit->GetMonsterRate(thv::kMob1 << 1), 0.0f);
    EXPECT_FLOAT_EQ(hit->GetMonsterRate(thv::kMob1 << 2), 2.0f);
    EXPECT_FLOAT_EQ(hit->GetMonsterRate(thv::kMob6), 0.0f);
    EXPECT_FLOAT_EQ(hit->GetMonsterRate(0), 1.0f);
    // The sum is held to the same limits: 50 + 80 stops at 100, and -100 - 5 stays at -100.
    hit->AddMonsterRate(thv::kMob1, 80);
    EXPECT_EQ(hit->monsterRates[0], 100);
    hit->AddMonsterRate(thv::kMob1 << 1, -5);
    EXPECT_EQ(hit->monsterRates[1], -100);
    hit->AddMonsterRate(0, 40);
    EXPECT_EQ(hit->monsterRates[3], 0);
}

TEST(HitTest, Attributes)
{
    CAttackDefinition d = Definition(0, 0, 0, 10);
    d.hitFlags = 0x4;
    HitRef hit = NewHit(d);
    // One shared bit is enough: 0x4 matches although 0x1 is not set. The hit's own extra
    // attributes count beside the definition's flags.
    EXPECT_TRUE(hit->HasAttribute(0x4 | 0x1));
    EXPECT_FALSE(hit->HasAttribute(0x8));
    hit->extraAttributes = 0x8;
    EXPECT_TRUE(hit->HasAttribute(0x8));
}

TEST(HitTest, ActivateWithAWeapon)
{
    CAttackDefinition d = Definition(0, 0, 0, 10);
    d.attackKind = thv::kHitResolveImpactSound | thv::kAttackPhysical;
    const thv::CWeaponDescription sword{3, 0.5f, 2.0f};
    {
        d.hitSound = 1;
        HitRef hit = NewHit(d);
        // The weapon's reach replaces the definition's segment and runs along negative z, from
        // -0.5 to -2. Selector 1 with weapon kind 3 gives sound 502.
        hit->Activate(&sword, 0);
        auto& capsule = static_cast<thv::CCapsuleVolume&>(*hit->shape);
        EXPECT_EQ(hit->shape->GetKind(), HitVolumeKind::Capsule);
        ExpectNear(capsule.localA, 0, 0, -0.5f);
        ExpectNear(capsule.localB, 0, 0, -2.0f);
        EXPECT_EQ(hit->impactSound, 502);
    }
    {
        // Keeping the definition's shape.
        CAttackDefinition keep = d;
        // With this flag the definition's own kind, a cylinder, survives the weapon; otherwise a
        // capsule would take its place.
        keep.attackKind |= thv::kHitKeepShapeUnderWeapon;
        keep.volumeShape = 1;
        HitRef hit = NewHit(keep);
        hit->Activate(&sword, 0);
        EXPECT_EQ(hit->shape->GetKind(), HitVolumeKind::Cylinder);
    }
    // Selectors by weapon kind: 1 plain, 2 plus 100, without a weapon 502.
    const struct {
        std::uint32_t selector;
        int kind; // -1 no weapon
        std::int32_t sound;
    } sounds[] = {
        {1, 0, 503}, {1, 1, 503}, {1, 2, 502}, {1, 4, 501}, {1, 5, 500}, {1, 6, 500}, {1, 7, 504},
        {1, 8, 504}, {1, 9, 300}, {2, 4, 601}, {2, 9, 400}, {1, -1, 502}, {2, -1, 602},
    };
    for (const auto& s : sounds) {
        d.hitSound = s.selector;
        HitRef hit = NewHit(d);
        // For kind -1 the cast wraps to 255, but that weapon is not passed on: the next line hands
        // over null.
        const thv::CWeaponDescription weapon{static_cast<std::uint8_t>(s.kind), 0.0f, 1.0f};
        hit->Activate(s.kind < 0 ? nullptr : &weapon, 0);
        EXPECT_EQ(hit->impactSound, s.sound) << s.selector << " " << s.kind;
    }
    // Selector 3 by element; other sounds are kept; without the flag nothing is resolved.
    d.hitSound = 3;
    d.elementCode = 0xa00;
    HitRef ice = NewHit(d);
    ice->Activate(nullptr, 0);
    EXPECT_EQ(ice->impactSound, 657);
    d.elementCode = 0;
    HitRef none = NewHit(d);
    none->Activate(nullptr, 0);
    EXPECT_EQ(none->impactSound, 660);
    d.hitSound = 121;
    HitRef plain = NewHit(d);
    plain->Activate(nullptr, 0);
    EXPECT_EQ(plain->impactSound, 121);
    d.hitSound = 2;
    // The resolve flag is gone, so 2 is a plain sound number and stays 2, even with a weapon.
    d.attackKind = thv::kAttackPhysical;
    HitRef unflagged = NewHit(d);
    unflagged->Activate(&sword, 0);
    EXPECT_EQ(unflagged->impactSound, 2);
}

TEST(HitTest, ActivateWithAnElement)
{
    const struct {
        std::uint32_t flag;
        std::int32_t effect;
    } elements[] = {
        {0x100, 315}, {0x200, 773}, {0x400, 320}, {0x800, 323}, {0x1000, 325},
        {0x2000, 327}, {0x500, 877}, {0xa00, 317}, {0x600, 881}, {0x900, 874},
    };
    CAttackDefinition d = Definition(0, 0, 0, 10);
    d.attackKind = thv::kAttackPhysical;
    // A number absent from the table, so an unchanged effect can be told from a chosen one.
    d.hitEffect = 44;
    for (const auto& e : elements) {
        HitRef hit = NewHit(d);
        // Combined flags have an effect of their own: 0x500 joins 0x100 and 0x400 but gives 877,
        // not 315 or 320.
        hit->Activate(nullptr, e.flag);
        EXPECT_EQ(hit->element, e.flag);
        EXPECT_EQ(hit->impactEffect, e.effect) << std::hex << e.flag;
    }
    // An unknown flag becomes the element but keeps the effect; a magic hit, or one with an
    // element of its own, takes nothing.
    HitRef odd = NewHit(d);
    odd->Activate(nullptr, 0x4000);
    EXPECT_EQ(odd->element, 0x4000u);
    EXPECT_EQ(odd->impactEffect, 44);
    d.attackKind = thv::kAttackMagical;
    HitRef magic = NewHit(d);
    magic->Activate(nullptr, 0x100);
    EXPECT_EQ(magic->element, 0u);
    EXPECT_EQ(magic->impactEffect, 44);
    d.attackKind = thv::kAttackPhysical;
    d.elementCode = 0x200;
    HitRef own = NewHit(d);
    own->Activate(nullptr, 0x100);
    EXPECT_EQ(own->element, 0x200u);
}

TEST(HitTest, MakeHitCopiesTheStrikingValues)
{
    CAttackDefinition first = Definition(0, 0, 0, 10);
    first.hitEffect = 11;
    first.hitSound = 12;
    first.elementCode = 0x100;
    CAttackDefinition second = Definition(1, 3, 5, 0);
    second.hitEffect = 21;
    second.hitSound = 22;
    second.elementCode = 0x2000;
    second.powerFactor = 9.0f;
    second.volumeShape = 1;
    TestObject attacker;
    const bren::TransformNodeRef ref = NewNode("ref");
    HitRef source = thv::CreateHit(first, attacker.GetWorldSelf(), 1.0f, NewNode("a"), ref);
    source->extraAttributes = 0x40;
    source->attackerSide = 4;
    source->attackerLevel = 30;
    source->attackValue = 120;
    source->damageFactor = 0.75f;
    source->randomFactor = 0.9f;
    source->magicFactor = 1.1f;
    source->extraFactor = 0.5f;
    source->finalFactor = 1.3f;
    // Differs from the element of both definitions, so the result shows whether the value came
    // from the source hit.
    source->element = 0x400;
    source->monsterRates[2] = 60;
    // A victim of the source. The new hit must start with an empty list, or this target would be
    // spared.
    source->Register(77);
    const bren::TransformNodeRef attach = NewNode("b");
    // The striking values come from the source hit; the shape, timing, effect and sound come from
    // the second definition. The factor of 9 there does not replace the source's 0.75.
    HitRef made = thv::MakeHit(*source, second, attach, 2.0f);
    EXPECT_EQ(made->definition, &second);
    EXPECT_EQ(made->extraAttributes, 0x40u);
    EXPECT_EQ(made->attackerSide, 4);
    EXPECT_EQ(made->attacker.get(), &attacker);
    EXPECT_EQ(made->attackerLevel, 30);
    EXPECT_EQ(made->attackValue, 120);
    EXPECT_EQ(made->damageFactor, 0.75f);
    EXPECT_EQ(made->randomFactor, 0.9f);
    EXPECT_EQ(made->magicFactor, 1.1f);
    EXPECT_EQ(made->extraFactor, 0.5f);
    EXPECT_EQ(made->finalFactor, 1.3f);
    EXPECT_EQ(made->element, 0x400u);
    EXPECT_EQ(made->monsterRates[2], 60);
    EXPECT_EQ(made->impactEffect, 21);
    EXPECT_EQ(made->impactSound, 22);
    EXPECT_EQ(made->shape->GetKind(), HitVolumeKind::Cylinder);
    EXPECT_EQ(made->scale, 2.0f);
    EXPECT_EQ(made->attachNode.get(), attach.get());
    // The source had a reference node, but it is not handed on.
    EXPECT_TRUE(made->referenceNode.empty());
    EXPECT_TRUE(made->victims.empty());
    // The new definition's timing: three strikes.
    for (int i = 0; i < 3; ++i)
        made->Register(i);
    // Three strikes reach the second definition's count of 3. Under the source's timing of 10
    // steps the hit would still be alive.
    EXPECT_FALSE(made->Step());
}

TEST(HitTest, SceneAttackValues)
{
    CAttackDefinition d = Definition(0, 0, 0, 10);
    d.attackKind = thv::kAttackPhysical;
    d.powerFactor = 1.7f;
    thv::CParamBlock stats;
    stats.GetSlot(thv::kStatLevel).base = 12;
    stats.GetSlot(thv::kStatPhysicalAtk).base = 100;
    stats.GetSlot(thv::kStatDex).base = 40;
    stats.GetSlot(thv::kStatMagicAtk).base = 60;
    stats.GetSlot(thv::kStatCon).base = 10;
    HitRef hit = NewHit(d);
    thv::ApplySceneAttackValues(*hit, stats);
    EXPECT_EQ(hit->attackerLevel, 12);
    EXPECT_EQ(hit->attackValue, 100);
    // The random factor is drawn, so the test can check just its range.
    EXPECT_GE(hit->randomFactor, 0.6f);
    EXPECT_LE(hit->randomFactor, 1.0f);
    EXPECT_EQ(hit->extraFactor, 0.5f);
    EXPECT_EQ(hit->damageFactor, 1.7f);
    d.attackKind = thv::kAttackPhysical | thv::kAttackMagical;
    HitRef mixed = NewHit(d);
    thv::ApplySceneAttackValues(*mixed, stats);
    // A mixed attack takes the mean of the two attack stats, (100 + 60) / 2.
    EXPECT_EQ(mixed->attackValue, 80);
    d.attackKind = thv::kAttackMagical;
    // With no attack value the random factor is exactly 1, not a drawn one.
    stats.GetSlot(thv::kStatMagicAtk).base = 0;
    HitRef none = NewHit(d);
    thv::ApplySceneAttackValues(*none, stats);
    EXPECT_EQ(none->attackValue, 0);
    EXPECT_EQ(none->randomFactor, 1.0f);
}

} // namespace
