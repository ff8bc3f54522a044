// The login window against the loopback stand-in service: the fields a login sends, the replies
// that log the user in (for this run, or for the board) and those that do not, and leaving without
// sending.
#include <gtest/gtest.h>

#include "framework/io/type_names.h"
#include "game/ui/online/login_window.h"
#include "tests/game/online/windows/online_window_fixture.h"

namespace {

using onlinetest::Base64;
using onlinetest::Reply;
using thv::CLoginWindow;
using thvtest::Answer;

// Each test opens the window through Open, drives it with key taps and frames, and reads the
// outcome from the window, the player and the requests the loopback service recorded. The window
// stays with the fixture until window.release().
class LoginWindowTest : public onlinetest::OnlineWindowTest {
protected:
    CLoginWindow& Open(bool board = false) { return Use(CLoginWindow::Create(player, board)); }

    // Types the password, moves to the login button and presses it; frames until the reply has
    // been read.
    bool LogIn(CLoginWindow& w, const std::string& password)
    {
        // The text goes straight into the line buffer, so no key events are involved and the
        // sounds heard later come from the two taps alone.
        w.GetPasswordBox().GetEditWindow().GetLineBuffer().SetText(password);
        Tap(0x2);
        Tap(0x10);
        // False means the result state was not reached, so callers assert on it before they look
        // at the message or the player.
        return FramesUntil([&] { return w.IsState(&CLoginWindow::OnResult); });
    }
};

TEST_F(LoginWindowTest, TheFieldsOfALogin)
{
    // 60 bytes make 80 Base64 characters, more than the 76 of one encoded line, so this name
    // forces a line break into the field: 76 characters, a CRLF, then the last 4.
    const std::string longName(60, 'n');
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> variables; // set as strings, "#" as a number
        std::string cky;
        std::string so;
    };
    // A letter variable counts by existing, whatever it holds: g_C as a number and g_Z as an empty
    // text are both listed. The letters come out alphabetically, so setting C before A still gives
    // "AC". In contrast, g_so is sent only as a non-empty text.
    const std::vector<Case> cases = {
        {"nothing set", {}, "", ""},
        {"letters in order, any type", {{"g_C", "#"}, {"g_A", "x"}}, "AC", ""},
        {"so as a number", {{"g_so", "#"}}, "", ""},
        {"so empty", {{"g_so", ""}}, "", ""},
        {"so a text", {{"g_so", "abc"}, {"g_Z", ""}}, "Z", "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one player, so what an earlier case set has to go first, or its letters
        // would turn up in the next cky.
        for (char letter = 'A'; letter <= 'Z'; ++letter)
            player.DeleteVariable(std::string("g_") + letter);
        player.DeleteVariable("g_so");
        for (const auto& [name, value] : c.variables) {
            if (value == "#")
                player.GetVariable(name).SetInt(7);
            else
                player.GetVariable(name).SetString(value);
        }
        const thv::OnlineFields fields = *CLoginWindow::MakeLoginFields(player, longName, "pw");
        // The whole maps are compared, so an unexpected extra field fails as well as a missing
        // one. The password is expected as typed, the name as Base64.
        thv::OnlineFields expected = {{"METHOD", "POST"},
                                      {"mode", "login"},
                                      {"name", Base64(longName).substr(0, 76) + "\r\n" + Base64(longName).substr(76)},
                                      {"pass", "pw"}};
        // An empty expectation means the field must be absent, not present with an empty value.
        if (!c.cky.empty())
            expected["cky"] = c.cky;
        if (!c.so.empty())
            expected["so"] = c.so;
        EXPECT_EQ(fields, expected);
    }
}

TEST_F(LoginWindowTest, OnlyALoginNamingThisUserLogsIn)
{
    const std::string mine = "<userinfo name=\"" + Base64(onlinetest::kUser) + "\" onlineid=\"-1\"/>";
    struct Case {
        const char* name;
        std::string reply;
        bool board;
        std::string message;
        std::int32_t sound;
        bool online;
        std::int32_t boardState;
    };
    // Both the result code and the name have to match: a "login" reply for Thorn ends as
    // net_bad_regist, and this user's name under "success" or "regist" does not log in either.
    // From the board window a good login sets the online state to 1 and leaves IsOnline false.
    const std::vector<Case> cases = {
        {"login", Reply("login", mine), false, "net_login", 42, true, 0},
        {"login from the board window", Reply("login", mine), true, "net_login", 42, false, 1},
        {"another user", Reply("login", "<userinfo name=\"" + Base64("Thorn") + "\"/>"), false, "net_bad_regist", 25,
         false, 0},
        {"success is no login", Reply("success", mine), false, "net_success", 25, false, 0},
        {"regist is no login", Reply("regist", mine), false, "net_regist", 25, false, 0},
        {"a failure", Reply("bad_pass"), false, "net_bad_pass", 25, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The player outlives each case; without this reset the login of the first case would
        // still show in the later ones.
        player.ClearOnline();
        player.SetOnlineState(0);
        thvtest::LoopbackService service({Answer{c.reply}});
        UseMainServer(service.Host());
        CLoginWindow& w = Open(c.board);
        ASSERT_TRUE(LogIn(w, "hunter2"));
        EXPECT_EQ(w.GetMessage().GetText(), thv::LookupText(c.message));
        // 4 is the move to the button, 2 the press, and the last sound tells success (42) from
        // failure (25).
        EXPECT_EQ(Sounds(), (std::vector<std::int32_t>{4, 2, c.sound}));
        EXPECT_EQ(player.IsOnline(), c.online);
        EXPECT_EQ(player.GetOnlineState(), c.boardState);
        const std::vector<std::string> requests = service.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(Field(requests[0], "pass"), "hunter2");
        EXPECT_EQ(Field(requests[0], "name"), Base64(onlinetest::kUser));

        // The same key acknowledges either result: after a success it closes the window, after a
        // failure it returns to the input.
        Tap(0x10);
        if (c.online || c.boardState == 1) {
            EXPECT_TRUE(RunOut());
        } else {
            // Back to the password for another try.
            EXPECT_TRUE(w.IsState(&CLoginWindow::OnInput));
            EXPECT_EQ(w.GetPasswordBox().GetEditWindow().GetBuffer().GetText(), "hunter2");
        }
        // The window goes before this round's service is destroyed and before the next round opens
        // another.
        window.release();
    }
    // The password is never written to the log.
    EXPECT_EQ(fx->Log().find("hunter2"), std::string::npos);
}

TEST_F(LoginWindowTest, CancelOnThePasswordBoxClosesWithoutSending)
{
    // The service would answer a login, so an empty request list shows that none was sent.
    thvtest::LoopbackService service({Answer{Reply("login")}});
    UseMainServer(service.Host());
    CLoginWindow& w = Open();
    ASSERT_EQ(w.GetCursorRow().GetActiveWidget(), &w.GetPasswordBox());
    Tap(0x20);
    EXPECT_EQ(Sounds(), std::vector<std::int32_t>{3});
    EXPECT_TRUE(RunOut());
    EXPECT_TRUE(service.Requests().empty());
    EXPECT_FALSE(player.IsOnline());
}

// The typed password does not outlive the window.
TEST_F(LoginWindowTest, TheTypedPasswordIsWipedWithTheWindow)
{
    CLoginWindow& w = Open();
    w.GetPasswordBox().GetEditWindow().GetLineBuffer().SetText("hunter2");
    // The extra reference keeps the box alive past its window; without it the check below would
    // read a destroyed object.
    const bren::ref_object<thv::CGuiTextBox> box = w.GetPasswordBoxRef();
    window.release();
    EXPECT_EQ(box->GetEditWindow().GetBuffer().GetText(), "");
}

// A window closed while its login runs leaves the request parked, and the request ends cleanly.
TEST_F(LoginWindowTest, AWindowClosedWhileSendingParksItsRequest)
{
    // This answer holds the connection without replying, so the request cannot finish before the
    // window is released.
    thvtest::LoopbackService silent({Answer{"", 0, true}});
    UseMainServer(silent.Host());
    CLoginWindow& w = Open();
    w.GetPasswordBox().GetEditWindow().GetLineBuffer().SetText("pw");
    Tap(0x2);
    Tap(0x10);
    ASSERT_TRUE(w.IsState(&CLoginWindow::OnSending));
    window.release();
    EXPECT_EQ(thv::CountPendingRequests(), 1u);
    // Stopping the service lets go of the held connection, so the parked request can end.
    silent.Stop();
}

} // namespace
