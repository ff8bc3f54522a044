/*
 * Checks that pointers a host publishes as Lua globals are handed back only while the global still
 * holds what the host set. SetContextGlobal publishes a pointer, scripts then run against the same
 * state, and the two readers either return that pointer or null. GetScriptGlobal also logs a
 * failure under the caller's name, while PeekLightGlobal stays silent.
 */
#include <gtest/gtest.h>

#include "framework/script/lua_state.h"
#include "script_test_support.h"

using namespace bren;

namespace {

// A host sets g_task and g_sprite; a script that writes either must not make a reader take it.
TEST(ContextGlobals, ReadersAnswerAGlobalOnlyWhileItHoldsTheHostsCopy)
{
    CLuaState lua;
    lua_State* L = lua.GetState();
    luaL_openlibs(L);
    int task = 0, sprite = 0;
    SetContextGlobal(L, "g_task", &task);
    SetContextGlobal(L, "g_sprite", &sprite);
    {
        thvtest::ScriptLogCapture log;
        EXPECT_EQ(GetScriptGlobal(L, "g_task", "escmode"), &task);
        EXPECT_EQ(PeekLightGlobal(L, "g_sprite"), &sprite);
        ASSERT_EQ(luaL_dostring(L, "assert(type(g_task) == 'userdata' and g_task ~= g_sprite)"), 0)
            << "scripts still read them as light userdata";
        EXPECT_EQ(log.Text(), "");
    }
    // The scripts swap in another host pointer, nil, a number, and nil behind an __index that
    // raises an error. In the last case the reader must not run the metamethod.
    struct Case {
        const char* script;
    } cases[] = {{"g_task = g_sprite"}, {"g_task = nil"}, {"g_task = 7"},
                 {"setmetatable(_G, {__index = function() error('x') end}); g_task = nil"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // Undoes the previous script's write, so each case starts from a valid global.
        SetContextGlobal(L, "g_task", &task);
        ASSERT_EQ(luaL_dostring(L, c.script), 0);
        thvtest::ScriptLogCapture log;
        const int top = lua.GetTop();
        EXPECT_EQ(GetScriptGlobal(L, "g_task", "escmode"), nullptr);
        EXPECT_EQ(PeekLightGlobal(L, "g_task"), nullptr);
        // Failed reads must leave the Lua stack balanced too.
        EXPECT_EQ(lua.GetTop(), top);
        EXPECT_EQ(log.Text(), "Failedg:escmode g_task\n");
        EXPECT_EQ(PeekLightGlobal(L, "g_sprite"), &sprite) << "the others stand";
    }
    // Put back as the host set it, the global is trusted again.
    ASSERT_EQ(luaL_dostring(L, "setmetatable(_G, nil)"), 0);
    lua_pushlightuserdata(L, &task);
    lua_setfield(L, LUA_GLOBALSINDEX, "g_task");
    EXPECT_EQ(PeekLightGlobal(L, "g_task"), &task);
}

TEST(ContextGlobals, AGlobalNoHostSetIsNeverTrustedAndAClearedOneIsNil)
{
    CLuaState lua;
    lua_State* L = lua.GetState();
    luaL_openlibs(L);
    int entity = 0;
    // newproxy makes a full userdata, which scripts also see as type 'userdata', so the type name
    // alone cannot tell it from a light one.
    ASSERT_EQ(luaL_dostring(L, "g_entity = newproxy()"), 0);
    lua_pushlightuserdata(L, &entity);
    lua_setfield(L, LUA_GLOBALSINDEX, "g_map");
    thvtest::ScriptLogCapture log;
    EXPECT_EQ(GetScriptGlobal(L, "g_entity", "setTrigger"), nullptr);
    EXPECT_EQ(GetScriptGlobal(L, "g_map", "setTrigger"), nullptr) << "set without the host's copy";
    SetContextGlobal(L, "g_entity", &entity);
    ClearContextGlobal(L, "g_entity");
    ASSERT_EQ(luaL_dostring(L, "assert(g_entity == nil)"), 0);
    // Clearing drops the host's copy along with the global, so even the same pointer put back by
    // hand is refused.
    lua_pushlightuserdata(L, &entity);
    lua_setfield(L, LUA_GLOBALSINDEX, "g_entity");
    EXPECT_EQ(PeekLightGlobal(L, "g_entity"), nullptr);
    EXPECT_EQ(log.Text(), "Failedg:setTrigger g_entity\nFailedg:setTrigger g_map\n");
}

} // namespace
