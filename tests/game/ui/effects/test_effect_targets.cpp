// The screen-effect targets on the recording device: the power-of-two sizes, the holders' life
// cycle, the scene target filled through a drawer, an effect target filled by a copy or by
// drawing the scene again, and targets whose texture could not be made.
#include <cstring>

#include "framework/core/exception.h"
#include "framework/gfx/sprite.h"
#include "game/app/virtual_screen.h"
#include "game/ui/effects/screen_effect_blocks.h"
#include "game/ui/effects/screen_effect_setup.h"
#include "game/ui/views/scene_view.h"
#include "tests/game/ui/effects/fx_fixture.h"

namespace {

using namespace thv;
using bren::Common::CNullPointerException;

// A layer that notes what it is asked to draw and the virtual-screen scale it draws with.
class NotingLayer final : public CSceneLayer {
public:
    // The redraw test looks for this colour in the recorded Clear call, so the two values have to
    // stay the same.
    D3DCOLOR GetClearColour(CScene*) override { return 0xFF102030u; }
    void DrawScene(CScene*) override { Note("scene"); }
    void DrawExtra(CScene*) override { Note("extra"); }
    HRESULT DrawBlurOverlay(const D3DVIEWPORT8& v) override
    {
        // The overlay is noted by its viewport and not by the scale, which lets the redraw test
        // see that it covers the whole 256 x 256 target.
        calls.push_back("overlay " + std::to_string(v.X) + "," + std::to_string(v.Y) + "," + std::to_string(v.Width) +
                        "," + std::to_string(v.Height));
        return D3D_OK;
    }
    void Note(const char* what)
    {
        // The scale is read at the moment of the call, so the note shows what was in force while
        // drawing, even if it is put back afterwards. std::to_string gives six decimals: 256 / 640
        // is noted as 0.400000.
        const bren::ScreenScale& s = bren::GetScreenScale();
        calls.push_back(std::string(what) + " " + std::to_string(s.scaleX) + " " + std::to_string(s.scaleY));
    }
    std::vector<std::string> calls;
};

// Hands out a fixed viewport and keeps a record of the Draw calls, so a test can tell whether
// RenderScene got as far as drawing.
class NotingDrawer final : public CSceneDrawer {
public:
    HRESULT GetViewport(const D3DSURFACE_DESC& desc, D3DVIEWPORT8* viewport) override
    {
        // Kept by value, so the target's size can be checked after RenderScene has returned.
        seen = desc;
        *viewport = {10, 20, 300, 200, 0.0f, 1.0f};
        // The viewport is filled in even when the result is a failure, so a caller that ignored
        // the result would still have something to draw with, and the test would notice.
        return viewportResult;
    }
    HRESULT Draw(const D3DVIEWPORT8& viewport) override
    {
        drawn.push_back(viewport);
        return E_FAIL; // not the caller's result
    }
    HRESULT viewportResult = D3D_OK;
    D3DSURFACE_DESC seen{};
    std::vector<D3DVIEWPORT8> drawn;
};

class EffectTargetTest : public fxtest::FxTest {
protected:
    // Returns false instead of asserting, so that a test can wrap it in ASSERT_TRUE and print the
    // log. The recording device has to be running before the effects are set up. The tests make
    // the holders themselves afterwards, by SetUpScreenEffectHolders or one of the Create calls.
    bool Start(const std::string& current = std::string(), UINT width = 640, UINT height = 480)
    {
        if (!StartRecording(current, width, height))
            return false;
        SetUpScreenEffects();
        return true;
    }
    // The quad of the last draw from memory.
    std::vector<bren::QuadVertex> LastQuad()
    {
        const std::vector<BYTE>& bytes = Device()->lastUserVertices;
        // The division drops an incomplete vertex at the end, and the copy below takes its size
        // from the result, so it can't read past the recorded bytes. Without a draw the quad is
        // empty, which is why callers check the size before they index it.
        std::vector<bren::QuadVertex> quad(bytes.size() / sizeof(bren::QuadVertex));
        std::memcpy(quad.data(), bytes.data(), quad.size() * sizeof(bren::QuadVertex));
        return quad;
    }
    // The "width,height" text of the recorded CreateTexture calls, in call order. Refused calls
    // are listed too; the last test here counts on that.
    std::vector<std::string> TexturesMade()
    {
        std::vector<std::string> made;
        // The prefix is 14 characters long, and the inner find gives the first comma, the outer
        // one the second. In "CreateTexture(1024,512,..." the second comma is at 22, so 22 - 14 =
        // 8 characters are taken: "1024,512".
        for (const std::string& line : Script().transcript)
            if (line.rfind("CreateTexture(", 0) == 0)
                made.push_back(line.substr(14, line.find(',', line.find(',') + 1) - 14));
        return made;
    }
};

// Each side is rounded up by itself: 640 x 480 gives 1024 x 512, while a side of 1024 is a power
// of two already and stays. The extents are the part of the target that the back buffer fills,
// such as 800 / 1024 = 0.78125.
TEST_F(EffectTargetTest, TheSceneTargetIsTheBackBufferRoundedUpToPowersOfTwo)
{
    const struct {
        UINT width, height, targetWidth, targetHeight;
        float u, v;
    } cases[] = {
        {800, 600, 1024, 1024, 0.78125f, 0.5859375f},
        {640, 480, 1024, 512, 0.625f, 0.9375f},
        {1024, 768, 1024, 1024, 1.0f, 0.75f},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Start("", c.width, c.height)) << Log();
        EXPECT_EQ(GetSceneTargetWidth(), c.targetWidth) << c.width;
        EXPECT_EQ(GetSceneTargetHeight(), c.targetHeight) << c.height;
        // Exact comparison works here because dividing these sizes by a power of two loses nothing
        // in a float.
        EXPECT_EQ(GetSceneUExtent(), c.u) << c.width;
        EXPECT_EQ(GetSceneVExtent(), c.v) << c.height;
        CreateScreenEffects(true);
        ASSERT_TRUE(GetScreenEffects().HasTarget());
        D3DSURFACE_DESC desc{};
        ASSERT_EQ(GetScreenEffects().GetTexture()->GetLevelDesc(0, &desc), D3D_OK);
        EXPECT_EQ(desc.Width, c.targetWidth);
        EXPECT_EQ(desc.Height, c.targetHeight);
        EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
        // The next case needs a device with another back buffer size, so the fixture is taken down
        // and set up again by hand. This happens after the last case as well, which leaves a
        // set-up fixture for the framework's own TearDown.
        TearDown();
        FxTest::SetUp();
    }
}

TEST_F(EffectTargetTest, TheHoldersLiveFromStartToShutDown)
{
    // Before the layer is set up: usable, without targets; the capture holder is still empty.
    EXPECT_FALSE(GetScreenEffects().HasTarget());
    // Without a target the texture is null but GetTarget throws, so code that can do without the
    // target has to ask for the texture or call HasTarget first.
    EXPECT_EQ(GetScreenEffects().GetTexture(), nullptr);
    EXPECT_THROW(GetScreenEffects().GetTarget(), CNullPointerException);
    EXPECT_FALSE(GetBloomFilter().HasTargets());
    EXPECT_THROW(GetScreenCapture(), CNullPointerException);

    ASSERT_TRUE(Start()) << Log();
    // Cleared so that the list below holds just the textures made by the holders.
    Script().transcript.clear();
    SetUpScreenEffectHolders();
    // The scene target, made once as its own check's target; Bloom's two, then the capture's.
    EXPECT_EQ(TexturesMade(), (std::vector<std::string>{"1024,512", "128,128", "128,128", "256,256"}));
    EXPECT_TRUE(IsSceneTargetSupported());
    EXPECT_EQ(TexturesMade().size(), 4u) << "the answer was kept";
    EXPECT_TRUE(GetScreenEffects().HasTarget());
    EXPECT_TRUE(GetBloomFilter().HasTargets());
    EXPECT_TRUE(GetScreenCapture().HasTarget());

    ReleaseScreenEffects();
    // A released holder throws on access, unlike one that exists without a target, which can still
    // be asked HasTarget.
    EXPECT_THROW(GetScreenEffects(), CNullPointerException);
    EXPECT_TRUE(GetBloomFilter().HasTargets()) << "released one at a time, in order";
    ReleaseBloomFilter();
    EXPECT_THROW(GetBloomFilter(), CNullPointerException);
    EXPECT_TRUE(GetScreenCapture().HasTarget());
    ReleaseScreenCapture();
    EXPECT_THROW(GetScreenCapture(), CNullPointerException);
}

TEST_F(EffectTargetTest, WithBloomOffThereIsNoSceneTargetAndTheEffectTargetsHaveDepth)
{
    ASSERT_TRUE(Start("Bloom=false\n")) << Log();
    Script().transcript.clear();
    SetUpScreenEffectHolders();
    EXPECT_FALSE(GetScreenEffects().HasTarget());
    EXPECT_EQ(GetScreenEffects().GetTexture(), nullptr);
    EXPECT_FALSE(GetBloomFilter().HasTargets());
    ASSERT_TRUE(GetScreenCapture().HasTarget());
    // The single texture is the capture's: with Bloom off, not even a check of the scene target is
    // made.
    EXPECT_EQ(TexturesMade(), std::vector<std::string>{"256,256"});
    EXPECT_EQ(Script().Count("CreateDepthStencilSurface"), 1) << "the capture draws the scene itself";
}

TEST_F(EffectTargetTest, RenderSceneDrawsIntoTheSceneTargetInTheDrawersViewport)
{
    ASSERT_TRUE(Start()) << Log();
    CreateScreenEffects(true);
    NotingDrawer drawer;
    Script().transcript.clear();
    // The drawer's Draw returns E_FAIL, yet the result is D3D_OK: RenderScene doesn't pass on what
    // Draw returns.
    EXPECT_EQ(GetScreenEffects().RenderScene(drawer), D3D_OK);
    EXPECT_EQ(drawer.seen.Width, 1024u);
    EXPECT_EQ(drawer.seen.Height, 512u);
    ASSERT_EQ(drawer.drawn.size(), 1u);
    EXPECT_EQ(drawer.drawn[0].X, 10u);
    EXPECT_EQ(drawer.drawn[0].Width, 300u);
    EXPECT_EQ(Script().Count("BeginScene"), 1);

    // A failure from GetViewport is handed back unchanged, and the count of one below is still the
    // draw from the first call.
    drawer.viewportResult = D3DERR_INVALIDCALL;
    EXPECT_EQ(GetScreenEffects().RenderScene(drawer), D3DERR_INVALIDCALL);
    EXPECT_EQ(drawer.drawn.size(), 1u) << "nothing drawn without a viewport";
}

TEST_F(EffectTargetTest, ACopyMapsTheRectangleThroughThePowerOfTwoSize)
{
    ASSERT_TRUE(Start()) << Log();
    SetUpScreenEffectHolders();
    NotingLayer layer;
    const D3DVIEWPORT8 rect{100, 50, 320, 240, 0.0f, 1.0f};
    // Texture coordinates are pixels divided by the target's size, not the screen's: the right
    // edge is (100 + 320) / 1024 and the bottom edge (50 + 240) / 512. A null rectangle means the
    // whole screen, which ends at 640 / 1024 and 480 / 512.
    const struct {
        const D3DVIEWPORT8* rect;
        float u0, v0, u1, v1;
    } cases[] = {
        {&rect, 100.0f / 1024, 50.0f / 512, 420.0f / 1024, 290.0f / 512},
        {nullptr, 0.0f, 0.0f, 0.625f, 0.9375f},
    };
    for (const auto& c : cases) {
        CCopyBlock copy;
        Script().transcript.clear();
        EXPECT_EQ(RenderIntoEffectTarget(GetScreenCapture(), copy, nullptr, layer, GetScreenEffects().GetTexture(), c.rect),
                  D3D_OK);
        const std::vector<bren::QuadVertex> quad = LastQuad();
        ASSERT_EQ(quad.size(), 4u);
        // Direct3D 8 puts pixel centres at whole coordinates, so a quad over 256 pixels runs from
        // -0.5 to 255.5. Corner 0 is the top left and corner 3 the bottom right.
        EXPECT_EQ(quad[0].x, -0.5f);
        EXPECT_EQ(quad[3].x, 255.5f);
        EXPECT_EQ(quad[3].y, 255.5f);
        EXPECT_FLOAT_EQ(quad[0].u, c.u0);
        EXPECT_FLOAT_EQ(quad[0].v, c.v0);
        EXPECT_FLOAT_EQ(quad[3].u, c.u1);
        EXPECT_FLOAT_EQ(quad[3].v, c.v1);
        EXPECT_EQ(quad[1].diffuse, 0xFFFFFFFFu);
        EXPECT_TRUE(layer.calls.empty()) << "a copy draws no scene";
    }
    // A failing block ends the copy with its result, before anything is drawn.
    Script().Fail("ApplyStateBlock", E_FAIL, 1);
    // The transcript still holds the draw of the last case, so the count is compared with this one
    // and not with zero.
    const int draws = Script().Count("DrawPrimitiveUP");
    CCopyBlock copy;
    EXPECT_EQ(RenderIntoEffectTarget(GetScreenCapture(), copy, nullptr, layer, GetScreenEffects().GetTexture(), nullptr),
              E_FAIL);
    EXPECT_EQ(Script().Count("DrawPrimitiveUP"), draws);
}

TEST_F(EffectTargetTest, WithoutASceneTargetTheSceneIsDrawnAgainAtTheTargetsSize)
{
    ASSERT_TRUE(Start("Bloom=false\n")) << Log();
    SetUpScreenEffectHolders();
    NotingLayer layer;
    CCopyBlock copy;
    // A copy, since a reference would follow the scale while it changes and the check below would
    // compare it with itself.
    const bren::ScreenScale before = bren::GetScreenScale();
    Script().transcript.clear();
    EXPECT_EQ(RenderIntoEffectTarget(GetScreenCapture(), copy, nullptr, layer, nullptr, nullptr), D3D_OK);
    // The order counts as well as the values: scene, extra, then overlay. The scale is target size
    // over screen size, so a layout made for 640 x 480 fits into 256 x 256.
    EXPECT_EQ(layer.calls, (std::vector<std::string>{"scene " + std::to_string(256.0f / 640) + " " + std::to_string(256.0f / 480),
                                                     "extra " + std::to_string(256.0f / 640) + " " + std::to_string(256.0f / 480),
                                                     "overlay 0,0,256,256"}));
    EXPECT_EQ(bren::GetScreenScale().scaleX, before.scaleX) << "the scale is put back";
    EXPECT_EQ(Script().Count("Clear"), 1);
    // Flags 3 are D3DCLEAR_TARGET and D3DCLEAR_ZBUFFER together: the redraw clears depth along
    // with the layer's colour.
    EXPECT_NE(std::find(Script().transcript.begin(), Script().transcript.end(), "Clear(0," + platform::d3d::Hex(3) + "," +
                                                                                   platform::d3d::Hex(0xFF102030u) + ")"),
              Script().transcript.end());
    EXPECT_EQ(Script().Count("DrawPrimitiveUP"), 0);
}

TEST_F(EffectTargetTest, ATargetWhoseTextureWasRefusedCountsAsMissing)
{
    ASSERT_TRUE(Start()) << Log();
    // The scene target's check passes, the target itself is refused: no target, no throw later.
    EXPECT_TRUE(IsSceneTargetSupported());
    Script().Fail("CreateTexture", D3DERR_OUTOFVIDEOMEMORY);
    CreateScreenEffects(true);
    // The refused target doesn't change the answer kept from the check, so support and HasTarget
    // can differ; code that draws has to go by HasTarget.
    EXPECT_TRUE(IsSceneTargetSupported());
    EXPECT_FALSE(GetScreenEffects().HasTarget());
    EXPECT_EQ(GetScreenEffects().GetTexture(), nullptr);
    // Bloom's second target refused: a filter with one target is no filter.
    Script().Fail("CreateTexture", D3DERR_OUTOFVIDEOMEMORY, 1, 1);
    CreateBloomFilter(true);
    EXPECT_FALSE(GetBloomFilter().HasTargets());
    EXPECT_TRUE(GetBloomFilter().Kernel().empty());
    Script().Fail("CreateTexture", D3DERR_OUTOFVIDEOMEMORY);
    CreateScreenCapture(true);
    EXPECT_FALSE(GetScreenCapture().HasTarget());
    // The frame end then only presents.
    const int presents = Script().Count("Present"), applies = Script().Count("ApplyStateBlock");
    EXPECT_EQ(ComposeFrame(true), D3D_OK);
    EXPECT_EQ(Script().Count("Present"), presents + 1);
    EXPECT_EQ(Script().Count("ApplyStateBlock"), applies);
}

TEST_F(EffectTargetTest, ARefusedProbeMeansNoSceneTarget)
{
    ASSERT_TRUE(Start()) << Log();
    Script().Fail("CreateTexture", D3DERR_OUTOFVIDEOMEMORY);
    // Asking first makes the check a texture of its own, and it is this one that is refused.
    EXPECT_FALSE(IsSceneTargetSupported());
    CreateScreenEffects(true);
    EXPECT_FALSE(GetScreenEffects().HasTarget()) << "the answer is kept";
}

// Made before anything asked, the scene target is its own check: refused, it is the answer.
TEST_F(EffectTargetTest, ARefusedFirstSceneTargetMeansNoSceneTarget)
{
    ASSERT_TRUE(Start()) << Log();
    Script().transcript.clear();
    Script().Fail("CreateTexture", D3DERR_OUTOFVIDEOMEMORY);
    CreateScreenEffects(true);
    EXPECT_FALSE(GetScreenEffects().HasTarget());
    EXPECT_FALSE(IsSceneTargetSupported());
    // The second attempt has to stop at the kept answer without calling the device, which the
    // single recorded texture below proves.
    CreateScreenEffects(true);
    EXPECT_FALSE(GetScreenEffects().HasTarget());
    EXPECT_EQ(TexturesMade().size(), 1u) << "the answer is kept";
}

} // namespace
