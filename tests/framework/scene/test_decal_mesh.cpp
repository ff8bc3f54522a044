/*
 * Builds small triangle lists, projects them through a fixed box with BuildFlat and compares the
 * vertices and indices that CDecalMesh collects with values worked out by hand. Source holds the
 * input triangles and ExpectVertex compares one output vertex, with a small tolerance on positions
 * and texture coordinates. Pieces pile up in the mesh over successive Build calls, which the limit
 * test relies on. The last test needs a started device so that it can count draw calls; the others
 * do without one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/scene/decal_mesh.h"
#include "platform/d3d8/d3d8_recording.h"
#include "tests/framework/gfx/gfx_fixture.h"

using namespace bren;

namespace {

// Three new vertices go in per triangle and none is shared, so index i names vertex i and
// neighbouring triangles repeat their common corners.
struct Source {
    std::vector<DecalVertex> vertices;
    std::vector<WORD> triangles;
    void Add(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c)
    {
        for (const auto& p : {a, b, c}) {
            triangles.push_back(WORD(vertices.size()));
            vertices.push_back({p.x, p.y, p.z, 0, 0, 0});
        }
    }
    int Count() const { return int(triangles.size() / 3); }
};

// A box of 2 x 2 across and 1 deep around the origin, projected along +y with +z as up:
// u runs along z and v along x.
void BuildFlat(CDecalMesh& m, const Source& s)
{
    // The box spans -1 to 1 in x and z and -0.5 to 0.5 in y, so the expected values below follow u
    // = (z + 1) / 2 and v = (x + 1) / 2.
    m.Build({2, 2, 1}, {0, 0, 0}, {0, 1, 0}, {0, 0, 1}, s.Count(), s.vertices.data(), s.triangles.data());
}

void ExpectVertex(const DecalVertex& v, const DecalVertex& want, const std::string& where)
{
    EXPECT_NEAR(v.x, want.x, 1e-6f) << where;
    EXPECT_NEAR(v.y, want.y, 1e-6f) << where;
    EXPECT_NEAR(v.z, want.z, 1e-6f) << where;
    EXPECT_EQ(v.diffuse, want.diffuse) << where;
    EXPECT_NEAR(v.u, want.u, 1e-6f) << where;
    EXPECT_NEAR(v.v, want.v, 1e-6f) << where;
}

} // namespace

TEST(DecalMesh, StartsEmpty)
{
    CDecalMesh m;
    EXPECT_EQ(m.GetVertexCount(), 0);
    EXPECT_EQ(m.GetIndexCount(), 0);
    EXPECT_EQ(m.vertexBuffer.size(), 256u);
    EXPECT_EQ(m.indexBuffer.size(), 768u);
    EXPECT_EQ(m.flag, 1u);
    // Nothing to draw: no device is touched.
    EXPECT_EQ(m.Draw(), 0);
}

TEST(DecalMesh, FlatQuadAcrossTheBox)
{
    Source s;
    s.Add({-1, 0, -1}, {-1, 0, 1}, {1, 0, 1});
    s.Add({-1, 0, -1}, {1, 0, 1}, {1, 0, -1});
    CDecalMesh m;
    BuildFlat(m, s);
    ASSERT_EQ(m.GetVertexCount(), 6);
    ASSERT_EQ(m.GetIndexCount(), 6);
    // The source corners lie at y 0 and come out at 0.01, raised towards +y. The two triangles
    // have an edge in common, yet its corners appear twice: pieces are not welded together.
    const DecalVertex want[6] = {
        {-1, 0.01f, -1, 0xFFFFFFFFu, 0, 0}, {-1, 0.01f, 1, 0xFFFFFFFFu, 1, 0}, {1, 0.01f, 1, 0xFFFFFFFFu, 1, 1},
        {-1, 0.01f, -1, 0xFFFFFFFFu, 0, 0}, {1, 0.01f, 1, 0xFFFFFFFFu, 1, 1},  {1, 0.01f, -1, 0xFFFFFFFFu, 0, 1},
    };
    for (int i = 0; i < 6; ++i)
        ExpectVertex(m.vertexBuffer[std::size_t(i)], want[i], std::to_string(i));
    const std::vector<WORD> indices(m.indexBuffer.begin(), m.indexBuffer.begin() + 6);
    EXPECT_EQ(indices, (std::vector<WORD>{0, 1, 2, 3, 4, 5}));
}

TEST(DecalMesh, SkipsBackFacingAndOutsideTriangles)
{
    Source s;
    s.Add({-1, 0, -1}, {1, 0, 1}, {-1, 0, 1});   // facing down, against the projection
    s.Add({-1, 3, -1}, {-1, 3, 1}, {1, 3, 1});   // above the box's depth
    s.Add({4, 0, -1}, {4, 0, 1}, {6, 0, 1});     // beside it
    CDecalMesh m;
    BuildFlat(m, s);
    EXPECT_EQ(m.GetVertexCount(), 0);
    EXPECT_EQ(m.GetIndexCount(), 0);
}

TEST(DecalMesh, CutByOneSideGivesQuadrilateral)
{
    Source s;
    s.Add({0, 0, -0.5f}, {0, 0, 0.5f}, {2, 0, 0}); // the x = 1 side cuts off its tip
    CDecalMesh m;
    BuildFlat(m, s);
    ASSERT_EQ(m.GetVertexCount(), 4);
    ASSERT_EQ(m.GetIndexCount(), 6);
    // The edge from z 0.5 at x 0 to z 0 at x 2 meets x = 1 at z 0.25, which gives u = 1.25 / 2 =
    // 0.625 and v = 1. The other cut edge mirrors it at z -0.25.
    const DecalVertex want[4] = {
        {0, 0.01f, -0.5f, 0xFFFFFFFFu, 0.25f, 0.5f},
        {0, 0.01f, 0.5f, 0xFFFFFFFFu, 0.75f, 0.5f},
        {1, 0.01f, 0.25f, 0xFFFFFFFFu, 0.625f, 1},
        {1, 0.01f, -0.25f, 0xFFFFFFFFu, 0.375f, 1},
    };
    for (int i = 0; i < 4; ++i)
        ExpectVertex(m.vertexBuffer[std::size_t(i)], want[i], std::to_string(i));
    const std::vector<WORD> indices(m.indexBuffer.begin(), m.indexBuffer.begin() + 6);
    // The four corners are split as a fan around the first one.
    EXPECT_EQ(indices, (std::vector<WORD>{0, 1, 2, 0, 2, 3}));
}

TEST(DecalMesh, ClipPolygonKeepsDropsOrCuts)
{
    CDecalMesh m;
    // Points where -x + 1 is positive are kept, that is x below 1.
    const D3DXPLANE keepBelowOne{-1, 0, 0, 1};
    // The arrays have room beyond three corners because the polygon is clipped in place and a cut
    // can add a corner.
    DecalVertex poly[16] = {{0, 0, 0, 7, 0.5f, 0.5f}, {0, 0, 1, 7, 0, 0}, {0.5f, 0, 0, 7, 0, 0}};
    EXPECT_EQ(m.ClipPolygon(keepBelowOne, 3, poly), 3);
    EXPECT_EQ(poly[0].diffuse, 7u);
    DecalVertex far[16] = {{2, 0, 0, 0, 0, 0}, {2, 0, 1, 0, 0, 0}, {3, 0, 0, 0, 0, 0}};
    EXPECT_EQ(m.ClipPolygon(keepBelowOne, 3, far), 0);
    DecalVertex cut[16] = {{0, 0, 0, 7, 0.5f, 0.5f}, {2, 0, 0, 7, 0.5f, 0.5f}, {0, 0, 2, 7, 0.5f, 0.5f}};
    ASSERT_EQ(m.ClipPolygon(keepBelowOne, 3, cut), 4);
    // Both crossed edges are cut at their midpoints: (0, 0)-(2, 0) gives x 1, z 0 and (2, 0)-(0,
    // 2) gives x 1, z 1. These values are exact in float, hence the exact comparison.
    const float want[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 2}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(cut[i].x, want[i][0]) << i;
        EXPECT_EQ(cut[i].z, want[i][2]) << i;
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(cut[i].diffuse, 7u) << i; // only positions are written
}

TEST(DecalMesh, VertexLimit)
{
    Source small;
    small.Add({-0.5f, 0, -0.5f}, {-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f});
    Source cut; // a quadrilateral piece
    cut.Add({0, 0, -0.5f}, {0, 0, 0.5f}, {2, 0, 0});

    CDecalMesh m;
    // 84 triangles of 3 vertices make 252. The total has to stay below 256, so one more triangle
    // fits but four corners do not.
    for (int i = 0; i < 84; ++i)
        BuildFlat(m, small);
    ASSERT_EQ(m.GetVertexCount(), 252);
    BuildFlat(m, cut); // 252 + 4 reaches 256: dropped
    EXPECT_EQ(m.GetVertexCount(), 252);
    // A dropped piece does not stop later ones in the same call.
    Source both;
    both.Add({0, 0, -0.5f}, {0, 0, 0.5f}, {2, 0, 0});
    both.Add({-0.5f, 0, -0.5f}, {-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f});
    BuildFlat(m, both);
    EXPECT_EQ(m.GetVertexCount(), 255);
    EXPECT_EQ(m.GetIndexCount(), 255);
    // 255 + 3 would be 258, so this piece is dropped and neither count moves.
    BuildFlat(m, small);
    EXPECT_EQ(m.GetVertexCount(), 255);
    EXPECT_EQ(m.GetIndexCount(), 255);
}

class DecalDrawTest : public gfxtest::GfxTest {};

TEST_F(DecalDrawTest, DrawsHeldPiecesInOneCall)
{
    ASSERT_TRUE(Start());
    Source s;
    s.Add({-1, 0, -1}, {-1, 0, 1}, {1, 0, 1});
    CDecalMesh m;
    EXPECT_EQ(m.Draw(), 0);
    EXPECT_EQ(Device()->draws, 0);
    BuildFlat(m, s);
    EXPECT_EQ(m.Draw(), D3D_OK);
    EXPECT_EQ(Device()->draws, 1);
    // The loop covers the whole 256-entry buffer, not just the 3 vertices held: Draw overwrites
    // the white that Build stored.
    for (const auto& v : m.vertexBuffer)
        ASSERT_EQ(v.diffuse, 0xFFFF00FFu);
}
