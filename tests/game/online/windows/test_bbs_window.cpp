// The board page of the pause menu against the loopback stand-in service on a fake clock: the
// first screen by the user's registration and board state, the login, the board selection with
// its user lists, entering after the caution, reading (on its own, newer, older), writing and its
// throttle, the user panel, the log's limit, leaving and exiting; and the board screen drawn.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>

#include "framework/core/text.h"
#include "game/app/game_state.h"
#include "game/online/bbs.h"
#include "game/online/net_response.h"
#include "game/ui/menus/pause_menu.h"
#include "game/ui/online/bbs_window.h"
#include "game/ui/online/login_window.h"
#include "game/ui/widgets/text_box.h"
#include "platform/win32/clock.h"
#include "platform/win32/module.h"
#include "tests/game/online/windows/online_window_fixture.h"
#include "tests/support/pixel_readback.h"
#include "tests/support/test_support.h"

namespace {

using onlinetest::Base64;
using onlinetest::Reply;
using thv::CBbsWindow;
using thvtest::Answer;

std::string Line(std::int32_t time, const std::string& tag, const std::string& text)
{
    return std::to_string(time) + "," + tag + "," + Base64(text);
}
std::string Post(std::int32_t time, const std::string& name, const std::string& text)
{
    return Line(time, Base64(name), text);
}

// A read reply with the lines and the "old"/"new" attributes.
Answer Read(const std::vector<std::string>& lines, int oldest, int newest)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return {Reply("success", "<bbsmsg old=\"" + std::to_string(oldest) + "\" new=\"" + std::to_string(newest) +
                                 "\">" + text + "</bbsmsg>")};
}
Answer Users(const std::vector<std::string>& names)
{
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
        text += std::to_string(i + 1) + "," + Base64(names[i]) + "\r\n";
    return {Reply("success", "<bbsuserlist>" + text + "</bbsuserlist>")};
}

std::string Shown(const std::string& line) { return thv::CBbsMessage(line).GetDisplayText(true); }

class BbsWindowTest : public onlinetest::OnlineWindowTest {
protected:
    BbsWindowTest() { userOnlineId = 1024; }
    void SetUp() override
    {
        OnlineWindowTest::SetUp();
        // Over the sample fixture's own clock, which only its steps move.
        scopedClock_ = std::make_unique<platform::ScopedClock>(&clock_);
    }
    void TearDown() override
    {
        scopedClock_.reset();
        if (service_)
            service_->Stop();
        OnlineWindowTest::TearDown();
    }

    // The service with its script; the boards "Square", "Harbor" and "Quiet" on it (after the
    // built-in one), the login on it too, and the current board "Square".
    void Serve(std::vector<Answer> script)
    {
        service_ = std::make_unique<thvtest::LoopbackService>(std::move(script));
        std::string ini = "[BBS]\n";
        const char* names[] = {"Square", "Harbor", "Quiet"};
        for (int i = 0; i < 3; ++i)
            ini += bren::FormatString("name%02d=%s\nhost%02d=%s\nuri%02d=/cgi/thv/bbs/%s.cgi\n", i, names[i], i,
                                      service_->Host().c_str(), i, names[i]);
        std::ofstream(std::filesystem::path(platform::InstallFolder()) / "network.ini") << ini;
        UseMainServer(service_->Host());
        ASSERT_TRUE(player.SetCurrentBbs("Square"));
    }
    // The pause menu opened on the board page (its construction's sounds kept).
    CBbsWindow& Open()
    {
        pause_ = bren::ref_object<thv::CPauseMenu>(new thv::CPauseMenu(&player, thv::kPauseBbs));
        window = pause_;
        return Page();
    }
    CBbsWindow& Page() { return dynamic_cast<CBbsWindow&>(*pause_->GetCurrentPage()); }
    template <class State>
    bool InState(State state)
    {
        return !pause_->GetCurrentPage().empty() && Page().runningState == state;
    }
    std::vector<std::string> Requests() { return service_->Requests(); }
    // Request i as the service saw it; empty before it came.
    std::string Request(std::size_t i)
    {
        const std::vector<std::string> all = Requests();
        return i < all.size() ? all[i] : std::string();
    }
    // Frames until the service has seen n requests.
    bool RequestsReach(std::size_t n)
    {
        return FramesUntil([&] { return Requests().size() >= n; });
    }
    static std::vector<std::string> Rows(thv::CGuiListBase& list)
    {
        std::vector<std::string> rows;
        for (std::int32_t i = 0; i < list.GetCount(); ++i)
            rows.push_back(dynamic_cast<thv::CGuiTextItem&>(*list.GetItem(i)).GetText().GetText());
        return rows;
    }
    // Types the text and presses Enter in the write box.
    void Type(const std::string& text)
    {
        thv::CGuiEditWindow& edit = Page().GetTextBox().GetEditWindow();
        edit.GetLineBuffer().SetText(text);
        edit.onEnter->Invoke();
        Frame();
        // Typing ends with every key taken as held: one frame to let go.
        Frame();
    }
    std::string Typed() { return Page().GetTextBox().GetEditWindow().GetBuffer().GetText(); }

    platform::FakeClock clock_{0x10000000u};
    std::unique_ptr<platform::ScopedClock> scopedClock_;
    std::unique_ptr<thvtest::LoopbackService> service_;
    bren::ref_object<thv::CPauseMenu> pause_;
};

TEST_F(BbsWindowTest, AnUnregisteredUserSeesOnlyTheCaution)
{
    LoadUser(-1);
    Serve({Users({})});
    CBbsWindow& page = Open();
    EXPECT_EQ(Sounds(), (std::vector<std::int32_t>{54, 2}));
    EXPECT_TRUE(InState(&CBbsWindow::NotRegistered));
    EXPECT_EQ(page.GetNotRegisteredLabel().GetText(), Text("bbs_noregistered"));
    EXPECT_EQ(pause_->GetInfoLine().GetText(), Text("info_PM_Bbs"));
    Frame();
    Tap(0x20);
    EXPECT_EQ(Sounds(), std::vector<std::int32_t>{3});
    EXPECT_TRUE(RunOut());
    EXPECT_TRUE(Requests().empty());
}

TEST_F(BbsWindowTest, TheLoginLeadsToTheBoardsAndAnAbandonedOneCloses)
{
    Serve({{Reply("login", "<userinfo name=\"" + Base64("Rowan") + "\" onlineid=\"1024\"/>")}, Users({"bob"})});
    Open();
    ASSERT_TRUE(InState(&CBbsWindow::LoggingIn));
    ASSERT_FALSE(Page().GetLoginWindow().empty());
    thv::CLoginWindow& login = *Page().GetLoginWindow();
    Frames(2);
    login.GetPasswordBox().GetEditWindow().GetLineBuffer().SetText("pw");
    Tap(0x2);
    Tap(0x10);
    ASSERT_TRUE(FramesUntil([&] { return login.IsState(&thv::CLoginWindow::OnResult); }));
    Tap(0x10);
    ASSERT_TRUE(FramesUntil([&] { return InState(&CBbsWindow::SelectBoard); }));
    EXPECT_EQ(player.GetOnlineState(), thv::kOnlineStateLoggedIn);
    EXPECT_TRUE(Page().GetLoginWindow().empty());
    ASSERT_TRUE(FramesUntil([&] { return Rows(Page().GetServerUsers()) == std::vector<std::string>{"bob"}; }));
    EXPECT_EQ(Field(Request(1), "mode"), "u");

    // Cancelled before logging in: the board state stays 0 and the page closes with the menu.
    player.SetOnlineState(thv::kOnlineStateNone);
    Open();
    Frames(2);
    Tap(0x20);
    EXPECT_TRUE(RunOut());
    EXPECT_EQ(Requests().size(), 2u);
}

TEST_F(BbsWindowTest, BoardsListTheirUsersAndTheBoardIsEnteredAfterTheCaution)
{
    const std::vector<std::string> lines = {Post(120, "bob", "hello all"), Line(110, "/io0", "carol came"),
                                            Line(105, "/io1", "dave came"), Post(100, "carol", "good morning")};
    Serve({Users({"bob", "carol"}), {Reply("bad_query")}, Users({}), Read(lines, 100, 120)});
    player.SetOnlineState(thv::kOnlineStateLoggedIn);
    player.GetOptionSettings(0).bbsSystemMsg = 0;
    CBbsWindow& page = Open();
    ASSERT_TRUE(InState(&CBbsWindow::SelectBoard));
    // The built-in board first, then those of the settings; the current one selected.
    EXPECT_EQ(page.GetBoardSelector().GetChoices(),
              (std::vector<std::string>{thv::kBuiltInServerName, "Square", "Harbor", "Quiet"}));
    EXPECT_EQ(page.GetBoardSelector().index, 1);
    EXPECT_EQ(Rows(page.GetServerUsers()), std::vector<std::string>{Text("netwait")});
    ASSERT_TRUE(FramesUntil([&] { return page.GetServerUsers().GetCount() == 2; }));
    EXPECT_EQ(Rows(page.GetServerUsers()), (std::vector<std::string>{"bob", "carol"}));

    // A failure stands in the list; an empty board says so; going back asks nothing again.
    Sounds();
    Tap(0x8);
    ASSERT_TRUE(FramesUntil([&] { return page.GetServerRecords()[2].received; }));
    EXPECT_EQ(Rows(page.GetServerUsers()), std::vector<std::string>{thv::GetNetMessage(thv::ParseResultCode("bad_query"))});
    Tap(0x8);
    ASSERT_TRUE(FramesUntil([&] { return page.GetServerRecords()[3].received; }));
    EXPECT_EQ(Rows(page.GetServerUsers()), std::vector<std::string>{Text("net_notfound_user")});
    Taps({0x4, 0x4});
    EXPECT_EQ(Rows(page.GetServerUsers()), (std::vector<std::string>{"bob", "carol"}));
    EXPECT_EQ(Requests().size(), 3u);
    EXPECT_EQ(Sounds(), (std::vector<std::int32_t>{4, 4, 4, 4}));

    // Decide, back, decide, decide on the caution: the board is entered.
    Tap(0x10);
    EXPECT_TRUE(InState(&CBbsWindow::ConfirmEnter));
    Tap(0x20);
    EXPECT_TRUE(InState(&CBbsWindow::SelectBoard));
    Tap(0x10);
    Tap(0x10);
    EXPECT_TRUE(InState(&CBbsWindow::Caution));
    EXPECT_EQ(Sounds(), (std::vector<std::int32_t>{2, 3, 2, 54}));
    Tap(0x10);
    EXPECT_TRUE(InState(&CBbsWindow::Board));
    EXPECT_EQ(player.GetOnlineState(), thv::kOnlineStateBoardEntered);
    EXPECT_EQ(page.GetBoardName().GetText(), "Square");

    // The enter command and a read at once; posts become rows newest first, a notice of a level
    // the option allows goes to the label.
    ASSERT_TRUE(FramesUntil([&] { return page.GetMessageList().GetCount() == 2 && !page.IsPolling(); }));
    EXPECT_EQ(Rows(page.GetMessageList()), (std::vector<std::string>{Shown(lines[0]), Shown(lines[3])}));
    EXPECT_EQ(page.GetNoticeLabel().GetText(), Shown(lines[1]));
    EXPECT_EQ(page.GetNoticeLabel().GetQueued(), 1u);
    const std::vector<std::string> sent = Requests();
    ASSERT_EQ(sent.size(), 5u);
    std::string command = Field(sent[3], "mode") == "c" ? sent[3] : sent[4];
    std::string read = Field(sent[3], "mode") == "c" ? sent[4] : sent[3];
    EXPECT_EQ(Field(command, "cmd"), "/i");
    EXPECT_EQ(thv::DecodeBase64String(Field(command, "prm")),
              bren::FormatString(thv::LookupText("_mi").c_str(), "Rowan"));
    EXPECT_EQ(Field(read, "mode"), "r");
    EXPECT_EQ(Field(read, "time"), "0");
    EXPECT_EQ(Field(read, "key"), "1024");

    // The next read after more than 10 s, from the newest time.
    clock_.Advance(10000);
    Frames(3);
    EXPECT_EQ(Requests().size(), 5u);
    clock_.Advance(1);
    ASSERT_TRUE(RequestsReach(6));
    EXPECT_EQ(Field(Request(5), "time"), "120");
}

TEST_F(BbsWindowTest, WritingReadingNewerAndOlderAndTheThrottle)
{
    Serve({Read({Post(200, "bob", "first"), Post(190, "carol", "second")}, 190, 200),
           {Reply("success")},
           Read({Post(300, "dave", "newest"), Line(290, "/io0", "erin came")}, 190, 300),
           Read({Post(150, "bob", "older"), Line(140, "/io0", "old notice")}, 140, 300)});
    player.SetOnlineState(thv::kOnlineStateBoardEntered);
    CBbsWindow& page = Open();
    ASSERT_TRUE(InState(&CBbsWindow::Board));
    ASSERT_TRUE(FramesUntil([&] { return page.GetMessageList().GetCount() == 2 && !page.IsPolling(); }));
    Sounds();

    Type("hello");
    // Under load the reply may already be in by the end of the typing.
    EXPECT_TRUE(InState(&CBbsWindow::AwaitReply) || InState(&CBbsWindow::ShowResult));
    ASSERT_TRUE(FramesUntil([&] { return InState(&CBbsWindow::ShowResult); }));
    EXPECT_EQ(Field(Request(1), "msg"), Base64("hello"));
    EXPECT_EQ(Typed(), "");
    EXPECT_EQ(Sounds(), (std::vector<std::int32_t>{2, 42}));
    Tap(0x10);
    EXPECT_TRUE(InState(&CBbsWindow::Board));

    // Within 5 s: the busy text, nothing sent, and the typed text is still there afterwards.
    clock_.Advance(4999);
    Type("again");
    EXPECT_TRUE(InState(&CBbsWindow::ShowResult));
    EXPECT_EQ(page.GetWaitWindow().GetText(), thv::GetNetMessage(0x200000));
    Tap(0x10);
    EXPECT_TRUE(InState(&CBbsWindow::Board));
    EXPECT_EQ(Typed(), "again");
    EXPECT_EQ(Requests().size(), 2u);
    // An empty text is refused with a sound.
    Type("");
    EXPECT_EQ(Sounds(), (std::vector<std::int32_t>{2, 25, 2, 44}));

    // Down to the list, decide to browse; up on the first row reads newer messages.
    Tap(0x2);
    EXPECT_EQ(page.GetMessageList().GetMode(), 1);
    Tap(0x10);
    EXPECT_EQ(page.GetMessageList().GetMode(), 2);
    EXPECT_TRUE(InState(&CBbsWindow::Browse));
    clock_.Advance(1);
    Tap(0x1);
    ASSERT_TRUE(FramesUntil([&] { return InState(&CBbsWindow::ShowResult); }));
    EXPECT_EQ(Field(Request(2), "time"), "200");
    EXPECT_EQ(page.GetMessageList().GetCount(), 3);
    EXPECT_EQ(Rows(page.GetMessageList())[0], Shown(Post(300, "dave", "newest")));
    EXPECT_EQ(page.GetNoticeLabel().GetQueued(), 1u);
    Tap(0x10);
    EXPECT_TRUE(InState(&CBbsWindow::Browse));

    // Down on the last row reads older ones: they follow at the bottom, their notices stay out.
    page.GetMessageList().Select(1);
    Tap(0x2);
    EXPECT_EQ(page.GetMessageList().GetCurrentIndex(), 2);
    clock_.Advance(5000);
    Tap(0x2);
    ASSERT_TRUE(FramesUntil([&] { return InState(&CBbsWindow::ShowResult); }));
    EXPECT_EQ(Field(Request(3), "log"), "y");
    EXPECT_EQ(Field(Request(3), "time"), "190");
    EXPECT_EQ(Rows(page.GetMessageList()).back(), Shown(Post(150, "bob", "older")));
    EXPECT_EQ(page.GetMessageList().GetCount(), 4);
    EXPECT_LE(page.GetNoticeLabel().GetQueued(), 1u);
    EXPECT_NE(page.GetNoticeLabel().GetText(), Shown(Line(140, "/io0", "old notice")));
    Tap(0x10);
    Tap(0x20);
    EXPECT_TRUE(InState(&CBbsWindow::Board));
    EXPECT_EQ(page.GetMessageList().GetMode(), 1);
}

TEST_F(BbsWindowTest, UsersTheLogLimitLeavingAndExiting)
{
    Serve({Read({}, 0, 0), Users({"bob"}), Read({}, 0, 0), Users({"dave"})});
    // A full log: 300 posts.
    {
        std::string text;
        for (int t = 300; t >= 1; --t)
            text += Post(1000 + t, "bob", "m" + std::to_string(t)) + "\r\n";
        const thv::CNetResponse full(
            "<response><result code=\"success\"/><bbsmsg old=\"1001\" new=\"1300\">" + text + "</bbsmsg></response>");
        ASSERT_EQ(player.GetBbsLog("Square")->Merge(full, false).size(), 300u);
    }
    player.SetOnlineState(thv::kOnlineStateBoardEntered);
    CBbsWindow& page = Open();
    ASSERT_TRUE(RequestsReach(1));
    ASSERT_TRUE(FramesUntil([&] { return !page.IsPolling(); }));
    EXPECT_EQ(page.GetMessageList().GetCount(), 300);
    EXPECT_EQ(Rows(page.GetMessageList())[0], Shown(Post(1300, "bob", "m300")));

    // The third button in the list asks for the board's users and shows them over the list.
    Taps({0x2, 0x10, 0x40});
    ASSERT_TRUE(FramesUntil([&] { return InState(&CBbsWindow::ShowResult); }));
    EXPECT_EQ(Field(Request(1), "mode"), "u");
    Tap(0x10);
    EXPECT_TRUE(InState(&CBbsWindow::UserPanel));
    EXPECT_EQ(Rows(page.GetBoardUsers()), std::vector<std::string>{"bob"});
    Tap(0x20);
    EXPECT_TRUE(InState(&CBbsWindow::Browse));

    // Older messages into a full log: the limit's text, nothing sent.
    page.GetMessageList().Select(299);
    clock_.Advance(5000);
    Sounds();
    Tap(0x2);
    EXPECT_TRUE(InState(&CBbsWindow::ShowResult));
    EXPECT_EQ(page.GetWaitWindow().GetText(), Text("bbs_limit"));
    EXPECT_EQ(Sounds(), std::vector<std::int32_t>{25});
    EXPECT_EQ(Requests().size(), 2u);
    Taps({0x10, 0x20});

    // Leave: the page closes, the board stays entered; back again, the rows are the log's.
    Taps({0x2, 0x10});
    EXPECT_TRUE(RunOut());
    EXPECT_EQ(player.GetOnlineState(), thv::kOnlineStateBoardEntered);
    CBbsWindow& again = Open();
    EXPECT_TRUE(InState(&CBbsWindow::Board));
    EXPECT_EQ(again.GetMessageList().GetCount(), 300);
    ASSERT_TRUE(RequestsReach(3));
    ASSERT_TRUE(FramesUntil([&] { return !again.IsPolling(); }));

    // Exit: the exit command, board state 1 and the selection with its user list asked again.
    Taps({0x2, 0x2, 0x2, 0x10});
    EXPECT_EQ(player.GetOnlineState(), thv::kOnlineStateLoggedIn);
    EXPECT_TRUE(InState(&CBbsWindow::SelectBoard));
    ASSERT_TRUE(RequestsReach(5));
    std::vector<std::string> sent = Requests();
    EXPECT_TRUE(Field(sent[3], "cmd") == "/o" || Field(sent[4], "cmd") == "/o");
    ASSERT_TRUE(FramesUntil([&] { return Rows(again.GetServerUsers()) == std::vector<std::string>{"dave"}; }));
}

TEST_F(BbsWindowTest, ThePageGoesWhileItsReadRuns)
{
    Answer silent;
    silent.silent = true;
    Serve({silent});
    player.SetOnlineState(thv::kOnlineStateBoardEntered);
    CBbsWindow& page = Open();
    ASSERT_TRUE(RequestsReach(1));
    EXPECT_TRUE(page.IsPolling());
    // Gone at once: nothing waits for the stuck read, which stays parked until it ends.
    window.release();
    pause_.release();
    EXPECT_EQ(thv::CountPendingRequests(), 1u);
    service_->Stop();
    thv::PurgeFinishedRequests(true);
    EXPECT_EQ(thv::CountPendingRequests(), 0u);
}

TEST_F(BbsWindowTest, TheBoardScreenDrawn)
{
    Serve({Read({Post(1797400300, "Mira", "Anyone up for the meadow run?"),
                 Line(1797400240, "/io0", "Rowan entered the board."),
                 Line(1797400120, "/sm1", "The guild hall opens at noon."),
                 Post(1797400060, "Garth", "Selling slime jelly, cheap.")},
                1797400060, 1797400300)});
    player.SetOnlineState(thv::kOnlineStateBoardEntered);
    player.GetOptionSettings(0).bbsSystemMsg = 1;
    CBbsWindow& page = Open();
    ASSERT_TRUE(FramesUntil([&] { return page.GetMessageList().GetCount() == 3 && !page.IsPolling(); }));
    // The notice half faded in.
    while (page.GetNoticeLabel().GetStep() < 10)
        Frame();
    ASSERT_EQ(page.GetNoticeLabel().GetPhase(), 0);
    const std::vector<std::uint32_t> frame = DrawOnDevice(*pause_);
    auto box = [](const thv::CGuiWidget& w) { return std::array<int, 4>{w.GetX(), w.GetY(), w.GetWidth(), w.GetHeight()}; };
    // The focus is on the write box: the list and its notice label are drawn dimmed.
    const auto gold = [](int r, int g, int b) { return r > 0x40 && r > b + 0x10 && g > b; };
    const auto light = [](int r, int g, int b) { return r > 0x90 && g > 0x90 && b > 0x90; };
    const auto white = [](int r, int g, int b) { return r > 0xC0 && g > 0xC0 && b > 0xC0; };
    const auto notice = box(page.GetNoticeLabel());
    const auto list = box(page.GetMessageList());
    const auto write = box(page.GetTextBox());
    EXPECT_GT(thvtest::CountPixels(frame, notice[0], notice[1], notice[2], notice[3], gold), 20);
    EXPECT_GT(thvtest::CountPixels(frame, list[0], list[1], list[2], 16 * 3, light), 200);
    EXPECT_GT(thvtest::CountPixels(frame, write[0], write[1], write[2], write[3], white), 50);
}

} // namespace
