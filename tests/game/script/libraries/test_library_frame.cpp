// What the libraries share: registration, the argument and global errors, integer reading,
// wait ids, and the script state's table routines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <lua.hpp>

#include "framework/script/lua_state.h"
#include "game/script/script_hosts.h"
#include "tests/game/script/libraries/char_lib_test.h"

namespace {

using charlibtest::CharLibTest;

// Counts what a host registers and checks the reading, error and waiting rules the libraries have
// in common. CountFunctions looks a library up by its global name and leaves the stack as it found
// it, so one state can be asked several times. The CharLibTest cases run scripts on the fixture's
// state and step it with Frame, while the table cases work on a bare CLuaState and watch its stack
// depth.
int CountFunctions(lua_State* L, const char* library)
{
    lua_getglobal(L, library);
    int n = 0;
    // A library that was not opened is nil here and counts as 0 functions instead of raising an
    // error.
    if (lua_istable(L, -1)) {
        lua_pushnil(L);
        while (lua_next(L, -2) != 0) {
            n += lua_isfunction(L, -1) ? 1 : 0;
            // Takes off the value but leaves the key, which lua_next needs to find the following
            // entry.
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
    return n;
}

TEST(LibraryFrameTest, TheHostsOpenTheLibrariesWithAllTheirFunctions)
{
    bren::CScriptState hitState;
    thv::OpenHostLibraries(hitState, thv::ScriptHost::HitReaction);
    EXPECT_EQ(CountFunctions(hitState.GetState(), "char"), 33);
    EXPECT_EQ(CountFunctions(hitState.GetState(), "hit"), 2);
    bren::CScriptState trapState;
    thv::OpenHostLibraries(trapState, thv::ScriptHost::TrapHit);
    EXPECT_EQ(CountFunctions(trapState.GetState(), "hit"), 2);
    lua_getglobal(trapState.GetState(), "char");
    EXPECT_TRUE(lua_isnil(trapState.GetState(), -1)) << "a trap's hit test has no char library";
    bren::CScriptState eventState;
    thv::OpenHostLibraries(eventState, thv::ScriptHost::EntityEvent);
    EXPECT_EQ(CountFunctions(eventState.GetState(), "camera"), 16);
    EXPECT_EQ(CountFunctions(eventState.GetState(), "ai"), 16);
    EXPECT_EQ(CountFunctions(eventState.GetState(), "bust"), 8);
    for (const char* name : {"char", "entity", "hit", "map", "msg", "player", "camera"})
        EXPECT_NE(thv::FindLibraryRegistrar(name), nullptr) << name;
}

TEST_F(CharLibTest, AWrongArgumentEndsTheScriptWithTheFunctionsNameAndPosition)
{
    charlibtest::Character* c = Add({0, 0, 0});
    EXPECT_EQ(Error("char.setpos(" + Id(c) + ", 'a', 0, 0)"), "Failedl:setpos 2");
    // The bad value is the fourth argument, yet the error says 2: the three coordinates are read
    // as one vector, and an error in it carries the position of its first component.
    EXPECT_EQ(Error("char.setpos(" + Id(c) + ", 0, 0, '1')"), "Failedl:setpos 2") << "numbers only, no conversion";
    EXPECT_EQ(Error("char.look(" + Id(c) + ", 1, 0, 1, 'x')"), "Failedl:look 5");
}

TEST_F(CharLibTest, WithoutGMapAFunctionLogsOnceAndTheScriptGoesOn)
{
    charlibtest::Character* c = Add({0, 0, 0});
    SetPointer("g_map", nullptr);
    thvtest::ScriptLogCapture log;
    // Both calls give nil instead of ending the script, which is why Run still returns 0 and after
    // is set. The log's prefix is Failedg for a missing global, against Failedl for a wrong
    // argument.
    ASSERT_EQ(Run("a, b = char.getpos(" + Id(c) + ") r = char.load('villager') after = 1"), 0);
    EXPECT_EQ(log.Text(), "Failedg:getpos g_map\nFailedg:load g_map\n");
    EXPECT_EQ(Text("a"), "nil");
    EXPECT_EQ(Text("r"), "nil");
    EXPECT_EQ(Number("after"), 1);
}

TEST_F(CharLibTest, NumbersReadAsIntegersAreTruncatedTowardZero)
{
    charlibtest::Character* c = Add({0, 0, 0});
    thv::CParamSlot& hp = c->GetParamBlock().GetSlot(thv::kStatHp);
    hp.base = 50;
    ASSERT_EQ(Run("char.sethp(" + Id(c) + ", 2.9)"), 0);
    EXPECT_EQ(hp.current, 2);
    // -2.9 has to become -2; rounding down would give -3 and another weight.
    ASSERT_EQ(Run("char.setpushtype(" + Id(c) + ", -2.9)"), 0);
    EXPECT_EQ(c->GetPushWeight(), 126);
    // An id is truncated too, and extra arguments are ignored.
    ASSERT_EQ(Run("char.sethp(" + Id(c) + ".7, 9, 'more', {})"), 0);
    EXPECT_EQ(hp.current, 9);
}

TEST_F(CharLibTest, WaitIdsCountFromZeroPerStateAndAWaitOnTwoEndsWithTheLater)
{
    charlibtest::Character* c = Add({0, 0, 0});
    // Run returns 1 because the script is left waiting in sys.wait; a script that ran to its end
    // gives 0.
    ASSERT_EQ(Run("a = char.lookF(" + Id(c) + ", 1, 0, 1, 2) b = char.lookF(" + Id(c) +
                  ", 1, 0, 1, 5) sys.wait(a, b) done = 1"),
              1);
    EXPECT_EQ(Number("a"), 0);
    EXPECT_EQ(Number("b"), 1);
    int frames = 0;
    // The limit of 20 keeps a wait that never ends from hanging the test.
    while (state.GetRunState() != bren::CScriptState::Idle && frames < 20) {
        Frame();
        ++frames;
    }
    EXPECT_EQ(Number("done"), 1);
    EXPECT_EQ(frames, 6) << "the five-step turn ends in its sixth step";

    bren::CScriptState other;
    thv::OpenHostLibraries(other, thv::ScriptHost::CharacterCallback);
    // Globals belong to a single state, so the second one needs its own g_map.
    bren::SetContextGlobal(other.GetState(), "g_map", static_cast<thv::CScene*>(&scene));
    bren::CScriptChunk chunk;
    chunk.SetSourceText("first = char.look(" + Id(c) + ", 0, 0, 5)");
    ASSERT_EQ(other.Run(chunk), 0);
    lua_getglobal(other.GetState(), "first");
    EXPECT_EQ(lua_tonumber(other.GetState(), -1), 0) << "every state counts its own ids";
}

// ---- table routines

TEST(TableRoutinesTest, ReadIntArrayParsesDecimalAndHexAndKeepsTheOldValueOfText)
{
    bren::CLuaState lua;
    lua_State* L = lua.GetState();
    luaL_dostring(L, "return {'12', '0x10', 'a'}");
    // Longer than the table on purpose: the result is cut to the 3 entries read, and the 7 in the
    // third place shows that 'a' left the old value there.
    std::vector<std::int32_t> out = {7, 7, 7, 7, 7};
    EXPECT_EQ(lua.ReadIntArray(-1, out), 3);
    EXPECT_EQ(out, (std::vector<std::int32_t>{12, 16, 7}));
    std::vector<std::int32_t> fresh;
    EXPECT_EQ(lua.ReadIntArray(-1, fresh), 3);
    // With no old value to keep, the slot of the unreadable text is 0.
    EXPECT_EQ(fresh, (std::vector<std::int32_t>{12, 16, 0}));
    EXPECT_EQ(lua.GetTop(), 1);
}

TEST(TableRoutinesTest, GlobalArraysStartAtTheFirstIndexAndLeaveTheStackAlone)
{
    bren::CLuaState lua;
    lua_State* L = lua.GetState();
    // A marker below everything that follows: a depth of 1 afterwards shows that the calls neither
    // left a value behind nor took one too many.
    lua_pushnumber(L, 99);
    lua.SetGlobalNumberArray("ids", {5, 7}, 1);
    lua.SetGlobalStringArray("names", {"Mira", "Tomas"}, 1);
    // An empty list still makes a global table, seen below as type table and length 0, not nil.
    lua.SetGlobalNumberArray("none", {}, 1);
    EXPECT_EQ(lua.GetTop(), 1);
    // The check script needs type and tostring from the base library.
    luaL_openlibs(L);
    luaL_dostring(L, "r = ids[1] .. ',' .. ids[2] .. ',' .. tostring(ids[0]) .. ',' .. names[1] .. names[2] .. "
                     "',' .. type(none) .. #none");
    lua_getglobal(L, "r");
    EXPECT_STREQ(lua_tostring(L, -1), "5,7,nil,MiraTomas,table0");
}

} // namespace
