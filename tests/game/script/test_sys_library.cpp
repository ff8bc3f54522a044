/*
 * Checks the sys, vec3 and script-loading functions by running short Lua texts in a state opened
 * for one host, then reading globals, the log or the thrown message. A run that ends answers 0 and
 * one that stops in sys.wait answers 1; waiting scripts move on only when the test calls Update,
 * which also advances the tick count. Random results are compared with a reference generator that
 * starts from the same seed and must draw in step with the script. The compiled-script cache and
 * the table of test files lie outside the state, so they are not renewed along with it. The last
 * tests open the libraries of the different hosts and check which globals each one gets.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "framework/core/random.h"
#include "framework/io/lua_chunk.h"
#include "game/resource/media.h"
#include "game/script/script_hosts.h"
#include "game/script/sys_library.h"
#include "tests/game/script/script_fixture.h"

namespace {

using bren::CScriptState;

// Each test gets a new state with the libraries of the media host; tests that need several runs
// after an error, or a tick count from zero, make further states of their own.
class SysLibraryTest : public scripttest::ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        thv::OpenHostLibraries(state, thv::ScriptHost::MediaScript);
    }
    CScriptState state;
};

TEST_F(SysLibraryTest, ValuesOfThePlainBindings)
{
    // Results are compared as text, through the global r. An unknown string key comes back as
    // itself, and an unknown item gives a fixed word where other lookups throw. The root path ends
    // in a backslash, so a name can be appended directly. The tick count is 0 because no update
    // has run yet.
    const struct {
        const char* expression;
        const char* value;
    } cases[] = {
        {"sys.version()", "4"},
        {"sys.cr('')", "0"},
        {"sys.cr('123456789')", "3421780262"}, // 0xCBF43926, unsigned
        {"sys.so('abc')", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"sys.encode_base64('Man?')", "TWFuPw=="},
        {"sys.string('NO_SUCH_KEY')", "NO_SUCH_KEY"},
        {"sys.itemname(12)", "unknown"},
        {"string.sub(sys.mediarootpath(), -1)", "\\"},
        {"type(sys.version_major())", "number"},
        {"sys.getTickCount()", "0"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(Run(state, std::string("r = ") + c.expression), 0) << c.expression;
        EXPECT_EQ(Global(state, "r"), c.value) << c.expression;
    }
}

TEST_F(SysLibraryTest, ArgumentsAreCheckedByTheirExactType)
{
    // The number names the refused argument, but vec3 takes three components as one group and
    // reports the first of them: a bad second component gives 1, and a bad axis component in sixth
    // place gives 5, where the axis begins. The angle is checked by itself, as 4. A nil is refused
    // by sys.cancel, although sys.wait accepts it.
    const struct {
        const char* call;
        const char* error;
    } cases[] = {
        {"sys.registresource('a', 'b')", "Failedl:registresource 3"},
        {"sys.registresource('a', 1, 'c')", "Failedl:registresource 2"},
        {"sys.loadfile(5)", "Failedl:loadfile 1"},
        {"sys.loadstring(5)", "Failedl:loadstring 1"},
        {"sys.dofile(5)", "Failedl:dofile 1"},
        {"sys.string(1)", "Failedl:string 1"},
        {"sys.itemname('1')", "Failedl:itemname 1"},
        {"sys.enemyname('1')", "Failedl:enemyname 1"},
        {"sys.questname()", "Failedl:questname 1"},
        {"sys.timer_f('3')", "Failedl:timer_f 1"},
        {"sys.rand_i('3')", "Failedl:rand_i 1"},
        {"sys.rand_i(1, '3')", "Failedl:rand_i 2"},
        {"sys.rand_f(1, '3')", "Failedl:rand_f 2"},
        {"sys.wait(1, true)", "Failedl:wait 2"},
        {"sys.cancel(nil)", "Failedl:cancel 1"},
        {"sys.so(1)", "Failedl:so 1"},
        {"sys.cr(1)", "Failedl:cr 1"},
        {"sys.encode_base64(1)", "Failedl:encode_base64 1"},
        {"sys.se('2')", "Failedl:se 1"},
        {"sys.playbgm(1)", "Failedl:playbgm 1"},
        {"sys.stopbgm()", "Failedl:stopbgm 1"},
        {"vec3.normalize(3, '0', 4)", "Failedl:vec3_normalize 1"},
        {"vec3.rotate(1, 0, 0, '90')", "Failedl:vec3_rotate 4"},
        {"vec3.rotate(1, 0, 0, 90, 0, 'y', 1)", "Failedl:vec3_rotate 5"},
    };
    for (const auto& c : cases) {
        CScriptState fresh; // a failed run leaves its state dead
        thv::OpenHostLibraries(fresh, thv::ScriptHost::MediaScript);
        EXPECT_TRUE(thvtest::EndsWith(Thrown(fresh, c.call), c.error)) << c.call << ": " << Thrown(fresh, c.call);
    }
}

TEST_F(SysLibraryTest, EnemyAndQuestNamesOfUnknownIdsThrowNull)
{
    // Unlike sys.itemname, which answers "unknown", these two give up on an id they do not know,
    // so a script cannot test the result for it.
    for (const char* call : {"sys.enemyname(1)", "sys.questname(99)"}) {
        CScriptState fresh;
        thv::OpenHostLibraries(fresh, thv::ScriptHost::MediaScript);
        EXPECT_TRUE(thvtest::EndsWith(Thrown(fresh, call), "null")) << call;
    }
}

TEST_F(SysLibraryTest, Vec3RotatesAboutYOrTheGivenAxisAndNormalizes)
{
    // Angles are in degrees. Without a full axis the turn is about Y, which takes +X to -Z; about
    // Z it takes +X to +Y. The axis counts only with all three components, seven arguments in all.
    // The vector (3, 0, 4) has length 5, hence 0.6 and 0.8.
    const struct {
        const char* call;
        float x, y, z;
    } cases[] = {
        {"vec3.rotate(1, 0, 0, 90)", 0.0f, 0.0f, -1.0f},
        {"vec3.rotate(1, 0, 0, 90, 0, 0, 1)", 0.0f, 1.0f, 0.0f},
        {"vec3.rotate(1, 0, 0, 90, 0, 0)", 0.0f, 0.0f, -1.0f}, // six arguments: the extra two ignored
        {"vec3.normalize(3, 0, 4)", 0.6f, 0.0f, 0.8f},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(Run(state, std::string("x, y, z = ") + c.call), 0) << c.call;
        // A tolerance is needed because the cosine of 90 degrees does not come out as exactly zero
        // in floating point.
        EXPECT_NEAR(std::stod(Global(state, "x")), c.x, 1e-6) << c.call;
        EXPECT_NEAR(std::stod(Global(state, "y")), c.y, 1e-6) << c.call;
        EXPECT_NEAR(std::stod(Global(state, "z")), c.z, 1e-6) << c.call;
    }
}

TEST_F(SysLibraryTest, RandomNumbersFollowTheSeededGenerator)
{
    // The reference has to take one number for each draw of the script, in the same order, or all
    // later comparisons shift.
    bren::CMersenneTwister reference(4357);
    ASSERT_EQ(Run(state, "a = sys.rand_i() b = sys.rand_i(9) c = sys.rand_f(2, 2) d = sys.rand_f(4)"), 0);
    EXPECT_EQ(Global(state, "a"), std::to_string(reference.Next() % 0x7FFFFFFFu));
    // The upper bound belongs to the range: sys.rand_i(9) yields 0 to 9, so the remainder is taken
    // by 10.
    EXPECT_EQ(Global(state, "b"), std::to_string(reference.Next() % 10u));
    // A range of no width, 2 to 2, still uses up a number, which is skipped here to stay in step.
    reference.Next();
    EXPECT_EQ(Global(state, "c"), "2");
    EXPECT_EQ(std::stof(Global(state, "d")), bren::CMersenneTwister::ScaleToRange(reference.Next(), 0.0f, 4.0f));

    // The bounds may come in either order: 5, 2 draws from 2 to 5. The start values 9 and 0 lie
    // outside that range, so the first draw replaces both. sys.choose answers an index counted
    // from 0, so the weights {0, 3, 0, 1} can give only 1 or 3.
    ASSERT_EQ(Run(state, "zero, low, high, seen = true, 9, 0, {}\n"
                         "for i = 1, 500 do\n"
                         "  if sys.rand_i(0) ~= 0 then zero = false end\n"
                         "  local v = sys.rand_i(5, 2)\n"
                         "  if v < low then low = v end if v > high then high = v end\n"
                         "end\n"
                         "counts = {[0] = 0, 0, 0, 0}\n"
                         "for i = 1, 4000 do local k = sys.choose({0, 3, 0, 1}) counts[k] = counts[k] + 1 end\n"
                         "c0, c1, c2, c3 = counts[0], counts[1], counts[2], counts[3]"),
              0);
    EXPECT_EQ(Global(state, "zero"), "true");
    EXPECT_EQ(Global(state, "low"), "2");
    EXPECT_EQ(Global(state, "high"), "5");
    EXPECT_EQ(Global(state, "c0"), "0");
    EXPECT_EQ(Global(state, "c2"), "0");
    int c1 = std::stoi(Global(state, "c1")), c3 = std::stoi(Global(state, "c3"));
    EXPECT_EQ(c1 + c3, 4000);
    // Weights 3 and 1 should give about 3000 to 1000. The seed is fixed, so the counts are the
    // same in each run and the margin cannot fail by chance.
    EXPECT_NEAR(static_cast<double>(c1) / c3, 3.0, 0.3);
}

TEST_F(SysLibraryTest, RandomEdgesOutsideTheContractAreLoggedAndBounded)
{
    thvtest::ScriptLogCapture log;
    bren::CMersenneTwister reference(4357);
    ASSERT_EQ(Run(state, "a = sys.rand_i(-3) b = sys.rand_i(-2147483648, 2147483647) "
                         "c = sys.choose({0, -2, 'x'}) d = sys.choose('not a table')"),
              0);
    // A negative bound gives 0 and uses up no number, as the next check shows: it matches the very
    // first draw of the reference.
    EXPECT_EQ(Global(state, "a"), "0");
    // The full range has 2^32 values, a count that does not fit 32 bits, so the draw is used as it
    // is and only read as signed.
    EXPECT_EQ(Global(state, "b"), std::to_string(static_cast<std::int32_t>(reference.Next())));
    // No weight in the table is a positive number, so there is nothing to choose; -1 cannot be
    // mistaken for an index, as those start at 0.
    EXPECT_EQ(Global(state, "c"), "-1");
    EXPECT_EQ(Global(state, "d"), "-1");
    // The whole log is compared, so each bad call leaves exactly one line, in the order of the
    // calls.
    EXPECT_EQ(log.Text(), "Invalid Argument:rand_i -3\n"
                          "Invalid Argument:rand_i -2147483648 2147483647\n"
                          "Invalid Argument:choose\n"
                          "Invalid Argument:choose\n");
}

TEST_F(SysLibraryTest, LogAndAlertDumpTheirArguments)
{
    ASSERT_EQ(Run(state, "sys.log(nil, true, 1.5, 'text') sys.alert(7, {})"), 0);
    std::string log = Log();
    // Each argument takes a line with its position, type and value. A nil keeps its position, and
    // a blank line closes the entry.
    EXPECT_NE(log.find("1 nil=nil\n2 boolean=true\n3 number=1.5\n4 string=text\n\n"), std::string::npos) << log;
    EXPECT_NE(log.find("sys.alert\n1 number=7\n2 table=table\n"), std::string::npos) << log;
}

TEST_F(SysLibraryTest, TimersFinishInTheFrameAfterTheirCountAndWaitsResumeThen)
{
    // A timer of n frames ends in update n + 1: 0 takes one update and 2 takes three. A negative
    // count is treated as 0.
    const struct {
        int frames;
        int updates;
    } cases[] = {{0, 1}, {2, 3}, {-5, 1}};
    for (const auto& c : cases) {
        CScriptState s;
        thv::OpenHostLibraries(s, thv::ScriptHost::MediaScript);
        // The script stores the tick count at the moment it resumes, so the value also tells in
        // which update that happened.
        ASSERT_EQ(Run(s, "sys.wait(sys.timer_f(" + std::to_string(c.frames) + ")) done = sys.getTickCount()"), 1);
        // Looks after each update but the last, so a timer that ends early is caught; with a
        // single expected update the loop does not run.
        for (int i = 1; i < c.updates; ++i) {
            s.Update();
            EXPECT_EQ(Global(s, "done"), "nil") << c.frames << " after " << i;
        }
        s.Update();
        EXPECT_EQ(Global(s, "done"), std::to_string(c.updates)) << c.frames;
        EXPECT_TRUE(s.IsIdle());
    }
}

TEST_F(SysLibraryTest, WaitReturnsAtOnceWithNothingToWaitFor)
{
    ASSERT_EQ(Run(state, "t = sys.timer_f(0)"), 0);
    state.Update(); // t finishes
    // Nil, an unknown number, an empty table, a finished timer and an id text that matches nothing
    // all count as done. A result of 1 would mean that the script lost a frame for nothing.
    for (const char* call : {"sys.wait()", "sys.wait(nil, nil)", "sys.wait(42)", "sys.wait({})", "sys.wait(t)",
                             "sys.wait({'0x0'}, nil)"}) {
        EXPECT_EQ(Run(state, call), 0) << call;
        EXPECT_TRUE(state.IsIdle()) << call;
    }
}

TEST_F(SysLibraryTest, WaitOnATableAndAnIdResumesWhenAllThreeAreDone)
{
    // The three end in updates 1, 3 and 2. One id is passed as text inside a table and a nil
    // stands between the arguments, so neither form may be dropped or end the list early.
    ASSERT_EQ(Run(state, "a = sys.timer_f(0) b = sys.timer_f(2) c = sys.timer_f(1)\n"
                         "sys.wait({a, tostring(b)}, nil, c) done = true"),
              1);
    state.Update();
    state.Update();
    // After two updates a and c are done and only b, the id given as text, still holds the script.
    EXPECT_EQ(Global(state, "done"), "nil");
    state.Update();
    EXPECT_EQ(Global(state, "done"), "true");
}

TEST_F(SysLibraryTest, CancelLetsAWaitingScriptResumeInTheNextUpdate)
{
    ASSERT_EQ(Run(state, "t = sys.timer_f(100) sys.wait(t) done = true"), 1);
    // The host calls sys.cancel on the waiting state, as an input callback would.
    lua_State* L = state.GetState();
    // Fetches the function and takes the table from under it, which leaves function and argument
    // on the stack as the call needs them.
    lua_getglobal(L, "sys");
    lua_getfield(L, -1, "cancel");
    lua_remove(L, -2);
    lua_pushnumber(L, 0);
    ASSERT_EQ(state.Call(1, 0), 0);
    // The cancel does not run the waiting script from inside the host's call; it goes on only in
    // the next update. Left alone, the timer of 100 frames would have held it for 101.
    EXPECT_EQ(Global(state, "done"), "nil");
    state.Update();
    EXPECT_EQ(Global(state, "done"), "true");
}

TEST_F(SysLibraryTest, LoadFileCompilesACachedNameOnceAndReportsUnreadableFiles)
{
    scripttest::g_files["seven.lua"] = "return 7";
    scripttest::g_files["broken.lua"] = "return = 1";
    // Each load gives a function to call, hence 7 + 7 = 14. A file that cannot be read does not
    // throw: nil and its name come back, from sys.dofile as well. A file that does not compile
    // gives nil and the compiler's message.
    ASSERT_EQ(Run(state, "a = sys.loadfile('seven.lua')() + sys.loadfile('seven.lua')()\n"
                         "b, c = sys.loadfile('missing.lua')\n"
                         "d, e = sys.dofile('missing.lua')\n"
                         "f, g = sys.loadfile('broken.lua')"),
              0);
    EXPECT_EQ(Global(state, "a"), "14");
    EXPECT_EQ(Global(state, "b"), "nil");
    EXPECT_EQ(Global(state, "c"), "missing.lua");
    EXPECT_EQ(Global(state, "d"), "nil");
    EXPECT_EQ(Global(state, "e"), "missing.lua");
    EXPECT_EQ(Global(state, "f"), "nil");
    EXPECT_NE(Global(state, "g").find("expected"), std::string::npos) << Global(state, "g");
    // The counter is reset after the first loads, so only an opening caused by the next line can
    // show.
    scripttest::g_opens = 0;
    ASSERT_EQ(Run(state, "sys.loadfile('seven.lua')"), 0);
    EXPECT_EQ(scripttest::g_opens, 0); // cached: neither read nor compiled again
}

TEST_F(SysLibraryTest, TheCacheKeepsThirtyNamesAndDropsTheLeastRecentlyUsed)
{
    // That is 31 files, one more than the cache holds.
    for (int i = 0; i <= 30; ++i)
        scripttest::g_files["s" + std::to_string(i) + ".lua"] = "return " + std::to_string(i);
    // s0 .. s29 fill the cache; s0 is used again, so s30 drops s1.
    ASSERT_EQ(Run(state, "for i = 0, 29 do sys.loadfile('s' .. i .. '.lua') end\n"
                         "sys.loadfile('s0.lua') sys.loadfile('s30.lua')"),
              0);
    // The cache is shared, but names left by earlier tests do no harm: 30 newer names push them
    // out before the eviction under test.
    EXPECT_EQ(thv::CScriptChunkCache::Instance().Count(), 30u);
    scripttest::g_opens = 0;
    ASSERT_EQ(Run(state, "sys.loadfile('s0.lua') sys.loadfile('s30.lua')"), 0);
    EXPECT_EQ(scripttest::g_opens, 0);
    // Asked for last, because loading s1 again puts it back and drops another name.
    ASSERT_EQ(Run(state, "sys.loadfile('s1.lua')"), 0);
    EXPECT_EQ(scripttest::g_opens, 1);
}

TEST_F(SysLibraryTest, DoFileRunsTheScriptWithTheFurtherArguments)
{
    // The results come back swapped and with a test for nil, so the check covers both directions:
    // arguments in and several results out.
    scripttest::g_files["args.lua"] = "local a, b, c = ... return b, a, c == nil";
    ASSERT_EQ(Run(state, "x, y, z = sys.dofile('args.lua', 1, 'two', nil)"), 0);
    EXPECT_EQ(Global(state, "x"), "two");
    EXPECT_EQ(Global(state, "y"), "1");
    EXPECT_EQ(Global(state, "z"), "true");
    // A table is not among the values that may be passed on. The call stands at the end because
    // the state cannot be used after it.
    EXPECT_TRUE(thvtest::EndsWith(Thrown(state, "sys.dofile('args.lua', {})"), "Failedl:dofile 2"));
}

TEST_F(SysLibraryTest, LoadStringCompilesSourceOnly)
{
    std::string native;
    // The 8 is the length of the source text. The result is a compiled chunk and not text, which
    // the loaders below must turn down.
    ASSERT_EQ(bren::LuaChunk::CompileSource("return 1", 8, "=x", native), 0);
    lua_State* L = state.GetState();
    // Pushed with its length, since compiled bytes may contain zeros at which a C string would
    // end.
    lua_pushlstring(L, native.data(), native.size());
    lua_setglobal(L, "bytes");
    // The plain loadstring and load are held to the same rule as sys.loadstring. The helper once
    // hands its text out in one piece and then nil, which is how load learns that the source has
    // ended. A refusal gives nil and a message and throws nothing, so this whole run still ends
    // with 0.
    ASSERT_EQ(Run(state, "a = sys.loadstring('return 1 + 1')()\n"
                         "b, c = sys.loadstring('G0x1UQAEBAQIAAAAAAAA')\n"
                         "d, e = sys.loadstring(bytes)\n"
                         "f, g = sys.loadstring('x =')\n"
                         "h, i = loadstring(bytes)\n"
                         "local function once(text) local done return function()\n"
                         "  if done then return nil end done = true return text end end\n"
                         "j, k = load(once(bytes))\n"
                         "l = load(once('return 5'))()"),
              0);
    EXPECT_EQ(Global(state, "a"), "2");
    EXPECT_EQ(Global(state, "l"), "5");
    for (const char* name : {"b", "d", "f", "h", "j"})
        EXPECT_EQ(Global(state, name), "nil") << name;
    for (const char* name : {"c", "e", "g", "i", "k"})
        EXPECT_NE(Global(state, name), "nil") << name;
    EXPECT_NE(Global(state, "g").find("near"), std::string::npos) << Global(state, "g");
}

TEST_F(SysLibraryTest, RegistResourceMountsAnArchiveOrAnswersFalse)
{
    Write("data/hello.lua", "return 'from the archive'");
    Pack("cr/extra.cr", {"data/hello.lua"});
    // The folder ends in a slash because the archive name follows it directly; the script gives
    // that name without its ".cr" ending.
    std::string folder = Path("cr").string() + "/";
    lua_State* L = state.GetState();
    lua_pushstring(L, folder.c_str());
    lua_setglobal(L, "folder");
    // The missing archive is tried first and only answers false, so the same script can go on and
    // mount the second one.
    ASSERT_EQ(Run(state, "missing = sys.registresource(folder, 'nothere', '') ok = sys.registresource(folder, 'extra', '')"), 0);
    EXPECT_EQ(Global(state, "missing"), "false");
    EXPECT_EQ(Global(state, "ok"), "true");
    // The file was packed from the data folder but is found by its bare name.
    EXPECT_FALSE(thv::OpenResource("hello.lua").empty());
}

TEST(ScriptHosts, EachHostOpensItsOwnLibrariesAndNeverIoOsDebugOrPackage)
{
    // Names not listed for a host must be nil there, so a library added to a host has to be added
    // here too. The last two hosts get none of the names tried, not even _G.
    const struct {
        thv::ScriptHost host;
        std::set<std::string> present;
    } cases[] = {
        {thv::ScriptHost::SceneScript, {"sys", "task", "vec3", "coroutine", "math", "string", "table", "_G"}},
        {thv::ScriptHost::MediaScript, {"sys", "vec3", "coroutine", "math", "string", "table", "_G"}},
        {thv::ScriptHost::TrapScript, {"sys", "var", "vec3", "coroutine", "math", "string", "table", "_G"}},
        {thv::ScriptHost::PlayerCondition, {"sys", "var", "vec3", "coroutine", "math", "string", "table", "_G"}},
        {thv::ScriptHost::AiScheme, {}},
        {thv::ScriptHost::PlainCondition, {}},
    };
    const char* names[] = {"sys", "task", "var", "vec3", "coroutine", "math", "string", "table", "_G",
                           "io", "os", "debug", "package", "require", "dofile", "loadfile"};
    for (const auto& c : cases) {
        CScriptState s;
        thv::OpenHostLibraries(s, c.host);
        for (const char* name : names) {
            lua_getglobal(s.GetState(), name);
            // Compares presence with expectation in both directions, so a missing library fails as
            // well as an extra one.
            EXPECT_EQ(!lua_isnil(s.GetState(), -1), c.present.count(name) == 1)
                << "host " << static_cast<int>(c.host) << " " << name;
            // Keeps the stack level from growing with each name looked up.
            lua_pop(s.GetState(), 1);
        }
    }
    EXPECT_EQ(thv::GetHostLibraries(thv::ScriptHost::EntityEvent).size(), 11u);
    // The order of the list is part of what is checked: sys comes last for this host.
    EXPECT_STREQ(thv::GetHostLibraries(thv::ScriptHost::HitReaction).back(), "sys");
}

TEST(ScriptHosts, AHostWithoutVarHasNoVarTable)
{
    CScriptState s;
    thv::OpenHostLibraries(s, thv::ScriptHost::MediaScript);
    bren::CScriptChunk chunk;
    // The text compiles, because an unknown global is simply nil; the error comes only when the
    // running script indexes it, and Run hands it back as a code.
    chunk.SetSourceText("var.get('g_x')");
    EXPECT_EQ(s.Run(chunk), LUA_ERRRUN);
}

} // namespace
