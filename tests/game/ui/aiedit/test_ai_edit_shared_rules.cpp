// A mob core's program starts as its monster kind's: editing one core's rule changes that core
// only, and its saved rules come back as the rules they replaced.
#include <functional>
#include <sstream>

#include "game/data/enemy_spawn.h"
#include "game/item/mob_core.h"
#include "game/world/ai/rule_command.h"
#include "tests/game/ui/aiedit/aiedit_fixture.h"

namespace {

using namespace aiedittest;

// The XML is the form in which definitions are compared; text, when given, also receives the rules
// in the form Core reads back. A definition that writes no node gives an empty string.
std::string ExportXml(const thv::CAiml& d, std::string* text = nullptr)
{
    bren::XmlNodeRef out;
    d.WriteXml(out, text);
    std::ostringstream xml;
    if (!out.empty())
        out->Write(xml, "");
    return xml.str();
}

// All cores get the same values here, so two of them can differ only through their rules.
thv::CMobCore Core(const std::string& rules = std::string())
{
    return thv::CMobCore(1000001u, "", 1, 2, 8, "0", rules, "", "");
}

TEST_F(AiEditTest, AnEditChangesOnlyThatCoreAndComesBackAsTheRuleItReplaced)
{
    // These values have to differ from the first rule of the kind, or replacing with them would
    // change nothing and the "edit took" check would fail.
    thv::AiConditionSpec near;
    near.type = thv::COND_DISTANCE;
    near.op = thv::OP_LESS;
    near.target = thv::TARGET_ENEMY;
    near.param = "5";
    thv::AiActionSpec chase;
    chase.type = thv::RULE_CHASE;
    chase.param = "4";
    const struct {
        const char* what;
        std::function<void(thv::CAiRuleRow&, thv::CAiml&)> edit;
    } cases[] = {
        {"add a condition", [&](thv::CAiRuleRow& row, thv::CAiml&) { row.AddCondition(near); }},
        {"replace a condition", [&](thv::CAiRuleRow& row, thv::CAiml&) { row.ReplaceCondition(0, near); }},
        {"remove a condition", [&](thv::CAiRuleRow& row, thv::CAiml&) { row.RemoveCondition(0); }},
        {"add an action",
         [&](thv::CAiRuleRow& row, thv::CAiml& d) { row.AddAction(thv::SchemeCommandRef(new thv::CRuleCommand(chase, d))); }},
        {"replace an action",
         [&](thv::CAiRuleRow& row, thv::CAiml& d) {
             row.ReplaceAction(0, thv::SchemeCommandRef(new thv::CRuleCommand(chase, d)));
         }},
        // The editor offers to remove an action only while there is another.
        {"remove an action",
         [&](thv::CAiRuleRow& row, thv::CAiml& d) {
             // Adding first keeps the rule from running out of actions; removing index 0 then
             // drops the original first action and leaves the added chase.
             row.AddAction(thv::SchemeCommandRef(new thv::CRuleCommand(chase, d)));
             row.RemoveAction(0);
         }},
        {"set the target", [&](thv::CAiRuleRow& row, thv::CAiml&) { row.SetTarget(thv::TARGET_PARTNER); }},
    };
    for (const auto& c : cases) {
        // A new core for each case, so edits don't pile up and each starts from the kind's rules.
        thv::CMobCore core = Core();
        const thv::AimlRef ai = core.GetAiDefinition();
        const thv::AimlRef kind = thv::FindMobAiDefinition(core.GetMobCoreRecord().GetEnemy());
        ASSERT_FALSE(kind.empty());
        const std::string kindBefore = ExportXml(*kind);
        // Without this equal start, the later difference would not prove that the edit caused it.
        ASSERT_EQ(ExportXml(*ai), kindBefore) << c.what;
        // Has to come before Row, which looks the row up in the window opened here.
        OpenOn(ai);
        c.edit(Row(0), *ai);
        const std::string edited = ExportXml(*ai);
        EXPECT_NE(edited, kindBefore) << c.what << ": the edit took";
        EXPECT_EQ(ExportXml(*kind), kindBefore) << c.what << ": the kind's rule is shared, not edited";
        EXPECT_EQ(ExportXml(*Core().GetAiDefinition()), kindBefore) << c.what << ": another core of the kind";
        // Saved and read back: the edited rule in place of the kind's, and the next export is
        // what was read.
        std::string text;
        // Only the text is wanted here; the returned XML is already held in edited.
        ExportXml(*ai, &text);
        const thv::AimlRef back = Core(text).GetAiDefinition();
        // A saved rule put beside the kind's rule instead of in its place would make this count
        // one higher.
        EXPECT_EQ(back->RuleCount(), ai->RuleCount()) << c.what;
        EXPECT_EQ(back->GetRule(0)->GetConditionCount(), ai->GetRule(0)->GetConditionCount()) << c.what;
        EXPECT_EQ(ExportXml(*back), edited) << c.what;
        EXPECT_EQ(ExportXml(*kind), kindBefore) << c.what;
        // The fixture's member outlives the loop body, so the window is let go here, while the
        // core and definition it was opened on still exist.
        made.release();
    }
    // Looked at once after the loop, so an Import line from any of the cases fails the test.
    EXPECT_EQ(fx->Log().find("Import"), std::string::npos) << fx->Log();
}

} // namespace
