// The .aiml document: elements and attributes, inheritance through "src", the failures, and the
// rules-only reading of text from saves and items.
#include <cfloat>

#include "framework/core/exception.h"
#include "tests/game/world/ai/ai_fixture.h"
#include "tests/game/world/ai/stub_library.h"

using aitest::Doc;
using thv::CAiml;

namespace {

// Adds nothing to the shared fixture; deriving from it gives these tests a suite of their own.
class AimlFormat : public aitest::AiTest {};

// Returns the keys of the scheme groups in iteration order. Schemes that share an index show up as
// one entry, so a test that cares how many there are must also check the size of the group.
std::vector<std::int32_t> GroupIndexes(const CAiml& d)
{
    std::vector<std::int32_t> out;
    for (const auto& g : d.GetSchemeGroups())
        out.push_back(g.first);
    return out;
}

TEST_F(AimlFormat, SchemeIndexesFollowTheHighestOrStartAtZero)
{
    CAiml d;
    // The third scheme has no index and takes 8, one above the 7 before it. The last index is
    // written in hexadecimal and reads as 16.
    ASSERT_TRUE(d.Load(Doc("<aiml><scheme index='3'/><scheme index='7' rate='2'/><scheme/><scheme index='0x10'/></aiml>")));
    EXPECT_EQ(GroupIndexes(d), (std::vector<std::int32_t>{3, 7, 8, 16}));
    EXPECT_EQ(d.GetSchemeGroups().at(7).front()->GetRate(), 2);
    // A scheme without a rate gets 1.
    EXPECT_EQ(d.GetSchemeGroups().at(8).front()->GetRate(), 1);
    CAiml empty;
    // With no index given before it, the first scheme starts at 0. The explicit 0 then joins it,
    // which gives one key holding two schemes.
    ASSERT_TRUE(empty.Load(Doc("<aiml><scheme/><scheme index='0'/></aiml>")));
    EXPECT_EQ(GroupIndexes(empty), (std::vector<std::int32_t>{0}));
    EXPECT_EQ(empty.GetSchemeGroups().at(0).size(), 2u) << "schemes of one index keep document order";
}

TEST_F(AimlFormat, AnAliasBeforeItsActionHoldsAnEmptyHandleUnderBothKeys)
{
    CAiml d;
    // An alias is resolved at the moment it is read. The first one comes before 'a' exists, so 'b'
    // keeps an empty handle even after the real action arrives; the second pair is in the working
    // order.
    ASSERT_TRUE(d.Load(Doc("<aiml><action alias='a' key='b'/><action key='a' method='stand'/>"
                           "<action key='c' method='walk'/><action alias='c' key='d'/></aiml>")));
    // FindAction also answers an unknown key with an empty handle, so only the count shows that
    // 'b' was really stored.
    ASSERT_EQ(d.GetActions().count("b"), 1u);
    EXPECT_TRUE(d.FindAction("b").empty());
    EXPECT_EQ(d.FindAction("a")->GetMotion(), "stand");
    // Comparing pointers shows that the alias refers to the same action object, not to an equal
    // copy.
    EXPECT_EQ(d.FindAction("d").get(), d.FindAction("c").get());
    EXPECT_TRUE(d.FindAction("missing").empty());
}

TEST_F(AimlFormat, ActionAttributes)
{
    CAiml d;
    // Each key is a separate case, so one document covers explicit, empty, unknown and absent
    // attributes side by side.
    ASSERT_TRUE(d.Load(Doc("<aiml>"
                           "<action key='m' method='cast' trait='magic|raise'/>"
                           "<action key='e' method='hit' trait=''/>"
                           "<action key='c' method='hit' charge='-3'/>"
                           "<action key='x' method='hit' trait='bogus'/>"
                           "<action key='r' method='ra2'/>"
                           "<action key='w' method='wa'/>"
                           "<action key='p' method='swing' name='Swing' range='3.5' angle='90' neutral='stand' "
                           "inheritance='yes'/>"
                           "<action key='d0' method='walk'/><action key='d1' method='walk' dir='chase'/>"
                           "<action key='d2' method='walk' dir='sideways'/><action key='d3' method='walk' dir=''/>"
                           "</aiml>")));
    // Two words joined by '|' combine into one value: 18 is 16 + 2.
    EXPECT_EQ(d.FindAction("m")->GetTraits(), 18u);
    // An empty trait falls back to 1, while the unknown word of 'x' below gives 0. The two must
    // not be treated alike.
    EXPECT_EQ(d.FindAction("e")->GetTraits(), 1u);
    // The sign of the charge is dropped. Having a charge also adds 2 to the default trait of 1,
    // which makes the 3 on the next line.
    EXPECT_EQ(d.FindAction("c")->GetCharge(), 3);
    EXPECT_EQ(d.FindAction("c")->GetTraits(), 3u);
    EXPECT_EQ(d.FindAction("x")->GetTraits(), 0u);
    // A method such as 'ra2' supplies its own defaults: a name built from it, a range of 2 and an
    // angle of 0.7853982, which is 45 degrees in radians. The motion keeps the text as written.
    const thv::AimlActionRef r = d.FindAction("r");
    EXPECT_EQ(r->GetName(), "atkr-2");
    EXPECT_EQ(r->GetMotion(), "ra2");
    EXPECT_EQ(r->GetRange(), 2.0f);
    EXPECT_EQ(r->GetAngle(), 0.7853982f);
    EXPECT_EQ(r->GetDir(), 128);
    EXPECT_EQ(d.FindAction("w")->GetName(), "atkw");
    const thv::AimlActionRef p = d.FindAction("p");
    EXPECT_EQ(p->GetName(), "Swing");
    EXPECT_EQ(p->GetRange(), 3.5f);
    // Angles are written in degrees and stored in radians, so 90 becomes about 1.5708.
    EXPECT_FLOAT_EQ(p->GetAngle(), 90.0f * 0.017453292f);
    EXPECT_EQ(p->GetNeutral(), "stand");
    EXPECT_TRUE(p->GetInheritance());
    // A plain motion without a range gets the largest float, so no distance exceeds it. The
    // default angle of -100 is stored as it stands, without the conversion that written angles go
    // through.
    EXPECT_EQ(d.FindAction("d0")->GetRange(), FLT_MAX);
    EXPECT_EQ(d.FindAction("d0")->GetAngle(), -100.0f);
    EXPECT_EQ(d.FindAction("d0")->GetDir(), 128);
    // A known word gives its own value and an unknown one 0, which differs from the 128 of an
    // absent attribute.
    EXPECT_EQ(d.FindAction("d1")->GetDir(), 1);
    EXPECT_EQ(d.FindAction("d2")->GetDir(), 0);
    EXPECT_EQ(d.FindAction("d3")->GetDir(), 128) << "an empty dir counts as absent";
    // Identity belongs to the action and not to its motion: both of these play 'walk'.
    EXPECT_NE(d.FindAction("d0")->GetIdentity(), d.FindAction("d1")->GetIdentity());
}

TEST_F(AimlFormat, ChargeFrames)
{
    CAiml d;
    ASSERT_TRUE(d.Load(Doc("<aiml><action key='a' method='x'/><action key='b' method='x' charge='1'/>"
                           "<action key='c' method='x' charge='3'/><action key='d' method='x' charge='9'/></aiml>")));
    // The four results fit ten frames for each charge past the first, with a ceiling of 50: charge
    // 3 gives 2 x 10 = 20, while charge 9 would give 80 and stops at 50.
    EXPECT_EQ(d.FindAction("a")->GetChargeFrames(), 0);
    EXPECT_EQ(d.FindAction("b")->GetChargeFrames(), 0);
    EXPECT_EQ(d.FindAction("c")->GetChargeFrames(), 20);
    EXPECT_EQ(d.FindAction("d")->GetChargeFrames(), 50);
}

TEST_F(AimlFormat, DirFixModesKeepTheirLowFourBits)
{
    CAiml d;
    ASSERT_TRUE(d.Load(Doc("<aiml><dirfix type='look' limit='90' rate='0.5'/><dirfix type='chase' limit='10' rate='1'/>"
                           "<dirfix type='lerp' limit='45' rate='0.25'/><dirfix type='other' limit='30' rate='2'/>"
                           "</aiml>")));
    // Entries are kept one per mode, and the mode is only the low four bits of the type. 'look',
    // 'lerp' and the unknown word all come down to 0 (for instance 128 & 15 = 0), so each replaces
    // the one before and the last, with limit 30 and rate 2, remains. 'chase' keeps its own entry
    // as 1.
    ASSERT_EQ(d.GetDirFixes().size(), 2u);
    EXPECT_EQ(d.GetDirFixes()[0].mode, 0);
    EXPECT_FLOAT_EQ(d.GetDirFixes()[0].limit, 30.0f * 0.017453292f);
    EXPECT_EQ(d.GetDirFixes()[0].rate, 2.0f);
    EXPECT_EQ(d.GetDirFixes()[1].mode, 1);
}

TEST_F(AimlFormat, RethinkableWordsAndVariables)
{
    CAiml d;
    // 'run' stands after the variable element, so it is found only if normal parsing goes on once
    // the variables have been read.
    ASSERT_TRUE(d.Load(Doc("<aiml><rethinkable name='stand'/><rethinkable name='walk'/>"
                           "<variable><var name='n' type='int' value='4'/></variable><rethinkable name='run'/></aiml>")));
    EXPECT_TRUE(d.IsRethinkable("stand"));
    EXPECT_TRUE(d.IsRethinkable("run")) << "the variable element gives the parse back";
    EXPECT_FALSE(d.IsRethinkable("Stand"));
    EXPECT_EQ(d.GetVariable("n").ToText(), "4");
    // An unknown variable reads as nil instead of throwing.
    EXPECT_EQ(d.GetVariable("none").GetType(), bren::TYPE_NIL);
}

TEST_F(AimlFormat, DoTablesWeighTheirRowsAndDropRateZero)
{
    CAiml d;
    ASSERT_TRUE(d.Load(Doc("<aiml><scheme><if type='distance' op='worst' target='self'/>"
                           "<dotable><do type='lost' rate='2'/><do type='lost' rate='0'/><do type='chase' param='3'/>"
                           "</dotable></scheme></aiml>")));
    const thv::AiSchemeRef s = d.GetSchemeGroups().at(0).front();
    ASSERT_FALSE(s->GetDoTable().empty());
    // The row with rate 0 is dropped, which leaves two. A row without a rate weighs 100, unlike a
    // scheme, whose default is 1, so the total is 2 + 100 = 102.
    EXPECT_EQ(s->GetDoTable()->lists.size(), 2u);
    EXPECT_EQ(s->GetDoTable()->weights.Total(), 102u);
    // Rows of a do table stay in the table and are not added to the scheme's own command list.
    EXPECT_TRUE(s->GetCommands().empty());
    EXPECT_EQ(s->GetConditionCount(), 1);
}

TEST_F(AimlFormat, ScriptsOfIfAndDoBecomeTheSchemesScripts)
{
    aitest::StubLibrary stub;
    CAiml d;
    ASSERT_TRUE(d.Load(Doc("<aiml><scheme><if>ai.always()</if><do>ai.mark('a') ai.mark('b')</do>"
                           "<do rate='0'>ai.mark('never')</do></scheme>"
                           "<scheme><if>ai.always()</if><do rate='3'>ai.mark('x')</do><do rate='1'>ai.mark('y')</do>"
                           "</scheme></aiml>")));
    // Load only stores the script texts. This link step runs them and turns their calls into
    // conditions and do table rows.
    d.SetupMoveMotions();
    const thv::AiSchemeRef first = d.GetSchemeGroups().at(0).front();
    EXPECT_EQ(first->GetConditionCount(), 1);
    ASSERT_FALSE(first->GetDoTable().empty());
    ASSERT_EQ(first->GetDoTable()->lists.size(), 1u);
    // All calls of one do script form a single row, in call order. The script with rate 0 leaves
    // no row at all.
    EXPECT_EQ(aitest::Labels(*first->GetDoTable()->lists[0]), "a,b");
    const thv::AiSchemeRef second = d.GetSchemeGroups().at(1).front();
    ASSERT_EQ(second->GetDoTable()->lists.size(), 2u);
    EXPECT_EQ(second->GetDoTable()->weights.Total(), 4u);
    EXPECT_FALSE(first->HasScripts());
    d.SetupMoveMotions();
    EXPECT_EQ(first->GetConditionCount(), 1) << "a second link builds nothing again";
}

TEST_F(AimlFormat, ATemplateIsNotLinkedAndADefinitionNamingItInSrcIs)
{
    aitest::StubLibrary stub;
    // Files are written under "tables/" but named without it, both in src and in the constructor.
    Write("tables/base.aiml", "<aiml template='true'><action key='stay' method='stand'/><action key='hit' method='wa1'/>"
                              "<action key='move_slow' method='walk'/><rethinkable name='stand'/>"
                              "<dirfix type='chase' limit='10' rate='1'/>"
                              "<scheme index='0'><if>ai.always()</if><do>ai.mark('base')</do></scheme></aiml>");
    Write("tables/child.aiml", "<aiml src='base.aiml'><action key='hit' method='swing'/>"
                               "<dirfix type='chase' limit='20' rate='2'/><scheme index='0' rate='5'/></aiml>");
    // Constructing from a file name loads the document and also links it, unless it is a template.
    // The base therefore has no slow move although it defines 'move_slow', and its scheme still
    // holds unrun scripts.
    const thv::AimlRef base(new CAiml("base.aiml"));
    EXPECT_TRUE(base->IsTemplate());
    EXPECT_TRUE(base->GetSlowMove().empty());
    EXPECT_TRUE(base->GetSchemeGroups().at(0).front()->HasScripts());
    const thv::AimlRef child(new CAiml("child.aiml"));
    EXPECT_FALSE(child->IsTemplate());
    EXPECT_EQ(child->FindAction("hit")->GetMotion(), "swing") << "the document replaces inherited keys";
    EXPECT_EQ(child->FindAction("stay")->GetMotion(), "stand");
    EXPECT_FALSE(child->GetSlowMove().empty());
    EXPECT_TRUE(child->IsRethinkable("stand"));
    // Both documents give a 'chase' entry. The child's replaces the inherited one because they
    // share a mode, so one entry with limit 20 is left.
    ASSERT_EQ(child->GetDirFixes().size(), 1u);
    EXPECT_FLOAT_EQ(child->GetDirFixes()[0].limit, 20.0f * 0.017453292f);
    const thv::SchemeList& group = child->GetSchemeGroups().at(0);
    ASSERT_EQ(group.size(), 2u) << "own schemes follow the inherited ones";
    EXPECT_EQ(group.back()->GetRate(), 5);
    EXPECT_FALSE(group.front()->HasScripts()) << "the copied template scheme was built by the child's link";
    EXPECT_EQ(aitest::Labels(*group.front()->GetDoTable()->lists[0]), "base");
    EXPECT_EQ(Log(), "");
}

TEST_F(AimlFormat, MissingAttributesThrowNotFoundWithTheLine)
{
    // Each message holds the missing attribute and the line of its element. A limit of 'x' is
    // reported like an absent one, since a value that is not a number counts as not found.
    struct Case {
        const char* body;
        const char* message;
    } cases[] = {
        {"<aiml>\n<scheme/>\n<if type='distance'/></aiml>", "NotFound:op(4)"},
        {"<aiml>\n<dirfix limit='1' rate='1'/></aiml>", "NotFound:type(3)"},
        {"<aiml>\n<dirfix type='chase' limit='x' rate='1'/></aiml>", "NotFound:limit(3)"},
        {"<aiml>\n\n<action method='x'/></aiml>", "NotFound:key(4)"},
        {"<aiml>\n<action key='a'/></aiml>", "NotFound:method(3)"},
        {"<aiml>\n<rethinkable/></aiml>", "NotFound:name(3)"},
    };
    // Line numbers count the declaration line Doc puts first.
    for (const Case& c : cases) {
        CAiml d;
        try {
            d.Load(Doc(c.body));
            ADD_FAILURE() << c.body;
        } catch (const bren::Common::CException& e) {
            // Only a part of the text is compared, so the exception may say more than the message.
            EXPECT_NE(e.Text().find(c.message), std::string::npos) << e.Text();
        }
    }
    // A missing attribute leaves Load as an exception and is not logged as a parse failure, unlike
    // the broken markup in FailedLoads, which makes Load return false.
    EXPECT_EQ(Log().find("Failed Parse:"), std::string::npos);
}

TEST_F(AimlFormat, ConditionsAndRulesBeforeAnySchemeThrowNull)
{
    // Typed conditions and rules are added to the last scheme read, and without one they throw.
    // The text forms tested below are skipped in the same position.
    for (const char* body : {"<aiml><if type='rate' op='and'/></aiml>", "<aiml><do type='lost'/></aiml>",
                             "<aiml><dotable><do type='lost'/></dotable></aiml>"}) {
        CAiml d;
        EXPECT_THROW(d.Load(Doc(body)), bren::Common::CNullPointerException) << body;
    }
    CAiml text;
    EXPECT_TRUE(text.Load(Doc("<aiml><if>x</if><do>y</do></aiml>"))) << "text without a scheme is ignored";
}

TEST_F(AimlFormat, FailedLoads)
{
    Write("tables/empty.aiml", "");
    Write("tables/broken.aiml", "<aiml><scheme index='4'/><action");
    CAiml d;
    EXPECT_FALSE(d.Load("nowhere.aiml"));
    EXPECT_EQ(Log(), "") << "a missing file is silent";
    EXPECT_FALSE(d.Load("empty.aiml"));
    // Load accepts a file name or the document text itself. Words that are neither fail as a read
    // and are logged with the text that was passed.
    EXPECT_FALSE(d.Load("plain words"));
    EXPECT_FALSE(d.Load(""));
    EXPECT_FALSE(d.Load("broken.aiml"));
    EXPECT_EQ(Log(), "Failed Read:empty.aiml\nFailed Read:plain words\nFailed Read:\nFailed Parse:broken.aiml\n");
    // A failed load is not rolled back: the scheme read before the cut-off action is still in the
    // document, so a false result does not mean that nothing changed.
    EXPECT_EQ(GroupIndexes(d), (std::vector<std::int32_t>{4})) << "what came before the error stays";
}

TEST_F(AimlFormat, ASrcChainBackToADefinitionBeingLoadedStops)
{
    Write("tables/a.aiml", "<aiml src='b.aiml'><action key='a' method='x'/></aiml>");
    Write("tables/b.aiml", "<aiml src='a.aiml'><action key='b' method='y'/></aiml>");
    Write("tables/self.aiml", "<aiml src='self.aiml'><action key='s' method='z'/></aiml>");
    // Loading 'a' loads 'b', whose src names 'a' again. That inner load is refused because 'a' is
    // still being read, 'b' goes on with its own action, and 'a' then inherits from it.
    const thv::AimlRef a(new CAiml("a.aiml"));
    EXPECT_FALSE(a->FindAction("a").empty());
    EXPECT_FALSE(a->FindAction("b").empty());
    const thv::AimlRef self(new CAiml("self.aiml"));
    EXPECT_FALSE(self->FindAction("s").empty());
    // Each chain is refused once, at the point where it returns to a file already being loaded.
    EXPECT_EQ(Log(), "Failed Load:a.aiml\nFailed Load:self.aiml\n");
}

TEST_F(AimlFormat, RulesOnlyReadsTypedRulesAndIgnoresScriptsAndSrc)
{
    aitest::StubLibrary stub;
    Write("tables/other.aiml", "<aiml><action key='o' method='x'/></aiml>");
    CAiml d;
    // The second argument of Load selects the rules-only reading. The document offers every kind
    // of element so that the checks below can tell what is kept and what is passed over.
    ASSERT_TRUE(d.Load(Doc("<aiml src='other.aiml' template='true'><action key='k' method='x'/>"
                           "<rethinkable name='stand'/><dirfix type='chase' limit='1' rate='1'/>"
                           "<variable><var name='v' type='int' value='1'/></variable>"
                           "<scheme index='2'><if type='rate' op='and' param='50'/><if>ai.mark('script')</if>"
                           "<do type='chase' param='3,los'/><do>ai.mark('row')</do>"
                           "<dotable><do type='lost'/></dotable></scheme></aiml>"),
                       true));
    // Neither the document's own 'k' nor 'o' from the src file has arrived.
    EXPECT_TRUE(d.GetActions().empty());
    EXPECT_FALSE(d.IsTemplate());
    EXPECT_FALSE(d.IsRethinkable("stand"));
    EXPECT_TRUE(d.GetDirFixes().empty());
    EXPECT_EQ(d.GetVariable("v").GetType(), bren::TYPE_NIL);
    const thv::AiSchemeRef s = d.GetSchemeGroups().at(2).front();
    // Only the typed condition and the typed rule are counted; the script forms beside them were
    // dropped during the load, not kept for later.
    EXPECT_EQ(s->GetConditionCount(), 1);
    EXPECT_EQ(s->GetCommandCount(), 1);
    EXPECT_FALSE(s->HasScripts());
    ASSERT_FALSE(s->GetDoTable().empty());
    d.SetupMoveMotions();
    EXPECT_EQ(s->GetCommandCount(), 1) << "no script ran";
}

TEST_F(AimlFormat, ADocumentLoadedOnTopKeepsAddingToTheLastScheme)
{
    CAiml d;
    ASSERT_TRUE(d.Load(Doc("<aiml><scheme index='1'/></aiml>")));
    // Load does not reset the document. The condition here comes before any scheme of its own
    // text, but the scheme of the first load is still the last one, so the condition goes there
    // instead of throwing.
    ASSERT_TRUE(d.Load(Doc("<aiml><if type='steped' op='and' param='1'/><scheme index='1'/></aiml>")));
    const thv::SchemeList& group = d.GetSchemeGroups().at(1);
    ASSERT_EQ(group.size(), 2u);
    EXPECT_EQ(group.front()->GetConditionCount(), 1);
}

TEST_F(AimlFormat, ACopySharesActionsAndSchemesButNotItsMaps)
{
    CAiml d;
    ASSERT_TRUE(d.Load(Doc("<aiml><action key='a' method='x'/><scheme index='0'/></aiml>")));
    // The copy takes over the handles, not the objects behind them. New keys and groups go only
    // into the copy's maps, while the actions and schemes already present are the same objects in
    // both.
    CAiml copy(d);
    ASSERT_TRUE(copy.Load(Doc("<aiml><action key='b' method='y'/><scheme index='1'/></aiml>")));
    EXPECT_EQ(copy.FindAction("a").get(), d.FindAction("a").get());
    EXPECT_TRUE(d.FindAction("b").empty());
    EXPECT_EQ(d.GetSchemeGroups().size(), 1u);
    EXPECT_EQ(copy.GetSchemeGroups().at(0).front().get(), d.GetSchemeGroups().at(0).front().get());
}

} // namespace
