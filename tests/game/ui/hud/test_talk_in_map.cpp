// The sample talk scene in the field: the sample user's hero, a script state with g_map and
// g_player running the portrait part of ev_town_bust.lua (its message said through the window
// directly), and a frame with the portrait over the play screen under the display's gauges.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <lua.hpp>

#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/sprite.h"
#include "framework/gfx/state_block.h"
#include "framework/script/script_chunk.h"
#include "framework/script/script_state.h"
#include "game/app/game_data.h"
#include "game/app/game_state.h"
#include "game/app/version.h"
#include "game/data/equip_mod_tables.h"
#include "game/player/player.h"
#include "game/player/player_list.h"
#include "game/script/script_hosts.h"
#include "game/ui/hud/hud.h"
#include "game/ui/hud/talk.h"
#include "game/ui/messages/message_window.h"
#include "game/ui/widgets/widget.h"
#include "game/world/characters/player_char.h"
#include "game/world/combat/param_block.h"
#include "game/world/map/camera.h"
#include "tests/game/ui/hud/field_hero.h"
#include "tests/support/log_checks.h"
#include "tests/support/map_fixture/map_fixture.h"
#include "tests/support/pixel_readback.h"
#include "tests/support/test_support.h"

namespace {

// Hands the player's HUD to Say, which Lua calls as a bare C function with no place for a C++
// argument. The test sets it before the script runs. It is a plain pointer, so the ref_object held
// by the test is what keeps the HUD alive.
thv::CHud* g_hud = nullptr;

// The sample's pages end waiting for confirm, which this headless test does not press: its
// msg.say types one line through the player's window and holds it for 10 frames instead.
int Say(lua_State* L)
{
    bren::CScriptState* state = bren::CScriptState::FromState(L);
    const std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><msg><name value=\"Mira\"/>"
                            "<speed frame=\"2\">See you again soon!</speed><wait frame=\"10\"/></msg>";
    const bren::HandleEntry said = g_hud->GetMessageWindow().Enqueue(state, doc.data(), doc.size());
    // The script gets the queued message as a registered number; the 1 returned tells Lua that one
    // result is on the stack.
    lua_pushnumber(L, state->RegisterObject(said));
    return 1;
}

// Binary mode keeps the script's bytes unchanged. A file that cannot be opened gives an empty
// string, and the test then stops at the check that the script is waiting.
std::string TalkScript()
{
    std::ifstream in(thvtest::SourceDir() / "media/boot/ev_town_bust.lua", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(TalkInMapTest, TheSampleTalkSceneEndsEveryWaitAndShowsThePortraitInThePlayScreen)
{
    bren::CD3D8::Extensions().initSpriteSystem = bren::InitSpriteSystem;
    thvtest::MapFixture fx;
    ASSERT_TRUE(fx.Started()) << fx.Log();
    thv::CScene& scene = fx.Enter("02_field.mpml");
    hudtest::FieldHero field;
    ASSERT_TRUE(field.Place(fx, scene));
    thv::CPlayer& player = *field.player;
    thv::CPlayerChar* hero = &*field.hero;
    // The visitor's own portrait is his focus hero's look, found through the current players.
    struct CurrentPlayers {
        // Copied on construction, before the list is replaced below, and put back by the
        // destructor even when an ASSERT leaves the test early. Being declared after the fixture
        // and the hero, it is destroyed before them.
        bren::ref_object<thv::CPlayerList> saved = thv::CGameState::GetInstance().currentPlayers;
        ~CurrentPlayers() { thv::CGameState::GetInstance().currentPlayers = saved; }
    } current;
    thv::CGameState::GetInstance().currentPlayers = field.users;
    thv::LoadFaceEmotionTable();
    ASSERT_NE(thv::GetFaceEmotionTable().Find("em00"), nullptr) << "the sample face table names em00";
    bren::ref_object<thv::CHud> hud = player.GetHud();
    g_hud = hud.get();

    bren::CScriptState state;
    thv::OpenHostLibraries(state, thv::ScriptHost::EntityEvent);
    lua_State* L = state.GetState();
    bren::SetContextGlobal(L, "g_map", &scene);
    player.SetScriptGlobals(state);
    const luaL_Reg msg[] = {{"say", &Say}, {nullptr, nullptr}};
    // luaL_register adds to a table already loaded under this name, so it has to follow the host
    // libraries: say is replaced and other msg functions stay. It leaves the table on the stack,
    // which the next line clears.
    luaL_register(L, "msg", msg);
    lua_settop(L, 0);

    bren::CScriptChunk chunk;
    chunk.SetSourceText(TalkScript());
    ASSERT_EQ(state.Run(chunk), 1) << "waiting for the slide in\n" << fx.Log();
    thv::CTalkPortrait& right = hud->GetRightPortrait();
    EXPECT_FALSE(right.GetFaceAnimator().empty()) << "the sample hero has a face";
    EXPECT_EQ(right.GetEmotionName(), "em00");

    IDirect3DDevice8* device = bren::CD3D8::GetInstance().GetDevice();
    auto drawFrame = [&]() {
        EXPECT_EQ(bren::CD3D8::GetInstance().Clear(0xFF000000u, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 1.0f, 0, 0, nullptr),
                  D3D_OK);
        EXPECT_EQ(device->BeginScene(), D3D_OK);
        fx.DrawContents(hero->GetCamera().GetCamera(), {});
        hud->DrawPortraits();
        // A fresh state block between the portraits and the HUD keeps the model drawing's render
        // states out of the gauges.
        EXPECT_EQ(bren::CRenderStateBlock().Apply(), D3D_OK);
        hud->Draw(0, 0);
        bren::FlushSprites();
        EXPECT_EQ(device->EndScene(), D3D_OK);
        return thvtest::ReadBackBuffer(device);
    };

    bool sawSpeaking = false, pictured = false;
    const std::string line = "ev_town_bust: the portraits are out";
    int frames = 0;
    // The script's own log line ends the loop. The limit of 900 frames turns a wait that never
    // ends into a failed check below instead of a hang.
    for (; frames < 900 && fx.Log().find(line) == std::string::npos; ++frames) {
        fx.Step(1); // the player character updates its HUD
        state.Update();
        sawSpeaking = sawSpeaking || hud->GetMessageWindow().IsPrinting();
        // One picture is enough, taken once the portrait is shown and its slide has brought x
        // under 0.1.
        if (!pictured && right.GetModelView().IsShown() && right.GetPosition().x < 0.1f) {
            pictured = true;
            const std::vector<std::uint32_t> with = drawFrame();
            thvtest::DumpFrameIfAsked(with);
            // Nothing is stepped between the two frames, so the pixels that differ are the
            // portrait's. It is shown again afterwards because the script is still using it.
            right.GetModelView().SetShown(false);
            const std::vector<std::uint32_t> without = drawFrame();
            right.GetModelView().SetShown(true);
            int changed = 0;
            // Rows 60 to 419 of the right half, 360 x 320 = 115200 pixels, of which more than 2000
            // must differ. The index y * 640 + x relies on a back buffer 640 pixels wide.
            for (int y = 60; y < 420; ++y)
                for (int x = 320; x < 640; ++x)
                    changed += with[std::size_t(y * 640 + x)] != without[std::size_t(y * 640 + x)];
            EXPECT_GT(changed, 2000) << "the portrait shows in the right half";
        }
    }
    EXPECT_TRUE(pictured);
    EXPECT_TRUE(sawSpeaking);
    EXPECT_NE(fx.Log().find(line), std::string::npos) << "every bust wait ended\n" << fx.Log();
    // The scene ends on the caution, which stays up for the player to confirm.
    auto* caution = dynamic_cast<thv::CCautionWindow*>(hud->GetCurrentWindow().get());
    ASSERT_NE(caution, nullptr);
    EXPECT_EQ(caution->GetLabel().GetText(), "See you soon!");
    EXPECT_FALSE(right.GetModelView().IsShown());
    EXPECT_EQ(right.GetEmotionName(), "em01");
    EXPECT_TRUE(thvtest::HasNoComplaints(fx.Log(), {"dxerr", "CNullPointerException", "Failed"}));
    g_hud = nullptr;
}

} // namespace
