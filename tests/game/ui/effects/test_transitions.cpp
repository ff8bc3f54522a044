// Screen transitions: the kinds and parameters a map change names, the fade's ramp and colours,
// and the smash transition without a capture it can describe.
#include "framework/gfx/render_mode.h"
#include "game/app/game_data.h"
#include "game/ui/effects/screen_transition.h"
#include "game/ui/effects/smash_visual.h"
#include "tests/game/ui/effects/fx_fixture.h"

namespace {

using namespace thv;

// The base SetUp does not run Start; a test that needs the recording and the screen effects calls
// it first, while the colour sums and the bare smash transition do without it.
class TransitionTest : public fxtest::FxTest {
protected:
    void Start(const std::string& current = std::string())
    {
        ASSERT_TRUE(StartRecording(current));
        bren::InitRenderModes();
        CreateScreenEffects(false);
    }
};

TEST_F(TransitionTest, TheTextNamesTheKindAndItsParameters)
{
    const struct {
        const char* text;
        bool smash;
        bool made;
        D3DCOLOR from, to;
        int frames;
    } cases[] = {
        {"", true, true, 0xFF000000u, 0x00000000u, 60},
        {"black", true, true, 0xFF000000u, 0x00000000u, 60},
        {"black(15)", true, true, 0xFF000000u, 0x00000000u, 15},
        {"black,15", true, true, 0xFF000000u, 0x00000000u, 15},
        {"black(x)", true, true, 0xFF000000u, 0x00000000u, 60},
        {"white(30)", true, true, 0xFFFFFFFFu, 0x00FFFFFFu, 30},
        {"simple(0xFF000000,0x00000000,20)", true, true, 0xFF000000u, 0x00000000u, 20},
        {"simple(0x80FF0000,'0x00112233',5)", true, true, 0x80FF0000u, 0x00112233u, 5},
        // Too few or unreadable parameters: the black fade's values.
        {"simple(0x12345678)", true, true, 0xFF000000u, 0x00000000u, 60},
        {"simple(a,b,c)", true, true, 0xFF000000u, 0x00000000u, 60},
        {"smash", false, true, 0xFFFFFFFFu, 0x00FFFFFFu, 60},
        {"disolve", false, true, 0xFFFFFFFFu, 0x00FFFFFFu, 60},
        // Smash on but no capture service: the white fade, not an exception.
        {"disolve", true, true, 0xFFFFFFFFu, 0x00FFFFFFu, 60},
        {"Black", true, false, 0, 0, 0},
        {"fade", true, false, 0, 0, 0},
    };
    Start();
    for (const auto& c : cases) {
        // The switch lives in state shared by all the cases, so each case sets its own value
        // before creating. With it off, "smash" gives the white fade of 60 frames.
        State().smash = c.smash;
        const TransitionRef t = CreateScreenTransition(c.text);
        // An unknown name gives an empty reference rather than a default fade, and names are
        // matched by case: "black" is made, "Black" is not.
        ASSERT_EQ(bool(t), c.made) << c.text;
        if (!t)
            continue;
        // Every transition made here must be a fade, also where the text asks for a smash that
        // cannot run.
        auto* fade = dynamic_cast<CFadeTransition*>(t.get());
        ASSERT_NE(fade, nullptr) << c.text;
        EXPECT_EQ(fade->GetFrom(), c.from) << c.text;
        EXPECT_EQ(fade->GetTo(), c.to) << c.text;
        EXPECT_EQ(fade->GetFrames(), c.frames) << c.text;
        // Compared with the record of a fresh handle, so a plain fade carries no texture of its
        // own.
        EXPECT_EQ(fade->GetTexture().GetRecord(), bren::CTextureHandle().GetRecord()) << c.text << ": the empty texture";
    }
}

TEST_F(TransitionTest, AFadeOfNFramesDrawsNFramesTheLastInItsEndColour)
{
    Start();
    for (int n : {1, 4}) {
        CFadeTransition fade(0xFF000000u, 0x00000000u, n);
        int drawn = 0;
        D3DCOLOR last = 0;
        // The finish is asked between Update and Render. With n = 1 the first pass draws the end
        // colour and the second Update ends the loop before another drawing.
        for (;;) {
            fade.Update();
            if (fade.IsFinished())
                break;
            fade.Render();
            last = fade.GetColour();
            ++drawn;
            // Bounds the loop, so a fade that never finishes fails here instead of hanging the
            // run.
            ASSERT_LE(drawn, n + 1);
        }
        EXPECT_EQ(drawn, n);
        EXPECT_EQ(last, 0x00000000u);
    }
    // Count 0: the end colour at once, finished after that first drawing.
    CFadeTransition zero(0xFFFFFFFFu, 0x00FFFFFFu, 0);
    // With no frames to count, the drawing itself ends the fade: Update alone leaves it
    // unfinished, so the end colour is shown once.
    zero.Update();
    EXPECT_FALSE(zero.IsFinished());
    EXPECT_EQ(zero.GetColour(), 0x00FFFFFFu);
    zero.Render();
    EXPECT_TRUE(zero.IsFinished());
}

TEST_F(TransitionTest, ColoursRoundPerChannel)
{
    // 255 * 0.5 is 127.5, which rounds up to 128, or 0x80.
    EXPECT_EQ(FadeColour(0xFF000000u, 0x00000000u, 0.5f), 0x80000000u);
    EXPECT_EQ(FadeColour(0xFFFFFFFFu, 0x00FFFFFFu, 1.0f / 3.0f), 0xAAFFFFFFu);
    // Each channel is rounded by itself: 63.75 becomes 0x40, and 32, 16 and 8 come out exact.
    EXPECT_EQ(FadeColour(0x00000000u, 0xFF804020u, 0.25f), 0x40201008u);
    EXPECT_EQ(FadeColour(0x10203040u, 0x10203040u, 0.7f), 0x10203040u);
    EXPECT_EQ(FadeColour(0x00000000u, 0xFFFFFFFFu, 0.0f), 0x00000000u);
    EXPECT_EQ(FadeColour(0x00000000u, 0x01010101u, 0.5f), 0x01010101u) << "half a step rounds up";
}

TEST_F(TransitionTest, ASmashWithoutADescribableCaptureFinishesAtItsFirstCheck)
{
    CSmashTransition smash;
    EXPECT_EQ(smash.GetVisual(), nullptr);
    EXPECT_TRUE(smash.IsFinished());
    // Calls on a smash that is already finished and has no visual must simply return.
    smash.Update();
    smash.Render();
}

} // namespace
