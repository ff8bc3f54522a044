// The sample town's store counter (media/boot/ev_town_shop.lua) with the sample user's hero: the
// counter answers the talk button; its script, run with the hero at the town's entrance, opens the
// store's note over the map as the player's current window, a RETURN read through the note's copy
// of the player's device ends the script's wait, and the buy window follows. The town's events
// that open windows keep the hero standing while the window reads the keys.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <lua.hpp>

#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/sprite.h"
#include "framework/gfx/state_block.h"
#include "framework/script/script_chunk.h"
#include "framework/script/script_state.h"
#include "game/app/game_data.h"
#include "game/script/script_hosts.h"
#include "game/ui/hud/hud.h"
#include "game/ui/shop/shop_window.h"
#include "game/ui/windows/modal_window.h"
#include "game/world/map/camera.h"
#include "game/world/map/script_entity.h"
#include "platform/window/keyboard.h"
#include "platform/window/messages.h"
#include "tests/game/script/libraries/sample_script.h"
#include "tests/game/ui/hud/field_hero.h"
#include "tests/support/log_checks.h"
#include "tests/support/map_fixture/map_fixture.h"
#include "tests/support/pixel_readback.h"
#include "tests/support/se_recorder.h"
#include "tests/support/test_support.h"

namespace {

void Key(int vk, bool down)
{
    platform::SetKeyDown(vk, 0, down);
    platform::ApplyKeyMessage(down ? WM_KEYDOWN : WM_KEYUP, static_cast<WPARAM>(vk), 0);
}

TEST(TownStoreInMapTest, TheStoreNoteShowsOverTheTownAndAConfirmEndsItsWait)
{
    bren::CD3D8::Extensions().initSpriteSystem = bren::InitSpriteSystem;
    platform::ClearKeyboardState();
    thvtest::MapFixture fx;
    ASSERT_TRUE(fx.Started()) << fx.Log();
    thv::CScene& scene = fx.Enter("01_town.mpml");
    hudtest::FieldHero field;
    ASSERT_TRUE(field.Place(fx, scene));
    thv::CPlayer& player = *field.player;
    bren::ref_object<thv::CHud> hud = player.GetHud();
    ASSERT_FALSE(hud.empty());
    const auto& entities = scene.GetMap()->GetEntities();
    ASSERT_EQ(entities.count(82), 1u) << "the store counter";
    thv::CScriptEntity& counter = *entities.at(82);

    // The counter answers the talk button (C, 0x40) from a hero standing at it and facing it.
    ASSERT_FALSE(counter.GetTrigger().empty());
    field.hero->Place(counter.GetPosition() - D3DXVECTOR3(0.6f, 0.0f, 0.0f), D3DXVECTOR3(1.0f, 0.0f, 0.0f));
    fx.Step(1);
    bren::CInputDevice& pad = field.hero->GetInputDevice();
    pad.PushPadWord(0);
    EXPECT_FALSE(counter.GetTrigger()->Check(*field.hero)) << "no button";
    pad.PushPadWord(0x40);
    EXPECT_TRUE(counter.GetTrigger()->Check(*field.hero)) << "the talk button";
    pad.PushPadWord(0);
    const thv::BeginPointRef begin = scene.GetMap()->GetBeginPoint(0);
    field.hero->Place(begin->GetPosition(), begin->GetDirection());

    bren::CScriptState state;
    charlibtest::OpenEventState(state, scene, &player, &counter);
    bren::CScriptChunk chunk;
    chunk.SetSourceText(charlibtest::SampleScript("ev_town_shop.lua"));
    ASSERT_EQ(state.Run(chunk), 1) << fx.Log();
    auto* note = dynamic_cast<thv::CCautionWindow*>(hud->GetCurrentWindow().get());
    ASSERT_NE(note, nullptr) << fx.Log();
    EXPECT_EQ(note->GetLabel().GetText(), "Riverside general store - fair prices, no haggling.");

    // The town from the hero's camera with the display over it, and without the display.
    auto frame = [&](bool withHud) {
        IDirect3DDevice8* device = bren::CD3D8::GetInstance().GetDevice();
        EXPECT_EQ(bren::CD3D8::GetInstance().Clear(0xFF000000u, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 1.0f, 0, 0,
                                                   nullptr),
                  D3D_OK);
        EXPECT_EQ(device->BeginScene(), D3D_OK);
        fx.DrawContents(field.hero->GetCamera().GetCamera(), {});
        if (withHud) {
            EXPECT_EQ(bren::CRenderStateBlock().Apply(), D3D_OK);
            hud->Draw(0, 0);
            bren::FlushSprites();
        }
        EXPECT_EQ(device->EndScene(), D3D_OK);
        return thvtest::ReadBackBuffer(device);
    };
    for (int i = 0; i < 10; ++i) {
        fx.Step(1);
        hud->Update();
        state.Update();
    }
    const std::vector<std::uint32_t> town = frame(false);
    const std::vector<std::uint32_t> shown = frame(true);
    thvtest::DumpFrameIfAsked(shown);
    // The note sits in the middle of the screen over the yard.
    int changed = 0;
    for (int y = 200; y < 280; ++y)
        for (int x = 160; x < 480; ++x)
            changed += town[std::size_t(y * 640 + x)] != shown[std::size_t(y * 640 + x)];
    EXPECT_GT(changed, 8000) << "the note over the map";
    int same = 0;
    for (int y = 300; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            same += town[std::size_t(y * 640 + x)] == shown[std::size_t(y * 640 + x)];
    EXPECT_GT(same, 110000) << "the yard below it as it was";
    EXPECT_EQ(fx.Log().find("ev_town_shop: the store note closed"), std::string::npos);

    const std::string closed = "ev_town_shop: the store note closed";
    int frames = 0;
    for (; frames < 60 && fx.Log().find(closed) == std::string::npos; ++frames) {
        if (frames == 2 || frames == 4)
            Key(VK_RETURN, frames == 2);
        fx.Step(1);
        hud->Update();
        state.Update();
    }
    platform::ClearKeyboardState();
    EXPECT_NE(fx.Log().find(closed), std::string::npos) << fx.Log();
    auto* buy = dynamic_cast<thv::CShopWindow*>(hud->GetCurrentWindow().get());
    ASSERT_NE(buy, nullptr) << "the store's stock follows";
    EXPECT_EQ(buy->GetMode(), thv::SHOP_BUY);
    EXPECT_TRUE(thvtest::HasNoComplaints(fx.Log(), {"Failedl:", "Failedg:", "CatchHandler"}));
}

// One counter sells: two talk entities running the same store event would stand side by side
// as two counters of one store.
TEST(TownStoreInMapTest, OneCounterOfTheTownRunsTheStore)
{
    const auto read = [](const char* name) {
        std::ifstream in(thvtest::SourceDir() / "media" / "cr" / "map" / name);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    };
    const std::string definitions = read("props.etml"), town = read("01_town.mpml");
    int counters = 0;
    for (std::size_t at = definitions.find("<entity id=\""); at != std::string::npos;
         at = definitions.find("<entity id=\"", at + 1)) {
        const std::string id = definitions.substr(at + 12, definitions.find('"', at + 12) - (at + 12));
        const std::string body = definitions.substr(at, definitions.find("</entity>", at) - at);
        if (body.find("ev_town_shop.lua") == std::string::npos)
            continue;
        const std::string placed = "src=\"props.etml:" + id + "\"";
        for (std::size_t p = town.find(placed); p != std::string::npos; p = town.find(placed, p + 1))
            ++counters;
    }
    EXPECT_EQ(counters, 1);
}

// The keys a window reads reach the hero's own device too: while a town event's window is open the
// hero neither walks nor turns on them, and once the event is over he walks again.
TEST(TownStoreInMapTest, TheHeroStandsWhileATownEventsWindowReadsTheKeys)
{
    bren::CD3D8::Extensions().initSpriteSystem = bren::InitSpriteSystem;
    platform::ClearKeyboardState();
    // The windows' sounds are taken down instead of played.
    std::vector<std::int32_t> sounds;
    const thvtest::SeRecorder recording(sounds);
    thvtest::MapFixture fx;
    ASSERT_TRUE(fx.Started()) << fx.Log();
    thv::CScene& scene = fx.Enter("01_town.mpml");
    hudtest::FieldHero field;
    ASSERT_TRUE(field.Place(fx, scene));
    thv::CPlayer& player = *field.player;
    bren::ref_object<thv::CHud> hud = player.GetHud();
    ASSERT_FALSE(hud.empty());
    thv::CPlayerChar& hero = *field.hero;
    // The arrow keys drive the hero's directions.
    static const std::int32_t keys[16] = {0x26, 0x28, 0x25, 0x27, 0x5A, 0x58, 0x43, 0x10,
                                          0x20, 0x41, 0x53, 0x56, 0x60, 0x61, 0x62, 0x63};
    static const std::int32_t buttons[16] = {};
    hero.GetInputDevice().Configure(1, 2, 1 | 4, keys, buttons, 0);
    hero.GetInputDevice().Load("");
    const thv::BeginPointRef begin = scene.GetMap()->GetBeginPoint(0);
    const auto frame = [&](bren::CScriptState* state) {
        fx.Step(1);
        if (state)
            state->Update();
    };
    // Up and right held for a while: how far the hero gets and how far he turns.
    const auto hold = [&](bren::CScriptState* state) {
        const D3DXVECTOR3 at = hero.GetPosition(), facing = hero.GetDirection();
        Key(VK_UP, true);
        Key(VK_RIGHT, true);
        for (int i = 0; i < 40; ++i)
            frame(state);
        Key(VK_UP, false);
        Key(VK_RIGHT, false);
        frame(state);
        const D3DXVECTOR3 moved = hero.GetPosition() - at, turned = hero.GetDirection() - facing;
        return std::pair<float, float>(D3DXVec3Length(&moved), D3DXVec3Length(&turned));
    };
    const auto atTheEntry = [&] {
        hero.Place(begin->GetPosition(), begin->GetDirection());
        for (int i = 0; i < 15; ++i) // past the input lock of entering
            frame(nullptr);
    };
    atTheEntry();
    const auto free = hold(nullptr);
    ASSERT_GT(free.first, 0.5f) << "the keys walk the hero";

    struct Case {
        const char* script;
        const char* closed; // what the script logs once its window is cancelled
    };
    const Case cases[] = {
        {"ev_town_mobcore.lua", "ev_town_mobcore: the mob-core editor closed"},
        {"ev_town_shop.lua", nullptr},
        {"ev_town_ring.lua", "ev_town_ring: no line-up chosen"},
        {"ev_town_smithy.lua", nullptr},
        {"ev_town_depot.lua", nullptr},
        {"ev_town_guild.lua", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        hero.SetInputEnabled(true);
        atTheEntry();
        bren::CScriptState state;
        charlibtest::OpenEventState(state, scene, &player);
        bren::CScriptChunk chunk;
        chunk.SetSourceText(charlibtest::SampleScript(c.script));
        ASSERT_EQ(state.Run(chunk), 1) << fx.Log();
        ASSERT_FALSE(hud->GetCurrentWindow().empty()) << fx.Log();
        const auto held = hold(&state);
        EXPECT_LT(held.first, 0.01f) << "walked under the window";
        EXPECT_LT(held.second, 0.01f) << "turned under the window";
        if (!c.closed)
            continue;
        // Cancelled, the window lets the event end, and the hero walks again.
        for (int i = 0; i < 60 && fx.Log().find(c.closed) == std::string::npos; ++i) {
            if (i == 2 || i == 4)
                Key(VK_BACK, i == 2);
            frame(&state);
        }
        ASSERT_NE(fx.Log().find(c.closed), std::string::npos) << fx.Log();
        for (int i = 0; i < 10 && !state.IsIdle(); ++i)
            frame(&state);
        EXPECT_TRUE(state.IsIdle());
        EXPECT_GT(hold(&state).first, 0.5f) << "the hero walks once the event is over";
    }
    platform::ClearKeyboardState();
    EXPECT_TRUE(thvtest::HasNoComplaints(fx.Log(), {"Failedl:", "Failedg:", "CatchHandler"}));
}

} // namespace
