// The shadow pass on the OpenGL device: the sample shadow under a floating box on the sample
// yard's flagstones, read back and compared with the same frame without the shadow; then the
// device is lost and reset and the frame is drawn again.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/gfx/dynamic_buffer.h"
#include "framework/scene/camera.h"
#include "framework/scene/draw_queue.h"
#include "game/world/geography/geography_model.h"
#include "game/world/geography/geography_set.h"
#include "game/world/visual/shadow.h"
#include "game/world/visual/texture_replace.h"
#include "tests/game/world/visual/visual_fixture.h"
#include "tests/support/pixel_readback.h"

namespace {

using namespace bren;

D3DXMATRIX Identity()
{
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

class ShadowPixelTest : public visualtest::VisualTest {
protected:
    // gtest skips the test body after a fatal failure in here but still runs TearDown, which then
    // meets whatever members were set by then. The cache calls come before the first model is
    // asked for, so a test does not start with models left by an earlier one.
    void SetUp() override
    {
        VisualTest::SetUp();
        ASSERT_TRUE(StartDevice(true)) << Log();
        thv::InitVisualCaches();
        thv::ClearGeographyModelCache();
        device_ = CD3D8::GetInstance().GetDevice();

        root_ = CreateTransformNode("root", Identity());
        replacer_.reset(new thv::CTextureReplaceSet());
        replacer_->LoadList("yard.tml");
        set_.reset(new thv::CGeographySet(root_, "yard", thv::GEO_ALL));
        for (const char* src : {"yard_floor", "yard_walls"}) {
            thv::CGeographyDef d;
            // The sixth letter tells the two sources apart: "yard_floor" has 'f' there and gets id
            // 1, "yard_walls" has 'w' and gets id 2.
            d.id = src[5] == 'f' ? 1 : 2;
            d.src = src;
            d.visual = true;
            d.collision = true;
            d.collisionType = thv::GEO_FIXED;
            set_->Add(d, replacer_.get(), nullptr, d.id);
        }
        // The next line dereferences the batch texture, so a set that found none must stop here.
        ASSERT_TRUE(set_->GetBatch()->texture);
        replacer_->ReplaceTexture(*set_->GetBatch()->texture, "replace:GEOGRAPHY");
        batch_ = set_->Finish();

        // A box floating a little above the ground, turned a quarter of a right angle.
        box_ = CreateTransformNode("box", Identity());
        box_->AttachModel(thv::GetCachedModel("model/box.msh", ""));
        box_->Rotate(D3DXVECTOR3(0, 1, 0), 0.4f, false);
        box_->SetPosition(0, 1.3f, 0);
        root_->AddChild(box_);

        pass_.reset(new thv::CShadowPass(root_));
        // The scale of 1.6 in x and z gives the shadow square its half-width of 0.8, the figure
        // that the radii in the first test rest on.
        shadow_.reset(new thv::CModelShadow(nullptr, "shadow00.msh", "shadow00.tml", D3DXVECTOR3(1.6f, 1, 1.6f)));

        // The aspect ratio must agree with the 640 by 480 passed to WorldToScreen further down, or
        // the sampled pixels would miss the ground points they stand for.
        camera_.SetPerspectiveFovY(1.0f, 100.0f, 60.0f, 640.0f / 480.0f);
        D3DXMATRIX view;
        const D3DXVECTOR3 eye(0, 5, -7), at(0, 0.5f, 0), up(0, 1, 0);
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        camera_.SetView(view);
    }
    void TearDown() override
    {
        // The shadow, pass and box are let go before the root they were built on or added to, and
        // the models are dropped from the cache after that. VisualTest::TearDown comes last.
        shadow_.release();
        pass_.release();
        box_.release();
        batch_ = {};
        set_.release();
        root_.release();
        replacer_.reset();
        thv::ClearGeographyModelCache();
        VisualTest::TearDown();
    }

    // One frame as the scene draws it: the batched ground, the queued models, the shadow pass.
    std::vector<std::uint32_t> DrawFrame()
    {
        // Stream 0 is bound anew for each frame, because a device reset puts the stream bindings
        // back to their defaults and the second test draws straight after one.
        EXPECT_EQ(CD3D8::GetInstance().dynamicVertexBuffer->SetStreamSource(0), D3D_OK);
        EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF405878u, 1.0f, 0), D3D_OK);
        EXPECT_EQ(device_->BeginScene(), D3D_OK);
        batch_->Draw(&camera_, nullptr);
        // The queues are emptied before and after the drawing, so models queued for one frame
        // cannot turn up in the next and spoil the comparison.
        ClearAllPresetQueues();
        root_->QueueModels(&camera_);
        // The pass comes after the batched ground, which has to be on the target already for the
        // shadow to darken it.
        EXPECT_EQ(pass_->Draw(&camera_, nullptr), D3D_OK);
        RenderAllPresets(&camera_, nullptr);
        ClearAllPresetQueues();
        EXPECT_EQ(device_->EndScene(), D3D_OK);
        // The back buffer is read with no Present in between, which could leave its contents
        // undefined.
        return thvtest::ReadBackBuffer(device_);
    }
    // Puts the shadow flat on the ground at the origin, with y as its upward direction. It stays
    // in the pass, so each DrawFrame after this call shows it.
    void CastShadow()
    {
        pass_->Add(RenderQueueItemRef(shadow_));
        shadow_->SetPlacement(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 1, 0), D3DXVECTOR3(0, 0, 1));
    }
    // Projects a point of the ground plane (y = 0) to the screen and returns the colour of the
    // pixel it falls in, cutting the coordinates down to whole pixels. The index is not checked,
    // so the point must project inside the frame. The mask drops the top byte, leaving three
    // colour channels.
    std::uint32_t At(const std::vector<std::uint32_t>& frame, float x, float z)
    {
        float s[2];
        camera_.WorldToScreen(s, D3DXVECTOR3(x, 0, z), 640, 480);
        return frame[std::size_t(int(s[1])) * 640 + std::size_t(int(s[0]))] & 0xFFFFFFu;
    }
    // Channel 0 is the lowest byte: for 0x405878 the channels 0, 1 and 2 are 0x78, 0x58 and 0x40.
    static int Channel(std::uint32_t c, int i) { return int((c >> (8 * i)) & 0xFF); }

    IDirect3DDevice8* device_ = nullptr;
    TransformNodeRef root_, box_;
    std::unique_ptr<thv::CTextureReplaceSet> replacer_;
    ref_object<thv::CGeographySet> set_;
    thv::CGeographySet::Batch batch_;
    ref_object<thv::CShadowPass> pass_;
    ref_object<thv::CModelShadow> shadow_;
    CCamera camera_;
};

TEST_F(ShadowPixelTest, TheShadowDarkensTheFlagstonesBelowTheBoxWithCleanEdges)
{
    // The bare frame has to be drawn before CastShadow, since nothing takes the shadow out of the
    // pass again.
    const std::vector<std::uint32_t> bare = DrawFrame();
    CastShadow();
    const std::vector<std::uint32_t> shaded = DrawFrame();
    thvtest::DumpFrameIfAsked(shaded);

    // The disc's rim lies at 0.75 (the texture's alpha ends at 0.94 of the half-width 0.8).
    const float pi = 3.14159265f;
    // Sixteen directions, 22.5 degrees apart; k = 4 points along +z, k = 8 along -x.
    for (int k = 0; k < 16; ++k) {
        const float a = 2 * pi * float(k) / 16;
        const float c = std::cos(a), s = std::sin(a);
        for (float r : {0.0f, 0.3f, 0.55f}) {
            const std::uint32_t before = At(bare, r * c, r * s), after = At(shaded, r * c, r * s);
            // Each channel may keep at most six tenths of its bare value, rounded down: 101 allows
            // 60.
            for (int i = 0; i < 3; ++i)
                EXPECT_LE(Channel(after, i), Channel(before, i) * 6 / 10)
                    << "darkened at r " << r << " angle " << k << ": " << std::hex << before << " -> " << after;
            // Without this a black ground would pass the darkening check, as 0 is not more than 0.
            EXPECT_GT(Channel(before, 1), 40) << "the ground is lit there";
        }
        // Outside the disc but inside the square the texels' alpha is 0: nothing is drawn.
        for (float r : {0.85f, 1.0f, 1.3f})
            EXPECT_EQ(At(shaded, r * c, r * s), At(bare, r * c, r * s)) << "untouched at r " << r << " angle " << k;
    }
    // Everything that changed lies within the disc's outline on screen.
    float centre[2], rim[2];
    camera_.WorldToScreen(centre, D3DXVECTOR3(0, 0, 0), 640, 480);
    camera_.WorldToScreen(rim, D3DXVECTOR3(0.8f, 0, 0), 640, 480);
    // The reach is the on-screen distance to x = 0.8 with 1.6 times slack, because perspective
    // draws the half of the disc nearer to the camera larger than the half behind it.
    const float reach = (rim[0] - centre[0]) * 1.6f;
    int changed = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            if ((bare[std::size_t(y) * 640 + x] & 0xFFFFFFu) != (shaded[std::size_t(y) * 640 + x] & 0xFFFFFFu)) {
                ++changed;
                EXPECT_LT(std::hypot(float(x) - centre[0], float(y) - centre[1]), reach) << x << "," << y;
            }
    // Guards the loop above, which would also pass if the two frames were equal.
    EXPECT_GT(changed, 500);
    // The box still stands above it.
    float top[2];
    camera_.WorldToScreen(top, D3DXVECTOR3(0, 1.8f, 0), 640, 480);
    // The sampled point is 0.5 above the box's position of 1.3. Going two rows down moves the
    // sample off the very edge and onto the box.
    const std::size_t topAt = std::size_t(int(top[1]) + 2) * 640 + std::size_t(top[0]);
    EXPECT_EQ(shaded[topAt], bare[topAt]);
}

TEST_F(ShadowPixelTest, AfterALostDeviceIsResetTheBlocksAreRebuiltAndTheFrameDrawsAgain)
{
    // The shadow is cast once, before the loss; the frame after the reset relies on the pass still
    // holding it.
    CastShadow();
    const std::vector<std::uint32_t> before = DrawFrame();
    // The handles are copied by value here, because the same getters answer with the new ones
    // after the reset.
    const DWORD handles[3] = {*CPixelStateBlock().GetHandle(), *CVertexStateBlock().GetHandle(),
                              *CAlphaTestStateBlock().GetHandle()};
    device_->SimulateLoss();
    // Recovery takes two calls: the first still reports the device as lost, the second brings it
    // back.
    EXPECT_EQ(CD3D8::GetInstance().RecoverDevice(), D3DERR_DEVICELOST);
    ASSERT_EQ(CD3D8::GetInstance().RecoverDevice(), D3D_OK) << Log();
    // These objects are made after the reset and ask for the handle then, so a handle equal to the
    // old one would mean that the shared block was not rebuilt.
    CStateBlock* blocks[3] = {new CPixelStateBlock(), new CVertexStateBlock(), new CAlphaTestStateBlock()};
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(blocks[i]->IsValid()) << i;
        EXPECT_NE(*blocks[i]->GetHandle(), handles[i]) << i;
        delete blocks[i];
    }
    const std::vector<std::uint32_t> after = DrawFrame();
    thvtest::DumpFrameIfAsked(after);
    // The differences are counted first, so a broken frame gives one failure instead of up to
    // 307200.
    int differing = 0;
    for (std::size_t i = 0; i < after.size(); ++i)
        if ((after[i] & 0xFFFFFFu) != (before[i] & 0xFFFFFFu))
            ++differing;
    EXPECT_EQ(differing, 0);
    // The whole log of the test is searched, so an error logged during the loss or the recovery
    // counts too.
    EXPECT_EQ(Log().find("dxerr:"), std::string::npos) << Log();
}

} // namespace
