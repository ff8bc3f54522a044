/*
 * Steps the combo rows, the gain pairs and the target plate frame by frame and checks their
 * glyphs, slides, phases and recorded draws. A new value changes a row's glyphs at once, but its
 * place on the screen follows a slide that only moves with Update, so a test has to step far
 * enough before it reads a slide or draws. Combos and gains are pairs of rows, the second row
 * lagging the first by 10 frames. Sprites are compared as lines of text from a recorder, which is
 * emptied just before the draw under test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/ui/hud/hud_panels.h"
#include "tests/support/ui_harness.h"

namespace {

using thv::CHudNumberPanel;
using thv::CHudNumberPanels;
using thv::CHudTargetPlate;
using Phase = CHudNumberPanel::Phase;

// As a vector the whole row compares in one check, and gtest prints both rows when they differ.
std::vector<std::int32_t> Glyphs(const CHudNumberPanel& p)
{
    return std::vector<std::int32_t>(std::begin(p.GetGlyphs()), std::end(p.GetGlyphs()));
}

class HudPanelTest : public uitest::UiTest {};

TEST_F(HudPanelTest, DigitsAreCappedAndRightAligned)
{
    CHudNumberPanels panels;
    // Slot 0 holds the row's label and the other five its digits, with -1 for a blank. 123456 is
    // capped to 99999, 10203 keeps its inner zeros, and 0 still shows one digit.
    const struct {
        std::int32_t value;
        std::vector<std::int32_t> glyphs;
    } cases[] = {{123456, {12, 9, 9, 9, 9, 9}}, {7, {12, -1, -1, -1, -1, 7}}, {0, {12, -1, -1, -1, -1, 0}},
                 {10203, {12, 1, 0, 2, 0, 3}}};
    for (const auto& c : cases) {
        panels.ShowCombo(1, c.value);
        EXPECT_EQ(Glyphs(panels.GetPair().second), c.glyphs) << c.value;
    }
}

TEST_F(HudPanelTest, ComboRowsEnterHoldAndLeave)
{
    CHudNumberPanels panels;
    // Without hits there is no combo, so even a damage of 500 starts neither row.
    panels.ShowCombo(0, 500);
    EXPECT_EQ(panels.GetPair().first.GetPhase(), Phase::None);
    EXPECT_EQ(panels.GetPair().second.GetPhase(), Phase::None);

    panels.ShowCombo(3, 120);
    CHudNumberPanel& hits = panels.GetPair().first;
    CHudNumberPanel& damage = panels.GetPair().second;
    // The hit row slides at once, the damage row 10 frames later.
    panels.Update();
    EXPECT_FLOAT_EQ(hits.GetSlide(), 0.125f);
    // Updates 2 to 10 use up the damage row's delay; the 11th gives it its first step of 1/8.
    for (int i = 1; i < 10; ++i)
        panels.Update();
    EXPECT_FLOAT_EQ(damage.GetSlide(), 0.0f);
    panels.Update();
    EXPECT_FLOAT_EQ(damage.GetSlide(), 0.125f);
    // The slide's 8 steps, then rest.
    while (hits.GetPhase() == Phase::Entering)
        panels.Update();
    EXPECT_FLOAT_EQ(hits.GetSlide(), 1.0f);
    // A hit while resting renews the 60 frames and the digits.
    for (int i = 0; i < 50; ++i)
        panels.Update();
    // The hit row has spent about 52 of its 61 holding updates here. Without the renewal the count
    // below would end near 9.
    panels.ShowCombo(4, 160);
    EXPECT_EQ(Glyphs(hits), (std::vector<std::int32_t>{11, -1, -1, -1, -1, 4}));
    int held = 0;
    while (hits.GetPhase() == Phase::Holding) {
        panels.Update();
        ++held;
    }
    // The 60 frames and one more update that changes the phase. Leaving has the same extra update:
    // 8 steps and 1 to end make 9.
    EXPECT_EQ(held, 61);
    int leaving = 0;
    while (hits.GetPhase() == Phase::Leaving) {
        panels.Update();
        ++leaving;
    }
    EXPECT_EQ(leaving, 9);
    EXPECT_EQ(hits.GetPhase(), Phase::None);
}

TEST_F(HudPanelTest, ARowDrawsItsLabelAndDigitsSlidingInFromTheRight)
{
    CHudNumberPanels panels;
    panels.ShowCombo(7, 0);
    // Eight updates slide the row in and the ninth brings it to rest.
    for (int i = 0; i < 9; ++i)
        panels.Update();
    ASSERT_FLOAT_EQ(panels.GetPair().first.GetSlide(), 1.0f);
    uitest::SpriteRecorder::Take();
    panels.GetPair().first.Draw(0, 0);
    const std::vector<std::string> lines = uitest::SpriteRecorder::Take();
    ASSERT_EQ(lines.size(), 2u);
    // Six slots give two sprites, as blanks draw nothing. The label is 16 high and the digit 32,
    // yet both end at y = 211.5 (195.5 + 16 and 179.5 + 32). The colours are cut off before
    // comparing.
    EXPECT_EQ(lines[0].substr(0, lines[0].find(" col")), "tex=str_silver.tml dst=571.5,195.5,32,16 src=32,48,32,16");
    EXPECT_EQ(lines[1].substr(0, lines[1].find(" col")), "tex=str_silver.tml dst=551.5,179.5,16,32 src=96,0,16,32");
}

TEST_F(HudPanelTest, GainsShowOneAfterTheOther)
{
    CHudNumberPanels panels;
    panels.QueueGain(120, 3);
    panels.QueueGain(80, 2);
    ASSERT_EQ(panels.GetGains().pairs.size(), 2u);
    // Both are taken before the loop, because front() is the other pair once the first has left
    // the queue.
    const auto first = panels.GetGains().pairs.front();
    const auto second = panels.GetGains().pairs.back();
    int frames = 0;
    // The limit of 500 turns a pair that never leaves into a failed check instead of an endless
    // loop.
    while (panels.GetGains().pairs.size() == 2 && frames < 500) {
        panels.Update();
        ++frames;
        // This also holds after the update that drops the first pair, so the second takes its
        // first step one update later.
        EXPECT_EQ(second->first.GetSlide(), 0.0f) << "the second pair waits";
    }
    EXPECT_EQ(first->second.GetPhase(), Phase::None);
    // 10 frames of delay, 8 in, 1 to rest, 61 holding, 8 out and 1 to end.
    EXPECT_EQ(frames, 10 + 8 + 1 + 61 + 8 + 1);
    panels.Update();
    EXPECT_FLOAT_EQ(second->first.GetSlide(), 0.125f);
    panels.Reset();
    EXPECT_TRUE(panels.GetGains().pairs.empty());
}

TEST_F(HudPanelTest, TargetPlateTextStaysThirtyFramesThenSlidesOut)
{
    CHudTargetPlate plate;
    const struct {
        const char* name;
        std::uint8_t level;
        const char* text;
    } cases[] = {{"Goblin", 7, "Goblin          " " Lv 7"},
                 {"Ancient Wyrm of Ash", 255, "Ancient Wyrm of Ash Lv??"},
                 {"Bat", 42, "Bat             " " Lv42"}};
    for (const auto& c : cases) {
        plate.SetTarget(c.name, c.level, 0.5f);
        EXPECT_EQ(plate.GetText(), c.text);
    }
    EXPECT_FLOAT_EQ(plate.GetBar().GetValue(), 0.5f);
    plate.SetTarget("Bat", 42, 1.7f);
    EXPECT_FLOAT_EQ(plate.GetBar().GetValue(), 1.0f);

    uitest::SpriteRecorder::Take();
    plate.Draw(448, 416);
    EXPECT_TRUE(uitest::SpriteRecorder::Take().empty()) << "nothing before the first update";
    int frames = 0;
    for (; frames < 30; ++frames)
        plate.Update();
    EXPECT_FLOAT_EQ(plate.GetSlide(), 1.0f);
    std::vector<float> out;
    // The plate leaves in quarter steps, so four updates take it from 1 to 0.
    while (plate.GetSlideStep() > 0) {
        plate.Update();
        out.push_back(plate.GetSlide());
    }
    EXPECT_EQ(out, (std::vector<float>{0.75f, 0.5f, 0.25f, 0.0f}));
}

TEST_F(HudPanelTest, ThePlateRestsAtItsPlaceWithTheBarOverItsSlot)
{
    CHudTargetPlate plate;
    plate.SetTarget("Goblin", 7, 0.25f);
    for (int i = 0; i < 4; ++i)
        plate.Update();
    uitest::SpriteRecorder::Take();
    const std::size_t mark = Script().transcript.size();
    plate.Draw(448, 416);
    const std::vector<std::string> lines = uitest::SpriteRecorder::Take();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "tex=gauge01.tml dst=447.5,415.5,192,64 src=0,0,192,64 col=FFFFFFFF,FFFFFFFF,FFFFFFFF,FFFFFFFF "
                        "mode=1");
    EXPECT_EQ(Calls(mark, {"DrawPrimitiveUP"}), std::vector<std::string>{"DrawPrimitiveUP(6,2)"});
    // The bar lies 32 right of and 31 below the plate's corner (448 + 32 = 480, 416 + 31 = 447)
    // and fills from the left. At 0.25 it is 32 wide, a quarter of 128. Each position is then
    // moved by the half pixel.
    const auto& v = plate.GetBar().GetVertices();
    EXPECT_FLOAT_EQ(v[0].x, 480.0f - 0.5f);
    EXPECT_FLOAT_EQ(v[2].x, 480.0f + 32.0f - 0.5f);
    EXPECT_FLOAT_EQ(v[0].y, 447.0f - 0.5f);
    EXPECT_EQ(v[0].diffuse, 0xFFFFFFFFu);
}

} // namespace
