#include <gtest/gtest.h>

#include <cstring>

#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/d3d_copy.h"
#include "tests/framework/gfx/gfx_fixture.h"

namespace {

using namespace bren;
using gfxtest::GfxTest;

TEST_F(GfxTest, CreateMeshOwnsTheMeshUntilTheLastReference)
{
    ASSERT_TRUE(Start());
    ref_object<ID3DXMesh> mesh = CreateMesh(2, 4, D3DXMESH_SYSTEMMEM, 0x142);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->GetNumFaces(), 2u);
    EXPECT_EQ(mesh->GetNumVertices(), 4u);
    EXPECT_EQ(mesh->GetFVF(), 0x142u);
    EXPECT_EQ(mesh->GetOptions(), D3DXMESH_SYSTEMMEM);

    // Held once more by hand: the copies of the reference release the mesh exactly once.
    ID3DXMesh* raw = mesh.get();
    EXPECT_EQ(raw->AddRef(), 2u);
    {
        ref_object<ID3DXMesh> copy = mesh;
        mesh.release();
    }
    EXPECT_EQ(raw->Release(), 0u);
}

TEST_F(GfxTest, CreateMeshFailureIsLoggedAndEmpty)
{
    ASSERT_TRUE(Start());
    const struct {
        DWORD faces, vertices, options, fvf;
    } cases[] = {
        {0, 4, D3DXMESH_SYSTEMMEM, 0x142},       // no faces
        {2, 0, D3DXMESH_SYSTEMMEM, 0x142},       // no vertices
        {2, 0x10001, D3DXMESH_SYSTEMMEM, 0x142}, // past 16-bit indices
        {2, 4, D3DXMESH_SYSTEMMEM, 0},           // no vertex format
    };
    for (const auto& c : cases) {
        const std::size_t mark = Mark();
        EXPECT_FALSE(CreateMesh(c.faces, c.vertices, c.options, c.fvf)) << c.faces << " " << c.vertices;
        EXPECT_NE(LogSince(mark).find("0x8876086c"), std::string::npos) << LogSince(mark);
    }
    // 32-bit indices reach further.
    EXPECT_TRUE(CreateMesh(2, 0x10001, D3DXMESH_SYSTEMMEM | D3DXMESH_32BIT, 0x142));
}

// Faces meet across edges whose corners are at the same places, even through different vertices.
TEST_F(GfxTest, AdjacencyJoinsFacesAtSharedCorners)
{
    ASSERT_TRUE(Start());
    // A square of two faces whose shared corners are separate vertices (2 = 4, 0 = 5), a third
    // face on the square's right edge the other way round, and a lone face far away.
    const float positions[][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 1, 0.0001f}, {0, 0, 0},
                                  {2, 0.5f, 0}, {9, 9, 9}, {9, 8, 9}, {8, 9, 9}};
    const WORD indices[] = {0, 1, 2, 5, 4, 3, 1, 6, 2, 7, 8, 9};
    const struct {
        float epsilon;
        DWORD expected[12];
    } cases[] = {
        // 4 is 0.0001 off 2: joined only with a tolerance.
        {0.0f, {0xFFFFFFFFu, 2, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0,
                0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}},
        {0.001f, {0xFFFFFFFFu, 2, 1, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0xFFFFFFFFu,
                  0xFFFFFFFFu, 0xFFFFFFFFu}},
    };
    ref_object<ID3DXMesh> mesh = CreateMesh(4, 10, D3DXMESH_SYSTEMMEM, D3DFVF_XYZ);
    ASSERT_TRUE(mesh);
    BYTE* vb = nullptr;
    BYTE* ib = nullptr;
    ASSERT_EQ(mesh->LockVertexBuffer(0, &vb), D3D_OK);
    std::memcpy(vb, positions, sizeof positions);
    mesh->UnlockVertexBuffer();
    ASSERT_EQ(mesh->LockIndexBuffer(0, &ib), D3D_OK);
    std::memcpy(ib, indices, sizeof indices);
    mesh->UnlockIndexBuffer();
    for (const auto& c : cases) {
        DWORD adjacency[12];
        ASSERT_EQ(mesh->GenerateAdjacency(c.epsilon, adjacency), D3D_OK);
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(adjacency[i], c.expected[i]) << "epsilon " << c.epsilon << " edge " << i;
    }
    EXPECT_EQ(mesh->GenerateAdjacency(0.0f, nullptr), D3DERR_INVALIDCALL);
}

} // namespace
