/*
 * Drives the layer of damage popups through its whole life on a recording renderer: digits,
 * waiting, splitting, removal and drawing. Add queues a popup, Update counts its delay and then
 * its spread, and Draw projects it through the fixture's camera into sprite lines that are
 * compared as text. Updates and draws are separate steps, so a test picks the exact frame it looks
 * at by counting updates.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/scene/camera.h"
#include "game/ui/hud/damage_numbers.h"
#include "tests/support/ui_harness.h"

namespace {

using thv::CDamageNumberLayer;

// The camera and the layer are made anew for each test, so no popup carries over.
class DamageNumberTest : public uitest::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // At z = -5 looking along +z: the origin shows in the middle of the screen.
        camera_.SetPerspectiveFovY(0.5f, 100.0f, 60.0f, 640.0f / 480.0f);
        D3DXMATRIX world;
        D3DXMatrixTranslation(&world, 0.0f, 0.0f, -5.0f);
        camera_.SetWorld(world);
        layer_ = std::make_unique<CDamageNumberLayer>();
    }
    void TearDown() override
    {
        // The layer was made after the harness was set up, so it goes before the harness is torn
        // down.
        layer_.reset();
        UiTest::TearDown();
    }
    std::vector<std::string> DrawnLines()
    {
        // Throws away lines left from earlier drawing, so the result holds this Draw alone.
        uitest::SpriteRecorder::Take();
        layer_->Draw(camera_);
        return uitest::SpriteRecorder::Take();
    }

    bren::CCamera camera_;
    std::unique_ptr<CDamageNumberLayer> layer_;
};

TEST_F(DamageNumberTest, ValuesAreClampedToFiveDigits)
{
    const struct {
        std::int32_t value;
        std::vector<std::int32_t> digits;
    } cases[] = {{-50, {0}}, {1234567, {9, 9, 9, 9, 9}}, {305, {3, 0, 5}}};
    for (const auto& c : cases) {
        // Without the Clear, front() would still be the popup of the first case.
        layer_->Clear();
        layer_->Add(c.value, {0, 0, 0}, 0);
        // Negative values show as 0, larger ones stop at 99999, and a zero inside a number keeps
        // its place.
        EXPECT_EQ(layer_->GetPopups().front()->GetDigits(), c.digits) << c.value;
    }
}

TEST_F(DamageNumberTest, APopupStandsTwentyUpdatesThenSplitsInFive)
{
    layer_->Add(42, {0, 0, 0}, 0);
    const auto popup = layer_->GetPopups().front();
    // A new popup waits 20 updates; the last of them brings the delay to 0 but does not yet spread
    // the digits.
    for (int i = 0; i < 20; ++i)
        layer_->Update();
    EXPECT_EQ(popup->GetDelay(), 0);
    EXPECT_EQ(popup->GetSpread(), 0);
    std::vector<int> spreads, streaks;
    // Each update adds 6 to the spread and takes 51 from the streak, from 255 down to 0. The fifth
    // still leaves the popup in the list.
    for (int i = 0; i < 5; ++i) {
        layer_->Update();
        spreads.push_back(popup->GetSpread());
        streaks.push_back(popup->GetStreakLevel());
    }
    EXPECT_EQ(spreads, (std::vector<int>{6, 12, 18, 24, 30}));
    EXPECT_EQ(streaks, (std::vector<int>{204, 153, 102, 51, 0}));
    EXPECT_EQ(layer_->GetPopups().size(), 1u);
    layer_->Update();
    EXPECT_TRUE(layer_->GetPopups().empty()) << "gone in the 26th update";
}

TEST_F(DamageNumberTest, ANewHitCutsTheDelayOfThePreviousOne)
{
    layer_->Add(1, {0, 0, 0}, 0);
    layer_->Add(2, {0, 0, 0}, 0);
    layer_->Add(3, {0, 0, 0}, 0);
    std::vector<int> delays;
    for (const auto& p : layer_->GetPopups())
        delays.push_back(p->GetDelay());
    // Each Add ends the wait of the popup before it; only the newest keeps its full 20.
    EXPECT_EQ(delays, (std::vector<int>{0, 0, 20}));
}

TEST_F(DamageNumberTest, TheDigitsSplitAroundTheProjectedPointWithTheLabelAndStreak)
{
    layer_->Add(7, {0, 0, 0}, thv::CDamageNumberLayer::kRed);
    EXPECT_EQ(layer_->GetPopups().front()->GetDigitSprite(), &layer_->GetRedDigits());
    // Twenty updates of delay and one of splitting: spread 6 and streak level 204, the CC in the
    // streak's colour below.
    for (int i = 0; i < 21; ++i)
        layer_->Update();
    std::vector<std::string> lines = DrawnLines();
    for (std::string& l : lines)
        l = l.substr(0, l.find(" mode="));
    // Centre (320, 240); one digit 16 wide, spread 6.
    const std::vector<std::string> expected = {
        "tex=str_red.tml dst=305.5,223.5,16,16 src=96,0,16,16 col=FFFFFFFF,FFFFFFFF,FFFFFFFF,FFFFFFFF",
        "tex=str_red.tml dst=317.5,239.5,16,16 src=96,16,16,16 col=FFFFFFFF,FFFFFFFF,FFFFFFFF,FFFFFFFF",
        "tex=str_red.tml dst=333.5,236.3,51.2,6.39999 src=32,32,64,8 col=FFFFFFFF,FFFFFFFF,FFFFFFFF,FFFFFFFF",
        "tex=str_red.tml dst=321.5,242.7,51.2,6.39999 src=32,40,64,8 col=FFFFFFFF,FFFFFFFF,FFFFFFFF,FFFFFFFF",
        "tex=hash00.bmp dst=191.5,231.5,256,16 src=0,0,256,16 col=FFCCCCCC,FFCCCCCC,FFCCCCCC,FFCCCCCC"};
    // The digit's upper half goes 6 left of its centred place (320 - 8 - 6 = 306) and the lower
    // half 6 right (318), each less the half pixel. The label's halves go the opposite ways, to
    // 334 and 322.
    EXPECT_EQ(lines, expected);
}

TEST_F(DamageNumberTest, APopupBehindTheCameraIsNeverDrawnAndStillGoesOnTime)
{
    // The camera stands at z = -5 and looks along +z, so z = -20 lies behind it.
    layer_->Add(99, {0, 0, -20}, 0);
    int updates = 0;
    // Draws before every update, so each stage has its chance to show; the cap of 100 ends the
    // loop if the popup never goes.
    while (!layer_->GetPopups().empty() && updates < 100) {
        EXPECT_TRUE(DrawnLines().empty());
        layer_->Update();
        ++updates;
    }
    EXPECT_EQ(updates, 26);
}

TEST_F(DamageNumberTest, APopupStaysWhereItWasFirstSeen)
{
    layer_->Add(5, {0, 0, 0}, 0);
    // This first drawing fixes the place on the screen, so it has to come before the camera moves.
    const std::vector<std::string> first = DrawnLines();
    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, 3.0f, 0.0f, -5.0f);
    camera_.SetWorld(world);
    // No update lies between the two drawings, so only the camera's shift of 3 could make them
    // differ.
    EXPECT_EQ(DrawnLines(), first);
}

} // namespace
