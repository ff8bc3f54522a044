/*
 * Loads behaviour records from small XML definitions and steps them call by call. Set binds a
 * definition and an optional entry; the step calls then count against the waits in that definition
 * and answer 2 when they start a motion, 0 when they do not. The owner passed in collects the
 * motions, the resets and the wait timer, which is where the results are read.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/world/action/acml.h"
#include "game/world/action/acml_behavior.h"
#include "tests/game/world/action/action_fixture.h"

namespace {

using actiontest::Owner;
using Motions = std::vector<std::string>;

std::string Doc(const std::string& body) { return "<?xml version=\"1.0\"?>\n<acml name=\"t\">\n" + body + "</acml>\n"; }

class AcmlBehaviorTest : public actiontest::ActionTest {
protected:
    Owner owner;
    thv::CAcmlBehavior record;
};

TEST_F(AcmlBehaviorTest, TheFollowChainRunsLUntilTheWaitCountThenF)
{
    thv::CAcml acml(Doc("<wait count=\"3\"/><animation name=\"m\" followL=\"L\" followF=\"F\"/>"));
    EXPECT_EQ(record.Set(&acml, nullptr), 0);
    // With a wait count of 3, calls 1 and 2 play L; call 3 reaches the count, so it and call 4
    // play F.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(record.StepFollow(&owner), 2);
    EXPECT_EQ(owner.Visual().motions, (Motions{"L@0", "L@0", "F@0", "F@0"}));
    EXPECT_EQ(owner.resets, 4);

    // Taking two steps back after three makes the next one an L again.
    owner.Visual().motions.clear();
    // Setting the definition again restarts the count, which the value of 1 further down depends
    // on.
    record.Set(&acml, nullptr);
    for (int i = 0; i < 3; ++i)
        record.StepFollow(&owner);
    // The count goes from 3 back to 1, so the next step makes it 2, still below 3.
    EXPECT_EQ(record.TakeFollow(2), 2);
    EXPECT_EQ(record.GetFollowCount(), 1);
    record.StepFollow(&owner);
    EXPECT_EQ(owner.Visual().motions.back(), "L@0");
}

TEST_F(AcmlBehaviorTest, TheGiveUpChainStartsSB6AtTheAnimationWait)
{
    // Waits of 0 and 1 behave alike, because the first call already satisfies both. A wait of 3
    // gives two 0 answers and starts the motion on the third call.
    const struct {
        const char* wait;
        int steps; // calls answering 0 before the first 2
    } cases[] = {{"0", 0}, {"1", 0}, {"3", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wait);
        thv::CAcml acml(Doc(std::string("<animation name=\"m\" wait=\"") + c.wait + "\"/>"));
        Owner o;
        thv::CAcmlBehavior r;
        r.Set(&acml, nullptr);
        for (int i = 0; i < c.steps; ++i)
            EXPECT_EQ(r.StepGiveUp(&o), 0);
        EXPECT_TRUE(o.Visual().motions.empty());
        EXPECT_EQ(r.StepGiveUp(&o), 2);
        EXPECT_EQ(o.Visual().motions, (Motions{"SB6_1@0"}));
        EXPECT_EQ(o.resets, 1);
    }
}

TEST_F(AcmlBehaviorTest, WithoutADefinitionNothingHappens)
{
    EXPECT_EQ(record.PickVoice(), -1);
    record.Apply(&owner);
    EXPECT_TRUE(owner.GetActionList().GetRunning().empty());
    EXPECT_EQ(record.StepFollow(&owner), 0);
    EXPECT_EQ(record.StepGiveUp(&owner), 0);
    EXPECT_TRUE(owner.Visual().motions.empty());
}

TEST_F(AcmlBehaviorTest, ApplyClonesTheNodesAndSetsTheWaitTimerFromTheEntry)
{
    actiontest::ProbeAcml acml(Doc("<voice id=\"6\"/><action id=\"1\">act.probe(\"p\")</action>\n"));
    const thv::CAcmlEntry entry{45};
    record.Set(&acml, &entry);
    EXPECT_EQ(record.PickVoice(), 6);
    record.Apply(&owner);
    EXPECT_EQ(owner.GetActionList().GetRunning().size(), 1u);
    EXPECT_EQ(owner.timer.remaining, 45);
    EXPECT_EQ(owner.timer.full, 45);

    // A second owner is needed because the first one's timer still holds 45.
    Owner other;
    record.Set(&acml, nullptr);
    record.Apply(&other);
    EXPECT_EQ(other.timer.full, 0);
    record.Reset();
    EXPECT_EQ(record.GetDefinition(), nullptr);
}

} // namespace
