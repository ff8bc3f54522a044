/*
 * Draws with screen quads, render modes, render targets and viewport scopes on a started device,
 * then compares pixels of the 640 x 480 back buffer with values worked out by hand. Each test
 * calls StartGl first, clears, and draws inside a CSceneScope or CRenderTargetScope. The scope
 * closes before the frame is read back or the target is sampled. Device states outlive a scope, so
 * a draw sees whatever the calls before it left set. Alpha in the frame is ignored or forced to
 * 0xFF, and only colour is judged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "framework/gfx/render_mode.h"
#include "framework/gfx/render_scope.h"
#include "framework/gfx/render_target.h"
#include "framework/gfx/screen_quad.h"
#include "framework/gfx/state_block.h"
#include "platform/testing/test_facilities.h"
#include "tests/framework/gfx/gfx_fixture.h"
#include "tests/support/pixel_readback.h"

// Pixel tests of the screen-space helpers on the OpenGL backend (offscreen video driver).
// THV_TEST_PNG_DIR=<folder> makes each test also write its frame as <test name>.png there.

namespace {

using namespace bren;

// Channels run from 0 to 255 but stay fractional, so a blend formula is rounded once, in
// ExpectColour.
struct Rgb {
    double r, g, b;
};

class RenderPixelTest : public gfxtest::GfxTest {
protected:
    void SetUp() override
    {
        GfxTest::SetUp();
        // These hooks are in place before a test can call StartGl, so the device starts with them
        // set.
        CD3D8::Extensions().makeStateBlocks = MakeFrameworkStateBlocks;
        CD3D8::Extensions().restoreInitialState = RestoreInitialState;
        CD3D8::Extensions().clearRenderToSurfaceCache = ClearRenderToSurfaceCache;
        CD3D8::Extensions().initSpriteSystem = InitRenderModes;
    }

    // The qualified call reaches the base version, which this method hides. device_ stays null
    // until it has succeeded.
    void StartGl()
    {
        ASSERT_TRUE(GfxTest::StartGl()) << Log();
        device_ = CD3D8::GetInstance().GetDevice();
    }

    // Screen-space states; untextured quads take colour and alpha from the vertices.
    void ScreenStates(bool textured)
    {
        ASSERT_EQ(CRenderStateBlock().Apply(), D3D_OK);
        // SELECTARG2 passes on the second argument, the vertex colour, and ignores the texture.
        // MODULATE multiplies the two, so a white vertex colour leaves the texture as it is.
        const DWORD arg = textured ? D3DTOP_MODULATE : D3DTOP_SELECTARG2;
        device_->SetTextureStageState(0, D3DTSS_COLOROP, arg);
        device_->SetTextureStageState(0, D3DTSS_ALPHAOP, arg);
        device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        device_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    }

    void Rect(float x, float y, float w, float h, D3DCOLOR colour)
    {
        CScreenQuad quad;
        quad.SetRect(x, y, w, h);
        quad.SetColor(colour);
        EXPECT_EQ(quad.Draw(), D3D_OK);
    }

    // The back buffer as 0xAARRGGBB rows.
    std::vector<DWORD> Frame() { return thvtest::ReadBackBuffer(device_); }
    // Reads back the whole frame for one pixel, so tests that look at many points call Frame once
    // and index it as y * 640 + x.
    DWORD Pixel(UINT x, UINT y) { return Frame()[y * 640 + x]; }

    void DumpFrame() { thvtest::DumpFrameIfAsked(Frame()); }

    // Allows a difference of 1 per channel, since the device may round a blend differently; the
    // alpha byte is not compared.
    static void ExpectColour(DWORD pixel, Rgb want, const std::string& what)
    {
        const double got[3] = {double((pixel >> 16) & 0xFF), double((pixel >> 8) & 0xFF), double(pixel & 0xFF)};
        const double w[3] = {want.r, want.g, want.b};
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(got[c], std::round(w[c]), 1.0) << what << " channel " << c;
    }

    IDirect3DDevice8* device_ = nullptr;
};

TEST_F(RenderPixelTest, EachModeBlendsByItsFormula)
{
    StartGl();
    CD3D8& d3d = CD3D8::GetInstance();
    const Rgb dst{0x40, 0x80, 0xC0};
    const double sa = 0x80;
    const Rgb src{0xC0, 0x40, 0x20};
    d3d.Clear(0xFF4080C0u, D3DCLEAR_TARGET, 1.0f, 0, 0, nullptr);
    auto f = [](double v) { return v / 255.0; };
    auto each = [&](auto op) { return Rgb{op(src.r, dst.r), op(src.g, dst.g), op(src.b, dst.b)}; };
    // The index is the mode number, and all but mode 0 mix source s with destination d. For red, s
    // is 192, d is 64 and the source alpha 128: mode 1 gives 96.4 + 31.9, so 128; mode 2 gives 48;
    // mode 3 reaches 256 and is capped at 255; mode 4 gives 16 and mode 5 gives 144.
    const Rgb expected[kRenderModeCount] = {
        src,
        each([&](double s, double d) { return s * f(sa) + d * (1 - f(sa)); }),
        each([&](double s, double d) { return d * f(s); }),
        each([&](double s, double d) { return std::min(255.0, s + d); }),
        each([&](double s, double d) { return d * (1 - f(s)); }),
        each([&](double s, double d) { return s * (1 - f(d)); }),
    };
    {
        CSceneScope scene;
        ASSERT_TRUE(scene.Succeeded());
        ScreenStates(false);
        for (int mode = 0; mode < kRenderModeCount; ++mode) {
            ASSERT_EQ(SetRenderMode(mode), D3D_OK);
            // Rectangles are 80 wide at steps of 100, so 20 untouched columns lie between
            // neighbours for the outside checks; mode 5 covers x 520 to 599.
            Rect(20.0f + 100.0f * float(mode), 40, 80, 60, 0x80C04020u);
        }
    }
    const std::vector<DWORD> frame = Frame();
    for (int mode = 0; mode < kRenderModeCount; ++mode) {
        const UINT left = 20 + 100 * UINT(mode);
        // Corners and centre of the rectangle, and the pixels just outside it.
        for (auto [x, y] : {std::pair{left, 40u}, {left + 79, 99u}, {left + 40, 70u}})
            ExpectColour(frame[y * 640 + x], expected[mode], "mode " + std::to_string(mode));
        for (auto [x, y] : {std::pair{left - 1, 40u}, {left + 80, 99u}, {left, 39u}, {left, 100u}})
            ExpectColour(frame[y * 640 + x], dst, "outside mode " + std::to_string(mode));
    }
    DumpFrame();
}

TEST_F(RenderPixelTest, RenderTargetTextureIsDrawnIntoThenComposited)
{
    StartGl();
    CD3D8& d3d = CD3D8::GetInstance();
    CRenderTargetTexture target(64, 64, D3DFMT_X8R8G8B8, D3DFMT_D16);
    ASSERT_TRUE(target.IsValid()) << Log();
    // Clears the whole target to bottom and draws top over its upper 32 rows. The scope ends with
    // the lambda, before composite samples the target.
    auto drawTarget = [&](D3DCOLOR top, D3DCOLOR bottom) {
        CRenderTargetScope scope(target, nullptr);
        ASSERT_TRUE(scope.Succeeded());
        d3d.Clear(bottom, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 1.0f, 0, 0, nullptr);
        ScreenStates(false);
        SetRenderMode(0);
        Rect(0, 0, 64, 32, top);
    };
    auto composite = [&] {
        d3d.Clear(0xFF000000u, D3DCLEAR_TARGET, 1.0f, 0, 0, nullptr);
        CSceneScope scene;
        ASSERT_TRUE(scene.Succeeded());
        ScreenStates(true);
        SetRenderMode(0);
        device_->SetTexture(0, target.GetTexture()->Get());
        CScreenQuad quad;
        // The quad is as large as the target, so texels map to pixels one to one. It gets no
        // colour, and the exact comparison holds only if its default is white.
        quad.SetRect(100, 100, 64, 64);
        EXPECT_EQ(quad.Draw(), D3D_OK);
        // The target must not stay bound as a texture, because the next drawTarget renders into
        // it.
        device_->SetTexture(0, nullptr);
    };
    auto check = [&](DWORD top, DWORD bottom) {
        const std::vector<DWORD> frame = Frame();
        auto at = [&](UINT x, UINT y) { return frame[y * 640 + x] | 0xFF000000u; };
        // The quad covers 100 to 163 both ways and changes colour between rows 131 and 132; the
        // black points lie one pixel outside it.
        EXPECT_EQ(at(100, 100), top);
        EXPECT_EQ(at(163, 131), top);
        EXPECT_EQ(at(100, 132), bottom);
        EXPECT_EQ(at(163, 163), bottom);
        EXPECT_EQ(at(99, 100), 0xFF000000u);
        EXPECT_EQ(at(164, 163), 0xFF000000u);
        EXPECT_EQ(at(100, 164), 0xFF000000u);
    };
    drawTarget(0xFF00FF00u, 0xFFFF0000u);
    composite();
    check(0xFF00FF00u, 0xFFFF0000u);
    DumpFrame();

    // After a device reset the blocks, the modes and the target come back, and drawing goes on.
    device_->SimulateLoss();
    // Recovery takes two calls: the first still reports the loss, and only the second brings the
    // device back.
    EXPECT_EQ(d3d.RecoverDevice(), D3DERR_DEVICELOST);
    ASSERT_EQ(d3d.RecoverDevice(), D3D_OK) << Log();
    EXPECT_TRUE(CRenderStateBlock().IsValid());
    EXPECT_TRUE(CAddModeBlock().IsValid());
    // Colours differ from the first round, so contents left over from before the reset would not
    // pass.
    drawTarget(0xFF0000FFu, 0xFFFFFF00u);
    composite();
    check(0xFF0000FFu, 0xFFFFFF00u);
    {
        CSceneScope scene;
        ScreenStates(false);
        ASSERT_EQ(SetRenderMode(3), D3D_OK);
        // Mode 3 adds, so two quads of 0x20 on the black left by composite make 0x40; the place
        // lies clear of the composited square.
        Rect(300, 300, 10, 10, 0xFF202020u);
        Rect(300, 300, 10, 10, 0xFF202020u);
    }
    EXPECT_EQ(Pixel(305, 305) | 0xFF000000u, 0xFF404040u);
}

// A texture target of the scene target's size laid over the whole back buffer, texel for pixel:
// white and unblended it reads back as the texture itself, whatever path the device takes;
// anything else about the draw still shades, shifts or blends.
TEST_F(RenderPixelTest, AWholeScreenQuadTexelForPixelShowsTheTextureExactly)
{
    StartGl();
    CD3D8& d3d = CD3D8::GetInstance();
    CRenderTargetTexture scene(1024, 512, D3DFMT_X8R8G8B8, D3DFMT_D16);
    ASSERT_TRUE(scene.IsValid()) << Log();
    // Cells of 16 x 16 pixels, each a colour of its own.
    auto texel = [](UINT x, UINT y) -> DWORD {
        const UINT i = x / 16, j = y / 16;
        // Cell i = 1, j = 0 gives red 53, green 7 and blue 7, so 0xFF350707. Neighbouring cells
        // differ, which makes a shift visible at cell borders.
        return 0xFF000000u | ((i * 13 + 40) % 256) << 16 | ((j * 29 + 7) % 256) << 8 | ((i + j) * 7 % 256);
    };
    {
        CRenderTargetScope scope(scene, nullptr);
        ASSERT_TRUE(scope.Succeeded());
        for (UINT j = 0; j < 512 / 16; ++j)
            for (UINT i = 0; i < 1024 / 16; ++i) {
                const RECT cell{LONG(i * 16), LONG(j * 16), LONG(i * 16 + 16), LONG(j * 16 + 16)};
                device_->Clear(1, &cell, D3DCLEAR_TARGET, texel(i * 16, j * 16), 1.0f, 0);
            }
    }
    const float u = 640.0f / 1024.0f, v = 480.0f / 512.0f;
    // expect receives the texel under the pixel and the one to its right. At x = 639 that
    // neighbour is texel 640, still inside the 1024-wide texture.
    const struct {
        const char* what;
        D3DCOLOR colour;
        float shiftU; // texels
        bool add;     // blended onto a grey back buffer
        DWORD (*expect)(DWORD texel, DWORD right);
    } cases[] = {
        {"copy", 0xFFFFFFFFu, 0, false, [](DWORD t, DWORD) { return t; }},
        {"halved", 0xFF808080u, 0, false,
         [](DWORD t, DWORD) {
             DWORD r = 0xFF000000u;
             // Adding 127 before dividing by 255 rounds to nearest: a channel of 53 becomes 6911 /
             // 255, so 27, where the exact value is 26.6.
             for (int c = 0; c < 24; c += 8)
                 r |= DWORD((((t >> c) & 0xFF) * 0x80 + 127) / 255) << c;
             return r;
         }},
        {"one texel to the left", 0xFFFFFFFFu, 1, false, [](DWORD, DWORD right) { return right; }},
        {"added", 0xFFFFFFFFu, 0, true,
         [](DWORD t, DWORD) {
             DWORD r = 0xFF000000u;
             for (int c = 0; c < 24; c += 8)
                 r |= std::min<DWORD>(((t >> c) & 0xFF) + 0x20, 0xFF) << c;
             return r;
         }},
    };
    for (const auto& c : cases) {
        d3d.Clear(c.add ? 0xFF202020u : 0xFF000000u, D3DCLEAR_TARGET, 1.0f, 0, 0, nullptr);
        {
            CSceneScope sceneScope;
            ASSERT_TRUE(sceneScope.Succeeded());
            ScreenStates(true);
            if (c.add) {
                device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
                device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
                device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
            } else {
                device_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
            }
            device_->SetTexture(0, scene.GetTexture()->Get());
            CScreenQuad quad;
            quad.SetRect(0, 0, 640, 480);
            quad.SetColor(c.colour);
            // One texel is 1/1024 of the texture, and adding it to both u edges makes each pixel
            // show its right neighbour without changing the scale.
            const float du = c.shiftU / 1024.0f;
            quad.SetTexCoords(du, 0, u + du, v);
            EXPECT_EQ(quad.Draw(), D3D_OK);
            device_->SetTexture(0, nullptr);
        }
        const std::vector<DWORD> frame = Frame();
        int wrong = 0;
        for (UINT y = 0; y < 480; ++y)
            for (UINT x = 0; x < 640; ++x) {
                const DWORD want = c.expect(texel(x, y), texel(x + 1, y));
                const DWORD got = frame[y * 640 + x] | 0xFF000000u;
                // The counter moves only on a mismatch, so the first three are described and the
                // rest are merely counted for the check below.
                if (got != want && wrong++ < 3)
                    ADD_FAILURE() << c.what << " at " << x << "," << y << ": " << std::hex << got << " not " << want;
            }
        EXPECT_EQ(wrong, 0) << c.what;
    }
    DumpFrame();
}

// Draws of one colour over the whole viewport, and draws that leave every pixel as it was, show
// exactly what drawing them would; a target sampled afterwards shows what it holds now, after
// draws, copies and clears of part of it, whatever the device knows of it from its last clear.
TEST_F(RenderPixelTest, DrawsOfOneColourAndTargetsOfOneColourShowWhatTheyHold)
{
    StartGl();
    CD3D8& d3d = CD3D8::GetInstance();
    CRenderTargetTexture source(64, 64, D3DFMT_X8R8G8B8, D3DFMT_D16);
    ASSERT_TRUE(source.IsValid()) << Log();
    const DWORD red = 0xFFC02010u, blue = 0xFF2040C0u, white = 0xFFFFFFFFu, grey = 0xFF404040u;
    struct Sample {
        UINT x, y;
        DWORD want;
    };
    // The 64 x 64 source is stretched over 640 x 480, so a texel covers 10 pixels across and 7.5
    // down. The 16-texel corner therefore fills 160 x 120 pixels, the 32-texel viewport 320 x 240,
    // and the rectangle from texel 48 starts at pixel 480, 360. The samples keep away from those
    // borders, where filtering could mix colours.
    const struct {
        const char* what;
        // Fills the source (its viewport the whole of it) before it is laid over the back buffer.
        std::function<void()> prepare;
        DWORD diffuse;  // of the full-screen quad that samples it
        // SUBTRACT takes the diffuse colour from the texture: 0x80A0C0 less 0x404040 gives
        // 0x406080.
        DWORD colourOp; // stage 0, texture and diffuse
        std::vector<Sample> samples;
    } cases[] = {
        {"a clear", [&] { d3d.Clear(blue, D3DCLEAR_TARGET, 1.0f, 0, 0, nullptr); },
         white, D3DTOP_MODULATE, {{5, 5, blue}, {320, 240, blue}, {634, 474, blue}}},
        {"a clear, then a drawn corner",
         [&] {
             d3d.Clear(blue, D3DCLEAR_TARGET, 1.0f, 0, 0, nullptr);
             ScreenStates(false);
             SetRenderMode(0);
             Rect(0, 0, 16, 16, white);
         },
         white, D3DTOP_MODULATE, {{40, 40, white}, {320, 240, blue}, {634, 474, blue}}},
        {"a clear, then an opaque quad over it all",
         [&] {
             d3d.Clear(blue, D3DCLEAR_TARGET, 1.0f, 0, 0, nullptr);
             ScreenStates(false);
             SetRenderMode(0);
             Rect(0, 0, 64, 64, red);
             Rect(0, 0, 64, 64, 0x00FFFFFFu); // clear: changes nothing
         },
         white, D3DTOP_MODULATE, {{5, 5, red}, {320, 240, red}, {634, 474, red}}},
        {"a clear of the whole, then of a viewport's part",
         [&] {
             d3d.Clear(red, D3DCLEAR_TARGET, 1.0f, 0, 0, nullptr);
             // The viewport limits the second clear to the upper left quarter and is put back when
             // the lambda returns, while the target is still current.
             CViewportScope scope(0, 0, 32, 32, 0.0f, 1.0f);
             d3d.Clear(blue, D3DCLEAR_TARGET, 1.0f, 0, 0, nullptr);
         },
         white, D3DTOP_MODULATE, {{100, 100, blue}, {500, 400, red}, {100, 400, red}}},
        {"a clear, then a rectangle of another clear",
         [&] {
             d3d.Clear(blue, D3DCLEAR_TARGET, 1.0f, 0, 0, nullptr);
             const RECT corner{48, 48, 64, 64};
             device_->Clear(1, &corner, D3DCLEAR_TARGET, red, 1.0f, 0);
         },
         white, D3DTOP_MODULATE, {{100, 100, blue}, {634, 474, red}}},
        {"a clear, less a threshold", [&] { d3d.Clear(0xFF80A0C0u, D3DCLEAR_TARGET, 1.0f, 0, 0, nullptr); },
         0xFF404040u, D3DTOP_SUBTRACT, {{5, 5, 0xFF406080u}, {634, 474, 0xFF406080u}}},
    };
    for (const auto& c : cases) {
        {
            CRenderTargetScope scope(source, nullptr);
            ASSERT_TRUE(scope.Succeeded());
            c.prepare();
        }
        // No sample expects this grey, so a quad that draws nothing cannot pass.
        d3d.Clear(grey, D3DCLEAR_TARGET, 1.0f, 0, 0, nullptr);
        {
            CSceneScope scene;
            ASSERT_TRUE(scene.Succeeded());
            ScreenStates(true);
            SetRenderMode(0);
            // Has to follow ScreenStates, which sets this same state to MODULATE.
            device_->SetTextureStageState(0, D3DTSS_COLOROP, c.colourOp);
            device_->SetTexture(0, source.GetTexture()->Get());
            CScreenQuad quad;
            quad.SetRect(0, 0, 640, 480);
            quad.SetColor(c.diffuse);
            EXPECT_EQ(quad.Draw(), D3D_OK);
            device_->SetTexture(0, nullptr);
        }
        const std::vector<DWORD> frame = Frame();
        for (const Sample& s : c.samples)
            EXPECT_EQ(frame[s.y * 640 + s.x] | 0xFF000000u, s.want)
                << c.what << " at " << s.x << "," << s.y << std::hex << ": " << frame[s.y * 640 + s.x];
    }
    DumpFrame();
}

// Two triangles of one rectangle that give a shared corner other texture coordinates each sample
// what their own coordinates reach: the first reaches past the part of one colour.
TEST_F(RenderPixelTest, TrianglesSharingACornerSampleTheirOwnCoordinates)
{
    StartGl();
    CD3D8& d3d = CD3D8::GetInstance();
    CRenderTargetTexture source(64, 64, D3DFMT_X8R8G8B8, D3DFMT_D16);
    ASSERT_TRUE(source.IsValid()) << Log();
    const DWORD red = 0xFFC02010u, blue = 0xFF2040C0u;
    {
        CRenderTargetScope scope(source, nullptr);
        ASSERT_TRUE(scope.Succeeded());
        d3d.Clear(red, D3DCLEAR_TARGET, 1.0f, 0, 0, nullptr);
        // Declared after scope and so destroyed first: the viewport is put back before the render
        // target is.
        CViewportScope part(0, 0, 32, 32, 0.0f, 1.0f);
        d3d.Clear(blue, D3DCLEAR_TARGET, 1.0f, 0, 0, nullptr);
    }
    // The field order must match the vertex format given to SetVertexShader: position with rhw,
    // diffuse, one pair of texture coordinates, 28 bytes in all.
    struct Vertex {
        float x, y, z, rhw;
        DWORD diffuse;
        float u, v;
    };
    // Direct3D 8 puts pixel centres at whole coordinates, so edges at -0.5 and 639.5 cover columns
    // 0 to 639 exactly. Texture coordinates below 0.5 lie in the blue quarter: in is texel 16, out
    // about texel 57.
    const float l = -0.5f, t = -0.5f, r = 639.5f, b = 479.5f, in = 0.25f, out = 0.9f;
    // The upper left triangle reaches the red part at its right and bottom corners; the lower
    // right one samples the blue part only, at the same corners.
    const Vertex quad[6] = {{l, t, 0, 1, 0xFFFFFFFFu, in, in},   {r, t, 0, 1, 0xFFFFFFFFu, out, out},
                            {l, b, 0, 1, 0xFFFFFFFFu, out, out}, {r, t, 0, 1, 0xFFFFFFFFu, in, in},
                            {r, b, 0, 1, 0xFFFFFFFFu, in, in},   {l, b, 0, 1, 0xFFFFFFFFu, in, in}};
    d3d.Clear(0xFF404040u, D3DCLEAR_TARGET, 1.0f, 0, 0, nullptr);
    {
        CSceneScope scene;
        ASSERT_TRUE(scene.Succeeded());
        ScreenStates(true);
        SetRenderMode(0);
        device_->SetTexture(0, source.GetTexture()->Get());
        device_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad, sizeof(Vertex)), D3D_OK);
        device_->SetTexture(0, nullptr);
    }
    // Both coordinates grow from 0.25 towards 0.9 along the top and left edges of the first
    // triangle. At x = 600 they are about 0.86, well into red, while at pixel 1, 1 they are still
    // near 0.25 and blue. The second triangle has 0.25 at all corners, so it is blue throughout.
    EXPECT_EQ(Pixel(600, 1) | 0xFF000000u, red);
    EXPECT_EQ(Pixel(1, 440) | 0xFF000000u, red);
    EXPECT_EQ(Pixel(638, 478) | 0xFF000000u, blue);
    EXPECT_EQ(Pixel(1, 1) | 0xFF000000u, blue);
    DumpFrame();
}

TEST_F(RenderPixelTest, ViewportScopeLimitsDrawingAndPutsThePreviousViewportBack)
{
    StartGl();
    CD3D8& d3d = CD3D8::GetInstance();
    d3d.Clear(0xFF000000u, D3DCLEAR_TARGET, 1.0f, 0, 0, nullptr);
    {
        CSceneScope scene;
        ScreenStates(false);
        SetRenderMode(0);
        // Covers x 200 to 249 and y 100 to 139. It is declared after scene, so the old viewport
        // returns before the scene ends.
        CViewportScope scope(200, 100, 50, 40, 0.0f, 1.0f);
        ASSERT_TRUE(scope.Succeeded());
        // Black just outside the area later shows that this clear was limited to the viewport as
        // well as the draw after it.
        d3d.Clear(0xFF0000FFu, D3DCLEAR_TARGET, 1.0f, 0, 0, nullptr);
        // Pre-transformed positions stay in screen pixels; the viewport clips them.
        Rect(0, 0, 640, 480, 0xFFFF0000u);
    }
    D3DVIEWPORT8 vp{};
    ASSERT_EQ(device_->GetViewport(&vp), D3D_OK);
    EXPECT_EQ(vp.X, 0u);
    EXPECT_EQ(vp.Width, 640u);
    EXPECT_EQ(vp.Height, 480u);
    const std::vector<DWORD> frame = Frame();
    auto at = [&](UINT x, UINT y) { return frame[y * 640 + x] | 0xFF000000u; };
    EXPECT_EQ(at(200, 100), 0xFFFF0000u);
    EXPECT_EQ(at(249, 139), 0xFFFF0000u);
    EXPECT_EQ(at(199, 100), 0xFF000000u);
    EXPECT_EQ(at(250, 139), 0xFF000000u);
    EXPECT_EQ(at(249, 140), 0xFF000000u);
    {
        CSceneScope scene;
        // Sets no states, so it draws with those left by the first scene; only the viewport has
        // changed, and green in both far corners shows that it is whole again.
        Rect(0, 0, 640, 480, 0xFF00FF00u);
    }
    EXPECT_EQ(Pixel(0, 0) | 0xFF000000u, 0xFF00FF00u);
    EXPECT_EQ(Pixel(639, 479) | 0xFF000000u, 0xFF00FF00u);
}

} // namespace
