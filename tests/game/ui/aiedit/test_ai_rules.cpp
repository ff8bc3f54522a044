// The rules the AI editor makes: the program's index operations, a rule's target, the IP count,
// the stored document and the checks that a stored program passes on import.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "game/app/compressed_text.h"
#include "game/world/ai/aiml.h"
#include "game/world/ai/rule_command.h"
#include "tests/support/test_support.h"

namespace {

using thv::AiSchemeRef;
using thv::AiConditionSpec;
using thv::CAiml;

// Wraps rules or actions in the root element, so the tests write only what they vary.
std::string Doc(const std::string& body) { return "<?xml version=\"1.0\"?>\n<aiml>" + body + "</aiml>"; }

// Two named acts for basic rules, and two actions without a name. "wa1" exists but is no valid act
// for a basic rule, which the import test relies on.
const char kActions[] = "<action key='act1' method='atk1' name='Slash'/><action key='act2' method='atk2' name='Bolt'/>"
                        "<action key='stay' method='stand'/><action key='wa1' method='wa1'/>";

// A rule of one distance condition (its param tells the rules apart) and one chase.
AiSchemeRef Rule(std::int32_t tag)
{
    // One condition and one action, so a rule made here weighs 2 points.
    AiSchemeRef rule(new thv::CAiScheme(1));
    rule->AddCondition(thv::MakeConditionNode(AiConditionSpec{thv::COND_DISTANCE, thv::OP_LESS, thv::TARGET_ENEMY,
                                                           std::to_string(tag)}));
    rule->AddCommand(thv::SchemeCommandRef(new thv::CRuleCommand(thv::AiActionSpec{thv::RULE_CHASE, "2"}, CAiml())));
    return rule;
}

// The rule at index i has the tag 100 + i, so Program(2) reads {0: "100", 1: "101"} and a moved
// rule can be recognised.
CAiml Program(std::int32_t count)
{
    CAiml d;
    for (std::int32_t i = 0; i < count; ++i)
        d.AppendSchemeGroup(thv::SchemeList{Rule(100 + i)});
    return d;
}

// Index -> the tag of its rule.
std::map<std::int32_t, std::string> Tags(const CAiml& d)
{
    // Only a group's first rule is read, and an empty group shows as "-". The indexes are kept as
    // they are, so a gap left by an operation would show in the comparison.
    std::map<std::int32_t, std::string> out;
    for (const auto& [index, list] : d.GetSchemeGroups())
        out[index] = list.empty() ? "-" : list.front()->GetCondition(0)->GetRecord().param;
    return out;
}

std::string Pack(const std::string& xml)
{
    // Gives the text form that ImportRules reads, so tests can feed it documents the editor would
    // not write.
    return thv::EncodeCompressedText(xml.data(), static_cast<std::int32_t>(xml.size()), -1);
}

// Returns the XML and, if asked, fills text with the stored form of the same program. Without a
// node the result is an empty string.
std::string XmlOf(const CAiml& d, std::string* text = nullptr)
{
    bren::XmlNodeRef out;
    d.WriteXml(out, text);
    std::ostringstream xml;
    if (!out.empty())
        out->Write(xml, "");
    return xml.str();
}

TEST(AiRules, InsertingAtAPositionBeforeAndPastTheEnd)
{
    using Map = std::map<std::int32_t, std::string>;
    // Inserting pushes the rules from that position on down by one. A position past the end is
    // taken as the end: 7 on two rules gives index 2, so no gap appears.
    const struct {
        std::int32_t position;
        Map expected;
    } cases[] = {
        {0, {{0, "9"}, {1, "100"}, {2, "101"}}},
        {1, {{0, "100"}, {1, "9"}, {2, "101"}}},
        {2, {{0, "100"}, {1, "101"}, {2, "9"}}},
        {7, {{0, "100"}, {1, "101"}, {2, "9"}}},
    };
    for (const auto& c : cases) {
        // A fresh program per case, so one insertion does not shift the next.
        CAiml d = Program(2);
        d.InsertSchemeGroup(c.position, thv::SchemeList{Rule(9)});
        EXPECT_EQ(Tags(d), c.expected) << c.position;
    }
    CAiml empty;
    // On an empty program the end is 0, so position 3 becomes index 0.
    empty.InsertSchemeGroup(3, thv::SchemeList{Rule(9)});
    EXPECT_EQ(Tags(empty), (Map{{0, "9"}}));
}

TEST(AiRules, RemovingFromTheMiddleAndSwappingAtTheEnds)
{
    CAiml d = Program(4);
    // Takes out tag 101; 102 and 103 move up from indexes 2 and 3 to 1 and 2.
    d.RemoveSchemeGroup(1, true);
    EXPECT_EQ(Tags(d), (std::map<std::int32_t, std::string>{{0, "100"}, {1, "102"}, {2, "103"}}));
    ASSERT_EQ(d.RuleCount(), 3);
    EXPECT_EQ(d.GetRule(1)->GetCondition(0)->GetRecord().param, "102");
    // An index outside the program yields an empty reference on either side, which callers can
    // test for.
    EXPECT_TRUE(d.GetRule(3).empty());
    EXPECT_TRUE(d.GetRule(-1).empty());

    const auto before = Tags(d);
    // The second argument is the direction, -1 for up and 1 for down, and not another index.
    d.SwapSchemeGroups(0, -1);
    d.SwapSchemeGroups(2, 1);
    EXPECT_EQ(Tags(d), before) << "nothing above the first or below the last";
    // Exchanges 100 and 102, which shows that a swap with a neighbour does take effect.
    d.SwapSchemeGroups(0, 1);
    EXPECT_EQ(d.GetRule(0)->GetCondition(0)->GetRecord().param, "102");
}

TEST(AiRules, SettingTheTargetRemakesTheFirstConditionAndOnlyIt)
{
    AiSchemeRef rule = Rule(5);
    rule->AddCondition(thv::MakeConditionNode(AiConditionSpec{thv::COND_RATE, thv::OP_AND, 0, "50"}));
    // Both nodes are kept from before the change, to tell by pointer which one was replaced.
    const thv::SchemeNodeRef first = rule->GetCondition(0);
    const thv::SchemeNodeRef second = rule->GetCondition(1);
    rule->Retarget(thv::TARGET_LARGE | thv::TARGET_PARTNER);
    EXPECT_NE(rule->GetCondition(0).get(), first.get()) << "a new condition";
    EXPECT_EQ(rule->GetCondition(1).get(), second.get());
    // The new condition takes over type, op and parameter from the old one; only the target
    // differs.
    const AiConditionSpec& c = rule->GetCondition(0)->GetRecord();
    EXPECT_EQ(c.type, thv::COND_DISTANCE);
    EXPECT_EQ(c.op, thv::OP_LESS);
    EXPECT_EQ(c.param, "5");
    EXPECT_EQ(rule->GetFirstTarget(), thv::TARGET_LARGE | thv::TARGET_PARTNER);
}

TEST(AiRules, TheIpCountIsTheSumOfEachIndexsFirstRule)
{
    EXPECT_EQ(CAiml().CountRulePoints(), 0);
    CAiml d = Program(2);
    // Raises the second rule from 2 points to 3, so the sum is 5.
    d.GetRule(1)->AddCondition(thv::MakeConditionNode(AiConditionSpec{thv::COND_RATE, thv::OP_AND, 0, "50"}));
    EXPECT_EQ(d.CountRulePoints(), 2 + 3);
    // A second rule under an index weighs nothing.
    CAiml shared;
    // Two rules under one index count 2 and not 4, because only the first is weighed.
    shared.AppendSchemeGroup(thv::SchemeList{Rule(1), Rule(2)});
    EXPECT_EQ(shared.CountRulePoints(), 2);
}

TEST(AiRules, TheStoredDocumentNamesEverythingAndReadsBackUnchanged)
{
    CAiml d;
    // The two rules cover combined flags, a condition without a target, a basic act, a motion and
    // a chase, so the round trip passes through different kinds of entry.
    ASSERT_TRUE(d.Load(Doc(std::string(kActions) +
                           "<scheme index='0'><if type='status' op='greater|rank' target='enemy|large' param='str,80'/>"
                           "<if type='abnstate' op='on' param='poison'/><do type='basic' param='act2'/>"
                           "<do type='action' param='turn_l,60'/></scheme>"
                           "<scheme index='1'><if type='hitted' op='and' target='self' param='act1,false'/>"
                           "<do type='chase' param='4'/></scheme>")));
    std::string text;
    const std::string xml = XmlOf(d, &text);
    // Types, ops and targets are written as words, with combined flags joined by "|", and not as
    // numbers.
    for (const char* piece : {"<scheme index=\"0\">", "<scheme index=\"1\">",
                              "<if type=\"status\" op=\"greater|rank\" target=\"enemy|large\" param=\"str,80\"/>",
                              "<if type=\"abnstate\" op=\"on\" param=\"poison\"/>", "<do type=\"basic\" param=\"act2\"/>",
                              "<do type=\"action\" param=\"turn_l,60\"/>",
                              "<if type=\"hitted\" op=\"and\" target=\"self\" param=\"act1,false\"/>",
                              "<do type=\"chase\" param=\"4\"/>"})
        EXPECT_NE(xml.find(piece), std::string::npos) << piece << "\n" << xml;

    // The copy brings the actions along; without them the rule on "act2" would be refused on
    // import.
    CAiml back(d);
    // The capacity is set to exactly what the program costs, 4 + 2 = 6, so this also shows that
    // the maximum itself is allowed.
    back.SetRulePointCapacity(d.CountRulePoints());
    ASSERT_TRUE(back.ImportRules(text));
    std::string again;
    // Compares both the XML and the stored text, so reading back and writing again changes nothing
    // in either form.
    EXPECT_EQ(XmlOf(back, &again), xml);
    EXPECT_EQ(again, text);
}

TEST(AiRules, AStoredProgramMustBeOneTheEditorCouldMake)
{
    const std::string ok = "<if type='distance' op='worst' target='enemy'/>";
    const std::string chase = "<do type='chase' param='2'/>";
    // A rule passes with one to three conditions and one to three actions of the right kinds. Four
    // of one and one of the other cost only 5 of the 6 points, so those rows fail for their shape
    // and not for their cost.
    const struct {
        const char* what;
        std::string scheme;
        bool passes;
    } cases[] = {
        {"one and one", ok + chase, true},
        {"three and three", ok + ok + ok + chase + chase + chase, true},
        {"a basic act", ok + "<do type='basic' param='act1'/>", true},
        {"no condition", chase, false},
        {"four conditions", ok + ok + ok + ok + chase, false},
        {"no action", ok, false},
        {"four actions", ok + chase + chase + chase + chase, false},
        {"an unknown kind", "<if type='hp' op='less' param='5'/>" + chase, false},
        {"an action kind as a condition", "<if type='chase' op='less'/>" + chase, false},
        {"a condition kind as an action", ok + "<do type='rate' param='5'/>", false},
        {"a lost rule", ok + "<do type='lost'/>", false},
        {"a basic rule on no act", ok + "<do type='basic' param='wa1'/>", false},
        {"a basic rule on a missing act", ok + "<do type='basic' param='act7'/>", false},
        {"a do-table", ok + chase + "<dotable><do type='chase' param='3' rate='5'/></dotable>", false},
    };
    for (const auto& c : cases) {
        // Starts without rules in each case, so a refused import must leave the count at 0.
        CAiml d;
        ASSERT_TRUE(d.Load(Doc(kActions)));
        // Exactly the cost of the largest valid rule, three and three.
        d.SetRulePointCapacity(6);
        const bool passed = d.ImportRules(Pack(Doc("<scheme index='0'>" + c.scheme + "</scheme>")));
        EXPECT_EQ(passed, c.passes) << c.what;
        EXPECT_EQ(d.RuleCount(), c.passes ? 1 : 0) << c.what;
    }
    // Rules outside a scheme are refused and never reach the definition's own last scheme.
    {
        // This definition has a rule of its own, which a stray condition or action could otherwise
        // be added to.
        CAiml own;
        ASSERT_TRUE(own.Load(Doc(std::string(kActions) + "<scheme>" + ok + chase + "</scheme>")));
        own.SetRulePointCapacity(6);
        const std::string before = XmlOf(own);
        EXPECT_FALSE(own.ImportRules(Pack(Doc(ok + chase))));
        // A valid scheme beside the foreign element does not help: the document is refused as a
        // whole.
        EXPECT_FALSE(own.ImportRules(Pack(Doc("<sch>" + ok + "</sch><scheme>" + ok + chase + "</scheme>"))));
        EXPECT_EQ(XmlOf(own), before);
        EXPECT_EQ(own.GetRule(0)->GetConditionCount(), 1);
    }
    // Within the maximum: 6 points pass, 8 do not.
    const std::string rule = "<scheme>" + ok + ok + chase + "</scheme>";
    CAiml d;
    d.SetRulePointCapacity(6);
    EXPECT_TRUE(d.ImportRules(Pack(Doc(rule + rule))));
    // One point more than before, yet 3 + 3 + 2 = 8 is still above 7.
    d.SetRulePointCapacity(7);
    EXPECT_FALSE(d.ImportRules(Pack(Doc(rule + rule + "<scheme>" + ok + chase + "</scheme>"))));
    // A refused import leaves the earlier rules in place, so the check has to come before anything
    // is replaced.
    EXPECT_EQ(d.RuleCount(), 2) << "the program it had";
}

} // namespace
