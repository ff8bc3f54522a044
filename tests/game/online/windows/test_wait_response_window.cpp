// The wait-response window over a script's own request (sys.httprequest), against the loopback
// stand-in service: the result table the script reads, the sounds and messages, and the window's
// lifetime against its request object and its script state.
#include <gtest/gtest.h>

#include <lua.hpp>

#include "game/ui/online/wait_response_window.h"
#include "tests/game/online/windows/online_window_fixture.h"

namespace {

using onlinetest::Reply;
using thv::CWaitResponseWindow;
using thvtest::Answer;

class WaitResponseTest : public onlinetest::OnlineWindowTest {
protected:
    // The script: a request, the window over it, the wait, then the table's fields in globals.
    static constexpr const char* kScript =
        "local id = sys.httprequest('g_resp', {mode = 'notice', note = 'hello', HOST = 'example.com:1',"
        " URI = '/elsewhere', METHOD = 'GET'})\n"
        "local w = player.openwaitresponse(g_player, id, 'g_resp', 'g_result')\n"
        "sys.wait(w)\n"
        "local keys = {}\n"
        "for k, v in pairs(g_result) do keys[#keys + 1] = k .. '=' .. type(v) end\n"
        "table.sort(keys)\n"
        "g_keys = table.concat(keys, ',')\n";

    // Runs the script's frames until it has ended (the window waits for a decide).
    bool RunScript()
    {
        if (Run(kScript) != 1)
            return false;
        window = Current();
        for (int i = 0; i < 2000 && !Done(); ++i) {
            pad = (i % 2 == 1 && ResultShown()) ? 0x10 : 0;
            player.GetHud()->UpdatePaused();
            state->Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return Done();
    }
    bool ResultShown()
    {
        return !window.empty() && static_cast<CWaitResponseWindow&>(*window).IsState(&CWaitResponseWindow::OnResult);
    }
    bool Done() { return state->IsIdle(); }
    std::string Global(const char* name)
    {
        lua_State* L = state->GetState();
        lua_getglobal(L, name);
        std::string out = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : std::string("<none>");
        lua_settop(L, -2);
        return out;
    }
    std::string ResultField(const char* key)
    {
        lua_State* L = state->GetState();
        lua_getglobal(L, "g_result");
        lua_getfield(L, -1, key);
        std::string out = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : std::string("<none>");
        lua_settop(L, -3);
        return out;
    }
};

TEST_F(WaitResponseTest, TheScriptReadsTheHandleAndTheResultCode)
{
    struct Case {
        const char* name;
        std::string reply;
        std::string code;
        std::int32_t sound;
    };
    const std::vector<Case> cases = {
        {"200 and success", Reply("success"), "success", 42},
        // The body says success, but the status is no success: it is not read.
        {"500", Reply("success", "", "HTTP/1.1 500 Internal Server Error"), "err_http", 25},
        {"200 and a failure code", Reply("bad_query"), "bad_query", 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        thvtest::LoopbackService service({Answer{c.reply}});
        UseMainServer(service.Host());
        state.reset();
        ASSERT_TRUE(RunScript());
        const std::string handle = Global("g_resp");
        EXPECT_NE(handle, "<none>");
        EXPECT_EQ(ResultField("response"), handle);
        EXPECT_EQ(ResultField("resultCode"), c.code);
        EXPECT_EQ(Global("g_keys"), "response=string,resultCode=string");
        auto& w = static_cast<CWaitResponseWindow&>(*window);
        EXPECT_EQ(w.GetWaitWindow().GetText(), thv::LookupText("net_" + c.code));
        const std::vector<std::int32_t> heard = Sounds();
        EXPECT_EQ(heard, (std::vector<std::int32_t>{c.sound, 2}));

        // The script's table cannot send its request elsewhere.
        const std::vector<std::string> requests = service.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].rfind("POST /cgi/thv/thv.cgi HTTP/1.1\r\nHost: " + service.Host() + "\r\n", 0), 0u)
            << requests[0];
        EXPECT_EQ(Field(requests[0], "mode"), "notice");
        EXPECT_EQ(Field(requests[0], "note"), "hello");
        window.release();
    }
}

TEST_F(WaitResponseTest, WithoutAReplyToReadTheWindowFinishesAtOnceAsAnHttpFailure)
{
    Run("g_resp = 12345\n");
    struct Case {
        const char* name;
        std::int32_t id;
        std::string variable;
    };
    // An id no object has; the variable a number, no text; then a text naming no registered reply.
    for (const Case& c : {Case{"a number", 999, "g_resp"}, Case{"no variable", 998, "g_none"}}) {
        SCOPED_TRACE(c.name);
        auto made = CWaitResponseWindow::Create(player, *state, c.id, c.variable, "g_result");
        window = made;
        Frame();
        EXPECT_TRUE(made->IsState(&CWaitResponseWindow::OnResult)) << "after the first frame";
        CWaitResponseWindow& w = *made;
        EXPECT_EQ(ResultField("resultCode"), "err_http");
        EXPECT_EQ(ResultField("response"), "");
        EXPECT_EQ(w.GetWaitWindow().GetText(), thv::LookupText("net_err_http"));
    }
    Run("g_resp = '77777'\n");
    auto& w = static_cast<CWaitResponseWindow&>(
        Use(CWaitResponseWindow::Create(player, *state, 997, "g_resp", "g_result")));
    EXPECT_TRUE(w.IsState(&CWaitResponseWindow::OnResult));
    EXPECT_EQ(ResultField("response"), "77777");
    EXPECT_EQ(ResultField("resultCode"), "err_http");
}

// The script state goes while the window still waits on its request object: the window finishes
// without touching the state, and closes on decide.
TEST_F(WaitResponseTest, AScriptStateThatGoesFirstIsNotTouched)
{
    thvtest::LoopbackService silent({Answer{"", 0, true}});
    UseMainServer(silent.Host());
    ASSERT_EQ(Run("local id = sys.httprequest('g_resp', {mode = 'notice'})\n"
                  "local w = player.openwaitresponse(g_player, id, 'g_resp', 'g_result')\n"
                  "sys.wait(w)\n"),
              1);
    window = Current();
    auto& w = static_cast<CWaitResponseWindow&>(*window);
    Frame();
    EXPECT_TRUE(w.IsState(&CWaitResponseWindow::OnWaiting));
    state.reset();
    Frame();
    EXPECT_TRUE(w.IsState(&CWaitResponseWindow::OnResult));
    EXPECT_EQ(w.GetWaitWindow().GetText(), thv::LookupText("net_err_http"));
    Tap(0x10);
    EXPECT_TRUE(RunOut());
    silent.Stop();
}

} // namespace
