// The sample gate scene on the town with the sample user's hero: the event script directs the
// field camera and slides Mira's portrait in on the left and out again, and the sample slime's
// definition builds its scripted scheme, all without an argument, global or name error. A frame
// drawn while Mira stands in shows her portrait in the left half of the play screen.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <lua.hpp>

#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/sprite.h"
#include "framework/gfx/state_block.h"
#include "framework/script/script_chunk.h"
#include "framework/script/script_state.h"
#include "game/data/equip_mod_tables.h"
#include "game/script/script_hosts.h"
#include "game/ui/hud/hud.h"
#include "game/ui/hud/talk.h"
#include "game/world/ai/aiml.h"
#include "game/world/map/camera.h"
#include "tests/game/ui/hud/field_hero.h"
#include "tests/game/script/libraries/sample_script.h"
#include "tests/support/map_fixture/map_fixture.h"
#include "tests/support/pixel_readback.h"
#include "tests/support/test_support.h"

namespace {

using charlibtest::SampleScript;

TEST(GateSceneInMapTest, TheCameraAndPortraitSceneRunsWithoutErrorsAndShowsMiraOnTheLeft)
{
    bren::CD3D8::Extensions().initSpriteSystem = bren::InitSpriteSystem;
    thvtest::MapFixture fx;
    ASSERT_TRUE(fx.Started()) << fx.Log();
    thv::CScene& scene = fx.Enter("01_town.mpml");
    hudtest::FieldHero field;
    ASSERT_TRUE(field.Place(fx, scene));
    thv::CPlayer& player = *field.player;
    thv::CPlayerChar* hero = &*field.hero;
    thv::LoadFaceEmotionTable();
    bren::ref_object<thv::CHud> hud = player.GetHud();
    thv::CGameCamera& camera = hero->GetCamera();

    bren::CScriptState state;
    thv::OpenHostLibraries(state, thv::ScriptHost::EntityEvent);
    lua_State* L = state.GetState();
    bren::SetContextGlobal(L, "g_map", &scene);
    player.SetScriptGlobals(state);
    bren::SetContextGlobal(L, "g_camera", &camera);
    // Nothing presses confirm here: without msg.say the script pauses on a timer instead of
    // waiting for the message to be read.
    ASSERT_EQ(luaL_dostring(L, "msg.say = nil"), 0);
    // Nor is the keeper's question answered: it takes "send" after a frame.
    ASSERT_EQ(luaL_dostring(L, "msg.switch = function() g_switch = 0 return sys.timer_f(1) end"), 0);
    // No entity holds the script here: the keeper's own motions have nobody to move.
    ASSERT_EQ(luaL_dostring(L, "entity.animation = function() end"), 0);
    // Nor is there an online service: the gate book's register request stands in as a short wait.
    ASSERT_EQ(luaL_dostring(L, "sys.httprequest = function() return 0 end\n"
                               "player.openwaitresponse = function() return sys.timer_f(1) end"),
              0);
    bren::CScriptChunk chunk;
    chunk.SetSourceText(SampleScript("ev_town_gate.lua"));
    ASSERT_EQ(state.Run(chunk), 1) << fx.Log();
    EXPECT_FALSE(camera.IsAuto()) << "script mode";

    IDirect3DDevice8* device = bren::CD3D8::GetInstance().GetDevice();
    auto drawFrame = [&]() {
        EXPECT_EQ(bren::CD3D8::GetInstance().Clear(scene.GetMap()->GetBgColor(), D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 1.0f, 0, 0, nullptr),
                  D3D_OK);
        EXPECT_EQ(device->BeginScene(), D3D_OK);
        fx.DrawContents(camera.GetCamera(), {});
        hud->DrawPortraits();
        EXPECT_EQ(bren::CRenderStateBlock().Apply(), D3D_OK);
        bren::FlushSprites();
        EXPECT_EQ(device->EndScene(), D3D_OK);
        return thvtest::ReadBackBuffer(device);
    };

    thv::CTalkPortrait& left = hud->GetLeftPortrait();
    bool pictured = false;
    bool banked = false;
    int frames = 0;
    for (; frames < 1200 && !state.IsIdle(); ++frames) {
        fx.Step(1); // the player character updates its camera and HUD
        state.Update();
        banked = banked || std::fabs(camera.GetBank()) > 0.05f;
        if (!pictured && left.GetModelView().IsShown() && std::fabs(left.GetPosition().x) < 0.1f) {
            pictured = true;
            const std::vector<std::uint32_t> with = drawFrame();
            thvtest::DumpFrameIfAsked(with);
            left.GetModelView().SetShown(false);
            const std::vector<std::uint32_t> without = drawFrame();
            left.GetModelView().SetShown(true);
            int changed = 0;
            for (int y = 60; y < 420; ++y)
                for (int x = 0; x < 320; ++x)
                    changed += with[std::size_t(y * 640 + x)] != without[std::size_t(y * 640 + x)];
            EXPECT_GT(changed, 2000) << "the portrait shows in the left half";
        }
    }
    const std::string log = fx.Log();
    EXPECT_TRUE(state.IsIdle()) << log;
    EXPECT_TRUE(pictured);
    EXPECT_TRUE(banked) << "the view leaned";
    EXPECT_TRUE(camera.IsAuto()) << "the player's camera again";
    EXPECT_FALSE(left.GetModelView().IsShown());
    for (const char* line : {"ev_town_gate: Mira is in", "ev_town_gate: Mira is out",
                             "ev_town_gate: the camera is the player's again"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;

    // The slime's definition builds its schemes, the scripted one among them.
    thv::ClearAiDefinitions();
    const thv::AimlRef slime = thv::GetAiDefinition("_mob1.aiml");
    const auto group = slime->GetSchemeGroups().find(3);
    ASSERT_NE(group, slime->GetSchemeGroups().end());
    const thv::AiSchemeRef& called = group->second.front();
    EXPECT_EQ(called->GetConditionCount(), 3) << "ifmsg, always, isAnimation";
    EXPECT_EQ(called->GetCommandCount(), 2) << "look, wait";
    ASSERT_FALSE(called->GetDoTable().empty());
    EXPECT_EQ(called->GetDoTable()->lists.size(), 3u);
    // The capsule's animation list is no behaviour file in the sample: characters wearing it log
    // that once and run without motion commands, which concerns no script here.
    std::istringstream lines(fx.Log());
    for (std::string line; std::getline(lines, line);) {
        const bool behaviourFile = line.size() > 4 && line.compare(line.size() - 4, 4, ".mta") == 0;
        for (const char* error : {"Failedl:", "Failedg:", "NotFound:"})
            EXPECT_TRUE(line.find(error) == std::string::npos || behaviourFile) << line;
    }
}

} // namespace
