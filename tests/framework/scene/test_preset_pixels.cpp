#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "framework/gfx/dynamic_buffer.h"
#include "framework/gfx/image_plane.h"
#include "framework/gfx/state_block.h"
#include "framework/io/stream.h"
#include "framework/scene/camera.h"
#include "framework/scene/draw_queue.h"
#include "framework/scene/model.h"
#include "framework/scene/model_writer.h"
#include "framework/scene/transform_node.h"
#include "tests/framework/gfx/texture_fixture.h"
#include "tests/framework/scene/model_test_support.h"
#include "tests/support/pixel_readback.h"

// Opaque, translucent, additive and tree models drawn through the presets on the OpenGL backend.

namespace {

using namespace bren;

class PresetPixelTest : public gfxtest::GfxTest {
protected:
    void SetUp() override
    {
        GfxTest::SetUp();
        CD3D8::Extensions().makeStateBlocks = MakeFrameworkStateBlocks;
        ASSERT_TRUE(StartGl()) << Log();
        device_ = CD3D8::GetInstance().GetDevice();
        BuildRenderPresets();
    }
    void TearDown() override
    {
        modeltest::ReleaseSceneResources();
        GfxTest::TearDown();
    }

    // A square of side 2 around (cx, cy) at depth z, facing the camera, of one colour, textured
    // across its whole face when a texture is named.
    static CModel Square(const char* material, float cx, float cy, float z, D3DCOLOR colour,
                         const std::string& texture = std::string())
    {
        ModelFileSource s;
        s.name = "square";
        ModelFileMaterial m;
        m.name = material;
        m.texture = texture;
        m.material.Emissive = {1, 1, 1, 1};
        s.materials = {m};
        s.frames = {{{cx - 1, cy - 1, z, colour, 0, 0},
                     {cx + 1, cy - 1, z, colour, 1, 0},
                     {cx + 1, cy + 1, z, colour, 1, 1},
                     {cx - 1, cy + 1, z, colour, 0, 1}}};
        s.indices = {0, 2, 1, 0, 3, 2}; // clockwise as seen from the camera
        s.faceMaterials = {0, 0};
        std::vector<BYTE> bytes;
        std::string error;
        EXPECT_TRUE(WriteModelFile(s, bytes, error)) << error;
        CModel model;
        CMemoryStream stream(bytes.data(), DWORD(bytes.size()), STREAM_GENERIC_READ, GROWTH_FIXED);
        model.Read(stream, std::string(), {}, false, false, D3DPOOL_MANAGED);
        return model;
    }

    std::vector<DWORD> Frame()
    {
        std::vector<DWORD> out = thvtest::ReadBackBuffer(device_);
        thvtest::DumpFrameIfAsked(out);
        return out;
    }

    IDirect3DDevice8* device_ = nullptr;
};

TEST_F(PresetPixelTest, PresetsCompositeInCodeOrder)
{
    CCamera camera;
    camera.SetPerspectiveFovY(1.0f, 100.0f, 90.0f, 640.0f / 480.0f);

    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    TransformNodeRef root = CreateTransformNode("root", identity);
    // Offered front to back, so only the presets' code order can composite them correctly.
    struct Piece {
        const char* material;
        float cx, cy, z;
        D3DCOLOR colour;
    } pieces[] = {
        {"sparkADD", 0.5f, 0.0f, 6.0f, 0xFF000080u},
        {"veilALPHA", 0.0f, 0.0f, 8.0f, 0x8000FF00u},
        {"wallOPAQUE", -1.0f, 0.0f, 10.0f, 0xFFFF0000u},
    };
    for (const Piece& p : pieces) {
        TransformNodeRef node = CreateTransformNode(p.material, identity);
        node->AttachModel(Square(p.material, p.cx, p.cy, p.z, p.colour));
        root->AddChild(node);
    }

    ASSERT_EQ(CD3D8::GetInstance().dynamicVertexBuffer->SetStreamSource(0), D3D_OK);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    ClearAllPresetQueues();
    root->QueueModels(&camera);
    RenderAllPresets(&camera, nullptr);
    ClearAllPresetQueues();
    ASSERT_EQ(device_->EndScene(), D3D_OK);

    const std::vector<DWORD> frame = Frame();
    // Columns on the middle row: the opaque square covers 272-320, the translucent one 290-350,
    // the additive one 300-380.
    auto at = [&](int column) { return frame[240 * 640 + std::size_t(column)]; };
    struct Case {
        const char* what;
        DWORD pixel;
        int r, g, b;
    } cases[] = {
        {"opaque alone", at(280), 255, 0, 0},
        {"translucent over opaque", at(295), 128, 128, 0},
        {"additive over both", at(310), 128, 128, 128},
        {"additive over translucent", at(340), 0, 128, 128},
        {"additive over nothing", at(370), 0, 0, 128},
        {"background", at(10), 0, 0, 0},
    };
    for (const Case& c : cases) {
        const int r = int((c.pixel >> 16) & 0xFF), g = int((c.pixel >> 8) & 0xFF), b = int(c.pixel & 0xFF);
        EXPECT_NEAR(r, c.r, 3) << c.what;
        EXPECT_NEAR(g, c.g, 3) << c.what;
        EXPECT_NEAR(b, c.b, 3) << c.what;
    }
}

TEST_F(PresetPixelTest, TreeAlphaCutsOutFaintTexelsAlsoAfterAReset)
{
    // A leaf: a green blade on rows of falling alpha, every texel of the outer rows below the
    // tree presets' reference of 112, the inner ones above it.
    auto* files = new gfxtest::MemoryProvider();
    CD3D8::GetInstance().fileSource = ProviderRef(files);
    gfxtest::PtxEntry leaf{"leaf", ALPHA_KIND_GRADED, 16, 16, {}, {}, {}};
    leaf.palette = {0x20, 0xA0, 0x30, 0, 0x40, 0xE0, 0x60, 0};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool inner = x >= 4 && x < 12;
            leaf.color.push_back(inner && (x + y) % 5 == 0 ? 1 : 0);
            leaf.alpha.push_back(inner ? BYTE(240 - 2 * std::abs(x - 8) * 10) : BYTE(96 + (y % 3) * 7));
        }
    files->files["tree.ptx"] = gfxtest::MakePtx({leaf});
    SetAlphaTestEnabled(true);

    CCamera camera;
    camera.SetPerspectiveFovY(1.0f, 100.0f, 90.0f, 640.0f / 480.0f);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);

    // Draws the leaf at height cy over a sky-blue background; columns 260-380 hold it at y 0.
    auto draw = [&](float cy) {
        TransformNodeRef node = CreateTransformNode("tree", identity);
        node->AttachModel(Square("leafTREEALPHA", 0.0f, cy, 4.0f, 0xFFFFFFFFu, "tree.ptx/leaf"));
        // A reset unbinds the shared stream, as every frame binds it.
        EXPECT_EQ(CD3D8::GetInstance().dynamicVertexBuffer->SetStreamSource(0), D3D_OK);
        EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF6090C0u, 1.0f, 0), D3D_OK);
        EXPECT_EQ(device_->BeginScene(), D3D_OK);
        ClearAllPresetQueues();
        node->QueueModels(&camera);
        EXPECT_FALSE(dynamic_cast<CDrawPreset*>(FindPreset(2150))->IsEmpty());
        RenderAllPresets(&camera, nullptr);
        ClearAllPresetQueues();
        EXPECT_EQ(device_->EndScene(), D3D_OK);
        return thvtest::ReadBackBuffer(device_);
    };
    // The row through the leaf's middle: outer texels show the sky unchanged, inner ones green.
    auto check = [](const std::vector<DWORD>& frame, int row, const char* when) {
        SCOPED_TRACE(when);
        auto at = [&](int column) { return frame[std::size_t(row) * 640 + std::size_t(column)] & 0xFFFFFFu; };
        for (int column : {266, 276, 364, 374})
            EXPECT_EQ(at(column), 0x6090C0u) << "cut out at " << column;
        for (int column : {310, 330}) {
            const DWORD p = at(column); // green over the blue sky
            EXPECT_GT(int((p >> 8) & 0xFF), int(p & 0xFF) + 40) << "leaf at " << column;
        }
    };
    const std::vector<DWORD> before = draw(1.2f);
    check(before, 168, "before the reset");

    device_->SimulateLoss();
    EXPECT_EQ(CD3D8::GetInstance().RecoverDevice(), D3DERR_DEVICELOST);
    ASSERT_EQ(CD3D8::GetInstance().RecoverDevice(), D3D_OK) << Log();
    const std::vector<DWORD> after = draw(-1.2f);
    check(after, 312, "after the reset");

    // For a person: the upper half as drawn before the reset, the lower half after it.
    std::vector<DWORD> both(after);
    std::copy(before.begin(), before.begin() + 240 * 640, both.begin());
    thvtest::DumpFrameIfAsked(both);
}

} // namespace
