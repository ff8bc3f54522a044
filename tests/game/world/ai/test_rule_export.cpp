// What item and partner rules need of a definition: numbered actions, pruning, and the export
// of the rules that rules-only loading reads back.
#include <map>
#include <sstream>

#include "game/app/compressed_text.h"
#include "game/world/action/acml.h"
#include "game/world/ai/ai_brain.h"
#include "game/world/ai/rule_command.h"
#include "tests/game/world/ai/ai_fixture.h"

using aitest::Doc;

namespace {

// The base supplies the log and the file writing that some of these tests use; nothing is added to
// it.
class RuleExport : public aitest::AiTest {};

// WriteXml's element as XML text ("" without one); text gets the export.
std::string Written(const thv::CAiml& d, std::string& text)
{
    // Starts out empty and stays so when the definition has nothing to write, which is how the
    // helper comes to return "".
    bren::XmlNodeRef out;
    d.WriteXml(out, &text);
    if (out.empty())
        return std::string();
    std::ostringstream xml;
    out->Write(xml, "");
    return xml.str();
}

TEST(NumberedActions, Keys)
{
    // The number follows "act" in decimal or in hexadecimal with 0x, and text behind it is
    // ignored, as in "act7b". Without the prefix, or without a number after it, the result is -1.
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
    // act1 and act3 are listed, and "stay" has no number, so pruning does not concern it.
    EXPECT_EQ(d.GetActions().size(), 3u);
    EXPECT_TRUE(d.FindAction("act2").empty());
    EXPECT_FALSE(d.FindAction("stay").empty());
}

TEST_F(RuleExport, WrittenRulesComeBackThroughRulesOnlyLoading)
{
    thv::CAiml d;
    // Two things here are meant to be lost in the export: the rate of 5, and the second scheme of
    // index 4, since only the first scheme of a group is written.
    ASSERT_TRUE(d.Load(Doc("<aiml><scheme index='0' rate='5'><if type='distance' op='less' target='enemy' param='3'/>"
                           "<do type='chase' param='2,los'/></scheme>"
                           "<scheme index='4'><if type='status' op='less|rate' target='partner' param='hp,30'/>"
                           "<if type='relation' op='on'/><do type='action' param='stay,90'/></scheme>"
                           "<scheme index='4'><if type='steped' op='and' param='1'/></scheme></aiml>")));
    std::string text;
    EXPECT_EQ(Written(d, text), "<aiml>\n"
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
    // The XML has line breaks, but the packed text is a single line.
    EXPECT_EQ(text.find('\n'), std::string::npos);
    const std::string document = thv::DecodeCompressedText(text.data(), static_cast<std::int32_t>(text.size()));
    // Searching backwards from position 0 can match only at the very start. The packed document
    // has an XML declaration that the element itself does not show.
    EXPECT_EQ(document.rfind("<?xml", 0), 0u);
    thv::CAiml back;
    // The second argument asks for rules-only loading.
    ASSERT_TRUE(back.Load(document, true));
    // Fatal, because the lines below reach into groups 0 and 4 without checking that they exist.
    ASSERT_EQ(back.GetSchemeGroups().size(), 2u);
    const thv::AiSchemeRef& four = back.GetSchemeGroups().at(4).front();
    // No rate was written, so the scheme gets 1 on reading.
    EXPECT_EQ(four->GetRate(), 1);
    EXPECT_EQ(four->GetConditionCount(), 2);
    EXPECT_EQ(four->GetCommandCount(), 1);
    EXPECT_EQ(four->GetFirstTarget(), thv::TARGET_PARTNER);
    EXPECT_EQ(back.GetSchemeGroups().at(0).front()->GetCommands().front()->GetLabel(), "2mchase");

    thv::CAiml empty;
    // The reference holds an element beforehand, so finding it empty proves that the call cleared
    // it. The text, in contrast, is left alone when there is nothing to export.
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
    // Conditions and commands are counted together: two and one.
    EXPECT_EQ(s.CountEntries(), 3);
    // Both target bits are stored at once and read back as one value, 0x12. The condition's other
    // fields stay as they were.
    s.Retarget(thv::TARGET_PARTNER | thv::TARGET_LARGE);
    EXPECT_EQ(s.GetFirstTarget(), 0x12u);
    EXPECT_EQ(s.GetCondition(0)->GetRecord().param, "3");
    s.EraseCondition(1);
    // There is no command 5, and the call does nothing: the count goes from 3 to 2 through the
    // erased condition alone.
    s.EraseCommand(5);
    EXPECT_EQ(s.CountEntries(), 2);
    s.ReplaceCommand(0, thv::SchemeCommandRef(new thv::CRuleCommand(thv::AiActionSpec{thv::RULE_LOST, ""}, d)));
    EXPECT_EQ(s.GetCommand(0)->GetLabel(), "lost");
}

} // namespace

namespace {

// Groups 0 ... count - 1 of one scheme each; the scheme of group i has the rate 100 + i.
thv::CAiml Groups(std::int32_t count)
{
    // The rates serve as name tags. After a group has moved, 100 + i still tells which one it was.
    thv::CAiml d;
    for (std::int32_t i = 0; i < count; ++i)
        d.AppendSchemeGroup(thv::SchemeList{thv::AiSchemeRef(new thv::CAiScheme(100 + i))});
    return d;
}

// index -> the rate of the group's first scheme (-1 for an empty group).
std::map<std::int32_t, std::int32_t> Layout(const thv::CAiml& d)
{
    // Puts the groups into a plain map, so a test can compare numbers and order in a single
    // expectation.
    std::map<std::int32_t, std::int32_t> out;
    for (const auto& g : d.GetSchemeGroups())
        out[g.first] = g.second.empty() ? -1 : g.second.front()->GetRate();
    return out;
}

using Map = std::map<std::int32_t, std::int32_t>;

TEST(RuleEditing, InsertRemoveAndSwapKeepTheGroupsInDisplayOrder)
{
    thv::CAiml d = Groups(3);
    EXPECT_EQ(Layout(d), (Map{{0, 100}, {1, 101}, {2, 102}}));
    const thv::AiSchemeRef inserted(new thv::CAiScheme(7));
    // The groups from 1 on move up by one to make room, so the rate 101 is found at 2 afterwards.
    d.InsertSchemeGroup(1, thv::SchemeList{inserted});
    EXPECT_EQ(Layout(d), (Map{{0, 100}, {1, 7}, {2, 101}, {3, 102}}));
    EXPECT_EQ(d.GetSchemes(1).front().get(), inserted.get()) << "the same scheme object moves";
    d.InsertSchemeGroup(4, thv::SchemeList{thv::AiSchemeRef(new thv::CAiScheme(8))});
    // Reading a missing key from the map would give 0, so a group that was not added could not
    // pass for 8.
    EXPECT_EQ(Layout(d)[4], 8) << "a position at the count appends";
    // Asking for a number that no group has gives an empty list.
    EXPECT_TRUE(d.GetSchemes(9).empty());

    // Without renumbering, the removed number stays as a gap; with it, the groups behind move down
    // to close the gap.
    struct RemoveCase {
        bool renumber;
        Map expected;
    } removes[] = {{true, {{0, 100}, {1, 102}}}, {false, {{0, 100}, {2, 102}}}};
    for (const RemoveCase& c : removes) {
        thv::CAiml r = Groups(3);
        r.RemoveSchemeGroup(1, c.renumber);
        EXPECT_EQ(Layout(r), c.expected) << c.renumber;
    }
    thv::CAiml gap = Groups(3);
    gap.RemoveSchemeGroup(1, false);
    // There is no group 7 to remove, but the gap left by the call before is closed: 0 and 2 become
    // 0 and 1.
    gap.RemoveSchemeGroup(7, true);
    EXPECT_EQ(Layout(gap), (Map{{0, 100}, {1, 102}})) << "an absent index only renumbers";

    // Swaps go by position: groups numbered 0, 5, 10 (as a stored program may leave them) move
    // like 0, 1, 2.
    thv::CAiml gaps = Groups(11);
    // Leaves the groups 0, 5 and 10, with the rates 100, 105 and 110. Not renumbering is what
    // keeps the gaps.
    for (std::int32_t i = 1; i < 10; ++i)
        if (i != 5)
            gaps.RemoveSchemeGroup(i, false);
    // The numbers stay in place and the schemes change places: in the gapped set, position 1 moved
    // by 1 exchanges the contents of 5 and 10. Position 5 is refused although a group 5 exists,
    // since there are only three positions. A move by -2 swaps the two ends and leaves the middle
    // one alone.
    struct SwapCase {
        bool gapped;
        std::int32_t position;
        std::int32_t delta;
        bool moved;
        Map expected;
    } swaps[] = {
        {false, 0, -1, false, {{0, 100}, {1, 101}, {2, 102}}},
        {false, 2, 1, false, {{0, 100}, {1, 101}, {2, 102}}},
        {false, 1, 1, true, {{0, 100}, {1, 102}, {2, 101}}},
        {false, 2, -2, true, {{0, 102}, {1, 101}, {2, 100}}},
        {false, 0, 0x7fffffff, false, {{0, 100}, {1, 101}, {2, 102}}},
        {true, 1, 1, true, {{0, 100}, {5, 110}, {10, 105}}},
        {true, 2, -2, true, {{0, 110}, {5, 105}, {10, 100}}},
        {true, 2, 1, false, {{0, 100}, {5, 105}, {10, 110}}},
        {true, 5, -1, false, {{0, 100}, {5, 105}, {10, 110}}},
    };
    for (const SwapCase& c : swaps) {
        // Every case works on its own definition, a copy of gaps or a new one, so a swap does not
        // reach the next case.
        thv::CAiml s = c.gapped ? gaps : Groups(3);
        EXPECT_EQ(s.SwapSchemeGroups(c.position, c.delta), c.moved) << c.gapped << " " << c.position << " " << c.delta;
        EXPECT_EQ(Layout(s), c.expected) << c.gapped << " " << c.position << " " << c.delta;
    }
    thv::CAiml empty;
    empty.AppendSchemeGroup(thv::SchemeList());
    EXPECT_EQ(Layout(empty), (Map{{0, -1}}));
}

TEST_F(RuleExport, RulePointsCountEveryGroupsFirstSchemeAndAnEmptyGroupNothing)
{
    thv::CAiml d;
    ASSERT_TRUE(d.Load(Doc("<aiml><action key='hit' method='atk'/>"
                           "<scheme index='0'><if type='distance' op='less' target='enemy' param='3'/>"
                           "<if type='steped' op='and' param='1'/><do type='action' param='hit'/></scheme>"
                           "<scheme index='0'><if type='steped' op='and' param='1'/></scheme>"
                           "<scheme index='2'><if type='distance' op='worst' target='enemy'/>"
                           "<do type='chase' param='2'/></scheme></aiml>")));
    // Group 0 gives 2 conditions and 1 command, group 2 gives 1 and 1, together 5. The second
    // scheme under index 0 would make it 6 but is not counted.
    EXPECT_EQ(d.CountRulePoints(), 5);
    // The editor's operations can leave a group without a scheme: it counts and writes nothing.
    d.InsertSchemeGroup(1, thv::SchemeList());
    EXPECT_EQ(d.CountRulePoints(), 5);
    std::string text;
    const std::string xml = Written(d, text);
    EXPECT_EQ(xml.find("index=\"1\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("index=\"2\""), std::string::npos) << xml;
    thv::CAiml back;
    // Exactly the points of the export: a program that just fills the capacity is accepted.
    back.SetRulePointCapacity(5);
    ASSERT_TRUE(back.ImportRules(text));
    EXPECT_EQ(Layout(back), (Map{{0, 1}, {2, 1}})) << "under the numbers written";
}

TEST_F(RuleExport, ExportedGroupsComeBackUnderTheirNumbersInPlaceOfTheDefinitionsOwnSchemes)
{
    thv::CAiml d;
    ASSERT_TRUE(d.Load(Doc("<aiml><scheme index='0' rate='9'><if type='rate' op='and' param='50'/>"
                           "<do type='chase' param='2'/></scheme>"
                           "<scheme index='4' rate='3'><if type='targeted' op='and' param='true'/>"
                           "<do type='chase' param='5'/></scheme></aiml>")));
    bren::XmlNodeRef out;
    std::string text;
    d.WriteXml(out, &text);
    thv::CAiml back;
    // Two groups of one condition and one command each, 4 points, so the capacity has no room to
    // spare.
    back.SetRulePointCapacity(4);
    ASSERT_TRUE(back.ImportRules(text));
    EXPECT_EQ(Layout(back), (Map{{0, 1}, {4, 1}})) << "the numbers written, the rate not";
    // A definition with schemes of its own (a monster's under a core's rules) keeps them, even
    // those the editor could not make. A rule read under a number the definition holds is that
    // group's scheme edited and saved: it takes the scheme's place; the others join as new
    // groups. Only the rules read weigh against the capacity.
    const std::string kind = Doc("<aiml><scheme index='0' rate='7'><if type='distance' op='less' target='enemy' "
                                 "param='3'/><do type='chase' param='2'/></scheme>"
                                 "<scheme index='2' rate='8'><do type='lost'/></scheme></aiml>");
    thv::CAiml own;
    ASSERT_TRUE(own.Load(kind));
    own.SetRulePointCapacity(4);
    ASSERT_TRUE(own.ImportRules(text));
    // Read from the rates: 0 was replaced and has the rate 1 of a rule read in, 2 kept its own 8,
    // and 4 is new.
    EXPECT_EQ(Layout(own), (Map{{0, 1}, {2, 8}, {4, 1}}));
    EXPECT_EQ(own.GetSchemes(0).size(), 1u);
    EXPECT_EQ(Log(), "");
    // Its export writes the kind's untouched schemes too: read into a definition of that kind
    // they are the ones it holds (even the one the editor could not make), not rules to take
    // twice, and the next export is what was read.
    std::string all;
    // This export has 2 + 1 + 2 = 5 entries, one more than the capacity of 4. It can still be
    // imported below because the scheme of group 2 is recognized as one the definition already
    // holds.
    const std::string written = Written(own, all);
    thv::CAiml again;
    ASSERT_TRUE(again.Load(kind));
    again.SetRulePointCapacity(4);
    ASSERT_TRUE(again.ImportRules(all));
    // The export names no rates, so the 8 shows that group 2 still has the definition's own
    // scheme.
    EXPECT_EQ(Layout(again), (Map{{0, 1}, {2, 8}, {4, 1}}));
    EXPECT_EQ(again.GetSchemes(0).size(), 1u);
    EXPECT_EQ(again.GetSchemes(2).size(), 1u);
    std::string unused;
    EXPECT_EQ(Written(again, unused), written);
    // A second rule read under the same number stands behind the first: it runs, but no export
    // writes it again.
    const std::string twice = Doc("<aiml><scheme index='0'><if type='rate' op='and' param='50'/>"
                                  "<do type='chase' param='2'/></scheme><scheme index='0'><if type='rate' op='and' "
                                  "param='60'/><do type='chase' param='2'/></scheme></aiml>");
    thv::CAiml behindOwn;
    ASSERT_TRUE(behindOwn.Load(kind));
    behindOwn.SetRulePointCapacity(4);
    ASSERT_TRUE(behindOwn.ImportRules(
        thv::EncodeCompressedText(twice.data(), static_cast<std::int32_t>(twice.size()), -1)));
    const thv::SchemeList zero = behindOwn.GetSchemes(0);
    ASSERT_EQ(zero.size(), 2u);
    // The first rule read took the place of the definition's own scheme, and the second was put
    // behind it, so the order of the document is kept.
    EXPECT_EQ(zero.front()->GetCondition(0)->GetRecord().param, "50");
    const std::string behind = "Import: a rule under index 0 stands behind the group's first scheme and will not be "
                               "saved again\n";
    // The whole log is compared, so this is the only message so far, and the imports above wrote
    // none.
    EXPECT_EQ(Log(), behind);
    // Past the capacity nothing is added.
    thv::CAiml tight;
    ASSERT_TRUE(tight.Load(kind));
    // One less than the 4 points of the text. The import is refused as a whole: even group 0,
    // which would only have been replaced, keeps its rate of 7.
    tight.SetRulePointCapacity(3);
    EXPECT_FALSE(tight.ImportRules(text));
    EXPECT_EQ(Layout(tight), (Map{{0, 7}, {2, 8}}));
    EXPECT_EQ(tight.GetSchemes(0).size(), 1u);
    EXPECT_EQ(Log(), behind);
}

TEST_F(RuleExport, ImportIsBoundedRulesOnlyAndLeavesTheDefinitionUnchangedOnFailure)
{
    thv::CAiml d;
    ASSERT_TRUE(d.Load(Doc("<aiml><action key='hit' method='atk'/><scheme index='0'><do type='lost'/></scheme></aiml>")));
    d.SetRulePointCapacity(10);
    // Packs a document the way the import expects it, so a case fails for what it contains and not
    // for how it is packed.
    const auto pack = [](const std::string& s) {
        return thv::EncodeCompressedText(s.data(), static_cast<std::int32_t>(s.size()), -1);
    };
    // Past 1 MiB once inflated (a comment pads a document that would otherwise load).
    const std::string big = Doc("<aiml><scheme index='3'><do type='lost'/></scheme><!--" +
                                std::string(thv::kMaxInflatedText, ' ') + "--></aiml>");
    // The last two begin with a complete scheme for index 5 before the faulty part. Were rules
    // added while reading, a group 5 would be left behind.
    const std::string cases[] = {
        pack(big),
        "not base64!",
        pack("_mob1.aiml"), // a media name, not a document
        pack(Doc("<aiml><scheme index='5'><do type='lost'/></scheme><scheme><if type='distance'/></scheme></aiml>")),
        pack(Doc("<aiml><scheme index='5'><do type='lost'/></scheme><unclosed></aiml>")),
    };
    for (const std::string& text : cases) {
        EXPECT_FALSE(d.ImportRules(text)) << text.substr(0, 40);
        // The definition's own scheme has no rate and so shows as 1. The same definition is used
        // for all cases, so a change made by one would also show in the next.
        EXPECT_EQ(Layout(d), (Map{{0, 1}})) << "unchanged";
    }
    // Scripts, sources and actions of an import are never read.
    const std::string scripted = pack(Doc("<aiml src='_mob1.aiml'><action key='zap' method='atk'/>"
                                          "<scheme index='6'><if>error('ran')</if><do>error('ran')</do>"
                                          "<if type='rate' op='and' param='50'/>"
                                          "<do type='action' param='hit,2'/></scheme></aiml>"));
    ASSERT_TRUE(d.ImportRules(scripted));
    EXPECT_TRUE(d.FindAction("zap").empty());
    // Only "hit" from the definition itself; "zap" from the import was not added.
    EXPECT_EQ(d.GetActions().size(), 1u);
    EXPECT_EQ(d.GetSchemes(0).size(), 1u) << "the definition's own";
    const thv::SchemeList six = d.GetSchemes(6);
    ASSERT_EQ(six.size(), 1u);
    EXPECT_FALSE(six.front()->HasScripts());
    // The scripted command is dropped and the ordinary one beside it kept, so a script costs the
    // scheme only that entry.
    EXPECT_EQ(six.front()->GetCommandCount(), 1);
}

TEST_F(RuleExport, NumberedActionsAreCollectedAndActionsBuiltFromValues)
{
    thv::CAiml d;
    ASSERT_TRUE(d.Load(Doc("<aiml><action key='act2' method='a'/><action key='stay' method='stand'/>"
                           "<action key='act10' method='b'/></aiml>")));
    std::vector<thv::AimlActionRef> numbered;
    d.CollectNumberedActions(numbered);
    ASSERT_EQ(numbered.size(), 2u);
    // Keys are ordered as text and not by number, so "act10" comes before "act2".
    EXPECT_EQ(numbered[0]->GetKey(), "act10") << "key order";
    EXPECT_EQ(numbered[1]->GetKey(), "act2");

    const thv::AimlActionRef plain(new thv::CAimlAction("wa1", "Slash", "wa1", 0, 2.0f, -3, 45.0f, thv::TRAIT_ATTACK, 1,
                                                        bren::ref_object<thv::CAcml>()));
    // Angles are given in degrees and kept in radians: 45 becomes 0.7853982.
    EXPECT_FLOAT_EQ(plain->GetAngle(), 0.7853982f);
    // A direction of 0 becomes MOVE_LERP for an action that plays a motion, while other values
    // such as the 8 below are kept.
    EXPECT_EQ(plain->GetDir(), thv::MOVE_LERP);
    // The sign of the charge only marks magic, so -3 is kept as 3 and the magic trait is added to
    // the attack trait passed in.
    EXPECT_EQ(plain->GetCharge(), 3);
    EXPECT_EQ(plain->GetTraits(), thv::TRAIT_ATTACK | thv::TRAIT_MAGIC) << "a negative charge is magic";
    EXPECT_EQ(plain->GetMotion(), "wa1");
    EXPECT_TRUE(plain->GetInheritance());
    d.SetAction(plain);
    EXPECT_EQ(d.FindAction("wa1").get(), plain.get());
    const thv::AimlActionRef replacing(new thv::CAimlAction("wa1", "", "wa2", 8, 1.0f, 0, 0.0f, 0, 0,
                                                            bren::ref_object<thv::CAcml>()));
    // An action set under a key already in use takes the place of the old one.
    d.SetAction(replacing);
    EXPECT_EQ(d.FindAction("wa1").get(), replacing.get());
    EXPECT_EQ(replacing->GetAngle(), thv::kNoAngle) << "an angle of 0 is no angle";
    EXPECT_EQ(replacing->GetDir(), 8);

    // The file has to exist before the next statement, because the constructor loads the source
    // that the method names.
    Write("tables/bolt.acml", "<?xml version=\"1.0\"?><acml name='bolt'><cursor cast='0' range='4' area='1.5'/></acml>");
    const thv::AimlActionRef skill(new thv::CAimlAction("act1", "Bolt", "bolt.acml", 0, -1.0f, 2, 45.0f, 0, 0,
                                                        bren::ref_object<thv::CAcml>()));
    ASSERT_FALSE(skill->GetSource().empty());
    // The range passed is -1, so it is taken from the cursor of the source: 4 + 1.5 = 5.5.
    EXPECT_FLOAT_EQ(skill->GetRange(), 5.5f) << "range plus area";
    // The 45 degrees passed in are not used for an action with a source, and its direction stays 0
    // where a motion's would become MOVE_LERP.
    EXPECT_EQ(skill->GetAngle(), thv::kNoAngle);
    EXPECT_EQ(skill->GetDir(), 0);
    // The method names a file here, so there is no motion to play.
    EXPECT_TRUE(skill->GetMotion().empty());
    const thv::AimlActionRef ranged(new thv::CAimlAction("act3", "", "bolt.acml", 0, 3.0f, 0, 0.0f, 0, 0,
                                                         skill->GetSource()));
    EXPECT_EQ(ranged->GetSource().get(), skill->GetSource().get()) << "a given source is not loaded again";
    // A range of 3 is given, so it wins over the 5.5 of the same source.
    EXPECT_FLOAT_EQ(ranged->GetRange(), 3.0f);
}

} // namespace
