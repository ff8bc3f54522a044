#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include <lua.hpp>

#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/sprite.h"
#include "framework/gfx/state_block.h"
#include "game/app/game_data.h"
#include "game/app/game_state.h"
#include "game/app/version.h"
#include "game/player/player.h"
#include "game/player/player_list.h"
#include "game/ui/hud/hud.h"
#include "game/ui/hud/hud_gauges.h"
#include "game/ui/hud/hud_timer.h"
#include "game/ui/hud/notice_queue.h"
#include "game/ui/widgets/widget.h"
#include "game/world/characters/player_char.h"
#include "game/world/combat/param_block.h"
#include "game/world/map/camera.h"
#include "game/world/map/script_entity.h"
#include "tests/game/ui/hud/field_hero.h"
#include "tests/support/log_checks.h"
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
    EXPECT_TRUE(thvtest::HasNoComplaints(log, {"Failed CTml::Load:", "NotFound", "dxerr", "CNullPointerException",
                                               "RenderMode"}));
    // The crystal's red fill and the timer's silver digits are on the frame.
    const int red = thvtest::CountPixels(frame, 300, 50, 40, 24,
                                         [](int r, int g, int) { return r > 0x90 && g < 0x70; });
    const int silver = thvtest::CountPixels(frame, 256, 100, 128, 32,
                                            [](int r, int g, int b) { return r > 0xB0 && g > 0xB0 && b > 0xC0; });
    EXPECT_GT(red, 200);
    EXPECT_GT(silver, 60);
}

// The town with three more entities: two that fire on every check (kind 1, so also once as the
// scene is built) and one the player walks into at the south begin point, each opening a caution
// on the player's display and waiting for it; each counts its openings in "opened".
std::string WithCautionEntities(const std::string& bytes)
{
    std::string text = bytes;
    if (text.find("<etml>") != std::string::npos) {
        std::string defs;
        for (const auto& [id, kind, word] : {std::tuple{7001, 1, "A"}, {7002, 1, "B"}, {7003, 2, "sign"}})
            defs += "<entity id=\"" + std::to_string(id) + "\" name=\"caution " + word + "\"><trigger type=\"" +
                    std::to_string(kind) + "\"/><script>opened = (opened or 0) + 1 sys.wait(player.opencaution(g_player, \"" +
                    word + "\"))</script></entity>\n";
        text.insert(text.rfind("</etml>"), defs);
    } else {
        text.insert(text.rfind("</mpml>"), "<entity id=\"7001\" pos=\"3:0:-4\" src=\"props.etml:7001\"/>\n"
                                           "<entity id=\"7002\" pos=\"-3:0:-4\" src=\"props.etml:7002\"/>\n"
                                           "<entity id=\"7003\" pos=\"0:0:-8\" src=\"props.etml:7003\"/>\n");
    }
    return text;
}

double Opened(thv::CScene& scene, int id)
{
    bren::CScriptState& state = scene.GetMap()->GetEntities().at(id)->GetScriptState(nullptr);
    lua_getglobal(state.GetState(), "opened");
    const double n = lua_isnumber(state.GetState(), -1) ? lua_tonumber(state.GetState(), -1) : 0.0;
    lua_pop(state.GetState(), 1);
    return n;
}

// Windows that entities open while the scene is built and while the player stands among them:
// the second replaces the first, the display draws it, and none opens again (nor replaces
// another) while a window is open; once it closes, the first to fire opens the next one.
TEST(HudInMapTest, EntityWindowsFromTheSceneBuildDrawAndDoNotReopenEveryFrame)
{
    bren::CD3D8::Extensions().initSpriteSystem = bren::InitSpriteSystem;
    thvtest::MapFixture::Options options;
    options.prepare = [](thvtest::SampleCopy& copy) {
        copy.RepackDamaged("map", {"props.etml", "01_town.mpml"}, &WithCautionEntities);
    };
    thvtest::MapFixture fx(options);
    ASSERT_TRUE(fx.Started()) << fx.Log();
    // The player's seat and character first, as a map is entered with them.
    hudtest::FieldHero field;
    ASSERT_TRUE(field.Place(fx, fx.Enter("02_field.mpml")));
    fx.Scene().RemoveEntity(field.hero->GetId());
    thv::CGameState::GetInstance().currentPlayers = field.users;
    struct Unset {
        ~Unset() { thv::CGameState::GetInstance().currentPlayers.release(); }
    } unset;
    bren::ref_object<thv::CHud> hud = field.player->GetHud();

    thv::CScene& town = fx.Enter("01_town.mpml");
    ASSERT_EQ(town.GetMap()->GetEntities().count(7003), 1u) << fx.Log();
    EXPECT_EQ(Opened(town, 7001), 1.0);
    EXPECT_EQ(Opened(town, 7002), 1.0);
    ASSERT_FALSE(hud->GetCurrentWindow().empty());
    const thv::CWindowTask* second = hud->GetCurrentWindow().get();
    const thv::BeginPointRef begin = town.GetMap()->GetBeginPoint(0);
    field.hero->Place(begin->GetPosition(), begin->GetDirection());
    town.AddEntity(thv::ActorRef(field.character));

    IDirect3DDevice8* device = bren::CD3D8::GetInstance().GetDevice();
    const auto drawHud = [&] {
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        ASSERT_EQ(bren::CRenderStateBlock().Apply(), D3D_OK);
        hud->Draw(0, 0);
        bren::FlushSprites();
        ASSERT_EQ(device->EndScene(), D3D_OK);
    };
    drawHud();
    for (int i = 0; i < 20; ++i) {
        fx.Step(1);
        drawHud();
    }
    EXPECT_EQ(Opened(town, 7001), 1.0);
    EXPECT_EQ(Opened(town, 7002), 1.0);
    EXPECT_EQ(Opened(town, 7003), 0.0) << "the player stands in the sign's sphere behind the open window";
    EXPECT_EQ(hud->GetCurrentWindow().get(), second);

    // Closed: the first entity in the pass opens the next window, and it holds the others.
    hud->GetCurrentWindow()->Finish();
    for (int i = 0; i < 20; ++i) {
        fx.Step(1);
        drawHud();
    }
    EXPECT_EQ(Opened(town, 7001), 2.0);
    EXPECT_EQ(Opened(town, 7002), 1.0);
    EXPECT_EQ(Opened(town, 7003), 0.0);
    town.RemoveEntity(field.hero->GetId());
}

} // namespace
