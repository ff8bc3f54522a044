/*
 * Drives the HUD countdown one Update at a time and checks its rest in frames, its phase and the
 * text it draws. Create sets the count, each counting Update takes one frame off, and reaching
 * zero or less fires the timer, which goes to Phase::None and runs its script. What is drawn is
 * checked by decoding the sprite batch back into characters, so the display format and the
 * arithmetic behind it are tested together. The script cases need a player with a seat set up,
 * while the others pass no owner. The pause menu state lives outside the timer, so the fixture
 * closes the menu after every test.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "game/player/player.h"
#include "game/ui/hud/hud.h"
#include "game/ui/hud/hud_part.h"
#include "game/ui/hud/hud_timer.h"
#include "tests/support/ui_harness.h"

namespace {

using thv::CHudTimer;
using Sep = std::tuple<std::int32_t, std::int32_t, std::int32_t>;

// Packs the three out parameters in the order minutes, seconds, hundredths, so that one comparison
// covers them and a failure prints the whole triple.
Sep RestSep(const CHudTimer& timer)
{
    std::int32_t m = 0, s = 0, h = 0;
    timer.GetRestSep(m, s, h);
    return {m, s, h};
}

class HudTimerTest : public uitest::UiTest {
protected:
    void TearDown() override
    {
        // The flag is set through a free function and would outlive the test. Left open, it would
        // keep the timers of later tests from counting.
        thv::SetPauseMenuOpen(false);
        UiTest::TearDown();
    }
    // The text the timer draws, read back from its glyph rectangles ('?' for an unknown one).
    static std::string Shown(CHudTimer& timer)
    {
        // Taken before the draw so that sprites left by earlier drawing do not mix into this text.
        uitest::SpriteRecorder::Take();
        timer.Draw(0, 0);
        std::string text;
        for (const bren::CSprite2D& s : bren::GetSpriteBatch(0)->sprites) {
            // The text starts at x 256 with 16 pixels per character. A glyph further right than
            // the text so far means skipped places, which become spaces: in "00:00: 9" the 9 sits
            // at x 368, column (368 - 256) / 16 = 7, while six characters have been read.
            const int x = int(s.vertices[0].x + 0.5f);
            while (int(text.size()) < (x - 256) / 16)
                text += ' ';
            // Scaled by 128, the texture coordinates become texels that can be compared with the
            // glyph table's whole numbers.
            const float u = s.vertices[0].u * 128.0f, v = s.vertices[0].v * 128.0f;
            char c = '?';
            // The colon is the last entry looked at. An index below it is read as the digit of
            // that value.
            for (int g = 0; g <= thv::CHudGlyphTable::kColon; ++g)
                if (thv::CHudGlyphTable::Get(g)->u == int(u) && thv::CHudGlyphTable::Get(g)->v == int(v))
                    c = g == thv::CHudGlyphTable::kColon ? ':' : char('0' + g);
            text += c;
            EXPECT_EQ(int(s.vertices[0].y + 0.5f), 100);
        }
        uitest::SpriteRecorder::Take();
        return text;
    }
};

TEST_F(HudTimerTest, RestSeparatesMinutesSecondsAndHundredthsInSinglePrecision)
{
    CHudTimer timer(nullptr);
    EXPECT_EQ(timer.GetRest(), -1);
    // At 30 frames a second 45 frames are 1.5 s, and 899 frames are 29.966 s, cut to 96 hundredths
    // rather than rounded to 97. The last row is what INT32_MAX milliseconds give: 2147483647 /
    // 60000 is 35791 minutes, and the remaining 23647 ms are 23 s and 64 hundredths. Counted as
    // frames it would be over a million minutes.
    const struct {
        std::int32_t frames;
        Sep sep;
    } cases[] = {{30, {0, 1, 0}}, {1800, {1, 0, 0}}, {1, {0, 0, 3}}, {0, {0, 0, 0}}, {45, {0, 1, 50}},
                 {899, {0, 29, 96}}, {108000, {60, 0, 0}}, {INT32_MAX, {35791, 23, 64}}};
    for (const auto& c : cases) {
        // The timer is still counting from the previous row. Create replaces that count without a
        // Delete in between.
        timer.Create(c.frames, "", false);
        EXPECT_EQ(RestSep(timer), c.sep) << c.frames;
    }
}

TEST_F(HudTimerTest, ThirtyFramesFireInTheThirtiethUpdate)
{
    CHudTimer timer(nullptr);
    timer.Create(30, "x = 1", false);
    EXPECT_EQ(Shown(timer), "00:01:00");
    // Stops one short of the count: 29 updates leave one frame, shown as 3 hundredths, and the
    // update after the loop is the thirtieth, which fires.
    for (int i = 1; i < 30; ++i) {
        timer.Update();
        ASSERT_EQ(timer.GetPhase(), CHudTimer::Phase::Counting) << i;
    }
    EXPECT_EQ(Shown(timer), "00:00:03");
    timer.Update();
    EXPECT_EQ(timer.GetPhase(), CHudTimer::Phase::None);
    // A fired timer rests at 0, which tells it apart from one that was never created or was
    // deleted, where the rest is -1.
    EXPECT_EQ(timer.GetRest(), 0);
    EXPECT_EQ(Shown(timer), "") << "nothing is drawn once the timer fired";
}

TEST_F(HudTimerTest, DisplayOfAMinuteAndTheCountsThatFireAtOnce)
{
    CHudTimer timer(nullptr);
    timer.Create(1800, "", false);
    EXPECT_EQ(Shown(timer), "01:00:00");
    // An update subtracts first and tests afterwards, so counts of 1, 0 and -3 all fire in their
    // first update and leave 0, -1 and -4.
    const struct {
        std::int32_t frames;
        const char* shown;
        std::int32_t rest;
    } cases[] = {{1, "00:00:03", 0}, {0, "00:00:00", -1}, {-3, "00:00: 9", -4}};
    for (const auto& c : cases) {
        timer.Create(c.frames, "", false);
        // A negative count's minus sign has no glyph: its place stays empty.
        EXPECT_EQ(Shown(timer), c.shown) << c.frames;
        timer.Update();
        EXPECT_EQ(timer.GetPhase(), CHudTimer::Phase::None) << c.frames;
        EXPECT_EQ(timer.GetRest(), c.rest) << c.frames;
    }
}

TEST_F(HudTimerTest, SuspendResumeAndDeleteKeepOrDropTheRest)
{
    CHudTimer timer(nullptr);
    // Without a running count both calls must leave the phase alone. A Resume that set Counting
    // here would start a timer that was never created.
    timer.Suspend();
    timer.Resume();
    EXPECT_EQ(timer.GetPhase(), CHudTimer::Phase::None) << "nothing to suspend or resume";
    // The third argument creates the timer suspended, so the update that follows takes nothing off
    // the 100.
    timer.Create(100, "", true);
    timer.Update();
    EXPECT_EQ(timer.GetRest(), 100) << "created suspended";
    timer.Resume();
    timer.Update();
    timer.Suspend();
    for (int i = 0; i < 5; ++i)
        timer.Update();
    // One frame was counted between Resume and Suspend, and the five updates after it changed
    // nothing. 99 frames are 3.3 s, hence the 30 hundredths shown.
    EXPECT_EQ(timer.GetRest(), 99);
    EXPECT_EQ(Shown(timer), "00:03:30") << "a suspended timer is still shown";
    timer.Resume();
    timer.Update();
    EXPECT_EQ(timer.GetRest(), 98);
    timer.Delete();
    EXPECT_EQ(timer.GetRest(), -1);
    EXPECT_EQ(timer.GetPhase(), CHudTimer::Phase::None);
    EXPECT_EQ(Shown(timer), "");
}

TEST_F(HudTimerTest, NoCountingWhileThePauseMenuIsOpen)
{
    EXPECT_FALSE(thv::IsPauseMenuOpen());
    CHudTimer timer(nullptr);
    timer.Create(10, "", false);
    thv::SetPauseMenuOpen(true);
    // Twenty updates are twice the count, so a timer that ignored the menu would have fired long
    // before the check.
    for (int i = 0; i < 20; ++i)
        timer.Update();
    EXPECT_EQ(timer.GetRest(), 10);
    EXPECT_EQ(Shown(timer), "00:00:33") << "still drawn";
    thv::SetPauseMenuOpen(false);
    timer.Update();
    EXPECT_EQ(timer.GetRest(), 9);
}

TEST_F(HudTimerTest, TheOwnersScriptRunsWhenTheTimerFires)
{
    thv::CPlayer player;
    // The seat is set up before the timer fires, because the script runs for this player and its
    // variable is read back from the same player.
    player.SetUpSeat(-1);
    CHudTimer timer(&player);
    timer.Create(2, "var.set('g_timerRang', 7)", false);
    timer.Update();
    // One of the two frames is still left, so the script must not have run yet.
    EXPECT_EQ(player.GetVariable("g_timerRang").GetType(), bren::TYPE_NIL);
    timer.Update();
    const bren::CTypedValue& rang = player.GetVariable("g_timerRang");
    // An assertion rather than an expectation: the cast below reads the data as an integer, which
    // is valid just for this type.
    ASSERT_EQ(rang.GetType(), bren::TYPE_INT) << Log();
    EXPECT_EQ(*static_cast<const std::int32_t*>(rang.GetData()), 7);
    EXPECT_EQ(timer.GetPhase(), CHudTimer::Phase::None);
    // A further update after firing neither counts below 0 nor starts the timer again.
    timer.Update();
    EXPECT_EQ(timer.GetRest(), 0);
}

TEST_F(HudTimerTest, AFireScriptThatStartsANewTimerKeepsIt)
{
    thv::CPlayer player;
    player.SetUpSeat(-1);
    // The player's own HUD timer is needed here, since the script's createTimer and deleteTimer
    // act on that one and not on a local timer.
    CHudTimer& timer = player.GetHud()->GetTimer();
    const struct {
        const char* script;
        CHudTimer::Phase phase;
        std::int32_t rest;
    } cases[] = {
        {"player.createTimer(g_player, 5, 'x = 1')", CHudTimer::Phase::Counting, 5},
        {"player.createTimer(g_player, 5, 'x = 1', true)", CHudTimer::Phase::Suspended, 5},
        {"player.deleteTimer(g_player)", CHudTimer::Phase::None, -1},
        {"x = 1", CHudTimer::Phase::None, 0},
    };
    for (const auto& c : cases) {
        timer.Create(1, c.script, false);
        // The script runs inside this Update and changes the very timer being updated. Whatever
        // firing does to the phase must therefore come before the script, or a timer the script
        // creates would be wiped out. The rest tells the endings apart: -1 after deleteTimer, 0
        // after a script that leaves the timer alone.
        timer.Update();
        EXPECT_EQ(timer.GetPhase(), c.phase) << c.script << Log();
        EXPECT_EQ(timer.GetRest(), c.rest) << c.script;
    }
    timer.Create(1, "player.createTimer(g_player, 2, \"var.set('g_rearmed', 3)\")", false);
    // The first update fires and creates the two-frame timer, the second counts it to 1, and the
    // third fires it and runs the inner script.
    for (int i = 0; i < 3; ++i)
        timer.Update();
    const bren::CTypedValue& rearmed = player.GetVariable("g_rearmed");
    ASSERT_EQ(rearmed.GetType(), bren::TYPE_INT) << "the new timer's script ran" << Log();
    EXPECT_EQ(timer.GetPhase(), CHudTimer::Phase::None);
}

} // namespace
