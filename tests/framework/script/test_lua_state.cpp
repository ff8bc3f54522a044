/*
 * Runs small Lua scripts against the state wrapper and checks what comes back: call statuses,
 * stack heights, log text and values left by native functions. The fixture registers those
 * functions as the library t; they cannot reach the fixture, so they report through globals such
 * as g_seen and g_calls, which SetUp resets. A failure in a binding, be it a bad argument or a C++
 * exception, must arrive in the script as a Lua error, and Call turns an uncaught one into a
 * status, a log line and nil results. Many checks depend on exact stack height, so tests pop what
 * a call leaves behind.
 */
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/core/exception.h"
#include "framework/script/lua_state.h"
#include "script_test_support.h"

using namespace bren;

namespace {

// Runs source in the state with lua_pcall; answers the status.
int RunSource(CLuaState& lua, const char* source)
{
    // A script that does not compile answers -1, which no Lua status uses, so a typo in a test
    // script cannot pass for an expected LUA_ERRRUN.
    if (luaL_loadstring(lua.GetState(), source) != 0)
        return -1;
    return lua.Call(0, 0);
}

// Set to null between checks, because a pointer left by an earlier call would satisfy the next
// comparison without a new lookup.
CLuaState* g_seen = nullptr;
// Inside a coroutine L is that coroutine's own thread, not the state that GetState returns, so
// this tests the lookup from either kind.
int SeeWrapper(lua_State* L)
{
    g_seen = CLuaState::FromState(L);
    return 0;
}

// Lua calls this through the guard that Register adds; the guard catches the exception before it
// can unwind through Lua's C frames.
int ThrowFramework(lua_State*)
{
    throw Common::CException("broken binding");
}

// A std::string is not a std::exception, so a guard that caught only that base class would miss
// it.
int ThrowString(lua_State*)
{
    throw std::string("a string");
}

// Shows how far a script got: a count placed after a failing call rises only if the script went
// on.
int g_calls = 0;
int CountCalls(lua_State*)
{
    ++g_calls;
    return 0;
}

// Typed argument readers as bindings use them; each pushes what it read.
int ReadInt(lua_State* L)
{
    // A refused argument raises a Lua error here, so the push is never reached. Lua numbers are
    // doubles and hold a 32-bit int exactly, so the pushed value shows the conversion unaltered.
    lua_pushnumber(L, CheckIntArg(L, 1, "readint"));
    return 1;
}
int ReadFloat(lua_State* L)
{
    // Widening the float back to a double loses nothing, so rounding seen by the test comes from
    // the argument reader.
    lua_pushnumber(L, CheckFloatArg(L, 1, "readfloat"));
    return 1;
}
int ReadString(lua_State* L)
{
    lua_pushstring(L, CheckStringArg(L, 1, "readstring"));
    return 1;
}
int ReadBool(lua_State* L)
{
    lua_pushboolean(L, CheckBoolArg(L, 1, "readbool"));
    return 1;
}
int ReadTable(lua_State* L)
{
    CheckTableArg(L, 1, "readtable");
    return 0;
}
// Reports under a name other than its registered readtwo, which proves that the message uses the
// name passed to the check. The checks run in order: with (1, 2) the first fails and position 2 is
// never examined.
int ReadTwo(lua_State* L)
{
    CheckStringArg(L, 1, "push_back_script");
    CheckNumberArg(L, 2, "push_back_script");
    return 0;
}

// Register gets a bare pointer without a length, so the null entry is what ends the list.
const luaL_Reg kTestLib[] = {
    {"see", SeeWrapper},       {"throwfw", ThrowFramework}, {"throwstr", ThrowString},
    {"count", CountCalls},     {"readint", ReadInt},        {"readfloat", ReadFloat},
    {"readstring", ReadString}, {"readbool", ReadBool},     {"readtwo", ReadTwo},
    {"readtable", ReadTable},
    {nullptr, nullptr},
};

class LuaStateTest : public ::testing::Test {
protected:
    // Register leaves the library table on the stack. Popping it lets each test start at height 0,
    // which the test of compile-time tables compares with directly.
    void SetUp() override
    {
        luaL_openlibs(lua.GetState());
        lua.Register("t", kTestLib);
        lua.Pop(1);
        g_seen = nullptr;
        g_calls = 0;
    }
    CLuaState lua;
};

TEST_F(LuaStateTest, FromStateFindsTheWrapperFromTheMainThreadAndFromCoroutines)
{
    EXPECT_EQ(CLuaState::FromState(lua.GetState()), &lua);
    ASSERT_EQ(RunSource(lua, "t.see()"), 0);
    EXPECT_EQ(g_seen, &lua);
    g_seen = nullptr;
    // resume reports an error inside the coroutine by returning false; the assert raises it again
    // so that RunSource sees it.
    ASSERT_EQ(RunSource(lua, "local co = coroutine.create(function() t.see() end) assert(coroutine.resume(co))"), 0);
    EXPECT_EQ(g_seen, &lua);

    // A state made without a wrapper must answer null. No wrapper owns it, so the test closes it
    // by hand.
    lua_State* bare = luaL_newstate();
    EXPECT_EQ(CLuaState::FromState(bare), nullptr);
    lua_close(bare);
}

TEST_F(LuaStateTest, AdoptedStateIsWrappedAndClosedByTheWrapper)
{
    lua_State* given = luaL_newstate();
    // Ownership of the state passes to the wrapper here; a lua_close by the test as well would
    // close it twice.
    auto* wrapper = new CLuaState(given);
    EXPECT_EQ(wrapper->GetState(), given);
    EXPECT_EQ(CLuaState::FromState(given), wrapper);
    delete wrapper; // closes the state; a leak checker would report it otherwise
}

TEST_F(LuaStateTest, RegisterLeavesTheTableAndReusesAnExistingOne)
{
    int top = lua.GetTop();
    static const luaL_Reg more[] = {{"extra", CountCalls}, {nullptr, nullptr}};
    lua.Register("t", more);
    EXPECT_EQ(lua.GetTop(), top + 1);
    EXPECT_TRUE(lua.IsTable(-1));
    lua.Pop(1);
    // Both functions raise the same counter, so 2 means that the new entry was added and the old
    // ones survived the second Register.
    ASSERT_EQ(RunSource(lua, "t.extra() t.count()"), 0);
    EXPECT_EQ(g_calls, 2);
}

// Lua itself would turn '5' into a number and 5 into a string, but the readers demand the exact
// type. A missing argument fails like a wrong one: readtwo('a') passes position 1 and fails at 2.
TEST_F(LuaStateTest, ArgumentErrorsNameTheBindingAndThePosition)
{
    struct Case {
        const char* call;
        const char* text;
    } cases[] = {
        {"t.readint('5')", "Failedl:readint 1"},
        {"t.readstring(5)", "Failedl:readstring 1"},
        {"t.readbool(0)", "Failedl:readbool 1"},
        {"t.readint()", "Failedl:readint 1"},
        {"t.readtable('t')", "Failedl:readtable 1"},
        {"t.readtwo('a')", "Failedl:push_back_script 2"},
        {"t.readtwo(1, 2)", "Failedl:push_back_script 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // Made anew for each case, so the text compared below holds the line of this call alone.
        thvtest::ScriptLogCapture log;
        EXPECT_EQ(RunSource(lua, c.call), LUA_ERRRUN);
        EXPECT_EQ(log.Text(), std::string("Failed Call:") + c.text + "\n");
    }
}

// Fractions are cut toward zero, so -2.9 gives -2 where rounding down would give -3. Values
// outside the int range and NaN give the lowest int: 1e10 does not wrap to 1410065408. A float has
// 24 significant bits, so 16777217 (2^24 + 1) becomes 16777216.
TEST_F(LuaStateTest, NumbersConvertByTruncationAndNarrowing)
{
    struct Case {
        const char* call;
        double expected;
    } cases[] = {
        {"return t.readint(2.9)", 2},
        {"return t.readint(-2.9)", -2},
        {"return t.readint(-0.5)", 0},
        {"return t.readint(2147483647)", 2147483647},
        {"return t.readint(1e10)", -2147483648.0},
        {"return t.readint(0/0)", -2147483648.0},
        {"return t.readfloat(0.1)", static_cast<double>(0.1f)},
        {"return t.readfloat(16777217)", 16777216},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        ASSERT_EQ(luaL_loadstring(lua.GetState(), c.call), 0);
        ASSERT_EQ(lua.Call(0, 1), 0);
        EXPECT_EQ(lua.ToNumber(-1), c.expected);
        lua.Pop(1);
    }
}

TEST_F(LuaStateTest, ExceptionsOfBindingsAreLuaErrorsWithTheirMessage)
{
    // Caught by pcall with the exception's own message (the framework header left out); the
    // script goes on.
    ASSERT_EQ(luaL_loadstring(lua.GetState(), "local ok, e = pcall(t.throwfw) t.count() return ok, e"), 0);
    // With two results, ok lies at -2 and the message at -1.
    ASSERT_EQ(lua.Call(0, 2), 0);
    EXPECT_FALSE(lua.ToBoolean(-2));
    EXPECT_STREQ(lua.ToString(-1), "broken binding");
    lua.Pop(2);
    EXPECT_EQ(g_calls, 1);
    // select(2, ...) drops pcall's false and leaves just the message.
    ASSERT_EQ(luaL_loadstring(lua.GetState(), "return select(2, pcall(t.throwstr))"), 0);
    ASSERT_EQ(lua.Call(0, 1), 0);
    EXPECT_STREQ(lua.ToString(-1), "a string");
    lua.Pop(1);
    // Uncaught, it ends that call only, with its message in the log.
    thvtest::ScriptLogCapture log;
    // The count after the throw must not run, so g_calls stays at 1; the later call that raises it
    // to 2 shows that the state still works.
    EXPECT_EQ(RunSource(lua, "t.throwfw() t.count()"), LUA_ERRRUN);
    EXPECT_EQ(log.Text(), "Failed Call:broken binding\n");
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(RunSource(lua, "t.count()"), 0);
    EXPECT_EQ(g_calls, 2);
}

int ThrowStd(lua_State*)
{
    throw std::runtime_error("a standard error");
}

// An int carries no text, so the guard supplies a fixed message of its own.
int ThrowNumber(lua_State*)
{
    throw 42;
}

// Each function of a table known at compile time has a guard of its own: the same Lua errors
// with the same messages as the guard that finds its target at run time, for every kind of
// exception, and the state goes on.
TEST_F(LuaStateTest, OwnGuardsOfCompileTimeTablesTurnExceptionsIntoLuaErrors)
{
    // Static because the array is a template argument and needs a fixed address. Its length is
    // part of its type, so it has no null entry, unlike kRunTime, which is passed as a pointer.
    static constexpr luaL_Reg kOwn[] = {{"throwfw", ThrowFramework}, {"throwstr", ThrowString},
                                        {"throwstd", ThrowStd},       {"throwint", ThrowNumber},
                                        {"count", CountCalls},        {"readint", ReadInt}};
    static constexpr luaL_Reg kRunTime[] = {{"throwstd", ThrowStd}, {"throwint", ThrowNumber}, {nullptr, nullptr}};
    lua.Register<kOwn>("own");
    lua.Pop(1);
    lua.Register("t", kRunTime); // adds to the library of the fixture
    lua.Pop(1);
    const struct {
        const char* function;
        // Starts with a comma when not empty, as it directly follows the function name: readint
        // with ", 'x'" becomes pcall(own.readint, 'x').
        const char* arguments;
        const char* message;
    } cases[] = {
        {"throwfw", "", "broken binding"},
        {"throwstr", "", "a string"},
        {"throwstd", "", "a standard error"},
        {"throwint", "", "exception in a native function"},
        {"readint", ", 'x'", "Failedl:readint 1"},
    };
    for (const auto& c : cases) {
        for (const std::string library : {"own", "t"}) {
            const std::string source = "local ok, e = pcall(" + library + "." + c.function + c.arguments + ") " +
                                       library + ".count() return ok, e";
            ASSERT_EQ(luaL_loadstring(lua.GetState(), source.c_str()), 0) << source;
            ASSERT_EQ(lua.Call(0, 2), 0) << source;
            EXPECT_FALSE(lua.ToBoolean(-2)) << source;
            EXPECT_STREQ(lua.ToString(-1), c.message) << source;
            lua.Pop(2);
        }
    }
    // Five cases through two libraries, with one count after each caught error, make 10.
    EXPECT_EQ(g_calls, 10);
    EXPECT_EQ(lua.GetTop(), 0);
    // Both entries lead to CountCalls but through different guards, so Lua sees two distinct
    // function values.
    ASSERT_EQ(RunSource(lua, "assert(own.count == own.count and own.count ~= t.count) own.count()"), 0);
    EXPECT_EQ(g_calls, 11);
}

TEST_F(LuaStateTest, ResumeAnswersABindingsErrorWithItsMessage)
{
    ASSERT_EQ(luaL_loadstring(lua.GetState(), "t.throwfw()"), 0);
    // Unlike Call, Resume leaves the error message on the stack for its caller.
    EXPECT_EQ(lua.Resume(0), LUA_ERRRUN);
    EXPECT_STREQ(lua.ToString(-1), "broken binding");
}

// A call made while the main thread is suspended in a run: a yield in it is an error, and the
// suspended run goes on as it was.
TEST_F(LuaStateTest, CallsCannotYieldAndLeaveASuspendedRunIntact)
{
    ASSERT_EQ(luaL_loadstring(lua.GetState(), "coroutine.yield() t.count() return 'done'"), 0);
    ASSERT_EQ(lua.Resume(0), LUA_YIELD);
    thvtest::ScriptLogCapture log;
    // Fetches coroutine.yield itself, to be called straight from C++: the remove drops the library
    // table from beneath the function.
    lua_getglobal(lua.GetState(), "coroutine");
    lua_getfield(lua.GetState(), -1, "yield");
    lua_remove(lua.GetState(), -2);
    lua.PushNumber(1);
    EXPECT_EQ(lua.Call(1, 1), LUA_ERRRUN);
    EXPECT_TRUE(lua.IsNil(-1));
    // Takes the nil result off, so the suspended run is resumed with the stack as it left it.
    lua.Pop(1);
    EXPECT_EQ(log.Text(), "Failed Call:attempt to yield across metamethod/C-call boundary\n");
    EXPECT_EQ(lua.Resume(0), 0);
    EXPECT_EQ(g_calls, 1);
    EXPECT_STREQ(lua.ToString(-1), "done");
}

TEST_F(LuaStateTest, CallContainsLuaErrorsAndFillsTheResults)
{
    thvtest::ScriptLogCapture log;
    int top = lua.GetTop();
    // Level 0 keeps Lua from putting a source position before the message, so the log can be
    // compared exactly.
    ASSERT_EQ(luaL_loadstring(lua.GetState(), "error('boom', 0)"), 0);
    // A failed call still yields as many values as were asked for, here two nils, so callers can
    // index and pop the same way on both outcomes.
    EXPECT_EQ(lua.Call(0, 2), LUA_ERRRUN);
    EXPECT_EQ(lua.GetTop(), top + 2);
    EXPECT_TRUE(lua.IsNil(-1));
    EXPECT_TRUE(lua.IsNil(-2));
    EXPECT_EQ(log.Text(), "Failed Call:boom\n");
}

TEST_F(LuaStateTest, ThinOperationsAnswerLuaTypes)
{
    lua.PushNil();
    lua.PushBoolean(true);
    lua.PushNumber(1.5);
    lua.PushString("x");
    lua.PushLightUserData(&lua);
    EXPECT_EQ(lua.Type(-5), LUA_TNIL);
    EXPECT_EQ(lua.Type(-4), LUA_TBOOLEAN);
    EXPECT_EQ(lua.Type(-3), LUA_TNUMBER);
    EXPECT_EQ(lua.Type(-2), LUA_TSTRING);
    EXPECT_EQ(lua.Type(-1), LUA_TLIGHTUSERDATA);
    // An index above the top has no value at all, which Lua keeps apart from nil; IsNil must
    // therefore be false there.
    EXPECT_EQ(lua.Type(lua.GetTop() + 1), LUA_TNONE);
    EXPECT_FALSE(lua.IsNil(lua.GetTop() + 1));
    EXPECT_STREQ(lua.TypeName(LUA_TNONE), "no value");
    EXPECT_EQ(lua.ToUserData(-1), &lua);
    EXPECT_STREQ(lua.ToString(-2), "x");
    EXPECT_TRUE(lua.ToBoolean(-4));
    lua.Insert(-5); // userdata to the bottom of the five
    EXPECT_EQ(lua.Type(-5), LUA_TLIGHTUSERDATA);
    lua.Pop(5);
}

TEST_F(LuaStateTest, ReadStringArrayAppendsTextsInTraversalOrder)
{
    std::vector<std::string> out{"kept"};
    ASSERT_EQ(luaL_dostring(lua.GetState(), "return {}"), 0);
    int top = lua.GetTop();
    EXPECT_EQ(lua.ReadStringArray(-1, out), 0);
    lua.Pop(1);
    ASSERT_EQ(luaL_dostring(lua.GetState(), "return {'a', 'b', 3, 1.5, {}, true}"), 0);
    // The answer counts the texts added, not the vector's size: four join "kept", while the table
    // and the boolean are skipped. Numbers are taken as text.
    EXPECT_EQ(lua.ReadStringArray(-1, out), 4);
    EXPECT_EQ(lua.GetTop(), top);
    EXPECT_EQ(out, (std::vector<std::string>{"kept", "a", "b", "3", "1.5"}));
}

// A binding run inside a coroutine finds its arguments on the coroutine's stack.
std::vector<std::string> g_readInBinding;
std::map<std::string, std::string> g_mapInBinding;
// Uses the forms that take L: arguments 1 and 2 lie on the calling thread's stack, and the main
// thread's stack does not hold them.
int ReadArgumentsBinding(lua_State* L)
{
    bren::CLuaState::ReadStringArray(L, 1, g_readInBinding);
    bren::CLuaState::ReadStringMap(L, 2, g_mapInBinding);
    return 0;
}

TEST_F(LuaStateTest, TablesAreReadOnTheStackOfTheCallingCoroutine)
{
    // The readers add to what is there and SetUp does not reset these two globals.
    g_readInBinding.clear();
    g_mapInBinding.clear();
    lua_register(lua.GetState(), "read", &ReadArgumentsBinding);
    ASSERT_EQ(luaL_dostring(lua.GetState(), "local co = coroutine.create(function() read({'a', 'b'}, {k = 'v'}) end)\n"
                                             "assert(coroutine.resume(co))"),
              0);
    EXPECT_EQ(g_readInBinding, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(g_mapInBinding, (std::map<std::string, std::string>{{"k", "v"}}));
}

TEST_F(LuaStateTest, ReadStringMapReadsPairsWithNumberKeysIntact)
{
    std::map<std::string, std::string> out{{"x", "old"}};
    ASSERT_EQ(luaL_dostring(lua.GetState(), "return {x = '1', y = 2, [7] = 'n', [8] = 'm', z = {}}"), 0);
    int top = lua.GetTop();
    // Converting a number key to text in place would break lua_next, so keys 7 and 8 test that the
    // walk survives them. The pair with a table value is skipped, giving 4, and "old" is
    // overwritten.
    EXPECT_EQ(lua.ReadStringMap(-1, out), 4);
    EXPECT_EQ(lua.GetTop(), top);
    EXPECT_EQ(out, (std::map<std::string, std::string>{{"x", "1"}, {"y", "2"}, {"7", "n"}, {"8", "m"}}));
}

TEST_F(LuaStateTest, GetScriptGlobalAcceptsOnlyNonNullLightUserData)
{
    lua_State* L = lua.GetState();
    int object = 0;
    SetContextGlobal(L, "g_task", &object);
    thvtest::ScriptLogCapture log;
    EXPECT_EQ(GetScriptGlobal(&lua, "g_task", "push_back_script"), &object);
    EXPECT_EQ(log.Text(), "");

    struct Case {
        const char* set;
    } cases[] = {{"g_task = 5"}, {"g_task = {}"}, {"g_task = nil"}, {"g_task = 'x'"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        ASSERT_EQ(luaL_dostring(L, c.set), 0);
        thvtest::ScriptLogCapture capture;
        int top = lua.GetTop();
        // The last two arguments make up the log line, "Failedg:" and then the caller's name and
        // the global's. The value looked up must be off the stack again even when it is refused.
        EXPECT_EQ(GetScriptGlobal(&lua, "g_task", "push_back_script"), nullptr);
        EXPECT_EQ(lua.GetTop(), top);
        EXPECT_EQ(capture.Text(), "Failedg:push_back_script g_task\n");
    }
    SetContextGlobal(L, "g_task", nullptr);
    thvtest::ScriptLogCapture capture;
    EXPECT_EQ(GetScriptGlobal(&lua, "g_task", "push_back_script"), nullptr);
    EXPECT_EQ(capture.Text(), "Failedg:push_back_script g_task\n");
}

} // namespace
