/*
 * Checks the action list itself, mostly with probe actions that write each call they receive to a
 * journal. Adding starts an action at once and may end others of its kind; Update then steps the
 * live ones in order and clears out the dead, while damage, scene changes and cancelling end
 * actions from outside. The tests clear the journal between phases, so a comparison shows the
 * calls of one phase only. The last tests leave the list and check the variables an action offers
 * about its target and victim.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "game/world/action/action_position.h"
#include "tests/game/world/action/action_fixture.h"

namespace {

using actiontest::Journal;
using actiontest::MakeProbe;
using actiontest::Owner;
using actiontest::Probe;
using thv::ActionRef;

// The cast is unchecked, so this may only be used on actions that were created as probes, not on a
// plain CAction.
Probe& P(const ActionRef& a) { return static_cast<Probe&>(*a); }

class ActionListTest : public actiontest::ActionTest {
protected:
    Owner owner;
    // Bound to the owner's list while the fixture is built, so it must stay declared after the
    // owner.
    thv::CActionList& list = owner.GetActionList();
    Journal journal;
};

TEST_F(ActionListTest, AnInstantActionStartsEndsAtOnceAndIsNeverListed)
{
    list.Add(ActionRef(new thv::CAction(7)));
    // A life of 0 makes the probe dead from the outset, so start and end both happen inside Add.
    list.Add(MakeProbe("a", &journal, thv::kNoActionKind, 0));
    EXPECT_TRUE(list.GetRunning().empty());
    EXPECT_EQ(journal, (Journal{"a Start", "a End"}));
    // An empty reference is refused with an exception, so callers need to check before they add.
    EXPECT_THROW(list.Add(ActionRef()), bren::Common::CNullPointerException);
}

TEST_F(ActionListTest, AKindEndsTheRunningActionsOfThatKindFirst)
{
    ActionRef a = MakeProbe("a", &journal, 5);
    ActionRef b = MakeProbe("b", &journal, 6);
    list.Add(a);
    list.Add(b);
    list.Add(MakeProbe("c", &journal, 5));
    // The old action of kind 5 ends before the new one starts, so the two do not overlap. Kind 6
    // is left alone.
    EXPECT_EQ(journal, (Journal{"a Start", "b Start", "a End", "c Start"}));
    ASSERT_EQ(list.GetRunning().size(), 2u);
    EXPECT_EQ(P(list.GetRunning().front()).name, "b");

    // No kind: nothing ends and its icons are not shown.
    journal.clear();
    ActionRef none = MakeProbe("n", &journal);
    // The icons are set before adding, yet they are not counted, because only an action with a
    // kind shows its icons.
    P(none).icons.reset(new std::vector<std::string>{"ic_a"});
    list.Add(none);
    list.Add(MakeProbe("m", &journal));
    EXPECT_EQ(journal, (Journal{"n Start", "m Start"}));
    EXPECT_EQ(list.GetIconCount(), 0u);
}

TEST_F(ActionListTest, AnActionAddedWhileSteppingStartsAtOnceAndStepsNextFrameBehindTheOthers)
{
    ActionRef a = MakeProbe("a", &journal);
    ActionRef b = MakeProbe("b", &journal);
    P(a).onStep = [&] {
        // The life reads 998 in a's second step, so the action is added in exactly one frame, the
        // second Update.
        if (P(a).life == 998)
            list.Add(MakeProbe("new", &journal));
    };
    list.Add(a);
    list.Add(b);
    list.Update();
    journal.clear();
    list.Update();
    // The new action starts in the middle of the walk, before b has stepped, but gets no step of
    // its own until the next frame.
    EXPECT_EQ(journal, (Journal{"a Step", "new Start", "b Step"}));
    journal.clear();
    list.Update();
    EXPECT_EQ(journal, (Journal{"a Step", "b Step", "new Step"}));
}

// What a step does to the list (ends the action being stepped or the next one, throws) leaves
// the walk and the list whole: the others step, what was added joins, the list stays usable.
TEST_F(ActionListTest, AStepThatEndsOrThrowsLeavesTheListWhole)
{
    struct Case {
        const char* name;
        bool throws;      // a's step throws after its other work
        bool addsOwnKind; // a's step adds an action of a's kind (ending a)
        bool addsBsKind;  // a's step adds an action of b's kind (ending b, next in the walk)
        Journal frame;    // the second frame
        std::size_t running;
    };
    // Ending a or b leaves the other one plus the new action, so 2 are running; a bare throw ends
    // neither and leaves 3. After a throw b's step is absent, because the exception stops that
    // frame's walk, but the added action still joins.
    const Case cases[] = {
        {"ends itself", false, true, false, {"a Step", "a End", "new Start", "b Step"}, 2},
        {"ends the next", false, false, true, {"a Step", "b End", "new Start"}, 2},
        {"throws", true, false, false, {"a Step", "new Start"}, 3},
        {"ends itself and throws", true, true, false, {"a Step", "a End", "new Start"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Owner own;
        thv::CActionList& l = own.GetActionList();
        ActionRef a = MakeProbe("a", &journal, 5);
        ActionRef b = MakeProbe("b", &journal, 6);
        P(a).id = 1;
        P(b).id = 2;
        // Keeps the callback idle until both probes are listed and the journal is cleared. It is
        // switched off again before the callback adds or throws, so the trick happens once and the
        // later Update runs normally.
        bool armed = false;
        P(a).onStep = [&] {
            if (!armed)
                return;
            armed = false;
            // The kind decides who ends: 5 is a's own, 6 is b's, and no kind ends nobody.
            auto* made = new Probe("new", &journal, c.addsOwnKind ? 5 : c.addsBsKind ? 6 : thv::kNoActionKind);
            made->id = 3;
            l.Add(ActionRef(made));
            if (c.throws)
                throw bren::Common::CException("step", __FILE__, __LINE__);
        };
        l.Add(a);
        l.Add(b);
        journal.clear();
        armed = true;
        if (c.throws)
            EXPECT_THROW(l.Update(), bren::Common::CException);
        else
            l.Update();
        EXPECT_EQ(journal, c.frame);
        EXPECT_EQ(l.GetRunning().size(), c.running);
        // An ended action must not leave an empty reference behind in the list.
        for (const ActionRef& running : l.GetRunning())
            EXPECT_FALSE(running.empty());
        EXPECT_NE(l.FindById(3), nullptr) << "the added action is listed";
        journal.clear();
        EXPECT_NO_THROW(l.Update());
        // No action has the id 9, so this search walks the whole list and would trip over a broken
        // entry.
        EXPECT_NO_THROW(l.FindById(9));
        EXPECT_EQ(std::count(journal.begin(), journal.end(), "new Step"), 1);
    }
}

TEST_F(ActionListTest, AnActionThatDiesIsEndedAndErasedAtTheNextUpdate)
{
    list.Add(MakeProbe("a", &journal, thv::kNoActionKind, 1));
    // The only step uses up the life of 1, but the action stays listed; the next Update ends and
    // erases it without another step.
    list.Update();
    EXPECT_EQ(list.GetRunning().size(), 1u);
    list.Update();
    EXPECT_TRUE(list.GetRunning().empty());
    EXPECT_EQ(journal, (Journal{"a Start", "a Step", "a End"}));
}

TEST_F(ActionListTest, KillByKindRemovesWithoutEndAndEndAllEndsWithoutRemoving)
{
    list.Add(MakeProbe("a", &journal, 3));
    list.Add(MakeProbe("b", &journal, 4));
    list.Add(MakeProbe("c", &journal));
    journal.clear();
    // Killing answers how many actions it removed and skips their end call, so nothing they do on
    // ending will happen.
    EXPECT_EQ(list.KillByKind(3), 1);
    EXPECT_EQ(list.KillByKind(3), 0);
    EXPECT_TRUE(journal.empty());
    ASSERT_EQ(list.GetRunning().size(), 2u);

    // The reverse of killing: the end calls are made, but the entries stay in the list.
    list.EndAll();
    EXPECT_EQ(journal, (Journal{"b End", "c End"}));
    EXPECT_EQ(list.GetRunning().size(), 2u);
}

TEST_F(ActionListTest, CancelByIdSkipsHigherLevelsAndDeadActionsAndFindByIdFindsTheDead)
{
    ActionRef low = MakeProbe("low", &journal);
    ActionRef high = MakeProbe("high", &journal);
    ActionRef dead = MakeProbe("dead", &journal);
    P(low).id = P(high).id = P(dead).id = 40;
    P(low).level = 1;
    P(high).level = 9;
    list.Add(dead);
    list.Add(low);
    list.Add(high);
    // Set only after adding, since an action with no life left would be ended inside Add and not
    // listed.
    P(dead).life = 0;
    journal.clear();

    // The dead probe was added first and is returned, so a caller that needs a live action has to
    // check for that itself.
    EXPECT_EQ(list.FindById(40), dead.get());
    const std::int32_t ids[] = {12, 40};
    EXPECT_EQ(list.FindAnyId(ids, 2), dead.get());
    // With a count of 1 only the id 12 is looked up, and no action has it.
    EXPECT_EQ(list.FindAnyId(ids, 1), nullptr);
    EXPECT_EQ(list.FindAnyId(nullptr, 2), nullptr);
    EXPECT_EQ(list.FindAnyId(ids, 0), nullptr);

    // Level 5 reaches the low action at 1 but not the high one at 9. The dead one is passed over
    // and stays listed.
    EXPECT_TRUE(list.CancelById(40, 5));
    EXPECT_EQ(journal, (Journal{"low Cancel", "low End"}));
    EXPECT_FALSE(list.CancelById(40, 5));
    EXPECT_EQ(list.GetRunning().size(), 2u);
    // An equal level is enough, so 9 cancels the action at level 9.
    EXPECT_TRUE(list.CancelById(40, 9));
}

TEST_F(ActionListTest, DamageAndSceneChangesEndWhatDoesNotSurviveThem)
{
    ActionRef fragile = MakeProbe("fragile", &journal);
    P(fragile).keepsOnDamage = false;
    list.Add(fragile);
    list.Add(MakeProbe("tough", &journal));
    journal.clear();
    // Ends the fragile action and removes it in the same call, without waiting for an Update.
    list.OnDamage();
    EXPECT_EQ(journal, (Journal{"fragile End"}));

    journal.clear();
    list.OnLeaveScene();
    list.OnEnterScene();
    EXPECT_EQ(journal, (Journal{"tough Leave", "tough Enter"}));
    EXPECT_EQ(list.GetRunning().size(), 1u);
}

TEST_F(ActionListTest, TheRampClimbsFromSceneEntryToOneAtNinety)
{
    list.OnEnterScene();
    EXPECT_EQ(list.GetRamp(), 0.0f);
    list.Update();
    EXPECT_EQ(list.GetRamp(), 1.0f / 90.0f);
    // These 88 updates and the one before make 89, still short of full; the 90th must give exactly
    // 1, and later ones stay there.
    for (int i = 1; i < 89; ++i)
        list.Update();
    EXPECT_LT(list.GetRamp(), 1.0f);
    list.Update();
    EXPECT_EQ(list.GetRamp(), 1.0f);
    list.Update();
    EXPECT_EQ(list.GetRamp(), 1.0f);
    // Entering a scene again restarts the climb from 0, even from the full value.
    list.OnEnterScene();
    EXPECT_EQ(list.GetRamp(), 0.0f);
}

TEST_F(ActionListTest, IconsRotateEveryThirtyFirstUpdateAndLeaveWithTheirActions)
{
    ActionRef a = MakeProbe("a", &journal, 1);
    ActionRef b = MakeProbe("b", &journal, 2);
    ActionRef c = MakeProbe("c", &journal, 3);
    P(a).icons.reset(new std::vector<std::string>{"ic_a"});
    P(b).icons.reset(new std::vector<std::string>{"ic_b"});
    P(c).icons.reset(new std::vector<std::string>{"ic_c"});
    list.Add(a);
    list.Add(b);
    list.Add(c);
    ASSERT_EQ(list.GetIconCount(), 3u);
    // Names the probe behind the current icon, or gives a dash when there is none.
    auto current = [&] { return list.GetCurrentIcon() ? P(list.GetCurrentIcon()->action).name : std::string("-"); };
    EXPECT_EQ(current(), "a");
    // Thirty updates leave the first icon showing; the 31st moves on to the next.
    for (int i = 0; i < 30; ++i)
        list.Update();
    EXPECT_EQ(current(), "a");
    list.Update();
    EXPECT_EQ(current(), "b");

    // b's action ends: the next rotation passes over c, the one after drops b's icon.
    P(b).life = 0;
    for (int i = 0; i < 31; ++i)
        list.Update();
    EXPECT_EQ(current(), "c");
    EXPECT_EQ(list.GetIconCount(), 3u);
    for (int i = 0; i < 31; ++i)
        list.Update();
    EXPECT_EQ(current(), "a");
    // From a the rotation comes to b, whose action has gone. It removes that icon and goes on to
    // c, which leaves 2 of the 3.
    for (int i = 0; i < 31; ++i)
        list.Update();
    EXPECT_EQ(current(), "c");
    EXPECT_EQ(list.GetIconCount(), 2u);
}

TEST_F(ActionListTest, AddTaggedKeepsTheLimitByCancellingTheOldest)
{
    // The oldest go first: with a limit of 2, adding t3 cancels t1. A limit of 0 acts like 1,
    // because the action just added is not cancelled.
    const struct {
        std::uint32_t limit;
        Journal cancelled;
    } cases[] = {{2, {"t1 Cancel"}}, {3, {}}, {1, {"t1 Cancel", "t2 Cancel"}}, {0, {"t1 Cancel", "t2 Cancel"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        Owner other;
        Journal j;
        // Keeps the probes alive for the whole round, since the tag list does not hold on to them
        // itself.
        std::vector<ActionRef> held;
        for (const char* name : {"t1", "t2", "t3"}) {
            held.push_back(MakeProbe(name, &j));
            other.GetActionList().AddTagged(held.back(), 7, c.limit);
        }
        // The journals contain no start, so tagging an action does not run it.
        EXPECT_EQ(j, c.cancelled);
    }
    // An action nobody else holds leaves the tag list without being cancelled.
    Owner other;
    Journal j;
    // The only reference is a temporary that ends with this statement, so the slot is free again
    // before the next action comes.
    other.GetActionList().AddTagged(MakeProbe("gone", &j), 7, 1);
    ActionRef kept = MakeProbe("kept", &j);
    other.GetActionList().AddTagged(kept, 7, 1);
    EXPECT_TRUE(j.empty());
}

TEST_F(ActionListTest, AddClonesSetsUpEveryCloneWithOneSharedTable)
{
    std::list<ActionRef> protos{MakeProbe("p", &journal, 11), MakeProbe("q", &journal, 12)};
    // No table is passed in, so one is made for the call and both clones point to it; a variable
    // set through one is seen by the other. The kinds 11 and 12 differ, so neither clone displaces
    // the other.
    list.AddClones(protos, thv::WorldObjectEntry(), thv::ActionVariablesRef(), thv::WorldObjectEntry());
    ASSERT_EQ(list.GetRunning().size(), 2u);
    const thv::ActionVariablesRef& first = list.GetRunning().front()->GetVariables();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.get(), list.GetRunning().back()->GetVariables().get());

    std::list<ActionRef> plain{ActionRef(new thv::CAction(1))};
    EXPECT_THROW(list.AddClones(plain, {}, {}, {}), bren::Common::CNullPointerException);
}

TEST_F(ActionListTest, TargetAndVictimVariablesComeFromTheirObjects)
{
    Owner target;
    // Radius, place and move are chosen so that each shows in the result: x is 1, y is 0 plus the
    // radius of 0.5, and z is 2 plus the move of 3, so 5.
    target.SetRadius(0.5f);
    target.Place(D3DXVECTOR3(1, 0, 2), D3DXVECTOR3(0, 0, 1));
    target.AddMove(D3DXVECTOR3(0, 0, 3));

    thv::ActionVariablesRef vars(new thv::CActionVariables());
    (*vars)["x"].SetBool(true);
    thv::CAction action(1);
    EXPECT_EQ(action.GetVariable("x"), nullptr); // no table yet
    // Provides the table but no target, so x can be found while the target variables stay null.
    action.Setup(thv::WorldObjectEntry(), vars, thv::WorldObjectEntry());
    EXPECT_EQ(action.GetVariable("_tPos"), nullptr); // no target set up
    ASSERT_NE(action.GetVariable("x"), nullptr);

    action.Setup(target.GetWorldSelf(), vars, thv::WorldObjectEntry());
    const bren::CTypedValue* pos = action.GetVariable("_tPos");
    ASSERT_NE(pos, nullptr);
    ASSERT_EQ(pos->GetType(), bren::TYPE_STRING);
    const auto& text = *static_cast<const std::string*>(pos->GetData());
    // The string is a buffer of 76 raw bytes, not text; its first three floats are the position,
    // copied out with memcpy so that alignment does not matter.
    ASSERT_EQ(text.size(), 76u);
    float p[3];
    std::memcpy(p, text.data(), sizeof(p));
    EXPECT_EQ(p[0], 1.0f);
    EXPECT_EQ(p[1], 0.5f);
    EXPECT_EQ(p[2], 5.0f);
    const bren::CTypedValue* exists = action.GetVariable("_tExist");
    ASSERT_NE(exists, nullptr);
    EXPECT_TRUE(*static_cast<const bool*>(exists->GetData()));
    EXPECT_EQ(action.GetVariable("_vExist"), nullptr);

    // The third argument is the victim, which has variables of its own beside those of the target.
    action.Setup(thv::WorldObjectEntry(), vars, target.GetWorldSelf());
    ASSERT_NE(action.GetVariable("_vPos"), nullptr);
    EXPECT_TRUE(*static_cast<const bool*>(action.GetVariable("_vExist")->GetData()));

    // Positions read the same variables.
    thv::CActionPosition at(-3, "!_tPos", false);
    // The result is the target's position, not that of the owner passed in, so the named variable
    // decides.
    const D3DXVECTOR3 resolved = at.Resolve(owner, &action);
    EXPECT_EQ(resolved, D3DXVECTOR3(1.0f, 0.5f, 5.0f));
}

TEST_F(ActionListTest, ATargetThatGoesKeepsItsLastPositionAndSaysItIsGone)
{
    thv::CAction action(1);
    {
        // The target lives only in this inner block, so the checks after it run against an object
        // that has been destroyed.
        Owner target;
        action.Setup(target.GetWorldSelf(), thv::ActionVariablesRef(new thv::CActionVariables()), {});
        ASSERT_NE(action.GetVariable("_tPos"), nullptr);
    }
    const bren::CTypedValue* pos = action.GetVariable("_tPos");
    ASSERT_NE(pos, nullptr);
    EXPECT_EQ(static_cast<const std::string*>(pos->GetData())->size(), 76u);
    // The variable is still there and reads false, so a script can tell a target that has gone
    // from one that was not set up, where the lookup gives null.
    EXPECT_FALSE(*static_cast<const bool*>(action.GetVariable("_tExist")->GetData()));
}

} // namespace
