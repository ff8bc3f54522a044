/*
 * Drives action nodes parsed from XML through an owner's action list, one Update per frame. A
 * definition's nodes are cloned into the list; a plain node runs its own sequence of sub-actions,
 * while an area node looks through the owner's scene and gives clones of its child to the targets
 * it accepts. Probe sub-actions write their calls to one shared journal, so the tests read both
 * order and timing from it. An area test has to set the owner's scene before it runs frames.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "game/world/action/acml.h"
#include "tests/game/world/action/action_fixture.h"

namespace {

using actiontest::Journal;
using actiontest::Owner;
using actiontest::ProbeJournal;
using thv::CAcml;
using thv::CActNode;

std::string Doc(const std::string& body) { return "<?xml version=\"1.0\"?>\n<acml name=\"t\">\n" + body + "</acml>\n"; }

class ActNodeTest : public actiontest::ActionTest {
protected:
    // Applies the definition to the owner with a variable table of its own.
    void Apply(const CAcml& acml, thv::ActionVariablesRef vars = thv::ActionVariablesRef())
    {
        // Creates a table when the caller brings none. A test that changes a signal later passes
        // its own table and keeps the reference to it.
        if (vars.empty())
            vars.reset(new thv::CActionVariables());
        owner.GetActionList().AddClones(acml.GetActNodes(), {}, vars, {});
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            owner.GetActionList().Update();
    }
    // Gives the node at position i of the running list, in the order of adding. The index must be
    // below the list's size, and the entry must really be a CActNode, since the cast is unchecked.
    CActNode* Running(std::size_t i = 0)
    {
        auto it = owner.GetActionList().GetRunning().begin();
        std::advance(it, i);
        return static_cast<CActNode*>(it->get());
    }

    // The first number is the side, which decides partner or enemy, and the second is the level,
    // which the odds and the level limit compare.
    Owner owner{1, 10};
};

TEST_F(ActNodeTest, ADelayOfThreeStartsTheSequenceInTheFourthFrame)
{
    actiontest::ProbeAcml acml(Doc("<action id=\"1\" delay=\"3\">act.probe(\"p\", 2)</action>\n"));
    Apply(acml);
    // Frames 1 to 3 only use up the delay; frame 4 both starts the probe and gives it its first
    // step.
    Frames(3);
    EXPECT_TRUE(ProbeJournal().empty());
    Frames(1);
    EXPECT_EQ(ProbeJournal(), (Journal{"p Start", "p Step@"}));
    // The probe has a life of 2. Frame 5 is its second step, and frame 6 ends it, which leaves the
    // node dead but still listed until frame 7 erases it.
    Frames(2);
    EXPECT_EQ(ProbeJournal(), (Journal{"p Start", "p Step@", "p Step@", "p End"}));
    EXPECT_FALSE(Running()->IsAlive());
    Frames(1);
    EXPECT_TRUE(owner.GetActionList().GetRunning().empty());
}

TEST_F(ActNodeTest, AFalseOrMissingSignalEndsAPlainNodeAndKeepsAnAreaNodeWaiting)
{
    actiontest::ProbeAcml plain(Doc("<action id=\"1\" signal=\"go\">act.probe(\"p\")</action>\n"));
    // Here -1 stands for a variable that is missing from the table and 0 for one that is present
    // but false. Both must end the node before its probe starts.
    for (int value : {-1, 0}) {
        SCOPED_TRACE(value);
        thv::ActionVariablesRef vars(new thv::CActionVariables());
        if (value >= 0)
            (*vars)["go"].SetBool(value != 0);
        Apply(plain, vars);
        Frames(1);
        EXPECT_FALSE(Running()->IsAlive());
        Frames(1);
        EXPECT_TRUE(owner.GetActionList().GetRunning().empty());
        EXPECT_TRUE(ProbeJournal().empty());
    }
    thv::ActionVariablesRef vars(new thv::CActionVariables());
    (*vars)["go"].SetInt(0x100); // the low byte is 0
    // 0x100 is 256, which is not zero as an integer, yet the node dies as it does for false.
    Apply(plain, vars);
    Frames(1);
    EXPECT_FALSE(Running()->IsAlive());
    // Erases the dead node, so the next one starts from an empty list.
    Frames(1);
    (*vars)["go"].SetString("yes");
    // The string "yes" counts as a signal that holds, so the sequence starts in the first frame.
    Apply(plain, vars);
    Frames(1);
    EXPECT_EQ(ProbeJournal(), (Journal{"p Start", "p Step@"}));

    // An area node keeps asking, with its time untouched, until the signal holds.
    Owner enemy(2, 1);
    std::vector<thv::CCharacter*> scene{&owner, &enemy};
    owner.scene = &scene;
    actiontest::ProbeAcml area(Doc("<action id=\"2\" signal=\"now\" target=\"enemy\" time=\"5\" area=\"3\">"
                   "<action>act.probe(\"chill\")</action>\n</action>\n"));
    thv::ActionVariablesRef areaVars(new thv::CActionVariables());
    Apply(area, areaVars);
    // Index 0 is still the plain node that the string signal let run, so the area node is at index
    // 1.
    CActNode* node = Running(1);
    Frames(4);
    EXPECT_TRUE(node->IsAlive());
    EXPECT_EQ(node->GetTime(), 5);
    EXPECT_TRUE(enemy.GetActionList().GetRunning().empty());
    (*areaVars)["now"].SetBool(true);
    // The first frame with the signal set serves the enemy and takes the first unit off the time,
    // from 5 to 4.
    Frames(1);
    EXPECT_EQ(node->GetTime(), 4);
    EXPECT_EQ(enemy.GetActionList().GetRunning().size(), 1u);
}

// One timing setup for an area node, with the number of frames it stays alive and the number of
// child clones a target in reach receives meanwhile.
struct AreaCase {
    const char* name;
    const char* attributes;
    int frames;
    int served;
};

TEST_F(ActNodeTest, AnAreaServesForItsTimeAndOncePerCycle)
{
    // A cycle serves in its first frame. With a cycle of 30 and a time of 70 that is frames 1, 31
    // and 61, so 3 clones; a time of 31 just reaches frame 31, so 2. Without a cycle the target is
    // served once.
    const AreaCase cases[] = {
        {"time 10", "time=\"10\"", 10, 1},
        {"cycle 30", "time=\"70\" cycle=\"30\"", 70, 3},
        {"cycle 30, time 31", "time=\"31\" cycle=\"30\"", 31, 2},
    };
    for (const AreaCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The area is 3 wide from the caster at the origin: near at distance 2 is inside and far
        // at 4 is outside. The friendly one at distance 1 is in reach but on the caster's side, so
        // only the filter keeps it out.
        Owner caster(1, 10), near(2, 1), far(2, 1), friendly(1, 1);
        near.Place(D3DXVECTOR3(2, 0, 0), D3DXVECTOR3(0, 0, 1));
        far.Place(D3DXVECTOR3(4, 0, 0), D3DXVECTOR3(0, 0, 1));
        friendly.Place(D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(0, 0, 1));
        std::vector<thv::CCharacter*> scene{&caster, &near, &far, &friendly};
        caster.scene = &scene;
        actiontest::ProbeAcml acml(Doc(std::string("<action id=\"2\" ref=\"-2\" target=\"enemy\" area=\"3\" ") + c.attributes +
                       "><action>act.probe(\"chill\")</action>\n</action>\n"));
        caster.GetActionList().AddClones(acml.GetActNodes(), {}, {}, {});
        auto* node = static_cast<CActNode*>(caster.GetActionList().GetRunning().front().get());
        int frames = 0;
        // The limit of 200 frames makes a node that does not die fail the count below instead of
        // hanging the test.
        while (node->IsAlive() && frames < 200) {
            caster.GetActionList().Update();
            ++frames;
        }
        EXPECT_EQ(frames, c.frames);
        // The child has no id, so a later clone does not displace an earlier one, and near's own
        // list is not updated here. Its size is therefore the number of times it was served.
        EXPECT_EQ(near.GetActionList().GetRunning().size(), std::size_t(c.served));
        EXPECT_TRUE(far.GetActionList().GetRunning().empty());
        EXPECT_TRUE(friendly.GetActionList().GetRunning().empty());
        // The dead area node may still be listed, so one entry is allowed; a second would mean the
        // caster had served itself.
        EXPECT_TRUE(caster.GetActionList().GetRunning().size() <= 1u);

        // Every clone comes from the caster, placed at the area's centre.
        const thv::ActionRef& clone = near.GetActionList().GetRunning().front();
        EXPECT_EQ(clone->GetSource().get(), &caster);
        EXPECT_EQ(clone->GetPosition(), D3DXVECTOR3(0, 0, 0));
    }
}

TEST_F(ActNodeTest, TargetFilters)
{
    // a and b share side 1 and c is on side 2, so a against a, b and c covers the source itself, a
    // partner and an enemy.
    Owner a(1, 1), b(1, 1), c(2, 1);
    const struct {
        const char* text;
        thv::ActTargetFilter filter;
        bool self, partner, enemy;
    } cases[] = {
        {"self", thv::ActTargetFilter::Self, true, false, false},
        {"partner", thv::ActTargetFilter::Partner, true, true, false},
        {"enemy", thv::ActTargetFilter::Enemy, false, false, true},
        {"all", thv::ActTargetFilter::All, true, true, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        EXPECT_EQ(thv::ActTargetFilterFromText(k.text), k.filter);
        EXPECT_EQ(thv::PassesTargetFilter(k.filter, a, a), k.self);
        EXPECT_EQ(thv::PassesTargetFilter(k.filter, a, b), k.partner);
        EXPECT_EQ(thv::PassesTargetFilter(k.filter, a, c), k.enemy);
    }
    // Matching is case-sensitive, and a text that matches no filter name gives None instead of a
    // default target group.
    EXPECT_EQ(thv::ActTargetFilterFromText("Enemy"), thv::ActTargetFilter::None);
    EXPECT_EQ(thv::ActTargetFilterFromText(""), thv::ActTargetFilter::None);
}

TEST_F(ActNodeTest, TheChanceFallsATenthPerLevelAboveTheSource)
{
    // Each level the target has above the source takes a tenth off the odds: 0.5 at 10 against 15
    // gives 0.5 * (1 - 0.5) = 0.25. Ten levels above gives 0, and thirty above stays at 0 instead
    // of going negative. A lower target gives no bonus. In the last row 300 counts as 300 - 256 =
    // 44, one below 45, hence 0.9.
    const struct {
        float odds;
        std::int32_t source, target;
        float chance;
    } cases[] = {
        {0.5f, 10, 15, 0.25f}, {0.5f, 10, 10, 0.5f}, {0.5f, 10, 3, 0.5f}, {1.0f, 10, 20, 0.0f},
        {1.0f, 10, 40, 0.0f},  {1.0f, 300, 45, 0.9f}, // the source's level counts in its low 8 bits
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(thv::ActNodeChance(c.odds, c.source, c.target), c.chance) << c.source << " " << c.target;
}

TEST_F(ActNodeTest, AcceptsTargetTestsTheLevelLimitThenDrawsTheOdds)
{
    CAcml acml(Doc("<action id=\"1\" target=\"enemy\" time=\"1\" area=\"1\">"
                   "<action odds=\"0.5\">\n</action>\n</action>\n"
                   "<action id=\"2\" target=\"enemy\" time=\"1\" area=\"1\">"
                   "<action lvlimit=\"0\">\n</action>\n</action>\n"));
    // The first definition's child carries only odds and the second's only a level limit, so the
    // two checks are tested apart.
    auto it = acml.GetActNodes().begin();
    const CActNode& odds = static_cast<const CActNode&>(**it);
    const CActNode& limit = static_cast<const CActNode&>(**++it);
    Owner source(1, 10), above(2, 15), level(2, 10), higher(2, 11);

    std::unique_ptr<thv::CAction> child(odds.GetChild()->Clone());
    EXPECT_FALSE(child->AcceptsTarget(&above)); // no source
    child->SetSource(source.GetCharacterSelf());
    // The game's shared generator and a local twin get the same seed, so the twin foretells each
    // draw. This works only while AcceptsTarget takes exactly one number per call; an extra or
    // missing draw would shift the sequences against each other.
    bren::SeedRandom(99);
    bren::CMersenneTwister copy(99);
    for (int i = 0; i < 16; ++i) {
        // The factor is one over 2 to the 32nd, which scales a 32-bit draw to the range from 0 to
        // 1. The threshold is the odds of 0.5 halved for a target five levels up, at 15 against
        // 10.
        const bool expected = static_cast<float>(copy.Next()) * (1.0f / 4294967296.0f) < 0.25f;
        EXPECT_EQ(child->AcceptsTarget(&above), expected) << i;
    }

    // A limit of 0 allows no level above the source: with the source at 10, a target at 10 passes
    // and one at 11 is refused.
    std::unique_ptr<thv::CAction> limited(limit.GetChild()->Clone());
    limited->SetSource(source.GetCharacterSelf());
    EXPECT_TRUE(limited->AcceptsTarget(&level));
    EXPECT_FALSE(limited->AcceptsTarget(&higher));
}

TEST_F(ActNodeTest, ARejectedTargetShowsEffect2215AndIsStillRecorded)
{
    Owner higher(2, 11);
    std::vector<thv::CCharacter*> scene{&owner, &higher};
    owner.scene = &scene;
    actiontest::ProbeAcml acml(Doc("<action id=\"3\" target=\"enemy\" time=\"5\" cycle=\"3\" area=\"2\">"
                   "<action lvlimit=\"0\">act.probe(\"x\")</action>\n</action>\n"));
    Apply(acml);
    // The refusal happens in frame 1. The target is recorded for the cycle, so frames 2 and 3 do
    // not try it again and the effect shows once.
    Frames(3);
    EXPECT_EQ(higher.effects, (std::vector<std::int32_t>{2215}));
    EXPECT_EQ(Running()->GetHitCount(), 1u);
    // Frame 4 opens the second cycle of 3, which tries the target afresh and shows the effect a
    // second time.
    Frames(1);
    EXPECT_EQ(higher.effects, (std::vector<std::int32_t>{2215, 2215}));
    EXPECT_TRUE(higher.GetActionList().GetRunning().empty());
}

TEST_F(ActNodeTest, ANodeOfTheSameIdDisplacesTheRunningOne)
{
    actiontest::ProbeAcml acml(Doc("<action id=\"4\">act.probe(\"p\")</action>\n"));
    Apply(acml);
    Frames(1);
    // The first node ends as soon as the second is added. The second has not been stepped yet, so
    // its own start is not in the journal.
    Apply(acml);
    EXPECT_EQ(ProbeJournal(), (Journal{"p Start", "p Step@", "p End"}));
    EXPECT_EQ(owner.GetActionList().GetRunning().size(), 1u);
}

TEST_F(ActNodeTest, GetIdFollowsTheLiveSubActions)
{
    // The probe's second argument is its life and the third its id; a has no id, b lives one step
    // with 77, and c lives on with 88.
    actiontest::ProbeAcml acml(Doc("<action id=\"5\">act.probe(\"a\") act.probe(\"b\", 1, 77) act.probe(\"c\", 1000, 88)</action>\n"));
    Apply(acml);
    // The node reports the id of the first live sub-action that has one: a is passed over, so it
    // is 77 even before the first frame.
    EXPECT_EQ(Running()->GetId(), 77);
    EXPECT_EQ(owner.GetActionList().FindById(77), Running());
    // This frame uses up b's single step, so the search moves on to c and the node now answers to
    // 88.
    Frames(1);
    EXPECT_EQ(Running()->GetId(), 88);
    // The node is cancelled and ended; its sub-actions are cancelled and let go.
    EXPECT_TRUE(owner.GetActionList().CancelById(88, 0));
    EXPECT_EQ(ProbeJournal().back(), "c Cancel");
    EXPECT_TRUE(owner.GetActionList().GetRunning().empty());
}

TEST_F(ActNodeTest, HitsEndTheSequenceWhenASubActionRefusesAndDependentNodesDoNotSurvive)
{
    actiontest::ProbeAcml acml(Doc("<action id=\"6\" dependency=\"true\">act.probe(\"a\")</action>\n"
                   "<action id=\"7\">act.probe(\"b\")</action>\n"));
    Apply(acml);
    Frames(1);
    CActNode* second = Running(1);
    // False means the node took the hit and carries on; true, further down, means that the hit
    // ended it.
    EXPECT_FALSE(second->OnHit(&owner, 10, nullptr, false));
    // Makes the running sub-action refuse the next hit, which ends the whole sequence and with it
    // the node.
    static_cast<actiontest::Probe&>(*second->GetSequence().front()).acceptsHit = false;
    ProbeJournal().clear();
    EXPECT_TRUE(second->OnHit(&owner, 10, nullptr, false));
    EXPECT_EQ(ProbeJournal(), (Journal{"b Hit", "b End"}));
    EXPECT_FALSE(second->IsAlive());
    // The dead node is erased without a second end call, and the other node steps as usual.
    Frames(1);
    EXPECT_EQ(ProbeJournal(), (Journal{"b Hit", "b End", "a Step@"}));

    ProbeJournal().clear();
    // Node 6 has dependency="true", so damage both ends it and takes it off the list at once. Node
    // 7 has already gone, which leaves the list empty.
    owner.GetActionList().OnDamage();
    EXPECT_EQ(ProbeJournal(), (Journal{"a End"}));
    EXPECT_TRUE(owner.GetActionList().GetRunning().empty());
}

TEST_F(ActNodeTest, ClonesShareChildAndIconsAndCloneTheirSequence)
{
    actiontest::ProbeAcml acml(Doc("<action id=\"8\" icon=\"ic_a\">act.probe(\"a\")</action>\n"
                   "<action id=\"9\" target=\"all\" time=\"2\" area=\"1\">act.probe(\"inner\")\n"
                   "<action>act.probe(\"child\")</action>\n</action>\n"));
    auto it = acml.GetActNodes().begin();
    const CActNode& plain = static_cast<const CActNode&>(**it);
    const CActNode& area = static_cast<const CActNode&>(**++it);
    std::unique_ptr<CActNode> copy(static_cast<CActNode*>(plain.Clone()));
    // Icons and child are shared by pointer between a definition and its clones, so changing them
    // through one clone would change them for the others. Sub-actions are copied, because each
    // counts down its own life.
    EXPECT_EQ(copy->GetIcons().get(), plain.GetIcons().get());
    ASSERT_EQ(copy->GetSequence().size(), 1u);
    EXPECT_NE(copy->GetSequence().front().get(), plain.GetSequence().front().get());
    std::unique_ptr<CActNode> areaCopy(static_cast<CActNode*>(area.Clone()));
    EXPECT_EQ(areaCopy->GetChild().get(), area.GetChild().get());
    // The area's set-up script filled its child.
    EXPECT_TRUE(area.GetSequence().empty());
    EXPECT_EQ(area.GetChild()->GetSequence().size(), 1u);
}

TEST_F(ActNodeTest, LeavingTheSceneEndsAnAreaNode)
{
    Owner enemy(2, 1);
    std::vector<thv::CCharacter*> scene{&owner, &enemy};
    owner.scene = &scene;
    actiontest::ProbeAcml acml(Doc("<action id=\"10\" target=\"enemy\" time=\"50\" area=\"3\"><action>act.probe(\"c\")</action>\n</action>\n"
                   "<action id=\"11\">act.probe(\"p\")</action>\n"));
    Apply(acml);
    Frames(1);
    // The area node is removed within this call, without waiting for an Update; the plain node
    // stays. The kind read below is the id attribute of the surviving node.
    owner.GetActionList().OnLeaveScene();
    ASSERT_EQ(owner.GetActionList().GetRunning().size(), 1u);
    EXPECT_EQ(Running()->GetKind(), 11);
}

} // namespace

namespace {

// An area node that serves its own owner a child of its own kind ends itself while the list
// steps it: the list walks on without it.
TEST_F(ActNodeTest, AnAreaNodeThatEndsItselfThroughItsChildLeavesTheListWhole)
{
    for (const char* target : {"self", "all"}) {
        SCOPED_TRACE(target);
        std::vector<thv::CCharacter*> scene{&owner};
        owner.scene = &scene;
        owner.Place(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1));
        // The child has the area node's own id, 7. Serving it to the owner therefore displaces the
        // area node in the middle of its own step, while node 8 still waits for its turn in the
        // same walk.
        actiontest::ProbeAcml acml(Doc(std::string("<action id=\"7\" ref=\"-2\" target=\"") + target +
                       "\" time=\"10\" area=\"5\"><action id=\"7\">act.probe(\"inner\", 1000, 7)</action>\n"
                       "</action>\n<action id=\"8\">act.probe(\"after\", 1000, 8)</action>\n"));
        ASSERT_EQ(acml.GetActNodes().size(), 2u);
        Apply(acml);
        // Nodes left from the previous round also have the ids 7 and 8, so applying the definition
        // displaces them and the size is 2 in both rounds.
        ASSERT_EQ(owner.GetActionList().GetRunning().size(), 2u);
        // Holding a reference keeps the ended node's memory in use, so no new action can get the
        // same address and mislead the comparison below.
        const thv::ActionRef area = owner.GetActionList().GetRunning().front();
        // In frame 1 the area node serves the child, which starts but does not step. Frames 2 and
        // 3 step it twice, while node 8 steps in all three.
        Frames(3);
        const auto& running = owner.GetActionList().GetRunning();
        EXPECT_TRUE(std::none_of(running.begin(), running.end(),
                                 [&area](const thv::ActionRef& a) { return a.get() == area.get(); }))
            << "the child of its own kind ended the area node";
        EXPECT_NE(owner.GetActionList().FindById(8), nullptr);
        // The served child started at once and steps behind the others from the next frame.
        EXPECT_EQ(std::count(ProbeJournal().begin(), ProbeJournal().end(), "after Step@"), 3);
        EXPECT_EQ(std::count(ProbeJournal().begin(), ProbeJournal().end(), "inner Start"), 1);
        EXPECT_EQ(std::count(ProbeJournal().begin(), ProbeJournal().end(), "inner Step@"), 2);
        owner.GetActionList().OnLeaveScene();
        // The scene vector dies with this round but the owner lives on, so the pointer has to be
        // dropped here.
        owner.scene = nullptr;
        // The journal is shared by the rounds, and leftover entries would spoil the counts of the
        // next one.
        ProbeJournal().clear();
    }
}

} // namespace
