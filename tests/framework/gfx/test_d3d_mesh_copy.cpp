#include <gtest/gtest.h>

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

} // namespace
