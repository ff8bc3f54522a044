// The head-up display as a whole: what its update and paused update step, the order and places
// of its draw, the one current window, the gauge slide and the holding of notices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/ui/hud/damage_numbers.h"
#include "game/ui/hud/hud.h"
#include "game/ui/hud/hud_gauges.h"
#include "game/ui/hud/hud_timer.h"
#include "game/ui/hud/notice_queue.h"
#include "game/world/characters/skill_cursor.h"
#include "tests/game/ui/hud/hud_test.h"

namespace {

// A window that notes the sprite lines drawn before it and whether it was drawn or updated.
class NotingWindow final : public thv::CWindowTask {
public:
    // The layer is fixed at creation; the display asks for it to choose where in its draw the
    // window comes.
    explicit NotingWindow(std::int32_t layer) : layer_(layer) {}
    std::int32_t GetLayer() const override { return layer_; }
    void Update() override { ++updates; }
    void Draw(std::int32_t, std::int32_t) override
    {
        ++draws;
        // Taking the lines also empties the recorder. The window thereby splits a frame in two:
        // what came earlier is kept here, and the caller's own Take finds only what was drawn
        // after the window.
        before = uitest::SpriteRecorder::Take();
    }
    int updates = 0;
    int draws = 0;
    std::vector<std::string> before;

private:
    std::int32_t layer_;
};

// The least cursor a character can hold.
class StillCursor final : public thv::CCursorActor {
public:
    // All its answers are constants, because the tests only need an object that can be held and
    // never step it.
    explicit StillCursor(thv::CCharacter* owner) : CCursorActor(owner, 2, 0, 100, 1.0f) {}
    D3DXVECTOR3 GetSteering() override { return D3DXVECTOR3(0, 0, 0); }
    std::string GetInvokeMotion() override { return "skl_go"; }
    std::string GetCancelMotion() override { return "skl_no"; }
    float GetSpeed() override { return 0.1f; }
    float GetRange() override { return 3.0f; }
    float GetArea() override { return 1.0f; }
    std::uint32_t GetRingEffect() override { return 0; }
    std::uint32_t GetAreaEffect() override { return 0; }
    D3DXVECTOR3 GetLeashCentre() override { return D3DXVECTOR3(0, 0, 0); }
    float GetOwnerScale() override { return 1.0f; }
};

// A player character that holds an object while the test says so.
class HoldingChar final : public thv::CPlayerChar {
public:
    using CPlayerChar::CPlayerChar;
    // Hands out the address of the member, so holding nothing is an empty reference behind a valid
    // pointer, and a test can change it at any time.
    bren::ref_object<thv::CCursorActor>* GetHeldObject() override { return &held; }
    bren::ref_object<thv::CCursorActor> held;
};

class HudTest : public hudtest::HudTest {
protected:
    thv::CHud& Hud() { return *player_.GetHud(); }

    // Gauges with their items, a notice and a running timer: every part the draw places.
    void Busy()
    {
        HeroWithHp(80, 120);
        Hud().GetWeaponGauge().SetItem(Equipment(false, 30, 40));
        Hud().GetRingGauge().SetItem(Equipment(true, 10, 20));
        Hud().GetTimer().Create(900, "", false);
        Hud().GetNotices().Add("Entered the field", 0, 0);
        // Steps the notice and the timer into their display. Drawing does not step them, so
        // several draws after this see the same state and can be compared line by line.
        for (int i = 0; i < 12; ++i)
            Hud().Update();
    }
    std::vector<std::string> DrawLines(int x, int y)
    {
        // Lines from the updates or an earlier draw must not count as part of this one.
        uitest::SpriteRecorder::Take();
        Hud().Draw(x, y);
        return Sprites();
    }
    // The y of a line's destination, and the line without it.
    static float DstY(const std::string& line)
    {
        // The first comma after "dst=" ends the x, and strtof stops at the next one:
        // "dst=287.5,9.5,64,64" gives 9.5.
        const std::size_t comma = line.find(',', line.find("dst="));
        return std::strtof(line.c_str() + comma + 1, nullptr);
    }
    static std::string WithoutDstY(const std::string& line)
    {
        // Keeps both commas around the gap: "dst=287.5,9.5,64,64" becomes "dst=287.5,,64,64", so
        // x, size and source still take part in the comparison.
        const std::size_t at = line.find("dst=") + 4;
        const std::size_t y = line.find(',', at) + 1;
        return line.substr(0, y) + line.substr(line.find(',', y));
    }
};

TEST_F(HudTest, GaugesSlideOutAtOnceOrOverTenFramesFromWhereTheyAre)
{
    thv::CHud& hud = Hud();
    EXPECT_EQ(hud.GetGaugeOffset(), 0);
    std::vector<int> seen;
    // The first argument says whether the gauges show, the second whether they slide there.
    hud.ShowGauges(false, true);
    for (int i = 0; i < 11; ++i) {
        hud.Update();
        seen.push_back(hud.GetGaugeOffset());
    }
    // Frame i stands at -128 * i / 10 with the fraction cut off: -12.8 gives -12 and -25.6 gives
    // -25. The eleventh update shows that the slide stops at its end.
    EXPECT_EQ(seen, (std::vector<int>{-12, -25, -38, -51, -64, -76, -89, -102, -115, -128, -128}));

    // Back in for three frames (-128 + 128 * 3 / 10), then out again: the new slide starts where
    // the old one stood and still takes 10 frames.
    hud.ShowGauges(true, true);
    for (int i = 0; i < 3; ++i)
        hud.Update();
    EXPECT_EQ(hud.GetGaugeOffset(), -90);
    hud.ShowGauges(false, true);
    hud.Update();
    EXPECT_EQ(hud.GetGaugeOffset(), -93); // -90 + (-38 * 1 / 10)
    // Nine more frames make ten for the second slide, though it had only 38 left to go.
    for (int i = 0; i < 9; ++i)
        hud.Update();
    EXPECT_EQ(hud.GetGaugeOffset(), -128);

    // Without sliding the offset is set within the call, with no update needed.
    hud.ShowGauges(true, false);
    EXPECT_EQ(hud.GetGaugeOffset(), 0);
    hud.ShowGauges(false, false);
    EXPECT_EQ(hud.GetGaugeOffset(), -128);
}

TEST_F(HudTest, HiddenGaugesDrawWhereADrawLowerBy128PutsThem)
{
    Busy();
    // The gauges' own offset and the y given to Draw add up, so shown gauges drawn at -128 must
    // equal hidden ones drawn at 0. The notice and the timer follow neither, or the two lists
    // would differ.
    const std::vector<std::string> lowered = DrawLines(0, -128);
    Hud().ShowGauges(false, false);
    EXPECT_EQ(DrawLines(0, 0), lowered);
}

TEST_F(HudTest, DrawIgnoresXAndMovesOnlyTheGaugesByY)
{
    Busy();
    const std::vector<std::string> plain = DrawLines(0, 0);
    // An x and a y that differ from each other and from zero, so a mix-up of the two would show.
    const std::vector<std::string> moved = DrawLines(50, 7);
    ASSERT_EQ(plain.size(), moved.size());
    int shifted = 0, kept = 0;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        // With only the y cut out, equal lines prove that the 50 given as x had no effect.
        EXPECT_EQ(WithoutDstY(plain[i]), WithoutDstY(moved[i])) << i;
        const float dy = DstY(moved[i]) - DstY(plain[i]);
        // The positions have been through text, so a shift of 7 is accepted within a small
        // tolerance, while a line that stays must match exactly.
        const bool moves = std::fabs(dy - 7.0f) < 1e-3f;
        EXPECT_TRUE(dy == 0.0f || moves) << plain[i] << "\n" << moved[i];
        (moves ? shifted : kept)++;
    }
    // Both groups need several lines; otherwise a draw that moved everything, or nothing, would
    // pass.
    EXPECT_GT(shifted, 4);
    EXPECT_GT(kept, 4); // the notice and the timer stay
}

TEST_F(HudTest, WindowLayerPutsItBelowOrAboveNoticesTimerAndTopObjects)
{
    Busy();
    // The same busy display without a window gives the number of lines that the two parts of each
    // later frame must add up to.
    const std::vector<std::string> all = DrawLines(0, 0);
    ASSERT_FALSE(all.empty());

    bren::ref_object<NotingWindow> low(new NotingWindow(0));
    Hud().OpenWindow(thv::WindowRef(low));
    // The window empties the recorder when it is drawn, so this holds only what was drawn over it.
    const std::vector<std::string> afterLow = DrawLines(0, 0);
    EXPECT_EQ(low->draws, 1);
    EXPECT_FALSE(afterLow.empty()) << "the notice and the timer draw over a layer 0 window";
    // Adding a window neither drops nor repeats a line of the display; it only comes between them.
    EXPECT_EQ(low->before.size() + afterLow.size(), all.size());

    bren::ref_object<NotingWindow> top(new NotingWindow(thv::CWindowTask::kTopLayer));
    Hud().OpenWindow(thv::WindowRef(top));
    const std::vector<std::string> afterTop = DrawLines(0, 0);
    EXPECT_EQ(low->draws, 1) << "the replaced window is no longer drawn";
    EXPECT_EQ(top->draws, 1);
    // Nothing follows a window of the top layer, so the whole display is in its own list.
    EXPECT_TRUE(afterTop.empty());
    EXPECT_EQ(top->before.size(), all.size());
}

TEST_F(HudTest, OpenWindowReplacesTheCurrentOneAndHidesTheTickerWhileItsHandleLives)
{
    thv::CHud& hud = Hud();
    EXPECT_FALSE(hud.GetTicker().IsHiddenByWindow());
    bren::ref_object<NotingWindow> first(new NotingWindow(0));
    // The returned entry leads back to the window, and the ticker stays hidden as long as that
    // window is open.
    const bren::HandleEntry a = hud.OpenWindow(thv::WindowRef(first));
    EXPECT_EQ(bren::GetHandleTarget(a), first.get());
    EXPECT_TRUE(hud.GetTicker().IsHiddenByWindow());
    hud.Update();
    EXPECT_EQ(first->updates, 1);

    bren::ref_object<NotingWindow> second(new NotingWindow(0));
    hud.OpenWindow(thv::WindowRef(second));
    // Only the test's own reference is left, already before the next update.
    EXPECT_EQ(first.use_count(), 1) << "the display let the first window go at once";
    hud.Update();
    EXPECT_EQ(first->updates, 1);
    EXPECT_EQ(second->updates, 1);

    // A finished window is dropped in the update that sees it; the ticker shows again.
    second->Finish();
    // Finishing is enough for the ticker to show, even while the display still holds the window.
    EXPECT_FALSE(hud.GetTicker().IsHiddenByWindow());
    hud.Update();
    // The finished window gets one last Update, in the same pass that then drops it.
    EXPECT_EQ(second->updates, 2);
    EXPECT_TRUE(hud.GetCurrentWindow().empty());
    EXPECT_EQ(second.use_count(), 1);
}

TEST_F(HudTest, PausedUpdateStepsOnlyMessagesObjectsNoticesWindowAndTicker)
{
    thv::CHud& hud = Hud();
    HeroWithHp(100, 100);
    hud.GetTimer().Create(900, "", false);
    hud.GetDamageNumbers().Add(120, D3DXVECTOR3(0, 1, 0), 0);
    hud.GetNotices().Add("A notice", 0, 0);
    hud.ShowGauges(false, true);
    bren::ref_object<NotingWindow> window(new NotingWindow(0));
    hud.OpenWindow(thv::WindowRef(window));
    // Taken before any stepping, so that the paused updates can be shown to leave both values
    // alone.
    const std::int32_t rest = hud.GetTimer().GetRest();
    const std::int32_t delay = hud.GetDamageNumbers().GetPopups().front()->GetDelay();

    // Three paused updates, so a part that wrongly steps moves by more than one and a part that
    // should step is seen to do so each time.
    for (int i = 0; i < 3; ++i)
        hud.UpdatePaused();
    EXPECT_EQ(hud.GetTimer().GetRest(), rest);
    EXPECT_EQ(hud.GetDamageNumbers().GetPopups().front()->GetDelay(), delay);
    EXPECT_EQ(hud.GetGaugeOffset(), 0);
    // The notice has left its idle phase, so paused updates do step the queue.
    EXPECT_NE(hud.GetNotices().GetPhase(), thv::CNoticeQueue::Phase::Idle);
    EXPECT_EQ(window->updates, 3);

    hud.Update();
    EXPECT_EQ(hud.GetTimer().GetRest(), rest - 1);
    // The slide was asked for before the pause but only now makes its first frame. Had the paused
    // updates counted, this would be the fourth, at -51.
    EXPECT_EQ(hud.GetGaugeOffset(), -12);
    EXPECT_EQ(window->updates, 4);
}

TEST_F(HudTest, NoticesWaitWhileTheHeroCharacterHoldsAnObject)
{
    HeroWithHp(100, 100);
    bren::ref_object<HoldingChar> holder(new HoldingChar(&player_.GetActiveHero(), 0, 1));
    // The holder takes the place of the seat's usual character, since the display looks at the
    // character of the seat to decide whether notices wait.
    player_.SetCharacter(&*holder);
    thv::CHud& hud = Hud();
    hud.GetNotices().Add("Wait for me", 0, 0);
    holder->held = bren::ref_object<thv::CCursorActor>(new StillCursor(&*holder));
    EXPECT_TRUE(hud.AreNoticesHeld());
    // Neither kind of update may start the notice while the object is held.
    hud.Update();
    hud.UpdatePaused();
    EXPECT_EQ(hud.GetNotices().GetPhase(), thv::CNoticeQueue::Phase::Idle);

    holder->held.release();
    EXPECT_FALSE(hud.AreNoticesHeld());
    // The notice was kept, not lost: the first update after the release starts it.
    hud.Update();
    EXPECT_NE(hud.GetNotices().GetPhase(), thv::CNoticeQueue::Phase::Idle);
    // The holder goes at the end of this test, before TearDown clears the seat, so the seat must
    // be given back the character that the fixture owns.
    player_.SetCharacter(&*character_);
}

TEST_F(HudTest, WithoutHeroOrCharacterNoticesAreNotHeld)
{
    // A display without a player has no one to ask, and the answer must then be no.
    thv::CHud loose;
    EXPECT_FALSE(loose.AreNoticesHeld());
    // Here there is a player but neither hero nor character yet.
    EXPECT_FALSE(Hud().AreNoticesHeld());
    HeroWithHp(1, 1); // the stand-in character holds nothing
    EXPECT_FALSE(Hud().AreNoticesHeld());
}

} // namespace
