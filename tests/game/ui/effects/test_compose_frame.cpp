// The frame end on the recording device: only the present without a scene target, the base
// blocks' failure stopping the frame, the Bloom passes skipped without Bloom targets, without
// bloom or when the bright pass left nothing, and failed draws logged while the frame is still
// presented. The recording device draws no pixels: a glow target reads back as the test left it.
#include "game/app/virtual_screen.h"
#include "game/ui/effects/screen_effect_setup.h"
#include "game/ui/views/scene_view.h"
#include "tests/game/ui/effects/fx_fixture.h"

namespace {

using namespace thv;

class ComposeFrameTest : public fxtest::FxTest {
protected:
    void Start(const std::string& current = std::string())
    {
        ASSERT_TRUE(StartRecording(current)) << Log();
        SetUpScreenEffects();
        SetUpScreenEffectHolders();
        Script().transcript.clear();
    }
    int Count(const char* call) { return Script().Count(call); }
    // One pixel of the glow target lit, as a bright pass over a bright scene leaves it.
    static void LightTheGlow()
    {
        IDirect3DTexture8* glow = GetBloomFilter().GlowTexture();
        ASSERT_NE(glow, nullptr);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(glow->LockRect(0, &locked, nullptr, 0), D3D_OK);
        static_cast<BYTE*>(locked.pBits)[locked.Pitch * 64 + 4 * 64 + 1] = 0x20;
        glow->UnlockRect(0);
    }
};

TEST_F(ComposeFrameTest, WithoutASceneTargetTheFrameIsOnlyPresented)
{
    Start("Bloom=false\n");
    EXPECT_EQ(ComposeFrame(true), D3D_OK);
    EXPECT_EQ(Script().transcript, std::vector<std::string>{"Present()"});
}

TEST_F(ComposeFrameTest, TheSceneIsCopiedAndTheGlowAdded)
{
    Start();
    LightTheGlow();
    const int draws = Count("DrawPrimitiveUP"), presents = Count("Present"), scenes = Count("BeginScene");
    const std::size_t mark = Mark();
    EXPECT_EQ(ComposeFrame(true), D3D_OK);
    // The bright pass, four blur passes, the scene copy and the glow.
    EXPECT_EQ(Count("DrawPrimitiveUP"), draws + 7);
    EXPECT_EQ(Count("BeginScene"), scenes + 6) << "five into Bloom targets, one on the back buffer";
    EXPECT_EQ(Count("Present"), presents + 1);
    EXPECT_EQ(Script().transcript.back(), "Present()");
    EXPECT_EQ(LogSince(mark), "");
}

TEST_F(ComposeFrameTest, NothingAboveTheThresholdSkipsTheBlurAndTheGlow)
{
    Start();
    const int draws = Count("DrawPrimitiveUP"), scenes = Count("BeginScene");
    const std::size_t mark = Mark();
    EXPECT_EQ(ComposeFrame(true), D3D_OK);
    EXPECT_EQ(Count("DrawPrimitiveUP"), draws + 2) << "the bright pass and the scene copy";
    EXPECT_EQ(Count("BeginScene"), scenes + 2) << "the bright pass's target and the back buffer";
    EXPECT_EQ(LogSince(mark), "");
    // Once the bright pass leaves light, the next frame blurs and adds it.
    LightTheGlow();
    EXPECT_EQ(ComposeFrame(true), D3D_OK);
    EXPECT_EQ(Count("DrawPrimitiveUP"), draws + 2 + 7);
}

TEST_F(ComposeFrameTest, TargetsAndBlocksStayUsableAcrossADeviceReset)
{
    Start();
    bren::CD3D8& d3d = bren::CD3D8::GetInstance();
    Device()->SimulateLoss();
    d3d.RecoverDevice();
    ASSERT_EQ(d3d.RecoverDevice(), D3D_OK) << Log();
    LightTheGlow();
    const int draws = Count("DrawPrimitiveUP");
    const std::size_t mark = Mark();
    {
        CVirtualScreenScope scope(nullptr);
        EXPECT_TRUE(scope.Succeeded());
    }
    EXPECT_EQ(ComposeFrame(true), D3D_OK);
    EXPECT_EQ(Count("DrawPrimitiveUP"), draws + 7);
    EXPECT_EQ(LogSince(mark), "");
}

TEST_F(ComposeFrameTest, WithoutBloomOrBloomTargetsOnlyTheCopyIsDrawn)
{
    Start();
    int draws = Count("DrawPrimitiveUP");
    EXPECT_EQ(ComposeFrame(false), D3D_OK);
    EXPECT_EQ(Count("DrawPrimitiveUP"), draws + 1);
    // Without bloom the filter is never asked for, not even whether it is there.
    ReleaseBloomFilter();
    EXPECT_EQ(ComposeFrame(false), D3D_OK);
    // With bloom but a filter without targets the result stays "not found" and the glow is skipped.
    CreateBloomFilter(false);
    draws = Count("DrawPrimitiveUP");
    const std::size_t mark = Mark();
    EXPECT_EQ(ComposeFrame(true), D3D_OK);
    EXPECT_EQ(Count("DrawPrimitiveUP"), draws + 1);
    EXPECT_EQ(LogSince(mark), "");
}

TEST_F(ComposeFrameTest, FailingBaseBlocksStopTheFrameUnpresented)
{
    Start();
    for (int skip = 0; skip < 3; ++skip) {
        Script().Fail("ApplyStateBlock", D3DERR_INVALIDCALL, skip);
        const int presents = Count("Present"), draws = Count("DrawPrimitiveUP");
        const std::size_t mark = Mark();
        EXPECT_EQ(ComposeFrame(true), D3DERR_INVALIDCALL) << skip;
        EXPECT_EQ(LogSince(mark), "dxerr:0x8876086c\n") << skip;
        EXPECT_EQ(Count("Present"), presents) << skip;
        EXPECT_EQ(Count("DrawPrimitiveUP"), draws) << skip;
    }
}

TEST_F(ComposeFrameTest, FailedPassesAreLoggedAndTheFrameStillPresented)
{
    const struct {
        const char* what;
        int skip;   // DrawPrimitiveUP calls that pass first
        int times;
        int drawn;  // calls made in the frame
    } cases[] = {
        {"bright pass", 0, 1, 7},
        {"last blur pass: the glow is skipped", 4, 1, 6},
        {"scene copy", 5, 1, 7},
        {"glow", 6, 1, 7},
    };
    Start();
    LightTheGlow();
    for (const auto& c : cases) {
        Script().Fail("DrawPrimitiveUP", E_FAIL, c.skip, c.times);
        const int presents = Count("Present"), draws = Count("DrawPrimitiveUP");
        const std::size_t mark = Mark();
        EXPECT_EQ(ComposeFrame(true), D3D_OK) << c.what;
        EXPECT_EQ(LogSince(mark), "dxerr:0x80004005\n") << c.what;
        EXPECT_EQ(Count("DrawPrimitiveUP"), draws + c.drawn) << c.what;
        EXPECT_EQ(Count("Present"), presents + 1) << c.what;
    }
    // A back-buffer scene that does not begin: the frame is presented without the copy.
    Script().Fail("BeginScene", D3DERR_INVALIDCALL, 5);
    const int presents = Count("Present");
    EXPECT_EQ(ComposeFrame(true), D3D_OK);
    EXPECT_EQ(Count("Present"), presents + 1);
}

TEST_F(ComposeFrameTest, ScenesDrawIntoTheSceneTargetWhileThereIsOne)
{
    Start();
    // The width of the render target a virtual-screen scope draws into.
    auto drawnWidth = [](CViewportRecord* viewport) {
        CVirtualScreenScope scope(viewport);
        EXPECT_TRUE(scope.Succeeded());
        EXPECT_EQ(bren::GetScreenScale().scaleX, 1.0f);
        IDirect3DSurface8* target = nullptr;
        EXPECT_EQ(bren::CD3D8::GetInstance().GetDevice()->GetRenderTarget(&target), D3D_OK);
        D3DSURFACE_DESC desc{};
        if (target) {
            target->GetDesc(&desc);
            target->Release();
        }
        return desc.Width;
    };
    CViewportRecord viewport{};
    EXPECT_EQ(drawnWidth(&viewport), 1024u) << "the scene target, not the back buffer";
    EXPECT_EQ(viewport.width, 640u);
    EXPECT_EQ(viewport.height, 480u);
    CreateScreenEffects(false);
    EXPECT_EQ(drawnWidth(nullptr), 640u);
}

} // namespace
