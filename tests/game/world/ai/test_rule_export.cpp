// What item and partner rules need of a definition: numbered actions, pruning, and the export
// of the rules that rules-only loading reads back.
#include <sstream>

#include "game/app/compressed_text.h"
#include "game/world/ai/rule_command.h"
#include "tests/game/world/ai/ai_fixture.h"

using aitest::Doc;

namespace {

class RuleExport : public aitest::AiTest {};

TEST(NumberedActions, Keys)
{
    struct Case {
        const char* key;
        std::int32_t number;
    } cases[] = {{"act3", 3}, {"act0x10", 16}, {"act7b", 7}, {"act", -1}, {"act-1", -1}, {"action", -1}, {"wa1", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(thv::ParseActNumber(c.key), c.number) << c.key;
}

TEST_F(RuleExport, PruningKeepsTheListedNumbersAndEveryOtherAction)
{
    thv::CAiml d;
    ASSERT_TRUE(d.Load(Doc("<aiml><action key='act1' method='a'/><action key='act2' method='b'/>"
                           "<action key='act3' method='c'/><action key='stay' method='stand'/></aiml>")));
    d.PruneNumberedActions({1, 3});
    EXPECT_EQ(d.GetActions().size(), 3u);
    EXPECT_TRUE(d.FindAction("act2").empty());
    EXPECT_FALSE(d.FindAction("stay").empty());
}

TEST_F(RuleExport, WrittenRulesComeBackThroughRulesOnlyLoading)
{
    thv::CAiml d;
    ASSERT_TRUE(d.Load(Doc("<aiml><scheme index='0' rate='5'><if type='distance' op='less' target='enemy' param='3'/>"
                           "<do type='chase' param='2,los'/></scheme>"
                           "<scheme index='4'><if type='status' op='less|rate' target='partner' param='hp,30'/>"
                           "<if type='relation' op='on'/><do type='action' param='stay,90'/></scheme>"
                           "<scheme index='4'><if type='steped' op='and' param='1'/></scheme></aiml>")));
    bren::XmlNodeRef out;
    std::string text;
    d.WriteXml(out, &text);
    ASSERT_FALSE(out.empty());
    std::ostringstream xml;
    out->Write(xml, "");
    EXPECT_EQ(xml.str(), "<aiml>\n"
                         "\t<scheme index=\"0\">\n"
                         "\t\t<if type=\"distance\" op=\"less\" target=\"enemy\" param=\"3\"/>\n"
                         "\t\t<do type=\"chase\" param=\"2,los\"/>\n"
                         "\t</scheme>\n"
                         "\t<scheme index=\"4\">\n"
                         "\t\t<if type=\"status\" op=\"less|rate\" target=\"partner\" param=\"hp,30\"/>\n"
                         "\t\t<if type=\"relation\" op=\"on\"/>\n"
                         "\t\t<do type=\"action\" param=\"stay,90\"/>\n"
                         "\t</scheme>\n"
                         "</aiml>");
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find('\n'), std::string::npos);
    const std::string document = thv::DecodeCompressedText(text.data(), static_cast<std::int32_t>(text.size()));
    EXPECT_EQ(document.rfind("<?xml", 0), 0u);
    thv::CAiml back;
    ASSERT_TRUE(back.Load(document, true));
    ASSERT_EQ(back.GetSchemeGroups().size(), 2u);
    const thv::AiSchemeRef& four = back.GetSchemeGroups().at(4).front();
    EXPECT_EQ(four->GetRate(), 1);
    EXPECT_EQ(four->GetConditionCount(), 2);
    EXPECT_EQ(four->GetCommandCount(), 1);
    EXPECT_EQ(four->GetFirstTarget(), thv::TARGET_PARTNER);
    EXPECT_EQ(back.GetSchemeGroups().at(0).front()->GetCommands().front()->GetLabel(), "2mchase");

    thv::CAiml empty;
    bren::XmlNodeRef none(new bren::CXmlElement("x"));
    std::string kept = "kept";
    empty.WriteXml(none, &kept);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(kept, "kept");
}

TEST_F(RuleExport, EditorListOperations)
{
    thv::CAiml d;
    ASSERT_TRUE(d.Load(Doc("<aiml><scheme><if type='distance' op='less' target='enemy' param='3'/>"
                           "<if type='steped' op='and' param='1'/><do type='chase' param='2'/></scheme></aiml>")));
    thv::CAiScheme& s = *d.GetSchemeGroups().at(0).front();
    EXPECT_EQ(s.CountEntries(), 3);
    s.Retarget(thv::TARGET_PARTNER | thv::TARGET_LARGE);
    EXPECT_EQ(s.GetFirstTarget(), 0x12u);
    EXPECT_EQ(s.GetCondition(0)->GetRecord().param, "3");
    s.EraseCondition(1);
    s.EraseCommand(5);
    EXPECT_EQ(s.CountEntries(), 2);
    s.ReplaceCommand(0, thv::SchemeCommandRef(new thv::CRuleCommand(thv::CAiRule{thv::RULE_LOST, ""}, d)));
    EXPECT_EQ(s.GetCommand(0)->GetLabel(), "lost");
}

} // namespace
