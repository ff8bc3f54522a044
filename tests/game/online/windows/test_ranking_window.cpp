// The ranking and user information windows against the loopback stand-in service: the ranks of a
// ranking, the user's own rows, the user log's rows, and the replies that close the window
// without a list.
#include <gtest/gtest.h>

#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/sprite.h"
#include "framework/gfx/state_block.h"
#include "game/app/game_data.h"
#include "game/ui/online/server_list_window.h"
#include "game/ui/widgets/gui_images.h"
#include "tests/game/online/windows/online_window_fixture.h"
#include "tests/support/log_checks.h"
#include "tests/support/pixel_readback.h"

namespace {

using onlinetest::Base64;
using onlinetest::Reply;
using thvtest::Answer;

// A "ranking" element of (score, name) lines.
std::string Ranking(const std::vector<std::pair<std::int32_t, std::string>>& rows)
{
    // Each name is encoded on its own first, so a comma or line break inside it cannot be taken
    // for a separator; the finished lines are then encoded again as one block.
    std::string lines;
    for (const auto& [score, name] : rows)
        lines += std::to_string(score) + "," + Base64(name) + "\n";
    return "<ranking type=\"score\">" + Base64(lines) + "</ranking>";
}

// Adds opening with a wait for the reply and reading the list back as plain strings. The open
// window lives in the inherited window member, which the looping tests release before their next
// case.
class RankingWindowTest : public onlinetest::OnlineWindowTest {
protected:
    // Runs frames until the window's state is no longer OnWaiting. The result refers to the object
    // held by window, so it must not be used after window.release(). The check is an EXPECT
    // because gtest's ASSERT macros cannot be used in a function that returns a value; if the wait
    // fails, the caller still gets the window.
    template <class W>
    W& OpenAndWait(const bren::ref_object<W>& made)
    {
        // Not Use: a quick reply may be read in its first frames, and its sound must stay heard.
        window = made;
        // The window was created while the argument was evaluated, so this drops what was heard up
        // to then and keeps what the frames below play.
        sounds.clear();
        W& w = *made;
        EXPECT_TRUE(FramesUntil([&] { return !w.IsState(&thv::CServerListWindow::OnWaiting); }));
        return w;
    }
    // Reads the texts in list order. The cast is unchecked, so this fits only lists whose items
    // are CGuiTextItem or derived from it.
    static std::vector<std::string> Rows(thv::CServerListWindow& w)
    {
        std::vector<std::string> out;
        for (std::int32_t i = 0; i < w.GetList().GetCount(); ++i)
            out.push_back(static_cast<thv::CGuiTextItem&>(*w.GetList().GetItem(i)).GetText().GetText());
        return out;
    }
    // Takes the wording from the string table, so the checks depend only on the rank, name and
    // score and their order.
    static std::string RankRow(std::int32_t rank, const std::string& name, std::int32_t score)
    {
        return thv::FillTextFormatArgs(thv::LookupText("_rank_score"),
                                       {std::to_string(rank), name, std::to_string(score)});
    }
};

TEST_F(RankingWindowTest, RanksAreSharedByEqualScoresAndTheUsersRowsAreGold)
{
    const std::string own = onlinetest::kUser;
    struct Case {
        const char* name;
        std::vector<std::pair<std::int32_t, std::string>> rows;
        std::vector<std::int32_t> ranks;
    };
    // A row's rank is its position in the list, unless its score is not below the lowest so far:
    // then it takes the rank of the row before it. With 1000, 900, 900, 900, 700 the last row is
    // the fifth and gets 5, not 3. In 900, 800, 850, 700 the 850 is above the lowest so far, 800,
    // and shares its rank 2; 700 is lower and gets its position, 4.
    const std::vector<Case> cases = {
        {"ties share a rank", {{1000, "A"}, {900, own}, {900, "B"}, {900, "C"}, {700, own}}, {1, 2, 2, 2, 5}},
        {"a rising score ties with the lowest so far", {{900, "A"}, {800, "B"}, {850, "C"}, {700, "D"}}, {1, 2, 2, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        thvtest::LoopbackService service({Answer{Reply("success", Ranking(c.rows))}});
        UseMainServer(service.Host());
        thv::CRankingWindow& w = OpenAndWait(thv::CRankingWindow::Create(player, "score"));
        EXPECT_EQ(w.GetTitle().GetText(), thv::LookupText("arn_score"));
        EXPECT_EQ(w.GetWaitWindow().GetText(), thv::LookupText("net_success"));
        // Sound 42 goes with a reply that fills the list; the replies further down that leave it
        // empty give 25.
        EXPECT_EQ(Sounds(), std::vector<std::int32_t>{42});
        std::vector<std::string> expected;
        for (std::size_t i = 0; i < c.rows.size(); ++i)
            expected.push_back(RankRow(c.ranks[i], c.rows[i].second, c.rows[i].first));
        EXPECT_EQ(Rows(w), expected);
        for (std::int32_t i = 0; i < w.GetList().GetCount(); ++i) {
            auto& row = static_cast<thv::CRankingRow&>(*w.GetList().GetItem(i));
            // A row is the user's by name alone, even when its rank is shared: in the first case
            // these are rows 1 and 4, in the second there are none.
            const bool mine = c.rows[static_cast<std::size_t>(i)].second == own;
            EXPECT_EQ(row.IsOwn(), mine) << i;
            for (const auto& vertex : row.GetText().vertices)
                EXPECT_EQ(vertex.diffuse & 0xFFFFFF, mine ? 0xFFC040u : 0xFFFFFFu) << i;
        }
        const std::vector<std::string> requests = service.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(Field(requests[0], "mode"), "ranking");
        EXPECT_EQ(Field(requests[0], "type"), "score");

        // Decide shows the list; a further decide closes.
        Tap(0x10);
        EXPECT_TRUE(w.IsState(&thv::CServerListWindow::OnBrowsing));
        Tap(0x2);
        EXPECT_EQ(w.GetList().GetCurrentIndex(), 1);
        Tap(0x10);
        EXPECT_TRUE(RunOut());
        window.release();
    }
}

// A reply may list any number of rows: the window takes the first 300, ranked as listed.
TEST_F(RankingWindowTest, AHugeRankingShowsItsFirstRowsOnly)
{
    // Scores fall by one from row to row, so there are no ties and a rank equals the position: row
    // 300 is P299 with 100000 - 299 = 99701.
    std::vector<std::pair<std::int32_t, std::string>> rows;
    for (int i = 0; i < 5000; ++i)
        rows.push_back({100000 - i, "P" + std::to_string(i)});
    thvtest::LoopbackService service({Answer{Reply("success", Ranking(rows))}});
    UseMainServer(service.Host());
    thv::CRankingWindow& w = OpenAndWait(thv::CRankingWindow::Create(player, "score"));
    ASSERT_EQ(w.GetList().GetCount(), 300);
    const std::vector<std::string> shown = Rows(w);
    EXPECT_EQ(shown.front(), RankRow(1, "P0", 100000));
    EXPECT_EQ(shown.back(), RankRow(300, "P299", 100000 - 299));
    Tap(0x10);
    EXPECT_TRUE(w.IsState(&thv::CServerListWindow::OnBrowsing));
    Tap(0x10);
    EXPECT_TRUE(RunOut());
    window.release();
}

TEST_F(RankingWindowTest, AFailureOrAnEmptyListClosesOnTheNextDecide)
{
    struct Case {
        const char* name;
        std::string reply;
        std::string message;
    };
    // The first reply carries a row along with its failure code, so the empty list shows that rows
    // are not taken from a failed reply. The second succeeds without rows: its message is the one
    // for success, yet it sounds and closes like a failure.
    const std::vector<Case> cases = {
        {"a failure", Reply("bad_query", Ranking({{10, "A"}})), "net_bad_query"},
        {"no rows", Reply("success"), "net_success"},
        {"an HTTP error", thvtest::XmlReply("<response/>", "HTTP/1.1 500 Internal Server Error"), "net_err_http"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        thvtest::LoopbackService service({Answer{c.reply}});
        UseMainServer(service.Host());
        thv::CRankingWindow& w = OpenAndWait(thv::CRankingWindow::Create(player, "score"));
        EXPECT_EQ(w.GetWaitWindow().GetText(), thv::LookupText(c.message));
        EXPECT_EQ(Sounds(), std::vector<std::int32_t>{25});
        EXPECT_FALSE(w.IsFilled());
        EXPECT_EQ(w.GetList().GetCount(), 0);
        Tap(0x10);
        EXPECT_TRUE(RunOut());
        window.release();
    }
}

TEST_F(RankingWindowTest, TheUserLogFillsFiveRowsWithDashesForWhatItLacks)
{
    // The log names a single key, so the first row shows 12 and the other four fall back to eight
    // dashes. Key and value are plain text inside the one encoded block.
    const std::string log = Base64("arn_win,12\n");
    thvtest::LoopbackService service({Answer{Reply("success", "<userlog>" + log + "</userlog>")}});
    UseMainServer(service.Host());
    thv::CUserInfoWindow& w = OpenAndWait(thv::CUserInfoWindow::Create(player));
    EXPECT_EQ(w.GetTitle().GetText(), thv::FillTextFormatArgs(thv::LookupText("_userlog"), {onlinetest::kUser}));
    const std::string dashes(8, '-');
    EXPECT_EQ(Rows(w), (std::vector<std::string>{thv::FillTextFormatArgs(thv::LookupText("_log_win"), {"12"}),
                                                 thv::FillTextFormatArgs(thv::LookupText("_log_loose"), {dashes}),
                                                 thv::FillTextFormatArgs(thv::LookupText("_log_wwin"), {dashes}),
                                                 thv::FillTextFormatArgs(thv::LookupText("_log_wloose"), {dashes}),
                                                 thv::FillTextFormatArgs(thv::LookupText("_log_cwin"), {dashes})}));
    const std::vector<std::string> requests = service.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(Field(requests[0], "mode"), "queryinfo");
    EXPECT_EQ(Field(requests[0], "name"), Base64(onlinetest::kUser));
}

// Closed while it waits: the request is parked and ends on its own.
TEST_F(RankingWindowTest, AWindowClosedWhileWaitingParksItsRequest)
{
    thvtest::LoopbackService silent({Answer{"", 0, true}});
    UseMainServer(silent.Host());
    // Use rather than OpenAndWait, because the service stays silent and the window would not leave
    // its waiting state.
    Use(thv::CRankingWindow::Create(player, "score"));
    window.release();
    EXPECT_EQ(thv::CountPendingRequests(), 1u);
    silent.Stop();
}

// On the OpenGL device: the ranking over the field dimmed to half, the user's row in gold.
TEST_F(RankingWindowTest, TheRankingOverADimmedField)
{
    thvtest::LoopbackService service({Answer{Reply(
        "success", Ranking({{12400, "Thorn"}, {9800, onlinetest::kUser}, {9800, "Reed"}, {7250, "Moss"}}))}});
    UseMainServer(service.Host());
    thv::CRankingWindow& w = OpenAndWait(thv::CRankingWindow::Create(player, "score"));
    Tap(0x10);
    for (int i = 0; i < 8; ++i)
        Frame();
    ASSERT_TRUE(w.IsState(&thv::CServerListWindow::OnBrowsing));
    thv::CGuiPicture dimmer("");
    // The fade ends at 128 of 255, about half black. The six updates below outrun the 4 given
    // here, so the end value is reached before the drawing.
    dimmer.FadeColor(0xFF000000u, 0, 128, 4);
    for (int i = 0; i < 6; ++i)
        dimmer.RaiseEvent(thv::CGuiWidget::EVENT_UPDATE);

    IDirect3DDevice8* device = bren::CD3D8::GetInstance().GetDevice();
    // What the frames before queued is drawn (and cleared away) first.
    bren::FlushSprites();
    // The field: grass under a pale sky.
    ASSERT_EQ(bren::CD3D8::GetInstance().Clear(0xFF5A8A3Au, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 1.0f, 0, 0, nullptr),
              D3D_OK);
    // The second clear touches only the colour of the top 160 rows, leaving the grass below and
    // the depth buffer as they were.
    const RECT sky = {0, 0, 640, 160};
    ASSERT_EQ(bren::CD3D8::GetInstance().Clear(0xFFA8C8E8u, D3DCLEAR_TARGET, 1.0f, 0, 1, &sky), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    ASSERT_EQ(bren::CRenderStateBlock().Apply(), D3D_OK);
    // Drawn before the window, so that it darkens the field and not the window's text.
    dimmer.RaiseEvent(thv::CGuiWidget::EVENT_DRAW);
    w.Draw(0, 0);
    // The draw calls only queue sprites, so they must be flushed before EndScene and before the
    // back buffer is read.
    bren::FlushSprites();
    ASSERT_EQ(device->EndScene(), D3D_OK);
    const std::vector<std::uint32_t> frame = thvtest::ReadBackBuffer(device);
    thvtest::DumpFrameIfAsked(frame);

    const std::string log = fx->Log();
    EXPECT_TRUE(thvtest::HasNoComplaints(log, {"Failed", "dxerr", "CNullPointerException"}));
    // The dimmed sky beside the window, at about half its brightness.
    const auto dimSky = [](int r, int g, int b) { return b > 0x58 && b < 0x90 && r < 0x60 && g < 0x70; };
    // At half brightness the sky A8C8E8 becomes about 546474, which lies within the limits, while
    // the undimmed blue E8 is above the upper limit 90. The area is 100 by 100 pixels, so 9000 of
    // 10000 have to match.
    EXPECT_GT(thvtest::CountPixels(frame, 8, 8, 100, 100, dimSky), 9000) << "the dimmed sky";
    const thv::CGuiList& list = w.GetList();
    // The two colour tests exclude each other: gold needs a blue below 80, light one above C0. The
    // user's FFC040 passes the first, white the second.
    const auto gold = [](int r, int g, int b) { return r > 0xD0 && g > 0x90 && g < 0xE0 && b < 0x80; };
    const auto light = [](int r, int g, int b) { return r > 0xC0 && g > 0xC0 && b > 0xC0; };
    EXPECT_GT(thvtest::CountPixels(frame, list.GetX(), list.GetY(), list.GetWidth(), list.GetHeight(), gold), 40)
        << "the user's row";
    EXPECT_GT(thvtest::CountPixels(frame, list.GetX(), list.GetY(), list.GetWidth(), list.GetHeight(), light), 120)
        << "the other rows";
    EXPECT_GT(thvtest::CountPixels(frame, w.GetTitle().GetX(), w.GetTitle().GetY(), w.GetTitle().GetWidth(),
                                   w.GetTitle().GetHeight(), light),
              20)
        << "the title";
}

} // namespace
