/*
 * Loads three skin textures from their descriptions, draws each one unscaled and compares the back
 * buffer, pixel by pixel, with the source image read separately through LoadImagePlanes. SetUp
 * brings the device up first and then hangs the sample folder on the device's fileSource, which
 * the loading needs. Draw fills the back buffer and Pixel locks and reads it afterwards, so the
 * two depend on being called in that order.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/d3d_copy.h"
#include "framework/gfx/image_plane.h"
#include "framework/gfx/texture_cache.h"
#include "framework/io/mount_list.h"
#include "tests/framework/gfx/gfx_fixture.h"

namespace {

using namespace bren;

// Sample textures loaded through a mount list over the sample media, drawn by the OpenGL
// backend and read back.
class TextureGlTest : public gfxtest::GfxTest {
protected:
    void SetUp() override
    {
        GfxTest::SetUp();
        WriteSettings("[CurrentSetting]\nScreenWidth=640\nScreenHeight=480\n"
                      "BitDepth=32\nWindowed=1\nMinFilter=D3DTEXF_POINT\n"
                      "[DepthStencilFormat]\nFormat00=D3DFMT_D24S8\nFormat01=D3DFMT_D16\n"
                      "[DeviceBehavior]\nBackBufferLockEnable=1\n");
        builder_ = new CSettingDeviceBuilder(nullptr, "setting.ini");
        // A failed ASSERT leaves SetUp at once; GoogleTest then skips the test body but still runs
        // TearDown, which can therefore run before fileSource was ever set.
        ASSERT_TRUE(CD3D8::GetInstance().Initialize(ref_object<DeviceBuilder>(builder_), D3D_SDK_VERSION)) << Log();
        device_ = CD3D8::GetInstance().GetDevice();
        auto* folder = new CFolderProvider('/');
        ProviderRef folderRef(folder);
        ASSERT_EQ(folder->AddFolder(thvtest::SampleMedia().string(), "*"), 1);
        auto* mounts = new CMountList();
        ProviderRef mountRef(mounts);
        mounts->Add(folderRef);
        CD3D8::GetInstance().fileSource = mountRef;
    }
    void TearDown() override
    {
        // The cached textures go while the device is still up; the base class's TearDown has to
        // come last.
        CollectTextures(1);
        CollectTextures(2);
        CD3D8::GetInstance().fileSource.release();
        GfxTest::TearDown();
    }

    DWORD Pixel(UINT x, UINT y)
    {
        IDirect3DSurface8* back = nullptr;
        EXPECT_EQ(device_->GetBackBuffer(0, 0, &back), D3D_OK);
        D3DLOCKED_RECT r;
        EXPECT_EQ(back->LockRect(&r, nullptr, D3DLOCK_READONLY), D3D_OK);
        DWORD v;
        // Rows are Pitch bytes apart, which may be more than width times four, so the row offset
        // uses the pitch and only the column offset uses the texel size.
        std::memcpy(&v, static_cast<BYTE*>(r.pBits) + y * UINT(r.Pitch) + x * 4, 4);
        back->UnlockRect();
        back->Release();
        return v;
    }

    // Draws the texture once over w x h pixels at the origin.
    void Draw(const CTextureHandle& texture, float w, float h)
    {
        QuadVertex v[4];
        InitQuadVertices(v, 4);
        const float xs[4] = {0, w, 0, w}, ys[4] = {0, 0, h, h};
        for (int i = 0; i < 4; ++i) {
            // Direct3D 8 puts pixel centres on whole coordinates while texel centres lie at
            // halves. Moving the quad by half a pixel makes pixel 0 sample texel 0 exactly;
            // without it, point sampling would fall on texel borders.
            v[i].x = xs[i] - 0.5f;
            v[i].y = ys[i] - 0.5f;
            v[i].z = 0.5f;
        }
        CD3D8::GetInstance().Clear(0xFF000000u, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 1.0f, 0, 0, nullptr);
        device_->BeginScene();
        device_->SetRenderState(D3DRS_ZENABLE, FALSE);
        device_->SetTexture(0, texture.GetTexture());
        device_->SetVertexShader(0x144);
        EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(QuadVertex)), D3D_OK);
        // The device holds a reference to a bound texture, so it is unbound before the caller's
        // handle goes away.
        device_->SetTexture(0, nullptr);
        device_->EndScene();
    }

    IDirect3DDevice8* device_ = nullptr;
};

TEST_F(TextureGlTest, SampleSkinTexturesDrawAsTheirSourceImages)
{
    struct Case {
        const char* tml;
        const char* image;
    } cases[] = {{"wnd00_C.tml", "wnd00_C.bmp"}, {"wnd00_L.tml", "wnd00.ptx/L.bmp"},
                 {"wnd00_RD.tml", "wnd00.ptx/RD.bmp"}};
    for (const Case& c : cases) {
        CTextureHandle texture = LoadTexture(c.tml, 1, D3DPOOL_MANAGED, 1, 0);
        ASSERT_NE(texture.GetTexture(), nullptr) << c.tml << "\n" << Log();
        ImagePlanesRef image = LoadImagePlanes(c.image, true, "", true);
        ASSERT_FALSE(image.empty()) << c.image;
        ByteArray rgb = image->ExpandToRgb();
        const int w = image->GetWidth(), h = image->GetHeight();
        Draw(texture, float(w), float(h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // ExpandToRgb's rows have no padding: in an image 10 wide, pixel (2, 1) starts at
                // byte (1 * 10 + 2) * 3 = 36.
                const BYTE* p = rgb.get(0) + (y * w + x) * 3;
                const DWORD expected = (DWORD(p[0]) << 16) | (DWORD(p[1]) << 8) | p[2];
                // The opaque and colour-key formats of a 32-bit desktop keep 8 bits per channel.
                EXPECT_EQ(Pixel(UINT(x), UINT(y)) & 0xFFFFFFu, expected) << c.tml << " " << x << "," << y;
            }
        // The first pixel to the right of the quad must still show the black of Clear, which
        // catches a texture drawn too wide.
        EXPECT_EQ(Pixel(UINT(w), 0) & 0xFFFFFFu, 0u);
    }
}

} // namespace
