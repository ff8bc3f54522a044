// Transitions over the sample maps, drawn through a view: the town captured, then the field
// entered under a "smash" (the town's picture held whole, then breaking into shards that fall
// away) or under "white(30)" (half way, the field shows through a half-white panel).
#include <cmath>

#include "framework/gfx/render_mode.h"
#include "game/app/game_data.h"
#include "game/app/game_state.h"
#include "game/app/virtual_screen.h"
#include "game/ui/effects/bloom_filter.h"
#include "game/ui/effects/screen_capture.h"
#include "game/ui/effects/screen_effect_setup.h"
#include "game/ui/effects/screen_transition.h"
#include "game/ui/effects/smash_visual.h"
#include "game/ui/views/scene_view.h"
#include "tests/game/ui/effects/map_view_support.h"
#include "tests/support/map_fixture/map_fixture.h"
#include "tests/support/pixel_readback.h"
#include "tests/support/se_recorder.h"

namespace {

using namespace thv;

// The effect holders and the smash generator go before the fixture's device does.
struct Guard : fxtest::HolderGuard {
    ~Guard() { CSmashVisual::RestartRandom(); }
};

// The fixture's scene from its begin point 0.
fxtest::FixtureView BeginPointView(thvtest::MapFixture& fx)
{
    D3DXVECTOR3 eye, at;
    fx.BeginPointView(&eye, &at);
    return fxtest::FixtureView(fx, eye, at);
}

// One frame of the fixture's scene with the transition (if any) over it.
std::vector<DWORD> Frame(thvtest::MapFixture& fx, CScreenTransition* transition)
{
    fxtest::FixtureView view = BeginPointView(fx);
    view.Draw(fx.Scene());
    if (transition)
        transition->Render();
    EXPECT_EQ(ComposeFrame(true), D3D_OK);
    return thvtest::ReadBackBuffer(bren::CD3D8::GetInstance().GetDevice());
}

// Mean of |a - b| over the channels of the rectangle.
double Difference(const std::vector<DWORD>& a, const std::vector<DWORD>& b, int x0, int y0, int w, int h)
{
    double sum = 0.0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            const DWORD p = a[std::size_t(y) * 640 + std::size_t(x)], q = b[std::size_t(y) * 640 + std::size_t(x)];
            for (int s = 0; s < 24; s += 8)
                sum += std::abs(int((p >> s) & 0xFF) - int((q >> s) & 0xFF));
        }
    return sum / (3.0 * w * h);
}

class TransitionMapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fx_.Started()) << fx_.Log();
        CGameState::GetInstance().bloom = false;
        CGameState::GetInstance().smash = true;
        // The fixture leaves the sprite system out; the fade selects one of its blending modes.
        bren::InitRenderModes();
        SetUpScreenEffects();
        SetUpScreenEffectHolders();
        CSmashVisual::RestartRandom();
        recording_.emplace(sounds_);
    }
    void TearDown() override { recording_.reset(); }
    // The town drawn and captured as a map change takes its still.
    std::vector<DWORD> CaptureTown()
    {
        fx_.Enter("01_town.mpml");
        fx_.Step(5);
        const std::vector<DWORD> town = Frame(fx_, nullptr);
        fxtest::FixtureView view = BeginPointView(fx_);
        view.Capture(&fx_.Scene());
        return town;
    }
    thvtest::MapFixture fx_;
    Guard guard_;
    std::vector<std::int32_t> sounds_;
    std::optional<thvtest::SeRecorder> recording_; // records into sounds_, so declared after it
};

TEST_F(TransitionMapTest, SmashHoldsTheTownWholeThenBreaksItIntoFallingShards)
{
    ASSERT_TRUE(GetScreenCapture().HasTarget());
    const std::vector<DWORD> town = CaptureTown();
    const TransitionRef t = CreateScreenTransition("smash");
    auto* smash = dynamic_cast<CSmashTransition*>(t.get());
    ASSERT_NE(smash, nullptr);
    auto* visual = dynamic_cast<CSmashVisual*>(smash->GetVisual());
    ASSERT_NE(visual, nullptr);
    fx_.Enter("02_field.mpml");
    fx_.Step(5);
    const std::vector<DWORD> field = Frame(fx_, nullptr);
    ASSERT_GT(Difference(town, field, 120, 90, 400, 300), 10.0) << "the two maps look apart";

    std::vector<DWORD> hold, falling;
    int fallSteps = 0;
    for (int i = 0; i < 200 && !t->IsFinished() && fallSteps < 14; ++i) {
        t->Update();
        const std::vector<DWORD> f = Frame(fx_, t.get());
        if (visual->GetState() == CSmashVisual::State::Hold && hold.empty())
            hold = f;
        if (visual->GetState() == CSmashVisual::State::Fall && ++fallSteps == 14)
            falling = f;
    }
    ASSERT_FALSE(hold.empty());
    ASSERT_FALSE(falling.empty());
    thvtest::DumpFrameIfAsked(falling);
    // Held: the town's picture covers the view (squeezed through the 256 x 256 capture).
    EXPECT_LT(Difference(hold, town, 120, 90, 400, 300), Difference(hold, field, 120, 90, 400, 300) / 2.0);
    // Falling: parts of the field show between the shards, and the shards still show the town.
    const double fromField = Difference(falling, field, 0, 0, 640, 480);
    EXPECT_GT(fromField, 2.0);
    EXPECT_LT(Difference(falling, field, 0, 0, 640, 480), Difference(hold, field, 0, 0, 640, 480));
    // Kicked up at most 0.04 a frame and pulled down by 0.002, every shard leaves the view
    // within a second of falling.
    for (; fallSteps < 60 && !t->IsFinished(); ++fallSteps)
        t->Update();
    EXPECT_TRUE(t->IsFinished()) << "still falling after " << fallSteps << " updates";
    EXPECT_EQ(sounds_, (std::vector<std::int32_t>{105, 108}));
    EXPECT_EQ(fx_.Log().find("dxerr:"), std::string::npos) << fx_.Log();
}

TEST_F(TransitionMapTest, AWhiteFadeHalfWayShowsTheFieldThroughHalfWhite)
{
    CaptureTown();
    const TransitionRef t = CreateScreenTransition("white(30)");
    ASSERT_TRUE(t);
    fx_.Enter("02_field.mpml");
    fx_.Step(5);
    const std::vector<DWORD> field = Frame(fx_, nullptr);
    for (int i = 0; i < 15; ++i)
        t->Update();
    const std::vector<DWORD> half = Frame(fx_, t.get());
    thvtest::DumpFrameIfAsked(half);
    for (int y = 40; y < 480; y += 97)
        for (int x = 30; x < 640; x += 131) {
            const DWORD p = half[std::size_t(y) * 640 + std::size_t(x)], q = field[std::size_t(y) * 640 + std::size_t(x)];
            for (int s = 0; s < 24; s += 8) {
                const int expected = (int((q >> s) & 0xFF) * 127 + 255 * 128) / 255;
                EXPECT_NEAR(int((p >> s) & 0xFF), expected, 3) << x << "," << y;
            }
        }
    EXPECT_EQ(fx_.Log().find("dxerr:"), std::string::npos) << fx_.Log();
}

} // namespace
