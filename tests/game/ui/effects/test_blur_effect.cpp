// The Blur trail on the OpenGL device: the previous frame laid over the new one (never the
// target being drawn), the first frame of a request drawing nothing, the two targets used in
// turn with Bloom off and the one reused with it on, requests replacing each other, and the
// texture window of the zoom.
#include "game/app/virtual_screen.h"
#include "game/ui/effects/blur_effect.h"
#include "game/ui/effects/screen_effect_setup.h"
#include "tests/game/ui/effects/fx_fixture.h"
#include "tests/support/pixel_readback.h"

namespace {

using namespace thv;

// A scene of one colour; the redraw of a copy lays the trail over it as a view does.
class ColourLayer final : public CSceneLayer {
public:
    D3DCOLOR colour = 0xFFFF0000u;
    CBlurEffect* effect = nullptr;
    int overlays = 0;
    D3DCOLOR GetClearColour(CScene*) override { return colour; }
    void DrawScene(CScene*) override {}
    void DrawExtra(CScene*) override {}
    HRESULT DrawBlurOverlay(const D3DVIEWPORT8& viewport) override
    {
        ++overlays;
        return effect ? effect->Overlay(viewport) : D3D_OK;
    }
};

BlurRequestRef Request(std::uint32_t colour, float zoom = 1.0f)
{
    const float centre[2] = {0.5f, 0.5f};
    return BlurRequestRef(new CBlurRequest(zoom, colour, centre));
}

class BlurEffectTest : public fxtest::FxTest {
protected:
    void Start(const std::string& current)
    {
        ASSERT_TRUE(StartGl(current)) << Log();
        SetUpScreenEffects();
    }
    IDirect3DDevice8* D() { return bren::CD3D8::GetInstance().GetDevice(); }
    // One frame as a view draws it without a scene target: the scene, the trail, then the copy.
    DWORD Frame(CBlurEffect& blur, ColourLayer& layer, D3DCOLOR colour)
    {
        layer.colour = colour;
        const D3DVIEWPORT8 whole{0, 0, 640, 480, 0.0f, 1.0f};
        EXPECT_EQ(D()->BeginScene(), D3D_OK);
        D()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, colour, 1.0f, 0);
        EXPECT_EQ(blur.Overlay(whole), D3D_OK);
        D()->EndScene();
        EXPECT_EQ(blur.Copy(nullptr, layer, nullptr, &whole), D3D_OK);
        const std::vector<DWORD> f = thvtest::ReadBackBuffer(D());
        last_ = f;
        return f[240 * 640 + 320] & 0xFFFFFFu;
    }
    std::vector<DWORD> last_;
};

TEST_F(BlurEffectTest, EachFrameShowsThePreviousOneAndTheTargetsAlternate)
{
    Start("Bloom=0\nBlur=1\n");
    CBlurEffect blur(true);
    ASSERT_TRUE(blur.HasTarget());
    ColourLayer layer;
    layer.effect = &blur;
    blur.SetRequest(Request(0x80FFFFFFu));
    EXPECT_EQ(Frame(blur, layer, 0xFFFF0000u), 0xFF0000u) << "the first frame draws no trail";
    EXPECT_EQ(blur.GetCounter(), 1);
    bren::CRenderTargetTexture* first = blur.GetSource();
    const DWORD second = Frame(blur, layer, 0xFF0000FFu);
    EXPECT_NEAR(int(second >> 16), 128, 3) << "half of last frame's red";
    EXPECT_NEAR(int(second & 0xFF), 127, 3);
    EXPECT_EQ(blur.GetCounter(), 0);
    EXPECT_NE(blur.GetSource(), first) << "the two targets in turn";
    // The copy of frame 2 held its own trail: frame 3 shows a quarter of the red.
    const DWORD third = Frame(blur, layer, 0xFF000000u);
    thvtest::DumpFrameIfAsked(last_);
    EXPECT_NEAR(int(third >> 16), 64, 4);
    EXPECT_EQ(blur.GetCounter(), 1);
    EXPECT_EQ(blur.GetSource(), first);
}

TEST_F(BlurEffectTest, WithBloomOnTheOneTargetIsReused)
{
    Start("Bloom=1\nBlur=1\n");
    CBlurEffect blur(true);
    ASSERT_TRUE(blur.HasTarget());
    ColourLayer layer;
    blur.SetRequest(Request(0x80FFFFFFu));
    bren::CRenderTargetTexture* target = &blur.GetTarget();
    for (int i = 0; i < 3; ++i) {
        Frame(blur, layer, 0xFF00FF00u);
        EXPECT_EQ(blur.GetCounter(), 0);
        EXPECT_EQ(&blur.GetTarget(), target);
    }
}

TEST_F(BlurEffectTest, ASecondRequestStartsAfreshAndAlphaZeroDrawsNothingWhileCopying)
{
    Start("Bloom=0\nBlur=1\n");
    CBlurEffect blur(true);
    ColourLayer layer;
    layer.effect = &blur;
    blur.SetRequest(Request(0x80FFFFFFu));
    Frame(blur, layer, 0xFFFF0000u);
    blur.SetRequest(Request(0x80FFFFFFu));
    EXPECT_EQ(Frame(blur, layer, 0xFF0000FFu), 0x0000FFu) << "the new request's first frame";
    blur.SetRequest(Request(0x00FFFFFFu));
    Frame(blur, layer, 0xFF00FF00u);
    const int counter = blur.GetCounter();
    EXPECT_EQ(Frame(blur, layer, 0xFF0000FFu), 0x0000FFu) << "alpha 0 lays nothing over";
    EXPECT_NE(blur.GetCounter(), counter) << "the copy still ran";
    // Without a request the effect is idle.
    blur.SetRequest({});
    EXPECT_EQ(Frame(blur, layer, 0xFF00FF00u), 0x00FF00u);
    EXPECT_EQ(blur.GetCounter(), counter == 0 ? 1 : 0);
}

TEST(BlurWindowTest, TheWindowKeepsTheCentreInPlace)
{
    const struct {
        float zoom, cx, cy;
        CBlurWindow expected;
    } cases[] = {
        {1.0f, 0.5f, 0.5f, {0.0f, 0.0f, 1.0f, 1.0f}},
        {1.0f, 0.2f, 0.9f, {0.0f, 0.0f, 1.0f, 1.0f}},
        {2.0f, 0.0f, 0.0f, {0.0f, 0.0f, 0.5f, 0.5f}},
        {2.0f, 0.5f, 0.5f, {0.25f, 0.25f, 0.75f, 0.75f}},
    };
    for (const auto& c : cases) {
        const float centre[2] = {c.cx, c.cy};
        const CBlurWindow w = CBlurRequest(c.zoom, 0x80FFFFFFu, centre).GetTextureWindow();
        EXPECT_FLOAT_EQ(w.left, c.expected.left);
        EXPECT_FLOAT_EQ(w.top, c.expected.top);
        EXPECT_FLOAT_EQ(w.right, c.expected.right);
        EXPECT_FLOAT_EQ(w.bottom, c.expected.bottom);
    }
}

} // namespace
