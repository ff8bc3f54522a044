// Map scripts on the sample town. The storekeeper's errand with the sample user's hero: the event
// script adds a red chest and a dropped herb, slides the cellar door aside, spawns a green slime
// and asks through the message window; a confirm fed to the player's input answers the choice.
// The log holds the chest count, the slime's id and g_switch 0; the frame shows the chest. Also:
// every map item look of the sample loads, and map.addEnemy's placement, record copy and wait.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <lua.hpp>

#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/sprite.h"
#include "framework/script/script_chunk.h"
#include "framework/script/script_state.h"
#include "game/app/game_data.h"
#include "game/script/script_hosts.h"
#include "game/ui/hud/hud.h"
#include "game/ui/messages/message_window.h"
#include "game/world/characters/enemy.h"
#include "game/world/map/camera.h"
#include "game/world/map/script_entity.h"
#include "game/data/enemy_tables.h"
#include "game/item/item_tables.h"
#include "game/world/ai/ai_brain.h"
#include "game/world/characters/trap.h"
#include "game/world/map/treasure.h"
#include "platform/window/joystick.h"
#include "tests/game/script/libraries/sample_script.h"
#include "tests/game/ui/hud/field_hero.h"
#include "tests/support/log_checks.h"
#include "tests/support/map_fixture/map_fixture.h"
#include "tests/support/se_recorder.h"

namespace {

using charlibtest::SampleScript;

// A script state of an entity event on the scene (g_map set, and the player's globals when there
// is one), run from the source.
void RunOnMap(bren::CScriptState& state, thv::CScene& scene, thv::CPlayer* player, const std::string& source)
{
    charlibtest::OpenEventState(state, scene, player);
    bren::CScriptChunk chunk;
    chunk.SetSourceText(source);
    state.Run(chunk);
}

TEST(TownErrandInMapTest, TheErrandAddsTheChestAndTheSlimeMovesTheDoorAndTakesTheAnswer)
{
    bren::CD3D8::Extensions().initSpriteSystem = bren::InitSpriteSystem;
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
    const auto& entities = scene.GetMap()->GetEntities();
    ASSERT_EQ(entities.count(8), 1u) << "the storekeeper";
    ASSERT_EQ(entities.count(10), 1u) << "the cellar door";
    thv::CScriptEntity& keeper = *entities.at(8);
    thv::CScriptEntity& door = *entities.at(10);
    const D3DXVECTOR3 doorBefore = door.GetPosition();

    // The window reads the virtual pad: confirm is button 1 (0x10).
    static const std::int32_t keys[16] = {0x26, 0x28, 0x25, 0x27, 0x5A, 0x58, 0x43, 0x10,
                                          0x20, 0x41, 0x53, 0x56, 0x60, 0x61, 0x62, 0x63};
    static const std::int32_t buttons[16] = {10000, 10001, 10002, 10003, 10004, 10005, 10006, 10007,
                                             10008, 10009, 10010, 10011, 10012, 10013, 10014, 10015};
    bren::CInputDevice& input = hud->GetMessageWindow().GetInput();
    input.Configure(1, 2, 1 | 2 | 4, keys, buttons, 0);
    input.Load("");

    bren::CScriptState state;
    charlibtest::OpenEventState(state, scene, &player, &keeper);
    bren::CScriptChunk chunk;
    chunk.SetSourceText(SampleScript("ev_town_errand.lua"));
    ASSERT_EQ(state.Run(chunk), 1) << fx.Log();

    // Confirm pressed for a frame every 20 frames: pages turn, then the first row is taken.
    int frames = 0;
    for (; frames < 1200 && !state.IsIdle(); ++frames) {
        const bool press = frames % 20 == 19;
        platform::SetVirtualJoystick(true, 32767, 32767, press ? 0x1 : 0);
        fx.Step(1);
        hud->Update();
        state.Update();
        platform::SetVirtualJoystick(false);
    }
    const std::string log = fx.Log();
    EXPECT_TRUE(state.IsIdle()) << log;
    for (const char* line : {"ev_town_errand: chests 1", "ev_town_errand: g_switch 0"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    thv::CEnemy* slime = nullptr;
    for (const auto& [id, entity] : scene.GetEntities())
        if (auto* made = dynamic_cast<thv::CEnemy*>(entity.get()))
            slime = made;
    ASSERT_NE(slime, nullptr);
    EXPECT_NE(log.find("ev_town_errand: slime " + std::to_string(slime->GetId())), std::string::npos) << log;
    EXPECT_EQ(scene.GetTreasures().size(), 2u);
    EXPECT_NEAR(door.GetPosition().z - doorBefore.z, 1.4f, 0.01f) << "the door slid aside";
    EXPECT_TRUE(thvtest::HasNoComplaints(log, {"Failedl:", "Failedg:", "CatchHandler"}));

    // From the south wall over the yard, once the slime has faded in: the chest's red lacquer on
    // the right (the slime has crawled to the hero by then, under the camera's eye).
    fx.Step(60);
    const std::vector<DWORD> frame = fx.Draw(D3DXVECTOR3(0.0f, 7.0f, -15.0f), D3DXVECTOR3(0.0f, 0.0f, -1.0f));
    ASSERT_EQ(frame.size(), 640u * 480u);
    int red = 0;
    for (std::size_t i = 0; i < frame.size(); ++i) {
        const DWORD p = frame[i];
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        const bool right = i % 640 >= 320;
        red += right && r > 0x70 && r > g + 0x40 && r > b + 0x40;
    }
    EXPECT_GT(red, 200) << "the chest";
    EXPECT_NE(slime->GetVisual()->FindMainModel(), nullptr) << "the slime's model";
}

// Every look a map item takes in the sample loads: the three chests, a soul, a pouch, a ring and
// dropped equipment through its drop part.
TEST(TownErrandInMapTest, EveryMapItemLookOfTheSampleLoads)
{
    thvtest::MapFixture fx;
    ASSERT_TRUE(fx.Started()) << fx.Log();
    thv::CScene& scene = fx.Enter("01_town.mpml");
    hudtest::FieldHero field;
    ASSERT_TRUE(field.Place(fx, scene));
    bren::CScriptState state;
    RunOnMap(state, scene, field.player,
             "local looks = {{'money', 'red'}, {'money', 'blue'}, {'money', 'yellow'}, {'money', 'mobcore'},\n"
             "  {'money', 'null'}, {'ring:5201', 'null'}, {'weapon:3001', 'null'}, {'weapon:3050', 'null'},\n"
             "  {'protector:4001', 'null'}, {'protector:4101', 'null'}, {'protector:4201', 'null'}}\n"
             "for i, look in ipairs(looks) do\n"
             "  map.addMapItem(look[1], look[2], -1, i - 6, 0, -4, 0, 0, 1)\n"
             "end\n");
    fx.Step(2);
    EXPECT_EQ(scene.GetTreasures().size(), 11u);
    const std::string log = fx.Log();
    EXPECT_TRUE(thvtest::HasNoComplaints(log, {"NotFound:", "Failed", "CatchHandler"}));
    // The models of their own (worn equipment keeps the parts it is worn with).
    int own = 0;
    for (const auto& [id, actor] : scene.GetTreasures()) {
        const auto& item = dynamic_cast<thv::CTreasure&>(*actor);
        const thv::CEquipRecord* equip = item.GetItem()->AsEquipment();
        if (equip && !equip->IsRing())
            continue;
        ++own;
        EXPECT_NE(actor->GetVisual()->FindMainModel(), nullptr) << id;
    }
    EXPECT_EQ(own, 6);
    fx.Draw(D3DXVECTOR3(0.0f, 3.0f, -8.0f), D3DXVECTOR3(0.0f, 0.0f, -4.0f));
}

// map.addEnemy in the town: the id comes back, the slime stands where and as it was told on its
// own record copy (the options changed the copy, not the table), and its brain waits 60 frames.
TEST(TownErrandInMapTest, AddEnemyPlacesTheSlimeOnItsOwnRecordAndItsBrainWaits)
{
    thvtest::MapFixture fx;
    ASSERT_TRUE(fx.Started()) << fx.Log();
    thv::CScene& scene = fx.Enter("01_town.mpml");
    bren::CScriptState state;
    RunOnMap(state, scene, nullptr,
             "id = map.addEnemy(1, 4, {boss = 'true'}, -7.5, 0, 2, 1, 0, 0)\n"
             "none = map.addEnemy(424242, 4, {}, 0, 0, 0, 0, 0, 1)\n");
    lua_State* L = state.GetState();
    lua_getglobal(L, "id");
    const auto id = static_cast<std::uint32_t>(lua_tonumber(L, -1));
    lua_getglobal(L, "none");
    EXPECT_TRUE(lua_isnil(L, -1)) << "an unknown kind makes nothing";
    lua_pop(L, 2);
    auto* slime = dynamic_cast<thv::CEnemy*>(scene.FindEntityEntry(id).get());
    ASSERT_NE(slime, nullptr) << fx.Log();
    EXPECT_FLOAT_EQ(slime->GetPosition().x, -7.5f);
    EXPECT_FLOAT_EQ(slime->GetPosition().z, 2.0f);
    D3DXVECTOR3 facing;
    slime->GetDirection(facing);
    EXPECT_NEAR(facing.x, 1.0f, 1e-4f);
    EXPECT_EQ(slime->GetBrain().GetWaitCounter(), 60);
    EXPECT_NE(slime->GetKindRecord()->flags & thv::kEnemyBoss, 0u);
    EXPECT_EQ(thv::FindEnemyRecord(1)->flags & thv::kEnemyBoss, 0u) << "the table's record is untouched";
    EXPECT_NE(fx.Log().find("424242"), std::string::npos) << "the unknown kind is logged";
}

// map.addBreakable in the town, on a copy whose map archive lacks the golden crate's description:
// the wooden crate stands with its model, the golden one (placed at the storekeeper's feet, as an
// event calls it) stands without a visual after one log line, and the map goes on.
TEST(TownErrandInMapTest, AddBreakablePlacesTheCrateAndOneWhoseVisualIsGoneDoesNotEndTheMap)
{
    thvtest::MapFixture::Options options;
    options.prepare = [](thvtest::SampleCopy& copy) { copy.RepackWithout("map", {"box_gold.viml"}); };
    thvtest::MapFixture fx(options);
    ASSERT_TRUE(fx.Started()) << fx.Log();
    thv::CScene& scene = fx.Enter("01_town.mpml");
    const auto& entities = scene.GetMap()->GetEntities();
    ASSERT_EQ(entities.count(8), 1u) << "the storekeeper";
    bren::CScriptState state;
    charlibtest::OpenEventState(state, scene, nullptr, entities.at(8).get());
    bren::CScriptChunk chunk;
    chunk.SetSourceText("map.addBreakable(1, nil, 0, 0, -4, 0, 0, -1)\nmap.addBreakable(2)\n");
    EXPECT_EQ(state.Run(chunk), 0) << fx.Log();
    fx.Step(30);
    std::map<std::string, thv::CTrap*> crates;
    for (const auto& [id, actor] : scene.GetBreakables())
        if (auto* crate = dynamic_cast<thv::CTrap*>(actor.get()))
            crates[crate->GetName()] = crate;
    ASSERT_EQ(crates.size(), 2u) << fx.Log();
    ASSERT_EQ(crates.count("box.viml"), 1u);
    ASSERT_EQ(crates.count("box_gold.viml"), 1u);
    EXPECT_TRUE(crates["box.viml"]->HasLoadedVisual()) << fx.Log();
    EXPECT_NE(crates["box.viml"]->GetVisual()->FindMainModel(), nullptr) << "the crate's model";
    EXPECT_FALSE(crates["box_gold.viml"]->HasLoadedVisual());
    EXPECT_TRUE(crates["box_gold.viml"]->IsActive());
    const std::string log = fx.Log();
    EXPECT_NE(log.find("NotFound:box_gold.viml (breakable 2 shows nothing)"), std::string::npos) << log;
    EXPECT_TRUE(thvtest::HasNoComplaints(log, {"NotFound:box.viml", "NotFound:model", "Failed", "CatchHandler"}));
    fx.Draw(D3DXVECTOR3(0.0f, 2.0f, -8.0f), D3DXVECTOR3(0.0f, 0.5f, -4.0f));
}

} // namespace
