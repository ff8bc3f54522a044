// The act library's item, stat and recovery nodes performed on the recording performer: hit
// points, timed stat modifiers, regeneration, curing abnormal states and shortening the charge.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/script/act_nodes_items.h"
#include "game/world/combat/abnormal_state.h"
#include "game/world/combat/extra_state.h"
#include "tests/game/script/act/act_fixture.h"

namespace {

using acttest::Action;
using acttest::Doc;
using thv::CAcml;

// Performs item, stat and recovery scripts on the recording performer and reads the result from
// its parameter slots, heal pool, extra states or countdown. Run turns script text into a
// definition, has the performer's action list clone its nodes and steps that list, so a lasting
// effect goes on in the frames a test steps afterwards. The performer is shared by the successive
// runs of one test, so the table tests set its starting value again before each case. Two tests
// build nodes without Run, to look at a prototype or to call Start and End directly.
class ActItems : public acttest::ActTest {
protected:
    thv::CParamSlot& Slot(std::uint32_t flag) { return performer->GetParamBlock().GetSlot(flag); }
    void SetHp(std::int32_t current, std::int32_t max = 100)
    {
        // The base serves as the maximum, and percent amounts are taken from it: with a base of
        // 100, 0.5 means 50 points.
        Slot(thv::kStatHp).base = max;
        Slot(thv::kStatHp).current = current;
    }
    // Performs one script once, on one frame.
    void Run(const std::string& script, int frames = 1)
    {
        // The definition is stored in acml_ so that it outlives this call, as its clones may still
        // be running when later frames are stepped.
        acml_.push_back(std::make_unique<CAcml>(Doc(Action(script))));
        Perform(*acml_.back());
        Frames(frames);
    }

    std::vector<std::unique_ptr<CAcml>> acml_;
};

TEST_F(ActItems, ModifierDeltaIsNeverZero)
{
    struct Case {
        std::int32_t base;
        float amount;
        bool percent;
        std::int32_t delta;
    };
    // The product or amount is cut toward zero, and a result of zero becomes one step in the
    // direction of the amount: 3 * 0.25 is 0.75, cut to 0, then raised to 1, while -0.2 gives -1.
    // An amount of exactly zero counts as positive.
    const Case cases[] = {
        {100, 0.5f, true, 50},  {100, 0.0f, true, 1},   {100, -0.001f, true, -1}, {100, 0.2f, false, 1},
        {100, -0.2f, false, -1}, {100, 0.0f, false, 1}, {100, 7.9f, false, 7},    {3, 0.25f, true, 1},
        // Beyond 32 bits: held at the end of the range.
        {100, 1e30f, false, INT32_MAX}, {100, -1e30f, false, INT32_MIN}, {INT32_MAX, 4.0f, true, INT32_MAX},
    };
    for (const Case& c : cases) {
        thv::CParamSlot slot;
        slot.base = c.base;
        EXPECT_EQ(thv::ModifierDelta(slot, c.amount, c.percent), c.delta) << c.amount << " " << c.percent;
    }
}

TEST_F(ActItems, ModifyHpHealsTheLivingAndRevivesOnlyTheFallen)
{
    struct Case {
        const char* script;
        std::int32_t before;
        std::int32_t after;
    };
    // From 70, half of 100 would give 120 and is held at 100; from 40, minus 100 is held at 0. At
    // 0 hit points a plain heal does nothing. With the third argument true the fallen performer
    // gets 30, and one still at 40 is left alone.
    const Case cases[] = {
        {"act.modifyhp(0.5, true)", 40, 90},       {"act.modifyhp(0.5, true)", 70, 100},
        {"act.modifyhp(-1.0, true)", 40, 0},       {"act.modifyhp(0.5, true)", 0, 0},
        {"act.modifyhp(0, false)", 40, 41},        {"act.modifyhp(-0.2, false)", 40, 39},
        {"act.modifyhp(0.3, true, true)", 0, 30},  {"act.modifyhp(0.3, true, true)", 40, 40},
    };
    for (const Case& c : cases) {
        SetHp(c.before);
        Run(c.script);
        EXPECT_EQ(Slot(thv::kStatHp).current, c.after) << c.script << " from " << c.before;
    }
}

TEST_F(ActItems, ModifyStatusHoldsItsModifiersForItsFrames)
{
    Slot(thv::kStatStr).base = 30;
    Slot(thv::kStatVit).base = 20;
    Run("act.modifystatus('str|vit', 10, false, 300)");
    EXPECT_EQ(Slot(thv::kStatStr).GetEffective(), 40);
    EXPECT_EQ(Slot(thv::kStatVit).GetEffective(), 30);
    // Run has already stepped one frame, so this reaches frame 300, the last with the lift; the
    // next frame takes it away.
    Frames(299);
    EXPECT_EQ(Slot(thv::kStatStr).GetEffective(), 40);
    Frames(1);
    EXPECT_EQ(Slot(thv::kStatStr).GetEffective(), 30);
    EXPECT_EQ(Slot(thv::kStatVit).GetEffective(), 20);
    // The effective value alone could not tell a removed modifier from one left in the slot with
    // no effect.
    EXPECT_EQ(Slot(thv::kStatStr).GetModifierCount(), 0u);
}

// Entering a new scene renews a running lift: the old modifiers go, the new ones count once, and
// the lift still ends when its frames run out.
TEST_F(ActItems, ModifyStatusIsRenewedOnceWhenItsPerformerEntersAScene)
{
    Slot(thv::kStatStr).base = 30;
    Run("act.modifystatus('str', 10, false, 100)");
    Frames(40);
    // 41 frames of the 100 have passed here. A modifier added without taking the old one away
    // would give 50 instead of 40.
    performer->GetActionList().OnEnterScene();
    EXPECT_EQ(Slot(thv::kStatStr).GetEffective(), 40);
    EXPECT_EQ(Slot(thv::kStatStr).GetModifierCount(), 1u);
    // This makes 101 frames in all. The entry does not restart the count, otherwise the lift would
    // still be running at this point.
    Frames(60);
    EXPECT_EQ(Slot(thv::kStatStr).GetEffective(), 30);
}

// A scene entry during the action's wait leaves the lift to start when the wait ends, once.
TEST_F(ActItems, ModifyStatusStillWaitingAtASceneEntryCountsOnce)
{
    Slot(thv::kStatStr).base = 30;
    acml_.push_back(std::make_unique<CAcml>(Doc(Action("act.modifystatus('str', 10, false, 100)", "delay=\"20\""))));
    Perform(*acml_.back());
    Frames(5);
    // Only 5 of the 20 frames of delay have passed, so the entry must neither lift the stat now
    // nor leave a second modifier for the later start.
    performer->GetActionList().OnEnterScene();
    EXPECT_EQ(Slot(thv::kStatStr).GetEffective(), 30) << "lifted before the wait ended";
    Frames(20);
    EXPECT_EQ(Slot(thv::kStatStr).GetEffective(), 40);
    EXPECT_EQ(Slot(thv::kStatStr).GetModifierCount(), 1u);
}

TEST_F(ActItems, ModifyStatusReadsItsStatsText)
{
    struct Case {
        const char* stats;
        std::uint32_t mask;
    };
    // A bar between quotes stays inside the name (which then names no stat).
    const Case cases[] = {{"str|vit", thv::kStatStr | thv::kStatVit},
                          {"\"str|vit\"|dex", thv::kStatDex},
                          {"||int|", thv::kStatInt},
                          {"nothing", 0}};
    for (const Case& c : cases) {
        // The definition is parsed but not performed, since the mask and frames can be read from
        // the prototype. Long brackets hand the stats text to Lua unchanged, double quotes
        // included.
        CAcml acml(Doc(Action(std::string("act.modifystatus([[") + c.stats + "]], 1, false, 'x')")));
        const auto& node = Prototype<thv::CActModifyStatus>(acml);
        EXPECT_EQ(node.mask, c.mask) << c.stats;
        EXPECT_EQ(node.frames, 0) << "a frames argument that is not a number is no error";
    }
}

TEST_F(ActItems, ModifyStatusKeepsALevelAboveZeroAndClampsHpAtTheEnd)
{
    Slot(thv::kStatLevel).base = 20;
    // The full 99 would give 119; the lift is held at 19, one less than the base of 20, which
    // gives 39.
    Run("act.modifystatus('lv', 99, false, 5)");
    EXPECT_EQ(Slot(thv::kStatLevel).GetEffective(), 39);

    SetHp(100, 100);
    Run("act.modifystatus('hp', 0.5, true, 60)");
    EXPECT_EQ(Slot(thv::kStatHp).GetEffective(), 150);
    // Current hit points are put above the base while the lift allows up to 150, so that its end
    // has something to cut back.
    Slot(thv::kStatHp).current = 140;
    // Frame 60 still holds the lift; frame 61 ends it and brings the current value down from 140
    // to the base of 100.
    Frames(59);
    EXPECT_EQ(Slot(thv::kStatHp).current, 140);
    Frames(1);
    EXPECT_EQ(Slot(thv::kStatHp).GetEffective(), 100);
    EXPECT_EQ(Slot(thv::kStatHp).current, 100);
}

TEST_F(ActItems, ModifyStatusEndTwiceIsHarmlessAndAClonHoldsNothing)
{
    Slot(thv::kStatStr).base = 5;
    thv::CActModifyStatus node(thv::kStatStr, 3, false, 10);
    node.Start(performer);
    EXPECT_EQ(Slot(thv::kStatStr).GetEffective(), 8);
    // The clone is taken while the original holds its modifier. A copied entry would let the
    // clone's end act on a modifier it never added.
    std::unique_ptr<thv::CAction> clone(node.Clone());
    EXPECT_TRUE(static_cast<thv::CActModifyStatus&>(*clone).modifiers.empty());
    node.End(performer);
    node.End(performer);
    EXPECT_EQ(Slot(thv::kStatStr).GetEffective(), 5);
}

TEST_F(ActItems, RegeneIsCappedAtTheMissingHp)
{
    SetHp(90, 100);
    // With 90 of 100 only 10 points are missing, so the 50 asked for become a pool of 10.
    Run("act.regene(50)");
    EXPECT_EQ(performer->GetDamageHandler().GetHealPool().pool, 10);
}

TEST_F(ActItems, RecoverAbnormalEndsExtraStatesUpToItsLevel)
{
    Run("act.extrastate('blind', 300)");
    ASSERT_TRUE(performer->HasExtraState(303));
    // This goes straight into the action list to give the state level 3; it is first stepped by
    // the frame of the Run below.
    performer->GetActionList().Add(thv::MakeSetAbnormalAction("dn_move", 300, 3));
    Run("act.recoverabnormal()");
    EXPECT_FALSE(performer->HasExtraState(303));
    EXPECT_TRUE(performer->HasExtraState(302)) << "a state of level 3 stays";
    // The level is inclusive: 3 ends a state of level 3, which the call without an argument left
    // in place.
    Run("act.recoverabnormal(3)");
    EXPECT_FALSE(performer->HasExtraState(302));
}

TEST_F(ActItems, RecoverChargeShortensARunningCountdown)
{
    struct Case {
        const char* script;
        std::int32_t left;
    };
    // The share is taken from the full 120 frames, not from the 100 left: 0.5 removes 60 and
    // leaves 40. A share of 1.0 would go below zero and is held at 1.
    for (const Case c : {Case{"act.recovercharge(0.5)", 40}, Case{"act.recovercharge(1.0)", 1}}) {
        performer->countdown.Start(120);
        for (int i = 0; i < 20; ++i)
            performer->countdown.Tick();
        ASSERT_EQ(performer->countdown.GetRemaining(), 100);
        Run(c.script);
        EXPECT_EQ(performer->countdown.GetRemaining(), c.left) << c.script;
    }
    // A countdown that is not running must stay idle and not be set to a remaining frame.
    performer->countdown.Stop();
    Run("act.recovercharge(0.5)");
    EXPECT_TRUE(performer->countdown.IsIdle());
}

} // namespace
