// The msg script library on a player's head-up display: said messages by key, choice lists with
// their reservations, clear, and the choice document.
#include <gtest/gtest.h>

#include <lua.hpp>

#include "framework/script/script_chunk.h"
#include "framework/script/script_state.h"
#include "game/player/player.h"
#include "game/script/msg_library.h"
#include "game/script/script_hosts.h"
#include "game/ui/hud/hud.h"
#include "game/ui/messages/message_window.h"
#include "tests/game/ui/messages/msg_fixture.h"

namespace {

using msgtest::Doc;

// Runs short Lua sources against the msg library and checks what reaches the message window of the
// player's head-up display. The library finds the player through the global g_player, so a
// script's calls queue messages on that player's window. Nothing appears until frames pass, so
// tests run a script, advance the display and the script state together, and then read the labels,
// the choice list or the script's globals. Sources expected to fail run in a separate state. The
// last test calls the choice document builder directly, without a script.
class MsgLibraryTest : public msgtest::MessageTest {
protected:
    void SetUp() override
    {
        MessageTest::SetUp();
        player_.SetUpSeat(-1);
        thv::OpenHostLibraries(state_, thv::ScriptHost::EntityEvent);
        lua_State* L = state_.GetState();
        bren::SetContextGlobal(L, "g_map", &map_);
        bren::SetContextGlobal(L, "g_player", &player_);
    }
    // Gives 0 when the source ran to its end and 1, which is LUA_YIELD, when it stopped in a wait;
    // Frames then carries it on.
    int Run(const std::string& source)
    {
        bren::CScriptChunk chunk;
        chunk.SetSourceText(source);
        return state_.Run(chunk);
    }
    // Whether the source ends with a binding's error in a fresh state of the same globals (the
    // error ends the run, and is logged).
    bool Throws(const std::string& source)
    {
        // A separate state keeps state_ usable after the error. The player is shared, so a source
        // that succeeds here still queues on the same window.
        bren::CScriptState fresh;
        thv::OpenHostLibraries(fresh, thv::ScriptHost::EntityEvent);
        lua_State* L = fresh.GetState();
        bren::SetContextGlobal(L, "g_map", &map_);
        bren::SetContextGlobal(L, "g_player", &player_);
        bren::CScriptChunk chunk;
        chunk.SetSourceText(source);
        const int status = fresh.Run(chunk);
        // A yield is a nonzero status too, but means the script is waiting, so it is excluded; an
        // error must also leave its text.
        return status != 0 && status != LUA_YIELD && !fresh.GetLastError().empty();
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            // The display goes first, so a wait it ends in this frame can be seen by the script in
            // the same frame.
            player_.GetHud()->Update();
            state_.Update();
        }
    }
    thv::CMessageWindow& Window() { return player_.GetHud()->GetMessageWindow(); }
    std::string Global(const char* name)
    {
        lua_State* L = state_.GetState();
        lua_getglobal(L, name);
        // Meant for globals that are nil, strings or numbers, as lua_tostring gives null for other
        // types. The text is copied before the pop, because Lua guarantees the pointer only while
        // the value is on the stack.
        const std::string out = lua_isnil(L, -1) ? "nil" : lua_tostring(L, -1);
        lua_pop(L, 1);
        return out;
    }

    int map_ = 0;
    thv::CPlayer player_;
    // Declared last and so destroyed first: the script state goes while the player and map its
    // globals point to still exist.
    bren::CScriptState state_;
};

TEST_F(MsgLibraryTest, SayLooksANumberKeyUpAsItsTextAndTheScriptWaitsForIt)
{
    PutMsg("talk.msg", {{}, {{"12", Doc("<speed frame=\"1\">twelve</speed><wait frame=\"3\"/>")}}});
    // The result 1 is a yield: the script is held in sys.wait and has not reached the line that
    // sets done.
    ASSERT_EQ(Run("sys.wait(msg.say('talk', 12))\ndone = 'yes'"), 1);
    Frames(40);
    EXPECT_EQ(Window().GetTextLabel().GetText(), "twelve");
    EXPECT_EQ(Global("done"), "yes");
    EXPECT_TRUE(Throws("msg.say('talk', 13)")) << "an unknown key";
}

TEST_F(MsgLibraryTest, ReservedHeaderAndRowServeTheNextListOnly)
{
    // Both switch calls queue without waiting, so the run ends with 0. The first list uses up both
    // reservations, and "Reserved" replaces its own header "Own".
    ASSERT_EQ(Run("msg.switch_index_reserve(2)\nmsg.switch_header_reserve('Reserved')\n"
                  "first = msg.switch(true, 'Own', {'a', 'b', 'c'})\n"
                  "second = msg.switch(false, 'Later', {'x', 'y'})"),
              0);
    EXPECT_NE(Global("first"), "nil");
    EXPECT_NE(Global("first"), Global("second")) << "each list has its own wait id";
    Frames(6);
    // Three rows mean the first list is showing; the second, with two, waits behind it because no
    // choice was made.
    EXPECT_EQ(Window().GetChoiceList().GetCount(), 3);
    EXPECT_EQ(Window().GetHeaderLabel().GetText(), "Reserved");
    EXPECT_EQ(Window().GetChoiceList().GetCurrentIndex(), 2);

    EXPECT_TRUE(Throws("msg.switch('yes', 'h', {})"));
    EXPECT_TRUE(Throws("msg.switch(true, 'h', {'a'}, 'top')"));
    // Lua would often turn a number into a string, but the binding refuses 4 as a header.
    EXPECT_TRUE(Throws("msg.switch_header_reserve(4)"));
    // The same call as the failing one with 'top', now with a number, so the type of the fourth
    // argument made the difference.
    EXPECT_FALSE(Throws("msg.switch(true, 'h', {'a'}, 1)"));
    ASSERT_EQ(Run("c = msg.clear()"), 0);
    EXPECT_NE(Global("c"), "nil");
}

TEST_F(MsgLibraryTest, WithoutThePlayerNothingIsQueued)
{
    lua_State* L = state_.GetState();
    lua_pushnil(L);
    lua_setglobal(L, "g_player");
    // select('#') counts the returned values, so 0 means clear returned nothing at all; a returned
    // nil would count as 1.
    EXPECT_EQ(Run("n = select('#', msg.clear())"), 0) << Log();
    EXPECT_EQ(Global("n"), "0");
    EXPECT_EQ(Window().GetQueueLength(), 0u) << Log();
}

TEST(SwitchDocument, AsciiRowsAreUsAsciiAndAnyOtherByteMakesUtf8)
{
    std::string doc;
    ASSERT_TRUE(thv::BuildSwitchDocument(false, "", {"Market", "Gate & Inn"}, doc));
    EXPECT_NE(doc.find("encoding=\"US-ASCII\""), std::string::npos) << doc;
    EXPECT_EQ(doc.find("header="), std::string::npos) << "no header attribute when empty";
    EXPECT_NE(doc.find("cancelable=\"false\""), std::string::npos);
    EXPECT_NE(doc.find("<case>Gate &amp; Inn</case>"), std::string::npos) << doc;
    EXPECT_LT(doc.find("Market"), doc.find("Gate"));
    // A Shift-JIS row ("ha" in hiragana).
    ASSERT_TRUE(thv::BuildSwitchDocument(true, "Where", {"\x82\xcd"}, doc));
    EXPECT_NE(doc.find("encoding=\"UTF-8\""), std::string::npos) << doc;
    // The two Shift-JIS bytes 82 CD become the three UTF-8 bytes E3 81 AF. This one row is enough
    // to change the declared encoding, although the header is plain ASCII.
    EXPECT_NE(doc.find("\xe3\x81\xaf"), std::string::npos) << "converted to UTF-8";
    EXPECT_NE(doc.find("header=\"Where\""), std::string::npos);
}

} // namespace
