/*
 * Checks the three kinds of HUD gauge at the level of the sprites and vertices they produce: the
 * HP crystal, the equipment gauges with their sockets, and the recharge gauge. Each test makes its
 * own gauge on the fixture's seat, changes the hero, the item or the countdown behind it, calls
 * Update to let the gauge read that state and then Draw or a getter to see the outcome. Sprites()
 * empties the recorder, so it is called once before a drawing to clear it and once after to read
 * it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/ui/hud/hud_gauges.h"
#include "tests/game/ui/hud/hud_test.h"

namespace {

using thv::CHudChargeGauge;
using thv::CHudCrystal;
using thv::CHudEquipGauge;

// A crystal whose character carries the HP overlay the test gives it.
class OverlayCrystal : public CHudCrystal {
public:
    using CHudCrystal::CHudCrystal;
    // Set by the test, so overlays can be tried without giving the character an effect that causes
    // them.
    std::int32_t overlay = 0;

protected:
    std::int32_t GetHpOverlay(thv::CCharacter&) override { return overlay; }
};

class HudGaugeTest : public hudtest::HudTest {};

// The fill is the lower part of a 64 pixel picture. At 50 of 100 it is 32 high, and an overlay of
// 20 adds 12.8 above it. At 90 with an overlay of 30 only 6.4 are left, so the overlay is cut
// there. A maximum of 0 gives an empty fill, and without an overlay no second line is drawn.
TEST_F(HudGaugeTest, CrystalFillsFromTheBottomAndTheOverlayStopsAtTheTop)
{
    const struct {
        std::int32_t hp, maximum, overlay;
        std::vector<std::string> fills;
    } cases[] = {
        {0, 100, 0, {"tex=crystal00_01.tml dst=287.5,73.5,64,0 src=0,64,64,0 mode=1"}},
        {100, 100, 0, {"tex=crystal00_01.tml dst=287.5,9.5,64,64 src=0,0,64,64 mode=1"}},
        {50, 100, 20,
         {"tex=crystal00_01.tml dst=287.5,41.5,64,32 src=0,32,64,32 mode=1",
          "tex=crystal00_01.tml dst=287.5,28.7,64,12.8 src=0,19.2,64,12.8 mode=1"}},
        {90, 100, 30,
         {"tex=crystal00_01.tml dst=287.5,15.9,64,57.6 src=0,6.4,64,57.6 mode=1",
          "tex=crystal00_01.tml dst=287.5,9.5,64,6.4 src=0,0,64,6.4 mode=1"}},
        {30, 0, 0, {"tex=crystal00_01.tml dst=287.5,73.5,64,0 src=0,64,64,0 mode=1"}},
    };
    for (const auto& c : cases) {
        OverlayCrystal crystal(&player_);
        crystal.overlay = c.overlay;
        HeroWithHp(c.hp, c.maximum);
        Sprites();
        crystal.Draw(288, 10);
        std::vector<std::string> fills;
        // The frame and the digits are drawn as well; only the fill picture's lines matter here.
        for (const std::string& line : Sprites())
            if (line.rfind("tex=crystal00_01", 0) == 0)
                fills.push_back(line);
        EXPECT_EQ(fills, c.fills) << c.hp << "/" << c.maximum << "+" << c.overlay;
    }
}

TEST_F(HudGaugeTest, CrystalWithoutAHeroOrCharacterDrawsOnlyItsFrame)
{
    CHudCrystal crystal(&player_);
    // A flash asked for without a character must not show, so only the back and the front of the
    // crystal remain.
    crystal.Flash();
    crystal.Update();
    Sprites();
    crystal.Draw(288, 10);
    const std::vector<std::string> frame = {"tex=crystal00_00.tml dst=287.5,9.5,64,64 src=0,0,64,64 mode=1",
                                            "tex=crystal00_02.tml dst=287.5,9.5,64,64 src=0,0,64,64 mode=3"};
    EXPECT_EQ(Sprites(), frame);
    CHudCrystal orphan(nullptr);
    orphan.Draw(288, 10);
    EXPECT_EQ(Sprites(), frame);
    // Drawing without a hero or a player must also go by without a complaint about null in the
    // log.
    EXPECT_EQ(Log().find("null"), std::string::npos) << Log();
}

TEST_F(HudGaugeTest, CrystalFlashFadesOverTwentyFiveFrames)
{
    HeroWithHp(40, 100);
    CHudCrystal crystal(&player_);
    crystal.Flash();
    std::vector<int> levels;
    for (int i = 0; i < 25; ++i) {
        crystal.Update();
        levels.push_back(crystal.GetFlashLevel());
    }
    std::vector<int> expected;
    // From 240 down to 0 in steps of 10 makes 25 levels, one for each update.
    for (int l = 240; l >= 0; l -= 10)
        expected.push_back(l);
    EXPECT_EQ(levels, expected);
    // One update after a new flash the level is 240, the F0 in the colour of the flash line.
    crystal.Flash();
    crystal.Update();
    Sprites();
    crystal.Draw(288, 10);
    const std::vector<std::string> lines = Sprites(true);
    // The digits are those of the 40 hit points. The flash comes right after the front, at index
    // 3.
    ASSERT_EQ(lines.size(), 4u + 4u) << "back, fill, front, flash and the two digits twice";
    EXPECT_EQ(lines[3], "tex=crystal00_03.tml dst=287.5,9.5,64,64 src=0,0,64,64 col=FFF0F0F0,FFF0F0F0,FFF0F0F0,"
                        "FFF0F0F0 mode=3");
}

// The left frame starts from 0 and the right one from 384, which is 640 - 256, each moved by the x
// given to Draw: 384 - 38 = 346. The bar begins 64 further in. Sockets are 38 apart, running
// leftward for a weapon and rightward for a ring.
TEST_F(HudGaugeTest, GaugesPutTheirFramesBarsAndSocketsAtTheirPlaces)
{
    const struct {
        bool ring;
        int x;
        float frame, bar;
        std::vector<float> sockets;
    } cases[] = {{false, 38, 38, 102, {227, 189, 151, 113, 75}}, {true, -38, 346, 410, {382, 420, 458, 496, 534}}};
    for (const auto& c : cases) {
        CHudEquipGauge gauge(&player_, c.ring ? 'r' : 'l');
        gauge.SetItem(Equipment(c.ring, 50, 100));
        gauge.Update();
        Sprites();
        gauge.Draw(c.x, 0);
        const std::vector<std::string> lines = Sprites();
        // Open sockets add no sprite, and the bar and the wipes are not among the sprite lines, so
        // they are checked by their vertices below.
        ASSERT_EQ(lines.size(), 3u) << "the frame, the padlock and the skill icon";
        // Sprites are placed half a pixel back, so 38 appears as 37.5; the text is put together as
        // 37 and ".5".
        EXPECT_EQ(lines[0], std::string("tex=gauge00_") + (c.ring ? 'r' : 'l') + ".tml dst=" +
                                std::to_string(int(c.frame) - 1) + ".5,-0.5,256,64 src=0,0,256,64 mode=1")
            << lines[0];
        EXPECT_NE(lines[1].find("tex=wss_cross.tml dst=" + std::to_string(int(c.sockets[0]) - 1) + ".5,12.5"),
                  std::string::npos)
            << lines[1];
        EXPECT_NE(lines[2].find("tex=lock.tml dst=" + std::to_string(int(c.sockets[1]) - 1) + ".5,12.5"),
                  std::string::npos)
            << lines[2];
        const auto& bar = gauge.GetBar().GetVertices();
        // Half full: a weapon's bar grows leftward from the right end, a ring's rightward.
        EXPECT_FLOAT_EQ(bar[0].x, (c.ring ? c.bar : c.bar + 64.0f) - 0.5f);
        EXPECT_FLOAT_EQ(bar[0].y, 2.0f - 0.5f);
        for (int i = 0; i < 5; ++i) {
            // The first vertex of a wipe is its centre, 16 pixels into a socket of 32.
            const auto& centre = gauge.GetWipe(i).GetVertices()[0];
            EXPECT_FLOAT_EQ(centre.x, c.sockets[std::size_t(i)] + 16.0f - 0.5f) << i;
            EXPECT_FLOAT_EQ(centre.y, 14.0f + 16.0f - 0.5f) << i;
        }
    }
}

TEST_F(HudGaugeTest, SocketChargeFillsTheWipesOneAfterAnother)
{
    CHudEquipGauge gauge(&player_, 'l');
    // Half of five sockets is 2.5: two are full, the third is half full and the rest are empty.
    gauge.SetSocketCharge(0.5f);
    const float expected[] = {1.0f, 1.0f, 0.5f, 0.0f, 0.0f};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(gauge.GetWipe(i).GetValue(), expected[i], 1e-6f) << i;
}

TEST_F(HudGaugeTest, WornEquipmentBlinksItsWarning)
{
    CHudEquipGauge gauge(&player_, 'l');
    thv::ItemRef sword = Equipment(false, 5, 100);
    // The gauge keeps hold of this very item, so the durability changes made through sword further
    // down reach it at the next Update.
    gauge.SetItem(sword);
    EXPECT_TRUE(gauge.IsWarning()) << "set at once below a tenth";
    std::vector<int> levels;
    // The level climbs to 80 in 30 updates and falls back to 0 in the next 30. The first step is
    // 80 / 30 cut to 2, and the first step down gives 80 - 2 = 78. The 61st update starts the
    // round again.
    for (int i = 0; i < 61; ++i) {
        gauge.Update();
        levels.push_back(gauge.GetWarningLevel());
    }
    EXPECT_EQ(levels[0], 2);
    EXPECT_EQ(levels[29], 80);
    EXPECT_EQ(levels[30], 78);
    EXPECT_EQ(levels[59], 0);
    EXPECT_EQ(levels[60], 2);
    // Exactly a tenth keeps the state it had.
    static_cast<thv::CEquipmentItem&>(*sword).GetDurability().Set(10, 100);
    gauge.Update();
    EXPECT_TRUE(gauge.IsWarning());
    // The warning ends only above a tenth. Going back to exactly a tenth then does not bring it on
    // again, so the state does not flicker at the border.
    static_cast<thv::CEquipmentItem&>(*sword).GetDurability().Set(11, 100);
    gauge.Update();
    EXPECT_FALSE(gauge.IsWarning());
    static_cast<thv::CEquipmentItem&>(*sword).GetDurability().Set(10, 100);
    gauge.Update();
    EXPECT_FALSE(gauge.IsWarning());
    // With the warning off, its picture must be missing from the drawing altogether.
    Sprites();
    gauge.Draw(38, 0);
    for (const std::string& line : Sprites())
        EXPECT_EQ(line.find("gauge00_01"), std::string::npos) << line;
}

TEST_F(HudGaugeTest, EquipmentWithoutDurabilityShowsAFullBarAndNoWarning)
{
    CHudEquipGauge gauge(&player_, 'r');
    // With a maximum of 0 there is no share to work out; the bar counts as full rather than worn
    // out.
    gauge.SetItem(Equipment(true, 0, 0));
    gauge.Update();
    EXPECT_FALSE(gauge.IsWarning());
    EXPECT_FLOAT_EQ(gauge.GetBar().GetValue(), 1.0f);
}

TEST_F(HudGaugeTest, AFlashedSocketGrowsAndFadesForFifteenFrames)
{
    CHudEquipGauge gauge(&player_, 'l');
    gauge.FlashSocket(0);
    EXPECT_TRUE(gauge.GetFlashes().empty()) << "no item";
    gauge.SetItem(Equipment(false, 50, 100));
    gauge.FlashSocket(2);
    EXPECT_TRUE(gauge.GetFlashes().empty()) << "an open socket holds nothing";
    // Socket 0 is the one that Equipment fills with a skill, so it can flash.
    gauge.FlashSocket(0);
    ASSERT_EQ(gauge.GetFlashes().size(), 1u);
    Sprites();
    gauge.Draw(38, 0);
    const std::vector<std::string> lines = Sprites(true);
    ASSERT_EQ(lines.size(), 4u);
    // The icon is drawn at three times its 32 pixels around the centre of its socket: 195 + 48 =
    // 243 = 227 + 16. It comes last, over the frame, the icon and the padlock.
    EXPECT_EQ(lines[3], "tex=wss_cross.tml dst=194.5,-19.5,96,96 src=0,0,32,32 col=FFC0C0C0,FFC0C0C0,FFC0C0C0,"
                        "FFC0C0C0 mode=3");
    int frames = 0;
    // Update also removes a flash that has run out, so the empty list marks its end.
    while (!gauge.GetFlashes().empty()) {
        gauge.Update();
        ++frames;
    }
    EXPECT_EQ(frames, 15);
}

TEST_F(HudGaugeTest, AWeaponOfAStatLightsOnlyTheSocketsOfItsStat)
{
    // A fire tune gives the weapon the fire bit (0x100).
    thv::CTuneRecord fireTune;
    fireTune.key = 1021;
    // Copies of the fixture's skill, which itself keeps no element and serves as the skill without
    // a stat.
    thv::CSkillRecord water = skillRecord_;
    water.element = 0x200;
    thv::CSkillRecord fire = skillRecord_;
    fire.element = 0x100;
    const struct {
        const char* name;
        bool ring, fireWeapon;
        const thv::CSkillRecord* skill; // in socket 0; null leaves it open
        std::int32_t socket, limit;
        bool lit;
    } cases[] = {
        {"a weapon without a stat lights what it holds", false, false, &water, 0, 4, true},
        {"a weapon without a stat lights an open socket", false, false, nullptr, 0, 4, true},
        {"past the limit", false, false, &water, 1, 0, false},
        {"the skill of the weapon's stat", false, true, &fire, 0, 4, true},
        {"a skill of another stat", false, true, &water, 0, 4, false},
        {"a skill without a stat", false, true, &skillRecord_, 0, 4, true},
        {"an open socket of a weapon with a stat", false, true, nullptr, 0, 4, false},
        {"a ring lights every socket", true, true, &water, 0, 4, true},
    };
    for (const auto& c : cases) {
        thv::ItemRef item = Equipment(c.ring, 50, 100);
        auto& e = static_cast<thv::CEquipmentItem&>(*item);
        e.SetSkillSlot(0, c.skill ? thv::ItemRef(new thv::CItem(c.skill)) : thv::ItemRef());
        // The state must agree with the slot: 2 for a socket that holds a skill, 1 for an open
        // one.
        e.SetSkillSlotState(0, c.skill ? 2 : 1);
        if (c.fireWeapon) {
            e.SetTuneSlotState(0, 2);
            e.SetTuneSlot(0, thv::ItemRef(new thv::CItem(&fireTune)));
            // The tune counts toward the weapon's stat only once the item is recomputed, so this
            // follows the filling of the slot.
            e.Recompute(false);
        }
        CHudEquipGauge gauge(&player_, c.ring ? 'r' : 'l');
        // The item is passed in directly, so the gauge needs no SetItem here.
        EXPECT_EQ(gauge.IsSocketLit(*item, c.socket, c.limit), c.lit) << c.name;
    }
}

TEST_F(HudGaugeTest, RechargeGaugeFlashesEveryThirtyReadyFrames)
{
    CHudChargeGauge gauge(&player_);
    gauge.Update();
    EXPECT_FALSE(gauge.IsReady()) << "no hero";
    HeroWithHp(10, 10);
    thv::CCountdown& recharge = player_.GetActiveHero().GetCountdown();
    // Two ticks of 40 give 2 / 40 = 0.05. The gauge only reads the hero's countdown, so the test
    // ticks it by hand.
    recharge.Start(40);
    recharge.Tick();
    recharge.Tick();
    gauge.Update();
    EXPECT_FALSE(gauge.IsReady());
    EXPECT_FLOAT_EQ(gauge.GetWipe().GetValue(), 0.05f);
    recharge.Stop();
    // While ready, the gauge turns by 5 degrees (0.08726647 radians) a frame, reaching 145 degrees
    // after 29.
    for (int i = 1; i <= 29; ++i) {
        gauge.Update();
        ASSERT_TRUE(gauge.IsReady());
        EXPECT_NEAR(gauge.GetAngle(), 0.08726647f * float(i), 1e-5f) << i;
    }
    EXPECT_FLOAT_EQ(gauge.GetWipe().GetValue(), 1.0f);
    // The thirtieth ready frame sets the counter back to 0 and gives a new turning speed.
    gauge.Update();
    EXPECT_EQ(gauge.GetCounter(), 0);
    const float degrees = std::fabs(gauge.GetSpeed()) * 180.0f / 3.1415927f;
    // The speed is checked as a range of 10 to 30 degrees either way, with a little room for
    // rounding.
    EXPECT_GE(degrees, 9.99f);
    EXPECT_LE(degrees, 30.01f);
    // Angle and speed share their sign. From 145 degrees a backward step of at most 30 would still
    // leave a positive angle, so the angle does not simply carry on.
    EXPECT_EQ(gauge.GetSpeed() < 0.0f, gauge.GetAngle() < 0.0f);
    EXPECT_LE(std::fabs(gauge.GetAngle()), 3.1415927f);
}

} // namespace
