// The scene view's frame on the recording device: the order of its steps on the back-buffer path
// and through the screen-effect target, a failing stream binding, and the still it takes.
#include <memory>

#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/sprite.h"
#include "game/ui/effects/screen_capture.h"
#include "game/ui/views/scene_view.h"
#include "game/world/map/scene.h"
#include "tests/game/ui/effects/fx_fixture.h"

namespace {

using namespace thv;

// The screen-effect services a test chooses.
class TestServices final : public CViewServices {
public:
    // Both services are null until a test fills them, so a view built on a fresh TestServices has
    // no effect target and draws to the back buffer.
    CScreenEffects* GetEffects() override { return effects.get(); }
    CEffectTarget* GetCapture() override { return capture.get(); }
    std::unique_ptr<CScreenEffects> effects;
    std::unique_ptr<CScreenCapture> capture;
};

// Notes its steps in the device's transcript, with the viewport and the 2D scale in force.
class NotingView final : public CSceneView {
public:
    // The view keeps hold of the services and the script without owning them, so both must outlive
    // it; the tests build it as a local over fixture members.
    NotingView(CViewServices& services, platform::d3d::CallScript& script, const D3DVIEWPORT8& viewport)
        : CSceneView(&services), script_(script), viewport_(viewport)
    {
    }
    bren::CCamera* GetCamera() override { return nullptr; }
    D3DXVECTOR3 GetCameraPosition() override { return {}; }
    std::int32_t GetTransparencyMode() override { return 1; }
    float GetCameraReach() override { return 0.0f; }
    D3DVIEWPORT8 GetViewport() override { return viewport_; }
    D3DCOLOR GetClearColour(CScene*) override { return 0xff336699u; }
    ScreenScaleRef MakeScreenScale() override
    {
        script_.Record("view:scale");
        // The offset of 7 differs from the resting 0, so reading it back tells whether the scope
        // is in force or has ended.
        return std::make_unique<bren::CScreenScaleScope>(0.5f, 0.5f, 7.0f, 9.0f);
    }
    void DrawScene(CScene& scene) override
    {
        // The viewport is read back from the device, not from viewport_, so the note shows what
        // the frame really set.
        D3DVIEWPORT8 v{};
        bren::CD3D8::GetInstance().GetDevice()->GetViewport(&v);
        const bren::ScreenScale& s = bren::GetScreenScale();
        // std::to_string turns 7.0f into 7.000000, and its first three characters give the 7.0 the
        // tests expect.
        script_.Record("view:scene " + std::to_string(v.X) + "," + std::to_string(v.Y) + "," +
                       std::to_string(v.Width) + "," + std::to_string(v.Height) + " scale " +
                       std::to_string(s.offsetX).substr(0, 3));
        CSceneView::DrawScene(scene);
    }
    void DrawOverlay(CScene&) override { script_.Record("view:overlay"); }
    HRESULT DrawBlurOverlay(const D3DVIEWPORT8&) override
    {
        script_.Record("view:blur");
        return D3D_OK;
    }

private:
    platform::d3d::CallScript& script_;
    D3DVIEWPORT8 viewport_;
};

class SceneViewTest : public fxtest::FxTest {
protected:
    void SetUp() override
    {
        FxTest::SetUp();
        ASSERT_TRUE(StartRecording()) << Log();
    }
    // The transcript lines that start with one of the prefixes.
    std::vector<std::string> Lines(std::initializer_list<const char*> prefixes)
    {
        std::vector<std::string> out;
        // rfind with start 0 matches only at the beginning of a line. Transcript order is kept,
        // but a line that matches two prefixes is added twice, so callers pass prefixes that do
        // not overlap.
        for (const std::string& line : Script().transcript)
            for (const char* p : prefixes)
                if (line.rfind(p, 0) == 0)
                    out.push_back(line);
        return out;
    }

    TestServices services_;
    CScene scene_;
    // The lower half of a 640x480 screen: being smaller than the screen and off its origin, it
    // cannot be mistaken for the full viewport.
    const D3DVIEWPORT8 half_{0, 240, 640, 240, 0.0f, 1.0f};
};

TEST_F(SceneViewTest, OnTheBackBufferTheViewClearsOnlyItsRectangleThenDrawsInOrder)
{
    NotingView view(services_, Script(), half_);
    Script().transcript.clear();
    view.Draw(scene_);
    const std::vector<std::string> expected = {
        "BeginScene()",
        "Clear(0,0x00000003,0xff336699)",
        "view:scale",
        "view:scene 0,240,640,240 scale 7.0",
        "SetStreamSource(0,vb,0)",
        "view:overlay",
        "view:blur",
        "EndScene()",
    };
    // Only these kinds of line are compared. Other device calls in between may change freely,
    // while a missing, extra or swapped step among these fails the test.
    std::vector<std::string> seen = Lines({"BeginScene", "Clear", "view:", "SetStreamSource", "EndScene"});
    // The stride is the buffer's own.
    for (std::string& line : seen)
        if (line.rfind("SetStreamSource(0,vb,", 0) == 0)
            line = "SetStreamSource(0,vb,0)";
    EXPECT_EQ(seen, expected);
    D3DVIEWPORT8 after{};
    bren::CD3D8::GetInstance().GetDevice()->GetViewport(&after);
    EXPECT_EQ(after.Height, 480u) << "the viewport is restored";
    EXPECT_EQ(bren::GetScreenScale().offsetX, 0.0f) << "the scale scope ended with the frame";
}

TEST_F(SceneViewTest, WithAScreenEffectTargetTheViewDrawsInsideItAsARenderJob)
{
    services_.effects = std::make_unique<CScreenEffects>(true);
    ASSERT_TRUE(services_.effects->HasTarget());
    NotingView view(services_, Script(), half_);
    Script().transcript.clear();
    view.Draw(scene_);
    const std::vector<std::string> seen = Lines({"SetRenderTarget", "Clear", "view:"});
    // The fatal check guards the indexing below. More than six lines are allowed, so whatever
    // follows view:blur is left open.
    ASSERT_GE(seen.size(), 6u);
    EXPECT_EQ(seen[0], "SetRenderTarget()");
    // The clear has to follow the target switch; before it, the colour would land in the old
    // target.
    EXPECT_EQ(seen[1], "Clear(0,0x00000003,0xff336699)");
    EXPECT_EQ(seen[2], "view:scale");
    EXPECT_EQ(seen[3], "view:scene 0,240,640,240 scale 7.0") << "inside the view's own viewport";
    EXPECT_EQ(seen[4], "view:overlay");
    EXPECT_EQ(seen[5], "view:blur");
}

TEST_F(SceneViewTest, AFailingStreamBindingEndsTheSceneButNotTheOverlay)
{
    NotingView view(services_, Script(), half_);
    const std::size_t mark = Mark();
    // D3DERR_INVALIDCALL is 0x8876086c, the code searched for in the log below.
    Script().Fail("SetStreamSource", D3DERR_INVALIDCALL, 0, 1);
    Script().transcript.clear();
    view.Draw(scene_);
    EXPECT_EQ(Lines({"view:overlay"}).size(), 1u);
    EXPECT_EQ(Lines({"EndScene"}).size(), 1u);
    EXPECT_NE(LogSince(mark).find("dxerr:0x8876086c"), std::string::npos) << LogSince(mark);
}

TEST_F(SceneViewTest, CaptureNeedsASceneAndLogsItsFailure)
{
    NotingView view(services_, Script(), half_);
    EXPECT_EQ(view.GetCaptureTexture(), nullptr) << "no capture service";
    // The view exists already, yet the next call finds this capture: it asks its services each
    // time instead of keeping their first answer.
    services_.capture = std::make_unique<CScreenCapture>(true);
    ASSERT_TRUE(services_.capture->HasTarget());
    EXPECT_NE(view.GetCaptureTexture(), nullptr);

    Script().transcript.clear();
    view.Capture(nullptr);
    EXPECT_TRUE(Lines({"view:", "Clear"}).empty()) << "an empty scene takes no still";

    view.Capture(&scene_);
    // The transcript was not cleared after the null call, but that call left no view: line, so the
    // one counted comes from this capture.
    EXPECT_EQ(Lines({"view:scene"}).size(), 1u) << "without a scene target the still draws the scene again";

    const std::size_t mark = Mark();
    // E_FAIL is 0x80004005. The failure ends up in the log and Capture still returns normally, so
    // the same view can draw next.
    Script().Fail("Texture::GetLevelDesc", E_FAIL, 0, 1);
    view.Capture(&scene_);
    EXPECT_NE(LogSince(mark).find("Failed ScreenCapture:0x80004005"), std::string::npos) << LogSince(mark);
    // The frame goes on.
    Script().transcript.clear();
    view.Draw(scene_);
    EXPECT_EQ(Lines({"view:overlay"}).size(), 1u);
}

} // namespace
