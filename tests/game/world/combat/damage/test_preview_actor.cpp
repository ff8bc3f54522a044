// The preview widget's actor: full hit points of 1, no part in scenes, its own effect manager,
// the motion step without actions, and motion changes by name-list entry under a condition.
#include <gtest/gtest.h>

#include "framework/effect/effect_manager.h"
#include "game/world/combat/extra_state.h"
#include "game/world/combat/preview_actor.h"
#include "game/world/motion/behavior_key.h"
#include "tests/game/world/characters/harness/char_harness.h"

namespace {

class PreviewTest : public ::testing::Test {
protected:
    PreviewTest() : actor(new thv::CPreviewActor(Manager())), visual(new charharness::FakeVisual())
    {
        // The place in this list is the motion's index. The first one, "stand", is current at the
        // start.
        visual->SetMotions({"stand", "wave", "bow"});
        actor->SetVisual(thv::VisualRef(visual));
    }
    // A real (empty) manager: a replaced visual walks the manager's running effects.
    bren::CEffectManager* Manager() { return &manager; }

    // Declared before the actor, so it is built first and destroyed last, and the pointer the
    // actor was given stays valid.
    bren::CEffectManager manager;
    bren::ref_object<thv::CPreviewActor> actor;
    // Borrowed: the reference handed to the actor keeps the visual alive, so it is valid only
    // while the actor wears it.
    charharness::FakeVisual* visual;
};

TEST_F(PreviewTest, StartsWithFullHitPointsOfOne)
{
    thv::CParamSlot& hp = actor->GetParamBlock().GetSlot(thv::kStatHp);
    EXPECT_EQ(hp.base, 1);
    // Full means that the current value equals the effective one, not just the base.
    EXPECT_EQ(hp.current, hp.GetEffective());
    EXPECT_FLOAT_EQ(actor->GetRadius(), 0.6f);
    EXPECT_EQ(actor->GetEffectManager(), Manager());
    EXPECT_FALSE(actor->HasAttackHits());
    EXPECT_FALSE(actor->HasAttackEffects());
}

TEST_F(PreviewTest, EnteringAndLeavingASceneChangeNothing)
{
    charharness::FakeScene scene;
    // This state serves as a probe: a leave notice passed on to the actions would end it.
    thv::ActionRef state = thv::MakeSetAbnormalAction("berserk", 50);
    actor->GetActionList().Add(state);
    actor->EnterScene(&scene);
    EXPECT_EQ(actor->GetScene(), nullptr);
    actor->LeaveScene(&scene);
    EXPECT_TRUE(state->IsAlive()) << "no leave notice reached the actions";
    EXPECT_EQ(actor->GetEffectManager(), Manager());
}

TEST_F(PreviewTest, StepRunsTheMotionButNoActions)
{
    thv::ActionRef state = thv::MakeSetAbnormalAction("run2", 5);
    actor->GetActionList().Add(state);
    actor->Step();
    actor->Step();
    // Two steps move the motion by two frames, while the state's time stays at its initial 5.
    EXPECT_EQ(visual->frame, 2);
    EXPECT_EQ(static_cast<thv::CExtraState*>(state.get())->GetTime(), 5);
}

TEST_F(PreviewTest, MotionChangesByEntryOnlyWhenTheConditionHolds)
{
    thv::NameListEntry entry;
    entry.name = "wave";
    thv::CConstantCondition no(false), yes(true);
    // The first argument is the key and switches everything off at 0, even under a condition that
    // holds. A refused change returns 0 and leaves "stand" running.
    EXPECT_EQ(actor->ChangeMotionTo(0, entry, 0, &yes), 0) << "key off";
    EXPECT_EQ(actor->ChangeMotionTo(1, entry, 0, &no), 0);
    EXPECT_EQ(actor->GetCurrentMotionName(), "stand");
    // The third argument is the frame to start from, so "wave" begins at 3. A change that was made
    // returns 2.
    EXPECT_EQ(actor->ChangeMotionTo(1, entry, 3, &yes), 2);
    EXPECT_EQ(actor->GetCurrentMotionName(), "wave");
    EXPECT_EQ(visual->frame, 3);
    entry.name = "bow";
    // A null condition counts as one that holds.
    EXPECT_EQ(actor->ChangeMotionTo(1, entry, 0, nullptr), 2) << "no condition";
    EXPECT_EQ(actor->GetCurrentMotionName(), "bow");
}

} // namespace
