/*
 * Checks how static geometry is gathered, split into a grid of cells and drawn through the shared
 * dynamic vertex buffer. Triangles are collected in one list, Build sorts them into GeometryPart
 * cells by centroid and releases the list, then SelectParts picks the cells near the camera's
 * ground triangle and DrawParts copies them into the buffer in batches. Build must therefore come
 * before drawing. The tests shrink or move the shared buffer to force particular batches and read
 * the results from its position, the draw count and the log.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/core/random.h"
#include "framework/gfx/dynamic_buffer.h"
#include "framework/gfx/state_block.h"
#include "framework/scene/camera.h"
#include "framework/scene/grid_mesh.h"
#include "framework/scene/maths.h"
#include "tests/framework/scene/model_test_support.h"

using namespace bren;
using namespace modeltest;

namespace {

GeometryVertex GV(float x, float y, float z) { return {x, y, z, 0xFFFFFFFFu, 0, 0}; }

// A part of n separate triangles (3n vertices).
GeometryPart TrianglesPart(int n)
{
    // The corners lie on one line, so nothing would be visible; the batch tests need just the
    // vertex and index counts.
    GeometryPart p;
    for (int i = 0; i < n * 3; ++i) {
        p.vertices.push_back(GV(float(i), 0, 0));
        p.indices.push_back(WORD(i));
    }
    return p;
}

class TestGrid final : public CViewGridGeometry {
public:
    using CViewGridGeometry::CViewGridGeometry;
    // Floor tiles of size 1 covering [x0, x1) x [z0, z1), two faces each.
    void Tiles(int x0, int x1, int z0, int z1)
    {
        // The tiles are written straight into the lists without AddMesh, so the empty mark is
        // cleared here.
        empty = 0;
        for (int z = z0; z < z1; ++z)
            for (int x = x0; x < x1; ++x) {
                // Each tile has four vertices of its own, and this is the first of them, to which
                // the six corner numbers are added.
                const DWORD b = DWORD(vertices->size());
                vertices->push_back(GV(float(x), 0, float(z)));
                vertices->push_back(GV(float(x), 0, float(z + 1)));
                vertices->push_back(GV(float(x + 1), 0, float(z + 1)));
                vertices->push_back(GV(float(x + 1), 0, float(z)));
                for (DWORD i : {0u, 1u, 2u, 0u, 2u, 3u})
                    indices->push_back(b + i);
            }
    }
};

CCamera Looking(float x, float z, float yawDegrees, float farZ, float fovDegrees)
{
    CCamera cam;
    cam.SetPerspectiveFovX(0.1f, farZ, fovDegrees, 1.0f);
    D3DXMATRIX rotation, translation, world;
    MatrixRotationY(&rotation, yawDegrees * 0.017453292f);
    MatrixTranslation(&translation, x, 1, z);
    // With row vectors the camera is turned first and moved afterwards. In the other order the
    // turn would swing its position around the origin.
    MatrixMultiply(&world, &rotation, &translation);
    cam.SetWorld(world);
    return cam;
}

} // namespace

class GeometryTest : public ModelTest {
protected:
    void SetUp() override
    {
        // The setting is global, so it is saved, replaced before the device is set up, and
        // restored after the base TearDown has finished with it.
        saved_ = CD3D8::Extensions().makeStateBlocks;
        CD3D8::Extensions().makeStateBlocks = MakeFrameworkStateBlocks;
        ModelTest::SetUp();
    }
    void TearDown() override
    {
        ModelTest::TearDown();
        CD3D8::Extensions().makeStateBlocks = saved_;
    }
    decltype(CD3D8Extensions::makeStateBlocks) saved_;
    CDynamicVertexBuffer& Vb() { return *CD3D8::GetInstance().dynamicVertexBuffer; }
};

TEST_F(GeometryTest, AddMeshAppendsAndOffsets)
{
    CModel quad;
    ReadInto(quad, Bytes(Quad(false, 0)));
    TestGrid g(4.0f);
    EXPECT_TRUE(g.IsEmpty());
    D3DXMATRIX identity, shift;
    D3DXMatrixIdentity(&identity);
    MatrixTranslation(&shift, 10, 0, 0);
    g.AddMesh(quad, identity);
    g.AddMesh(quad, shift);
    EXPECT_FALSE(g.IsEmpty());
    ASSERT_EQ(g.vertices->size(), 8u);
    // The second copy's indices are raised by 4, the number of vertices already present, and its
    // positions are moved by 10 in x.
    EXPECT_EQ(*g.indices, (std::vector<DWORD>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    EXPECT_EQ((*g.vertices)[1].x, 1.0f);
    EXPECT_EQ((*g.vertices)[5].x, 11.0f);
    EXPECT_EQ((*g.vertices)[6].y, 1.0f);
    // The source model is left as it was.
    EXPECT_EQ(Frame(quad, 0)[1].x, 1.0f);
}

TEST(GeometryPart, BuildReindexesLocally)
{
    // Vertex 4 is used by face 0 alone, which is not selected. If it were taken in, the vertex
    // count would be 5 and the centre would move away from 0.5.
    const std::vector<GeometryVertex> vs = {GV(0, 0, 0), GV(1, 0, 0), GV(0, 0, 1), GV(1, 0, 1), GV(5, 5, 5)};
    const std::vector<DWORD> fs = {4, 4, 4, 0, 1, 2, 2, 1, 3};
    GeometryPart p;
    ASSERT_TRUE(p.Build({1, 2}, &vs, &fs));
    ASSERT_EQ(p.vertices.size(), 4u);
    // Local numbers are given out in order of first use: face 1 brings 0, 1 and 2, and face 2
    // reuses 2 and 1 and adds 3.
    EXPECT_EQ(p.indices, (std::vector<WORD>{0, 1, 2, 2, 1, 3}));
    EXPECT_EQ(p.vertices[3].x, 1.0f);
    EXPECT_NEAR(p.centre.x, 0.5f, 1e-6f);
    // Half the diagonal of the unit square is about 0.707.
    EXPECT_GT(p.radius, 0.7f);

    GeometryPart untouched;
    // An empty selection or a missing array counts as success and leaves the part as it was; false
    // is kept for a part that is too large.
    EXPECT_TRUE(untouched.Build({}, &vs, &fs));
    EXPECT_TRUE(untouched.Build({1}, nullptr, &fs));
    EXPECT_TRUE(untouched.Build({1}, &vs, nullptr));
    EXPECT_TRUE(untouched.vertices.empty());
    EXPECT_TRUE(untouched.indices.empty());
}

TEST(GeometryPart, RefusesMoreThan16BitVertices)
{
    // 21846 faces of distinct corners need 65538 vertices.
    std::vector<GeometryVertex> vs(65538, GV(0, 0, 0));
    std::vector<DWORD> fs(65538);
    std::vector<DWORD> faces(21846);
    // Each corner names a different vertex, so no sharing brings the count down.
    for (DWORD i = 0; i < fs.size(); ++i)
        fs[i] = i;
    for (DWORD i = 0; i < faces.size(); ++i)
        faces[i] = i;
    GeometryPart p;
    EXPECT_FALSE(p.Build(faces, &vs, &fs));
    EXPECT_TRUE(p.vertices.empty());
    faces.pop_back(); // 65535 vertices fit
    EXPECT_TRUE(p.Build(faces, &vs, &fs));
    EXPECT_EQ(p.vertices.size(), 65535u);
    // With 65535 vertices the highest index is 65534, which still fits a WORD.
    EXPECT_EQ(p.indices.back(), 65534);
}

TEST(GeometryStats, AddCountsParts)
{
    GeometryStats s;
    // An empty part counts among the parts but does not lower the smallest counts, which stay at 2
    // triangles and 4 vertices instead of 0.
    s.Add(GeometryPart());
    GeometryPart p;
    p.vertices = {GV(0, 0, 0), GV(1, 0, 0), GV(0, 0, 1), GV(1, 0, 1)};
    p.indices = {0, 1, 2, 2, 1, 3};
    s.Add(p);
    EXPECT_EQ(s.parts, 2u);
    EXPECT_EQ(s.emptyParts, 1u);
    EXPECT_EQ(s.triangles, 2u);
    EXPECT_EQ(s.fewestTriangles, 2u);
    EXPECT_EQ(s.mostTriangles, 2u);
    EXPECT_EQ(s.vertices, 4u);
    EXPECT_EQ(s.fewestVertices, 4u);
    EXPECT_EQ(s.mostVertices, 4u);
    // With nothing counted, the minimum keeps its starting value, the largest DWORD, so that the
    // first real count is smaller.
    EXPECT_EQ(CEmptyGeometry().GetStats().fewestVertices, 0xFFFFFFFFu);
}

TEST_F(GeometryTest, GridSplitByCentroid)
{
    TestGrid g(4.0f);
    CCamera cam;
    // Before Build there are no cells, and this is reported as an error, unlike a built grid with
    // nothing in view, which returns 0.
    EXPECT_EQ(g.DrawVisible(&cam), D3DERR_INVALIDCALL);
    g.Tiles(0, 10, 0, 3); // 10 wide in x, 3 in z
    g.Build();
    // The cell count is the extent divided by the cell size, rounded down, plus one: 10 / 4 gives
    // 2 + 1 and 3 / 4 gives 0 + 1.
    EXPECT_EQ(g.nx, 3);
    EXPECT_EQ(g.nz, 1);
    EXPECT_EQ(g.gridMin, D3DXVECTOR3(0, 0, 0));
    // The bounds are those of the vertices, not rounded up to the 12 units that three cells cover.
    EXPECT_EQ(g.gridMax, D3DXVECTOR3(10, 0, 3));
    ASSERT_EQ(g.parts.size(), 3u);
    // Tiles x 0..3 go to cell 0, 4..7 to cell 1, 8..9 (centroids from x = 8.33) to cell 2.
    EXPECT_EQ(g.parts[0].indices.size() / 3, 24u);
    EXPECT_EQ(g.parts[1].indices.size() / 3, 24u);
    EXPECT_EQ(g.parts[2].indices.size() / 3, 12u);
    for (const auto& v : g.parts[2].vertices)
        EXPECT_GE(v.x, 8.0f);
    const GeometryStats s = g.GetStats();
    EXPECT_EQ(s.parts, 3u);
    EXPECT_EQ(s.triangles, 60u);
    EXPECT_EQ(s.fewestTriangles, 12u);
    EXPECT_FALSE(g.vertices);
    EXPECT_FALSE(g.indices);
    // The index buffer has room for the 60 triangles together, 180 indices, so a batch holding the
    // entire grid fits.
    EXPECT_EQ(g.indexCapacity, 180u);
    ASSERT_TRUE(g.indexBuffer);
}

TEST_F(GeometryTest, DrawPartsFlushesAndRewinds)
{
    TestGrid g(4.0f);
    g.Tiles(0, 4, 0, 4);
    // The parts drawn below are not the grid's own, but the call needs the index buffer that Build
    // makes.
    g.Build();
    std::vector<GeometryPart> parts = {TrianglesPart(1), TrianglesPart(1), TrianglesPart(1)};
    std::vector<GeometryPart*> list = {&parts[0], &parts[1], &parts[2]};
    EXPECT_EQ(g.DrawParts({}), 0);

    CDynamicVertexBuffer& vb = Vb();
    const DWORD capacity = vb.capacity;
    vb.capacity = 8;
    // The first part takes positions 3 to 5 and is drawn by itself. The buffer then starts again
    // at 0 and the other two parts fill 6 vertices, which makes two draws and a final position of
    // 6.
    vb.position = 3; // 5 left: the first part fits, the second does not
    const int draws = Device()->draws;
    const HRESULT hr = g.DrawParts(list);
    vb.capacity = capacity;
    EXPECT_EQ(hr, D3D_OK);
    EXPECT_EQ(Device()->draws - draws, 2);
    EXPECT_EQ(vb.position, 6u);

    // All in one batch: one draw, the unused space handed back.
    vb.position = 100;
    const int before = Device()->draws;
    EXPECT_EQ(g.DrawParts(list), D3D_OK);
    EXPECT_EQ(Device()->draws - before, 1);
    // 100 + 3 parts of 3 vertices. Space locked beyond these 9 must not count as used.
    EXPECT_EQ(vb.position, 109u);
}

TEST_F(GeometryTest, OversizePartFailsWithCapacityReport)
{
    TestGrid g(4.0f);
    g.Tiles(0, 4, 0, 4);
    g.Build();
    GeometryPart big = TrianglesPart(2);
    CDynamicVertexBuffer& vb = Vb();
    const DWORD capacity = vb.capacity;
    // The part has 6 vertices, so starting again from 0 cannot help. The call has to fail instead
    // of trying again without end.
    vb.capacity = 5;
    vb.position = 0;
    const std::size_t mark = Mark();
    const int draws = Device()->draws;
    const HRESULT hr = g.DrawParts({&big});
    vb.capacity = capacity;
    EXPECT_EQ(hr, D3DERR_INVALIDCALL);
    EXPECT_NE(LogSince(mark).find("Lock capacity over 6/5"), std::string::npos) << LogSince(mark);
    EXPECT_EQ(Device()->draws, draws);
}

TEST(GridSelection, TriangleTests)
{
    const D3DXVECTOR3 a{0, 0, 0}, b{-10, 0, 10}, c{10, 0, 10};
    const struct {
        D3DXVECTOR3 p;
        // The triangle is as wide as twice its z, so at z 5 it reaches x 5: that point is on the
        // edge and counts as inside, while x 6 is out.
        bool inside;
    } cases[] = {{{0, 0, 5}, true}, {{0, 0, 0}, true}, {{5, 0, 5}, true}, {{6, 0, 5}, false}, {{0, 0, 11}, false}};
    for (const auto& t : cases)
        EXPECT_EQ(PointInTriangleXZ(t.p, a, b, c), t.inside) << t.p.x << "," << t.p.z;
    // A segment with equal ends, or ends 0.01 apart as in the next line, gives a fixed 1 and not
    // the real distance to the point, which also avoids dividing by a length near zero.
    EXPECT_EQ(SegmentDistanceSqXZ({3, 0, 4}, {1, 0, 1}, {1, 0, 1}), 1.0f);
    EXPECT_EQ(SegmentDistanceSqXZ({100, 0, 4}, {1, 0, 1}, {1.01f, 0, 1}), 1.0f);
    // The nearest point is (2, 0), so 3 squared gives 9, and the height of 5 is ignored. In the
    // last check the nearest point is the end at the origin: 9 + 16 = 25.
    EXPECT_EQ(SegmentDistanceSqXZ({2, 5, 3}, {0, 0, 0}, {4, 0, 0}), 9.0f);
    EXPECT_EQ(SegmentDistanceSqXZ({-3, 0, 4}, {0, 0, 0}, {4, 0, 0}), 25.0f);
}

TEST_F(GeometryTest, SelectPartsUnderTheView)
{
    TestGrid g(4.0f);
    g.Tiles(-20, 20, -20, 20);
    g.Build();
    // 40 / 4 + 1: an extent that is an exact multiple of the cell size gets an extra row and
    // column.
    ASSERT_EQ(g.nx, 11);

    // Far outside: nothing chosen, nothing drawn, success.
    CCamera away = Looking(1000, 1000, 0, 10, 90);
    std::vector<GeometryPart*> out;
    EXPECT_EQ(g.SelectParts(&away, out), 0u);
    const int draws = Device()->draws;
    EXPECT_EQ(g.DrawVisible(&away), 0);
    EXPECT_EQ(Device()->draws, draws);

    // Looking along +z from (-1, 0): ground triangle (-1,0) (-11,10) (9,10).
    CCamera cam = Looking(-1, 0, 0, 10, 90);
    D3DXVECTOR3 apex, left, right;
    CameraGroundTriangle(cam, apex, left, right);
    // A field of view of 90 degrees is as wide on each side as it is deep, so at distance 10 the
    // corners lie at -1 - 10 and -1 + 10.
    EXPECT_NEAR(left.x, -11, 1e-3f);
    EXPECT_NEAR(left.z, 10, 1e-3f);
    EXPECT_NEAR(right.x, 9, 1e-3f);
    const DWORD n = g.SelectParts(&cam, out);
    ASSERT_GT(n, 0u);
    // Behind first (farthest first), then in front nearest first.
    bool front = false;
    float last = 0;
    for (GeometryPart* p : out) {
        // Squared distance on the ground from the camera at (-1, 0).
        const float d = (p->centre.x + 1) * (p->centre.x + 1) + p->centre.z * p->centre.z;
        const bool inFront = p->centre.z >= 0;
        // The first part in front starts the run. From then on none may lie behind the camera and
        // distances may not shrink, apart from a small tolerance.
        if (inFront && !front) {
            front = true;
            last = d;
        } else if (front) {
            EXPECT_TRUE(inFront);
            EXPECT_GE(d + 1e-3f, last);
            last = d;
        }
    }
    EXPECT_TRUE(front);
    // The cell centred at (-10, 6): outside the triangle, within its radius of the left edge.
    const GeometryPart& straddling = g.parts[2 + 6 * 11];
    ASSERT_NEAR(straddling.centre.x, -10, 1e-3f);
    ASSERT_NEAR(straddling.centre.z, 6, 1e-3f);
    EXPECT_FALSE(PointInTriangleXZ({straddling.centre.x, 0, straddling.centre.z}, apex, left, right));
    EXPECT_NE(std::find(out.begin(), out.end(), &straddling), out.end());
    // A far corner cell is not.
    EXPECT_EQ(std::find(out.begin(), out.end(), &g.parts[0]), out.end());
    EXPECT_GT(g.CountVisibleTriangles(&cam), 0u);
    EXPECT_EQ(g.CountVisibleTriangles(&away), 0u);
}

namespace {

// Stands in for an extra drawer: it notes the stage it was given and returns the chosen result,
// success unless a test changes it, without drawing anything itself.
class FailingExtra final : public CGeometryExtraDrawer {
public:
    HRESULT Draw(DWORD stage, CCamera*) override
    {
        stages.push_back(stage);
        return result;
    }
    HRESULT result = D3D_OK;
    std::vector<DWORD> stages;
};

} // namespace

TEST_F(GeometryTest, DrawSetsStatesThenDrawsVisibleCells)
{
    TestGrid g(4.0f);
    CCamera cam = Looking(-1, 0, 0, 10, 90);
    const int before = Device()->draws;
    g.Draw(&cam, nullptr); // empty: nothing
    EXPECT_EQ(Device()->draws, before);

    g.Tiles(-8, 8, -8, 8);
    g.Build();
    FailingExtra extra;
    const std::size_t start = Mark();
    g.Draw(&cam, &extra);
    EXPECT_EQ(LogSince(start).find("dxerr:"), std::string::npos) << LogSince(start);
    EXPECT_EQ(extra.stages, (std::vector<DWORD>{0})); // no texture: stage 0 is the first free one
    // The visible cells fit in one batch, so they add one draw; the extra drawer adds none.
    EXPECT_EQ(Device()->draws, before + 1);

    extra.result = D3DERR_INVALIDCALL;
    const std::size_t mark = Mark();
    g.Draw(&cam, &extra);
    // The extra drawer runs before the cells, and its failure stops them from being drawn: the
    // count stays where the first call left it.
    EXPECT_EQ(Device()->draws, before + 1);
    EXPECT_NE(LogSince(mark).find("dxerr:"), std::string::npos) << LogSince(mark);
}

TEST_F(GeometryTest, ColourPartsFromTheSharedGenerator)
{
    TestGrid g(4.0f);
    g.Tiles(0, 8, 0, 4);
    g.Build();
    ASSERT_EQ(g.parts.size(), 6u); // 3 x 2, empty cells draw their colours too
    // A copy taken before the call repeats the same numbers without disturbing the shared
    // generator.
    CMersenneTwister copy = GetRandom();
    g.ColourPartsRandomly();
    for (const auto& p : g.parts) {
        // Three numbers are taken per part, in the order red, green, blue. This happens for empty
        // cells too; skipping them would shift the colours of the parts after them.
        const DWORD r = copy.Next() & 0xFF, gr = copy.Next() & 0xFF, b = copy.Next() & 0xFF;
        for (const auto& v : p.vertices)
            EXPECT_EQ(v.diffuse, 0xFF000000u | r << 16 | gr << 8 | b);
    }
}
