// The collision and scenery models of the sample media, built by modeltool: read through the
// model reader, sorted into collision grids and queried.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/scene/collision.h"
#include "tests/framework/scene/model_test_support.h"
#include "tests/support/test_support.h"

namespace {

using namespace bren;

class SceneryTest : public modeltest::ModelTest {
protected:
    // Reads sample/scenery/NAME.msh into the model and adds it to the grid.
    void Load(const std::string& name, CModel& model, CCollisionGrid& grid)
    {
        // The ASSERT lines below leave just this helper, not the test that called it, so callers
        // look at HasFatalFailure before they use the grid.
        std::ifstream in(thvtest::SampleMedia() / "scenery" / (name + ".msh"), std::ios::binary);
        ASSERT_TRUE(in) << name;
        // Braces keep this a variable; with parentheses the line would declare a function.
        const std::vector<BYTE> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ReadInto(model, bytes);
        ASSERT_TRUE(model.mesh) << name << "\n" << Log();
        grid.AddModel(model);
    }
};

// One movement and its outcome. want is the part of movement that is left after the collision, not
// the end position, and slope names which of the three hits must carry attribute.
struct Sweep {
    const char* what;
    D3DXVECTOR3 position, movement;
    bool snap;
    D3DXVECTOR3 want;
    int slope;
    DWORD attribute;
};

// Runs one sphere of radius 0.5 through the grid. The sweep shortens q.movement in place: falling
// from y 2 by -3 onto a floor at 0, the centre stops at 0.5, so -1.5 remains.
void Check(const CCollisionGrid& grid, const Sweep& s)
{
    CSphereSweep q;
    q.position = s.position;
    q.movement = s.movement;
    q.radius = 0.5f;
    EXPECT_TRUE(s.snap ? q.Move(grid) : q.MoveAll(grid)) << s.what;
    EXPECT_NEAR(q.movement.x, s.want.x, 1e-4f) << s.what;
    EXPECT_NEAR(q.movement.y, s.want.y, 1e-4f) << s.what;
    EXPECT_NEAR(q.movement.z, s.want.z, 1e-4f) << s.what;
    // A slope that is neither floor nor wall selects the ceiling hit.
    const CollisionHit& hit = s.slope == COLLISION_FLOOR ? q.floorHit : s.slope == COLLISION_WALL ? q.wallHit : q.ceilingHit;
    // Nothing was hit if this is null, so it is checked before being dereferenced below.
    ASSERT_TRUE(hit.GetAttribute()) << s.what;
    EXPECT_EQ(*hit.GetAttribute(), s.attribute) << s.what;
}

// The expected movements follow from the radius: the wall stops the centre at x 1.5, half a unit
// before x 2, while the z part of the movement survives as sliding.
TEST_F(SceneryTest, ShapesCollide)
{
    const struct {
        const char* model;
        DWORD faces;
        Sweep sweep;
    } cases[] = {
        {"floor", 2, {"falls onto the floor", {0, 2, 0}, {1, -3, 0}, false, {1, -1.5f, 0}, COLLISION_FLOOR, 1}},
        {"ramp", 2, {"lands on the ramp", {2, 3, 0}, {0, -4, 0}, true, {0, -1.5f, 0}, COLLISION_FLOOR, 3}},
        {"wall", 2, {"slides along the wall", {0, 1, 0}, {3, 0, 1}, false, {1.5f, 0, 1}, COLLISION_WALL, 2}},
        {"ceiling", 2, {"rises into the ceiling", {0, 1, 0}, {0, 3, 0}, false, {0, 1.5f, 0}, COLLISION_CEILING, 4}},
        {"stacked", 4, {"falls onto the upper floor", {0, 5, 0}, {0, -3, 0}, false, {0, -1.5f, 0}, COLLISION_FLOOR, 5}},
        {"lshape", 8, {"stops at the inner wall along z", {5, 1, 1}, {0, 0, 3}, false, {0, 0, 0.5f}, COLLISION_WALL, 2}},
        {"lshape", 8, {"stops at the inner wall along x", {1, 1, 5}, {3, 0, 0}, false, {0.5f, 0, 0}, COLLISION_WALL, 2}},
    };
    for (const auto& c : cases) {
        // A fresh model and grid for each case, so the triangle count and the hits come from this
        // one shape.
        CModel model;
        CCollisionGrid grid;
        Load(c.model, model, grid);
        if (HasFatalFailure())
            return;
        // The triangles are counted on the builder before Build sorts them into cells.
        ASSERT_EQ(grid.builder->triangles.size(), c.faces) << c.model;
        grid.Build(4, 4);
        Check(grid, c.sweep);
    }
}

// One grid serves all checks here; Check takes it const and makes its own sweep each time, so the
// cases do not affect one another.
TEST_F(SceneryTest, MapScenery)
{
    CModel model;
    CCollisionGrid grid;
    Load("map", model, grid);
    ASSERT_FALSE(HasFatalFailure());
    grid.Build(4, 4);
    // Points near two opposite corners must both lie in a cell, which shows that the grid spans
    // the map.
    EXPECT_NE(grid.CellAt({-31, 0, -31}), nullptr);
    EXPECT_NE(grid.CellAt({31, 0, 31}), nullptr);

    // Same arithmetic as for the single shapes: the border wall lets x 30 move by 1.5, to 32 less
    // the radius; the platform at y 4 stops a fall from 6 after 1.5.
    const Sweep sweeps[] = {
        {"falls onto a floor tile", {-26, 2, -26}, {0.5f, -3, 0}, false, {0.5f, -1.5f, 0}, COLLISION_FLOOR, 1},
        {"slides along the border wall", {30, 1, 0}, {4, 0, 1}, false, {1.5f, 0, 1}, COLLISION_WALL, 2},
        {"falls onto the platform", {14, 6, 11}, {0, -3, 0}, false, {0, -1.5f, 0}, COLLISION_FLOOR, 3},
        {"rises into the corridor ceiling", {-15, 1, -17}, {0, 3, 0}, false, {0, 1.5f, 0}, COLLISION_CEILING, 4},
        {"stops at a pillar", {-13.5f, 1, -6}, {0, 0, 3}, false, {0, 0, 1.5f}, COLLISION_WALL, 6},
    };
    for (const auto& s : sweeps)
        Check(grid, s);

    // Ground under a point: the highest floor below it.
    const struct {
        // The first two points share x and z and differ in height: from y 6 the platform at 4 is
        // found, from y 2 the floor at 0, so a surface above the point must not count.
        D3DXVECTOR3 at;
        float y;
        DWORD attribute;
    } grounds[] = {
        {{14, 6, 11}, 4, 3},        // the platform
        {{14, 2, 11}, 0, 1},        // the floor under it
        {{-22, 3, 20}, 1, 5},       // the L-shaped floor
        {{-13.5f, 5, -3.5f}, 3, 6}, // a pillar's top
        {{4, 5, 11}, 2, 3},         // half way up the ramp
    };
    for (const auto& g : grounds) {
        CSphereSweep q;
        q.position = g.at;
        // FindGround reads the position and writes its answer, the point and the surface, back
        // into the same query object.
        q.flags = SWEEP_FIND_GROUND;
        ASSERT_TRUE(grid.FindGround(q)) << g.at.x;
        EXPECT_NEAR(q.groundPoint.y, g.y, 1e-4f) << g.at.x;
        EXPECT_EQ(*q.ground.GetAttribute(), g.attribute) << g.at.x;
    }
}

} // namespace
