/*
 * Drives a player character on a combat scene and checks what it installs on entering a map, how
 * it turns input into commands, pause requests, pickups and item use, and what it gives up on
 * leaving. Most tests go through the PlayerTest fixture: Enter puts the character in the scene,
 * PassLock gets past the input lock that entering sets, and Frame runs one frame with the given
 * pad word. Hero, player and HUD live as long as the test while a character may live for one case,
 * so loops remove it, clear pc and reset or difference the counters that carry over. Presses made
 * before the lock runs out are not acted on, which is why the input tests call PassLock first.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <lua.hpp>

#include "framework/io/mount_list.h"
#include "framework/script/script_state.h"
#include "game/app/game_state.h"
#include "game/player/player_list.h"
#include "game/resource/media.h"
#include "game/item/item_tables.h"
#include "game/world/action/acml.h"
#include "game/world/map/entity_trigger.h"
#include "game/world/map/treasure.h"
#include "game/world/action/simple_actions.h"
#include "game/world/ai/scheme_node.h"
#include "game/world/combat/abnormal_state.h"
#include "game/world/visual/model_visual.h"
#include "game/world/world_services.h"
#include "tests/game/world/characters/player_harness.h"
#include "game/ui/hud/damage_numbers.h"
#include "game/ui/effects/edge_afterimage.h"
#include "game/ui/hud/hud.h"
#include "game/ui/hud/hud_gauges.h"
#include "game/ui/hud/hud_panels.h"
#include "game/ui/hud/notice_queue.h"
#include "tests/support/app_harness.h"

namespace {

using playertest::Key;
using playertest::PlayerTest;

// A request that stays pending.
class HoldRequest : public thv::CSceneRequest {
public:
    // True tells the scene that the request is not finished, so it is still pending on the next
    // frame. The input clearing test needs that for several frames in a row.
    bool Run(thv::CScene&) override { return true; }
};

TEST_F(PlayerTest, EnteringABattleMapInstallsItsPartsInOrder)
{
    // The passives are set before Enter because the guard flag is checked straight after it, with
    // no frame in between in which the handler could pick them up.
    playertest::SetPassives(*hero, {{1001, 0.4f}});
    // The gauges start hidden, so that the offset of 0 further down can only come from the slide
    // that entering begins.
    Hud().ShowGauges(false, false);
    EXPECT_EQ(player.GetSeatState(), 2) << "the seat as set up";
    thv::CPlayerChar& c = Enter(1);
    EXPECT_EQ(player.GetSeatState(), 1) << "the HUD mode of a playing character";
    const auto* dead = dynamic_cast<const thv::CDeadAction*>(c.GetDeadAction().get());
    ASSERT_NE(dead, nullptr);
    EXPECT_FALSE(dead->withEffect);
    EXPECT_FALSE(dead->fade);
    EXPECT_TRUE(dead->hold);
    ASSERT_NE(dynamic_cast<thv::CPlayerDamageHandler*>(&c.GetDamageHandler()), nullptr);
    EXPECT_EQ(c.GetDamageHandler().GetBehaviorFlags(), 0x2880u | thv::kDmgGuardPhysical) << "passive 1001 guards physically";
    EXPECT_EQ(c.GetInputLock(), 10);
    EXPECT_EQ(c.GetCurrentMotionName(), "stand");
    EXPECT_EQ(hero->GetMapType(), 1);
    EXPECT_TRUE(c.GetComboLog().empty()) << "not practice";
    EXPECT_EQ(c.GetEdgeTrail()->GetParent(), scene.GetRoot().get());
    // The slide moves with the HUD's own updates, not with the character's frames, so the HUD is
    // updated here for the full length of the slide.
    for (int i = 0; i < thv::CHud::kGaugeSlideFrames; ++i)
        Hud().Update();
    EXPECT_EQ(Hud().GetGaugeOffset(), 0) << "entering slides the gauges back in";
    EXPECT_EQ(c.GetFramesSinceReset(), thv::CPlayerChar::kFramesUnset);
    EXPECT_TRUE(c.IsAlive());
    c.GetParamBlock().GetSlot(thv::kStatHp).current = 0;
    EXPECT_TRUE(c.IsAlive()) << "the player never reports itself dead";
}

// Any enemy may take the player for its foe, not only one that searches while calm: the
// player's brain never answers calm, even when told to be.
TEST_F(PlayerTest, ThePlayerIsNeverCalmSoAnyEnemyMayTakeItForAFoe)
{
    thv::CPlayerChar& c = Enter(1);
    c.GetParamBlock().GetSlot(thv::kStatHp).current = 50;
    auto* enemy = charharness::AddCharacter(scene, D3DXVECTOR3(0, 0, 2), -2);
    // Without the flag the enemy has no claim of its own to attack, so hostility has to follow
    // from the player's answer about being calm.
    enemy->kindFlags = 0u; // no "agr"
    // The first pass asks the brain as it is, the second after SetCalm(true). Both must give the
    // same answer, so the setter has no effect on a player.
    for (bool told : {false, true}) {
        if (told)
            c.GetBrain().SetCalm(true);
        EXPECT_FALSE(c.GetBrain().IsCalm()) << told;
        EXPECT_TRUE(thv::IsHostileTarget(c, *enemy)) << told;
    }
}

TEST_F(PlayerTest, TheInputStepRunsFromTheTenthFrameAfterEntering)
{
    thv::CPlayerChar& c = Enter(1);
    // The lock starts at 10 and loses one a frame. Nine frames leave 1, which still counts as
    // locked, and the tenth brings it to 0.
    for (int i = 0; i < 9; ++i)
        Frame();
    EXPECT_GT(c.GetInputLock(), 0) << "locked";
    Frame();
    EXPECT_EQ(c.GetInputLock(), 0);
    EXPECT_EQ(c.GetFramesSinceReset(), thv::CPlayerChar::kFramesUnset) << "saturated until reset";
}

TEST_F(PlayerTest, ThePracticeLogComesOnlyWithRgPractice2OnABattleMap)
{
    // Each row after the first changes one condition of the row that gives a log: the value 1
    // instead of 2, a text instead of a number, mode 3 instead of 6, map type 0 instead of 1. The
    // log therefore needs the three conditions together.
    const struct {
        std::uint8_t mapType;
        std::uint8_t mode;
        int value; // -1: a text
        bool log;
    } cases[] = {{1, 6, 2, true}, {1, 6, 1, false}, {1, 6, -1, false}, {1, 3, 2, false}, {0, 6, 2, false}};
    for (const auto& t : cases) {
        player.SetGameMode(t.mode);
        // The text reads "2" as well, so this row shows that the variable's type counts and that
        // no conversion from text takes place.
        if (t.value < 0)
            hero->GetVariable("rgPractice").SetString("2");
        else
            hero->GetVariable("rgPractice").SetInt(t.value);
        Enter(t.mapType);
        EXPECT_EQ(!pc->GetComboLog().empty(), t.log) << int(t.mapType) << " " << int(t.mode) << " " << t.value;
        // Removing the character and clearing pc lets the next case enter a new one. The log is
        // decided on entering, so one character could not serve several rows.
        scene.RemoveEntity(pc->GetId());
        pc = nullptr;
    }
}

TEST_F(PlayerTest, ANormalMapClearsExtraStatesAndCuresAbnormalOnesABattleMapKeepsThem)
{
    for (std::uint8_t type : {0, 1}) {
        Enter(type);
        auto* shield = new humanoidtest::ExtraState(112);
        auto* lock = new humanoidtest::ExtraState(300);
        pc->GetActionList().Add(thv::ActionRef(shield));
        pc->GetActionList().Add(thv::ActionRef(lock));
        pc->GetDamageHandler().SetAbnormalState(thv::MakeAbnormalState(thv::kAbnormalBurn, 100, thv::HitRef()));
        // This reference keeps the character alive while it is out of the scene. Without it,
        // removal could destroy the object that is to be added again a few lines below.
        const thv::ActorRef keep = scene.GetEntities().at(pc->GetId());
        scene.RemoveEntity(pc->GetId());
        // Enters again: the new handler takes the burn over.
        scene.AddEntity(keep);
        const bool normal = type == 0;
        // Type 0 is the normal map, where both extra states and the burn must be gone after the
        // second entry. On type 1 they survive it, the burn by passing from the old damage handler
        // to the new one.
        EXPECT_EQ(pc->HasExtraState(112), !normal) << int(type);
        EXPECT_EQ(pc->HasExtraState(300), !normal) << int(type);
        EXPECT_EQ(pc->GetDamageHandler().GetAbnormalKind(), normal ? 0u : thv::kAbnormalBurn) << int(type);
        scene.RemoveEntity(pc->GetId());
        pc = nullptr;
    }
}

TEST_F(PlayerTest, LeavingLeavesAPlainModelVisual)
{
    thv::CPlayerChar& c = Enter(1);
    // The character is inspected after it has left, so a reference has to outlive the removal; c
    // would dangle otherwise.
    const thv::ActorRef keep = scene.GetEntities().at(c.GetId());
    scene.RemoveEntity(c.GetId());
    EXPECT_NE(dynamic_cast<thv::CModelVisual*>(c.GetVisual().get()), nullptr);
    EXPECT_EQ(c.GetEdgeTrail()->GetParent(), nullptr);
    pc = nullptr;
}

// Maps written into a mounted folder, the gate placements the scene was asked for.
class GateScene : public combattest::CombatScene {
public:
    // Records the request instead of creating an entity, so the test can count placements and read
    // the id and position that the character asked for.
    void SpawnTeleportEntity(std::int32_t id, const D3DXVECTOR3& position) override
    {
        spawned.push_back({id, position});
    }
    std::vector<std::pair<std::int32_t, D3DXVECTOR3>> spawned;
};

TEST_F(PlayerTest, TheTeleportGateStandsOnlyOnItsOwnMapWhereTeleportIsValid)
{
    // The camera's projection reads the settings of the installation folder.
    thvtest::ShellScope shell;
    // The settings file is written before the game state is discarded, so the state created next
    // finds it in the temporary folder.
    std::ofstream(shell.Root().path() / "setting.ini") << "[Setting]\n";
    thv::CGameState::DiscardInstance();
    charharness::BehaviorFiles folder;
    for (const auto& [name, valid] : {std::pair{"tpa.mpml", "true"}, {"tpb.mpml", "true"}, {"tpc.mpml", "false"}})
        folder.WriteFile(name, std::string("<?xml version=\"1.0\"?><mpml><type type=\"normal\"/><tp valid=\"") + valid +
                                   "\"/></mpml>");

    // A gate needs two things at once: the hero's stored point names the map being entered, and
    // that map has its teleport entry valid. The second row breaks the first condition, the third
    // row the second.
    const struct {
        const char* map;
        const char* point;
        bool placed;
    } cases[] = {{"tpa.mpml", "tpa.mpml", true}, {"tpb.mpml", "tpa.mpml", false}, {"tpc.mpml", "tpc.mpml", false}};
    for (const auto& t : cases) {
        GateScene gates;
        // The map is set before the character is added, since the gate is asked for while the
        // character enters and is checked right after AddEntity.
        ASSERT_TRUE(gates.SetMap(thv::MapRef(new thv::CMap(t.map)))) << t.map;
        hero->GetVariable("rgTPid").SetString("77");
        hero->GetVariable("rgTPmpml").SetString(t.point);
        // The position is kept as text with colons between the coordinates; "1:0:2" must come back
        // as the vector (1, 0, 2).
        hero->GetVariable("rgTPpos").SetString("1:0:2");
        auto* c = new thv::CPlayerChar(hero.get(), 0, 1);
        gates.AddEntity(thv::ActorRef(c));
        ASSERT_EQ(gates.spawned.size(), t.placed ? 1u : 0u) << t.map;
        if (t.placed) {
            EXPECT_EQ(gates.spawned[0].first, 77) << "the hero's point keeps its id";
            EXPECT_EQ(gates.spawned[0].second, D3DXVECTOR3(1, 0, 2));
            thv::CTeleportPoint point;
            ASSERT_TRUE(hero->GetTeleportPoint(point));
            EXPECT_EQ(point.mapName, t.map);
        }
        gates.RemoveEntity(c->GetId());
    }
    // The global game state was built on the temporary folder, which goes when the shell leaves
    // scope, so it is dropped here and not left to later tests.
    thv::CGameState::DiscardInstance();
}

TEST_F(PlayerTest, PracticeStopsTheRechargeCountdownOtherModesTickIt)
{
    for (std::uint8_t mode : {6, 1}) {
        sounds.clear();
        player.SetGameMode(mode);
        thv::CPlayerChar& c = Enter(1);
        // The HUD outlives the character and keeps counting over both modes, so the test compares
        // the count before and after and not the total.
        const std::int32_t flashes = Hud().GetChargeGauge().GetFlashCount();
        // With 100 to go, a single tick cannot finish the countdown. Being idle after one frame
        // therefore means that practice ended it at once, which also brings the one sound and the
        // one flash.
        hero->GetCountdown().Start(100);
        Frame();
        const bool practice = mode == 6;
        EXPECT_EQ(hero->GetCountdown().IsIdle(), practice);
        EXPECT_EQ(std::count(sounds.begin(), sounds.end(), 36), practice ? 1 : 0);
        EXPECT_EQ(Hud().GetChargeGauge().GetFlashCount() - flashes, practice ? 1 : 0);
        scene.RemoveEntity(c.GetId());
        pc = nullptr;
    }
}

TEST_F(PlayerTest, PauseKeysInPrecedenceAndTheMapPageOnlyWhenAllowed)
{
    // Four states of the variable that can bar the map page. Nil and false leave it open; true
    // bars it, and so does the integer 0, so the check is not a numeric one.
    enum Map { kNil, kFalse, kTrue, kInt };
    // Rows with two inputs show the precedence. The pad's 0x100 beats key 114 and gives page -1,
    // 114 beats 113 and gives 6, 113 beats 112 and gives 0, and 112 alone gives 1. Only that last
    // page depends on the variable.
    const struct {
        std::uint16_t pad;
        std::vector<int> keys;
        Map map;
        int page; // -2: no menu
        bool refused;
    } cases[] = {
        {0x100, {114}, kNil, -1, false}, {0, {114, 113}, kNil, 6, false}, {0, {113, 112}, kNil, 0, false},
        {0, {112}, kNil, 1, false},      {0, {112}, kFalse, 1, false},    {0, {112}, kTrue, -2, true},
        {0, {112}, kInt, -2, true},      {0, {}, kNil, -2, false},
    };
    for (const auto& t : cases) {
        sounds.clear();
        bren::CTypedValue& map = player.GetVariable("rg2DMapDisable");
        if (t.map == kNil)
            map.SetNil();
        else if (t.map == kInt)
            map.SetInt(0);
        else
            map.SetBool(t.map == kTrue);
        Enter(1);
        PassLock();
        for (int vk : t.keys)
            Key(vk, true);
        Frame(t.pad);
        // The keys are released by hand, because a key left down would still be held when the next
        // case enters.
        for (int vk : t.keys)
            Key(vk, false);
        const auto* request = dynamic_cast<const thv::CPauseMenuRequest*>(scene.GetPendingRequest().get());
        if (t.page == -2) {
            EXPECT_EQ(request, nullptr) << t.keys.size();
        } else {
            ASSERT_NE(request, nullptr) << t.page;
            EXPECT_EQ(request->GetPage(), t.page);
        }
        EXPECT_EQ(std::count(sounds.begin(), sounds.end(), 25), t.refused ? 1 : 0) << t.page;
        // A request left pending would clear the input of each following frame, so the next case
        // would never see its keys.
        scene.SetPendingRequest(thv::SceneRequestRef());
        scene.RemoveEntity(pc->GetId());
        pc = nullptr;
    }
}

// Opening and closing the menu itself is a menu test (it needs the program's fonts and device).
TEST_F(PlayerTest, APauseRequestOfAPlayerThatLeftIsDroppedUntouched)
{
    thvtest::ShellScope shell;
    std::ofstream(shell.Root().path() / "setting.ini") << "[Setting]\n";
    thv::CGameState::DiscardInstance();
    auto* players = new thv::CPlayerList();
    thv::CGameState::GetInstance().currentPlayers.reset(players);
    players->Append(bren::ref_object<thv::CPlayer>(&player, false));

    // A second person's seat of the same user counts as active.
    std::unique_ptr<thv::CPlayerBase> seat(player.AddSeat(bren::ref_object<thv::CPlayer>(&player, false), 1));
    ASSERT_NE(seat, nullptr);
    EXPECT_TRUE(thv::IsActivePlayer(seat.get()));
    seat.reset();

    // A player that left the game (and is gone) drops its request without being touched.
    {
        bren::ref_object<thv::CPlayer> leaving(new thv::CPlayer());
        players->Append(leaving);
        // The request is given a plain pointer, which does not keep the player alive. Once this
        // block ends the pointer may only be compared with the list of current players, never
        // followed.
        scene.SetPendingRequest(thv::SceneRequestRef(new thv::CPauseMenuRequest(leaving.get(), -1)));
        // The list is replaced by one without the leaving player, which removes the list's
        // reference; the local one goes at the end of the block.
        auto* remaining = new thv::CPlayerList();
        remaining->Append(bren::ref_object<thv::CPlayer>(&player, false));
        thv::CGameState::GetInstance().currentPlayers.reset(remaining);
    }
    scene.RunPendingRequest();
    EXPECT_FALSE(scene.HasPendingRequest());
    // Silence shows that the request was dropped before it did anything a player could notice.
    EXPECT_TRUE(sounds.empty());
    thv::CGameState::DiscardInstance();
}

TEST_F(PlayerTest, InputIsClearedEveryFrameWhileARequestIsPending)
{
    // The side menu's share of this (it holds the input while it shows) is a menu test.
    {
        thv::CPlayerChar& c = Enter(1);
        PassLock();
        scene.SetPendingRequest(thv::SceneRequestRef(new HoldRequest()));
        // Two frames hold the button and two have it up, so a full press and release passes while
        // the request is pending. The pad word must read 0 in each of the four.
        for (int i = 0; i < 4; ++i) {
            Frame(i < 2 ? 0x10 : 0);
            EXPECT_EQ(c.GetInputDevice().GetPadWord(), 0) << i;
        }
        // Two more frames give a gesture time to report a late release. An empty queue is only
        // proof once that delay is over.
        Frame();
        Frame();
        EXPECT_TRUE(c.GetQueuedCommands().empty()) << "the gestures saw no press";
        scene.SetPendingRequest(thv::SceneRequestRef());
        scene.RemoveEntity(c.GetId());
        pc = nullptr;
    }
}

// The side menu's opening from the character is a menu test (it needs the program's font).

TEST_F(PlayerTest, CInStandPicksTheNearMapItemAndTakesItTheNextFrame)
{
    // The reach is 0.7 with the limit included, so 0.71 is already too far. The last row is well
    // within reach but fails because the character is running.
    const struct {
        float distance;
        const char* motion;
        bool taken;
    } cases[] = {{0.7f, "stand", true}, {0.71f, "stand", false}, {0.3f, "run", false}};
    for (const auto& t : cases) {
        // The hero is shared by the three cases, so the money gained in the first one has to be
        // taken back before the next.
        hero->SetMoney(0);
        thv::CPlayerChar& c = Enter(1);
        auto* item = new thv::CMoneyItem(10);
        auto* treasure = new thv::CTreasure(thv::ItemRef(item), 0, -1, thv::MapItemOptionsRef());
        treasure->Place(D3DXVECTOR3(t.distance, 0, 0), D3DXVECTOR3(0, 0, 1));
        scene.AddTreasure(thv::ActorRef(treasure));
        PassLock();
        // The motion is set after the lock has passed, right before the press, so it is still the
        // current one when the press is judged.
        c.SetMotion(t.motion, 0);
        // This frame only remembers the item as the pickup target. Taking it is left to the
        // following frame, which also forgets the target.
        Frame(0x40);
        EXPECT_EQ(c.GetPickupTarget() != nullptr, t.taken) << t.distance << " " << t.motion;
        EXPECT_EQ(hero->GetMoney(), 0u) << "not before the next frame";
        Frame(0x40);
        EXPECT_EQ(hero->GetMoney(), t.taken ? 10u : 0u) << "the money was gained";
        EXPECT_EQ(!treasure->CanOpen(), t.taken);
        EXPECT_EQ(c.GetPickupTarget(), nullptr);
        scene.RemoveAllTreasures();
        scene.RemoveEntity(c.GetId());
        pc = nullptr;
    }
}

TEST_F(PlayerTest, TheCommandBuffer)
{
    thv::CPlayerChar& c = Enter(1);
    // Pushes 1, 2, 1, 2, 1, 2. The queue holds five plain commands, so the last 2 is lost and 1,
    // 2, 1, 2, 1 remain.
    for (int i = 0; i < 6; ++i)
        c.PushCommand(i % 2 ? 2 : 1);
    EXPECT_EQ(c.GetQueuedCommands().size(), 5u) << "the sixth plain command is dropped";
    // Commands with bits in the high byte go to a single priority slot and not to the queue, whose
    // size stays 5. The first one keeps the slot until it is popped.
    c.PushCommand(0x0301);
    c.PushCommand(0x0502);
    EXPECT_EQ(c.GetPriorityCommand(), 0x0301) << "a second charged command is dropped";
    // PopCommand takes a bit mask and looks at the head only. The head is 1, and 1 & 2 is 0, so
    // nothing is removed although a 2 stands right behind it.
    EXPECT_EQ(c.PopCommand(0x0002), 0) << "the head (A) lacks bit 2";
    EXPECT_EQ(c.GetQueuedCommands().size(), 5u);
    EXPECT_EQ(c.PopCommand(0x0001), 1);
    // 0x0301 & 0x0100 is not 0, so this mask reaches the priority slot and empties it; asking
    // again answers 0.
    EXPECT_EQ(c.PopCommand(0x0100), 0x0301);
    EXPECT_EQ(c.PopCommand(0x0100), 0) << "emptied";
    c.ClearCommands(0);
    EXPECT_TRUE(c.GetQueuedCommands().empty());

    // "dn_action" refuses the A side, "dn_magic" the B side.
    for (const auto& [state, refusedKind] : {std::pair{301, 1}, {300, 2}}) {
        c.ClearCommands(2);
        auto* lock = new humanoidtest::ExtraState(state);
        c.GetActionList().Add(thv::ActionRef(lock));
        for (std::uint16_t kind : {1, 2, 3})
            c.PushCommand(kind);
        std::vector<std::uint16_t> queued(c.GetQueuedCommands().begin(), c.GetQueuedCommands().end());
        EXPECT_EQ(queued, std::vector<std::uint16_t>({static_cast<std::uint16_t>(3 - refusedKind)})) << state;
        // The state is marked dead and swept by Update, so the second round runs under its own
        // state alone and not under both.
        lock->alive = false;
        c.GetActionList().Update();
    }
}

TEST_F(PlayerTest, ScriptGlobalsGiveTheKeyPressedThisFrame)
{
    // 0x50 is 0x10 and 0x40 together and answers "A", so A goes before C. 0x20 is a press too, yet
    // it gives the same "x" as no press at all.
    const struct {
        std::uint16_t pad;
        const char* key;
    } cases[] = {{0x10, "A"}, {0x50, "A"}, {0x40, "C"}, {0x20, "x"}, {0, "x"}};
    for (const auto& t : cases) {
        thv::CPlayerChar& c = Enter(1);
        // An empty history comes first, so that the word pushed next counts as pressed in this
        // frame and not as held from before.
        c.GetInputDevice().Fill(0, 0, 0);
        c.GetInputDevice().PushPadWord(t.pad);
        bren::CScriptState state;
        c.SetScriptGlobals(state);
        lua_State* L = state.GetState();
        lua_getglobal(L, "g_key");
        EXPECT_STREQ(lua_tostring(L, -1), t.key) << t.pad;
        lua_getglobal(L, "g_camera");
        EXPECT_EQ(lua_touserdata(L, -1), &c.GetCamera());
        // Both values stay on the Lua stack until here, because the text from lua_tostring is only
        // sure to be valid while its value is on the stack.
        lua_pop(L, 2);
        scene.RemoveEntity(c.GetId());
        pc = nullptr;
    }
}

TEST_F(PlayerTest, ARegisteredCallbackRunsAnUnknownOrMiscasedOneDoesNot)
{
    // The callback table is static and shared by player characters, so it has to be filled before
    // its size and names are checked.
    thv::RegisterMotionEventHandlers();
    EXPECT_EQ(thv::CPlayerChar::GetMotionCallbacks().GetKind(), "cb_pc");
    EXPECT_EQ(thv::CPlayerChar::GetMotionCallbacks().Size(), 22u);
    thv::CPlayerChar& c = Enter(1, {"stand", "SB6_1"});
    thv::NameListEntry entry;
    // The lookup goes by the exact name, upper and lower case included. A name that is not found
    // answers 0 and raises no error.
    for (const char* name : {"Nothing", "msWait2"}) {
        entry.name = name;
        EXPECT_EQ(c.InvokeMotionCallback(1, entry, nullptr), 0) << name;
    }
}

// Keys and pad through the device's poll: a key event pushed to the host and the virtual pad's
// button reach the gesture detector, and releasing the attack button queues a plain A command.
TEST(PlayerGestures, KeyAndPadInputReachTheGesturesAndQueueAttacks)
{
    thvtest::ShellScope shell;
    thv::CHumanoid::RegisterMotionCallbacks();
    thv::CPlayer player;
    player.SetUpSeat(-1);
    bren::ref_object<thv::CHero> hero(new thv::CHero(player, 1));
    combattest::CombatScene scene;
    scene.SetMapType(1);
    const auto weapon = playertest::MakeEquipment(2, 10, 10);
    const auto ring = playertest::MakeEquipment(10, 10, 10);
    hero->Equip(weapon->item, 80);
    hero->Equip(ring->item, 90);
    auto* c = new thv::CPlayerChar(hero.get(), 0, 1);
    auto* visual = new charharness::FakeVisual();
    visual->SetMotions({"stand", "run"});
    c->SetVisual(thv::VisualRef(visual));
    c->GetInputDevice().Configure(1, 2, 1 | 2 | 4, playertest::kKeys, playertest::kPad, 0);
    c->GetInputDevice().Load("");
    scene.AddEntity(thv::ActorRef(c));
    std::vector<std::vector<std::uint16_t>> queues;

    thvtest::HeadlessApp app;
    // The task steps the character once per run and stores a copy of the queue, so queues[i] is
    // the state after run i. Copies are needed because later steps go on changing the queue.
    app.AddTask([&](thvtest::ScriptedTask&) {
        c->Step();
        queues.emplace_back(c->GetQueuedCommands().begin(), c->GetQueuedCommands().end());
        return DWORD{0};
    });
    constexpr int kZ = 29; // the A button's key
    // Frame 12 lies behind the ten frames of the input lock, so the press is not swallowed. The
    // key is down for one frame only, which makes it a tap.
    app.AtFrame(12, [](thvtest::HeadlessApp&) { platform::InjectKey(kZ, true); });
    app.AtFrame(13, [](thvtest::HeadlessApp&) { platform::InjectKey(kZ, false); });
    // 32767 is the middle of the stick's range, so the axes stay neutral and only the button bit
    // 0x2 counts. By now the key's command has been queued.
    app.AtFrame(20, [](thvtest::HeadlessApp&) { platform::SetVirtualJoystick(true, 32767, 32767, 0x2); });
    app.AtFrame(21, [](thvtest::HeadlessApp&) { platform::SetVirtualJoystick(true, 32767, 32767, 0); });
    app.CloseAfterFrames(26);
    app.Run(bren::kRunModeGame);
    platform::SetVirtualJoystick(false);

    // The fixed indexes below go up to 18 and back() needs an entry, so too short a run has to
    // stop the test here.
    ASSERT_GE(queues.size(), 25u);
    EXPECT_TRUE(queues[10].empty());
    // The key's release is reported two frames after it.
    bool keyCommand = false;
    // The window ends before the pad is touched at frame 20, and the queue must be exactly one 1.
    // A command from the pad cannot satisfy it.
    for (std::size_t i = 12; i < 19; ++i)
        keyCommand = keyCommand || queues[i] == std::vector<std::uint16_t>({1});
    EXPECT_TRUE(keyCommand) << "a tap of the A key queued a plain A command";
    EXPECT_EQ(queues.back(), std::vector<std::uint16_t>({1, 2})) << "then the pad's B button a plain B command";
    // The character leaves first, then the arms come off. The hero was declared before weapon and
    // ring and so outlives them, and he must not keep items whose records are gone.
    scene.RemoveEntity(c->GetId());
    hero->Unequip(80);
    hero->Unequip(90);
}

} // namespace

namespace {

TEST_F(PlayerTest, AnItemWithAnActionDefinitionIsUsedFromStand)
{
    // The items are built on the addresses of these two records, so the records are declared first
    // and outlive them.
    thv::CNormalItemRecord herb;
    herb.action.reset(new thv::CAcml("<acml name=\"herb\"><animation name=\"SMcast_0\" wait=\"12\"/></acml>"));
    thv::CNormalItemRecord plain;
    const thv::ItemRef usable(new thv::CItem(&herb));
    const thv::ItemRef unusable(new thv::CItem(&plain));
    thv::CPlayerChar& c = Enter(1, {"stand", "run", "SMcast_0"});
    EXPECT_FALSE(c.StartItemAction(unusable)) << "no definition";
    c.SetMotion("run", 0);
    EXPECT_FALSE(c.StartItemAction(usable)) << "only from stand";
    c.SetMotion("stand", 0);
    // Two refusals came before: one item has no action, and the other was tried while running. The
    // same item is accepted once the character stands, so a refusal leaves nothing behind.
    ASSERT_TRUE(c.StartItemAction(usable));
    EXPECT_EQ(c.GetItemAction().get(), usable.get());
    EXPECT_EQ(c.GetCurrentMotionName(), "SMcast_0");
    EXPECT_FALSE(c.TestOffer(D3DXVECTOR3(0, 0, 0), nullptr)) << "an item action runs";
    // This call ends the use of the item; afterwards no item is held as the running action.
    c.OnHeldReleased();
    EXPECT_TRUE(c.GetItemAction().empty());
}

TEST_F(PlayerTest, AnOfferNearerThanThePickupTargetReplacesIt)
{
    thv::CPlayerChar& c = Enter(1);
    auto* near = new thv::CTreasure(thv::ItemRef(new thv::CMoneyItem(5)), 0, -1, thv::MapItemOptionsRef());
    near->Place(D3DXVECTOR3(0.3f, 0, 0), D3DXVECTOR3(0, 0, 1));
    auto* offer = new thv::CTreasure(thv::ItemRef(new thv::CMoneyItem(7)), 0, -1, thv::MapItemOptionsRef());
    offer->Place(D3DXVECTOR3(0.5f, 0, 0), D3DXVECTOR3(0, 0, 1));
    scene.AddTreasure(thv::ActorRef(near));
    scene.AddTreasure(thv::ActorRef(offer));
    PassLock();
    Frame(0x40);
    ASSERT_EQ(c.GetPickupTarget(), near);
    // The distance is taken from the position passed in, not from where the offer stands. At 0.5
    // it loses against the target at 0.3, while 0.1 wins two lines below for the same treasure.
    EXPECT_FALSE(c.TestOffer(D3DXVECTOR3(0.5f, 0, 0), offer)) << "farther than the target";
    EXPECT_EQ(c.GetPickupTarget(), near);
    EXPECT_TRUE(c.TestOffer(D3DXVECTOR3(0.1f, 0, 0), offer)) << "nearer: the offer is accepted";
    // Accepting the offer clears the old target and does not put the offer in its place.
    EXPECT_EQ(c.GetPickupTarget(), nullptr);
    scene.RemoveAllTreasures();
}

} // namespace

namespace {

// A trigger that always fires, counting its checks.
class CountingTarget : public thv::CVisitTarget {
public:
    bool Check(thv::CCharacter&) override
    {
        ++checks;
        return true;
    }
    // Tells whether the trigger was asked at all, which the result of Visit alone does not show
    // when it is false.
    int checks = 0;
};

TEST_F(PlayerTest, AVisitYieldsToANearerPickupTargetAndToARunningItemAction)
{
    thv::CPlayerChar& c = Enter(1, {"stand", "run", "SMcast_0"});
    auto* item = new thv::CTreasure(thv::ItemRef(new thv::CMoneyItem(5)), 0, -1, thv::MapItemOptionsRef());
    item->Place(D3DXVECTOR3(0.3f, 0, 0), D3DXVECTOR3(0, 0, 1));
    scene.AddTreasure(thv::ActorRef(item));
    PassLock();
    Frame(0x40);
    ASSERT_EQ(c.GetPickupTarget(), item);
    CountingTarget trigger;
    // The trigger is exactly as far away as the map item, 0.3 against 0.3. A tie goes to the item,
    // and the trigger is not even checked.
    EXPECT_FALSE(c.Visit(D3DXVECTOR3(0.3f, 0, 0), trigger)) << "no nearer than the map item";
    EXPECT_EQ(trigger.checks, 0);
    EXPECT_EQ(c.GetPickupTarget(), item);
    EXPECT_TRUE(c.Visit(D3DXVECTOR3(0.1f, 0, 0), trigger)) << "nearer: the entity takes the press";
    EXPECT_EQ(trigger.checks, 1);
    EXPECT_EQ(c.GetPickupTarget(), nullptr);

    thv::CNormalItemRecord herb;
    herb.action.reset(new thv::CAcml("<acml name=\"herb\"><animation name=\"SMcast_0\" wait=\"12\"/></acml>"));
    ASSERT_TRUE(c.StartItemAction(thv::ItemRef(new thv::CItem(&herb))));
    EXPECT_FALSE(c.Visit(D3DXVECTOR3(0.1f, 0, 0), trigger)) << "an item action blocks interaction";
    EXPECT_EQ(trigger.checks, 1);
    // The record of the herb is local and goes before the character does, so the item's use is
    // ended while the record still exists.
    c.OnHeldReleased();
    scene.RemoveAllTreasures();
}

// The item's use ends when the hero is back on his feet: from then on presses reach map items
// and triggers again (a used herb once blocked every gate until the next map).
TEST_F(PlayerTest, AnItemActionEndsWhenTheHeroStandsAgain)
{
    thv::CNormalItemRecord herb;
    herb.action.reset(new thv::CAcml("<acml name=\"herb\"><animation name=\"SMcast_0\" wait=\"12\"/></acml>"));
    thv::CPlayerChar& c = Enter(1, {"stand", "run", "SMcast_0"});
    PassLock();
    ASSERT_TRUE(c.StartItemAction(thv::ItemRef(new thv::CItem(&herb))));
    // One frame passes in the use motion and the action must survive it, so it is the change of
    // motion and not the passing of time that ends it.
    Frame(0);
    EXPECT_FALSE(c.GetItemAction().empty()) << "still in the use motion";
    CountingTarget trigger;
    EXPECT_FALSE(c.Visit(D3DXVECTOR3(0.1f, 0, 0), trigger));
    c.SetMotion("stand", 0);
    // Setting the motion alone ends nothing here; the frame that follows is what notices that the
    // hero stands again.
    Frame(0);
    EXPECT_TRUE(c.GetItemAction().empty());
    EXPECT_TRUE(c.Visit(D3DXVECTOR3(0.1f, 0, 0), trigger));
    EXPECT_EQ(trigger.checks, 1);
}

// Complete equipment of a level the hero takes in is announced to the board (queued); money is not.
TEST_F(PlayerTest, TakenCompleteEquipmentIsAnnouncedToTheBoard)
{
    player.SetOnlineState(2);
    thv::CEquipRecord sword;
    sword.name = "Bronze Sword";
    sword.key = 3001;
    sword.baseLevel = 1;
    sword.maxLevel = 1;
    sword.jobs = {0};
    const struct {
        thv::ItemRef item;
        std::size_t queued;
    } cases[] = {{thv::ItemRef(new thv::CMoneyItem(5)), 0u}, {thv::BuildEquipmentItem(sword, nullptr), 1u}};
    for (const auto& t : cases) {
        thv::CPlayerChar& c = Enter(1);
        // The requests of the first case are not taken out of the queue, so the difference is
        // compared and not the size.
        const std::size_t before = player.CountQueuedRequests();
        ASSERT_TRUE(c.TakeItem(t.item, 1, false)); // to the depot: the bag has no slots here
        EXPECT_EQ(player.CountQueuedRequests() - before, t.queued);
        scene.RemoveEntity(c.GetId());
        pc = nullptr;
    }
}

TEST_F(PlayerTest, APickupTargetThatGoesBeforeTheNextFrameIsForgotten)
{
    thv::CPlayerChar& c = Enter(1);
    auto* treasure = new thv::CTreasure(thv::ItemRef(new thv::CMoneyItem(3)), 0, -1, thv::MapItemOptionsRef());
    treasure->Place(D3DXVECTOR3(0.2f, 0, 0), D3DXVECTOR3(0, 0, 1));
    scene.AddTreasure(thv::ActorRef(treasure));
    PassLock();
    Frame(0x40);
    ASSERT_EQ(c.GetPickupTarget(), treasure);
    scene.RemoveAllTreasures(); // destroyed: the scene held the only handle
    // The target reads as null as soon as the treasure is gone, so the character neither keeps it
    // alive nor holds a stale pointer. The frame below then has nothing to take.
    EXPECT_EQ(c.GetPickupTarget(), nullptr);
    Frame(0x40);
    EXPECT_EQ(hero->GetMoney(), 0u);
}

} // namespace
