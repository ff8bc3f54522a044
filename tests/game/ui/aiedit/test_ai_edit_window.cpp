// The AI editor window: its choice lists, the IP label, the info pages, the states from the rule
// list through the menu and the choice lists back to the list, and the window closing.
#include <algorithm>

#include "framework/core/text.h"
#include "game/data/hero_tables.h"
#include "game/player/hero.h"
#include "game/item/mob_core.h"
#include "game/world/ai/aiml.h"
#include "game/world/ai/rule_command.h"
#include "tests/game/ui/aiedit/aiedit_fixture.h"

namespace {

using namespace aiedittest;
using thv::CAiEditWindow;

using Specs = std::vector<std::string>;

// Packs type, op and parameter into one string, so a mismatch prints readably: type 1, op 8 and an
// empty parameter give "1/8:". The target is left out, so tests that care about it check it
// separately.
std::string SpecText(const thv::AiConditionSpec& c)
{
    return std::to_string(c.type) + "/" + std::to_string(c.op) + ":" + c.param;
}

// Keeps the list order, because the tests below compare entries by position.
Specs ListSpecs(const std::vector<thv::AiChoiceRef>& list)
{
    Specs out;
    for (const thv::AiChoiceRef& row : list)
        out.push_back(SpecText(row->GetSpec()));
    return out;
}

// Pins sizes and positions, since other tests pick conditions by kind and row number: a reordered
// list would make them choose something else.
TEST_F(AiEditTest, TheFourteenChoiceListsAsTabled)
{
    // Capacity 12 and no rules.
    const thv::AimlRef d = Definition(12);
    const auto lists = thv::BuildAiChoiceLists(*d);
    ASSERT_EQ(lists.size(), 14u);
    EXPECT_EQ(OpenOn(d).GetKindSelector().GetChoices().size(), 14u) << "the sample's kinds";

    // A row gives the list's index, its size, its first entries and its last one; entries between
    // are not compared here. Lists 4 to 7 have no row, so only the total of 14 covers them.
    const struct {
        std::size_t list;
        std::size_t size;
        Specs head;
        std::string last;
    } cases[] = {
        {0, 42, {"1/4:", "1/8:", "1/2:1", "1/2:2"}, "1/1:20"},
        {1, 46, {"4/4:hp", "4/8:hp", "4/516:hp", "4/520:hp", "4/1:hp,100", "4/1:hp,500"}, "4/257:hp,0"},
        {2, 2, {"4/4:lv", "4/8:lv"}, "4/8:lv"},
        {3, 16, {"4/4:str", "4/8:str", "4/258:str,90", "4/258:str,80"}, "4/257:str,0"},
        {8, 16, {"4/4:men", "4/8:men", "4/258:men,90"}, "4/257:men,0"},
        {9, 12, {"4/32:mob1", "4/32:mob2"}, "4/64:mob6"},
        {10, 12, {"4/1:r_fire,-1", "4/1:r_water,-1"}, "4/2:r_dark,1"},
        {11, 21, {"4/1:hp,0", "256/32:", "16384/32:", "8/32:faint"}, "8/64:all"},
        {12, 10, {"16/16:10", "16/16:20"}, "16/16:100"},
        {13, 6, {"32/16:true", "64/16:true", "128/16:act1,true", "128/16:act2,true", "128/16:act1,false"},
         "128/16:act2,false"},
    };
    for (const auto& c : cases) {
        const Specs specs = ListSpecs(lists[c.list]);
        // Must stop the test on a wrong size: the next line builds a range of the head's length
        // from specs, which would run past the end of a shorter list.
        ASSERT_EQ(specs.size(), c.size) << c.list;
        EXPECT_EQ(Specs(specs.begin(), specs.begin() + static_cast<long>(c.head.size())), c.head) << c.list;
        EXPECT_EQ(specs.back(), c.last) << c.list;
    }
    // hp's percentage entries and its rank block.
    const Specs hp = ListSpecs(lists[1]);
    // The percentage entries run from 14 to 31 and the ranks begin at 32. Entry 38 has rank 0, and
    // the 46 - 39 = 7 entries after it end in the "4/257:hp,0" of the table.
    EXPECT_EQ(hp[14], "4/129:hp,10");
    EXPECT_EQ(hp[31], "4/130:hp,90");
    EXPECT_EQ(hp[32], "4/258:hp,90");
    EXPECT_EQ(hp[38], "4/258:hp,0") << "a rank of 0 is the lowest rank";
    // A choice shows the editor's sentence.
    EXPECT_EQ(lists[0][1]->GetText().GetText(), thv::DescribeCondition(1, 8, "", d.get()));
}

TEST_F(AiEditTest, TargetsAndActionsInListOrder)
{
    // The values are bit sums: 4 is the enemy, 2 the partner, and 20 = 16 + 4 the large enemy.
    // Other tests choose targets by their row here, so row 5 must stay 20.
    EXPECT_EQ(thv::AiTargetChoices(), (std::vector<std::uint32_t>{4, 2, 1, 36, 34, 20, 18}));
    const auto actions = thv::BuildAiActionChoices(*Definition(12));
    Specs got;
    // The name is appended only where there is one, so the expected strings also prove that
    // motions and numbered entries come without a name.
    for (const auto& [spec, name] : actions)
        got.push_back(std::to_string(spec.type) + ":" + spec.param + (name.empty() ? "" : "=" + name));
    // Built in list order: 4 motions with 3 numbers make rows 0 to 11, the nine 1024 entries rows
    // 12 to 20, and the two acts rows 21 and 22. That gives the 23 rows counted below.
    Specs expected;
    for (const char* motion : {"stay", "turn_l", "turn_r", "move_back"})
        for (int n : {30, 60, 90})
            expected.push_back(std::string("512:") + motion + "," + std::to_string(n));
    for (int n = 1; n <= 9; ++n)
        expected.push_back("1024:" + std::to_string(n));
    expected.push_back("2048:act1=Slash");
    expected.push_back("2048:act2=Sweep");
    EXPECT_EQ(got, expected);

    CAiEditWindow& w = OpenOn(Definition(12));
    ASSERT_EQ(w.GetActionList().GetCount(), 23);
    // Even with 23 rows the list's height stays within 256.
    EXPECT_LE(w.GetActionList().GetHeight(), 256);
    // The cast is to a reference, so an item of another class throws and fails the test instead of
    // being read wrongly.
    auto& unnamed = dynamic_cast<thv::CAiActionItem&>(*w.GetActionList().GetItem(0));
    // An entry without a name shows the editor's sentence, and no definition is needed to word a
    // motion. The last row, an act, shows its own name instead.
    EXPECT_EQ(unnamed.GetText().GetText(), thv::DescribeCondition(512, 0, "stay,30", nullptr));
    EXPECT_EQ(dynamic_cast<thv::CAiActionItem&>(*w.GetActionList().GetItem(22)).GetText().GetText(), "Sweep");
}

TEST_F(AiEditTest, ThePartnersIpMaximumIsItsBaseAndAFifthOfTheJobLevel)
{
    // Stops the test here if the hero has no record, because the next line reads through it.
    ASSERT_NE(Hero().GetRecord(), nullptr);
    const std::int32_t base = Hero().GetRecord()->stats[1];
    EXPECT_EQ(base, 12) << "the sample hero's";
    // The base is the hero's own value and a fifth of the job level comes on top; a level of 10
    // would give 12 + 2 = 14.
    EXPECT_EQ(Hero().BuildPartnerAi()->GetRulePointCapacity(), base + Hero().GetEffectiveJobLevel() / 5);
}

TEST_F(AiEditTest, TheIpLabelCountsAgainstTheMaximumEvenAboveIt)
{
    // Both numbers are padded to three columns, which explains the run of spaces in the expected
    // text.
    CAiEditWindow& empty = OpenOn(Definition(12));
    EXPECT_TRUE(empty.GetRuleList().IsEmpty());
    EXPECT_EQ(empty.GetIpLabel().GetText(), "IP   0/ 12");
    // A condition and an action cost one point apiece. The first rule has one of both, 2 points;
    // the second has an extra condition, 3 points. The sum of 5 is shown against 3, and neither
    // rule is dropped.
    CAiEditWindow& over = OpenOn(Definition(3, RuleXml(1) + RuleXml(2, 1)));
    EXPECT_EQ(over.GetRuleList().GetCount(), 2);
    EXPECT_EQ(over.GetIpLabel().GetText(), "IP   5/  3");
}

TEST_F(AiEditTest, InfoPagesStepWithWrapAndOnePageHidesTheArrows)
{
    // One panel serves as every page, because only the page index is checked.
    const thv::InfoPanelRef page(new thv::CInfoPanel(thv::ItemRef(), &player));
    // No page and a single page must behave alike: there is nowhere to step to.
    for (std::size_t count : {0u, 1u}) {
        CAiEditWindow& w = OpenOn(Definition(12), std::vector<thv::InfoPanelRef>(count, page));
        // Holds the input for 14 frames, long enough to show that a held button does not step
        // either.
        Frames(14, 0x400);
        EXPECT_EQ(w.GetPage(), 0) << count;
        EXPECT_FALSE(w.GetPageArrows().IsActive()) << count;
        EXPECT_TRUE(Sounds().empty()) << count;
    }
    CAiEditWindow& w = OpenOn(Definition(12), {page, page, page});
    EXPECT_TRUE(w.GetPageArrows().IsActive());
    std::int32_t frames = 0;
    // Holds the input until the page changes. The limit of 20 frames makes a window that never
    // steps fail the check below instead of looping forever.
    while (w.GetPage() == 0 && frames < 20) {
        Frame(0x200);
        ++frames;
    }
    EXPECT_EQ(w.GetPage(), 2) << "back from the first page wraps to the last";
    // One sound means one step was made, so the 2 comes from wrapping and not from several steps.
    EXPECT_EQ(Sounds(), (std::vector<std::int32_t>{4}));
}

TEST_F(AiEditTest, TheKindSelectorWrapsAndRefillsTheConditionList)
{
    CAiEditWindow& w = OpenOn(Definition(12, RuleXml(1)));
    // Adding a condition opens the choice lists on kind 0, whose list has 42 entries.
    RunEntry(thv::AiEditCode(thv::kAiEditAddCondition, 0));
    ASSERT_TRUE(w.IsState(&CAiEditWindow::OnCondition));
    EXPECT_EQ(w.GetKindSelector().index, 0);
    EXPECT_EQ(w.GetConditionList().GetCount(), 42);
    // Reading the sounds also clears them, so this drops what opening the menu and the lists
    // played.
    Sounds();
    // The expected counts are the sizes of lists 13 and 0, which shows that the condition list is
    // refilled along with the kind and does not keep the old rows.
    Tap(kLeft);
    EXPECT_EQ(w.GetKindSelector().index, 13) << "from the first to the last";
    EXPECT_EQ(w.GetConditionList().GetCount(), 6);
    Tap(kRight);
    EXPECT_EQ(w.GetKindSelector().index, 0) << "and back";
    EXPECT_EQ(w.GetConditionList().GetCount(), 42);
    EXPECT_EQ(Sounds(), (std::vector<std::int32_t>{4, 4}));
}

TEST_F(AiEditTest, ANewRuleRunsThroughConditionTargetAndActionBackToTheList)
{
    // The one rule costs 2 of the 12 points, which leaves enough for the new one.
    const thv::AimlRef d = Definition(12, RuleXml(1));
    CAiEditWindow& w = OpenOn(d);
    RunEntry(thv::AiEditCode(thv::kAiEditNewRule, 0));
    EXPECT_TRUE(w.IsState(&CAiEditWindow::OnCondition));
    EXPECT_EQ(w.GetMode(), CAiEditWindow::kModeNewRule);
    // The rule list must be inactive while another list has the input, or the same key press would
    // move both.
    EXPECT_FALSE(w.GetRuleList().IsActive());
    // Reaction choices (32 and above) leave only the enemy targets.
    PickCondition(13, 0);
    ASSERT_TRUE(w.IsState(&CAiEditWindow::OnTarget));
    // The choice just picked is "32/16:true". Of the targets 4, 2, 1, 36, 34, 20, 18 only 4, 36
    // and 20 contain the enemy bit 4, hence rows 0, 3 and 5.
    std::vector<bool> enabled;
    for (std::int32_t i = 0; i < w.GetTargetList().GetCount(); ++i)
        enabled.push_back(dynamic_cast<thv::CAiTargetItem&>(*w.GetTargetList().GetItem(i)).enabled);
    EXPECT_EQ(enabled, (std::vector<bool>{true, false, false, true, false, true, false}));
    Sounds();
    // Moving onto a disabled row is allowed and sounds 4; only confirming it is refused, with 25,
    // and the window stays in the target state.
    Tap(kDown);
    Tap(kConfirm);
    EXPECT_EQ(Sounds(), (std::vector<std::int32_t>{4, 25})) << "the partner row is refused";
    EXPECT_TRUE(w.IsState(&CAiEditWindow::OnTarget));
    // Row 5 is target 20, the large enemy.
    MoveTo(w.GetTargetList(), 5);
    Tap(kConfirm);
    ASSERT_TRUE(w.IsState(&CAiEditWindow::OnAction));
    // Row 21 is the first act, after 12 motions and 9 numbered entries.
    MoveTo(w.GetActionList(), 21);
    Tap(kConfirm);
    EXPECT_TRUE(w.IsState(&CAiEditWindow::OnRuleList));
    EXPECT_TRUE(w.GetRuleList().IsActive());
    // Below the selected rule, selected, and in the definition.
    ASSERT_EQ(d->RuleCount(), 2);
    EXPECT_EQ(w.GetRuleList().GetCurrentIndex(), 1);
    const thv::CAiScheme& rule = *d->GetRule(1);
    // The row and the program hold the same rule object, so a later edit through either one shows
    // in both.
    EXPECT_EQ(Row(1).GetRule().get(), &rule);
    EXPECT_EQ(rule.GetRate(), 1);
    // The condition carries the choice's type, op and parameter and the target picked afterwards.
    const thv::AiConditionSpec& c = rule.GetCondition(0)->GetRecord();
    EXPECT_EQ(SpecText(c), "32/16:true");
    EXPECT_EQ(c.target, thv::TARGET_LARGE | thv::TARGET_ENEMY);
    const auto& action = dynamic_cast<const thv::CRuleCommand&>(*rule.GetCommand(0));
    EXPECT_EQ(action.GetRecord().type, thv::RULE_BASIC);
    EXPECT_EQ(action.GetRecord().param, "act1");
    // The old rule's 2 points plus 2 for the new one.
    EXPECT_EQ(w.GetIpLabel().GetText(), "IP   4/ 12");

    // A new rule on an empty program goes to index 0.
    const thv::AimlRef empty = Definition(2);
    CAiEditWindow& fresh = OpenOn(empty);
    RunEntry(thv::AiEditCode(thv::kAiEditNewRule, 0));
    PickCondition(0, 1);
    // The first confirm takes the top target row, the enemy, and the second takes an action, which
    // completes the rule.
    Tap(kConfirm);
    Tap(kConfirm);
    ASSERT_EQ(empty->RuleCount(), 1);
    EXPECT_EQ(fresh.GetRuleList().GetCount(), 1);
    EXPECT_EQ(SpecText(empty->GetRule(0)->GetCondition(0)->GetRecord()), "1/8:");
    EXPECT_EQ(empty->GetRule(0)->GetFirstTarget(), thv::TARGET_ENEMY);
}

TEST_F(AiEditTest, CancelStepsBackAndClosesTheWindow)
{
    CAiEditWindow& w = OpenOn(Definition(12, RuleXml(1)));
    // Goes through the menu to the action list of the rule's first action.
    RunEntry(thv::AiEditCode(thv::kAiEditAction, 0));
    ASSERT_TRUE(w.IsState(&CAiEditWindow::OnAction));
    Sounds();
    // Cancelling a choice list returns straight to the rule list and not to the menu it was opened
    // from.
    Tap(kCancel);
    EXPECT_TRUE(w.IsState(&CAiEditWindow::OnRuleList));
    Tap(kConfirm);
    ASSERT_TRUE(w.IsState(&CAiEditWindow::OnMenu));
    Tap(kCancel);
    EXPECT_TRUE(w.IsState(&CAiEditWindow::OnRuleList));
    // Sound 3 is the cancel and 2 the confirm that opened the menu.
    EXPECT_EQ(Sounds(), (std::vector<std::int32_t>{3, 2, 3}));
    // From the rule list a cancel starts the closing. The arrows go inactive at once, but the
    // window counts as finished only some frames later, so an owner has to wait for IsFinished.
    Tap(kCancel);
    EXPECT_TRUE(w.IsState(&CAiEditWindow::OnClose));
    EXPECT_FALSE(w.GetPageArrows().IsActive());
    EXPECT_FALSE(w.IsFinished());
    Frames(6);
    EXPECT_TRUE(w.IsFinished());
    EXPECT_EQ(Sounds(), (std::vector<std::int32_t>{3}));
}

} // namespace

namespace {

// A fresh core of each monster kind the sample's cores are made of (the slime, the wisp), with no
// stored rules and the smallest bonus the sample's cores carry.
thv::CMobCore FreshCore(std::uint32_t baseId) { return thv::CMobCore(baseId, "", 1, 2, 8, "0", "", "", ""); }

TEST_F(AiEditTest, AFreshCoresOwnProgramFitsItsIp)
{
    for (const std::uint32_t baseId : {1000001u, 1000025u}) {
        thv::CMobCore core = FreshCore(baseId);
        const thv::AimlRef ai = core.GetAiDefinition();
        ASSERT_FALSE(ai.empty()) << baseId;
        // Needed beside the next check, because an empty program would fit any capacity.
        EXPECT_GT(ai->CountRulePoints(), 0) << baseId;
        EXPECT_LE(ai->CountRulePoints(), ai->GetRulePointCapacity()) << "the kind's base IP, core " << baseId;
    }
}

TEST_F(AiEditTest, EveryLineOfTheSlimesScriptedRulesSaysSomething)
{
    thv::CMobCore core = FreshCore(1000001u);
    const thv::AimlRef ai = core.GetAiDefinition();
    ASSERT_FALSE(ai.empty());
    CAiEditWindow& w = OpenOn(ai);
    // Asserted, since Row(3) is read after the loop.
    ASSERT_EQ(w.GetRuleList().GetCount(), 4) << "a row per index, the scripted regroup last";
    for (std::int32_t r = 0; r < w.GetRuleList().GetCount(); ++r) {
        // A line that says something is longer than its bare prefix. The prefix takes 0 for a
        // condition and 2 for an action, with a zero-based line number; the failure message counts
        // lines from 1.
        const thv::CAiRuleRow& row = Row(r);
        const auto& conditions = row.GetConditionLines();
        for (std::size_t i = 0; i < conditions.size(); ++i)
            EXPECT_GT(conditions[i]->GetText().size(), thv::AiRuleLinePrefix(0, static_cast<int>(i)).size())
                << "rule " << r << ", if " << i + 1;
        // The same length test for the actions, with prefix kind 2.
        const auto& actions = row.GetActionLines();
        for (std::size_t i = 0; i < actions.size(); ++i)
            EXPECT_GT(actions[i]->GetText().size(), thv::AiRuleLinePrefix(2, static_cast<int>(i)).size())
                << "rule " << r << ", do " << i + 1;
    }
    // The lines the editor has a sentence for keep it: the regroup's own "always" is the nearest.
    EXPECT_EQ(Row(3).GetConditionLines()[1]->GetText(),
              thv::AiRuleLinePrefix(0, 1) + thv::LookupText("most") + thv::LookupText("near"));
}

} // namespace
