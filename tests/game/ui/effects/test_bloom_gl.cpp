// Bloom on the OpenGL device, read back from the back buffer: the bright pass's threshold, the
// four taps' weight, the glow around a white square and none around a dark one, the scene copy
// landing on whole pixels, and the kernel the blur passes draw. The frames are written as PNGs
// when THV_TEST_PNG_DIR is set.
#include <cmath>
#include <cstdlib>

#include "framework/gfx/screen_quad.h"
#include "game/app/virtual_screen.h"
#include "game/ui/effects/screen_effect_blocks.h"
#include "game/ui/effects/screen_effect_setup.h"
#include "game/ui/views/scene_view.h"
#include "tests/game/ui/effects/fx_fixture.h"
#include "tests/support/pixel_readback.h"

namespace {

using namespace thv;

// Pixels are 0xAARRGGBB, so 0xFF804546 splits into red 0x80, green 0x45 and blue 0x46.
int Red(DWORD p) { return int((p >> 16) & 0xFF); }
int Green(DWORD p) { return int((p >> 8) & 0xFF); }
int Blue(DWORD p) { return int(p & 0xFF); }

class BloomGlTest : public fxtest::FxTest {
protected:
    // Takes extra setting lines such as "Bloom=false\n", and sets up the effects only after the
    // device is running, since they are made on it.
    void Start(const std::string& current = std::string())
    {
        ASSERT_TRUE(StartGl(current)) << Log();
        SetUpScreenEffects();
        SetUpScreenEffectHolders();
    }
    IDirect3DDevice8* D() { return bren::CD3D8::GetInstance().GetDevice(); }
    std::vector<DWORD> Frame() { return thvtest::ReadBackBuffer(D()); }
    // Frames are stored row by row, 640 pixels wide: (16, 64) is element 64 * 640 + 16 = 40976.
    static DWORD At(const std::vector<DWORD>& f, int x, int y) { return f[std::size_t(y) * 640 + std::size_t(x)]; }

    // A 128 x 128 texture in vertical bands of the given colours.
    IDirect3DTexture8* Bands(const std::vector<DWORD>& colours)
    {
        IDirect3DTexture8* t = nullptr;
        EXPECT_EQ(D()->CreateTexture(128, 128, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
        if (!t)
            return nullptr;
        D3DLOCKED_RECT r{};
        EXPECT_EQ(t->LockRect(0, &r, nullptr, 0), D3D_OK);
        // Rows are stepped by Pitch, which may be larger than 128 * 4 bytes. The band is x * count
        // / 128, so with four colours x = 48 gives 1, the second band. The caller releases the
        // texture.
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x)
                static_cast<DWORD*>(static_cast<void*>(static_cast<BYTE*>(r.pBits) + y * r.Pitch))[x] =
                    colours[std::size_t(x) * colours.size() / 128];
        t->UnlockRect(0);
        return t;
    }
    void ClearBackBuffer(D3DCOLOR c = 0xFF000000u)
    {
        D()->Clear(0, nullptr, D3DCLEAR_TARGET, c, 1.0f, 0);
    }
};

TEST_F(BloomGlTest, TheBrightPassSubtractsTheThresholdPerChannel)
{
    Start();
    IDirect3DTexture8* source = Bands({0xFFFFFFFFu, 0xFF404040u, 0xFF804546u, 0xFF60C020u});
    ASSERT_TRUE(source);
    ClearBackBuffer();
    ASSERT_EQ(D()->BeginScene(), D3D_OK);
    // The pass's own draw, into the back buffer where it can be read.
    bren::CScreenQuad quad;
    // The quad has the size of the texture, so one texel falls on one pixel and the bands keep
    // their x positions.
    quad.SetRect(0, 0, 128, 128);
    // The quad's colour is the threshold that the pass subtracts: 0x45 in each channel.
    quad.SetColor(0xFF454545u);
    // The general block goes first, so that where both set a state the pass's own value stands.
    ASSERT_EQ(bren::CRenderStateBlock().Apply(), D3D_OK);
    ASSERT_EQ(CBloomBrightBlock().Apply(), D3D_OK);
    ASSERT_EQ(D()->SetTexture(0, source), D3D_OK);
    ASSERT_EQ(quad.Draw(), D3D_OK);
    D()->EndScene();
    // The device holds a reference to a bound texture, so it is unbound before the test gives up
    // its own.
    D()->SetTexture(0, nullptr);
    source->Release();
    const std::vector<DWORD> f = Frame();
    thvtest::DumpFrameIfAsked(f);
    // One sample from the middle of each 32-pixel band. 0xFF - 0x45 = 0xBA, 0x80 - 0x45 = 0x3B,
    // and a channel below the threshold, such as 0x40, stops at 0 instead of wrapping round.
    const struct {
        int x, r, g, b;
    } bands[] = {{16, 0xBA, 0xBA, 0xBA}, {48, 0, 0, 0}, {80, 0x3B, 0, 1}, {112, 0x1B, 0x7B, 0}};
    for (const auto& b : bands) {
        const DWORD p = At(f, b.x, 64);
        EXPECT_NEAR(Red(p), b.r, 1) << b.x;
        EXPECT_NEAR(Green(p), b.g, 1) << b.x;
        EXPECT_NEAR(Blue(p), b.b, 1) << b.x;
    }
}

TEST_F(BloomGlTest, TheFourTapsKeepAbout0988OfTheBrightness)
{
    Start();
    IDirect3DTexture8* source = Bands({0xFFC8C8C8u});
    ASSERT_TRUE(source);
    // The taps are added to what the target holds, so it has to be black for their sum to be read.
    ClearBackBuffer();
    ASSERT_EQ(D()->BeginScene(), D3D_OK);
    ASSERT_EQ(bren::CRenderStateBlock().Apply(), D3D_OK);
    ASSERT_EQ(CBloomAddBlock().Apply(), D3D_OK);
    ASSERT_EQ(D()->SetTexture(0, source), D3D_OK);
    const std::vector<bren::QuadVertex>& kernel = GetBloomFilter().Kernel();
    ASSERT_EQ(kernel.size(), 24u);
    // Four quads of two triangles each: 8 triangles from the 24 vertices, all in one call.
    ASSERT_EQ(D()->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 8, kernel.data(), sizeof(bren::QuadVertex)), D3D_OK);
    D()->EndScene();
    D()->SetTexture(0, nullptr);
    source->Release();
    const std::vector<DWORD> f = Frame();
    // 4 x round(200 x 63 / 255) = 4 x 49: about 0.988 of 200, never all of it.
    for (const int x : {1, 64, 126}) {
        const DWORD p = At(f, x, 64);
        EXPECT_GE(Red(p), 195) << x;
        EXPECT_LT(Red(p), 200) << x;
        EXPECT_EQ(Red(p), Blue(p)) << x;
    }
    EXPECT_EQ(At(f, 130, 64) & 0xFFFFFFu, 0u) << "the kernel covers the 128 x 128 target only";
}

TEST_F(BloomGlTest, TheFilterKeepsOnlyWhatIsBrighterThanTheThreshold)
{
    Start();
    // 0xBA after the bright pass; each blur pass adds four taps of round(v x 0x3F / 255).
    int white = 0xBA;
    for (int pass = 0; pass < 4; ++pass)
        white = 4 * int(std::lround(white * 63.0 / 255.0));
    EXPECT_EQ(white, 172);
    // The second colour equals the threshold exactly and must give nothing, just like the darker
    // third one.
    const struct {
        D3DCOLOR colour;
        int low, high;
    } cases[] = {
        {0xFFFFFFFFu, white - 1, white + 1},
        {0xFF454545u, 0, 0},
        {0xFF404040u, 0, 0},
    };
    for (const auto& c : cases) {
        {
            // While the scope lives, the clear lands in the scene texture that Filter reads below.
            // The inner block ends it first, so that drawing goes to the back buffer again.
            CVirtualScreenScope scope(nullptr);
            ASSERT_TRUE(scope.Succeeded());
            D()->Clear(0, nullptr, D3DCLEAR_TARGET, c.colour, 1.0f, 0);
        }
        ASSERT_EQ(bren::CRenderStateBlock().Apply(), D3D_OK);
        // The source rectangle ends at the scene's own u and v extent, so only the part of the
        // texture that the scene covers is filtered.
        ASSERT_EQ(GetBloomFilter().Filter(GetScreenEffects().GetTexture(), 0, 0, GetSceneUExtent(), GetSceneVExtent()),
                  D3D_OK);
        // Added onto black, the glow reads back as it is.
        ClearBackBuffer();
        ASSERT_EQ(D()->BeginScene(), D3D_OK);
        bren::CScreenQuad quad;
        quad.SetRect(0, 0, 128, 128);
        ASSERT_EQ(GetBloomFilter().Composite(quad), D3D_OK);
        D()->EndScene();
        const std::vector<DWORD> f = Frame();
        // The source is one flat colour, so the pixels near both edges have to match the middle.
        for (const int x : {2, 64, 125}) {
            EXPECT_GE(Green(At(f, x, 64)), c.low) << std::hex << c.colour << " " << std::dec << x;
            EXPECT_LE(Green(At(f, x, 64)), c.high) << std::hex << c.colour << " " << std::dec << x;
        }
    }
}

// The white square at (300, 220) and a grey one at (100, 220), 40 x 40, drawn as a scene and composed.
std::vector<DWORD> DrawSquares(IDirect3DDevice8* device)
{
    {
        CVirtualScreenScope scope(nullptr);
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(scope.Succeeded());
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        // Right and bottom are exclusive: the white square covers columns 300 to 339 and rows 220
        // to 259.
        const RECT white{300, 220, 340, 260}, grey{100, 220, 140, 260};
        device->Clear(1, &white, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0);
        device->Clear(1, &grey, D3DCLEAR_TARGET, 0xFF404040u, 1.0f, 0);
    }
    // Composing comes after the scope has ended, when the scene is complete, and the read-back
    // follows it.
    EXPECT_EQ(ComposeFrame(true), D3D_OK);
    std::vector<DWORD> f = thvtest::ReadBackBuffer(device);
    thvtest::DumpFrameIfAsked(f);
    return f;
}

TEST_F(BloomGlTest, AWhiteSquareGlowsAndADarkOneDoesNot)
{
    Start();
    ASSERT_TRUE(GetScreenEffects().HasTarget());
    const std::vector<DWORD> f = DrawSquares(D());
    EXPECT_EQ(At(f, 320, 240) & 0xFFFFFFu, 0xFFFFFFu);
    // A halo fading with the distance from the white square.
    const int near = Red(At(f, 343, 240)), farther = Red(At(f, 350, 240));
    // The square's last column is 339, so the samples lie 4 and 11 pixels outside it.
    EXPECT_GT(near, 0x20);
    EXPECT_GT(near, farther);
    EXPECT_GT(Red(At(f, 320, 217)), 0x20) << "above it too";
    EXPECT_EQ(At(f, 600, 40) & 0xFFFFFFu, 0u) << "far away the screen stays black";
    // The grey square is copied exactly, edges on whole pixels, with nothing around it.
    EXPECT_EQ(At(f, 100, 240) & 0xFFFFFFu, 0x404040u);
    // The last pixel of the grey square. Columns 99 and 140, just outside, must be black: a copy
    // shifted by a fraction of a pixel would smear the edge into them.
    EXPECT_EQ(At(f, 139, 259) & 0xFFFFFFu, 0x404040u);
    EXPECT_EQ(At(f, 99, 240) & 0xFFFFFFu, 0u);
    EXPECT_EQ(At(f, 140, 240) & 0xFFFFFFu, 0u);
    EXPECT_EQ(At(f, 120, 218) & 0xFFFFFFu, 0u);
    EXPECT_EQ(Log().find("dxerr:"), std::string::npos) << Log();
}

TEST_F(BloomGlTest, WithBloomOffNothingGlows)
{
    Start("Bloom=false\n");
    // Without the off-screen target DrawSquares still has to work: its scope succeeds and the
    // squares reach the back buffer unchanged.
    ASSERT_FALSE(GetScreenEffects().HasTarget());
    const std::vector<DWORD> f = DrawSquares(D());
    EXPECT_EQ(At(f, 320, 240) & 0xFFFFFFu, 0xFFFFFFu);
    EXPECT_EQ(At(f, 343, 240) & 0xFFFFFFu, 0u);
    EXPECT_EQ(At(f, 340, 240) & 0xFFFFFFu, 0u);
    EXPECT_EQ(At(f, 100, 240) & 0xFFFFFFu, 0x404040u);
}

TEST_F(BloomGlTest, TheKernelIsFourHalfTexelShiftedQuads)
{
    Start();
    const std::vector<bren::QuadVertex>& k = GetBloomFilter().Kernel();
    ASSERT_EQ(k.size(), 24u);
    // Half a texel is 1/256, which a float holds exactly, as it does the sums below; hence the
    // comparisons with EXPECT_EQ.
    const float h = 0.5f / 128.0f;
    const float shifts[4][2] = {{-h, -h}, {h, -h}, {-h, h}, {h, h}};
    // Position x, y and texture u, v of two triangles that share the diagonal from top right to
    // bottom left.
    const float corners[6][4] = {{0, 0, 0, 0}, {128, 0, 1, 0}, {0, 128, 0, 1},
                                 {128, 0, 1, 0}, {128, 128, 1, 1}, {0, 128, 0, 1}};
    for (int tap = 0; tap < 4; ++tap)
        for (int i = 0; i < 6; ++i) {
            const bren::QuadVertex& v = k[std::size_t(tap * 6 + i)];
            // Direct3D 8 has pixel centres at whole coordinates, so the half pixel lines them up
            // with texel centres. Pixel 0 then samples u = 0.5 / 128, and a tap's shift moves that
            // to a texel border, 0 or 1 / 128.
            EXPECT_EQ(v.x, corners[i][0] - 0.5f) << tap << "," << i;
            EXPECT_EQ(v.y, corners[i][1] - 0.5f) << tap << "," << i;
            EXPECT_EQ(v.u, corners[i][2] + shifts[tap][0]) << tap << "," << i;
            EXPECT_EQ(v.v, corners[i][3] + shifts[tap][1]) << tap << "," << i;
            EXPECT_EQ(v.z, 1.0f);
            EXPECT_EQ(v.rhw, 1.0f);
            EXPECT_EQ(v.diffuse, 0xFF3F3F3Fu);
        }
}

} // namespace
