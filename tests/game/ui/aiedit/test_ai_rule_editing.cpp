// Rule list editing: the rows and their lines, the edit menu a rule's shape offers, and what each
// entry does to the rule, the program and the rows.
#include <cstring>

#include "framework/core/text.h"
#include "game/world/ai/rule_command.h"
#include "tests/game/ui/aiedit/aiedit_fixture.h"

namespace {

using namespace aiedittest;
using thv::AiEditCode;
using thv::CAiEditWindow;
using Codes = std::vector<std::int32_t>;

TEST_F(AiEditTest, ARowShowsNumberedLinesWithTheTargetBeside)
{
    // The arguments are the tag, the extra conditions and the extra actions, so the first rule has
    // three conditions and two actions.
    const thv::AimlRef d = Definition(20, RuleXml(1, 2, 1) + RuleXml(2));
    CAiEditWindow& w = OpenOn(d);
    thv::CAiRuleRow& row = Row(0);
    EXPECT_EQ(row.GetWidth(), 440);
    // Condition and action lines stack at 20 apiece, 100 here; the target cells add nothing, as
    // they stand beside the conditions.
    EXPECT_EQ(row.GetHeight(), 20 * (3 + 2));
    ASSERT_EQ(row.GetConditionLines().size(), 3u);
    ASSERT_EQ(row.GetTargetCells().size(), 3u);
    ASSERT_EQ(row.GetActionLines().size(), 2u);
    // Width and height are folded into one number, 244 * 100 + 20 = 24420, so a single check
    // covers both.
    for (const auto& line : row.GetConditionLines())
        EXPECT_EQ(line->GetWidth() * 100 + line->GetHeight(), 244 * 100 + 20);
    // A condition line and its target cell, 244 + 112, together are as wide as an action line,
    // 356.
    for (const auto& cell : row.GetTargetCells())
        EXPECT_EQ(cell->GetWidth() * 100 + cell->GetHeight(), 112 * 100 + 20);
    for (const auto& line : row.GetActionLines())
        EXPECT_EQ(line->GetWidth() * 100 + line->GetHeight(), 356 * 100 + 20);
    // Labels are taken from the rule itself, so the checks below hold the row to its rule and not
    // to fixed wording.
    const thv::CAiScheme& rule = *d->GetRule(0);
    EXPECT_EQ(row.GetConditionLines()[1]->GetText(),
              Text("if") + " 2" + Text("colon") + rule.GetCondition(1)->GetLabel(d.get()));
    // The third cell shows the target of the first condition: a rule has one target, and it is
    // repeated beside its conditions.
    EXPECT_EQ(row.GetTargetCells()[2]->GetText(), Text("target") + Text("colon") + rule.GetCondition(0)->GetTargetLabel());
    EXPECT_EQ(row.GetActionLines()[1]->GetText(), Text("do") + " 2" + Text("colon") + "Slash");
    // The number is the position counted from 1, padded to two columns.
    EXPECT_EQ(row.GetNumberBox().GetText(), " 1");
    EXPECT_EQ(Row(1).GetNumberBox().GetText(), " 2");
    // Target lines carry no number, whatever index is passed.
    EXPECT_EQ(thv::AiRuleLinePrefix(1, 4), Text("target") + Text("colon"));
    EXPECT_EQ(w.GetRuleList().GetCount(), 2);
}

TEST_F(AiEditTest, TheMenuFollowsTheRulesShapeAndTheRemainingIp)
{
    using thv::kAiEditAction, thv::kAiEditAddAction, thv::kAiEditAddCondition, thv::kAiEditCondition;
    using thv::kAiEditDeleteAction, thv::kAiEditDeleteCondition, thv::kAiEditDeleteRule, thv::kAiEditMoveDown;
    using thv::kAiEditMoveUp, thv::kAiEditNewRule;
    // The codes are compared in menu order. Changing is offered for the conditions and actions
    // there are, deleting only from the second on, so a rule keeps one of both. Adding needs a
    // free point and fewer than three, a new rule needs two points, and moving needs a neighbour
    // on that side. Three rules cost 6: a capacity of 6 leaves none, 7 leaves one.
    const struct {
        const char* what;
        std::int32_t capacity;
        std::string rules;
        std::int32_t selected;
        Codes expected;
    } cases[] = {
        {"one and one, alone", 20, RuleXml(1), 0,
         {AiEditCode(kAiEditCondition, 0), AiEditCode(kAiEditAddCondition, 0), AiEditCode(kAiEditAction, 0),
          AiEditCode(kAiEditAddAction, 0), AiEditCode(kAiEditNewRule, 0), AiEditCode(kAiEditDeleteRule, 0)}},
        {"three and three, first of two", 20, RuleXml(1, 2, 2) + RuleXml(2), 0,
         {AiEditCode(kAiEditCondition, 0), AiEditCode(kAiEditCondition, 1), AiEditCode(kAiEditCondition, 2),
          AiEditCode(kAiEditDeleteCondition, 1), AiEditCode(kAiEditDeleteCondition, 2), AiEditCode(kAiEditAction, 0),
          AiEditCode(kAiEditAction, 1), AiEditCode(kAiEditAction, 2), AiEditCode(kAiEditDeleteAction, 1),
          AiEditCode(kAiEditDeleteAction, 2), AiEditCode(kAiEditMoveDown, 0), AiEditCode(kAiEditNewRule, 0),
          AiEditCode(kAiEditDeleteRule, 0)}},
        {"the last of three, no IP left", 6, RuleXml(1) + RuleXml(2) + RuleXml(3), 2,
         {AiEditCode(kAiEditCondition, 0), AiEditCode(kAiEditAction, 0), AiEditCode(kAiEditMoveUp, 0),
          AiEditCode(kAiEditDeleteRule, 0)}},
        // One point left buys a condition or an action but no rule.
        {"the middle of three, one point left", 7, RuleXml(1) + RuleXml(2) + RuleXml(3), 1,
         {AiEditCode(kAiEditCondition, 0), AiEditCode(kAiEditAddCondition, 0), AiEditCode(kAiEditAction, 0),
          AiEditCode(kAiEditAddAction, 0), AiEditCode(kAiEditMoveUp, 0), AiEditCode(kAiEditMoveDown, 0),
          AiEditCode(kAiEditDeleteRule, 0)}},
        {"an empty program", 2, "", 0, {AiEditCode(kAiEditNewRule, 0)}},
    };
    for (const auto& c : cases) {
        CAiEditWindow& w = OpenOn(Definition(c.capacity, c.rules));
        // Selects the rule first, because the menu is built for the selected one.
        MoveTo(w.GetRuleList(), c.selected);
        Sounds();
        Tap(kConfirm);
        EXPECT_EQ(MenuCodes(), c.expected) << c.what;
        EXPECT_TRUE(w.IsState(&CAiEditWindow::OnMenu)) << c.what;
        EXPECT_FALSE(w.GetRuleList().IsActive()) << c.what;
        // The longest menu here has 13 entries and must still fit.
        EXPECT_LE(w.GetMenu().GetHeight(), 256) << c.what;
        EXPECT_EQ(Sounds(), (std::vector<std::int32_t>{2})) << c.what;
    }
    // The code carries a zero-based index and the text counts from 1, so index 1 reads "if 2".
    // Adding and moving name no number.
    EXPECT_EQ(thv::AiEditMenuText(AiEditCode(kAiEditDeleteCondition, 1)), Text("if") + " 2" + Text("wo") + Text("delete"));
    EXPECT_EQ(thv::AiEditMenuText(AiEditCode(kAiEditMoveUp, 0)), Text("one") + Text("up"));
    EXPECT_EQ(thv::AiEditMenuText(AiEditCode(kAiEditAddAction, 0)), Text("do") + Text("wo") + Text("add"));

    // An empty program with fewer than two points has nothing to offer.
    CAiEditWindow& w = OpenOn(Definition(1));
    Tap(kConfirm);
    EXPECT_EQ(Sounds(), (std::vector<std::int32_t>{25}));
    EXPECT_TRUE(w.IsState(&CAiEditWindow::OnRuleList));
}

TEST_F(AiEditTest, DeletingTheSecondOfThreeConditionsRenumbersAndRemakesTheThird)
{
    const thv::AimlRef d = Definition(20, RuleXml(1, 2, 2));
    OpenOn(d);
    const thv::CAiScheme& rule = *d->GetRule(0);
    // Taken before the deletion, so that the node now at index 1 can be compared with the old one
    // by pointer.
    const thv::SchemeNodeRef third = rule.GetCondition(2);
    // Index 1 is the second condition; the old third then moves from index 2 to 1.
    RunEntry(AiEditCode(thv::kAiEditDeleteCondition, 1));
    ASSERT_EQ(rule.GetConditionCount(), 2);
    EXPECT_EQ(Param(rule, 1), "20") << "the old third";
    EXPECT_NE(rule.GetCondition(1).get(), third.get()) << "made again from its record";
    thv::CAiRuleRow& row = Row(0);
    ASSERT_EQ(row.GetConditionLines().size(), 2u);
    EXPECT_EQ(row.GetTargetCells().size(), 2u);
    // The moved condition must read "if 2" now, so its line has to be made anew along with its
    // number.
    EXPECT_EQ(row.GetConditionLines()[1]->GetText(),
              Text("if") + " 2" + Text("colon") + rule.GetCondition(1)->GetLabel(d.get()));
    // Two conditions and three actions are left, 100 in all.
    EXPECT_EQ(row.GetHeight(), 20 * (2 + 3));

    // Removes the second of three actions. "Sweep" was the third and now shows as "do 2".
    RunEntry(AiEditCode(thv::kAiEditDeleteAction, 0x1));
    EXPECT_EQ(rule.GetCommandCount(), 2);
    EXPECT_EQ(row.GetActionLines()[1]->GetText(), Text("do") + " 2" + Text("colon") + "Sweep");
    // The row and the rule referred to above belong to what this removes, so only the program and
    // the list are checked afterwards.
    RunEntry(AiEditCode(thv::kAiEditDeleteRule, 0));
    EXPECT_EQ(d->RuleCount(), 0);
    EXPECT_TRUE(made->GetRuleList().IsEmpty());
}

TEST_F(AiEditTest, EditingConditionsAndTheGroupsTheyAllow)
{
    // The first rule has two conditions and targets an enemy, the second has two and targets
    // itself. Both cost 3 points, 6 together.
    const thv::AimlRef d = Definition(20, RuleXml(1, 1) + "<scheme><if type='distance' op='worst' target='self'/>"
                                                          "<if type='rate' op='and' param='30'/>"
                                                          "<do type='chase' param='3'/></scheme>");
    CAiEditWindow& w = OpenOn(d);
    // Returns group A first and group B second, read from one sample choice of either.
    const auto groups = [&] {
        // The self-invincibility choice stands for group A, the targeted choice for group B.
        return std::make_pair(w.GetChoiceLists()[11][2]->enabled, w.GetChoiceLists()[13][0]->enabled);
    };
    // The expected pair is group A, then group B. The first condition never gets A, as it sets the
    // rule's target. For a later condition B depends on the target the rule has: on for the enemy,
    // off for self. Adding a condition enables both, even on the rule that targets itself.
    const struct {
        std::int32_t rule;
        std::int32_t code;
        std::pair<bool, bool> expected;
    } cases[] = {
        {0, AiEditCode(thv::kAiEditCondition, 0), {false, true}},
        {0, AiEditCode(thv::kAiEditCondition, 1), {true, true}},  // the rule targets enemies
        {1, AiEditCode(thv::kAiEditCondition, 1), {true, false}}, // it targets itself
        {1, AiEditCode(thv::kAiEditAddCondition, 0), {true, true}},
    };
    for (const auto& c : cases) {
        MoveTo(w.GetRuleList(), c.rule);
        RunEntry(c.code);
        ASSERT_TRUE(w.IsState(&CAiEditWindow::OnCondition)) << c.code;
        EXPECT_EQ(groups(), c.expected) << c.rule << " " << c.code;
        // Returns to the rule list, where the next case begins.
        Tap(kCancel);
    }
    // A disabled choice is refused.
    MoveTo(w.GetRuleList(), 1);
    RunEntry(AiEditCode(thv::kAiEditCondition, 1));
    Sounds();
    // Moving to the kind sounds 4 and the disabled choice 25.
    PickCondition(13, 0);
    EXPECT_EQ(Sounds(), (std::vector<std::int32_t>{4, 25}));
    // The refusal left the choice list open, so it has to be left by hand.
    Tap(kCancel);

    // A later condition is replaced at once.
    MoveTo(w.GetRuleList(), 0);
    RunEntry(AiEditCode(thv::kAiEditCondition, 1));
    // Kind 12 starts at 10 and rises by 10, so row 4 is "50". No target list follows, because only
    // the first condition decides the target.
    PickCondition(12, 4);
    EXPECT_TRUE(w.IsState(&CAiEditWindow::OnRuleList));
    EXPECT_EQ(Param(*d->GetRule(0), 1), "50");
    EXPECT_EQ(Row(0).GetConditionLines()[1]->GetText(),
              Text("if") + " 2" + Text("colon") + d->GetRule(0)->GetCondition(1)->GetLabel(d.get()));

    // The first condition passes through the target list and keeps the chosen target.
    RunEntry(AiEditCode(thv::kAiEditCondition, 0));
    // Row 1 of kind 1 is "4/8:hp", the status condition checked below.
    PickCondition(1, 1);
    ASSERT_TRUE(w.IsState(&CAiEditWindow::OnTarget));
    EXPECT_EQ(Param(*d->GetRule(0), 0), "1") << "unchanged until the target is chosen";
    // Row 1 is the partner.
    MoveTo(w.GetTargetList(), 1);
    Tap(kConfirm);
    EXPECT_TRUE(w.IsState(&CAiEditWindow::OnRuleList));
    const thv::AiConditionSpec& first = d->GetRule(0)->GetCondition(0)->GetRecord();
    EXPECT_EQ(first.type, thv::COND_STATUS);
    EXPECT_EQ(first.op, thv::OP_WORST);
    EXPECT_EQ(first.param, "hp");
    EXPECT_EQ(first.target, thv::TARGET_PARTNER);
    // The new target must reach the cells of the later conditions too, although those conditions
    // did not change.
    for (const auto& cell : Row(0).GetTargetCells())
        EXPECT_EQ(cell->GetText(), Text("target") + Text("colon") + thv::DescribeConditionTarget(thv::TARGET_PARTNER));

    // Adding a condition and an action, replacing an action.
    RunEntry(AiEditCode(thv::kAiEditAddCondition, 0));
    // A third condition, the most a rule can have.
    PickCondition(12, 0);
    EXPECT_EQ(d->GetRule(0)->GetConditionCount(), 3);
    EXPECT_EQ(Row(0).GetConditionLines().size(), 3u);
    RunEntry(AiEditCode(thv::kAiEditAddAction, 0));
    // Row 12 is the first entry after the twelve motions, with parameter "1".
    MoveTo(w.GetActionList(), 12);
    Tap(kConfirm);
    RunEntry(AiEditCode(thv::kAiEditAction, 0));
    // Row 1 is "stay,60" and replaces the first action; the one just added stays second.
    MoveTo(w.GetActionList(), 1);
    Tap(kConfirm);
    const thv::CAiScheme& rule = *d->GetRule(0);
    ASSERT_EQ(rule.GetCommandCount(), 2);
    EXPECT_EQ(dynamic_cast<const thv::CRuleCommand&>(*rule.GetCommand(0)).GetRecord().param, "stay,60");
    EXPECT_EQ(dynamic_cast<const thv::CRuleCommand&>(*rule.GetCommand(1)).GetRecord().param, "1");
    // Three conditions and two actions.
    EXPECT_EQ(Row(0).GetHeight(), 20 * 5);
    // The first rule grew from 3 to 5 points and the second still costs 3. Replacing costs
    // nothing.
    EXPECT_EQ(w.GetIpLabel().GetText(), "IP   8/ 20");
}

TEST_F(AiEditTest, RulesMoveByTheMenuAndByTheHeldButton)
{
    // The same three rules as the editor makes them (groups 0, 1, 2) and as a stored program may
    // number them (0, 5, 10): the rows and the program move together either way.
    const auto numbered = [](int index, int tag) {
        // Swaps the plain opening tag for one with an index, which works only while RuleXml begins
        // with exactly "<scheme>".
        return "<scheme index='" + std::to_string(index) + "'>" + RuleXml(tag).substr(std::strlen("<scheme>"));
    };
    for (const std::string& rules : {RuleXml(1) + RuleXml(2) + RuleXml(3), numbered(0, 1) + numbered(5, 2) + numbered(10, 3)}) {
        // Names the document in a failure, since both run through the same checks.
        SCOPED_TRACE(rules.substr(0, 20));
        const thv::AimlRef d = Definition(20, rules);
        CAiEditWindow& w = OpenOn(d);
        // Reads the tags from top to bottom as one string, "123" at the start, and checks on the
        // way that the rows show the same rule objects in the same order.
        const auto order = [&] {
            std::string tags;
            for (std::int32_t i = 0; i < d->RuleCount(); ++i) {
                tags += Param(*d->GetRule(i), 0);
                EXPECT_EQ(Row(i).GetRule().get(), d->GetRule(i).get()) << "rows follow the program";
            }
            return tags;
        };
        Sounds();
        // Moves rule 1 below rule 2; the selection goes with the moved rule, so further moves act
        // on it.
        RunEntry(AiEditCode(thv::kAiEditMoveDown, 0));
        EXPECT_EQ(order(), "213");
        EXPECT_EQ(w.GetRuleList().GetCurrentIndex(), 1);
        EXPECT_TRUE(w.GetRuleList().IsActive());
        Sounds();
        // With the move button held, a direction moves the rule itself and not just the selection,
        // and no menu opens.
        Tap(kHeldMove | kDown);
        EXPECT_EQ(order(), "231");
        EXPECT_EQ(w.GetRuleList().GetCurrentIndex(), 2);
        Tap(kHeldMove | kDown);
        EXPECT_EQ(order(), "231") << "nothing below the last";
        // Takes rule 1 back up over rule 3, from "231" to "213".
        Tap(kHeldMove | kUp);
        EXPECT_EQ(order(), "213");
        // Holding and releasing the button without a direction must do nothing; the sounds below
        // would show it.
        Frame(kHeldMove);
        Frame(0);
        // A move, a refusal at the end and a move back.
        EXPECT_EQ(Sounds(), (std::vector<std::int32_t>{4, 25, 4}));
        // With the groups 0, 5 and 10 a swap must go to the neighbouring rule and not to the next
        // number: going from 0 to 1 would create a group.
        EXPECT_EQ(d->RuleCount(), 3) << "no group made on the way";
        // The numbers follow the position, so the last row reads 3 even when its stored index is
        // 10.
        EXPECT_EQ(Row(0).GetNumberBox().GetText(), " 1");
        EXPECT_EQ(Row(2).GetNumberBox().GetText(), " 3");
    }
}

} // namespace
