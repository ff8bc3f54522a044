#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/sprite.h"
#include "framework/gfx/state_block.h"
#include "game/app/game_data.h"
#include "game/app/version.h"
#include "game/player/player.h"
#include "game/player/player_list.h"
#include "game/ui/hud_gauges.h"
#include "game/ui/hud_timer.h"
#include "game/ui/notice_queue.h"
#include "game/ui/widget.h"
#include "game/world/characters/player_char.h"
#include "game/world/combat/param_block.h"
#include "game/world/map/camera.h"
#include "tests/game/ui/hud/field_hero.h"
#include "tests/support/map_fixture/map_fixture.h"
#include "tests/support/pixel_readback.h"

namespace {

// The sample user's hero stands at the field's begin point with a 30-second timer running; the
// frame shows the map under the crystal, the gauges and the timer.
TEST(HudInMapTest, TheSampleHeroSeesItsGaugesAndTheRunningTimerInTheField)
{
    // The program starts the sprite system with the device.
    bren::CD3D8::Extensions().initSpriteSystem = bren::InitSpriteSystem;
    thvtest::MapFixture fx;
    ASSERT_TRUE(fx.Started()) << fx.Log();
    thv::CScene& scene = fx.Enter("02_field.mpml");
    hudtest::FieldHero field;
    ASSERT_TRUE(field.Place(fx, scene));
    thv::CPlayer& player = *field.player;
    thv::CPlayerChar* hero = &*field.hero;
    bren::ref_object<thv::CHud> hud = player.GetHud();
    hud->GetTimer().Create(900, "", false);
    hud->GetNotices().Add("Entered the Eastern Field", 0, 0);
    // The player character updates its HUD once a frame.
    for (int i = 0; i < 30; ++i)
        fx.Step(1);
    std::int32_t m = 0, s = 0, h = 0;
    hud->GetTimer().GetRestSep(m, s, h);
    EXPECT_EQ(m * 100 + s, 29);

    IDirect3DDevice8* device = bren::CD3D8::GetInstance().GetDevice();
    ASSERT_EQ(bren::CD3D8::GetInstance().Clear(0xFF000000u, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 1.0f, 0, 0, nullptr),
              D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    fx.DrawContents(hero->GetCamera().GetCamera(), {});
    // Over the 3D scene in the screen-space state, as the player's view draws the display.
    ASSERT_EQ(bren::CRenderStateBlock().Apply(), D3D_OK);
    hud->Draw(0, 0);
    bren::FlushSprites();
    ASSERT_EQ(device->EndScene(), D3D_OK);
    const std::vector<std::uint32_t> frame = thvtest::ReadBackBuffer(device);
    thvtest::DumpFrameIfAsked(frame);

    const std::string log = fx.Log();
    for (const char* error : {"Failed CTml::Load:", "NotFound", "dxerr", "CNullPointerException", "RenderMode"})
        EXPECT_EQ(log.find(error), std::string::npos) << error << "\n" << log;
    // The crystal's red fill and the timer's silver digits are on the frame.
    const int red = thvtest::CountPixels(frame, 300, 50, 40, 24,
                                         [](int r, int g, int) { return r > 0x90 && g < 0x70; });
    const int silver = thvtest::CountPixels(frame, 256, 100, 128, 32,
                                            [](int r, int g, int b) { return r > 0xB0 && g > 0xB0 && b > 0xC0; });
    EXPECT_GT(red, 200);
    EXPECT_GT(silver, 60);
}

} // namespace
