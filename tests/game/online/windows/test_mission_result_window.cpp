// The mission result window: the score rows, the title, the best-score badge, the upload offered
// to a registered first player with a new best (against the loopback stand-in service), and the
// "mis:" handle left for the script.
#include <gtest/gtest.h>

#include "tests/framework/script/script_test_support.h"
#include "framework/core/exception.h"
#include "framework/core/text.h"
#include "framework/io/xml_reader.h"
#include "game/app/game_data.h"
#include "game/app/game_state.h"
#include "game/player/hero.h"
#include "game/player/player_list.h"
#include "game/ui/windows/mission_result_window.h"
#include "tests/game/online/windows/online_window_fixture.h"

namespace {

using onlinetest::Reply;
using thv::CMissionResultWindow;
using thvtest::Answer;

// The points add up to 420, the total the stored records are measured against. The 0-point item is
// there to show that it gets no row.
const std::vector<thv::CScoreDetail> kPoints = {{"Kills", 300}, {"Bonus", 0}, {"Time", 120}};

class MissionResultTest : public onlinetest::OnlineWindowTest {
protected:
    // Mission number 1 yields the record key "mm001", the same key that Store and StoreOlder use,
    // so their records compete with the one this window makes.
    CMissionResultWindow& Open(const std::string& rank, const std::string& variable = "g_MisResult",
                               const std::vector<thv::CScoreDetail>& points = kPoints)
    {
        return Use(CMissionResultWindow::Create(player, 1, rank, points, variable));
    }
    static std::vector<std::string> Rows(CMissionResultWindow& w)
    {
        std::vector<std::string> out;
        // The cast is unchecked: it relies on the list holding nothing but text items.
        for (std::int32_t i = 0; i < w.GetList().GetCount(); ++i)
            out.push_back(static_cast<thv::CGuiTextItem&>(*w.GetList().GetItem(i)).GetText().GetText());
        return out;
    }
    // A stored record of the mission with the total.
    void Store(std::int32_t total)
    {
        // A record's total is the sum of its details, so a single item carrying the whole value is
        // enough.
        player.RecordScore(bren::ref_object<thv::CScoreRecord>(
            new thv::CScoreRecord("mm001", {1}, "B", {{"Kills", total}})));
    }
    // A stored record of another program version, with a far higher total.
    void StoreOlder()
    {
        // The constructor used in Store takes no version, so the older record is read from XML,
        // where the ver attribute supplies it.
        struct Reader : bren::CXmlReader {
            bren::ref_object<thv::CScoreRecord> record{new thv::CScoreRecord()};
            void OnStartElement(const char* name, const char** attributes) override
            {
                // The enclosing r element also arrives here and must be passed over.
                if (std::string(name) == "score")
                    record->Read(*this, attributes);
            }
        } reader;
        const std::string doc = "<r><score key=\"mm001\" total=\"9999\" ver=\"0.50\" rank=\"S\" detail=\"\" "
                                "hero=\"1\"/></r>";
        // A failed parse leaves only this helper, before anything is stored; the calling test
        // carries on.
        ASSERT_EQ(reader.Parse(doc.data(), static_cast<int>(doc.size()), true), 1);
        player.RecordScore(reader.record);
    }
    // The record the script variable's "mis:" handle names.
    thv::CScoreRecord* Stored(const char* variable)
    {
        // Null stands both for a variable that holds no "mis:" text and for a handle that does not
        // resolve to a record.
        const std::string text = player.GetVariable(variable).ToText(false);
        if (text.rfind("mis:", 0) != 0)
            return nullptr;
        auto* found = bren::ParseTextHandle<thv::CScoreRecord>(text, "mis:");
        return found ? found->get() : nullptr;
    }
};

class RegisteredMissionResultTest : public MissionResultTest {
protected:
    // The constructor runs before SetUp, so the id is already in place when the fixture is set up.
    RegisteredMissionResultTest() { userOnlineId = 1024; }
};

TEST_F(MissionResultTest, TheRowsListThePointsAndTheTotal)
{
    CMissionResultWindow& w = Open("S");
    // The label is padded to 32 characters and the points to 10, and "pts" adds 3: 45 in all, the
    // width of the dashed line above the total.
    const auto row = [](const std::string& label, int points) {
        return bren::FormatString("%-32s%10dpts", label.c_str(), points);
    };
    // Bonus has no row, and the total is 300 + 0 + 120 = 420.
    EXPECT_EQ(Rows(w), (std::vector<std::string>{row("Kills", 300), row("Time", 120), std::string(45, '-'),
                                                 row(thv::LookupText("mis_total"), 420)}));
    // The 0-point item stays in the record.
    EXPECT_EQ(w.GetRecord()->GetDetails(), kPoints);
    EXPECT_EQ(w.GetRecord()->GetKey(), "mm001");
    EXPECT_EQ(w.GetRecord()->GetTotal(), 420);
    EXPECT_EQ(w.GetTitle().GetText(), thv::LookupText("mis_resultA") + "  S");
    ASSERT_NE(w.GetRewardLine(1), nullptr);
    EXPECT_EQ(w.GetNextButton().GetText(), thv::LookupText("next_missionresult"));

    // An empty rank changes the title and leaves out the badge and the reward lines. Nothing with
    // a higher total was stored, so the missing badge is due to the rank.
    CMissionResultWindow& b = Open("");
    EXPECT_EQ(b.GetTitle().GetText(), thv::LookupText("mis_resultB"));
    EXPECT_EQ(b.GetBadge(), nullptr);
    EXPECT_EQ(b.GetRewardLine(0), nullptr);
}

TEST_F(MissionResultTest, TheBadgeMarksANewBestOfTheSameVersion)
{
    struct Case {
        const char* name;
        std::int32_t stored; // -1: nothing stored, -2: a far higher total of another version
        bool badge;
    };
    // The stored records pile up on one player, so the order matters: 100, 420 and 500 rise, which
    // makes each one the best of its version when its case runs. An equal total still earns the
    // badge; 500 against 420 does not.
    for (const Case& c : {Case{"nothing stored", -1, true}, Case{"another version", -2, true},
                          Case{"a lower total", 100, true},
                          Case{"an equal total", 420, true}, Case{"a higher total", 500, false}}) {
        SCOPED_TRACE(c.name);
        // -1 matches neither branch, so nothing is stored for that case.
        if (c.stored == -2)
            StoreOlder();
        else if (c.stored >= 0)
            Store(c.stored);
        CMissionResultWindow& w = Open("A");
        EXPECT_EQ(w.GetBadge() != nullptr, c.badge);
    }
}

// The record names the hero of every playing user and further seat, in seat order.
TEST_F(MissionResultTest, TheRecordNamesTheHeroOfEveryPlayingSeat)
{
    // The user plays hero 1 (the fixture's); the seat plays hero 2.
    ASSERT_EQ(player.GetActiveHero().GetId(), 1);
    // The user needs hero 2 before the seat can select it below.
    ASSERT_TRUE(player.AddHero(bren::ref_object<thv::CHero>(new thv::CHero(player, 2))));
    bren::ref_object<thv::CPlayerBase> seat(player.AddSeat(bren::ref_object<thv::CPlayer>(&player, false), 1));
    ASSERT_TRUE(seat->SelectHero(2));
    thv::CGameState& game = thv::CGameState::GetInstance();
    // The game state is a singleton shared with other tests, so its player list is kept here and
    // put back at the end.
    const bren::ref_object<thv::CPlayerList> saved = game.currentPlayers;
    game.currentPlayers.reset(new thv::CPlayerList());
    game.currentPlayers->Append(bren::ref_object<thv::CPlayer>(&player, false));
    game.currentPlayers->AppendSeat(seat);
    // The window has to be opened while the test's list is installed, because the record takes its
    // heroes from there: the user's 1 first, then the seat's 2.
    CMissionResultWindow& w = Open("A");
    EXPECT_EQ(w.GetRecord()->GetHeroes(), (std::vector<std::int32_t>{1, 2}));
    game.currentPlayers = saved;
}

TEST_F(MissionResultTest, AnEmptyVariableNameClosesOnTheFirstDecide)
{
    // Without a variable there is nothing to hand to a script: the button reads differently, and
    // one decide closes the window where the other tests need two.
    CMissionResultWindow& w = Open("A", "");
    EXPECT_EQ(w.GetNextButton().GetText(), thv::LookupText("next_missiontotal"));
    // Counted after opening, so an unchanged number shows that closing registers no handle for the
    // record.
    const std::size_t handles = bren::CTextHandleRegistry::Instance().GetCount();
    Tap(0x10);
    EXPECT_TRUE(RunOut());
    EXPECT_EQ(bren::CTextHandleRegistry::Instance().GetCount(), handles);
}

// Not registered: the reward page's decide closes without an upload offer; the script finds the
// record behind its handle.
TEST_F(MissionResultTest, WithoutRegistrationTheRecordGoesStraightToTheScript)
{
    thvtest::LoopbackService service({Answer{Reply("success")}});
    UseMainServer(service.Host());
    // With nothing stored this is a new best, so the missing upload offer comes from the user not
    // being registered, not from the score.
    CMissionResultWindow& w = Open("A");
    Tap(0x10);
    EXPECT_TRUE(w.IsState(&CMissionResultWindow::OnRewards));
    EXPECT_EQ(w.GetNextButton().GetText(), thv::LookupText("next_missionresult")) << "the badge keeps the text";
    Tap(0x10);
    EXPECT_TRUE(RunOut());
    EXPECT_TRUE(service.Requests().empty());
    thv::CScoreRecord* stored = Stored("g_MisResult");
    ASSERT_NE(stored, nullptr);
    // The handle leads to the window's own record object, not to a copy of it.
    EXPECT_EQ(stored, w.GetRecord().get());
    EXPECT_FALSE(stored->IsUploaded());
}

TEST_F(RegisteredMissionResultTest, ANewBestIsUploadedAndItsRankShown)
{
    // The first try fails, the second is ranked.
    thvtest::LoopbackService service({Answer{Reply("err_busy")}, Answer{Reply("success", "<rank rank=\"3\"/>")}});
    UseMainServer(service.Host());
    CMissionResultWindow& w = Open("A");
    // The first decide leads to the reward page, the second to the upload question.
    Tap(0x10);
    Tap(0x10);
    ASSERT_TRUE(w.IsState(&CMissionResultWindow::OnQuestion));
    // Reading the sounds also empties their list, so the check below sees only the decide (2) and
    // the failure (25).
    Sounds();
    Tap(0x10);
    ASSERT_TRUE(FramesUntil([&] { return w.IsState(&CMissionResultWindow::OnUploadResult); }));
    EXPECT_EQ(w.GetWaitWindow().GetText(), thv::LookupText("net_err_busy"));
    EXPECT_EQ(Sounds(), (std::vector<std::int32_t>{2, 25}));
    Tap(0x10);
    ASSERT_TRUE(w.IsState(&CMissionResultWindow::OnQuestion)) << "a failure asks again";
    // Agreeing again sends a second request, which takes the service's second answer.
    Tap(0x10);
    ASSERT_TRUE(FramesUntil([&] { return w.IsState(&CMissionResultWindow::OnUploadResult); }));
    // The 3 comes from the rank attribute of the reply and also fills the message.
    EXPECT_EQ(w.GetUploadResult(), 3);
    EXPECT_EQ(w.GetWaitWindow().GetText(), thv::FillTextFormatArgs(thv::LookupText("_ranked"), {"3"}));
    Tap(0x10);
    EXPECT_TRUE(RunOut());
    thv::CScoreRecord* stored = Stored("g_MisResult");
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(stored->IsUploaded());
    EXPECT_EQ(service.Requests().size(), 2u);
}

TEST_F(RegisteredMissionResultTest, NoUploadIsOfferedWithoutANewBest)
{
    // 500 beats the 420 of this run, so there is no new best and even a registered user is not
    // asked to upload. The second decide closes the window, with the handle still left for the
    // script.
    Store(500);
    CMissionResultWindow& w = Open("A");
    Tap(0x10);
    EXPECT_EQ(w.GetNextButton().GetText(), thv::LookupText("return_missionselect"));
    Tap(0x10);
    EXPECT_TRUE(RunOut());
    EXPECT_NE(Stored("g_MisResult"), nullptr);
}

// The opener takes the pairs whose points are integers; a lone label at the end is left out.
TEST_F(MissionResultTest, TheOpenerReadsThePointPairs)
{
    // Points arrive as strings: '300' and '120' convert, 'x' does not, so the Odd pair is dropped
    // whole. The script ends in sys.wait, so the window is still current when it is looked up
    // below.
    ASSERT_EQ(Run("local w = player.openmissionresult(g_player, 1, 'A', {'Kills', '300', 'Odd', 'x', 'Time', '120', "
                  "'Lone'}, 'g_MisResult')\n"
                  "sys.wait(w)\n"),
              1);
    auto* w = dynamic_cast<CMissionResultWindow*>(Current().get());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetRecord()->GetDetails(), (std::vector<thv::CScoreDetail>{{"Kills", 300}, {"Time", 120}}));
    state.reset();
    {
        thvtest::ScriptLogCapture log;
        // The second argument has to be a number; the log names that position, which is the 2 in
        // the expected text.
        Run("player.openmissionresult(g_player, 'one', 'A', {}, 'g_x')");
        EXPECT_NE(log.Text().find("Failedl:openmissionresult 2"), std::string::npos) << log.Text();
    }
}

} // namespace
