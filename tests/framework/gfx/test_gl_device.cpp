/*
 * Draws small scenes through the Direct3D 8 interface and compares pixels read back with values
 * worked out by hand. Most of the tests start the device through the shared CD3D8 singleton with
 * settings written to the fixture's directory, then clear, draw and read the back buffer. The
 * pixel reader needs a lockable back buffer, so a test that starts from other settings copies the
 * picture to a texture first. Presenting is checked separately, by reading the window's own
 * framebuffer. The last test builds window and device by hand, without the fixture, because the
 * order of destruction is what it looks at.
 */
#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/d3d_copy.h"
#include "framework/gfx/dynamic_buffer.h"
#include "platform/d3d8/d3d8_base.h"
#include "platform/window/window.h"
#include "tests/framework/gfx/gfx_fixture.h"
#include "tests/support/pixel_readback.h"

namespace {

using namespace bren;

// The OpenGL backend under the offscreen video driver: real pixels, read back.
class GlDeviceTest : public gfxtest::GfxTest {
protected:
    // Must run before anything that uses device_, which is null until then. The ASSERT macro
    // returns from the function it stands in, which is why this helper returns void.
    void StartGl()
    {
        // BackBufferLockEnable=1 is what lets Pixel lock the back buffer. The size of 640 by 480
        // is built into the coordinates and buffer sizes of the tests below.
        WriteSettings("[CurrentSetting]\nScreenWidth=640\nScreenHeight=480\n"
                      "BitDepth=32\nWindowed=1\nMinFilter=D3DTEXF_POINT\n"
                      "[DepthStencilFormat]\nFormat00=D3DFMT_D24S8\nFormat01=D3DFMT_D16\n"
                      "[DeviceBehavior]\nBackBufferLockEnable=1\n");
        builder_ = new CSettingDeviceBuilder(nullptr, "setting.ini");
        ASSERT_TRUE(CD3D8::GetInstance().Initialize(ref_object<DeviceBuilder>(builder_), D3D_SDK_VERSION)) << Log();
        device_ = CD3D8::GetInstance().GetDevice();
    }

    // The back buffer's pixel as 0xAARRGGBB.
    DWORD Pixel(UINT x, UINT y)
    {
        // GetBackBuffer hands out a counted reference, so each call here must end in a Release; a
        // reference kept by mistake would still be held when the device is reset or torn down.
        IDirect3DSurface8* back = nullptr;
        EXPECT_EQ(device_->GetBackBuffer(0, 0, &back), D3D_OK);
        D3DLOCKED_RECT r;
        EXPECT_EQ(back->LockRect(&r, nullptr, D3DLOCK_READONLY), D3D_OK);
        DWORD v;
        // Pitch is in bytes and may be larger than the width times 4, so rows are stepped by Pitch
        // and only the column by the pixel size.
        std::memcpy(&v, static_cast<BYTE*>(r.pBits) + y * UINT(r.Pitch) + x * 4, 4);
        back->UnlockRect();
        back->Release();
        return v;
    }

    // Fills the pixels from x0, y0 up to but not including x1, y1. A quad of 0, 0, 32, 24 covers
    // columns 0 to 31 and rows 0 to 23. The render and stage states are left as the caller set
    // them; only the vertex format is set here.
    void Quad(float x0, float y0, float x1, float y1, D3DCOLOR colour, float z = 0.5f)
    {
        QuadVertex v[4];
        InitQuadVertices(v, 4);
        // Corner order for a strip: top left, top right, bottom left, bottom right. The first
        // three make one triangle and the last three the other.
        const float xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
        for (int i = 0; i < 4; ++i) {
            // Direct3D 8 puts pixel centres on whole coordinates, so an edge at 32 would run
            // through the centre of pixel 32. Moved back by half a pixel it lies between pixels 31
            // and 32, and coverage no longer hangs on the rule for ties.
            v[i].x = xs[i] - 0.5f;
            v[i].y = ys[i] - 0.5f;
            v[i].z = z;
            v[i].diffuse = colour;
        }
        // The same format code that the vertex buffer of QuadVertex records is created with
        // further down; it must match that struct's layout, since the draw passes only the stride.
        device_->SetVertexShader(0x144);
        EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(QuadVertex)), D3D_OK);
    }

    // Borrowed from the singleton without a reference of its own, so it is not released here.
    IDirect3DDevice8* device_ = nullptr;
};

TEST_F(GlDeviceTest, SampleSettingsStartTheDevice)
{
    // Uses the settings file kept in the source tree instead of the text StartGl writes, so a
    // change to that file can fail the checks on size, depth format and filter below.
    std::filesystem::copy_file(thvtest::SourceDir() / "media" / "root" / "setting.ini", dir_.path() / "setting.ini");
    builder_ = new CSettingDeviceBuilder(nullptr, "setting.ini");
    CD3D8& d3d = CD3D8::GetInstance();
    ASSERT_TRUE(d3d.Initialize(ref_object<DeviceBuilder>(builder_), D3D_SDK_VERSION)) << Log();
    EXPECT_TRUE(d3d.IsWindowed());
    EXPECT_EQ(d3d.GetBackBufferWidth(), 640u);
    EXPECT_EQ(d3d.builder->presentParameters.AutoDepthStencilFormat, D3DFMT_D24S8);
    EXPECT_EQ(d3d.builder->GetMagFilter(), D3DTEXF_LINEAR);
    // With nothing lost, recovery has to be a plain success.
    ASSERT_EQ(d3d.RecoverDevice(), D3D_OK);
    ASSERT_EQ(d3d.Clear(0xFF20A040u, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 1.0f, 0, 0, nullptr), D3D_OK);
    // The back buffer is not lockable here: copy it into a render-target texture and read that.
    IDirect3DDevice8* device = d3d.GetDevice();
    IDirect3DSurface8* back = nullptr;
    device->GetBackBuffer(0, 0, &back);
    ref_object<CTexture> copy = CreateTextureResource(640, 480, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, 1,
                                                      D3DUSAGE_RENDERTARGET);
    ASSERT_FALSE(copy.empty());
    ref_object<IDirect3DSurface8> target;
    ASSERT_EQ(copy->GetSurfaceLevel(0, target), D3D_OK);
    // A null rectangle list with a count of 0 copies the whole surface, so pixel positions are the
    // same in the texture as in the back buffer.
    ASSERT_EQ(device->CopyRects(back, nullptr, 0, target.get(), nullptr), D3D_OK);
    // The copy is done and the back buffer is not needed any more; the reference goes before the
    // frame is presented.
    back->Release();
    D3DLOCKED_RECT r;
    ASSERT_EQ(copy->LockRect(0, &r, nullptr, D3DLOCK_READONLY), D3D_OK);
    DWORD pixel = 0;
    // Reads the pixel at x 200, y 100: 100 rows of Pitch bytes, then 200 pixels of 4 bytes.
    std::memcpy(&pixel, static_cast<BYTE*>(r.pBits) + 100 * r.Pitch + 200 * 4, 4);
    copy->UnlockRect(0);
    EXPECT_EQ(pixel, 0xFF20A040u);
    EXPECT_EQ(d3d.Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST_F(GlDeviceTest, ClearedFrameReadsBackTheClearColour)
{
    StartGl();
    CD3D8& d3d = CD3D8::GetInstance();
    EXPECT_EQ(d3d.GetBackBufferWidth(), 640u);
    EXPECT_TRUE(d3d.builder->presentParameters.EnableAutoDepthStencil);
    EXPECT_EQ(d3d.Clear(0xFF336699u, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 1.0f, 0, 0, nullptr), D3D_OK);
    // The two opposite corners together show that the clear reached the full 640 by 480 area.
    EXPECT_EQ(Pixel(0, 0), 0xFF336699u);
    EXPECT_EQ(Pixel(639, 479), 0xFF336699u);
    // A clear is scissored to the viewport.
    D3DVIEWPORT8 vp{8, 4, 16, 8, 0.0f, 1.0f};
    // The viewport starts at 8, 4 and is 16 by 8, so it covers columns 8 to 23 and rows 4 to 11.
    // The four reads below sit just inside and just outside those limits.
    ASSERT_EQ(device_->SetViewport(&vp), D3D_OK);
    d3d.Clear(0xFFFF0000u, D3DCLEAR_TARGET, 1.0f, 0, 0, nullptr);
    EXPECT_EQ(Pixel(8, 4), 0xFFFF0000u);
    EXPECT_EQ(Pixel(23, 11), 0xFFFF0000u);
    EXPECT_EQ(Pixel(24, 11), 0xFF336699u);
    EXPECT_EQ(Pixel(7, 4), 0xFF336699u);
    // The frame-grab read gives the same rows without a lockable back buffer.
    std::vector<DWORD> frame(640 * 480);
    // The second argument is the byte distance between rows of the caller's buffer, here exactly
    // one row of 640 pixels.
    ASSERT_EQ(device_->ReadBackBuffer(frame.data(), 640 * 4), D3D_OK);
    EXPECT_EQ(frame[4 * 640 + 8], 0xFFFF0000u);
    EXPECT_EQ(frame[4 * 640 + 7], 0xFF336699u);
    // A row needs 640 * 4 = 2560 bytes, so a pitch of 100 would make the rows overlap and has to
    // be refused.
    EXPECT_EQ(device_->ReadBackBuffer(frame.data(), 100), D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d.Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

// The window after a present: its GL rows (counted from the bottom) as 0xAARRGGBB, top row first.
std::vector<DWORD> WindowPixels(int width, int height)
{
    using BindFramebufferFn = void (*)(GLenum, GLuint);
    using ReadPixelsFn = void (*)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*);
    // Framebuffer objects came after the base GL interface, so the entry points are looked up at
    // run time. This needs a current GL context, which the device has made by the time a test
    // calls in here.
    auto bind = reinterpret_cast<BindFramebufferFn>(SDL_GL_GetProcAddress("glBindFramebuffer"));
    auto read = reinterpret_cast<ReadPixelsFn>(SDL_GL_GetProcAddress("glReadPixels"));
    std::vector<DWORD> rows(std::size_t(width) * std::size_t(height));
    // Without the functions the result is all zeros, which the callers notice because they compare
    // it with colours that are not black.
    if (!bind || !read)
        return rows;
    // Framebuffer 0 is the window itself, not the device's back buffer. It stays bound on return,
    // so the device has to bind its own target again before it draws or reads.
    bind(GL_FRAMEBUFFER, 0);
    // On a little-endian machine the bytes blue, green, red, alpha read as one DWORD give
    // 0xAARRGGBB, the same form that Pixel returns.
    read(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
    std::vector<DWORD> topFirst(rows.size());
    // Turns the rows over: with a height of 480, output row 0 takes GL row 479 and output row 479
    // takes GL row 0.
    for (int y = 0; y < height; ++y)
        std::copy_n(rows.begin() + std::ptrdiff_t(height - 1 - y) * width, width,
                    topFirst.begin() + std::ptrdiff_t(y) * width);
    return topFirst;
}

TEST_F(GlDeviceTest, PresentShowsTheBackBufferInTheWindowTheRightWayUp)
{
    StartGl();
    CD3D8& d3d = CD3D8::GetInstance();
    int width = 0, height = 0;
    // The drawable must be exactly as large as the back buffer. Only then does each window pixel
    // stand for one back buffer pixel, so that the comparison below can be exact.
    SDL_GL_GetDrawableSize(SDL_GL_GetCurrentWindow(), &width, &height);
    ASSERT_EQ(width, 640);
    ASSERT_EQ(height, 480);
    // A frame that no flip or shift leaves alike: bands, a corner block and a blended quad.
    d3d.Clear(0xFF102030u, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 1.0f, 0, 0, nullptr);
    device_->BeginScene();
    device_->SetRenderState(D3DRS_ZENABLE, FALSE);
    // A single yellow pixel in the top left corner, with a red band right below it in rows 1 to 3.
    // A shift by one pixel in either direction changes what is read at the corner.
    Quad(0, 0, 1, 1, 0xFFFFFF00u);
    Quad(0, 1, 640, 4, 0xFFFF0000u);
    Quad(600, 400, 640, 480, 0xFF00FF00u);
    // Ten bars, each with its own colour. The bar at x 64 has index 1 and gets green 25 and blue
    // 20; the last, at x 576, has index 9 and gets 225 and 180. A mirrored picture would put them
    // in the wrong order.
    for (int x = 0; x < 640; x += 64)
        Quad(float(x), 100, float(x + 32), 380, 0xFF000000u | DWORD(x / 64 * 25) << 8 | DWORD(x / 64 * 20));
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Takes the alpha from the vertex colour alone, so that the 0x80 of the quad below is what the
    // blend uses.
    device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    device_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    // Lies across two of the bars and the gaps beside them, so the blend mixes with more than one
    // colour underneath.
    Quad(200, 200, 300, 260, 0x80FFFFFFu);
    device_->EndScene();
    std::vector<DWORD> frame(640 * 480);
    // Taken before the present, so that the comparison has the frame as it was drawn, whatever
    // presenting does to the back buffer.
    ASSERT_EQ(device_->ReadBackBuffer(frame.data(), 640 * 4), D3D_OK);
    ASSERT_EQ(d3d.Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

    const std::vector<DWORD> shown = WindowPixels(640, 480);
    int wrong = 0;
    // Compares colour only, as the window's alpha has no meaning here. The counter is raised only
    // for a pixel that differs, and only the first five are printed, so a wholly wrong frame does
    // not flood the log with 307200 messages.
    for (std::size_t i = 0; i < frame.size(); ++i)
        if ((shown[i] & 0xFFFFFFu) != (frame[i] & 0xFFFFFFu) && ++wrong <= 5)
            ADD_FAILURE() << "pixel " << i % 640 << "," << i / 640 << ": window " << std::hex << shown[i]
                          << ", back buffer " << frame[i];
    EXPECT_EQ(wrong, 0);
    // Fixed corner colours guard against two reads that agree but are both wrong, such as two
    // black frames or two frames turned the same way.
    EXPECT_EQ(shown[0] & 0xFFFFFFu, 0xFFFF00u);
    EXPECT_EQ(shown[479 * 640 + 639] & 0xFFFFFFu, 0x00FF00u);

    // Drawing goes on into the back buffer with its own state after the present.
    device_->BeginScene();
    // Blending was on when the frame was presented and is turned off only now. The blue quad has
    // to arrive in the back buffer although the window's framebuffer was the last one bound.
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    Quad(10, 10, 20, 20, 0xFF0000FFu);
    device_->EndScene();
    EXPECT_EQ(Pixel(15, 15), 0xFF0000FFu);
    // The yellow corner of the earlier frame is still there, so in this backend presenting leaves
    // the back buffer's contents in place.
    EXPECT_EQ(Pixel(0, 0), 0xFFFFFF00u);
}

// A window of another shape (full screen on a wide screen, a window the user resized) shows the
// whole 4:3 picture centred in it with black bars, never stretched.
TEST_F(GlDeviceTest, AWindowOfAnotherShapeShowsThePictureWithBlackBars)
{
    StartGl();
    CD3D8& d3d = CD3D8::GetInstance();
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    // The picture takes the largest 4:3 area that fits and the rest is split evenly. At 640 by 360
    // the height limits it: 360 * 4 / 3 = 480 wide, which leaves 160, so 80 on each side. At 400
    // by 480 the width limits it: 400 * 3 / 4 = 300 high, which leaves 90 above and below. The end
    // coordinates are exclusive.
    struct Case {
        int w, h;
        int x0, y0, x1, y1; // where the picture shows
    } cases[] = {
        {640, 360, 80, 0, 560, 360},  // 16:9: bars left and right
        {400, 480, 0, 90, 400, 390},  // taller: bars above and below
        {320, 240, 0, 0, 320, 240},   // 4:3: the whole window
    };
    for (const Case& c : cases) {
        SDL_SetWindowSize(window, c.w, c.h);
        int w = 0, h = 0;
        // Makes sure the new size has taken effect; otherwise the read would cover the wrong area
        // and the expected positions would mean nothing.
        SDL_GL_GetDrawableSize(window, &w, &h);
        ASSERT_EQ(w, c.w);
        ASSERT_EQ(h, c.h);
        // Each shape is presented twice, once with a frame that was only cleared and once with one
        // that was also drawn into. The bars must stay black and not take the clear colour in
        // either case.
        for (bool oneColour : {true, false}) {
            d3d.Clear(0xFF336699u, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 1.0f, 0, 0, nullptr);
            if (!oneColour) {
                device_->BeginScene();
                device_->SetRenderState(D3DRS_ZENABLE, FALSE);
                // Marks the picture's own corners. Even at 320 by 240, half size, the marks are
                // still 32 by 24 pixels, well beyond the points sampled below.
                Quad(0, 0, 64, 48, 0xFFFF0000u);
                Quad(576, 432, 640, 480, 0xFF00FF00u);
                device_->EndScene();
            }
            ASSERT_EQ(d3d.Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
            const std::vector<DWORD> shown = WindowPixels(c.w, c.h);
            // Captures the row width of this case by reference; the index is only valid for x
            // below c.w and y below c.h.
            auto at = [&](int x, int y) { return shown[std::size_t(y) * std::size_t(c.w) + std::size_t(x)] & 0xFFFFFFu; };
            const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h) + (oneColour ? " one colour" : "");
            EXPECT_EQ(at(c.w / 2, c.h / 2), 0x336699u) << what;
            if (c.x0 > 0) {
                EXPECT_EQ(at(c.x0 / 2, c.h / 2), 0u) << what << ": left bar";
                // The mirror image of the left sample. At 640 by 360 the left one is column 40 and
                // this one is 640 - 1 - 40 = 599, past the picture's end at 560.
                EXPECT_EQ(at(c.w - 1 - c.x0 / 2, c.h / 2), 0u) << what << ": right bar";
            }
            if (c.y0 > 0) {
                EXPECT_EQ(at(c.w / 2, c.y0 / 2), 0u) << what << ": top bar";
                EXPECT_EQ(at(c.w / 2, c.h - 1 - c.y0 / 2), 0u) << what << ": bottom bar";
            }
            if (!oneColour) {
                // Sampled two pixels inside the picture's edge, so that smoothing at the border of
                // the scaled picture does not matter. As x1 and y1 are exclusive, taking off 3
                // gives the same inset at the far corner.
                EXPECT_EQ(at(c.x0 + 2, c.y0 + 2), 0xFF0000u) << what << ": the picture's top left";
                EXPECT_EQ(at(c.x1 - 3, c.y1 - 3), 0x00FF00u) << what << ": the picture's bottom right";
                // Only the 640 by 360 shape is offered to the frame dump, and only with its corner
                // marks drawn.
                if (c.h == 360) {
                    std::vector<std::uint32_t> frame(shown.begin(), shown.end());
                    thvtest::DumpFrameIfAsked(frame, unsigned(c.w), unsigned(c.h));
                }
            }
        }
    }
    // Brings the window back to the size of the back buffer.
    SDL_SetWindowSize(window, 640, 480);
}

TEST_F(GlDeviceTest, AStageWithoutATextureSelectsItsArgumentExactly)
{
    StartGl();
    CD3D8& d3d = CD3D8::GetInstance();
    d3d.Clear(0xFF000000u, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 1.0f, 0, 0, nullptr);
    device_->BeginScene();
    device_->SetRenderState(D3DRS_ZENABLE, FALSE);
    // With no texture bound, a stage that reads the texture argument gets white, as the last case
    // expects.
    device_->SetTexture(0, nullptr);
    device_->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF8040C0u);
    // One stage setup, the vertex colour fed into it and the exact pixel it must give. The
    // comparison has no tolerance, so a colour that is off by one in a channel fails. The
    // complement case turns each channel into 255 minus itself: 0x33, 0x66, 0x99 become 0xCC,
    // 0x99, 0x66.
    struct Case {
        DWORD op, arg1, arg2, diffuse, expected;
    };
    const Case cases[] = {
        {D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0xFF336699u, 0xFF336699u},
        {D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0xFF010203u, 0xFF010203u},
        {D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0xFFFEFD80u, 0xFFFEFD80u},
        {D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_TEXTURE, 0xFF7F817Eu, 0xFF7F817Eu},
        {D3DTOP_SELECTARG1, D3DTA_DIFFUSE | D3DTA_COMPLEMENT, D3DTA_TEXTURE, 0xFF336699u, 0xFFCC9966u},
        {D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_DIFFUSE, 0xFF336699u, 0xFF8040C0u},
        {D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0xFF336699u, 0xFFFFFFFFu}, // the white texel
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        device_->SetTextureStageState(0, D3DTSS_COLOROP, c.op);
        device_->SetTextureStageState(0, D3DTSS_COLORARG1, c.arg1);
        device_->SetTextureStageState(0, D3DTSS_COLORARG2, c.arg2);
        // The alpha comes from the vertex in every case, so only the colour operation varies.
        device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
        device_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        // Every case gets its own square, 16 wide with a gap of 4. Case 3 fills columns 60 to 75
        // and is read at 68, so a draw that fails shows black and not the result of the case
        // before.
        const float x = float(i) * 20.0f;
        Quad(x, 0, x + 16, 16, c.diffuse);
        EXPECT_EQ(Pixel(UINT(x) + 8, 8), c.expected) << "case " << i;
    }
    device_->EndScene();
}

TEST_F(GlDeviceTest, ScreenSpaceQuadsTexturesAndBlending)
{
    StartGl();
    CD3D8& d3d = CD3D8::GetInstance();
    d3d.Clear(0xFF000000u, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 1.0f, 0, 0, nullptr);
    device_->BeginScene();
    device_->SetRenderState(D3DRS_ZENABLE, FALSE);
    Quad(0, 0, 32, 24, 0xFF00FF00u);
    // The four reads stand on both sides of the right and the bottom edge, and fix the exact
    // coverage that Quad counts on. They also come before EndScene, so the lock has to include
    // draws already issued.
    EXPECT_EQ(Pixel(0, 0), 0xFF00FF00u);
    EXPECT_EQ(Pixel(31, 23), 0xFF00FF00u);
    EXPECT_EQ(Pixel(32, 23), 0xFF000000u);
    EXPECT_EQ(Pixel(31, 24), 0xFF000000u);

    // Alpha blending: half of a white quad over black.
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    device_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    Quad(32, 24, 64, 48, 0x80FFFFFFu);
    const DWORD blended = Pixel(40, 30);
    // White at alpha 0x80 over black gives 255 * 128 / 255 = 128. The tolerance of 2 allows for
    // rounding in the blend.
    EXPECT_NEAR(double(blended & 0xFF), 128.0, 2.0);
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);

    // A 2x2 texture drawn over the whole target with point sampling: four quadrants.
    ref_object<CTexture> tex = CreateTextureResource(2, 2, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 1, 0);
    ASSERT_FALSE(tex.empty());
    D3DLOCKED_RECT r;
    ASSERT_EQ(tex->LockRect(0, &r, nullptr, 0), D3D_OK);
    const DWORD texels[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    // Copies one row of two texels, 8 bytes, at a time, because the locked rows may lie further
    // apart than 8 bytes.
    for (int y = 0; y < 2; ++y)
        std::memcpy(static_cast<BYTE*>(r.pBits) + y * r.Pitch, texels + y * 2, 8);
    ASSERT_EQ(tex->UnlockRect(0), D3D_OK);
    device_->SetTexture(0, tex->Get());
    // Each texel covers 32 by 24 pixels. The white vertex colour leaves the texels unchanged when
    // the stage multiplies the two, so the reads below give the texel colours themselves.
    Quad(0, 0, 64, 48, 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(5, 5), 0xFFFF0000u);
    EXPECT_EQ(Pixel(60, 5), 0xFF00FF00u);
    EXPECT_EQ(Pixel(5, 40), 0xFF0000FFu);
    EXPECT_EQ(Pixel(60, 40), 0xFFFFFFFFu);
    // Takes the texture off the stage before tex goes out of scope, so the device is not left
    // drawing with it.
    device_->SetTexture(0, nullptr);
    device_->EndScene();
}

TEST_F(GlDeviceTest, TransformedTriangleAndCulling)
{
    StartGl();
    CD3D8& d3d = CD3D8::GetInstance();
    d3d.Clear(0xFF000000u, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 1.0f, 0, 0, nullptr);
    struct V {
        float x, y, z;
        D3DCOLOR c;
    };
    // Identity matrices: clip space is the vertex. Clockwise on screen (y up in clip space).
    const V cw[3] = {{-1, 1, 0.5f, 0xFFFF00FFu}, {1, 1, 0.5f, 0xFFFF00FFu}, {-1, -1, 0.5f, 0xFFFF00FFu}};
    // Lighting is on by default in Direct3D 8; these vertices have no normals, and their own
    // colour is what the test wants to see.
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    device_->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    // The triangle covers the upper left half of the screen, with its long side running from the
    // top right corner to the bottom left.
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, cw, sizeof(V)), D3D_OK);
    EXPECT_EQ(Pixel(2, 2), 0xFFFF00FFu);   // top left is inside
    EXPECT_EQ(Pixel(637, 477), 0xFF000000u); // bottom right is not
    // Counter-clockwise faces are culled by default.
    const V ccw[3] = {cw[0], cw[2], cw[1]};
    // Without this clear the magenta of the first draw would remain, and a culled triangle could
    // not be told from one that was drawn.
    d3d.Clear(0xFF000000u, D3DCLEAR_TARGET, 1.0f, 0, 0, nullptr);
    device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, ccw, sizeof(V));
    EXPECT_EQ(Pixel(2, 2), 0xFF000000u);
    // The same vertices appear once culling is off, so it was the winding that removed them and
    // not a fault in the vertex data.
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, ccw, sizeof(V));
    EXPECT_EQ(Pixel(2, 2), 0xFFFF00FFu);
    // Lit without normals: only the ambient light times the material's ambient colour.
    device_->SetRenderState(D3DRS_LIGHTING, TRUE);
    device_->SetRenderState(D3DRS_AMBIENT, 0xFF404040u);
    D3DMATERIAL8 m{};
    // The ambient light is 0x40, which is 64, in each channel. Times 1.0, 0.5 and 1.0 that gives
    // 64, 32 and 64. The diffuse colour is full white, so any diffuse share added by mistake would
    // show up as a brighter result.
    m.Ambient = {1.0f, 0.5f, 1.0f, 1.0f};
    m.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    device_->SetMaterial(&m);
    device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, ccw, sizeof(V));
    const DWORD lit = Pixel(2, 2);
    EXPECT_NEAR(double((lit >> 16) & 0xFF), 64.0, 1.0);
    EXPECT_NEAR(double((lit >> 8) & 0xFF), 32.0, 1.0);
    EXPECT_NEAR(double(lit & 0xFF), 64.0, 1.0);
}

// Each material colour follows the vertex colour only where its own source says so, and only
// when the vertex has a colour: a model faded with the ambient-only lighting (diffuse from the
// material, ambient from the vertex) keeps its colour instead of turning black.
TEST_F(GlDeviceTest, LitWithoutNormalsEachMaterialSourceTakesTheVertexColourOnItsOwn)
{
    StartGl();
    CD3D8& d3d = CD3D8::GetInstance();
    struct Coloured {
        float x, y, z;
        D3DCOLOR c;
    };
    // The same position without a colour, for the case where a source names the vertex colour but
    // the vertex has none.
    struct Plain {
        float x, y, z;
    };
    const Coloured coloured[3] = {{-1, 1, 0.5f, 0xFF80C040u}, {1, 1, 0.5f, 0xFF80C040u}, {-1, -1, 0.5f, 0xFF80C040u}};
    const Plain plain[3] = {{-1, 1, 0.5f}, {1, 1, 0.5f}, {-1, -1, 0.5f}};
    // One combination of sources. The expected value holds only red, green and blue, as alpha is
    // not compared.
    struct Case {
        const char* what;
        bool vertexColour;
        DWORD colorVertex, diffuseSource, ambientSource, emissiveSource, ambient;
        DWORD expected;
    };
    // Half light multiplies each vertex channel by 128 / 255: 0x80 becomes 0x40, 0xC0 becomes 0x60
    // and 0x40 becomes 0x20. Where the material's ambient is used, 0.5, 0.25 and 1.0 under full
    // light give 0x80, 0x40 and 0xFF.
    const Case cases[] = {
        {"ambient from the vertex", true, TRUE, D3DMCS_MATERIAL, D3DMCS_COLOR1, D3DMCS_MATERIAL, 0xFFFFFFFFu, 0x80C040u},
        {"ambient from the vertex, half light", true, TRUE, D3DMCS_MATERIAL, D3DMCS_COLOR1, D3DMCS_MATERIAL,
         0xFF808080u, 0x406020u},
        {"emissive from the vertex", true, TRUE, D3DMCS_MATERIAL, D3DMCS_MATERIAL, D3DMCS_COLOR1, 0, 0x80C040u},
        {"no vertex colour: the material's ambient", false, TRUE, D3DMCS_MATERIAL, D3DMCS_COLOR1, D3DMCS_MATERIAL,
         0xFFFFFFFFu, 0x8040FFu},
        {"vertex colour off: the material's ambient", true, FALSE, D3DMCS_MATERIAL, D3DMCS_COLOR1, D3DMCS_MATERIAL,
         0xFFFFFFFFu, 0x8040FFu},
        {"ambient and diffuse from the vertex", true, TRUE, D3DMCS_COLOR1, D3DMCS_COLOR1, D3DMCS_MATERIAL, 0xFFFFFFFFu,
         0x80C040u},
    };
    D3DMATERIAL8 m{};
    m.Ambient = {0.5f, 0.25f, 1.0f, 1.0f};
    // Black diffuse and, from the zeroed struct, black emissive: whatever colour appears comes
    // from the ambient term or from a source set to the vertex colour.
    m.Diffuse = {0.0f, 0.0f, 0.0f, 1.0f};
    device_->SetMaterial(&m);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device_->SetRenderState(D3DRS_LIGHTING, TRUE);
    for (const Case& c : cases) {
        // Starts each case from black, so a draw that leaves nothing behind cannot pass on the
        // pixels of the case before.
        d3d.Clear(0xFF000000u, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 1.0f, 0, 0, nullptr);
        device_->SetRenderState(D3DRS_COLORVERTEX, c.colorVertex);
        device_->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, c.diffuseSource);
        device_->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, c.ambientSource);
        device_->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, c.emissiveSource);
        device_->SetRenderState(D3DRS_AMBIENT, c.ambient);
        if (c.vertexColour) {
            device_->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
            ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, coloured, sizeof(Coloured)), D3D_OK);
        } else {
            // The format and the stride have to change together, since Plain has no colour field.
            device_->SetVertexShader(D3DFVF_XYZ);
            ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, plain, sizeof(Plain)), D3D_OK);
        }
        const DWORD p = Pixel(2, 2);
        // Checks red, green and blue in turn, each to within 1, because the products are rounded
        // to 8 bits.
        for (int shift : {16, 8, 0})
            EXPECT_NEAR(double((p >> shift) & 0xFF), double((c.expected >> shift) & 0xFF), 1.0)
                << c.what << " channel " << shift;
    }
}

TEST_F(GlDeviceTest, NotResetCycleRestoresBuffersAndDrawingGoesOn)
{
    StartGl();
    CD3D8& d3d = CD3D8::GetInstance();
    // Buffers in the default pool do not survive a device reset, so this one has to be made again
    // during recovery; that is what the test follows.
    ref_object<CVertexBuffer> vb = CreateVertexBufferResource(4, 0x144, D3DPOOL_DEFAULT, D3DUSAGE_WRITEONLY);
    ASSERT_FALSE(vb.empty());
    auto fill = [&](D3DCOLOR colour) {
        BYTE* data = nullptr;
        // The assertion returns from the lambda only, not from the test, which also means the
        // lambda must return void.
        ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
        auto* v = reinterpret_cast<QuadVertex*>(data);
        InitQuadVertices(v, 4);
        const float xs[4] = {0, 64, 0, 64}, ys[4] = {0, 0, 48, 48};
        for (int i = 0; i < 4; ++i) {
            v[i].x = xs[i] - 0.5f;
            v[i].y = ys[i] - 0.5f;
            v[i].diffuse = colour;
        }
        ASSERT_EQ(vb->Unlock(), D3D_OK);
    };
    // Sets all the state it depends on at each call, because a reset puts render states, vertex
    // format and stream source back to their defaults.
    auto draw = [&] {
        device_->SetRenderState(D3DRS_ZENABLE, FALSE);
        device_->SetVertexShader(0x144);
        device_->SetStreamSource(0, vb->Get(), sizeof(QuadVertex));
        EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    };
    fill(0xFF0000FFu);
    draw();
    EXPECT_EQ(Pixel(32, 24), 0xFF0000FFu);

    device_->SimulateLoss();
    // The order of these calls matters. The first attempt still finds the device lost, and a
    // present in that state reports the same. Only the second attempt brings the device back.
    EXPECT_EQ(d3d.RecoverDevice(), D3DERR_DEVICELOST);
    EXPECT_EQ(d3d.Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(d3d.RecoverDevice(), D3D_OK) << Log();
    // The wrapper is the same object as before, and after recovery it has to hold a buffer again.
    ASSERT_NE(vb->Get(), nullptr);
    d3d.Clear(0xFF000000u, D3DCLEAR_TARGET, 1.0f, 0, 0, nullptr);
    // The contents are written anew, in another colour, so the yellow pixel can only come from the
    // buffer as it is after the recovery.
    fill(0xFFFFFF00u);
    draw();
    EXPECT_EQ(Pixel(32, 24), 0xFFFFFF00u);
    // The shared dynamic buffers work again too.
    void* data = nullptr;
    DWORD start = 0;
    ASSERT_EQ(d3d.dynamicVertexBuffer->Lock(3, &data, &start), D3D_OK);
    EXPECT_EQ(d3d.dynamicVertexBuffer->Unlock(), D3D_OK);
    EXPECT_EQ(d3d.Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST_F(GlDeviceTest, RenderTargetsAndCopyRects)
{
    StartGl();
    CD3D8& d3d = CD3D8::GetInstance();
    IDirect3DSurface8* back = nullptr;
    device_->GetBackBuffer(0, 0, &back);
    IDirect3DTexture8* rt = nullptr;
    ASSERT_EQ(device_->CreateTexture(64, 48, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &rt), D3D_OK);
    IDirect3DSurface8* rtSurface = nullptr;
    rt->GetSurfaceLevel(0, &rtSurface);
    // The target is bound without a depth buffer, so the clear that follows asks for the colour
    // target only.
    ASSERT_EQ(device_->SetRenderTarget(rtSurface, nullptr), D3D_OK);
    d3d.Clear(0xFF123456u, D3DCLEAR_TARGET, 1.0f, 0, 0, nullptr);
    ASSERT_EQ(device_->SetRenderTarget(back, nullptr), D3D_OK);
    // Clears the back buffer after the texture, so the later colour 0x123456 can only have arrived
    // there through the copy.
    d3d.Clear(0xFF000000u, D3DCLEAR_TARGET, 1.0f, 0, 0, nullptr);
    const RECT from{0, 0, 8, 8};
    const POINT to{10, 20};
    // Copies an 8 by 8 block to 10, 20, where it fills columns 10 to 17 and rows 20 to 27. The
    // reads check its first pixel, its last and the one just to the right.
    ASSERT_EQ(device_->CopyRects(rtSurface, &from, 1, back, &to), D3D_OK);
    EXPECT_EQ(Pixel(10, 20), 0xFF123456u);
    EXPECT_EQ(Pixel(17, 27), 0xFF123456u);
    EXPECT_EQ(Pixel(18, 27), 0xFF000000u);
    rtSurface->Release();
    rt->Release();
    back->Release();
}

TEST_F(GlDeviceTest, DepthAlphaTestStagesAndIndexedBuffers)
{
    StartGl();
    CD3D8& d3d = CD3D8::GetInstance();
    d3d.Clear(0xFF000000u, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 1.0f, 0, 0, nullptr);
    // Depth: the nearer red quad stays in front of the later, farther green one.
    auto quadAt = [&](float z, D3DCOLOR colour) {
        // Draws the same 16 by 16 corner each time, so pixel 8, 8 shows the last quad that passed
        // the tests in force.
        QuadVertex v[4];
        InitQuadVertices(v, 4);
        const float xs[4] = {0, 16, 0, 16}, ys[4] = {0, 0, 16, 16};
        for (int i = 0; i < 4; ++i) {
            v[i].x = xs[i] - 0.5f;
            v[i].y = ys[i] - 0.5f;
            v[i].z = z;
            v[i].diffuse = colour;
        }
        device_->SetVertexShader(0x144);
        device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(QuadVertex));
    };
    quadAt(0.25f, 0xFFFF0000u);
    // Depth was cleared to 1.0 and the red quad left 0.25. The default test lets through what is
    // nearer or equal, so 0.75 is turned away.
    quadAt(0.75f, 0xFF00FF00u);
    EXPECT_EQ(Pixel(8, 8), 0xFFFF0000u);
    // Off for the rest of the test: the quads that follow lie at 0.5, behind the red one, and
    // would otherwise fail on depth whatever the step is about.
    device_->SetRenderState(D3DRS_ZENABLE, FALSE);

    // Alpha test: a fragment with alpha 0x40 fails "greater than 0x80".
    device_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device_->SetRenderState(D3DRS_ALPHAREF, 0x80);
    device_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    quadAt(0.5f, 0x400000FFu);
    EXPECT_EQ(Pixel(8, 8), 0xFFFF0000u);
    // 0xC0 is above the reference of 0x80, so this one is drawn. Together with the rejected quad
    // before it, this shows that the test compares the vertex alpha.
    quadAt(0.5f, 0xC00000FFu);
    EXPECT_EQ(Pixel(8, 8) & 0xFFFFFFu, 0x0000FFu);
    device_->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);

    // Stage operations: the texture factor selected, then a 16-bit texture added to it.
    device_->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF102030u);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    quadAt(0.5f, 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(8, 8) & 0xFFFFFFu, 0x102030u);
    ref_object<CTexture> tex = CreateTextureResource(1, 1, D3DFMT_R5G6B5, D3DPOOL_MANAGED, 1, 0);
    D3DLOCKED_RECT r;
    ASSERT_EQ(tex->LockRect(0, &r, nullptr, 0), D3D_OK);
    // All five red bits set and no others. Widened to 8 bits that is 0xFF0000.
    const WORD red565 = 0xF800;
    std::memcpy(r.pBits, &red565, 2);
    tex->UnlockRect(0);
    device_->SetTexture(0, tex->Get());
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_ADD);
    device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    quadAt(0.5f, 0xFFFFFFFFu);
    // The sum is taken per channel and stops at the top: red 0xFF + 0x10 stays 0xFF, green is 0x20
    // and blue 0x30.
    EXPECT_EQ(Pixel(8, 8) & 0xFFFFFFu, 0xFF2030u);
    // Returns the stage to texture times current colour. With no texture bound the texture reads
    // as white, so the buffers below are drawn in their plain vertex colour.
    device_->SetTexture(0, nullptr);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);

    // Indexed world-space triangles from buffers, through the view and projection matrices.
    struct V {
        float x, y, z;
        D3DCOLOR c;
    };
    ref_object<CVertexBuffer> vb = CreateVertexBufferResource(4, D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_MANAGED, 0);
    ref_object<CIndexBuffer> ib = CreateIndexBufferResource(6, D3DFMT_INDEX16, D3DPOOL_MANAGED, 0);
    BYTE* data = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
    const V corners[4] = {{-2, 2, 0, 0xFF00FFFFu}, {2, 2, 0, 0xFF00FFFFu}, {-2, -2, 0, 0xFF00FFFFu}, {2, -2, 0, 0xFF00FFFFu}};
    std::memcpy(data, corners, sizeof corners);
    vb->Unlock();
    ASSERT_EQ(ib->Lock(0, 0, &data, 0), D3D_OK);
    // Both triangles run clockwise on the screen and share the edge between corners 1 and 2, so
    // neither is culled.
    const WORD indices[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(data, indices, sizeof indices);
    ib->Unlock();
    D3DMATRIX scale{}; // world: halve x and y, so the square covers the middle half of the screen
    // The corners at 2 end up at 2 * 0.25 = 0.5, with the screen's edges at 1. That fills columns
    // 160 to 479 and rows 120 to 359, and the reads below lie a little inside and outside two of
    // its corners.
    scale._11 = 0.25f;
    scale._22 = 0.25f;
    scale._33 = 1.0f;
    scale._44 = 1.0f;
    D3DMATRIX view{};
    view._11 = view._22 = view._33 = view._44 = 1.0f;
    // Vectors are rows in Direct3D, so the fourth row holds the shift. It moves the square from z
    // 0 to 0.5, which is also the depth the fog step counts on.
    view._43 = 0.5f; // moved into the depth range
    device_->SetTransform(D3DTS_WORLD, &scale);
    device_->SetTransform(D3DTS_VIEW, &view);
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    d3d.Clear(0xFF000000u, D3DCLEAR_TARGET, 1.0f, 0, 0, nullptr);
    device_->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    device_->SetStreamSource(0, vb->Get(), sizeof(V));
    device_->SetIndices(ib->Get(), 0);
    // The arguments after the type are the lowest vertex index, the number of vertices, the first
    // index and the number of triangles.
    ASSERT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3D_OK);
    EXPECT_EQ(Pixel(320, 240), 0xFF00FFFFu);
    EXPECT_EQ(Pixel(165, 125), 0xFF00FFFFu);
    EXPECT_EQ(Pixel(150, 110), 0xFF000000u);
    EXPECT_EQ(Pixel(475, 355), 0xFF00FFFFu);
    EXPECT_EQ(Pixel(490, 370), 0xFF000000u);

    // Linear fog over eye depth: everything at depth 0.5 between start 0 and end 1 is half fogged.
    device_->SetRenderState(D3DRS_FOGENABLE, TRUE);
    device_->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    device_->SetRenderState(D3DRS_FOGCOLOR, 0xFFFFFFFFu);
    const float start = 0.0f, end = 1.0f;
    DWORD bits;
    // Render states are DWORDs; these two take a float's bit pattern, not its value converted to
    // an integer.
    std::memcpy(&bits, &start, 4);
    device_->SetRenderState(D3DRS_FOGSTART, bits);
    std::memcpy(&bits, &end, 4);
    device_->SetRenderState(D3DRS_FOGEND, bits);
    device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2);
    const DWORD fogged = Pixel(320, 240);
    // The fog factor is (1.0 - 0.5) / (1.0 - 0.0) = 0.5. The square's red is 0 and the fog's 255,
    // so the mix is about 128. Blue is 255 in both and stays exactly that.
    EXPECT_NEAR(double((fogged >> 16) & 0xFF), 128.0, 3.0);
    EXPECT_EQ(fogged & 0xFF, 0xFFu);
    // Unbinds both buffers before vb and ib go out of scope at the end of the test.
    device_->SetStreamSource(0, nullptr, 0);
    device_->SetIndices(nullptr, 0);
}

// Part of a texture target cleared: by rectangles, by the viewport, or both; the rest keeps its
// pixels, whatever the target's size and format, and a rectangle beyond the target is cut.
TEST_F(GlDeviceTest, ClearsOfPartOfATextureTargetTouchOnlyThatPart)
{
    StartGl();
    CD3D8& d3d = CD3D8::GetInstance();
    // What is cleared is the overlap of viewport, rectangle and target. A rectangle of 0, 0, 20,
    // 12 in a viewport that starts at 16, 8 leaves 16, 8 to 20, 12; one of 60, 40 to 200, 100 on a
    // 64 by 48 target leaves 60, 40 to 64, 48. Right and bottom are exclusive.
    struct Case {
        const char* what;
        UINT width, height;
        D3DFORMAT format;
        D3DVIEWPORT8 viewport;
        std::vector<RECT> rects;
        RECT cleared; // what the clear covers
    };
    const Case cases[] = {
        {"viewport of a larger target", 128, 64, D3DFMT_X8R8G8B8, {0, 0, 80, 60, 0.0f, 1.0f}, {}, {0, 0, 80, 60}},
        {"rectangles", 64, 48, D3DFMT_A8R8G8B8, {0, 0, 64, 48, 0.0f, 1.0f}, {{3, 5, 10, 9}, {40, 30, 44, 47}},
         {3, 5, 10, 9}},
        {"rectangle cut by the viewport", 64, 48, D3DFMT_X8R8G8B8, {16, 8, 32, 16, 0.0f, 1.0f}, {{0, 0, 20, 12}},
         {16, 8, 20, 12}},
        {"rectangle past the target", 64, 48, D3DFMT_A8R8G8B8, {0, 0, 64, 48, 0.0f, 1.0f}, {{60, 40, 200, 100}},
         {60, 40, 64, 48}},
    };
    // Both colours have an alpha other than 0 and 255, so the formats with an alpha channel show
    // whether it was written too.
    const DWORD before = 0x80204060u, colour = 0x40C08010u;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IDirect3DTexture8* rt = nullptr;
        ASSERT_EQ(device_->CreateTexture(c.width, c.height, 1, D3DUSAGE_RENDERTARGET, c.format, D3DPOOL_DEFAULT, &rt),
                  D3D_OK);
        IDirect3DSurface8* surface = nullptr;
        rt->GetSurfaceLevel(0, &surface);
        ASSERT_EQ(device_->SetRenderTarget(surface, nullptr), D3D_OK);
        // Must come before SetViewport: setting a render target makes the viewport cover all of
        // it, and this clear relies on that to give every pixel a known colour.
        d3d.Clear(before, D3DCLEAR_TARGET, 1.0f, 0, 0, nullptr);
        ASSERT_EQ(device_->SetViewport(&c.viewport), D3D_OK);
        // Goes to the device directly to pass the rectangles. No rectangles means a count of 0
        // with a null pointer, and then the whole viewport is cleared.
        ASSERT_EQ(device_->Clear(DWORD(c.rects.size()), c.rects.empty() ? nullptr : c.rects.data(), D3DCLEAR_TARGET,
                                 colour, 1.0f, 0),
                  D3D_OK);
        // The X8 format stores no alpha and is expected to read back as 0xFF, so those bits are
        // forced on in the expected value; for the A8 format the colour's own alpha must come
        // back.
        const DWORD alpha = c.format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u;
        D3DLOCKED_RECT locked;
        ASSERT_EQ(rt->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        int wrong = 0;
        for (UINT y = 0; y < c.height; ++y)
            for (UINT x = 0; x < c.width; ++x) {
                DWORD v;
                std::memcpy(&v, static_cast<BYTE*>(locked.pBits) + y * UINT(locked.Pitch) + x * 4, 4);
                const bool inside = LONG(x) >= c.cleared.left && LONG(x) < c.cleared.right &&
                                    LONG(y) >= c.cleared.top && LONG(y) < c.cleared.bottom;
                // The struct holds one cleared area, so the second rectangle of the only case with
                // two is written out here; it must be changed along with that case.
                const bool second = c.rects.size() > 1 && x >= 40 && x < 44 && y >= 30 && y < 47;
                // Counts the pixels that differ instead of checking each one with a macro, so a
                // failing case gives one message, named by the trace.
                wrong += v != (((inside || second) ? colour : before) | alpha);
            }
        rt->UnlockRect(0);
        EXPECT_EQ(wrong, 0);
        surface->Release();
        rt->Release();
    }
}

// A depth buffer first used by a draw (never cleared, the target drawn in 2D before) holds the
// far plane's zeros it was made with, and tests and keeps depth from then on.
TEST_F(GlDeviceTest, ADepthBufferFirstUsedByADrawTestsFromThen)
{
    StartGl();
    CD3D8& d3d = CD3D8::GetInstance();
    // Clears colour only. A depth clear here would take away the state the test is about.
    d3d.Clear(0xFF000000u, D3DCLEAR_TARGET, 1.0f, 0, 0, nullptr);
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    Quad(0, 0, 64, 64, 0xFF0000FFu, 0.9f); // 2D: no depth test, nothing kept
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device_->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_GREATEREQUAL);
    Quad(0, 0, 32, 64, 0xFFFF0000u, 0.25f); // passes against the zeros, keeps 0.25
    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    Quad(0, 0, 64, 64, 0xFF00FF00u, 0.5f); // fails: behind the red half, and behind the zeros elsewhere
    EXPECT_EQ(Pixel(10, 10), 0xFFFF0000u);
    // Stays blue because the depth here is still 0. Had the 2D quad stored its 0.9, the green quad
    // at 0.5 would have passed the less-than test.
    EXPECT_EQ(Pixel(50, 10), 0xFF0000FFu);
    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_GREATER);
    // 0.5 is greater than both the 0.25 kept on the left and the 0 on the right, so it passes
    // everywhere. The green quad, having failed, must not have stored its own 0.5 either, or this
    // test would fail on equality.
    Quad(0, 0, 64, 64, 0xFFFFFFFFu, 0.5f);
    EXPECT_EQ(Pixel(10, 10), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(50, 10), 0xFFFFFFFFu);
    // Puts back the default comparison.
    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
}

// Screen-space vertices drawn through indices that start deep in the vertex data (as a ring
// buffer's later draws do): each index finds its own vertex, whatever lies before it.
TEST_F(GlDeviceTest, IndexedScreenSpaceDrawsReachVerticesFarIntoTheData)
{
    StartGl();
    CD3D8::GetInstance().Clear(0xFF000000u, D3DCLEAR_TARGET, 1.0f, 0, 0, nullptr);
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device_->SetVertexShader(0x144);
    struct Case {
        UINT first; // where the quad's four vertices start
        float x, y;
        D3DCOLOR colour;
    };
    // The quad starts at vertex 0, then far in at 4000, then back at 9, so a start position
    // remembered from the draw before would be noticed.
    for (const Case& c : {Case{0, 10, 10, 0xFFFF0000u}, Case{4000, 100, 40, 0xFF00FF00u}, Case{9, 300, 200, 0xFF0000FFu}}) {
        std::vector<QuadVertex> v(c.first + 4);
        InitQuadVertices(v.data(), int(v.size()));
        for (QuadVertex& q : v) { // what lies before is never drawn
            // All the filler vertices share one point, so a triangle built from them has no area,
            // and one that mixes them with the real corners reaches towards 600, 600.
            q.x = q.y = 600.0f;
            q.diffuse = 0xFFFFFFFFu;
        }
        const float xs[4] = {c.x, c.x + 20, c.x, c.x + 20}, ys[4] = {c.y, c.y, c.y + 20, c.y + 20};
        for (UINT i = 0; i < 4; ++i) {
            v[c.first + i].x = xs[i] - 0.5f;
            v[c.first + i].y = ys[i] - 0.5f;
            v[c.first + i].diffuse = c.colour;
        }
        // Indices are 16 bits wide, so first + 3 has to stay within 65535.
        const WORD f = WORD(c.first);
        const WORD indices[6] = {f, WORD(f + 1), WORD(f + 2), WORD(f + 2), WORD(f + 1), WORD(f + 3)};
        // The data pointer is the start of the whole array and the indices count from there. The
        // 4000 passed as the lowest index only says which vertices are used; it is not added to
        // the indices.
        ASSERT_EQ(device_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, c.first, 4, 2, indices, D3DFMT_INDEX16, v.data(),
                                                  sizeof(QuadVertex)),
                  D3D_OK);
        EXPECT_EQ(Pixel(UINT(c.x) + 1, UINT(c.y) + 1), c.colour) << c.first;
        EXPECT_EQ(Pixel(UINT(c.x) + 19, UINT(c.y) + 19), c.colour) << c.first;
        // One pixel past the quad's right edge, as it covers 20 columns from c.x on; black here
        // means no corner was pulled away from its place.
        EXPECT_EQ(Pixel(UINT(c.x) + 21, UINT(c.y) + 10), 0xFF000000u) << c.first;
    }
}

// A texture's first use may be any of these; each finds it as made: zero texels until written.
TEST_F(GlDeviceTest, ATextureFirstSampledOrRenderedToStartsFromZeros)
{
    StartGl();
    CD3D8& d3d = CD3D8::GetInstance();
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    // Sampled before anything wrote it: colour times zero texels.
    d3d.Clear(0xFF808080u, D3DCLEAR_TARGET, 1.0f, 0, 0, nullptr);
    IDirect3DTexture8* unwritten = nullptr;
    // Created and bound with no lock in between, so the draw itself is the texture's first use.
    ASSERT_EQ(device_->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &unwritten), D3D_OK);
    device_->SetTexture(0, unwritten);
    Quad(0, 0, 32, 32, 0xFFFFFFFFu);
    device_->SetTexture(0, nullptr);
    EXPECT_EQ(Pixel(10, 10), 0xFF000000u);
    // Outside the quad the grey remains, so the black inside comes from the zero texels and not
    // from a back buffer that was black anyway.
    EXPECT_EQ(Pixel(40, 10), 0xFF808080u);
    // Drawn into first (a part only), then copied out whole: the rest is zeros.
    IDirect3DTexture8* target = nullptr;
    ASSERT_EQ(device_->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &target),
              D3D_OK);
    IDirect3DSurface8* level = nullptr;
    target->GetSurfaceLevel(0, &level);
    IDirect3DSurface8* back = nullptr;
    device_->GetBackBuffer(0, 0, &back);
    ASSERT_EQ(device_->SetRenderTarget(level, nullptr), D3D_OK);
    // No clear comes before this draw, since a clear would fill the target and hide what it held
    // at first.
    Quad(0, 0, 4, 4, 0xFF00FF00u);
    ASSERT_EQ(device_->SetRenderTarget(back, nullptr), D3D_OK);
    const RECT whole{0, 0, 16, 16};
    const POINT to{100, 100};
    ASSERT_EQ(device_->CopyRects(level, &whole, 1, back, &to), D3D_OK);
    EXPECT_EQ(Pixel(101, 101), 0xFF00FF00u);
    // This is texel 10, 10 of the target, outside the 4 by 4 quad. The back buffer was grey here,
    // so black shows that the copy carried over the untouched part as zeros.
    EXPECT_EQ(Pixel(110, 110), 0xFF000000u);
    level->Release();
    back->Release();
    target->Release();
    unwritten->Release();
}

// Render targets and depth buffers keep no copy of their pixels on the CPU side until a lock or
// a read-back needs one; a texture level first locked reads as zeros.
TEST_F(GlDeviceTest, SurfacesGetTheirCpuCopyWhenFirstLocked)
{
    StartGl();
    IDirect3DSurface8* back = nullptr;
    device_->GetBackBuffer(0, 0, &back);
    IDirect3DSurface8* depth = nullptr;
    device_->GetDepthStencilSurface(&depth);
    ASSERT_NE(depth, nullptr);
    IDirect3DTexture8* rt = nullptr;
    ASSERT_EQ(device_->CreateTexture(64, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &rt), D3D_OK);
    IDirect3DTexture8* plain = nullptr;
    ASSERT_EQ(device_->CreateTexture(16, 8, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &plain), D3D_OK);
    IDirect3DSurface8* rtLevel = nullptr;
    rt->GetSurfaceLevel(0, &rtLevel);
    IDirect3DSurface8* plainLevel = nullptr;
    // Level 1 of a 16 by 8 texture is 8 by 4, the size behind the byte counts below.
    plain->GetSurfaceLevel(1, &plainLevel);
    // Looks at the backend's own surface object behind the interface. The return type is written
    // out so that the lambda gives a reference; without it each call would copy the bytes.
    const auto copy = [](IDirect3DSurface8* s) -> const std::vector<BYTE>& {
        return static_cast<platform::d3d::Surface*>(s)->bytes;
    };
    for (IDirect3DSurface8* s : {back, depth, rtLevel, plainLevel})
        EXPECT_TRUE(copy(s).empty());
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(rtLevel->GetDesc(&desc), D3D_OK);
    // 64 * 32 pixels of 4 bytes, 8192 in all. The size is worked out without making the copy, as
    // the later check that rtLevel is still empty shows.
    EXPECT_EQ(desc.Size, 64u * 32u * 4u);

    D3DLOCKED_RECT locked;
    // Locks through the texture, while the checks look through the surface taken earlier; both
    // have to lead to the same level.
    ASSERT_EQ(plain->LockRect(1, &locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(copy(plainLevel).size(), 8u * 4u * 4u);
    EXPECT_EQ(std::count(copy(plainLevel).begin(), copy(plainLevel).end(), BYTE(0)), 8 * 4 * 4);
    plain->UnlockRect(1);
    // One surface's lock must not give the others a copy. The render target is checked here and
    // the depth buffer after the back buffer's read.
    EXPECT_TRUE(copy(rtLevel).empty());
    Pixel(5, 5); // the back buffer's first read makes its copy
    EXPECT_EQ(copy(back).size(), 640u * 480u * 4u);
    EXPECT_TRUE(copy(depth).empty());
    plainLevel->Release();
    rtLevel->Release();
    plain->Release();
    rt->Release();
    depth->Release();
    back->Release();
}

// At exit the application window goes first, then the owners of textures and buffers let go,
// then the device: the GL context must still have its window for all of that.
TEST(GlDeviceTeardown, TheApplicationWindowOutlivesTheDeviceMadeOnIt)
{
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &DefWindowProcA;
    wc.lpszClassName = "thvGlTeardownTest";
    RegisterClassExA(&wc);
    HWND window = CreateWindowExA(0, "thvGlTeardownTest", "gl", WS_OVERLAPPEDWINDOW, 0, 0, 64, 48, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    SDL_Window* sdl = platform::GetSdlWindow(window);
    ASSERT_NE(sdl, nullptr);
    // The id is kept because the pointer must not be used once the window is gone; looking up the
    // id then simply gives null.
    const Uint32 id = SDL_GetWindowID(sdl);

    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = TRUE;
    pp.BackBufferWidth = 64;
    pp.BackBufferHeight = 48;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = window;
    IDirect3DDevice8* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                &device),
              D3D_OK);
    IDirect3DTexture8* texture = nullptr;
    IDirect3DTexture8* kept = nullptr;
    IDirect3DVertexBuffer8* buffer = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &kept), D3D_OK);
    ASSERT_EQ(device->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, 0x144, D3DPOOL_MANAGED, &buffer), D3D_OK);
    // The device now holds its own reference to this texture, so the Release further down does not
    // end it.
    device->SetTexture(0, texture);

    // Destroyed on purpose while the device and its resources are alive. The handle becomes
    // invalid at once, but the SDL window beneath it has to stay for the GL context.
    ASSERT_TRUE(DestroyWindow(window));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(SDL_GetWindowFromID(id), sdl) << "the device's window went before the device";
    texture->Release();
    buffer->Release();
    // The context is still current on that window, which freeing the buffer's GL objects depends
    // on.
    EXPECT_EQ(SDL_GL_GetCurrentWindow(), sdl);
    // Drops the device's reference, the last one to the texture, so its GL object is freed now,
    // after the application window went.
    EXPECT_EQ(device->SetTexture(0, nullptr), D3D_OK);
    // A count of 0 although kept still exists, so a texture does not count as a reference to the
    // device. With the device gone, its SDL window goes as well.
    EXPECT_EQ(device->Release(), 0u);
    EXPECT_EQ(SDL_GetWindowFromID(id), nullptr);
    // An owner that outlives the device still lets go of its texture safely.
    EXPECT_EQ(kept->Release(), 0u);
    d3d->Release();
}

} // namespace
