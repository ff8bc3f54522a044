/*
 * Runs short scripts that call var.set, var.get and the other var functions, then checks the
 * outcome in script globals, in the player's variables, in raised errors and in the log. A
 * script's result of 0 from Run means it finished without an error, and Global then reads a script
 * global back as text. Script and player are joined through the context global g_player, which the
 * fixture sets after opening the host libraries. Variables live on the player and not in the
 * script state, so they carry over between runs and even between states.
 */
#include <gtest/gtest.h>

#include <string>

#include "framework/io/stream.h"
#include "game/player/player.h"
#include "game/script/script_hosts.h"
#include "tests/game/script/script_fixture.h"

namespace {

using bren::CScriptState;

// A trap script's state (sys, map, var) with g_player set.
class VarLibraryTest : public scripttest::ScriptTest {
protected:
    // The player and the state are members, so both already exist when this runs.
    void SetUp() override
    {
        ScriptTest::SetUp();
        thv::OpenHostLibraries(state, thv::ScriptHost::TrapScript);
        bren::SetContextGlobal(state.GetState(), "g_player", &player);
    }
    // A user with the heroes 3 and 7.
    static bren::StreamRef Save()
    {
        // Static, so the bytes outlive the stream that is made over them.
        static const std::string doc =
            "<?xml version=\"1.0\"?><svml><userinfo name=\"alice\"/><hero id=\"3\"/><hero id=\"7\"/></svml>";
        return bren::StreamRef(static_cast<bren::CStream*>(
            new bren::CMemoryStream(doc.data(), static_cast<DWORD>(doc.size()), GENERIC_READ, 0)));
    }
    // Declared before the state, so it is destroyed after it and the g_player pointer stays valid
    // for the state's whole life.
    thv::CPlayer player{Save(), "alice.sav", 0};
    CScriptState state;
};

TEST_F(VarLibraryTest, ValuesKeepTheirTypes)
{
    // 2.7 comes back as 2: the fraction is cut off, as rounding would give 3.
    ASSERT_EQ(Run(state, "var.set('g_count', 2.7) var.set('g_name', 'Mira') var.set('g_flag', false)\n"
                         "var.set('g_gone', 5) var.set('g_gone', nil)\n"
                         "a, b, c, d, e = var.get('g_count'), var.get('g_name'), var.get('g_flag'),\n"
                         "                var.get('g_gone'), var.get('g_never')"),
              0);
    EXPECT_EQ(Global(state, "a"), "2");
    EXPECT_EQ(Global(state, "b"), "Mira");
    EXPECT_EQ(Global(state, "c"), "false");
    EXPECT_EQ(Global(state, "d"), "nil");
    EXPECT_EQ(Global(state, "e"), "nil");
    // Reading a name never set made it, as nil.
    EXPECT_EQ(player.GetVariable("g_never").GetType(), bren::TYPE_NIL);
    // The stored value is an int too, so the fraction is lost on set and not on get.
    EXPECT_EQ(player.GetVariable("g_count").GetType(), bren::TYPE_INT);
}

TEST_F(VarLibraryTest, ScopesAreReadOnlyFromTheirExactArgumentCount)
{
    player.SelectHero(3);
    // Set takes a scope only with three arguments and get only with two. So 10 goes to hero 7 and
    // 20 to the selected hero 3; get with the scope 7 finds 10, while get with one or three
    // arguments falls back to hero 3 and finds 20.
    ASSERT_EQ(Run(state, "var.set('hrMax', 10, 7) var.set('hrMax', 20)\n"
                         "a = var.get('hrMax', 7) b = var.get('hrMax') c = var.get('hrMax', 7, 'extra')\n"
                         "var.set('hrMax', 30, 7, 'extra')"),
              0);
    EXPECT_EQ(Global(state, "a"), "10");
    EXPECT_EQ(Global(state, "b"), "20");
    EXPECT_EQ(Global(state, "c"), "20"); // three arguments: the scope is not read
    // Four arguments drop the scope as well: 30 lands on hero 3 although the call names 7.
    EXPECT_EQ(*static_cast<std::int32_t*>(player.GetVariable("hrMax", 3).GetData()), 30);
}

TEST_F(VarLibraryTest, AValueOfAnotherTypeRaisesTheValueError)
{
    // Makes g_list an int on the player, which the first case below then meets with a table. In
    // the message c: gives the stored type and l: the offered one.
    ASSERT_EQ(Run(state, "var.set('g_list', 1)"), 0);
    const struct {
        const char* call;
        const char* error;
    } cases[] = {
        {"var.set('g_list', {})", "g_list c:int l:table"},
        {"var.set('g_other')", "g_other c:nil l:no value"},
        {"var.get(1)", "Failedl:get 1"},
        {"var.get('g_list', 'x')", "Failedl:get 2"},
        {"var.set('g_list', 1, 'x')", "Failedl:set 3"},
        {"var.mod(2)", "Failedl:mod 1"},
        {"var.clear(true)", "Failedl:clear 1"},
    };
    for (const auto& c : cases) {
        // A new state for each case keeps one error from touching the next, while the shared
        // player still holds g_list.
        CScriptState fresh;
        thv::OpenHostLibraries(fresh, thv::ScriptHost::TrapScript);
        bren::SetContextGlobal(fresh.GetState(), "g_player", &player);
        std::string thrown = Thrown(fresh, c.call);
        EXPECT_TRUE(thvtest::EndsWith(thrown, c.error)) << c.call << ": " << thrown;
    }
}

TEST_F(VarLibraryTest, ShortNamesAreRefusedAndLogged)
{
    // Both get and set refuse a two-letter name without raising an error, so the run still returns
    // 0 and leaves one log line per call, in call order.
    ASSERT_EQ(Run(state, "a = var.get('ab') var.set('ab', 3) b = var.get('xy')"), 0);
    EXPECT_EQ(Global(state, "a"), "nil");
    EXPECT_EQ(Global(state, "b"), "nil");
    std::string log = Log();
    EXPECT_NE(log.find("Invalid Variable:ab\nInvalid Variable:ab\nInvalid Variable:xy\n"), std::string::npos) << log;
}

TEST_F(VarLibraryTest, ModPrefixesTheScopeOfTheGameMode)
{
    const struct {
        std::uint8_t mode;
        const char* name;
    } cases[] = {{1, "scDeadScript"}, {2, "frDeadScript"}, {3, "rgDeadScript"}, {0, "rgDeadScript"}};
    for (const auto& c : cases) {
        // The mode changes between runs of one state, so the prefix has to follow the player's
        // current mode.
        player.SetGameMode(c.mode);
        ASSERT_EQ(Run(state, "r = var.mod('DeadScript')"), 0);
        EXPECT_EQ(Global(state, "r"), c.name) << int(c.mode);
    }
}

TEST_F(VarLibraryTest, DeleteMatchDeleteAndClearEmptyTheirStore)
{
    // Delete removes the one name and matchdelete both names that begin with g_door. Clear empties
    // the whole store its argument's prefix points to: l_any was never set, yet l_room goes and
    // g_left stays.
    ASSERT_EQ(Run(state, "var.set('g_door1', 1) var.set('g_door2', 1) var.set('g_key', 1) var.set('l_room', 1)\n"
                         "var.delete('g_key') var.matchdelete('g_door')\n"
                         "a, b, c, d = var.get('g_door1'), var.get('g_door2'), var.get('g_key'), var.get('l_room')\n"
                         "var.set('g_left', 1) var.clear('l_any')\n"
                         "e, f = var.get('g_left'), var.get('l_room')"),
              0);
    for (const char* name : {"a", "b", "c", "f"})
        EXPECT_EQ(Global(state, name), "nil") << name;
    EXPECT_EQ(Global(state, "d"), "1");
    EXPECT_EQ(Global(state, "e"), "1");
}

TEST_F(VarLibraryTest, WithoutAPlayerTheBindingLogsAndReturnsNothing)
{
    CScriptState bare;
    thv::OpenHostLibraries(bare, thv::ScriptHost::TrapScript);
    // Started after the libraries are open, so the exact comparison below covers only what the
    // script logs.
    thvtest::ScriptLogCapture log;
    ASSERT_EQ(Run(bare, "r = var.get('g_x') var.set('g_x', 1)"), 0);
    EXPECT_EQ(Global(bare, "r"), "nil");
    EXPECT_EQ(log.Text(), "Failedg:get g_player\nFailedg:set g_player\n");
}

} // namespace
