/*
 * Checks widget behaviour without looking at pixels: tests raise events or run update frames, then
 * compare state or the text lines that the sprite recorder keeps for each drawn sprite. Taking the
 * lines also empties the recorder, so a test that draws twice takes them after each draw. Line
 * order is draw order, which lets a test find the skin, bar or icon by position. Tests that need
 * the UI environment use the fixture; the highlight and the recorder's own comparison do without
 * it.
 */
#include <gtest/gtest.h>

#include "game/item/item.h"
#include "game/online/spline_path.h"
#include "game/ui/widgets/widgets.h"
#include "tests/support/ui_harness.h"

namespace {

using thv::CGuiWidget;
using uitest::SpriteRecorder;

class WidgetsTest : public uitest::UiTest {};

// A handler target for events: its address and `Hit` are registered together, and `n` then tells
// how often the event fired.
struct Counter {
    int n = 0;
    void Hit() { ++n; }
};

TEST(GuiHighlight, PulseRunsUpToNinetySixAndBack)
{
    thv::CGuiHighlight h;
    h.Init(255);
    EXPECT_EQ(h.colour, 0xFFu);
    std::vector<int> levels;
    // From 64, 32 pulses climb to 96 and 32 fall back to 64. The 65th gives 65 again, which shows
    // that the pulse also turns round at the bottom.
    for (int i = 0; i < 65; ++i) {
        h.Pulse();
        levels.push_back(h.Level());
    }
    std::vector<int> want;
    for (int v = 65; v <= 96; ++v)
        want.push_back(v);
    for (int v = 95; v >= 64; --v)
        want.push_back(v);
    want.push_back(65);
    EXPECT_EQ(levels, want);
    h.Init(255);
    // The level scales alpha in 256ths, rounded down: 255 * 64 / 256 is 63.75, giving 63, and at
    // level 96 it is 95.6, giving 95.
    EXPECT_EQ(h.GetAlpha(255), 63);
    for (int i = 0; i < 32; ++i)
        h.Pulse();
    EXPECT_EQ(h.GetAlpha(255), 95);
}

TEST_F(WidgetsTest, LabelDrawsItsSkinAndCentredText)
{
    thv::CGuiLabel label(100, 80, 200, 40, "Start");
    label.RaiseEvent(CGuiWidget::EVENT_DRAW);
    const auto lines = SpriteRecorder::Take();
    ASSERT_EQ(lines.size(), 9u + 5u) << "centre, eight borders and five glyphs";
    // `rfind` with position 0 matches only at the start of the line, so this is a prefix test. The
    // nine skin pieces come first and the glyphs lie over them.
    for (std::size_t i = 0; i < 9; ++i)
        EXPECT_EQ(lines[i].rfind("tex=wnd00_", 0), 0u) << lines[i];
    SpriteRecorder::ExpectGolden("game/ui/widgets", "label", lines);
    EXPECT_EQ(Log().find("Failed Load"), std::string::npos) << Log();
}

TEST_F(WidgetsTest, TickerDrawsANarrowTextOnceAndWrapsAfterOneCycle)
{
    thv::CGuiTickerLabel narrow(0, 0, 200, 30, "Hi");
    Updates(narrow, 200);
    narrow.RaiseEvent(CGuiWidget::EVENT_DRAW);
    EXPECT_EQ(SpriteRecorder::Take().size(), 9u + 2u) << "drawn once although the offset moves";

    thv::CGuiTickerLabel wide(0, 0, 60, 30, "");
    wide.SetText("A long bulletin that runs");
    const std::int32_t cycle = wide.CycleLength();
    // The text must be wider than the 60-pixel label, or the scrolling checked below would prove
    // little.
    ASSERT_GT(cycle, 60);
    Updates(wide, 90);
    EXPECT_EQ(wide.GetOffset(), 0.0f) << "still pausing";
    // After the 90-frame pause the offset grows by 1 a frame. With a cycle of 150 it would be 149
    // after 149 moving frames and return to 0 on the next.
    Updates(wide, cycle - 1);
    EXPECT_EQ(wide.GetOffset(), float(cycle - 1));
    Updates(wide, 1);
    EXPECT_EQ(wide.GetOffset(), 0.0f) << "wraps on moving frame " << cycle;
    // New text starts the pause afresh, although the earlier one had run out.
    wide.SetText("Another");
    EXPECT_EQ(wide.GetPause(), 90);
}

TEST_F(WidgetsTest, StepIndexMovesClampsWrapsAndKeepsTheArrows)
{
    struct Case {
        std::int32_t count, index, step;
        bool wrap;
        std::int32_t index2;
        bool changed, prevOn, nextOn;
        int bouncePrev, bounceNext;
    };
    // The bounce follows the direction of the step, not where the index lands: going back from 0
    // with wrap gives 4 and still bounces the previous arrow. A step stopped at the end, such as 4
    // forward of 5, changes nothing and bounces neither. A count of 0 resets index 3 to 0 and
    // still reports a change.
    const Case cases[] = {
        {5, 4, 1, false, 4, false, true, false, 0, 0},
        {5, 0, -1, true, 4, true, true, true, 1, 0},
        {5, 2, 1, false, 3, true, true, true, 0, 1},
        {5, 1, -1, false, 0, true, false, true, 1, 0},
        {5, 4, 1, true, 0, true, true, true, 0, 1},
        {0, 3, 1, false, 0, true, true, true, 0, 1},
    };
    for (const Case& c : cases) {
        thv::CGuiPageArrows arrows(0, 0, 100, "wnd00");
        std::int32_t index = c.index;
        EXPECT_EQ(thv::StepIndex(arrows, index, c.count, c.step, c.wrap), c.changed);
        EXPECT_EQ(index, c.index2);
        // With fewer than two choices the arrow states aren't compared, so `prevOn` and `nextOn`
        // in the row with count 0 have no effect.
        if (c.count >= 2) {
            EXPECT_EQ(arrows.IsArrowEnabled(false), c.prevOn);
            EXPECT_EQ(arrows.IsArrowEnabled(true), c.nextOn);
            EXPECT_TRUE(arrows.IsActive());
        }
        EXPECT_EQ(arrows.GetBounce(false).target, c.bouncePrev ? -4 : 0) << c.count << " " << c.index;
        EXPECT_EQ(arrows.GetBounce(true).target, c.bounceNext ? 4 : 0);
    }
    thv::CGuiPageArrows arrows(0, 0, 100, "wnd00");
    EXPECT_GT(arrows.GetHeight(), 0) << "the height of the previous arrow";
    std::int32_t index = 0;
    EXPECT_FALSE(thv::StepIndex(arrows, index, 1, 1, false));
    EXPECT_FALSE(arrows.IsActive());
    // The fade loses 51 a frame, a fifth of 255, so it reaches 0 on the fifth update.
    std::vector<int> fade;
    for (int i = 0; i < 5; ++i) {
        Updates(arrows, 1);
        fade.push_back(arrows.GetFade().current);
    }
    EXPECT_EQ(fade, (std::vector<int>{204, 153, 102, 51, 0})) << "a count of 1 fades the arrows out";
}

TEST_F(WidgetsTest, SelectorSplitsQuotesAndStops)
{
    thv::CGuiSelector s(0, 0, 300, 30, "Sound");
    s.SetChoices("Off/Low/High");
    EXPECT_EQ(s.GetChoices(), (std::vector<std::string>{"Off", "Low", "High"}));
    s.ClearChoices();
    // The quotes hold 'On/Off' together as one choice, with Auto as the second.
    s.SetChoices("'On/Off'/Auto");
    EXPECT_EQ(s.GetChoices().size(), 2u) << "a quoted separator does not split";
    s.SetChoices("Manual");
    EXPECT_EQ(s.GetChoices().size(), 3u) << "a second call appends";

    Counter changed;
    s.AddHandler(thv::CGuiSelector::EVENT_CHANGED, &changed, &Counter::Hit);
    // An index past the end is clamped to the last of the three choices, 2.
    s.SetIndex(9);
    EXPECT_EQ(s.index, 2);
    EXPECT_FALSE(s.HandleKeys(0x8)) << "the last choice without wrap";
    EXPECT_EQ(changed.n, 0) << "no event 102 at a clamped end";
    EXPECT_TRUE(s.HandleKeys(0x4));
    EXPECT_EQ(s.index, 1);
    EXPECT_EQ(changed.n, 1);
    s.wrap = true;
    // Wrap applies to key steps only: setting -3 still clamps to 0 instead of counting back from
    // the end. The key 0x4 then steps back from 0 to 2.
    s.SetIndex(-3);
    EXPECT_EQ(s.index, 0);
    EXPECT_TRUE(s.HandleKeys(0x4));
    EXPECT_EQ(s.index, 2) << "wraps to the last";

    thv::CGuiSelector one(0, 0, 300, 30, "");
    one.SetChoices("Only");
    // With a single choice the index clamps to 0 and a key press has nowhere to go, so it reports
    // no change.
    one.SetIndex(1);
    EXPECT_FALSE(one.HandleKeys(0x8));
    EXPECT_EQ(one.index, 0);
}

TEST_F(WidgetsTest, SelectorDrawsCaptionChoiceAndArrows)
{
    thv::CGuiSelector s(40, 100, 300, 32, "Sound");
    s.SetChoices("Off/Low/High");
    s.SetIndex(1);
    s.SetActive(true);
    // The number of updates is part of the golden data, because the animation state they leave
    // behind shows in the recorded sprites.
    Updates(s, 6);
    // Drops whatever was recorded so far, leaving only the draw below for the golden comparison.
    SpriteRecorder::Take();
    s.RaiseEvent(CGuiWidget::EVENT_DRAW);
    SpriteRecorder::ExpectGolden("game/ui/widgets", "selector", SpriteRecorder::Take());
    EXPECT_EQ(Log().find("Failed Load"), std::string::npos) << Log();
}

TEST_F(WidgetsTest, EmblemsTakeThePresetsInTurn)
{
    thv::CGuiEmblem::PresetCounter() = 0;
    const float startX[4] = {-1024.0f, 64.0f, 768.0f, -448.0f};
    // Each construction takes the next of four presets, so the fifth emblem (i = 4) starts at
    // -1024 again.
    for (int i = 0; i < 5; ++i) {
        thv::CGuiEmblem e("modeselect");
        EXPECT_EQ(e.GetEmblemX(), startX[i % 4]) << "emblem " << i;
    }
    thv::CGuiEmblem e("modeselect");
    EXPECT_EQ(e.GetEmblemTargetX(), 64.0f) << "the sixth takes preset 1";
    EXPECT_TRUE(e.GetPath().IsBuilt());
    e.RaiseEvent(CGuiWidget::EVENT_UPDATE);
    // Preset 1 starts at the same x it aims for, 64, so the movement shows in y: one update takes
    // it from -1024 to -1024 + 153.6 = -870.4.
    EXPECT_FLOAT_EQ(e.GetEmblemY(), -1024.0f + (512.0f * 0.3f));
    EXPECT_GT(e.GetPathTime(), 0.0f);
    e.RaiseEvent(CGuiWidget::EVENT_DRAW);
    const auto lines = SpriteRecorder::Take();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("tex=modeselect_bg.tml dst=", 0), 0u) << lines[0];
    EXPECT_EQ(Log().find("Failed Load"), std::string::npos) << Log();
}

TEST_F(WidgetsTest, ButtonPressEventAndHighlight)
{
    // Overrides the virtual hook to show that raising the pressed event on the button reaches
    // `OnPressed`.
    struct Pressed : thv::CGuiButton {
        using CGuiButton::CGuiButton;
        int presses = 0;
        void OnPressed() override { ++presses; }
    } b(10, 10, 120, 30, "OK");
    b.RaiseEvent(thv::CGuiButton::EVENT_PRESSED);
    EXPECT_EQ(b.presses, 1);
    Updates(b, 3);
    EXPECT_EQ(b.GetHighlight().Level(), 64) << "no pulse while inactive";
    b.SetActive(true);
    Updates(b, 3);
    EXPECT_EQ(b.GetHighlight().Level(), 67);
    b.RaiseEvent(CGuiWidget::EVENT_DRAW);
    const auto lines = SpriteRecorder::Take();
    ASSERT_EQ(lines.size(), 9u + 1u + 2u) << "skin, bar, two glyphs";
    // Index 9 follows the nine skin pieces: the highlight bar has no texture and is drawn before
    // the glyphs, so it lies behind the text.
    EXPECT_EQ(lines[9].rfind("tex=- ", 0), 0u) << lines[9];
}

TEST_F(WidgetsTest, GainLabelFormatsTheItemNameSafely)
{
    uitest::SetStrings({{"_gain", "Got %s!"}, {"currency", "G"}});
    thv::CGuiGainLabel gain(0, 0, 240, 30);
    bren::ref_object<thv::CItem> money(new thv::CMoneyItem(150));
    gain.SetGain(money);
    EXPECT_EQ(gain.GetText(), "Got 150G!");
    // A format passed in is treated as plain text apart from `%%`, which becomes one percent sign,
    // and the first `%s`, which takes the name. `%n`, `%d` and the second `%s` come out unchanged.
    gain.SetGain(money, std::string("%n%d 100%% %s and %s"));
    EXPECT_EQ(gain.GetText(), "%n%d 100% 150G and %s") << "only the first %s is the name; nothing else formats";
    EXPECT_EQ(gain.GetIcon().texture.GetRecord()->name, money->GetIconName());
    gain.RaiseEvent(CGuiWidget::EVENT_DRAW);
    const auto lines = SpriteRecorder::Take();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("tex=" + money->GetIconName() + " dst=", 0), 0u) << lines.back();
    // An empty reference clears both text and icon, which leaves just the nine skin sprites to
    // draw.
    gain.SetGain({});
    EXPECT_EQ(gain.GetText(), "");
    gain.RaiseEvent(CGuiWidget::EVENT_DRAW);
    EXPECT_EQ(SpriteRecorder::Take().size(), 9u) << "the skin only";
}

TEST(GuiSprites, GoldenComparisonNamesTheField)
{
    // The expected lines come first, then the actual ones. Lines count from 1 and are split at
    // spaces into fields, so the report names `dst` rather than the whole line; equal input gives
    // an empty string.
    const std::string diff = SpriteRecorder::FirstDifference({"tex=a dst=1,2,3,4 mode=1"}, {"tex=a dst=1,2,3,5 mode=1"});
    EXPECT_EQ(diff, "line 1 field dst: expected dst=1,2,3,4, got dst=1,2,3,5");
    EXPECT_EQ(SpriteRecorder::FirstDifference({"a"}, {}), "line 1: missing a");
    EXPECT_TRUE(SpriteRecorder::FirstDifference({"x y"}, {"x y"}).empty());
}

} // namespace
