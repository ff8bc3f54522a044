// The map library: identity, plates, effects, groups, suspension, map change and the hooks into
// characters by id.
#include <gtest/gtest.h>

#include <stdexcept>

#include "framework/app/frame_timer.h"
#include "framework/app/task.h"
#include "framework/effect/effect_list.h"

#include "game/player/player.h"
#include "game/script/map_hooks.h"
#include "game/script/map_library.h"
#include "game/world/map/scene_commands.h"
#include "game/world/map/script_entity.h"
#include "game/data/attack_tables.h"
#include "game/world/combat/hit.h"
#include "game/world/effects.h"
#include "tests/game/script/libraries/map_lib_test.h"

namespace {

using maplibtest::MapLibTest;

// A character that keeps its death script and leader, as enemies do.
class Hooked : public charlibtest::Character {
public:
    // Group -2 is the one the name 'enemy' stands for.
    Hooked() : Character(-2) {}
    void SetDeathScript(const std::string& text) override { script = text; }
    std::string GetDeathScript() override { return script; }
    void SetLeader(const thv::WorldObjectEntry& link) override { leader = link; }
    thv::WorldObjectEntry GetLeader() override { return leader; }
    std::string script;
    thv::WorldObjectEntry leader;
};

TEST_F(MapLibTest, IdentityAndLocalNamesPrintTheBytesUnsigned)
{
    ASSERT_EQ(Run("a = map.get_localvar_name('door')\n"
                  "x, y, z = map.getinfo()\n"
                  "s = map.isserialize()\n"
                  "t = map.gettype()"),
              0);
    EXPECT_EQ(Text("a"), "door_3_1_0");
    EXPECT_EQ(Number("x"), 3);
    EXPECT_EQ(Number("y"), 1);
    EXPECT_EQ(Number("z"), 0);
    EXPECT_EQ(Text("s"), "true");
    EXPECT_EQ(Text("t"), "unknown");
    // Above 127, so a signed byte would print as -56 in the name.
    record.area = 200;
    const std::string longName(100, 'n');
    ASSERT_EQ(Run("a = map.get_localvar_name('" + longName + "')"), 0);
    EXPECT_EQ(Text("a"), longName + "_200_1_0") << "long names are never cut";
    // With area 0xFF the map is no longer one to be serialized; with area 3 it was.
    record.area = 0xFF;
    ASSERT_EQ(Run("s = map.isserialize()"), 0);
    EXPECT_EQ(Text("s"), "false");
    EXPECT_EQ(Error("map.get_localvar_name(3)"), "Failedl:get_localvar_name 1");
}

TEST_F(MapLibTest, EffectArgumentFormsAndTheirErrorPositions)
{
    // The scene takes a finished effect of the number from the pool when there is one: these
    // are held here to see what the library made of them.
    bren::GetEffectPool().Clear();
    std::vector<bren::EffectRef> pooled;
    for (std::uint32_t number = 11; number <= 15; ++number) {
        // One effect per number, put in the pool at once, so that each script call takes the one
        // with its number and pooled[i] is the very object the library set up.
        pooled.push_back(thv::SpawnEffectAt(number, {}, nullptr, {0, 0, 0}, {0, 0, 1}, 1.0f, &scene));
        bren::GetEffectPool().Put(pooled.back());
    }
    // The number of arguments decides the form: four give the position only, five add a scale,
    // seven add a direction, and addEffectTR's eight have both. Six fit none of these, so 'x' and
    // 'y' are ignored without an error and the defaults, direction (0, 0, 1) and scale 1, hold.
    ASSERT_EQ(Run("map.addEffect(11, 1, 2, 3)\n"
                  "map.addEffect(12, 1, 2, 3, 2.5)\n"
                  "map.addEffect(13, 1, 2, 3, 'x', 'y')\n"
                  "map.addEffect(14, 1, 2, 3, 1, 0, 0)\n"
                  "map.addEffectTR(15, 1, 2, 3, 0, 1, 0, 4)"),
              0);
    const auto& made = scene.GetSpawnedEffects();
    ASSERT_EQ(made.size(), 5u);
    const struct {
        std::uint32_t number;
        D3DXVECTOR3 direction;
        float scale;
    } expected[] = {{11, {0, 0, 1}, 1.0f}, {12, {0, 0, 1}, 2.5f}, {13, {0, 0, 1}, 1.0f},
                    {14, {1, 0, 0}, 1.0f}, {15, {0, 1, 0}, 4.0f}};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(made[i].number, expected[i].number);
        EXPECT_EQ(made[i].position, D3DXVECTOR3(1, 2, 3));
        EXPECT_EQ(made[i].direction, expected[i].direction) << i;
        EXPECT_FLOAT_EQ(made[i].scale, expected[i].scale) << i;
        // Only addEffectTR's effect makes its hits through the scene, as a map's trap does.
        EXPECT_EQ(static_cast<thv::CEffectInstance&>(*pooled[i]).sceneHits, i == 4) << i;
    }
    EXPECT_EQ(bren::GetEffectPool().GetCount(), 0u) << "every one was taken";
    // With exactly five arguments the fifth is the scale and must be a number. The name in the
    // error is the shared reader's, whichever function was called.
    EXPECT_EQ(Error("map.addEffect(1, 1, 2, 3, 'big')"), "Failedl:addEffectCommon 5");
    // The wrong value is the third argument, but the position is read as one vector starting at 2.
    EXPECT_EQ(Error("map.addManagedEffect(1, 1, 'y', 3)"), "Failedl:addEffectCommon 2");
    EXPECT_EQ(Error("map.addEffectTL(1, 1, 2, 3, 1, 0, 0, 'n')"), "Failedl:addEffectCommon 8");
    EXPECT_EQ(Error("map.addEffect('one', 1, 2, 3)"), "Failedl:addEffectCommon 1");
}

TEST_F(MapLibTest, PlatesByKindName)
{
    ASSERT_EQ(Run("map.addplate('enemy', 1, 0, 1)\nmap.addplate('item', 2, 0, 2)\nmap.addplate('enemy', 3, 0, 3)"), 0);
    EXPECT_EQ(scene.GetPlates().size(), 3u);
    // Removes both enemy plates in one call; the item plate at (2, 0, 2) is the one left.
    ASSERT_EQ(Run("map.deleteplate('enemy')"), 0);
    ASSERT_EQ(scene.GetPlates().size(), 1u);
    EXPECT_EQ(scene.GetPlates().begin()->second->GetPosition(), D3DXVECTOR3(2, 0, 2));
    EXPECT_EQ(Error("map.addplate('item', 1, nil, 2)"), "Failedl:addplate 2");
}

TEST_F(MapLibTest, CountGroupCountsPartnersWithThePlayerAndExcludesTheRadius)
{
    Add(D3DXVECTOR3(0, 0, 0), 1);
    Add(D3DXVECTOR3(3, 0, 0), 1);
    Add(D3DXVECTOR3(1, 0, 0), -2);
    Add(D3DXVECTOR3(2, 0, 0), 2);
    // Characters of group 1 answer to both player and partner, so there are 2 partners. An unknown
    // name such as boss counts 0 and is no error. The last two calls measure from the origin, with
    // one character exactly 3 away.
    ASSERT_EQ(Run("p = map.countGroup('partner')\n"
                  "e = map.countGroup('enemy')\n"
                  "u = map.countGroup('boss')\n"
                  "r = map.countGroup('player', 0, 0, 0, 3)\n"
                  "r2 = map.countGroup('player', 0, 0, 0, 3.01)"),
              0);
    EXPECT_EQ(Number("p"), 2);
    EXPECT_EQ(Number("e"), 1);
    EXPECT_EQ(Number("u"), 0);
    EXPECT_EQ(Number("r"), 1) << "a character exactly on the radius is not counted";
    EXPECT_EQ(Number("r2"), 2);
    EXPECT_EQ(Error("map.countGroup('npc', 0, 0, 0, 'far')"), "Failedl:countGroup 5");
}

TEST_F(MapLibTest, SuspensionByPlayerAndByEntityLastsUntilResume)
{
    thv::CPlayer player;
    SetPointer("g_player", &player);
    ASSERT_EQ(Run("a = map.issuspended()\nmap.suspend(g_player)\nb = map.issuspended()"), 0);
    EXPECT_EQ(Text("a"), "false");
    EXPECT_EQ(Text("b"), "true");
    EXPECT_FALSE(scene.StepSuspension()) << "the scene's passes are skipped";
    EXPECT_TRUE(scene.IsSuspended());
    ASSERT_EQ(Run("map.resume()\nc = map.issuspended()"), 0);
    EXPECT_EQ(Text("c"), "false");
    // A script suspender ends with its script.
    ASSERT_EQ(Run("map.suspend(g_player, 'return false')"), 0);
    EXPECT_TRUE(scene.IsSuspended());
    // The step that runs the script to its end returns true and lifts the hold; while a hold
    // lasts, StepSuspension returns false.
    EXPECT_TRUE(scene.StepSuspension());
    EXPECT_FALSE(scene.IsSuspended());
    EXPECT_EQ(Error("map.suspend('me')"), "Failedl:suspend 1");
}

TEST_F(MapLibTest, SuspendRefusesPointersThatAreNoPlayerOrEntity)
{
    thv::CPlayer player;
    SetPointer("g_player", &player);
    std::int32_t stray[64] = {};
    SetPointer("stray", stray);
    EXPECT_EQ(Error("map.suspend(stray, 'return true')"), "Failedl:suspend 1");
    // The second argument has to be a script text, so a pointer there is refused even when the
    // player before it is right.
    EXPECT_EQ(Error("map.suspend(g_player, stray)"), "Failedl:suspend 2");
    EXPECT_FALSE(scene.IsSuspended());
}

// An entity's event script that holds the map with the player alone, waits and resumes it: the
// hold keeps that script running (it is the only one left that can resume the map).
TEST_F(MapLibTest, AnEntityScriptHoldingTheMapAloneGoesOnAndResumesIt)
{
    thv::CPlayer player;
    thv::EntityDefRef def(new thv::CEntityDef());
    def->script.SetSourceText("map.suspend(g_player)\n"
                              "held = map.issuspended()\n"
                              "sys.wait(sys.timer_f(2))\n"
                              "map.resume()\n"
                              "done = true");
    thv::ScriptEntityRef door = map->AddEntity(4, def, "test.etml", D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1),
                                               D3DXVECTOR3(1, 1, 1));
    door->SetScene(&scene);
    // The entity's script runs in its own state, so g_player must be set there; the fixture's
    // state is a different one.
    bren::CScriptState& own = door->GetScriptState(nullptr);
    SetPointerIn(own, "g_player", &player);
    // Runs as far as sys.wait, which is why the map is already suspended when the call returns.
    door->RunScriptFor(nullptr);
    ASSERT_TRUE(scene.IsSuspended());
    // At most 10 frames, so that a hold that is never released fails the test and does not hang
    // it. The step in which the script resumes the map still returns false; only IsSuspended tells
    // that the hold is over.
    int frames = 0;
    for (; frames < 10 && scene.IsSuspended(); ++frames)
        EXPECT_FALSE(scene.StepSuspension());
    EXPECT_FALSE(scene.IsSuspended()) << "the door's script resumed the map";
    EXPECT_EQ(frames, 3);
    lua_getglobal(own.GetState(), "done");
    EXPECT_TRUE(lua_toboolean(own.GetState(), -1));
    lua_settop(own.GetState(), 0);

    // A caller that is no entity of the map (here the test's own state) holds nothing running.
    SetPointer("g_player", &player);
    ASSERT_EQ(Run("map.suspend(g_player)"), 0);
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(scene.StepSuspension());
    EXPECT_TRUE(scene.IsSuspended()) << "held until resume";
    ASSERT_EQ(Run("map.resume()"), 0);
}

// A hold's own script has the player script run's libraries beside sprite, char and msg, so it
// can wait: the hold lasts while the script waits and ends with it.
TEST_F(MapLibTest, AHoldScriptWaitsAndTheHoldEndsWithIt)
{
    thv::CPlayer player;
    SetPointer("g_player", &player);
    ASSERT_EQ(Run("map.suspend(g_player, 'sys.wait(sys.timer_f(2))')"), 0);
    int frames = 0;
    for (; frames < 10 && scene.IsSuspended(); ++frames)
        scene.StepSuspension();
    EXPECT_EQ(frames, 4) << "three steps of waiting, then the idle script ends the hold";
    EXPECT_FALSE(scene.IsSuspended());
    // The order of the libraries is compared as well as their names.
    const std::vector<std::string> libraries(thv::GetHostLibraries(thv::ScriptHost::MapSuspend).begin(),
                                             thv::GetHostLibraries(thv::ScriptHost::MapSuspend).end());
    EXPECT_EQ(libraries, (std::vector<std::string>{"sys", "map", "player", "var", "sprite", "char", "msg"}));
}

TEST_F(MapLibTest, MapChangePostsTheCommandWithItsDefaults)
{
    int player = 0;
    SetPointer("g_player", &player);
    // The point may be a number and is kept as text, '3'. Without the last two arguments the fade
    // is black and keep is false.
    ASSERT_EQ(Run("map.mapChange(g_player, '02_field.mpml', 3)"), 0);
    // Posts the same kind of command as mapChange, only marked as an event, which is also why its
    // errors carry the name mapChange.
    ASSERT_EQ(Run("map.toEvent(g_player, '01_town.mpml', 'x10', 'white', true)"), 0);
    std::vector<thv::CMapChangeCommand*> posted;
    // The scene may hold other commands, so only map changes are picked out; the pointers are
    // borrowed from its list.
    for (const auto& command : scene.GetCommands())
        if (auto* change = dynamic_cast<thv::CMapChangeCommand*>(command.get()))
            posted.push_back(change);
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0]->GetMapName(), "02_field.mpml");
    EXPECT_EQ(posted[0]->GetPoint(), "3");
    EXPECT_EQ(posted[0]->GetFade(), "black");
    EXPECT_FALSE(posted[0]->GetKeep());
    EXPECT_FALSE(posted[0]->IsEvent());
    EXPECT_EQ(posted[1]->GetPoint(), "x10");
    EXPECT_EQ(posted[1]->GetFade(), "white");
    EXPECT_TRUE(posted[1]->GetKeep());
    EXPECT_TRUE(posted[1]->IsEvent());
    EXPECT_EQ(Error("map.toEvent(g_player, '01_town.mpml', {})"), "Failedl:mapChange 3");
    // Keep has to be a boolean; the number 1 is not taken for true.
    EXPECT_EQ(Error("map.mapChange(g_player, '01_town.mpml', 1, 'black', 1)"), "Failedl:mapChange 5");
}

TEST_F(MapLibTest, CharacterHooksById)
{
    Hooked* a = charharness::AddCharacter<Hooked>(scene, D3DXVECTOR3(0, 0, 0));
    Hooked* b = charharness::AddCharacter<Hooked>(scene, D3DXVECTOR3(1, 0, 0));
    // An id that is not in the scene is no error: setLeader leaves b with an empty leader, and
    // setDeadScript does nothing.
    ASSERT_EQ(Run("map.setDeadScript(" + Id(a) + ", 'dead.lua')\n"
                  "map.setLeader(" + Id(a) + ", " + Id(b) + ")\n"
                  "map.setLeader(" + Id(b) + ", 99999)\n"
                  "map.setDeadScript(99999, 'x')\n"
                  "map.setLifeCB(" + Id(a) + ", 0.5, 'return 1')\n"
                  "map.setLifeCB(" + Id(b) + ", 0, 'return 1')"),
              0);
    EXPECT_EQ(a->GetDeathScript(), "dead.lua");
    EXPECT_EQ(a->GetLeader().get(), static_cast<thv::CWorldObject*>(b));
    EXPECT_TRUE(b->GetLeader().empty());
    // Only the life callback is an action; the death script and the leader are plain values on the
    // character.
    ASSERT_EQ(a->GetActionList().GetRunning().size(), 1u);
    // Ratio 0.5 of 100 hit points: not at 60, once at 50, never again.
    thv::CParamSlot& hp = a->GetParamBlock().GetSlot(thv::kStatHp);
    hp.base = 100;
    hp.current = 100;
    a->GetActionList().Update();
    hp.current = 60;
    a->GetActionList().Update();
    EXPECT_EQ(a->GetActionList().GetRunning().size(), 1u);
    hp.current = 50;
    // The threshold is 0.5 x 100 = 50 and counts as reached at exactly 50. Two updates run before
    // the check, so it does not matter in which of them the finished callback is dropped.
    a->GetActionList().Update();
    a->GetActionList().Update();
    EXPECT_TRUE(a->GetActionList().GetRunning().empty()) << "the callback ran and was dropped";
    // Ratio 0 waits for 0 hit points; killAction drops it by kind.
    thv::CParamSlot& bhp = b->GetParamBlock().GetSlot(thv::kStatHp);
    bhp.base = 100;
    bhp.current = 100;
    b->GetActionList().Update();
    // One hit point is still above 0, so the callback goes on waiting and is there for killAction
    // to remove.
    bhp.current = 1;
    b->GetActionList().Update();
    EXPECT_EQ(b->GetActionList().GetRunning().size(), 1u);
    ASSERT_EQ(Run("map.killAction(" + Id(b) + ", 10000)"), 0);
    EXPECT_TRUE(b->GetActionList().GetRunning().empty());
    EXPECT_EQ(Error("map.setLifeCB(1, 'half', 'x')"), "Failedl:setLifeCB 2");
    // Ratio 0 fires at 0 hit points, once.
    Hooked* c = charharness::AddCharacter<Hooked>(scene, D3DXVECTOR3(2, 0, 0));
    ASSERT_EQ(Run("map.setLifeCB(" + Id(c) + ", 0, 'return 1')"), 0);
    thv::CParamSlot& chp = c->GetParamBlock().GetSlot(thv::kStatHp);
    chp.base = 100;
    chp.current = 100;
    c->GetActionList().Update();
    chp.current = 0;
    c->GetActionList().Update();
    c->GetActionList().Update();
    EXPECT_TRUE(c->GetActionList().GetRunning().empty());
}

TEST_F(MapLibTest, AComboCallbackFiresAtItsCount)
{
    charlibtest::Character* a = Add(D3DXVECTOR3(0, 0, 0), -2);
    ASSERT_EQ(Run("map.setComboCB(" + Id(a) + ", 10, 'return 1')"), 0);
    // One short of the count, so the callback stays; at 10 it fires and leaves the list.
    a->GetDamageHandler().reactionHits = 9;
    a->GetActionList().Update();
    EXPECT_EQ(a->GetActionList().GetRunning().size(), 1u);
    a->GetDamageHandler().reactionHits = 10;
    a->GetActionList().Update();
    a->GetActionList().Update();
    EXPECT_TRUE(a->GetActionList().GetRunning().empty());
}

TEST_F(MapLibTest, TickableAndUnknownSpawns)
{
    // The flag set from the script is the scene's own active state.
    ASSERT_EQ(Run("map.settickable(false)"), 0);
    EXPECT_FALSE(scene.IsActive());
    ASSERT_EQ(Run("map.settickable(true)"), 0);
    EXPECT_TRUE(scene.IsActive());
    // An arena definition that does not resolve makes no fighters and no results.
    ASSERT_EQ(Run("n = select('#', map.setupduel('nowhere', 0))"), 0);
    EXPECT_EQ(Number("n"), 0);
    // g_entity was not set in this test. The nil among the arguments is not what gets reported
    // here, nor in addPopPoint.
    EXPECT_EQ(Error("map.addBreakable(1, nil, 1, 2, 3)"), "Failedg:addBreakable g_entity");
    EXPECT_EQ(Error("map.addEnemy(1, 2)"), "Failedg:addEnemy g_entity");
    EXPECT_EQ(Error("map.addPopPoint(1, 2, nil, 30)"), "Failedg:addPopPoint g_entity");
    // A wrong first argument is reported ahead of the missing g_entity.
    EXPECT_EQ(Error("map.addEnemy('x', 2)"), "Failedl:addEnemy 1");
}

TEST_F(MapLibTest, ADamageFloorIsABoxAroundTheEntitysGroundPosition)
{
    // The attack table is global: the record has to be there before the script names it, and it is
    // erased at the end so that no other test meets it.
    thv::g_attackHits["trap"]["spikes"][0] = thv::CAttackHitRecord();
    charlibtest::Character* floor = Add(D3DXVECTOR3(1, 0, 2));
    SetPointer("g_entity", static_cast<thv::CWorldObject*>(floor));
    ASSERT_EQ(Run("map.addDamageFloorHit('spikes', 4, 1, 4)\nmap.addDamageFloorHit('spikes')"), 0);
    ASSERT_EQ(scene.GetHits().size(), 2u);
    const auto* box = dynamic_cast<const thv::CBoxVolume*>(scene.GetHits()[0]->shape.get());
    ASSERT_NE(box, nullptr);
    // The box is centred on the entity in all three axes. From (1, 0, 2) half of the size (4, 1,
    // 4) is taken off, which gives (-1, -0.5, 0).
    EXPECT_EQ(box->minimum, D3DXVECTOR3(-1, -0.5f, 0));
    EXPECT_EQ(box->size, D3DXVECTOR3(4, 1, 4));
    const auto* sized = dynamic_cast<const thv::CBoxVolume*>(scene.GetHits()[1]->shape.get());
    ASSERT_NE(sized, nullptr);
    const float d = 2.0f * floor->GetRadius();
    EXPECT_EQ(sized->size, D3DXVECTOR3(d, d, d)) << "without a size: the entity's extent";
    // The size is one vector starting at argument 2, so the bad third argument is reported as 2.
    EXPECT_EQ(Error("map.addDamageFloorHit('spikes', 4, 'x', 4)"), "Failedl:addDamageFloorHit 2");
    thv::g_attackHits["trap"].erase("spikes");
}

// The owner of the scene whose listed task carries the frame timer setfps sets.
class TimedOwner : public thv::CSceneTask {
public:
    const thv::CViewerList& GetViewers() override { return viewers; }
    // The interface demands it, but the scene is not stepped here; a call would end the test at
    // once.
    bren::CEffectView& GetEffectView() override { throw std::logic_error("not stepped"); }
    bren::ITask* GetListedTask() override { return &task; }
    // Must stay declared before task, which is built from it: members are initialized in the order
    // of their declaration.
    bren::ref_object<bren::CFrameTimer> timer{new bren::CFrameTimer(60)};
    bren::CTask task{timer};
    thv::CViewerList viewers;
};

TEST_F(MapLibTest, SetFpsTakesOneRateAndMinusOneOrAnythingElseFor30)
{
    TimedOwner owner;
    // The scene is given the address of a local, so it has to be cleared again before the test
    // returns.
    scene.SetOwner(&owner);
    // The calls share one timer and run in this order. The 20 between the cases for 30 makes each
    // of those a real change and not a rate left over from the call before.
    const std::pair<const char*, DWORD> cases[] = {
        {"map.setfps(15)", 15}, {"map.setfps(-1)", 30}, {"map.setfps(20)", 20},
        {"map.setfps()", 30},   {"map.setfps(20)", 20}, {"map.setfps(12, 5)", 30},
    };
    for (const auto& [call, fps] : cases) {
        ASSERT_EQ(Run(call), 0) << call;
        EXPECT_EQ(owner.timer->GetFps(), fps) << call;
    }
    EXPECT_EQ(Error("map.setfps('x')"), "Failedl:setfps 1");
    scene.SetOwner(nullptr);
}

TEST_F(MapLibTest, ATrapHitTurnsToItsDirectionOnlyWithSevenArguments)
{
    thv::CAttackHitRecord arrow;
    arrow.volumeStart = D3DXVECTOR3(0, 0, 0);
    arrow.volumeEnd = D3DXVECTOR3(0, 0, 2); // two ahead
    thv::g_attackHits["trap"]["arrow"][0] = arrow;
    // Four, six and seven arguments. The six hold an incomplete direction, which is ignored
    // without an error.
    ASSERT_EQ(Run("map.addTrapHit('arrow', 1, 0, 1)\n"
                  "map.addTrapHit('arrow', 1, 0, 1, 1, 0)\n"
                  "map.addTrapHit('arrow', 1, 0, 1, 1, 0, 0)"),
              0);
    ASSERT_EQ(scene.GetHits().size(), 3u);
    // The arrow starts at (1, 0, 1) and reaches two ahead: along z to (1, 0, 3) when not turned,
    // and along x to (3, 0, 1) with the direction (1, 0, 0).
    const D3DXVECTOR3 ends[] = {{1, 0, 3}, {1, 0, 3}, {3, 0, 1}};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto* segment = dynamic_cast<const thv::CSegmentVolume*>(scene.GetHits()[i]->shape.get());
        ASSERT_NE(segment, nullptr);
        // Compared with a tolerance, because the turned end is a computed float.
        EXPECT_NEAR(segment->localB.x, ends[i].x, 1e-4f) << i;
        EXPECT_NEAR(segment->localB.z, ends[i].z, 1e-4f) << i;
    }
    // 'x' is the sixth argument, but the direction is read as one vector that starts at 5.
    EXPECT_EQ(Error("map.addTrapHit('arrow', 1, 0, 1, 1, 'x', 0)"), "Failedl:addTrapHit 5");
    thv::g_attackHits["trap"].erase("arrow");
}

TEST(MapLibraryWords, GroupsAndTypes)
{
    EXPECT_EQ(thv::GroupIdFromName("player"), 1);
    // The same id as player, so a count of either takes in both.
    EXPECT_EQ(thv::GroupIdFromName("partner"), 1);
    EXPECT_EQ(thv::GroupIdFromName("npc"), 2);
    EXPECT_EQ(thv::GroupIdFromName("enemy"), -2);
    // Names are matched with their case; a capital letter makes the group unknown.
    EXPECT_EQ(thv::GroupIdFromName("Enemy"), thv::kUnknownGroup);
    EXPECT_STREQ(thv::MapTypeName(0), "normal");
    EXPECT_STREQ(thv::MapTypeName(1), "battle");
    // A type number without a name of its own gives a word, not a null pointer.
    EXPECT_STREQ(thv::MapTypeName(7), "unknown");
}

} // namespace
