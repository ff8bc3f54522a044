// A binding's error in a town event: a Lua error at the binding with the binding's message, which
// the script's pcall catches; uncaught, it ends that event's run only, with the message logged.
#include <gtest/gtest.h>

#include <string>

#include <lua.hpp>

#include "framework/script/script_state.h"
#include "game/script/script_hosts.h"
#include "game/world/map/map.h"
#include "game/world/map/scene.h"
#include "game/world/map/script_entity.h"
#include "tests/framework/script/script_test_support.h"
#include "tests/support/map_fixture/map_fixture.h"

namespace {

TEST(BindingErrorsInMapTest, EveryLibrarysErrorIsCaughtByPcallOrEndsOnlyThatRun)
{
    thvtest::MapFixture fx;
    ASSERT_TRUE(fx.Started()) << fx.Log();
    thv::CScene& scene = fx.Enter("01_town.mpml");
    ASSERT_EQ(scene.GetMap()->GetEntities().count(303), 1u) << "the market door";
    thv::CScriptEntity& door = *scene.GetMap()->GetEntities().at(303);

    // One binding of each library with arguments of the wrong type, in the door's event state
    // (its own libraries, and those of the other hosts opened beside them). Caught: pcall answers
    // the binding's message. A library whose object this host does not give logs its global's
    // line and answers nothing. Uncaught: the run ends, logged, and the next run goes on.
    const struct {
        const char* call;
        const char* error; // "" when the call only logs the missing global
        const char* line;  // what the uncaught call logs
    } cases[] = {
        {"sys.itemname('x')", "Failedl:itemname 1", "Failed Script:Failedl:itemname 1"},
        {"vec3.normalize('x')", "Failedl:vec3_normalize 1", "Failed Script:Failedl:vec3_normalize 1"},
        {"var.set(1, 2)", "", "Failedg:set g_player"},
        {"sprite.load(1)", "", "Failedg:load g_sprite"},
        {"bust.emotion(1)", "", "Failedg:emotion g_player"},
        {"camera.shake('a', 'b')", "", "Failedg:shake g_camera"},
        {"char.getid({})", "Failedl:getid 1", "Failed Script:Failedl:getid 1"},
        {"entity.setpos(1, 2)", "Failedl:setpos 2", "Failed Script:Failedl:setpos 2"},
        {"hit.animation({})", "Failedl:animation 1", "Failed Script:Failedl:animation 1"},
        {"map.addEffect(1)", "Failedl:addEffectCommon 2", "Failed Script:Failedl:addEffectCommon 2"},
        {"msg.say(1)", "", "Failedg:say g_player"},
        {"player.getPlayer({})", "Failedl:getPlayer 1", "Failed Script:Failedl:getPlayer 1"},
        {"ai.suspend({})", "Failedl:suspend 1", "Failed Script:Failedl:suspend 1"},
        {"task.escmode(1)", "", "Failedg:escmode g_task"},
        {"act.effect('x')", "", "Failedg:effect g_act"},
    };
    for (const auto& c : cases) {
        bren::ref_object<bren::CScriptState> state = door.CreateScriptState();
        for (const char* more : {"hit", "task", "act"})
            thv::FindLibraryRegistrar(more)(*state);
        thvtest::ScriptLogCapture log;
        bren::CScriptChunk caught;
        caught.SetSourceText(std::string("local ok, e = pcall(function() ") + c.call + " end) after = e or 'none'");
        EXPECT_EQ(state->Run(caught), 0) << c.call;
        lua_getglobal(state->GetState(), "after");
        EXPECT_STREQ(lua_tostring(state->GetState(), -1), *c.error ? c.error : "none") << c.call;
        lua_pop(state->GetState(), 1);
        EXPECT_EQ(log.Text(), *c.error ? std::string() : std::string(c.line) + "\n") << c.call;

        bren::ref_object<bren::CScriptState> next = door.CreateScriptState();
        for (const char* more : {"hit", "task", "act"})
            thv::FindLibraryRegistrar(more)(*next);
        bren::CScriptChunk uncaught;
        uncaught.SetSourceText(c.call);
        EXPECT_EQ(next->Run(uncaught), *c.error ? LUA_ERRRUN : 0) << c.call;
        EXPECT_TRUE(next->IsIdle()) << c.call;
        EXPECT_NE(log.Text().find(std::string(c.line) + "\n"), std::string::npos) << c.call << ": " << log.Text();
    }

    // The door's own event, run by the entity as a visit runs it: the error ends that run only,
    // and the town goes on.
    thvtest::ScriptLogCapture log;
    door.GetDefinition()->script.SetSourceText("entity.setpos(1, 2) sys.log('never')");
    door.RunScriptFor(nullptr);
    EXPECT_EQ(log.Text(), "Failed Script:Failedl:setpos 2\n");
    EXPECT_TRUE(door.GetScriptState(nullptr).IsIdle());
    fx.Step(2);
}

} // namespace
