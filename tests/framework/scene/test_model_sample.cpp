// The sample models written by modeltool: loaded through the mount list and drawn on the
// OpenGL backend.
#include <gtest/gtest.h>

#include <cstring>

#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/render_preset.h"
#include "framework/gfx/texture_cache.h"
#include "framework/io/mount_list.h"
#include "framework/scene/extension_frame.h"
#include "framework/scene/material_lighting.h"
#include "framework/scene/model.h"
#include "tests/framework/gfx/gfx_fixture.h"

namespace {

using namespace bren;

// CD3D8 is a singleton, so TearDown undoes SetUp in reverse order; presets, textures and the file
// source are dropped before the base class cleans up, and nothing carries over into the next test.
class SampleModelTest : public gfxtest::GfxTest {
protected:
    void SetUp() override
    {
        gfxtest::GfxTest::SetUp();
        bren::SetMessageBoxHook(&gfxtest::QuietBox);
        // Pixel depends on two of these settings: Direct3D 8 refuses LockRect on a back buffer
        // that was not created lockable, and the 32-bit depth gives the four bytes per pixel it
        // steps by.
        WriteSettings("[CurrentSetting]\nScreenWidth=640\nScreenHeight=480\n"
                      "BitDepth=32\nWindowed=1\nMinFilter=D3DTEXF_POINT\n"
                      "[DepthStencilFormat]\nFormat00=D3DFMT_D24S8\nFormat01=D3DFMT_D16\n"
                      "[DeviceBehavior]\nBackBufferLockEnable=1\n");
        builder_ = new CSettingDeviceBuilder(nullptr, "setting.ini");
        ASSERT_TRUE(CD3D8::GetInstance().Initialize(ref_object<DeviceBuilder>(builder_), D3D_SDK_VERSION)) << Log();
        auto* folder = new CFolderProvider('/');
        folder->AddFolder(thvtest::SampleMedia().string(), "*");
        auto* mounts = new CMountList();
        mounts->Add(ProviderRef(folder));
        CD3D8::GetInstance().fileSource = ProviderRef(mounts);
        RegisterStandardPresetNames();
    }
    void TearDown() override
    {
        ClearRenderPresets();
        CollectTextures(1);
        CollectTextures(2);
        CD3D8::GetInstance().fileSource.release();
        gfxtest::GfxTest::TearDown();
    }

    // Returns the colour as 0xRRGGBB. The top byte is masked off, so the opaque black of the clear
    // compares equal to 0.
    DWORD Pixel(UINT x, UINT y)
    {
        IDirect3DSurface8* back = nullptr;
        EXPECT_EQ(CD3D8::GetInstance().GetDevice()->GetBackBuffer(0, 0, &back), D3D_OK);
        D3DLOCKED_RECT r;
        EXPECT_EQ(back->LockRect(&r, nullptr, D3DLOCK_READONLY), D3D_OK);
        DWORD v;
        // Rows are Pitch bytes apart, which can be more than width * 4, so the pitch and not the
        // width locates row y.
        std::memcpy(&v, static_cast<BYTE*>(r.pBits) + y * UINT(r.Pitch) + x * 4, 4);
        back->UnlockRect();
        back->Release();
        return v & 0xFFFFFFu;
    }
};

TEST_F(SampleModelTest, BoxLoadsAndDrawsOnScreen)
{
    CModel box;
    box.Create("model/box.msh", "", true, D3DPOOL_MANAGED);
    ASSERT_TRUE(box.mesh) << Log();
    // Six faces with four vertices each make 24, and two triangles per face make the 12 in the
    // single subset; the draw call below repeats both numbers.
    EXPECT_EQ(box.mesh->GetVertexCount(), 24);
    EXPECT_EQ(box.subsets->totals, std::vector<DWORD>{12});
    EXPECT_EQ(box.materials[0].code, 1200);
    ASSERT_NE(box.materials[0].texture.GetTexture(), nullptr);
    // Half the space diagonal of a cube with unit edges: sqrt(3) / 2 = 0.866.
    EXPECT_NEAR(box.sphereRadius, 0.866f, 0.001f);

    IDirect3DDevice8* d = CD3D8::GetInstance().GetDevice();
    D3DXMATRIX world, view, proj;
    D3DXMatrixIdentity(&world);
    // The eye is about 3.15 units from the origin, where half the view's height is tan(0.45) *
    // 3.15, about 1.5. A radius of 0.866 around the target therefore fills the centre and stays
    // clear of the corners.
    const D3DXVECTOR3 eye(1.5f, 1.2f, -2.5f), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&proj, 0.9f, 4.0f / 3.0f, 0.1f, 50.0f);
    d->SetTransform(D3DTS_WORLD, &world);
    d->SetTransform(D3DTS_VIEW, &view);
    d->SetTransform(D3DTS_PROJECTION, &proj);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(d->BeginScene(), D3D_OK);
    ASSERT_EQ(box.lighting->Apply(0, box), D3D_OK);
    d->SetTexture(0, box.materials[0].texture.GetTexture());
    d->SetVertexShader(box.GetFVF());
    const WORD* indices = box.LockIndices();
    ASSERT_NE(indices, nullptr);
    // The last 24 is the stride in bytes, not the vertex count: 12 for position, 4 for colour and
    // 8 for texture coordinates. A UP draw is done with both arrays when it returns, so they can
    // be released straight after.
    EXPECT_EQ(d->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 24, 12, indices, D3DFMT_INDEX16, box.GetVertices(0), 24),
              D3D_OK);

    box.ReleaseVertices(0, false);
    box.UnlockIndices();
    // The device holds a reference to a bound texture, so it is unbound before TearDown collects
    // the textures.
    d->SetTexture(0, nullptr);
    ASSERT_EQ(d->EndScene(), D3D_OK);
    const UINT w = CD3D8::GetInstance().GetBackBufferWidth(), h = CD3D8::GetInstance().GetBackBufferHeight();
    EXPECT_NE(Pixel(w / 2, h / 2), 0u) << "the box is at the centre of the screen";
    EXPECT_EQ(Pixel(2, 2), 0u) << "and not in the corner";
}

TEST_F(SampleModelTest, CapsuleLoadsWithItsAnimationListAndExtensionFrames)
{
    CModel capsule;
    capsule.Create("model/capsule.tob", "model/capsule.mta", true, D3DPOOL_MANAGED);
    ASSERT_TRUE(capsule.mesh) << Log();
    ASSERT_TRUE(capsule.animationList);
    ASSERT_EQ(capsule.animationList->entries.size(), 5u);
    // Names map to positions in entries, so "bow" is entries[1]. The counts here are frames of
    // each animation, while the mesh's own count of 3 is the number of stored poses, with "lean2"
    // the last.
    EXPECT_EQ(capsule.animationList->entries[0].name, "sway");
    EXPECT_EQ(capsule.animationList->entries[0].GetFrameCount(), 9u);
    EXPECT_EQ(capsule.animationList->numbersByName.at("bow"), 1u);
    EXPECT_EQ(capsule.animationList->entries[1].GetFrameCount(), 13u);
    EXPECT_EQ(capsule.animationList->numbersByName.at("em00"), 2u);
    EXPECT_EQ(capsule.animationList->entries[2].GetFrameCount(), 7u);
    EXPECT_EQ(capsule.animationList->numbersByName.at("walk"), 3u);
    EXPECT_EQ(capsule.animationList->entries[3].GetFrameCount(), 17u);
    EXPECT_EQ(capsule.animationList->numbersByName.at("stand"), 4u);
    EXPECT_EQ(capsule.mesh->GetFrameCount(), 3u);
    EXPECT_EQ(capsule.frameNames->at("lean2"), 2);
    EXPECT_EQ(capsule.materials[0].code, 1300);
    EXPECT_EQ(capsule.materials[0].order, 1);
    EXPECT_EQ(capsule.lighting->GetFlags(), 0x80000000u);
    EXPECT_GT(capsule.sphereRadius, 0.85f);
    // Half way from pose 0 to pose 2 the top of the capsule leans 0.2 along x.
    capsule.SetFrame(2);
    std::vector<ModelVertex> out(capsule.mesh->GetVertexCount());
    capsule.mesh->WriteAnimatedVertices(out.data(), capsule.lighting->GetFlags(), capsule);
    EXPECT_NEAR(out[0].x, 0.2f, 1e-4f);
    EXPECT_NEAR(out[0].y, 1.8f, 1e-4f);

    auto frames = LoadExtensionFrames("model/capsule.exf", nullptr, "exmdef");
    ASSERT_EQ(frames->nodes.size(), 1u);
    frames->UpdateNodes(*capsule.animationList, 0, 2);
    // nodes is keyed by node id and not by position, which is why its single element is found at
    // 1. In Direct3D's row-vector matrices _41 is the x translation.
    EXPECT_NEAR(frames->nodes.at(1)->GetLocalMatrix()._41, 0.41f, 1e-4f);
}

} // namespace
