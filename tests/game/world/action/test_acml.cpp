/*
 * Builds skill definitions from XML text, or from files in the fixture's defs folder, and checks
 * what the reader makes of them. Header elements fill values on the definition itself, action
 * elements become a list of nodes, and the script text inside an action is run to append probes to
 * that node's sequence. Failures surface as exceptions or log lines, both carrying the document
 * line. Log() accumulates over a test, so a later check repeats the lines that earlier steps
 * caused. The last test applies a definition to a character and looks at the running copies.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "framework/core/exception.h"
#include "game/world/action/acml.h"
#include "tests/game/world/action/action_fixture.h"

namespace {

using thv::CAcml;
using thv::CActNode;

// The i-th top-level node; nested actions hang off their parent's GetChild() and are not counted.
// Neither the index nor the cast is checked, so i must be below the size of the list. The
// reference points into the definition, which has to outlive it.
const CActNode& Node(const CAcml& acml, std::size_t i)
{
    auto it = acml.GetActNodes().begin();
    std::advance(it, i);
    return static_cast<const CActNode&>(**it);
}

std::string Doc(const std::string& body) { return "<?xml version=\"1.0\"?>\n<acml name=\"t\">\n" + body + "</acml>\n"; }

class AcmlTest : public actiontest::ActionTest {};

TEST_F(AcmlTest, HeaderElementsAsATable)
{
    const struct {
        const char* name;
        std::string body;
        std::function<void(const CAcml&)> check;
    } cases[] = {
        {"defaults", "", [](const CAcml& a) {
             // Without a cursor element the cast is -1, which differs from the 0 that a cursor
             // without attributes gives.
             EXPECT_EQ(a.GetCast(), -1);
             EXPECT_EQ(a.GetRange(), 0.0f);
             EXPECT_EQ(a.GetAngle(), 3.1415927f);
             EXPECT_EQ(a.GetGiveUpTime(), 300);
             EXPECT_EQ(a.GetWaitCount(), 0);
         }},
        {"info without attributes", "<info/>", [](const CAcml& a) {
             // An info element without attributes sets its own defaults, 2 and 180 degrees, in
             // place of the 0 a definition has without one. The angle is compared exactly, hence
             // the product written out as degrees times the factor.
             EXPECT_EQ(a.GetRange(), 2.0f);
             EXPECT_EQ(a.GetAngle(), 180.0f * 0.017453292f);
         }},
        {"info angle 90", "<info range=\"3.5\" angle=\"90\"/>", [](const CAcml& a) {
             EXPECT_EQ(a.GetRange(), 3.5f);
             // 90 degrees becomes half of pi; this comparison tolerates a few units in the last
             // place, unlike the exact ones around it.
             EXPECT_FLOAT_EQ(a.GetAngle(), 3.1415927f / 2);
         }},
        {"later cursor without range", "<info range=\"4\"/><cursor cast=\"10\"/>", [](const CAcml& a) {
             // Both elements write the range and the later one wins. The cursor has no range
             // attribute, so it puts 0 over the 4 from info instead of leaving it.
             EXPECT_EQ(a.GetRange(), 0.0f);
             EXPECT_EQ(a.GetCast(), 10);
         }},
        {"cursor without attributes", "<cursor/>", [](const CAcml& a) {
             EXPECT_EQ(a.GetCast(), 0);
             EXPECT_EQ(a.GetSpeed(), 0.0f);
             EXPECT_EQ(a.GetArea(), 0.0f);
         }},
        {"cursor values", "<cursor cast=\"0x10\" speed=\"0.5\" range=\"7\" area=\"2\"/>", [](const CAcml& a) {
             // Numbers may be written in hexadecimal: 0x10 reads as 16.
             EXPECT_EQ(a.GetCast(), 16);
             EXPECT_EQ(a.GetSpeed(), 0.5f);
             EXPECT_EQ(a.GetRange(), 7.0f);
             EXPECT_EQ(a.GetArea(), 2.0f);
         }},
        {"cancel needs invoke", "<animation name=\"m\" cancel=\"c\" followL=\"l\" followF=\"f\" wait=\"x\"/>",
         [](const CAcml& a) {
             EXPECT_EQ(a.GetAnimationName(), "m");
             // A cancel name is kept only when an invoke name stands beside it, while the two
             // follow names do not depend on it. The wait of "x" is no number and reads as 0
             // without an error.
             EXPECT_EQ(a.GetCancel(), "");
             EXPECT_EQ(a.GetInvoke(), "");
             EXPECT_EQ(a.GetFollowL(), "l");
             EXPECT_EQ(a.GetFollowF(), "f");
             EXPECT_EQ(a.GetAnimationWait(), 0);
         }},
        {"invoke and cancel", "<animation name=\"m\" invoke=\"i\" cancel=\"c\" wait=\"12\"/>", [](const CAcml& a) {
             EXPECT_EQ(a.GetInvoke(), "i");
             EXPECT_EQ(a.GetCancel(), "c");
             EXPECT_EQ(a.GetAnimationWait(), 12);
         }},
        {"voices, wait, giveup", "<voice id=\"5\"/><voice id=\"7\"/><wait count=\"3\"/><giveup time=\"90\"/>",
         [](const CAcml& a) {
             // Voice elements add up in document order rather than replacing one another.
             EXPECT_EQ(a.GetVoices(), (std::vector<std::uint32_t>{5, 7}));
             EXPECT_EQ(a.GetWaitCount(), 3);
             EXPECT_EQ(a.GetGiveUpTime(), 90);
         }},
        {"giveup without time", "<giveup time=\"90\"/><giveup/>", [](const CAcml& a) { EXPECT_EQ(a.GetGiveUpTime(), 300); }},
        {"names are case-sensitive", "<Cursor cast=\"3\"/><INFO range=\"9\"/>", [](const CAcml& a) {
             // Misspelled elements are skipped, so the values are those of an empty definition.
             EXPECT_EQ(a.GetCast(), -1);
             EXPECT_EQ(a.GetRange(), 0.0f);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CAcml acml(Doc(c.body));
        EXPECT_EQ(acml.GetName(), "t");
        EXPECT_EQ(acml.GetFileName(), "");
        c.check(acml);
    }
    // None of the rows logs anything, not even the unknown elements or the wait that is no number.
    EXPECT_EQ(Log(), "");
}

TEST_F(AcmlTest, MissingRequiredAttributesThrowWithTheirLine)
{
    // Each text is the attribute's name with the line of its element. A required number that
    // cannot be read counts as missing, as with the id "x" and the area "wide". Time and area are
    // required once a target attribute is present, even an empty one.
    const struct {
        std::string body;
        const char* text;
    } cases[] = {
        {"<voice/>", "NotFound:id(3)"},
        {"<voice id=\"x\"/>", "NotFound:id(3)"},
        {"\n<animation followL=\"a\"/>", "NotFound:name(4)"},
        {"<action target=\"enemy\" area=\"2\"/>", "NotFound:time(3)"},
        {"<action target=\"\" time=\"2\"/>", "NotFound:area(3)"},
        {"\n\n<action target=\"all\" time=\"2\" area=\"wide\"/>", "NotFound:area(5)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        try {
            CAcml acml(Doc(c.body));
            // Reached only when the constructor returns normally; without it a row that stopped
            // throwing would pass.
            ADD_FAILURE() << "no exception";
        } catch (const bren::Common::CException& e) {
            EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
        }
    }
}

TEST_F(AcmlTest, ActionAttributesReachTheirNodes)
{
    // The newline inside an action matters: it is the text that ends the element, so the next
    // action becomes a sibling. The action with id 9 is followed at once by another start tag and
    // so takes id 10 as its child.
    CAcml acml(Doc("<action id=\"0x20\" ref=\"-2\" pos=\"1,2,3\" projectland=\"yes\" delay=\"4\" signal=\"go\""
                   " dependency=\"1\" odds=\"0.5\" lvlimit=\"3\" type=\"blind\" icon=\"a,'b,c',d\">\n</action>\n"
                   "<action type=\"charm\">\n</action>\n"
                   "<action id=\"9\" target=\"enemy\" time=\"10\" area=\"2\" cycle=\"30\">"
                   "<action id=\"10\">\n</action>\n</action>\n"));
    ASSERT_EQ(acml.GetActNodes().size(), 3u);
    const CActNode& a = Node(acml, 0);
    EXPECT_EQ(a.GetKind(), 0x20);
    EXPECT_EQ(a.GetActionPosition().anchor, -2);
    EXPECT_EQ(a.GetActionPosition().offset, D3DXVECTOR3(1, 2, 3));
    EXPECT_TRUE(a.GetActionPosition().projectToLand);
    EXPECT_EQ(a.GetDelay(), 4);
    EXPECT_EQ(a.GetSignal(), "go");
    EXPECT_EQ(a.GetOdds(), 0.5f);
    EXPECT_EQ(a.GetLevelLimit(), 3);
    EXPECT_EQ(a.GetTypeFlags(), 0x100000u);
    EXPECT_EQ(a.GetFilter(), thv::ActTargetFilter::None);
    ASSERT_FALSE(a.GetIcons().empty());
    // Commas separate the icon names, but single quotes protect a comma inside them, so the
    // attribute gives three names and not four.
    EXPECT_EQ(*a.GetIcons(), (std::vector<std::string>{"a", "b,c", "d"}));

    // This action sets only its type, so the rest shows the defaults: no kind, anchor -3, odds -1
    // and the largest 32-bit integer as level limit.
    const CActNode& b = Node(acml, 1);
    EXPECT_EQ(b.GetKind(), thv::kNoActionKind);
    EXPECT_EQ(b.GetActionPosition().anchor, -3);
    EXPECT_EQ(b.GetTypeFlags(), 0x2000u);
    EXPECT_EQ(b.GetOdds(), -1.0f);
    EXPECT_EQ(b.GetLevelLimit(), 2147483647);

    const CActNode& area = Node(acml, 2);
    EXPECT_EQ(area.GetFilter(), thv::ActTargetFilter::Enemy);
    EXPECT_EQ(area.GetTime(), 10);
    EXPECT_EQ(area.GetCycle(), 30);
    // The area is stored squared, so 2 becomes 4.
    EXPECT_EQ(area.GetAreaSquared(), 4.0f);
    ASSERT_FALSE(area.GetChild().empty());
    EXPECT_EQ(area.GetChild()->GetKind(), 10);
    EXPECT_EQ(area.GetChild()->GetCycle(), 2147483647);
}

TEST_F(AcmlTest, TypeWords)
{
    // The eight known words take one bit each, from bit 13 (0x2000) to bit 20 (0x100000). An
    // unknown word, or a known one in the wrong case, gives 0xFFE01FFF, which is every bit except
    // those eight. The empty word gives 0.
    const struct {
        const char* word;
        std::uint32_t flags;
    } cases[] = {{"", 0},
                 {"charm", 0x2000},
                 {"marionette", 0x4000},
                 {"dn_magic", 0x8000},
                 {"dn_action", 0x10000},
                 {"dn_move", 0x20000},
                 {"core", 0x40000},
                 {"change", 0x80000},
                 {"blind", 0x100000},
                 {"Blind", 0xFFE01FFF},
                 {"fog", 0xFFE01FFF}};
    for (const auto& c : cases)
        EXPECT_EQ(thv::ActionTypeFlags(c.word), c.flags) << c.word;
}

TEST_F(AcmlTest, ScriptsGoToTheElementWhoseTextEndsIt)
{
    // Text before a nested element is dropped; the nested element keeps its own text and the
    // outer one, having a nested definition, none.
    actiontest::ProbeAcml acml(Doc("<action id=\"1\">act.probe(\"one\")</action>\n"
                   "<action id=\"2\" target=\"self\" time=\"1\" area=\"1\">act.probe(\"lost\")\n"
                   "  <action id=\"3\">act.probe(\"inner\")</action>act.probe(\"after\")\n</action>\n"
                   "<action id=\"4\"><action id=\"5\">act.probe(\"deep\")</action></action>\n"));
    ASSERT_EQ(acml.GetActNodes().size(), 3u);
    const CActNode& one = Node(acml, 0);
    ASSERT_EQ(one.GetSequence().size(), 1u);
    // The cast holds because act.probe is what fills these sequences.
    EXPECT_EQ(static_cast<actiontest::Probe&>(*one.GetSequence().front()).name, "one");
    const CActNode& area = Node(acml, 1);
    EXPECT_TRUE(area.GetSequence().empty());
    ASSERT_EQ(area.GetChild()->GetSequence().size(), 1u);
    EXPECT_EQ(static_cast<actiontest::Probe&>(*area.GetChild()->GetSequence().front()).name, "inner");
    // An outer element ended right after its child keeps no script and its child keeps its own.
    const CActNode& four = Node(acml, 2);
    EXPECT_TRUE(four.GetSequence().empty());
    // Appending a probe notes nothing, so an entry here would mean that loading had started or
    // stepped one.
    EXPECT_EQ(actiontest::ProbeJournal(), actiontest::Journal{});
    EXPECT_EQ(Log(), "");
}

TEST_F(AcmlTest, TwoEmptyActionsNestAndATargetWithoutNestedDefinitionThrows)
{
    // Neither action contains text, so the first is still open when the second arrives and takes
    // it as its nested definition, although the XML has them side by side.
    CAcml nested(Doc("<action id=\"1\" target=\"all\" time=\"2\" area=\"1\"/><action id=\"2\"/>\n"));
    ASSERT_EQ(nested.GetActNodes().size(), 1u);
    EXPECT_EQ(Node(nested, 0).GetChild()->GetKind(), 2);

    // Here the newline ends the action before anything nests in it, and a target needs a nested
    // definition to apply.
    EXPECT_THROW(CAcml(Doc("<action id=\"1\" target=\"all\" time=\"2\" area=\"1\">\n</action>\n")),
                 bren::Common::CNullPointerException);
}

TEST_F(AcmlTest, MalformedTextIsLoggedAndKeepsWhatWasRead)
{
    // Text that does not end in .acml is parsed as a document. Broken text does not throw; the log
    // calls it "acml", while a file appears under its own name.
    CAcml plain("this is no definition");
    EXPECT_TRUE(plain.GetActNodes().empty());
    EXPECT_EQ(Log(), "Failed Parse:acml\n");

    // The file breaks off inside the second action's start tag. The name, the voice and the first
    // action were complete by then and are kept.
    Write("defs/cut.acml", "<?xml version=\"1.0\"?>\n<acml name=\"cut\">\n<voice id=\"3\"/>\n"
                           "<action id=\"1\">\n</action>\n<action id=\"2\"");
    CAcml cut("cut.acml");
    EXPECT_EQ(cut.GetFileName(), "cut.acml");
    EXPECT_EQ(cut.GetName(), "cut");
    EXPECT_EQ(cut.GetVoices().size(), 1u);
    EXPECT_EQ(cut.GetActNodes().size(), 1u);
    EXPECT_EQ(Log(), "Failed Parse:acml\nFailed Parse:cut.acml\n");
}

TEST_F(AcmlTest, FilesComeFromTheMountList)
{
    // The suffix is recognised in capitals too.
    Write("defs/Skill.ACML", Doc("<voice id=\"2\"/>"));
    Write("defs/empty.acml", "");
    CAcml file("Skill.ACML");
    EXPECT_EQ(file.GetVoices().size(), 1u);
    CAcml empty("empty.acml");
    EXPECT_EQ(empty.GetName(), "");
    CAcml none("");
    EXPECT_TRUE(none.GetActNodes().empty());
    try {
        // A missing file is both logged and thrown, unlike broken text, which is only logged.
        CAcml missing("gone.acml");
        ADD_FAILURE() << "no exception";
    } catch (const bren::Common::CException& e) {
        EXPECT_NE(std::string(e.what()).find("NotFound:gone.acml"), std::string::npos);
    }
    // ".acml" alone is a document, not a file name.
    CAcml suffix(".acml");
    // The empty file and the empty string add no line of their own.
    EXPECT_EQ(Log(), "NotFound:gone.acml\nFailed Parse:acml\n");
}

TEST_F(AcmlTest, TextFromOutsideTakesSourceOnlyAndNeverNamesAFile)
{
    Write("defs/local.acml", Doc("<voice id=\"2\"/>"));
    // The flag makes the same string a document to parse, so the existing file's voice does not
    // appear and the parse failure is logged.
    CAcml outside("local.acml", thv::kAcmlOutsideText);
    EXPECT_EQ(outside.GetFileName(), "");
    EXPECT_TRUE(outside.GetVoices().empty());

    // Compiled text is refused with a log line; source runs.
    const std::string compiled = "G0x1TGFRAAEEBAQ=";
    actiontest::ProbeAcml refused(Doc("<action id=\"1\">\n  " + compiled + "\n</action>\n<action id=\"2\">act.probe(\"src\")</action>\n"),
                  thv::kAcmlOutsideText);
    ASSERT_EQ(refused.GetActNodes().size(), 2u);
    EXPECT_TRUE(Node(refused, 0).GetSequence().empty());
    EXPECT_EQ(Node(refused, 1).GetSequence().size(), 1u);
    EXPECT_EQ(Log(), "Failed Parse:acml\nRefused Bytecode:acml(3)\n");
}

TEST_F(AcmlTest, SetupScriptsFillTheSequenceAndReportTheirFailures)
{
    actiontest::ProbeAcml acml(Doc("<action id=\"1\">act.probe(\"a\", 5, 77) act.probe(\"b\")</action>\n"
                   "<action id=\"2\">act.probe(\"c\") error(\"stop\") act.probe(\"d\")</action>\n"
                   "<action id=\"3\">act.probe(</action>\n"));
    const CActNode& first = Node(acml, 0);
    ASSERT_EQ(first.GetSequence().size(), 2u);
    // The node's id comes from its first probe, 77, and not from the id attribute, which is the
    // kind.
    EXPECT_EQ(first.GetId(), 77);
    // A script that fails midway keeps what it had appended: "c" stays and "d" is never reached.
    // The third script does not compile, so nothing of it runs.
    EXPECT_EQ(Node(acml, 1).GetSequence().size(), 1u);
    EXPECT_TRUE(Node(acml, 2).GetSequence().empty());
    const std::string log = Log();
    EXPECT_NE(log.find("Failed Setup:acml(4)\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Failed Setup:acml(5)"), std::string::npos) << log;

    // Without running the scripts the sequences stay empty.
    actiontest::ProbeAcml skipped(Doc("<action id=\"1\">act.probe(\"a\")</action>\n"), thv::kAcmlSkipSetupScripts);
    EXPECT_TRUE(Node(skipped, 0).GetSequence().empty());
}

TEST_F(AcmlTest, PickVoiceChoosesAmongTheVoices)
{
    CAcml two(Doc("<voice id=\"5\"/><voice id=\"7\"/>"));
    bool seen5 = false, seen7 = false;
    // With even odds, 64 draws would miss one of the two voices about once in 2^63 runs.
    for (int i = 0; i < 64; ++i) {
        const std::int32_t v = two.PickVoice();
        ASSERT_TRUE(v == 5 || v == 7) << v;
        seen5 |= v == 5;
        seen7 |= v == 7;
    }
    EXPECT_TRUE(seen5 && seen7);
    // A definition without voices answers -1.
    EXPECT_EQ(CAcml(Doc("")).PickVoice(), -1);
}

TEST_F(AcmlTest, ApplyClonesTheNodesAtTheBrainsTarget)
{
    actiontest::ProbeAcml acml(Doc("<action id=\"1\">act.probe(\"a\")</action>\n<action id=\"2\">act.probe(\"b\")</action>\n"));
    actiontest::Owner owner, target;
    owner.brainTarget = target.GetWorldSelf();
    // The target argument is empty, so the target seen below can only come from the owner's brain.
    acml.Apply(&owner, thv::ActionVariablesRef(), thv::WorldObjectEntry());
    const auto& running = owner.GetActionList().GetRunning();
    // Both nodes are in the running list straight after Apply, before any step.
    ASSERT_EQ(running.size(), 2u);
    EXPECT_EQ(running.front()->GetTarget().get(), static_cast<thv::CWorldObject*>(&target));
    // Compared by address: the nodes of one Apply share their variables, and separate copies with
    // equal contents would fail.
    EXPECT_EQ(running.front()->GetVariables().get(), running.back()->GetVariables().get());
    // The definition's own nodes are untouched.
    EXPECT_TRUE(Node(acml, 0).GetTarget().empty());
}

} // namespace
