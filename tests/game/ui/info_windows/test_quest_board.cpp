// The quest board on the sample's "quest.tbl": offers by condition and order, badges, the detail
// with its bottom-aligned rewards, acceptance into the hero's quest variables, the confirmation
// and the script's cancel.
#include <gtest/gtest.h>

#include <algorithm>

#include "framework/core/random.h"
#include "framework/io/type_names.h"
#include "game/ui/info_windows/quest_board_window.h"
#include "tests/game/ui/info_windows/info_fixture.h"

namespace {

using thv::CQuestBoardRow;
using thv::CQuestBoardWindow;

// Plays the quest board window with pad words and checks its state, texts, sounds and the
// variables and log entries it leaves on the player. A test first sets up the player's variables,
// then calls Open, as a window is made afresh by each call. Tap sends one press: 0x2 moves down
// the list or on to the cancel button, 0x10 confirms and 0x20 goes back. Sounds() hands out the
// numbers played since it was last asked, so its calls split a test into stretches. Accepting
// takes two confirms, one on the list and one on the agree button.
class QuestBoardTest : public infotest::InfoWindowTest {
protected:
    CQuestBoardWindow& Open() { return Use(CQuestBoardWindow::Create(player)); }
    static std::vector<std::string> Names(CQuestBoardWindow& w)
    {
        std::vector<std::string> out;
        for (std::int32_t i = 0; i < w.GetList().GetCount(); ++i)
            out.push_back(static_cast<CQuestBoardRow&>(*w.GetList().GetItem(i)).GetText().GetText());
        return out;
    }
    // The index must lie below GetCount(), as nothing is checked here, and the cast relies on the
    // board filling its list with CQuestBoardRow items only.
    static CQuestBoardRow& Row(CQuestBoardWindow& w, std::int32_t i)
    {
        return static_cast<CQuestBoardRow&>(*w.GetList().GetItem(i));
    }
    std::string Var(const char* name) { return player.GetVariable(name).ToText(false); }
    std::uint8_t VarType(const char* name) { return player.GetVariable(name).GetType(); }
};

TEST_F(QuestBoardTest, OffersFollowTheirConditionsAndOrderNumbers)
{
    // The golem's quest opens once the slimes were cleared (its condition reads the count).
    EXPECT_EQ(Names(Open()), std::vector<std::string>{"Slime Sweep"});
    // One clear is enough for the golem's quest, and it goes in front of the slimes although it
    // opened later. The board has to be opened again to show it.
    player.GetVariable("g_QuestCount1").SetInt(1);
    CQuestBoardWindow& w = Open();
    EXPECT_EQ(Names(w), (std::vector<std::string>{"The Stone Guardian", "Slime Sweep"})) << "order 1 before 2";
    EXPECT_TRUE(w.GetList().IsActive());
}

TEST_F(QuestBoardTest, BadgesSayNewUpToZeroClearsAndClearFromOne)
{
    // The flag set tells a variable that does not exist from one that holds 0; both must read as a
    // clear count of 0.
    struct Case {
        bool set;
        std::int32_t count;
        const char* badge;
        std::uint32_t rgb;
    };
    const Case cases[] = {{false, 0, "new!", 0xFFFF00}, {true, -2, "new!", 0xFFFF00}, {true, 0, "new!", 0xFFFF00},
                          {true, 1, "clear!", 0x00FF00}, {true, 7, "clear!", 0x00FF00}};
    for (const Case& c : cases) {
        // Each case starts without the variable, so the count of the case before cannot leak into
        // the unset one.
        player.DeleteVariable("g_QuestCount1");
        if (c.set)
            player.GetVariable("g_QuestCount1").SetInt(c.count);
        CQuestBoardWindow& w = Open();
        // The slimes are the last row in each case: alone at row 0 while the count is 0 or less,
        // at row 1 once a count of 1 or 7 has brought in the golem's quest.
        CQuestBoardRow& slimes = Row(w, w.GetList().GetCount() - 1);
        EXPECT_EQ(slimes.GetBadge().GetText(), c.badge) << c.count;
        // The mask drops the alpha byte, so only the badge's colour is compared: yellow for new,
        // green for clear.
        EXPECT_EQ(slimes.GetBadge().vertices[0].diffuse & 0xFFFFFFu, c.rgb) << c.count;
        // A negative count is passed on as it is: -2 gives the new badge but still reads -2 here.
        EXPECT_EQ(slimes.GetClearCount(), c.set ? c.count : 0);
    }
    player.GetVariable("g_QuestCount1").SetString("3");
    EXPECT_EQ(Row(Open(), 0).GetBadge().GetText(), "new!") << "a count that is no int";
}

TEST_F(QuestBoardTest, TheDetailHoldsCountAndDescriptionAtTheTopAndTheRewardsAtTheBottom)
{
    // A count of 3 also opens the golem's quest, which puts the slimes at row 1, one press down.
    player.GetVariable("g_QuestCount1").SetInt(3);
    CQuestBoardWindow& w = Open();
    Tap(0x2);
    EXPECT_EQ(Sounds(), std::vector<std::int32_t>{4});
    const CQuestBoardRow& row = Row(w, 1);
    const std::string text = w.GetDetail().GetText();
    // The upper part is the count line, an empty line and the description; the test builds it from
    // the same text and record the board uses.
    const std::string upper = thv::FillTextFormatArgs(Text("_qstcnt"), {"3"}) + "\n\n" + row.GetQuest().text2;
    std::string rewards;
    row.GetQuest().DescribeRewards(rewards, {});
    ASSERT_EQ(text.substr(0, upper.size()), upper);
    ASSERT_GE(text.size(), rewards.size());
    EXPECT_EQ(text.substr(text.size() - rewards.size()), rewards);
    // Lines are 12 high, so the padding between description and rewards must bring the line feeds
    // to the number of lines: a content height of 120 would need 10.
    const auto feeds = std::count(text.begin(), text.end(), '\n');
    EXPECT_EQ(feeds, w.GetDetail().GetContentHeight() / 12) << "the rewards end on the last line";
}

TEST_F(QuestBoardTest, MoreLineFeedsThanLinesPutTheRewardsRightAfterTheText)
{
    CQuestBoardWindow& w = Open();
    // Forty line feeds are more than the box has lines, so no padding is left to add and the
    // rewards must follow directly instead of a negative count being used.
    const std::string upper(40, '\n');
    CQuestBoardWindow::SetDetailText(w.GetDetail(), upper, "a\nb");
    EXPECT_EQ(w.GetDetail().GetText(), upper + "a\nb");
}

TEST_F(QuestBoardTest, AcceptingWritesTheQuestAFreshSeedAndANilStateEachTime)
{
    // A state left from an earlier quest, so that the nil found below can only come from
    // accepting.
    player.GetVariable("hrQuestState").SetInt(5);
    // The generator is seeded, asked once for the expected number and seeded again. The board's
    // draw must therefore be the first one after the second seeding; any other draw in between
    // would break the comparison.
    bren::GetRandom().Seed(99);
    const std::uint32_t expected = bren::GetRandom().Next();
    bren::GetRandom().Seed(99);
    CQuestBoardWindow& w = Open();
    Tap(0x10);
    EXPECT_TRUE(w.IsState(&CQuestBoardWindow::OnConfirm));
    EXPECT_TRUE(w.GetAgree().IsActive());
    Tap(0x10);
    EXPECT_TRUE(w.IsState(&thv::CScriptWindow::OnClosing));
    EXPECT_EQ(Sounds(), (std::vector<std::int32_t>{2, 2}));
    EXPECT_EQ(Var("hrQuestID"), "1");
    EXPECT_EQ(VarType("hrQuestSeed"), bren::TYPE_INT);
    // The variable holds a signed int, so a draw of 0xFFFFFFFF would read as -1.
    EXPECT_EQ(Var("hrQuestSeed"), std::to_string(static_cast<std::int32_t>(expected)));
    EXPECT_EQ(VarType("hrQuestState"), bren::TYPE_NIL);
    ASSERT_FALSE(Notices().empty());
    EXPECT_EQ(Notices().back(), thv::FillTextFormat(Text("_quest"), "Slime Sweep"));

    const std::string firstSeed = Var("hrQuestSeed");
    // The second round does not seed again: the generator runs on, so the same quest gets another
    // seed, and the state of 2 is cleared once more.
    player.GetVariable("hrQuestState").SetInt(2);
    Open();
    Tap(0x10);
    Tap(0x10);
    EXPECT_EQ(Var("hrQuestID"), "1") << "the same quest again";
    EXPECT_NE(Var("hrQuestSeed"), firstSeed);
    EXPECT_EQ(VarType("hrQuestState"), bren::TYPE_NIL);
}

TEST_F(QuestBoardTest, CancelAndTheCancelButtonReturnToTheSameRow)
{
    player.GetVariable("g_QuestCount1").SetInt(1);
    CQuestBoardWindow& w = Open();
    Tap(0x2);
    Tap(0x10);
    Tap(0x20);
    EXPECT_TRUE(w.IsState(&CQuestBoardWindow::OnList));
    EXPECT_EQ(w.GetList().GetCurrentIndex(), 1);
    EXPECT_TRUE(w.GetList().IsActive());
    EXPECT_FALSE(w.GetAgree().IsActive());
    EXPECT_EQ(Sounds(), (std::vector<std::int32_t>{4, 2, 3}));

    // The second way back: 0x2 steps from the agree button to the cancel button, and confirming
    // there gives sound 3 like the cancel key, not the confirm sound 2.
    Tap(0x10);
    Tap(0x2);
    EXPECT_TRUE(w.GetCancelButton().IsActive());
    Tap(0x10);
    EXPECT_TRUE(w.IsState(&CQuestBoardWindow::OnList));
    EXPECT_EQ(w.GetList().GetCurrentIndex(), 1);
    EXPECT_EQ(Sounds(), (std::vector<std::int32_t>{2, 4, 3}));
    EXPECT_EQ(VarType("hrQuestID"), bren::TYPE_NIL) << "nothing accepted";

    Tap(0x20);
    EXPECT_TRUE(w.IsState(&thv::CScriptWindow::OnClosing));
    EXPECT_EQ(Sounds(), std::vector<std::int32_t>{3});
}

TEST_F(QuestBoardTest, PassingAQuestWithoutALogEntryGivesItAnEmptyOne)
{
    player.GetVariable("g_QuestCount1").SetInt(1);
    ASSERT_FALSE(player.HasQuestLogEntry(1));
    ASSERT_FALSE(player.HasQuestLogEntry(2));
    // Opening already puts the cursor on row 0, the golem's quest with id 2, and that alone makes
    // its entry. Quest 1 gets one only when the cursor reaches it.
    Open();
    EXPECT_TRUE(player.HasQuestLogEntry(2)) << "the first row";
    EXPECT_FALSE(player.HasQuestLogEntry(1));
    Tap(0x2);
    EXPECT_TRUE(player.HasQuestLogEntry(1));
    EXPECT_TRUE(player.GetQuestLogEntry(1).GetRewards().empty());
}

TEST_F(QuestBoardTest, TheScriptsCancelBringsTheBoardBackToItsList)
{
    ASSERT_EQ(Run("id = player.openquest(g_player)"), 0);
    auto* w = dynamic_cast<CQuestBoardWindow*>(Current().get());
    ASSERT_NE(w, nullptr);
    // The fixture's window is set by hand, since this board was opened by the script and not
    // through Open.
    window = Current();
    Frame();
    Tap(0x10);
    ASSERT_TRUE(w->IsState(&CQuestBoardWindow::OnConfirm));
    // Drops the confirm sound, so the check below sees only what the script's cancel plays.
    Sounds();
    // From the confirmation the script's cancel goes one step back, as the cancel key does, and
    // does not close the board.
    ASSERT_EQ(Run("sys.cancel(id)"), 0);
    EXPECT_TRUE(w->IsState(&CQuestBoardWindow::OnList));
    EXPECT_FALSE(w->IsFinished());
    EXPECT_EQ(Sounds(), std::vector<std::int32_t>{3});
}

// Starts the sample with a quest table that holds no quest. The table has to be replaced before
// the sample starts, so SetUp builds its own MapFixture with a prepare step and then leaves the
// rest to SetUpAfterStart.
class EmptyQuestBoardTest : public QuestBoardTest {
protected:
    void SetUp() override
    {
        bren::CD3D8::Extensions().initSpriteSystem = bren::InitSpriteSystem;
        thvtest::MapFixture::Options options;
        options.prepare = [](thvtest::SampleCopy& copy) {
            copy.RepackDamaged("boot", {"quest.tbl"}, [](const std::string&) { return std::string("x"); });
        };
        fx = std::make_unique<thvtest::MapFixture>(options);
        SetUpAfterStart();
    }
};

TEST_F(EmptyQuestBoardTest, WithNoQuestTheDetailSaysSoAndConfirmIsRefused)
{
    CQuestBoardWindow& w = Open();
    EXPECT_TRUE(w.GetList().IsEmpty());
    EXPECT_FALSE(w.GetList().IsActive());
    EXPECT_EQ(w.GetDetail().GetText(), Text("qst_empty"));
    // With no row to accept, confirm plays the refusal sound 25 and the state stays on the list;
    // cancel still closes.
    Tap(0x10);
    EXPECT_TRUE(w.IsState(&CQuestBoardWindow::OnList));
    EXPECT_EQ(Sounds(), std::vector<std::int32_t>{25});
    Tap(0x20);
    EXPECT_TRUE(w.IsState(&thv::CScriptWindow::OnClosing));
}

} // namespace
