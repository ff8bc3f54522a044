// The mob-core selection of an arena entry: the rules a core must pass, the line-ups, undo, the
// options and the variables written only on agree.
#include <gtest/gtest.h>

#include "game/app/compressed_text.h"
#include "game/data/enemy_spawn.h"
#include "game/data/enemy_tables.h"
#include "game/world/ai/aiml.h"
#include "game/item/mob_core.h"
#include "game/ui/online/select_mob_core_window.h"
#include "game/world/arena/arena_group.h"
#include "tests/game/online/windows/online_window_fixture.h"

namespace {

using thv::CSelectMobCoreWindow;

constexpr std::uint32_t kDown = 0x2;
constexpr std::uint32_t kLeft = 0x4;
constexpr std::uint32_t kRight = 0x8;
constexpr std::uint32_t kConfirm = 0x10;
constexpr std::uint32_t kCancel = 0x20;

constexpr std::uint32_t kSlime = thv::kMobCoreIdBase + 1;
constexpr std::uint32_t kGolem = thv::kMobCoreIdBase + 2;
constexpr std::uint32_t kWisp = thv::kMobCoreIdBase + 25;

// The selecting list shows only cores whose AI has rules. The golem's kind has no AI file of its
// own: the tests lend it the slime's (released after each test).
std::string Rules()
{
    const std::string rules = "<?xml version=\"1.0\"?><aiml><scheme index=\"4\"><if type=\"status\" op=\"less\" "
                              "target=\"enemy\" param=\"hp,100\"/><do type=\"basic\" param=\"act2\"/></scheme></aiml>";
    return thv::EncodeCompressedText(rules.data(), static_cast<std::int32_t>(rules.size()), -1);
}

// The tests put cores among the hero's items, open the window over them, steer it with pad taps
// and then read the player's variables that the window was told to write.
class SelectMobCoreTest : public onlinetest::OnlineWindowTest {
protected:
    void TearDown() override
    {
        OnlineWindowTest::TearDown();
        thv::ReleaseMobAiDefinitions();
    }
    // Adds a core with AI rules to the hero's items and returns it. A golem's kind has to get its
    // lent AI file before the window opens, or the list would leave the core out.
    thv::ItemRef Give(std::uint32_t id, std::int32_t rank = 0)
    {
        const thv::ItemRef core = thv::MakeMobCore(id, "", rank, 0, 12, "0:2", Rules(), "", "");
        if (id == kGolem)
            thv::FindMobAiDefinition(core->AsMobCore()->GetEnemy())->Load("_mob1.aiml");
        EXPECT_TRUE(Hero().GetContainer(thv::kContainerItem).Add(core));
        return core;
    }
    // The cores go to g_Cores in every test, which is where Cores() looks. An empty comment or
    // pass variable leaves out the box that belongs to it.
    CSelectMobCoreWindow& Open(std::int32_t rank, std::uint8_t limit, std::int32_t size,
                               const std::string& comment = "g_Cmt", const std::string& pass = "g_Pass",
                               const std::string& level = "")
    {
        thv::SelectMobCoreArgs args;
        args.rankRule = rank;
        args.levelLimit = limit;
        args.lineUpSize = size;
        args.coresVariable = "g_Cores";
        args.commentVariable = comment;
        args.passVariable = pass;
        args.levelVariable = level;
        return Use(CSelectMobCoreWindow::Create(player, args));
    }
    std::string Var(const char* name) { return player.GetVariable(name).ToText(false); }
    // The cores the variable's handles name.
    std::vector<const thv::CItem*> Cores()
    {
        // The pointers serve to compare identity and order with the picked cores; they hold no
        // reference of their own.
        std::vector<const thv::CItem*> out;
        for (const thv::ItemRef& item : thv::ParseHandleList(Var("g_Cores")))
            out.push_back(item.get());
        return out;
    }
};

TEST_F(SelectMobCoreTest, TheRankRuleFiltersTheList)
{
    Give(kSlime, -1);
    Give(kGolem, 0);
    Give(kWisp, 2);
    // The cores have ranks -1, 0 and 2. Rules 0 and -4 let all three through, rule 1 only the
    // slime at -1, rule 3 only the wisp at 2, and rule 2 none of them.
    const std::pair<std::int32_t, std::int32_t> cases[] = {{0, 3}, {-4, 3}, {1, 1}, {3, 1}, {2, 0}};
    for (const auto& [rule, count] : cases) {
        CSelectMobCoreWindow& w = Open(rule, 255, 1);
        EXPECT_EQ(w.GetCoreList().GetCount(), count) << rule;
        for (std::int32_t i = 0; i < w.GetCoreList().GetCount(); ++i)
            EXPECT_TRUE(w.PassesRankRule(w.GetCoreList().GetEntry(i))) << rule;
    }
    EXPECT_EQ(Open(1, 255, 1).GetCoreList().GetEntry(0)->GetBaseId(), kSlime);
    EXPECT_EQ(Open(3, 255, 1).GetCoreList().GetEntry(0)->GetBaseId(), kWisp);
}

TEST_F(SelectMobCoreTest, TheLevelLimitRefusesHigherKinds)
{
    const thv::ItemRef core = Give(kSlime);
    // The level is changed in the record the core refers to, not in a copy, so the old value is
    // put back at the end. The checks until then are EXPECTs, which carry on after a failure; a
    // failed ASSERT would return early and leave 11 behind.
    auto& record = const_cast<thv::CEnemyRecord&>(core->AsMobCore()->GetEnemy());
    const std::uint8_t kept = record.level;
    record.level = 11;
    EXPECT_TRUE(Open(0, 255, 1).PassesLevelRule(core));
    // The limit itself is allowed: level 11 passes a limit of 11 and fails one of 10.
    EXPECT_TRUE(Open(0, 11, 1).PassesLevelRule(core));
    CSelectMobCoreWindow& w = Open(0, 10, 1);
    EXPECT_FALSE(w.PassesLevelRule(core));
    Tap(kConfirm);
    EXPECT_EQ(Notices().back(), Text("_arlvbad"));
    EXPECT_EQ(Sounds(), (std::vector<std::int32_t>{25}));
    EXPECT_EQ(w.GetCoreList().GetCount(), 1) << "a refused core stays listed";
    record.level = kept;
}

TEST_F(SelectMobCoreTest, AFilledLineUpSwitchesToTheOptionsAndAgreeWrites)
{
    Give(kSlime);
    Give(kSlime); // the same kind
    Give(kWisp);
    CSelectMobCoreWindow& w = Open(0, 255, 2);
    ASSERT_EQ(w.GetCoreList().GetCount(), 3);
    EXPECT_EQ(w.CountText(), thv::FillTextFormatArgs(Text("_arentry"), {"0", "2"}));
    Tap(kConfirm);
    // Which core heads the list is not assumed. If the wisp was picked first, no listed core
    // shares its kind and the loop below checks nothing.
    const thv::CItem* first = w.GetPicked(0)[0].get();
    // The second slime is refused whatever line-up holds the first.
    for (std::int32_t i = 0; i < w.GetCoreList().GetCount(); ++i)
        if (w.GetCoreList().GetEntry(i)->GetBaseId() == first->GetBaseId()) {
            EXPECT_TRUE(w.IsDuplicate(w.GetCoreList().GetEntry(i)));
        }
    // The bound of ten steps keeps a window that never fills its line-up from looping forever; the
    // checks after the loop then fail.
    std::size_t guard = 0;
    while (w.GetPicked(0).size() < 2 && guard++ < 10) {
        // Entry -1 is the one under the cursor, which confirm acts on. A duplicate is refused and
        // stays listed, so the cursor has to be moved past it.
        if (w.IsDuplicate(w.GetCoreList().GetEntry(-1))) {
            Tap(kConfirm);
            EXPECT_EQ(Notices().back(), Text("dupemc"));
            Tap(kDown);
        } else {
            Tap(kConfirm);
        }
    }
    EXPECT_EQ(w.CountText(), thv::FillTextFormatArgs(Text("_arentry"), {"2", "2"}));
    EXPECT_TRUE(w.IsState(&CSelectMobCoreWindow::OnOptions));
    EXPECT_FALSE(w.GetCoreList().IsActive());
    EXPECT_EQ(Var("g_Cores"), "") << "nothing is written before agree";

    // Options: comment box, pass box, agree, reset.
    ASSERT_NE(w.GetCommentBox(), nullptr);
    w.GetCommentBox()->GetEditWindow().SetText("bring it");
    w.GetPassBox()->GetEditWindow().SetText("k3y");
    Taps({kDown, kDown, kConfirm});
    ASSERT_TRUE(RunOut());
    // The window has closed, but the fixture still holds it, so its picks can be read. The
    // comparison covers the order too: the handles must follow the order of picking.
    const std::vector<const thv::CItem*> expected = {w.GetPicked(0)[0].get(), w.GetPicked(0)[1].get()};
    EXPECT_EQ(Cores(), expected);
    EXPECT_EQ(Var("g_Cmt"), "bring it");
    EXPECT_EQ(Var("g_Pass"), "k3y");
    EXPECT_EQ(player.GetComment("selectmob"), "bring it");
}

TEST_F(SelectMobCoreTest, CancelUndoesPicksAcrossLineUpsAndThenClosesWithoutWriting)
{
    Give(kSlime);
    Give(kGolem);
    Give(kWisp);
    CSelectMobCoreWindow& w = Open(0, 60, 1, "g_Cmt", "", "g_Lv");
    ASSERT_EQ(w.GetLineUpCount(), 3u);
    ASSERT_NE(w.GetLevelSelector(), nullptr);
    const std::vector<std::string>& levels = w.GetLevelSelector()->GetChoices();
    ASSERT_EQ(levels.size(), 60u);
    EXPECT_EQ(levels.front(), "1");
    EXPECT_EQ(levels.back(), "60");
    // A line-up takes one core here, so each confirm completes one and moves on: after two picks
    // the third line-up, index 2, is current and still empty.
    Taps({kConfirm, kConfirm});
    EXPECT_EQ(w.GetCurrentLineUp(), 2u);
    EXPECT_EQ(w.GetPicked(0).size(), 1u);
    EXPECT_EQ(w.GetPicked(1).size(), 1u);
    // The current line-up is empty, so cancel takes back the pick of the one before it and makes
    // that one current again.
    Tap(kCancel);
    EXPECT_EQ(w.GetPicked(1).size(), 0u);
    EXPECT_EQ(w.GetCurrentLineUp(), 1u);
    Tap(kCancel);
    EXPECT_EQ(w.GetPicked(0).size(), 0u);
    EXPECT_EQ(w.GetCoreList().GetCount(), 3) << "undone cores go back to the list";
    EXPECT_EQ(Sounds(), (std::vector<std::int32_t>{2, 2, 3, 3}));
    // With no pick left to undo, cancel closes the window and the variables stay empty.
    Tap(kCancel);
    ASSERT_TRUE(RunOut());
    EXPECT_EQ(Var("g_Cores"), "");
    EXPECT_EQ(Var("g_Cmt"), "");
    EXPECT_EQ(Var("g_Lv"), "");
}

TEST_F(SelectMobCoreTest, ThreeLineUpsWriteTheLevelAndNoCommentBoxWithoutItsVariable)
{
    Give(kSlime);
    Give(kGolem);
    Give(kWisp);
    CSelectMobCoreWindow& w = Open(0, 60, 1, "", "", "g_Lv");
    EXPECT_EQ(w.GetCommentBox(), nullptr);
    EXPECT_EQ(w.GetPassBox(), nullptr);
    Taps({kConfirm, kConfirm, kConfirm});
    ASSERT_TRUE(w.IsState(&CSelectMobCoreWindow::OnOptions));
    // Without comment and pass boxes the level selector comes first among the options and takes
    // the input.
    EXPECT_EQ(w.GetOptions().GetActiveWidget(), w.GetLevelSelector());
    // From level 1, two rights give 3, left gives 2 and right gives 3 again; down then moves on to
    // agree.
    Taps({kRight, kRight, kLeft, kRight, kDown, kConfirm});
    ASSERT_TRUE(RunOut());
    EXPECT_EQ(Var("g_Lv"), "3");
    EXPECT_EQ(Cores().size(), 3u);
    EXPECT_EQ(player.GetComment("selectmob"), "");
}

} // namespace
