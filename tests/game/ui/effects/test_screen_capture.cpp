// The screen capture's texture-cache entry (named by a process-wide count that a release never
// gives back, removed with the service) and its fill: a copy of the scene target with Bloom on,
// the scene drawn again (Blur overlay included) with it off.
#include "framework/core/text.h"
#include "framework/gfx/render_target.h"
#include "game/ui/effects/screen_capture.h"
#include "game/ui/effects/screen_effect_setup.h"
#include "tests/game/ui/effects/fx_fixture.h"

namespace {

using namespace thv;

// Has to match the name the capture builds, as the entry is looked up by it. The count is written
// in lower-case hex: 10 gives "a" and 26 gives "1a".
std::string CacheName(unsigned n) { return bren::FormatString("!PcCaPtUrE%x", n); }

// Tells a redraw from a copy: a redraw raises both counts, a copy leaves them at zero.
class CountingLayer final : public CSceneLayer {
public:
    int scenes = 0, overlays = 0;
    D3DCOLOR GetClearColour(CScene*) override { return 0xFF102030u; }
    void DrawScene(CScene*) override { ++scenes; }
    void DrawExtra(CScene*) override {}
    HRESULT DrawBlurOverlay(const D3DVIEWPORT8&) override
    {
        ++overlays;
        return D3D_OK;
    }
};

class ScreenCaptureTest : public fxtest::FxTest {};

TEST_F(ScreenCaptureTest, NamesAreCountedAndNeverReusedAndTheEntryGoesWithTheService)
{
    ASSERT_TRUE(StartRecording("Bloom=0\nSmash=1\n"));
    // The count runs through the whole process, so earlier tests may have moved it; the names
    // below are worked out from this value and not from zero.
    const unsigned first = CScreenCapture::PeekNameCounter();
    CreateScreenCapture(false);
    EXPECT_FALSE(GetScreenCapture().HasTarget());
    EXPECT_THROW(GetScreenCapture().GetTextureHandle(), bren::Common::CNullPointerException);
    EXPECT_EQ(CScreenCapture::PeekNameCounter(), first) << "no target, no name";

    CreateScreenCapture(true);
    ASSERT_TRUE(GetScreenCapture().HasTarget());
    ASSERT_FALSE(bren::FindTexture(CacheName(first)).empty());
    EXPECT_EQ(GetScreenCapture().GetTextureHandle().GetRecord()->width, 256);
    // The cache entry and the target share one texture, so what is drawn into the target shows
    // through the handle without another copy.
    EXPECT_EQ(GetScreenCapture().GetTextureHandle().GetTexture(),
              GetScreenCapture().GetTarget().GetTexture()->Get());
    ReleaseScreenCapture();
    EXPECT_TRUE(bren::FindTexture(CacheName(first)).empty()) << "removed with the service";

    CreateScreenCapture(true);
    // The first name is free again by now, yet the new capture takes the next number.
    EXPECT_EQ(GetScreenCapture().GetTextureHandle().GetRecord()->name, CacheName(first + 1));
    EXPECT_TRUE(bren::FindTexture(CacheName(first)).empty());
}

TEST_F(ScreenCaptureTest, WithoutASceneTextureTheSceneIsDrawnAgainWithOneItIsCopied)
{
    ASSERT_TRUE(StartRecording("Bloom=0\nSmash=1\n"));
    SetUpScreenEffects();
    CScreenCapture redraw(true);
    ASSERT_TRUE(redraw.HasTarget());
    CountingLayer layer;
    EXPECT_EQ(redraw.Capture(nullptr, layer, nullptr), D3D_OK);
    EXPECT_EQ(layer.scenes, 1);
    EXPECT_EQ(layer.overlays, 1) << "the Blur overlay is part of the redraw";
    EXPECT_GT(Script().Count("Clear"), 0);

    // The first capture's texture serves as the scene texture here, since a non-null one is what
    // makes Capture copy. The pointer is borrowed, so redraw has to outlive the copy.
    IDirect3DTexture8* scene = redraw.GetTarget().GetTexture()->Get();
    CountingLayer copied;
    CScreenCapture copy(true);
    EXPECT_EQ(copy.Capture(nullptr, copied, scene), D3D_OK);
    EXPECT_EQ(copied.scenes, 0) << "a copy draws nothing again";
    EXPECT_EQ(copied.overlays, 0);
}

} // namespace
