/*
 * Checks two small frame-driven helpers, a countdown that reports the tick on which it ends and a
 * spline path evaluated over 0 to 1. The countdown cases go through start, tick, shorten and stop,
 * with the idle state and a length of zero as the edges. The path cases fill in points, build the
 * path and compare both its stored slots and its values. Building adds extra slots around the
 * points, so that the first and last segments also have four points to work with. The expected
 * values come from a separate spline formula, so an error in the path code is not repeated in the
 * check.
 */
#include <gtest/gtest.h>

#include <vector>

#include "game/online/countdown.h"
#include "game/online/spline_path.h"

namespace {

using thv::CCountdown;
using thv::CSplinePath;

// Only the tick that ends the countdown returns true. Start(3) gives false, false, true, and an
// idle countdown gives false on each tick, so a caller can act on the end exactly once.
TEST(Countdown, TicksDownToIdle)
{
    CCountdown c;
    EXPECT_TRUE(c.IsIdle());
    EXPECT_FALSE(c.Tick());
    c.Start(3);
    EXPECT_FALSE(c.IsIdle());
    EXPECT_FALSE(c.Tick());
    EXPECT_FALSE(c.Tick());
    EXPECT_TRUE(c.Tick());
    EXPECT_TRUE(c.IsIdle());
    EXPECT_FALSE(c.Tick());
    EXPECT_TRUE(c.IsIdle());
}

TEST(Countdown, ProgressIsTheElapsedFraction)
{
    CCountdown c;
    // An idle countdown counts as finished, 1, rather than as not begun.
    EXPECT_FLOAT_EQ(c.Progress(), 1.0f);
    c.Start(10);
    EXPECT_FLOAT_EQ(c.Progress(), 0.0f);
    for (int i = 0; i < 4; ++i)
        c.Tick();
    EXPECT_FLOAT_EQ(c.Progress(), 0.4f);
}

TEST(Countdown, ShortenCutsAFractionOfTheTotalKeepingOneFrame)
{
    // The cut is a fraction of the total, not of what is left, rounded down to whole frames. Total
    // 10 after 2 ticks with 0.5 gives 8 - 5 = 3, and 0.29 cuts 2 of the 2.9 frames, leaving 8.
    // After 5 or 6 ticks the result would be 0 or -1, so one frame is kept.
    const struct {
        int total, ticks;
        float fraction;
        int remaining;
    } cases[] = {{10, 2, 0.5f, 3}, {10, 6, 0.5f, 1}, {10, 5, 0.5f, 1}, {10, 0, 0.29f, 8}, {10, 0, 0.0f, 10}};
    for (const auto& k : cases) {
        CCountdown c;
        c.Start(k.total);
        for (int i = 0; i < k.ticks; ++i)
            c.Tick();
        c.Shorten(k.fraction);
        EXPECT_EQ(c.GetRemaining(), k.remaining) << k.total << " " << k.ticks << " " << k.fraction;
        // The total stays as it was, so shortening makes Progress() jump forward.
        EXPECT_EQ(c.GetTotal(), k.total);
    }
    CCountdown shortened;
    shortened.Start(4);
    shortened.Shorten(1.0f);
    EXPECT_TRUE(shortened.Tick()); // one frame left, ends at the next tick

    // Shortening an idle countdown must not start it: the one-frame minimum applies only to a
    // running one.
    CCountdown idle;
    idle.Shorten(0.5f);
    EXPECT_TRUE(idle.IsIdle());
    EXPECT_EQ(idle.GetRemaining(), 0);
}

TEST(Countdown, StopEndsARunningCountdownOnly)
{
    CCountdown c;
    EXPECT_FALSE(c.Stop());
    EXPECT_TRUE(c.IsIdle());
    EXPECT_EQ(c.GetRemaining(), 0);
    c.Start(5);
    c.Tick();
    // Stop() answers whether something was running. The end is then not reported by Tick() as
    // well, as the check after it shows.
    EXPECT_TRUE(c.Stop());
    EXPECT_TRUE(c.IsIdle());
    EXPECT_EQ(c.GetRemaining(), 0);
    EXPECT_FALSE(c.Tick());
}

TEST(Countdown, ZeroFramesNeverEndsAndCountsAsDone)
{
    CCountdown c;
    // A start with zero frames is running, not idle, yet no tick ends it; here only Stop() does.
    // Progress() has to answer 1 without dividing by the zero total.
    c.Start(0);
    EXPECT_FALSE(c.IsIdle());
    EXPECT_FLOAT_EQ(c.Progress(), 1.0f);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(c.Tick());
    EXPECT_FALSE(c.IsIdle());
    EXPECT_TRUE(c.Stop());
}

// Compares with an absolute tolerance, since float results of two different formulas need not
// match to the last bit.
void ExpectNear(const D3DXVECTOR3& got, const D3DXVECTOR3& want, const char* what)
{
    EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-4f) << what;
}

// The four-point spline with 0.5 weights, written out independently of the library.
D3DXVECTOR3 CatmullRom(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, const D3DXVECTOR3& p2, const D3DXVECTOR3& p3,
                       float s)
{
    // Works on one coordinate. At s = 0 the weights leave just b and at s = 1 just c, so the curve
    // runs from p1 to p2 while p0 and p3 only shape its bends.
    auto one = [s](float a, float b, float c, float d) {
        const float s2 = s * s, s3 = s2 * s;
        return 0.5f * ((-s3 + 2 * s2 - s) * a + (3 * s3 - 5 * s2 + 2) * b + (-3 * s3 + 4 * s2 + s) * c + (s3 - s2) * d);
    };
    return {one(p0.x, p1.x, p2.x, p3.x), one(p0.y, p1.y, p2.y, p3.y), one(p0.z, p1.z, p2.z, p3.z)};
}

CSplinePath Path(const std::vector<D3DXVECTOR3>& points, bool closed)
{
    CSplinePath path;
    // The count is set first, as the points are then written in place through GetPointBase().
    path.SetPointCount(points.size());
    for (std::size_t i = 0; i < points.size(); ++i)
        path.GetPointBase()[i] = points[i];
    path.Build(closed);
    return path;
}

TEST(SplinePath, OpenPathsContinueTheirEndSegments)
{
    CSplinePath path = Path({{0, 0, 0}, {10, 0, 0}}, false);
    ASSERT_TRUE(path.IsBuilt());
    // Two points make six slots: two more at each end, each a further step of the end segment,
    // here 10 along x.
    const std::vector<D3DXVECTOR3> slots{{-20, 0, 0}, {-10, 0, 0}, {0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}};
    EXPECT_EQ(path.GetSlots(), slots);
    ExpectNear(path.Evaluate(0.5f), {5, 0, 0}, "middle");
    ExpectNear(path.Evaluate(0.0f), {0, 0, 0}, "start");
    ExpectNear(path.Evaluate(1.0f), {10, 0, 0}, "end");

    CSplinePath bent = Path({{0, 0, 0}, {4, 2, 0}, {4, 6, 2}}, false);
    // The ends continue separately: the first segment (4, 2, 0) is taken off twice, the last one
    // (0, 4, 2) added twice.
    const std::vector<D3DXVECTOR3> bentSlots{{-8, -4, 0}, {-4, -2, 0}, {0, 0, 0}, {4, 2, 0},
                                             {4, 6, 2},   {4, 10, 4},  {4, 14, 6}};
    EXPECT_EQ(bent.GetSlots(), bentSlots);

    CSplinePath single;
    single.AddPoint({1, 2, 3});
    single.Build(false);
    // A single point has no segment to continue, yet still gets its four extra slots.
    EXPECT_EQ(single.GetSlots().size(), 5u);
    for (float t : {0.0f, 0.3f, 1.0f})
        ExpectNear(single.Evaluate(t), {1, 2, 3}, "single point");
}

TEST(SplinePath, ValuesFollowTheFourPointSpline)
{
    const std::vector<D3DXVECTOR3> points{{0, 0, 0}, {3, 1, -2}, {5, 4, 1}, {9, 4, 0}};
    CSplinePath open = Path(points, false);
    const std::vector<D3DXVECTOR3>& s = open.GetSlots();
    // Three segments: t = 0.5 is half-way through the second, t = 0.9 is 70 % into the third.
    ExpectNear(open.Evaluate(0.5f), CatmullRom(s[2], s[3], s[4], s[5], 0.5f), "open 0.5");
    // 0.9 of three segments is 2.7, so the third segment, from s[4] to s[5], is 0.7 done.
    ExpectNear(open.Evaluate(0.9f), CatmullRom(s[3], s[4], s[5], s[6], 0.7f), "open 0.9");
    ExpectNear(open.Evaluate(0.1f), CatmullRom(s[1], s[2], s[3], s[4], 0.3f), "open 0.1");

    CSplinePath closed = Path(points, true);
    const std::vector<D3DXVECTOR3>& c = closed.GetSlots();
    // A closed path has one segment more than an open one, so four points need nine slots, and
    // 0.875 of four segments is 3.5.
    ASSERT_EQ(c.size(), 9u);
    // The last segment runs from P3 back to P0.
    ExpectNear(closed.Evaluate(0.875f), CatmullRom(points[2], points[3], points[0], points[1], 0.5f), "closed 0.875");
}

TEST(SplinePath, ClosedPathsReturnToTheirStart)
{
    std::vector<D3DXVECTOR3> points;
    for (int i = 0; i < 15; ++i)
        points.push_back({static_cast<float>(i % 4) * 3.0f, static_cast<float>(i) * 0.5f, static_cast<float>(i * i) * 0.1f});
    CSplinePath path = Path(points, true);
    const std::vector<D3DXVECTOR3>& s = path.GetSlots();
    ASSERT_EQ(s.size(), 20u); // 15 segments
    // The slots are the last two points, all 15 points, then the first three again, which gives
    // 20.
    EXPECT_EQ(s[0], points[13]);
    EXPECT_EQ(s[1], points[14]);
    EXPECT_EQ(s[17], points[0]);
    EXPECT_EQ(s[19], points[2]);
    ExpectNear(path.Evaluate(0.0f), points[0], "t 0");
    ExpectNear(path.Evaluate(1.0f), points[0], "t 1");
    ExpectNear(path.Evaluate(1.0f / 15.0f), points[1], "t 1/15");
    // Values outside 0 to 1 give the same point as the nearer end.
    ExpectNear(path.Evaluate(-1.0f), path.Evaluate(0.0f), "t -1");
    ExpectNear(path.Evaluate(2.0f), path.Evaluate(1.0f), "t 2");
}

TEST(SplinePath, UnbuiltOrTooShortPathsAnswerTheirFirstPoint)
{
    CSplinePath empty;
    EXPECT_EQ(empty.GetPointCount(), 0u);
    ExpectNear(empty.Evaluate(0.5f), {0, 0, 0}, "empty, unbuilt");
    empty.Build(false);
    EXPECT_FALSE(empty.IsBuilt());
    ExpectNear(empty.Evaluate(0.5f), {0, 0, 0}, "empty, open");

    CSplinePath two;
    two.AddPoint({1, 1, 1});
    two.AddPoint({2, 2, 2});
    ExpectNear(two.Evaluate(0.7f), {1, 1, 1}, "before Build");
    two.Build(true);
    // Two points are too few for a closed path, so Build() leaves it unbuilt and Evaluate() keeps
    // answering the first point.
    EXPECT_FALSE(two.IsBuilt());
    EXPECT_EQ(two.GetSlots().size(), 4u);
    ExpectNear(two.Evaluate(0.7f), {1, 1, 1}, "closed of two");

    // Building twice changes nothing; Reset starts over.
    CSplinePath once = Path({{0, 0, 0}, {10, 0, 0}}, false);
    once.Build(false);
    EXPECT_EQ(once.GetSlots().size(), 6u);
    once.Reset();
    EXPECT_EQ(once.GetPointCount(), 0u);
    EXPECT_FALSE(once.IsBuilt());
}

} // namespace
