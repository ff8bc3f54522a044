// Billboards on the OpenGL backend: what a person sees of an "exParticle" and an "exFixY" quad.
// THV_TEST_PNG_DIR=<folder> makes each test also write its frame as <test name>.png there.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "framework/effect/billboard_commands.h"
#include "framework/gfx/render_mode.h"
#include "framework/gfx/state_block.h"
#include "framework/scene/camera.h"
#include "framework/scene/maths.h"
#include "tests/framework/gfx/gfx_fixture.h"
#include "tests/support/pixel_readback.h"

namespace {

using namespace bren;

constexpr DWORD kTop = 0xFFE0A020u;    // upper half of the quad
constexpr DWORD kBottom = 0xFF2060E0u; // lower half
constexpr DWORD kClear = 0xFF000000u;
// Quarters of the one-sided quad, as the model's front shows them from -z.
constexpr DWORD kUpperLeft = 0xFFE02020u;
constexpr DWORD kUpperRight = 0xFF20E020u;
constexpr DWORD kLowerLeft = 0xFF2020E0u;
constexpr DWORD kLowerRight = 0xFFE0E020u;

struct Box {
    int left = 640, top = 480, right = -1, bottom = -1;
    bool operator==(const Box&) const = default;
};

class BillboardPixelTest : public gfxtest::GfxTest {
protected:
    void SetUp() override
    {
        GfxTest::SetUp();
        CD3D8::Extensions().makeStateBlocks = MakeFrameworkStateBlocks;
        CD3D8::Extensions().initSpriteSystem = InitRenderModes;
        ASSERT_TRUE(StartGl()) << Log();
        device_ = CD3D8::GetInstance().GetDevice();
    }

    // A camera at `eye` looking at `target`, world up Y.
    static CCamera LookAt(const D3DXVECTOR3& eye, const D3DXVECTOR3& target)
    {
        D3DXVECTOR3 f = target - eye, r, u;
        const D3DXVECTOR3 up(0, 1, 0);
        D3DXVECTOR3 n;
        Vec3Normalize(&n, &f);
        Vec3Cross(&r, &up, &n);
        D3DXVECTOR3 rn;
        Vec3Normalize(&rn, &r);
        Vec3Cross(&u, &n, &rn);
        D3DXMATRIX world;
        D3DXMatrixIdentity(&world);
        world._11 = rn.x, world._12 = rn.y, world._13 = rn.z;
        world._21 = u.x, world._22 = u.y, world._23 = u.z;
        world._31 = n.x, world._32 = n.y, world._33 = n.z;
        world._41 = eye.x, world._42 = eye.y, world._43 = eye.z;
        CCamera camera;
        camera.SetPerspectiveFovY(0.5f, 100.0f, 60.0f, 640.0f / 480.0f);
        camera.SetWorld(world);
        return camera;
    }

    struct V {
        float x, y, z;
        DWORD colour;
    };

    // Clears, then draws a unit quad (upper half kTop, lower half kBottom) at `at`, turned by `hook`.
    void DrawQuad(CTransformHook& hook, CCamera& camera, const D3DXVECTOR3& at)
    {
        // Two strips, clockwise as seen from -z (the model's front in this left-handed world).
        const std::vector<V> strips = {{-1, 0, 0, kTop},     {-1, 1, 0, kTop},     {1, 0, 0, kTop},     {1, 1, 0, kTop},
                                       {-1, -1, 0, kBottom}, {-1, 0, 0, kBottom}, {1, -1, 0, kBottom}, {1, 0, 0, kBottom}};
        // Two-sided, so the test looks only at where the quad lands.
        DrawStrips(hook, camera, at, strips, D3DCULL_NONE);
    }

    // The same quad in four coloured quarters, one-sided (back faces culled as the effects'
    // one-sided materials are): it shows only when its front faces the camera.
    void DrawOneSidedQuad(CTransformHook& hook, CCamera& camera, const D3DXVECTOR3& at)
    {
        std::vector<V> strips;
        const DWORD colours[4] = {kUpperLeft, kUpperRight, kLowerLeft, kLowerRight};
        for (int q = 0; q < 4; ++q) {
            const float x0 = q % 2 ? 0.0f : -1.0f, y0 = q < 2 ? 0.0f : -1.0f;
            for (const auto& [dx, dy] : {std::pair{0, 0}, std::pair{0, 1}, std::pair{1, 0}, std::pair{1, 1}})
                strips.push_back({x0 + float(dx), y0 + float(dy), 0, colours[q]});
        }
        DrawStrips(hook, camera, at, strips, D3DCULL_CCW);
    }

    // Clears, then draws four-vertex strips at `at`, turned by `hook`.
    void DrawStrips(CTransformHook& hook, CCamera& camera, const D3DXVECTOR3& at, const std::vector<V>& strips, DWORD cull)
    {
        CD3D8::GetInstance().Clear(kClear, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 1.0f, 0, 0, nullptr);
        D3DXMATRIX world;
        D3DXMatrixIdentity(&world);
        world._41 = at.x, world._42 = at.y, world._43 = at.z;
        hook.Apply(&world, &camera);
        ASSERT_EQ(device_->BeginScene(), D3D_OK);
        ASSERT_EQ(CRenderStateBlock().Apply(), D3D_OK);
        device_->SetRenderState(D3DRS_LIGHTING, FALSE);
        device_->SetRenderState(D3DRS_CULLMODE, cull);
        device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
        device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        device_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        device_->SetTexture(0, nullptr);
        SetRenderMode(0);
        device_->SetTransform(D3DTS_WORLD, &world);
        device_->SetTransform(D3DTS_VIEW, &camera.GetView());
        device_->SetTransform(D3DTS_PROJECTION, &camera.GetProjection());
        device_->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
        for (std::size_t i = 0; i + 4 <= strips.size(); i += 4)
            EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, &strips[i], sizeof(V)), D3D_OK);
        ASSERT_EQ(device_->EndScene(), D3D_OK);
        frame_ = thvtest::ReadBackBuffer(device_);
    }

    Box BoxOf(DWORD colour) const
    {
        Box b;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                if ((frame_[std::size_t(y) * 640 + std::size_t(x)] | 0xFF000000u) == colour) {
                    b.left = std::min(b.left, x), b.right = std::max(b.right, x);
                    b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
                }
        return b;
    }

    // Leftmost and rightmost lit pixel of a row, or (-1, -1).
    std::pair<int, int> RowSpan(int y) const
    {
        int l = -1, r = -1;
        for (int x = 0; x < 640; ++x)
            if ((frame_[std::size_t(y) * 640 + std::size_t(x)] | 0xFF000000u) != kClear) {
                if (l < 0)
                    l = x;
                r = x;
            }
        return {l, r};
    }

    IDirect3DDevice8* device_ = nullptr;
    std::vector<DWORD> frame_;
};

TEST_F(BillboardPixelTest, ParticleQuadCoversTheSameSquareFromTwoCameras)
{
    const D3DXVECTOR3 at(2, 1, 3);
    CBillboardModifier hook;
    std::vector<Box> tops, bottoms;
    std::vector<DWORD> first;
    // Same distance (5), different sides and heights of the quad.
    for (const D3DXVECTOR3 eye : {at + D3DXVECTOR3(0, 0, -5), at + D3DXVECTOR3(3, 4, 0)}) {
        CCamera camera = LookAt(eye, at);
        DrawQuad(hook, camera, at);
        tops.push_back(BoxOf(kTop));
        bottoms.push_back(BoxOf(kBottom));
        if (first.empty())
            first = frame_;
    }
    thvtest::DumpFrameIfAsked(first);
    ASSERT_GE(tops[0].right, 0) << "quad not drawn (culled or facing away)";
    ASSERT_GE(bottoms[0].right, 0);
    // Upper half above the lower, both across the screen centre.
    EXPECT_LT(tops[0].top, bottoms[0].top);
    EXPECT_LT(tops[0].left, 320);
    EXPECT_GT(tops[0].right, 320);
    for (std::size_t i = 1; i < tops.size(); ++i) {
        EXPECT_LE(std::abs(tops[i].left - tops[0].left), 1);
        EXPECT_LE(std::abs(tops[i].right - tops[0].right), 1);
        EXPECT_LE(std::abs(tops[i].top - tops[0].top), 1);
        EXPECT_LE(std::abs(bottoms[i].bottom - bottoms[0].bottom), 1);
    }
    // A square: as wide as high.
    EXPECT_NEAR(double(tops[0].right - tops[0].left), double(bottoms[0].bottom - tops[0].top), 2.0);
}

TEST_F(BillboardPixelTest, FixYQuadStaysUprightSeenFromAbove)
{
    const D3DXVECTOR3 at(-1, 0, 4);
    CFixYBillboardModifier hook;
    CCamera camera = LookAt(at + D3DXVECTOR3(2, 3, -3), at);
    DrawQuad(hook, camera, at);
    thvtest::DumpFrameIfAsked(frame_);
    const Box top = BoxOf(kTop), bottom = BoxOf(kBottom);
    ASSERT_GE(top.right, 0) << "quad not drawn (culled or facing away)";
    ASSERT_GE(bottom.right, 0);
    EXPECT_LT(top.top, bottom.top);
    EXPECT_LT(top.bottom, bottom.bottom);
    // Upright: its vertical edges stay symmetric about the screen's centre column (the quad's
    // centre), and the quad looks shorter than wide because it does not tip towards the camera.
    for (const int y : {top.top + 2, (top.top + bottom.bottom) / 2, bottom.bottom - 2}) {
        const auto [l, r] = RowSpan(y);
        ASSERT_GE(l, 0) << y;
        EXPECT_NEAR(double(320 - l), double(r + 1 - 320), 2.0) << "row " << y;
    }
    EXPECT_LT(bottom.bottom - top.top, std::max(top.right, bottom.right) - std::min(top.left, bottom.left));
}

// A one-sided quad shows its front to every camera, unmirrored: upper left stays upper left.
TEST_F(BillboardPixelTest, OneSidedQuadShowsItsFrontUnmirrored)
{
    const D3DXVECTOR3 at(1, 0.5f, -2);
    CBillboardModifier particle;
    CFixYBillboardModifier upright;
    CBillboardMatrixModifier framed; // identity own matrix
    const struct {
        CTransformHook* hook;
        D3DXVECTOR3 eye;
    } cases[] = {{&particle, at + D3DXVECTOR3(0, 0, -5)}, {&particle, at + D3DXVECTOR3(4, 2, 2)},
                 {&particle, at + D3DXVECTOR3(-2, -3, 3)}, {&upright, at + D3DXVECTOR3(-3, 2, -3)},
                 {&upright, at + D3DXVECTOR3(2, 1, 4)},     {&framed, at + D3DXVECTOR3(3, 0, 4)}};
    std::vector<DWORD> shown;
    for (const auto& c : cases) {
        CCamera camera = LookAt(c.eye, at);
        DrawOneSidedQuad(*c.hook, camera, at);
        if (shown.empty())
            shown = frame_;
        const Box ul = BoxOf(kUpperLeft), ur = BoxOf(kUpperRight), ll = BoxOf(kLowerLeft), lr = BoxOf(kLowerRight);
        ASSERT_GE(ul.right, 0) << "culled: the quad's back faces the camera from " << c.eye.x << "," << c.eye.y << "," << c.eye.z;
        ASSERT_GE(lr.right, 0);
        EXPECT_LT(ul.left, ur.left) << "mirrored left to right";
        EXPECT_LT(ll.left, lr.left) << "mirrored left to right";
        EXPECT_LT(ul.top, ll.top) << "upside down";
        EXPECT_LT(ur.top, lr.top) << "upside down";
        // Centred on the screen.
        EXPECT_NEAR(double(ul.right + ur.left), 640.0, 4.0);
    }
    thvtest::DumpFrameIfAsked(shown);
}

} // namespace
