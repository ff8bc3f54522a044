// The small action nodes: the visual fade, the death sequence, the effect command's
// invincibility and the owner-removing action.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/world/action/simple_actions.h"
#include "tests/game/world/combat/damage/combat_fixture.h"

namespace {

using combattest::CombatTest;

// Records the calls the fade makes, so the test can compare values and their order after the
// action has run. The character holds it through a VisualRef, and the test reads it by raw pointer
// while that character lives.
class FadeVisual : public charharness::FakeVisual {
public:
    void SetAlpha(float alpha) override { alphas.push_back(alpha); }
    void SetMaterialCode(WORD code) override { codes.push_back(code); }
    void SetLightingKind(std::int32_t kind) override { lighting = kind; }
    void RestoreMaterialCodes() override { restored = true; }
    std::vector<float> alphas;
    std::vector<WORD> codes;
    std::int32_t lighting = 0;
    bool restored = false;
};

TEST(SimpleActions, FadeHandsOverOneDownToOneTenth)
{
    charharness::TestCharacter c;
    auto* v = new FadeVisual();
    c.SetVisual(thv::VisualRef(v));
    // From 1.0 to 0.0 over 10 steps the visual receives 1.0, 0.9 and so on down to 0.1. The final
    // 0.0 is not handed over.
    c.GetActionList().Add(thv::ActionRef(new thv::CVisualFadeAction(1.0f, 0.0f, 10)));
    // The material code and the lighting kind are already set when Add returns, before the first
    // Update.
    EXPECT_EQ(v->codes, std::vector<WORD>{2100});
    EXPECT_EQ(v->lighting, 2);
    // Two updates more than the ten steps give the action room to restore the materials and leave
    // the list without sending another alpha.
    for (int i = 0; i < 12; ++i)
        c.GetActionList().Update();
    ASSERT_EQ(v->alphas.size(), 10u);
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR(v->alphas[static_cast<std::size_t>(i)], 1.0f - 0.1f * static_cast<float>(i), 1e-6f) << i;
    EXPECT_TRUE(v->restored);
    EXPECT_TRUE(c.GetActionList().GetRunning().empty());
}

TEST_F(CombatTest, DeadActionPlaysItsEffectOnTheSixthStepThenRemovesTheOwner)
{
    // Held beforehand, so that the released hold at the end is a change made by the action.
    victim->SetHold(true);
    victim->GetActionList().Add(thv::ActionRef(new thv::CDeadAction(true, true, false)));
    auto count263 = [this] {
        const auto e = Effects();
        return std::count(e.begin(), e.end(), 263u);
    };
    for (int step = 1; step <= 5; ++step) {
        victim->GetActionList().Update();
        EXPECT_EQ(count263(), 0) << step;
    }
    victim->GetActionList().Update();
    EXPECT_EQ(count263(), 1);
    EXPECT_EQ(combattest::Sounds(), std::vector<std::int32_t>{302});
    EXPECT_TRUE(victim->IsActive());
    // The owner is still active after the sixth step and must be inactive by the twelfth. The
    // unchanged count shows that the effect does not repeat while the action runs on.
    for (int step = 7; step <= 12; ++step)
        victim->GetActionList().Update();
    EXPECT_EQ(count263(), 1) << "once";
    EXPECT_FALSE(victim->IsHold());
    EXPECT_FALSE(victim->IsActive());
}

TEST_F(CombatTest, DeadActionWithoutEffectOrFadeEndsAfterOneStep)
{
    // Stepped by hand instead of through a list, so the end of its life can be read from the
    // object itself. With no effect and no fade to wait for, one step finishes it.
    thv::CDeadAction dead(false, false, true);
    EXPECT_TRUE(dead.IsAlive());
    dead.Step(victim, nullptr);
    EXPECT_FALSE(dead.IsAlive());
    EXPECT_TRUE(combattest::Sounds().empty());
}

TEST_F(CombatTest, EffectCommandHoldsInvincibilitySixtyFrames)
{
    auto* command = new thv::CActEffectCommand(60);
    victim->GetActionList().Add(thv::ActionRef(command));
    const auto e = Effects();
    EXPECT_NE(std::find(e.begin(), e.end(), 278u), e.end());
    // Counts from 60 down to the last protected frame. The two updates after the check cover the
    // end of the count and the list dropping the action.
    for (int i = 0; i < 59; ++i)
        victim->GetActionList().Update();
    EXPECT_TRUE(Handler().IsInvincible());
    victim->GetActionList().Update();
    victim->GetActionList().Update();
    EXPECT_FALSE(Handler().IsInvincible());
    EXPECT_TRUE(victim->GetActionList().GetRunning().empty());
}

TEST_F(CombatTest, EffectCommandEndsWithItsOwnerOrOnAHitWhenItDoesNotKeep)
{
    thv::CActEffectCommand command(60);
    command.Start(victim);
    // An emptied handle stands for an owner that has gone. Step must go by it, even though the
    // victim is still passed in.
    command.ownerHandle = thv::CharacterEntry();
    command.Step(victim, nullptr);
    EXPECT_FALSE(command.IsAlive()) << "owner gone";
    command.End(victim);

    auto* fragile = new thv::CActEffectCommand(60);
    // Must be cleared before the hit: OnDamage then empties the list at once, with no Update in
    // between.
    fragile->keepsOnDamage = false;
    victim->GetActionList().Add(thv::ActionRef(fragile));
    victim->GetActionList().OnDamage();
    EXPECT_TRUE(victim->GetActionList().GetRunning().empty());
    EXPECT_FALSE(Handler().IsInvincible());
}

TEST_F(CombatTest, EffectCommandMakesItsEffectAgainInANewScene)
{
    victim->GetActionList().Add(thv::ActionRef(new thv::CActEffectCommand(60)));
    // Add made effect 278 once and entering the scene makes it again, hence the count of 2. The
    // invincibility outlasts the change.
    victim->GetActionList().OnEnterScene();
    const auto e = Effects();
    EXPECT_EQ(std::count(e.begin(), e.end(), 278u), 2);
    EXPECT_TRUE(Handler().IsInvincible());

    // The anchored sibling: the effect at the attach node, no invincibility.
    auto* anchored = new thv::CAnchoredEffectAction(5);
    // Set before Add, because the effect already exists when Add returns.
    anchored->effectNumber = 279;
    attacker->GetActionList().Add(thv::ActionRef(anchored));
    EXPECT_FALSE(anchored->effect.empty());
    EXPECT_FALSE(attacker->GetDamageHandler().IsInvincible());
    for (int i = 0; i < 5; ++i)
        attacker->GetActionList().Update();
    EXPECT_EQ(anchored->duration, 0);
    attacker->GetActionList().Update(); // the list drops it on the step after
    EXPECT_TRUE(attacker->GetActionList().GetRunning().empty());
}

TEST_F(CombatTest, RemoveOwnerActionDeactivatesItsOwner)
{
    ASSERT_TRUE(victim->IsActive());
    victim->GetActionList().Add(thv::ActionRef(new thv::CRemoveOwnerAction()));
    victim->GetActionList().Update();
    EXPECT_FALSE(victim->IsActive());
    // The action does not finish itself, so one step leaves it in the list of the owner it has
    // deactivated.
    EXPECT_EQ(victim->GetActionList().GetRunning().size(), 1u) << "stays listed";
}

} // namespace
