// The arena result window: scores and totals of each group, the emblems, and the reward and
// mob-core rank handed out when the player's group wins the last round.
#include <gtest/gtest.h>

#include "game/item/item_stats.h"
#include "game/ui/arena/arena_result_window.h"
#include "tests/game/online/windows/online_window_fixture.h"
#include "tests/support/log_checks.h"
#include "tests/support/pixel_readback.h"

namespace {

using thv::ArenaFightRecord;
using thv::ArenaFighterHp;
using thv::CArenaResultWindow;

// The rank is always 1, so that a rank of 2 after a won last round can only come from the window.
std::string Core(int enemy)
{
    return "<item category=\"mobcore\" baseid=\"" + std::to_string(1000000 + enemy) +
           "\" rank=\"1\" hp=\"2\" ip=\"12\" skill=\"0\" status=\"1:1:1:1:1:1\"/>";
}
// The id ties the group to its entry in the fight record, and the number of cores sets how many of
// that entry's scores are read.
std::string Group(int id, const std::string& owner, int cores)
{
    std::string items;
    for (int i = 0; i < cores; ++i)
        items += Core(1);
    return "<group id=\"" + std::to_string(id) + "\" owner=\"" + owner + "\">" + items + "</group>";
}
// A fighter with the score in percent of a 100 hit-point slot.
ArenaFighterHp Hp(int score) { return ArenaFighterHp{score, 50, 50}; }

class ArenaResultTest : public onlinetest::OnlineWindowTest {
protected:
    // The attributes are put straight behind the element name, so a text that is not empty must
    // start with a space, as in " rank=\"2\"".
    thv::ArmlRef Definition(const std::string& body, const std::string& attributes = "")
    {
        return thv::ArmlRef(new thv::CArml("<?xml version=\"1.0\"?><arml" + attributes + ">" + body + "</arml>"));
    }
    CArenaResultWindow& Open(const thv::ArmlRef& arml, const ArenaFightRecord& record)
    {
        // The window is built from the document itself, and the tests pass a temporary reference.
        // The member keeps the document alive for the rest of the test.
        arml_ = arml;
        return Use(bren::ref_object<CArenaResultWindow>(new CArenaResultWindow(player, *arml, record)));
    }
    // Gives -1 for an item that has no stats, so such an item fails a comparison with a rank
    // instead of crashing the test.
    static std::int32_t Rank(const thv::ItemRef& item)
    {
        auto* stats = dynamic_cast<thv::CStatItem*>(item.get());
        return stats ? thv::EntryForFlagBit(stats->GetStats(), 0x40000000u).base : -1;
    }
    thv::ArmlRef arml_;
};

TEST(ArenaResultScore, HundredthsOfTheWholeTruncated)
{
    struct Case {
        ArenaFighterHp hp;
        int score;
    };
    // current * 100 / (base + total), cut to a whole number: 999 of 1000 is 99.9 and gives 99. A
    // whole of 0, also as 5 - 5, gives 0 instead of a division by zero, and a score above the
    // whole is not capped, as 300 of 100 shows.
    const Case cases[] = {{{999, 500, 500}, 99}, {{50, 50, 50}, 50}, {{7, 0, 0}, 0}, {{7, 5, -5}, 0},
                          {{0, 10, 10}, 0},      {{300, 50, 50}, 300}};
    for (const Case& c : cases)
        EXPECT_EQ(thv::ArenaResultScore(c.hp), c.score) << c.hp.current << "/" << c.hp.base << "+" << c.hp.total;
}

TEST_F(ArenaResultTest, TheHigherTotalWinsAndTheLowerLoses)
{
    // The second round only serves to make the fight not yet over. The missing third score of Iris
    // counts as 0 and shows as "---", so the totals are 100 + 100 + 50 = 250 and 100 + 80 = 180.
    CArenaResultWindow& w = Open(Definition("<round>" + Group(1, "Rowan", 3) + Group(2, "Iris", 3) + "</round>"
                                            "<round>" + Group(1, "Rowan", 1) + "</round>"),
                                 {{1, {Hp(100), Hp(100), Hp(50)}}, {2, {Hp(100), Hp(80), std::nullopt}}});
    ASSERT_EQ(w.GetPanels().size(), 2u);
    EXPECT_EQ(w.GetPanels()[0]->GetTotal(), 250);
    EXPECT_EQ(w.GetPanels()[1]->GetTotal(), 180);
    EXPECT_EQ(w.GetPanels()[0]->GetX(), 80);
    EXPECT_EQ(w.GetPanels()[1]->GetX(), 400);
    EXPECT_EQ(w.GetPanels()[0]->GetY(), 192);
    EXPECT_EQ(w.GetEmblemNames(), (std::vector<std::string>{"ar_winner.tml", "ar_loser.tml"}));
    // The emblem is 256 wide and centred on a panel of 160, so it sticks out by 48 on each side:
    // 80 - 48 = 32. It stands 64 above the top of the panel.
    EXPECT_EQ(w.GetEmblems()[0]->GetX(), 80 + (160 - 256) / 2);
    EXPECT_EQ(w.GetEmblems()[0]->GetY(), 192 - 64);
    const std::string text = w.GetPanels()[1]->GetText();
    EXPECT_EQ(text.rfind("  Iris\n", 0), 0u) << text;
    EXPECT_NE(text.find(thv::FillTextFormat(Text("_arrst"), "---")), std::string::npos) << text;
    EXPECT_NE(text.find(thv::FillTextFormat(Text("_arrst"), " 80")), std::string::npos) << text;
    EXPECT_TRUE(w.GetResultFlag());
    // Not the last round: nothing handed out, the first key ends the window.
    EXPECT_EQ(w.GetShade(), nullptr);
    EXPECT_TRUE(w.GetResults().empty());
    Tap(0x10);
    EXPECT_TRUE(w.IsFinished());
    EXPECT_EQ(Sounds(), (std::vector<std::int32_t>{2}));
}

TEST_F(ArenaResultTest, EqualTotalsDrawAndThePlayerHasNotWon)
{
    // Both sides reach 200 in different ways, 100 + 100 and 150 + 50, so it is the totals that are
    // compared. This is also the last round, yet a draw brings no shade and no reward.
    CArenaResultWindow& w = Open(Definition("<round>" + Group(1, "Rowan", 2) + Group(2, "Iris", 2) + "</round>"),
                                 {{1, {Hp(100), Hp(100)}}, {2, {Hp(150), Hp(50)}}});
    EXPECT_EQ(w.GetEmblemNames(), (std::vector<std::string>{"ar_draw.tml"}));
    EXPECT_EQ(w.GetEmblems()[0]->GetX(), 192);
    EXPECT_EQ(w.GetEmblems()[0]->GetY(), 100);
    EXPECT_FALSE(w.GetResultFlag());
    EXPECT_EQ(w.GetShade(), nullptr);
}

TEST_F(ArenaResultTest, GroupsOutsideTheRoundAndExtraFightersAreNotRead)
{
    // Rowan has one core, so only the first score, 40, is read and the two of 100 are ignored.
    // Group 7 has a score but no place in the round, so it gets no panel.
    CArenaResultWindow& w = Open(Definition("<round>" + Group(1, "Rowan", 1) + Group(2, "Iris", 1) + "</round>"),
                                 {{1, {Hp(40), Hp(100), Hp(100)}}, {2, {Hp(30)}}, {7, {Hp(100)}}});
    ASSERT_EQ(w.GetPanels().size(), 2u);
    EXPECT_EQ(w.GetPanels()[0]->GetTotal(), 40);
    EXPECT_EQ(w.GetPanels()[1]->GetGroupId(), 2);
}

TEST_F(ArenaResultTest, ALastRoundWinHandsOutTheRewardAndTheRankBeforeAnyKey)
{
    // A single round, so the win below, 110 against 60, is also the end of the fight. The reward
    // is the item marked reward="yes", and the new rank is the attribute of the root element.
    const thv::ArmlRef arml =
        Definition("<round>" + Group(1, "Rowan", 2) + Group(2, "Iris", 1) + "</round>"
                   "<item reward=\"yes\" category=\"money\" price=\"9\"/>",
                   " rank=\"2\"");
    const std::uint32_t money = Hero().GetMoney();
    CArenaResultWindow& w = Open(arml, {{1, {Hp(100), Hp(10)}}, {2, {Hp(60)}}});
    EXPECT_TRUE(w.GetResultFlag());
    EXPECT_EQ(Hero().GetMoney(), money + 9) << "the reward is gained at once";
    // The window changes the cores in the document itself, which is why the test reads them back
    // from there and not from the window.
    for (const thv::ItemRef& core : arml->FindGroup(1)->GetItems())
        EXPECT_EQ(Rank(core), 2);
    EXPECT_EQ(Rank(arml->FindGroup(2)->GetItems()[0]), 1) << "the other group keeps its rank";
    ASSERT_EQ(w.GetResults().size(), 2u);
    ASSERT_NE(w.GetShade(), nullptr);
    // The two boxes, one for the reward and one for the ranks, are stacked with a gap of 4 and
    // centred as one block in a height of 480.
    const std::int32_t height = w.GetResults()[0]->GetHeight() + 4 + w.GetResults()[1]->GetHeight();
    EXPECT_EQ(w.GetResults()[0]->GetY(), (480 - height) / 2);
    // Two mob cores in 28, so each line takes 14.
    EXPECT_EQ(w.GetResults()[1]->GetHeight(), 28) << "one line per mob core";

    EXPECT_EQ(w.GetState(), CArenaResultWindow::ShowScores);
    // With something handed out, the first key does not end the window but starts the darkening;
    // after the frames below the rewards are shown, and only the next key finishes it.
    Tap(0x20);
    EXPECT_EQ(w.GetState(), CArenaResultWindow::Darken);
    Frames(6);
    EXPECT_EQ(w.GetState(), CArenaResultWindow::ShowRewards);
    EXPECT_EQ(Sounds(), (std::vector<std::int32_t>{38}));
    EXPECT_FALSE(w.IsFinished());
    Tap(0x10);
    EXPECT_TRUE(w.IsFinished());
}

TEST_F(ArenaResultTest, DrawsThePanelsAndTheEmblems)
{
    // A second round follows, so nothing is handed out and the window stays on the scores while
    // the frames run.
    CArenaResultWindow& w = Open(Definition("<round>" + Group(1, "Rowan", 2) + Group(2, "Iris", 2) + "</round>"
                                            "<round>" + Group(1, "Rowan", 1) + "</round>"),
                                 {{1, {Hp(100), Hp(90)}}, {2, {Hp(40), std::nullopt}}});
    Frames(8);
    const std::vector<std::uint32_t> frame = DrawOnDevice(w);
    const std::string log = fx->Log();
    EXPECT_TRUE(thvtest::HasNoComplaints(log, {"Failed CTml::Load:", "dxerr"}));
    // Gold needs blue below 0x80 and slate needs it above 0xA0, so no pixel counts for both and
    // swapped emblems would fail the checks below.
    const auto gold = [](int r, int g, int b) { return r > 0xC0 && g > 0x90 && b < 0x80; };
    const auto slate = [](int r, int /*g*/, int b) { return b > 0xA0 && r < 0x90; };
    const auto light = [](int r, int g, int b) { return r > 0xC0 && g > 0xC0 && b > 0xC0; };
    const thv::CGuiImage& win = *w.GetEmblems()[0];
    const thv::CGuiImage& lose = *w.GetEmblems()[1];
    EXPECT_GT(thvtest::CountPixels(frame, win.GetX(), win.GetY(), 256, 64, gold), 200) << "the winner emblem";
    EXPECT_GT(thvtest::CountPixels(frame, lose.GetX(), lose.GetY(), 256, 64, slate), 200) << "the loser emblem";
    for (const auto& panel : w.GetPanels())
        EXPECT_GT(thvtest::CountPixels(frame, panel->GetX(), panel->GetY(), 160, 160, light), 40) << "the scores";
}

} // namespace
