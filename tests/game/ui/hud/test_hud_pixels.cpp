/*
 * Draws the HUD and the board ticker on a real device, reads the back buffer and counts the pixels
 * of a given colour inside fixed rectangles. Each test sets its values, steps the animations until
 * the parts are in place, then clears, draws and flushes within one scene before reading back. The
 * rectangles are tied to the layout and the colour tests to the textures, so a change to either
 * can break a count. Lower bounds show that a part is there; counts of zero show that a part stays
 * empty.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/io/base64.h"
#include "framework/scene/camera.h"
#include "game/online/bbs.h"
#include "game/ui/hud/damage_numbers.h"
#include "game/ui/hud/hud.h"
#include "game/ui/hud/hud_gauges.h"
#include "game/ui/hud/hud_panels.h"
#include "game/ui/hud/hud_timer.h"
#include "game/ui/hud/notice_queue.h"
#include "tests/game/ui/hud/hud_test.h"
#include "tests/support/pixel_readback.h"

namespace {

class HudPixelTest : public hudtest::HudTest {
protected:
    // The tests read pixels back, so they need a device that really renders.
    bool StartDevice() override { return StartGl(); }
};

TEST_F(HudPixelTest, GaugesPanelsAndADamageNumberOverAClearedScreen)
{
    HeroWithHp(70, 100);
    bren::ref_object<thv::CHud> hud = player_.GetHud();
    // The weapon has 60 of 100 durability left and the ring 5 of 100; the bar checks below rely on
    // the weapon's share.
    hud->GetWeaponGauge().SetItem(Equipment(false, 60, 100));
    hud->GetRingGauge().SetItem(Equipment(true, 5, 100));
    hud->GetWeaponGauge().SetSocketCharge(0.5f);
    hud->GetRingGauge().SetSocketCharge(1.0f);
    hud->GetNumberPanels().ShowCombo(12, 3456);
    hud->GetTargetPlate().SetTarget("Goblin", 7, 0.4f);
    hud->GetTimer().Create(1800, "", false);
    hud->GetCrystal().Flash();
    // Twenty updates are enough for the combo's hit row, at rest after 9, and for its later damage
    // row. They stay below the 30 after which the target plate starts to slide away.
    for (int i = 0; i < 20; ++i)
        hud->Update();
    bren::CCamera camera;
    camera.SetPerspectiveFovY(0.5f, 100.0f, 60.0f, 640.0f / 480.0f);
    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, 0.0f, 0.0f, -5.0f);
    camera.SetWorld(world);
    // Added after the updates, so it is drawn as new. The camera stands 5 units back, so the point
    // lies 0.5 / (5 * tan 30°) * 240, about 42 pixels, above the centre: near (320, 198), inside
    // the rectangle counted for it below.
    hud->GetDamageNumbers().Add(1234, {0.0f, 0.5f, 0.0f}, 0);

    IDirect3DDevice8* device = bren::CD3D8::GetInstance().GetDevice();
    // This dark blue fails every colour test below, so the background adds nothing to a count.
    ASSERT_EQ(bren::CD3D8::GetInstance().Clear(0xFF182030u, D3DCLEAR_TARGET, 1.0f, 0, 0, nullptr), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    hud->GetDamageNumbers().Draw(camera);
    // The flush puts the number's sprites on the frame before the display's, so the display lies
    // over them.
    bren::FlushSprites();
    hud->Draw(0, 0);
    bren::FlushSprites();
    ASSERT_EQ(device->EndScene(), D3D_OK);
    const std::vector<std::uint32_t> frame = thvtest::ReadBackBuffer(device);
    thvtest::DumpFrameIfAsked(frame);

    // A failed draw is logged and not returned, so the log has to be searched as well.
    EXPECT_EQ(Log().find("Failed"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("dxerr"), std::string::npos) << Log();
    auto red = [](int r, int g, int b) { return r > 0x90 && r > g + 0x40 && r > b + 0x40; };
    // The crystal's lower 70 % holds red; its top does not.
    EXPECT_GT(thvtest::CountPixels(frame, 300, 50, 40, 20, red), 300) << "the HP fill";
    EXPECT_EQ(thvtest::CountPixels(frame, 310, 14, 20, 6, red), 0) << "above the fill";
    // Sockets stand 38 pixels apart, running left from x = 227, and the offset of 4 keeps the
    // count inside the rim. Half a charge ends within socket 2, at x = 151, which is therefore not
    // counted.
    auto ember = [](int r, int g, int b) { return r > 0x70 && r > b + 0x30 && g > 0x20; };
    // Weapon sockets 0 and 1 are charged, 3 and 4 are not.
    EXPECT_GT(thvtest::CountPixels(frame, 227 + 4, 14 + 4, 24, 24, ember), 100) << "socket 0";
    EXPECT_GT(thvtest::CountPixels(frame, 189 + 4, 14 + 4, 24, 24, ember), 100) << "socket 1";
    EXPECT_EQ(thvtest::CountPixels(frame, 113 + 4, 14 + 4, 24, 24, ember), 0) << "socket 3";
    auto ice = [](int r, int, int b) { return b > 0x80 && b > r + 0x30; };
    EXPECT_GT(thvtest::CountPixels(frame, 534 + 4, 14 + 4, 24, 24, ice), 100) << "the ring's last socket";
    // The weapon's bar shows its right-hand 60 %, the worn ring's bar a sliver and its warning.
    auto gold = [](int r, int g, int b) { return r > 0xB0 && g > 0x50 && b < 0x80; };
    EXPECT_GT(thvtest::CountPixels(frame, 160, 3, 30, 6, gold), 60) << "the weapon's durability";
    // This strip tells a bar filled from the right from one filled from the left, which would
    // cover it.
    EXPECT_EQ(thvtest::CountPixels(frame, 104, 3, 30, 6, gold), 0) << "the worn-away part";
    auto silver = [](int r, int g, int b) { return r > 0xB0 && g > 0xB0 && b > 0xC0; };
    // The strip ends at x = 572, where the row's label begins, so it counts the digits.
    EXPECT_GT(thvtest::CountPixels(frame, 488, 180, 84, 32, silver), 40) << "the combo hit row";
    EXPECT_GT(thvtest::CountPixels(frame, 256, 100, 128, 32, silver), 60) << "the timer";
    auto yellow = [](int r, int g, int b) { return r > 0xC0 && g > 0xA0 && b < 0x80; };
    EXPECT_GT(thvtest::CountPixels(frame, 280, 150, 100, 80, yellow), 40) << "the damage number";
    // The strip is the bar's full 128 pixels, from 448 + 32 and 416 + 31; a value of 0.4 fills
    // about 51 of its columns.
    EXPECT_GT(thvtest::CountPixels(frame, 480, 447, 128, 8, gold), 100) << "the target's HP bar";
}

TEST_F(HudPixelTest, BoardTickerNoticeAboveMessages)
{
    player_.GetOptionSettings(0).bbsAutoReload = 1;
    thv::CHudBbsTicker& ticker = player_.GetHud()->GetTicker();
    // Builds a message from "time,name,text". Name and text are Base64, which has no comma, so
    // their content can't split a field; a tag such as "/io0" goes in as it is.
    auto line = [](int time, const std::string& tag, const std::string& text) {
        const auto b64 = [](const std::string& t) {
            return bren::Base64EncodeToString(t.data(), static_cast<std::uint32_t>(t.size()), bren::BASE64_NO_BREAKS);
        };
        return thv::BbsMessageRef(
            new thv::CBbsMessage(std::to_string(time) + "," + (tag.empty() ? b64("Mina") : tag) + "," + b64(text)));
    };
    // The tagged line becomes the notice and the other two become messages.
    ticker.ShowAdded({line(1, "/io0", "Rico entered the board."), line(2, "", "Slimes are spreading east of town."),
                      line(3, "", "Anyone for the harbour job?")});
    // Fully faded in.
    for (int i = 0; i < 20; ++i) {
        // The lines are stepped directly, with the flag set for the first of each list only.
        ticker.GetNotices()[0]->Step(true);
        for (std::size_t m = 0; m < ticker.GetMessages().size(); ++m)
            ticker.GetMessages()[m]->Step(m == 0);
    }
    IDirect3DDevice8* device = bren::CD3D8::GetInstance().GetDevice();
    ASSERT_EQ(bren::CD3D8::GetInstance().Clear(0xFF304028u, D3DCLEAR_TARGET, 1.0f, 0, 0, nullptr), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    ticker.Draw(0, 0);
    bren::FlushSprites();
    ASSERT_EQ(device->EndScene(), D3D_OK);
    const std::vector<std::uint32_t> frame = thvtest::ReadBackBuffer(device);
    thvtest::DumpFrameIfAsked(frame);
    auto gold = [](int r, int g, int b) { return r > 0xD0 && g > 0x90 && b < 0x90; };
    auto white = [](int r, int g, int b) { return r > 0xD0 && g > 0xD0 && b > 0xD0; };
    EXPECT_GT(thvtest::CountPixels(frame, 12, 138, 200, 14, gold), 40) << "the notice";
    // The strip is 28 high, two lines of the 14 counted for the notice.
    EXPECT_GT(thvtest::CountPixels(frame, 12, 166, 300, 28, white), 80) << "the two messages";
    EXPECT_EQ(thvtest::CountPixels(frame, 12, 200, 300, 60, white), 0) << "nothing below them";
}

} // namespace
