/*
 * Checks the collision grid from its input to its queries. Triangles taken from quads or a model
 * are collected in a builder, and Build sorts them into cells as floor, wall or ceiling faces
 * together with the edges worth testing. Sphere sweeps, ground searches and ray casts then look up
 * cells by position, and sweeps write the corrected movement back into the query object. The build
 * tests look at cell contents directly, while the query tests use small scenes whose contact
 * points can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "framework/core/exception.h"
#include "framework/scene/collision.h"
#include "tests/framework/scene/collision_test_support.h"
#include "tests/framework/scene/model_test_support.h"

using namespace bren;
using namespace collisiontest;

namespace {

// Builds a float from its exact bit pattern, so a threshold can be tested at the value itself and
// at its nearest neighbour without decimal rounding.
float Bits(unsigned bits) { return std::bit_cast<float>(bits); }

void ExpectVec(const D3DXVECTOR3& got, const D3DXVECTOR3& want, const std::string& where, float eps = 1e-5f)
{
    EXPECT_NEAR(got.x, want.x, eps) << where;
    EXPECT_NEAR(got.y, want.y, eps) << where;
    EXPECT_NEAR(got.z, want.z, eps) << where;
}

// Adds up the three slope classes, for tests that care whether a face is in the cell but not how
// it was classified.
std::size_t FaceCount(const CCollisionCell& c) { return c.faces[0].size() + c.faces[1].size() + c.faces[2].size(); }

} // namespace

TEST(CollisionBuild, AttributeTokens)
{
    // The digit after "atrib" picks a byte of the word, 0 being the lowest, and the number after
    // the colon fills it. Only the low eight bits count: 300 is 0x12C and leaves 0x2C, and -1
    // leaves 0xFF. Repeated tokens are combined with OR, so 1 and 2 give 3. A digit above 3, a
    // prefix before the word or a lacking number makes the token count for nothing.
    const struct {
        const char* name;
        DWORD word;
    } cases[] = {
        {"stone atrib0:3 moss atrib2:17", 0x00110003u},
        {"atrib0:300", 0x2Cu},
        {"atrib3:1", 0x01000000u},
        {"atrib0:1 atrib0:2", 0x3u},
        {"atrib1:-1", 0xFF00u},
        {"", 0u},
        {"atrib4:7 xatrib0:1 atrib0: atrib", 0u},
        {"  atrib1:5\tatrib2:6  ", 0x00060500u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseCollisionAttribute(c.name), c.word) << c.name;
}

TEST(CollisionBuild, SlopeThresholds)
{
    const float floorLimit = Bits(0x3F31D51Bu);
    const float ceilingLimit = Bits(0xBE0930BEu);
    // Both limits belong to the class below them: a normal exactly at the floor limit is a wall,
    // and one exactly at the ceiling limit is a ceiling.
    const struct {
        float ny;
        BYTE slope;
    } cases[] = {
        {1.0f, COLLISION_FLOOR},
        {std::nextafter(floorLimit, 2.0f), COLLISION_FLOOR},
        {floorLimit, COLLISION_WALL},
        {0.0f, COLLISION_WALL},
        {std::nextafter(ceilingLimit, 2.0f), COLLISION_WALL},
        {ceilingLimit, COLLISION_CEILING},
        {-1.0f, COLLISION_CEILING},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClassifySlope(c.ny), c.slope) << c.ny;

    CCollisionTriangle t;
    // The winding decides the side. Here (v1 - v0) x (v2 - v0) = (0,0,1) x (1,0,0) = (0,1,0),
    // which points up; swapping the last two vertices turns the same triangle into a ceiling.
    t.Set({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, 9);
    EXPECT_EQ(t.slope, COLLISION_FLOOR);
    EXPECT_EQ(t.plane, D3DXPLANE(0, 1, 0, 0));
    EXPECT_EQ(t.attribute, 9u);
    // Edge i starts at vertex i and ends at the next one, and it carries the plane of its
    // triangle.
    EXPECT_EQ(t.edges[1].start, D3DXVECTOR3(0, 0, 1));
    EXPECT_EQ(t.edges[1].end, D3DXVECTOR3(1, 0, 0));
    EXPECT_EQ(t.edges[2].plane, t.plane);
    t.Set({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, 0);
    EXPECT_EQ(t.slope, COLLISION_CEILING);
    t.Set({0, 0, 0}, {0, 1, 0}, {1, 0, 0}, 0);
    EXPECT_EQ(t.slope, COLLISION_WALL);
}

TEST(CollisionBuild, CellCounts)
{
    // Sizes below 2.5 are raised to 2.5, and the count is the whole number of sizes in the extent
    // plus one. An extent of 10 gives 10 / 2.5 + 1 = 5, and an extent of exactly one size gives 2,
    // so the upper border still falls inside a cell.
    const struct {
        float size, low, high;
        float keptSize;
        int count;
    } cases[] = {
        {1.0f, 0, 10, 2.5f, 5},  {4.0f, 0, 3, 4.0f, 1},   {4.0f, 0, 4, 4.0f, 2},
        {4.0f, 0, 8.5f, 4.0f, 3}, {2.5f, -1, 1, 2.5f, 1}, {0.0f, 0, 2.5f, 2.5f, 2},
    };
    for (const auto& c : cases) {
        // A copy is needed because the call writes the raised size back through its argument.
        float size = c.size;
        EXPECT_EQ(GridCellCount(size, c.low, c.high), c.count) << c.size << " " << c.high;
        EXPECT_EQ(size, c.keptSize);
    }

    CCollisionGrid grid;
    grid.builder = ref_object<CCollisionGridBuilder>(new CCollisionGridBuilder());
    AddQuad(*grid.builder, FloorQuad(0, 0, 2, 30, 0));
    grid.Build(1.0f, 10.0f);
    // The axes are counted separately: x has 2 / 2.5, rounded down to 0, plus one; z has 30 / 10 +
    // 1 = 4.
    EXPECT_EQ(grid.nx, 1);
    EXPECT_EQ(grid.nz, 4);
    EXPECT_EQ(grid.cellSizeX, 2.5f);
    EXPECT_EQ(grid.cellSizeZ, 10.0f);
    EXPECT_EQ(grid.cells.size(), 4u);
    // Build lets go of the builder, so its triangles can only be inspected before this call.
    EXPECT_TRUE(grid.builder.empty());
}

TEST(CollisionBuild, BuildWithoutModelThrowsNull)
{
    CCollisionGrid grid;
    try {
        // Nothing was added, so there is no builder to read triangles from.
        grid.Build(4, 4);
        FAIL() << "no exception";
    } catch (const Common::CNullPointerException& e) {
        const std::string text = e.what();
        EXPECT_EQ(text.substr(text.size() - 4), "null") << text;
    }
}

TEST(CollisionBuild, CoplanarFloorKeepsOuterEdges)
{
    CCollisionGrid grid = BuildGrid({FloorQuad(0, 0, 4, 4, 0)}, 2.5f, 2.5f);
    ASSERT_EQ(grid.nx, 2);
    ASSERT_EQ(grid.nz, 2);
    for (std::size_t i = 0; i < grid.cells.size(); ++i) {
        const CCollisionCell& c = grid.cells[i];
        ASSERT_EQ(c.faces[COLLISION_FLOOR].size(), 2u) << i;
        // Two triangles bring six edges. The diagonal occurs in both, and since they lie in one
        // plane both copies are dropped, which leaves the four border edges.
        ASSERT_EQ(c.edges[COLLISION_FLOOR].size(), 4u) << i;
        for (const auto& e : c.edges[COLLISION_FLOOR]) {
            // Every kept edge lies on the quad's border, none on its diagonal.
            const bool border = (e.start.x == e.end.x && (e.start.x == 0 || e.start.x == 4)) ||
                                (e.start.z == e.end.z && (e.start.z == 0 || e.start.z == 4));
            EXPECT_TRUE(border) << e.start.x << "," << e.start.z << " " << e.end.x << "," << e.end.z;
        }
        // The working list used to pair up edges has to be empty once the build is done.
        EXPECT_TRUE(c.pending.empty());
    }
}

TEST(CollisionBuild, WallFloorSharedEdgeKeptOnceAsWall)
{
    // Floor on x <= 0 and a wall going down from its rim at x = 0, facing +x.
    for (bool wallFirst : {false, true}) {
        // The order is swapped in the second pass because the result must not depend on which face
        // brings the shared edge first.
        std::vector<Quad> quads = {FloorQuad(-4, -2, 0, 2, 0, 5), WallQuadX(0, -2, 2, -4, 0, +1, 7)};
        if (wallFirst)
            std::swap(quads[0], quads[1]);
        CCollisionGrid grid = BuildGrid(quads, 10, 10);
        ASSERT_EQ(grid.cells.size(), 1u);
        const CCollisionCell& c = grid.cells[0];
        int shared = 0;
        for (BYTE slope = 0; slope < 3; ++slope)
            for (const auto& e : c.edges[slope])
                if (e.start.x == 0 && e.end.x == 0 && e.start.y == 0 && e.end.y == 0) {
                    ++shared;
                    // The rim between floor and wall goes to the wall, with the wall's plane and
                    // attribute. Sweep flags that switch off walls therefore switch off this edge
                    // too.
                    EXPECT_EQ(slope, COLLISION_WALL);
                    EXPECT_EQ(e.slope, COLLISION_WALL);
                    EXPECT_EQ(e.attribute, 7u);
                    EXPECT_EQ(e.plane, D3DXPLANE(1, 0, 0, 0));
                }
        EXPECT_EQ(shared, 1) << wallFirst;
        // The floor is left with three of its four border edges, and the wall keeps all four of
        // its own.
        EXPECT_EQ(c.edges[COLLISION_FLOOR].size(), 3u) << wallFirst;
        EXPECT_EQ(c.edges[COLLISION_WALL].size(), 4u) << wallFirst;
    }
}

TEST(CollisionBuild, CellMargin)
{
    // Two cells of 5 along x (box 0..10 from the two anchors); a small floor near the border.
    const struct {
        // A cell also takes triangles up to 2 units outside its own range, with the limit itself
        // included. The first cell covers 0 to 5 and so reaches 7; the second starts at 5 and
        // reaches back to 3.
        float x0, x1;
        bool inFirst, inSecond;
    } cases[] = {
        {6.9f, 7.0f, true, true},    // 1.9 past the first cell: within the margin
        {7.1f, 7.2f, false, true},   // 2.1 past: not
        {2.0f, 3.0f, true, true},    // 2.0 before the second cell: within
        {0.0f, 2.9f, true, false},
    };
    for (const auto& c : cases) {
        CCollisionGrid grid =
            BuildGrid({FloorQuad(0, 0, 0.1f, 0.1f, 0), FloorQuad(9.9f, 0, 10, 0.1f, 0), FloorQuad(c.x0, 0, c.x1, 0.1f, 0)},
                      5, 5);
        ASSERT_EQ(grid.nx, 3);
        // Anchors: the first lands in cell 0 only, the second in cells 1 and 2.
        EXPECT_EQ(FaceCount(grid.cells[0]) - 2, c.inFirst ? 2u : 0u) << c.x0;
        // Subtracting 2 removes the one anchor floor in this cell, since a floor quad is two
        // triangles.
        EXPECT_EQ(FaceCount(grid.cells[1]) - 2, c.inSecond ? 2u : 0u) << c.x0;
    }
}

TEST(CollisionQuery, CellAtBorders)
{
    CCollisionGrid grid = BuildGrid({FloorQuad(0, 0, 10, 10, 0)}, 2.5f, 2.5f);
    ASSERT_EQ(grid.nx, 5);
    // The five cells cover 0 to 12.5, but positions somewhat outside still get the border cell. At
    // -3, more than a whole cell below, the first cell is returned, and at 12.6 the last one; -5.1
    // and 15.1 are too far away and give null.
    const struct {
        float x;
        int index;
    } cases[] = {
        {0.1f, 0}, {-1.0f, 0}, {-3.0f, 0}, {-5.1f, -1}, {12.4f, 4}, {12.6f, 4}, {15.1f, -1}, {7.4f, 2},
    };
    for (const auto& c : cases) {
        const CCollisionCell* cell = grid.CellAt({c.x, 0, 1});
        const int got = cell ? int(cell - grid.cells.data()) : -1;
        EXPECT_EQ(got, c.index) << c.x;
    }
}

TEST(CollisionQuery, FallOntoFloor)
{
    CCollisionGrid grid = BuildGrid({FloorQuad(-5, -5, 5, 5, 0)}, 10, 10);
    for (bool snap : {true, false}) {
        CSphereSweep q;
        q.position = {0, 2, 0};
        q.movement = {1, -3, 0};
        q.radius = 0.5f;
        EXPECT_TRUE(snap ? q.Move(grid) : q.MoveAll(grid));
        // The centre comes to rest one radius above the floor: 0.5 - 2 = -1.5. The sideways part
        // is untouched, and on level ground both ways of moving agree.
        ExpectVec(q.movement, {1, -1.5f, 0}, snap ? "Move" : "MoveAll");
        EXPECT_NE(q.floorHit.face, nullptr);
        EXPECT_EQ(q.wallHit.face, nullptr);
    }
}

TEST(CollisionQuery, SnapLandsStraightDownSlideDoesNot)
{
    // A ramp rising along +x (y = x / 2), still a floor.
    CCollisionGrid grid = BuildGrid({Ramp(-4, -4, 4, 4, 0.5f)}, 10, 10);
    ASSERT_EQ(grid.cells[0].faces[COLLISION_FLOOR].size(), 2u);
    CSphereSweep snap;
    snap.position = {0, 3, 0};
    snap.movement = {0, -4, 0};
    snap.radius = 0.5f;
    CSphereSweep slide = snap;
    EXPECT_TRUE(snap.Move(grid));
    // Move only shortens the fall: the centre ends at y = 0.5, one radius straight above the ramp
    // point below it. Measured at right angles to the slope it is closer than that, about 0.447.
    ExpectVec(snap.movement, {0, -2.5f, 0}, "snap");
    EXPECT_TRUE(slide.MoveAll(grid));
    // MoveAll pushes the sphere out along the plane's normal, which leans towards -x on this ramp,
    // so the sphere drifts downhill.
    EXPECT_LT(slide.movement.x, -0.1f);
    // Resting on the plane: the centre is one radius from it.
    const D3DXVECTOR3 end = slide.position + slide.movement;
    const D3DXPLANE& p = *slide.floorHit.GetPlane();
    EXPECT_NEAR(p.a * end.x + p.b * end.y + p.c * end.z + p.d, 0.5f, 1e-4f);
}

TEST(CollisionQuery, SlideAlongWall)
{
    CCollisionGrid grid = BuildGrid({WallQuadX(2, -5, 5, -5, 5, -1, 3)}, 20, 20);
    CSphereSweep q;
    q.movement = {3, 0, 1};
    q.radius = 0.5f;
    EXPECT_TRUE(q.MoveAll(grid));
    // Only the part going into the wall is taken away: x stops at 2 - 0.5 = 1.5, while z keeps its
    // full length.
    ExpectVec(q.movement, {1.5f, 0, 1}, "slide");
    ASSERT_NE(q.wallHit.face, nullptr);
    EXPECT_EQ(*q.wallHit.GetAttribute(), 3u);
    // Without a contact the accessors return null, so callers have to check before they
    // dereference.
    EXPECT_EQ(q.floorHit.GetPlane(), nullptr);
    EXPECT_EQ(q.floorHit.GetAttribute(), nullptr);

    // Walls off: the movement passes.
    CSphereSweep off;
    off.movement = {3, 0, 1};
    off.radius = 0.5f;
    off.flags = SWEEP_NO_WALLS;
    EXPECT_FALSE(off.MoveAll(grid));
    ExpectVec(off.movement, {3, 0, 1}, "no walls");
}

TEST(CollisionQuery, ConvexEdgePushOut)
{
    CCollisionGrid grid = BuildGrid({FloorQuad(-4, -2, 0, 2, 0), WallQuadX(0, -2, 2, -4, 0, +1, 0)}, 10, 10);
    CSphereSweep q;
    q.position = {1, 1, 0};
    // The sphere would end at (0.3, 0.3), 0.424 from the rim and so inside the radius. The floor
    // ends at x = 0 and the wall at y = 0, so neither face is below or beside the centre and only
    // the edge can answer. It pushes along the diagonal to about (0.354, 0.354).
    q.movement = {-0.7f, -0.7f, 0};
    q.radius = 0.5f;
    EXPECT_TRUE(q.MoveAll(grid));
    EXPECT_EQ(q.wallHit.face, nullptr);
    ASSERT_NE(q.wallHit.edge, nullptr);
    EXPECT_EQ(q.floorHit.face, nullptr);
    const D3DXVECTOR3 end = q.position + q.movement;
    EXPECT_NEAR(std::sqrt(end.x * end.x + end.y * end.y), 0.5f, 1e-5f);
    EXPECT_NEAR(end.x, end.y, 1e-5f);
    EXPECT_EQ(end.z, 0.0f);
}

TEST(CollisionQuery, StepsAndFirstHit)
{
    // A wall along x at z = 1.1 facing -z; a sphere of radius 1 (step 0.9) moving mostly along x.
    CCollisionGrid grid = BuildGrid({WallQuadZ(1.1f, -5, 20, -5, 5, -1)}, 30, 30);
    const D3DXVECTOR3 wanted{4.0f, 0, 0.3f};
    const float length = std::sqrt(wanted.x * wanted.x + wanted.z * wanted.z);
    const D3DXVECTOR3 u = wanted / length;

    CSphereSweep first;
    first.movement = wanted;
    first.radius = 1;
    EXPECT_TRUE(first.MoveUntilHit(grid));
    // Steps of 0.9: the first ends 0.033 short of the wall, the second touches and is slid to
    // z = 0.1, and nothing more is taken.
    ExpectVec(first.movement, {u.x * 0.9f * 2, 0, 0.1f}, "until hit");

    CSphereSweep all;
    all.movement = wanted;
    all.radius = 1;
    EXPECT_TRUE(all.MoveAll(grid));
    // The contact is handled in each step and the rest of the way is still covered, so x reaches
    // its full 4. The tolerance is wider because the result is a sum of several steps.
    ExpectVec(all.movement, {4.0f, 0, 0.1f}, "all", 1e-4f);

    // 2.5 steps: two full steps clear of a wall that only the half-step remainder reaches.
    CCollisionGrid ahead = BuildGrid({WallQuadX(3.2f, -5, 5, -5, 5, -1, 0)}, 30, 30);
    CSphereSweep steps;
    steps.movement = {2.25f, 0, 0};
    steps.radius = 1;
    EXPECT_TRUE(steps.MoveUntilHit(ahead));
    // After two steps of 0.9 the centre is at 1.8, and contact starts at 3.2 - 1 = 2.2. The last
    // 0.45 would lead to 2.25 and is pushed back to 2.2; if the remainder were not swept, the hit
    // would be missed.
    ExpectVec(steps.movement, {2.2f, 0, 0}, "remainder");
}

TEST(CollisionQuery, TinySpheresAndHugeMovesEndInBoundedSteps)
{
    // A sphere too small to reach into a face passes a wall in a bounded number of sweeps, and
    // arrives where it was sent (before, 1e-9 overflowed the step count and went too far).
    CCollisionGrid grid = BuildGrid({WallQuadX(5, -5, 5, -5, 5, -1, 0)}, 10, 10);
    // At 0.9 radius per step even the largest of these radii would need over eleven million steps
    // for ten units, so the step count has to be capped.
    for (float radius : {1e-6f, 1e-9f, 1e-30f}) {
        CSphereSweep q;
        q.movement = {10, 0, 0};
        q.radius = radius;
        EXPECT_FALSE(q.MoveAll(grid)) << radius;
        EXPECT_NEAR(q.movement.x, 10.0f, 1e-3f) << radius;
        EXPECT_EQ(q.movement.y, 0.0f) << radius;
    }
    // Moves and rays far beyond any step count end, with finite results.
    for (float length : {1e10f, 1e30f}) {
        CSphereSweep q;
        q.movement = {length, 0, 0};
        q.radius = 1e-9f;
        q.MoveAll(grid);
        // For such lengths only termination and a finite result are asked for, not whether
        // something was hit.
        EXPECT_TRUE(std::isfinite(q.movement.x)) << length;
        CRaySweep ray;
        ray.origin = {0, 0, 0};
        // The ray runs parallel to the wall, so a miss is the right answer at any length. It also
        // shows that the normal may be left out by passing null.
        ray.movement = {0, 0, length};
        D3DXVECTOR3 point;
        EXPECT_FALSE(ray.Cast(grid, &point, nullptr, false)) << length;
    }
    // Not a number: one sweep, nothing moves.
    CSphereSweep nan;
    nan.movement = {std::nanf(""), 0, 0};
    nan.radius = 0.5f;
    EXPECT_FALSE(nan.MoveAll(grid));
}

TEST(CollisionQuery, OutsideTheGridLeavesMovement)
{
    CCollisionGrid grid = BuildGrid({FloorQuad(0, 0, 10, 10, 0)}, 2.5f, 2.5f);
    CSphereSweep q;
    // Far enough from the box that no cell is found. Each kind of move then returns false and
    // leaves the wanted movement as it was, so the same query can be used again.
    q.position = {-20, 0.2f, 5};
    q.movement = {0.3f, -1, 0};
    q.radius = 0.5f;
    EXPECT_FALSE(q.Move(grid));
    EXPECT_FALSE(q.MoveAll(grid));
    EXPECT_FALSE(q.MoveUntilHit(grid));
    ExpectVec(q.movement, {0.3f, -1, 0}, "outside");
    EXPECT_FALSE(grid.FindGround(q));
}

TEST(CollisionQuery, GroundPrefersHigherFloorBelow)
{
    for (bool highFirst : {false, true}) {
        // Three floors at heights 0, 2 and 5. The first two swap places in the second pass, since
        // the nearest floor below must win whatever the order in the cell.
        std::vector<Quad> quads = {FloorQuad(-2, -2, 2, 2, 0), FloorQuad(-2, -2, 2, 2, 2), FloorQuad(-2, -2, 2, 2, 5)};
        if (highFirst)
            std::swap(quads[0], quads[1]);
        CCollisionGrid grid = BuildGrid(quads, 10, 10);
        const struct {
            float y;
            bool found;
            float ground;
        } cases[] = {{3, true, 2}, {1, true, 0}, {6, true, 5}, {-1, false, 0}};
        for (const auto& c : cases) {
            CSphereSweep q;
            q.position = {0.5f, c.y, 0.3f};
            q.flags = SWEEP_FIND_GROUND;
            EXPECT_EQ(grid.FindGround(q), c.found) << c.y;
            if (c.found) {
                EXPECT_EQ(q.groundPoint.y, c.ground) << c.y;
                EXPECT_EQ(q.groundPlane, D3DXPLANE(0, 1, 0, -c.ground));
                EXPECT_EQ(q.ground.face->plane, q.groundPlane);
            }
        }
        // Through Move with the flag: the ground under the end point.
        CSphereSweep m;
        // The move ends at y = 3.8, clear of the floor at 2, so the ground is reported without any
        // contact.
        m.position = {0.5f, 4, 0.3f};
        m.movement = {0, -0.2f, 0};
        m.radius = 0.5f;
        m.flags = SWEEP_FIND_GROUND;
        m.Move(grid);
        EXPECT_EQ(m.groundPoint.y, 2.0f);
    }
}

TEST(CollisionQuery, RayCasts)
{
    // Lower floor added first: first-only takes it, nearest takes the upper.
    CCollisionGrid grid = BuildGrid({FloorQuad(-2, -2, 2, 2, 0), FloorQuad(-2, -2, 2, 2, 0.5f)}, 10, 10);
    // The first two rays cross both floors on the way from 0.9 to -0.05. With firstOnly the search
    // ends at the first face that is hit in stored order, here the one at 0; without it the faces
    // are compared and 0.5 wins.
    const struct {
        D3DXVECTOR3 origin, movement;
        bool firstOnly;
        bool hit;
        float y;
    } cases[] = {
        {{0.3f, 0.9f, 0.2f}, {0, -0.95f, 0}, true, true, 0.0f},
        {{0.3f, 0.9f, 0.2f}, {0, -0.95f, 0}, false, true, 0.5f},
        {{0.3f, -1, 0.2f}, {0, 2, 0}, false, false, 0},  // from behind: passes through
        {{0.3f, 3, 0.2f}, {0, -0.4f, 0}, false, false, 0}, // ends above
        {{0.3f, 5, 0.2f}, {0, -10, 0}, false, true, 0.5f}, // in pieces
    };
    for (const auto& c : cases) {
        CRaySweep ray;
        ray.origin = c.origin;
        ray.movement = c.movement;
        D3DXVECTOR3 point{9, 9, 9}, normal{9, 9, 9};
        EXPECT_EQ(ray.Cast(grid, &point, &normal, c.firstOnly), c.hit) << c.origin.y << " " << c.firstOnly;
        if (c.hit) {
            ExpectVec(point, {0.3f, c.y, 0.2f}, "point");
            EXPECT_EQ(normal, D3DXVECTOR3(0, 1, 0));
        }
    }
}

class CollisionModelTest : public modeltest::ModelTest {};

TEST_F(CollisionModelTest, AddModelReadsFacesAndAttributes)
{
    ModelFileSource s;
    s.name = "floor";
    s.materials = {modeltest::Material("grass atrib0:3"), modeltest::Material("rock atrib1:300 atrib2:17")};
    s.frames = {{modeltest::V(0, 0, 0), modeltest::V(0, 0, 4), modeltest::V(4, 0, 4), modeltest::V(4, 0, 0),
                 modeltest::V(4, 3, 0)}};
    // Three triangles: two make up the level square and use the first material, and the third
    // stands upright on x = 4 and uses the second.
    s.indices = {0, 1, 2, 0, 2, 3, 3, 2, 4};
    s.faceMaterials = {0, 0, 1};
    CModel m;
    ReadInto(m, modeltest::Bytes(s));
    ASSERT_TRUE(m.mesh);

    CModel empty;
    CCollisionGrid grid;
    // A model without a mesh is skipped and adds no triangles; the count below comes from the
    // second model alone.
    grid.AddModel(empty);
    grid.AddModel(m);
    ASSERT_TRUE(grid.builder);
    ASSERT_EQ(grid.builder->triangles.size(), 3u);
    EXPECT_EQ(grid.builder->triangles[0].attribute, 3u);
    // The second material sets two bytes: 300 is cut to 0x2C in byte 1, and 17 is 0x11 in byte 2.
    EXPECT_EQ(grid.builder->triangles[2].attribute, 0x112C00u);
    EXPECT_EQ(grid.builder->triangles[2].v2, D3DXVECTOR3(4, 3, 0));
    EXPECT_EQ(grid.builder->boxMax, D3DXVECTOR3(4, 3, 4));
    grid.Build(2.5f, 2.5f);
    EXPECT_EQ(grid.nx, 2);
    CSphereSweep q;
    q.position = {1, 1, 3};
    // FindGround called directly works without the ground flag, which matters only when a move is
    // to do the search itself.
    EXPECT_TRUE(grid.FindGround(q));
    EXPECT_EQ(*q.ground.GetAttribute(), 3u);
}

TEST(CollisionQuery, ClassSwitches)
{
    // The convex edge of a ledge, and a wall at x = 2 facing -x.
    CCollisionGrid grid = BuildGrid({FloorQuad(-4, -2, 0, 2, 0), WallQuadX(0, -2, 2, -4, 0, +1, 0),
                                     WallQuadX(2, -2, 2, -4, 4, -1, 0)},
                                    10, 10);
    // The rim of the ledge is stored as a wall edge, so the first three rows differ only in their
    // flags: it answers by default, and is ignored both with wall edges off and with walls off
    // altogether.
    const struct {
        DWORD flags;
        D3DXVECTOR3 position, movement;
        bool hit;
        bool moved; // movement corrected
    } cases[] = {
        {0, {1, 1, 0}, {-0.7f, -0.7f, 0}, true, true},
        {SWEEP_WALL_NO_EDGES, {1, 1, 0}, {-0.7f, -0.7f, 0}, false, false},
        {SWEEP_NO_WALLS, {1, 1, 0}, {-0.7f, -0.7f, 0}, false, false},
        {0, {1, 1, 0}, {0.8f, 0, 0}, true, true},
        {SWEEP_WALL_FACING, {1, 1, 0}, {0.8f, 0, 0}, true, true},
        // Leaving the wall: the facing test skips it, so nothing pulls the sphere back.
        {SWEEP_WALL_FACING, {1.6f, 1, 0}, {-0.3f, 0, 0}, false, false},
        {SWEEP_NO_FLOORS, {-2, 0.6f, 0}, {0, -0.4f, 0}, false, false},
        {0, {-2, 0.6f, 0}, {0, -0.4f, 0}, true, true},
    };
    for (const auto& c : cases) {
        CSphereSweep q;
        q.position = c.position;
        q.movement = c.movement;
        q.radius = 0.5f;
        q.flags = c.flags;
        EXPECT_EQ(q.MoveAll(grid), c.hit) << c.flags << " " << c.position.x;
        // Stepped movements are summed again, so compare within rounding.
        const D3DXVECTOR3 d = q.movement - c.movement;
        // The limit is on the squared length, so a correction counts from a distance of about
        // 1e-4.
        EXPECT_EQ(d.x * d.x + d.y * d.y + d.z * d.z > 1e-8f, c.moved) << c.flags << " " << c.position.x;
    }
}
