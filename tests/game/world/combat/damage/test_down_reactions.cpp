// Down reactions: flinches by side, launches, juggles through the launch timeline, blow-aways,
// tumbles turned into launches, lying rewinds and the two landing events.
#include <gtest/gtest.h>

#include "game/world/motion/behavior_key.h"
#include "tests/game/world/combat/damage/combat_fixture.h"

namespace {

using combattest::CombatTest;

// Static, so the pointer put into a motion state stays valid after the call. A non-null face is
// what marks the character as standing on ground.
const bren::CollisionFace* Floor()
{
    static bren::CollisionFace face{};
    return &face;
}

// Letter B is for hits from behind; from the front it is C for levels 7 and 8 and S for 12. The
// digit counts up within a group: 8 - 7 = 1 gives dmgC1, 12 - 10 = 2 gives dmgS2, and 11 from
// behind gives dmgB1.
TEST_F(CombatTest, FlinchLetterFollowsTheSideHit)
{
    struct Case {
        bool front;
        std::uint8_t level;
        const char* motion;
    } cases[] = {
        {false, 8, "dmgB1@0"}, {true, 8, "dmgC1@0"}, {true, 7, "dmgC0@0"},
        {true, 12, "dmgS2@0"}, {false, 11, "dmgB1@0"},
    };
    for (const Case& c : cases) {
        // Ends the previous row's reaction, so each hit meets a character at rest and is not
        // judged as a follow-up.
        Handler().EndReaction();
        Face(c.front);
        Pass({Hit(Def(c.level))});
        EXPECT_EQ(LastMotion(), c.motion) << int(c.level) << (c.front ? " front" : " behind");
        EXPECT_EQ(Handler().reactionState, c.level);
    }
}

// The hit's 100 damage exceeds the 50 HP left. A level 9 hit would normally flinch, but a lethal
// one launches, with state 16 in place of 9.
TEST_F(CombatTest, LethalFlinchLaunches)
{
    victim->SetHp(50);
    Pass({Hit(Def(9))});
    EXPECT_EQ(LastMotion(), "dwnBl_0@0");
    EXPECT_EQ(Handler().reactionState, 16);
    EXPECT_EQ(Hp(), 0);
}

TEST_F(CombatTest, NonFlinchableGroundedCharacterFlinchesOnlyWithAFullStunGauge)
{
    // Clearing the flags takes away kDmgMayFlinch, and the floor below makes the character
    // grounded.
    Handler().SetBehaviorFlags(0);
    victim->GetMotionState(true).floorHit.face = Floor();
    Face(true);
    Pass({Hit(Def(8))});
    EXPECT_EQ(LastMotion(), "") << "no flinch";
    // The timer starts even though no motion does, so the reaction can still end by itself.
    EXPECT_EQ(Handler().reactionTimer, 90);

    // A gauge well past full lets the same hit through as a flinch. That spends the gauge, 2000 to
    // 0, and adds one to the stun count.
    Handler().GetStunGauge().gauge = 2000;
    Pass({Hit(Def(8))});
    EXPECT_EQ(LastMotion(), "dmgC1@0");
    EXPECT_EQ(Handler().GetStunGauge().gauge, 0);
    EXPECT_EQ(Handler().GetStunGauge().count, 1);

    // The reaction timer ends the reaction of a non-flinchable character.
    for (int i = 0; i < 90; ++i)
        Handler().Update();
    EXPECT_EQ(Handler().reactionState, 0);
}

TEST_F(CombatTest, JuggleRewindsTheLaunchByTheAirAccumulator)
{
    // Launch timeline: dwnBl_0 frames 0..11, then dwnBl_1 frames 1..11.
    ASSERT_EQ(Handler().GetLaunchTimeline().size(), 23u);
    // The rows fit a step back of 5 * (1000 - air) / 1000 timeline entries: 5 at air 0, 2 at 600
    // and none at 1000. Across the seam, dwnBl_1 frame 2 is entry 12 + 1 = 13, and 13 - 5 = 8 is
    // dwnBl_0 frame 8. Frame 3 stops at the first entry instead of going below it.
    struct Case {
        const char* motion;
        std::int32_t frame;
        std::int32_t air;
        const char* expected;
    } cases[] = {
        {"dwnBl_0", 8, 0, "dwnBl_0@3"},
        {"dwnBl_0", 8, 1000, "dwnBl_0@8"}, // not rewound: nothing started
        {"dwnBl_0", 3, 0, "dwnBl_0@0"},
        {"dwnBl_1", 2, 0, "dwnBl_0@8"},    // across the seam
        {"dwnBl_1", 100, 0, "dwnBl_1@11"}, // beyond the timeline: its last entry
        {"dwnBl_3", 9, 0, "dwnBl_3@4"},
        {"dwnBl_0", 8, 600, "dwnBl_0@6"},
    };
    for (const Case& c : cases) {
        Handler().EndReaction();
        // State 16 makes the victim count as already launched, so the level 8 hit juggles it
        // instead of starting a flinch.
        Handler().reactionState = 16;
        Handler().airAccumulator = c.air;
        // Puts the launch at the row's frame. When nothing is started, LastMotion still reports
        // this motion, as in the row with air 1000.
        victim->Visual().SetAnimationByName(c.motion, c.frame);
        Pass({Hit(Def(8))});
        EXPECT_EQ(LastMotion(), c.expected) << c.motion << " " << c.frame << " air " << c.air;
        EXPECT_EQ(Handler().reactionState, 16);
    }
}

// The second level 17 hit arrives within the same reaction and is turned into a launch.
// EndReaction forgets the first blow-away, so the level 18 hit gets its own motion again.
TEST_F(CombatTest, SecondBlowAwayOfAReactionLaunches)
{
    Face(true);
    Pass({Hit(Def(17))});
    EXPECT_EQ(LastMotion(), "dwnBx_0@0");
    EXPECT_EQ(Handler().reactionState, 17);
    Pass({Hit(Def(17))});
    EXPECT_EQ(LastMotion(), "dwnBl_0@0");
    EXPECT_EQ(Handler().reactionState, 16);
    Handler().EndReaction();
    Pass({Hit(Def(18))});
    EXPECT_EQ(LastMotion(), "dwnBz_0@0") << "a new reaction may blow away again";
}

TEST_F(CombatTest, TumblesBecomeLaunchesWithoutFlag8)
{
    Pass({Hit(Def(13))});
    EXPECT_EQ(LastMotion(), "dwnBl_0@0");
    EXPECT_EQ(Handler().reactionState, 16);
    Handler().EndReaction();
    // Added to the flags already set, since replacing them would also take away the right to
    // flinch.
    Handler().SetBehaviorFlags(Handler().GetBehaviorFlags() | thv::kDmgKeepTumbles);
    Pass({Hit(Def(13))});
    EXPECT_EQ(LastMotion(), "dwnR_0a@0");
    EXPECT_EQ(Handler().reactionState, 13);
    // No EndReaction before this one: a tumble may follow a tumble, and level 14 has its own
    // motion.
    Pass({Hit(Def(14))});
    EXPECT_EQ(LastMotion(), "dwnR_0b@0");
}

// Hits on a lying character move its motion back without raising it. Frame 10 goes back 5 to frame
// 5, and state 15 stays although the new hit is only level 8.
TEST_F(CombatTest, LyingCharacterStaysDown)
{
    Pass({Hit(Def(15))});
    EXPECT_EQ(LastMotion(), "dwnF_0@0");
    victim->Visual().SetAnimationByName("dwnF_0", 10);
    Pass({Hit(Def(8))});
    EXPECT_EQ(LastMotion(), "dwnF_0@5");
    EXPECT_EQ(Handler().reactionState, 15);
    // Frame 500 is far past the end, so the place is taken from the last entry and not from the
    // frame number.
    victim->Visual().SetAnimationByName("dwnF_1", 500);
    Pass({Hit(Def(8))});
    EXPECT_EQ(LastMotion(), "dwnF_1@19") << "clamped to the timeline's last entry";
}

// A landing slam picks its next motion from how the slams have gone so far: after the first it
// bounces into dwnBl_2, later it settles into dwnBl_3.
TEST_F(CombatTest, SlamLandRelaunchesOrEnds)
{
    Pass({Hit(Def(19))});
    EXPECT_EQ(LastMotion(), "dwnSl_0@0");
    EXPECT_EQ(Handler().reactionState, 19);
    EXPECT_EQ(Handler().slamCount, 1);
    EXPECT_EQ(Handler().airAccumulator, 0) << "the first slam's lowest value, clamped by the batch";

    const thv::NameListEntry slam{"SlamLand", -1};
    // Called by name through the motion callbacks, which also proves that the handler registered
    // "SlamLand". The second half calls OnSlamLand directly.
    EXPECT_EQ(victim->InvokeMotionCallback(1, slam, nullptr), 2);
    EXPECT_EQ(LastMotion(), "dwnBl_2@0");
    EXPECT_EQ(Handler().airAccumulator, 0);

    // Stands for a later slam with a nearly full air accumulator.
    Handler().slamCount = 2;
    Handler().airAccumulator = 800;
    EXPECT_EQ(Handler().OnSlamLand(), 2);
    EXPECT_EQ(LastMotion(), "dwnBl_3@0");
}

// State and landing speed choose the motion: a launch landing at -0.5 bounces into dwnBl_2, while
// a slam at -0.1 settles into dwnBl_3. State 8 is no down state, so it returns 0 and starts
// nothing.
TEST_F(CombatTest, VictimLandByReactionState)
{
    const thv::NameListEntry land{"VictimLand", -1};
    struct Case {
        std::uint8_t state;
        float lastMoveY;
        std::int32_t result;
        const char* motion;
    } cases[] = {
        {13, 0, 2, "dwnBl_3@0"}, {16, -0.5f, 2, "dwnBl_2@0"}, {19, -0.1f, 2, "dwnBl_3@0"},
        {17, 0, 2, "dwnBx_2@0"}, {18, 0, 2, "dwnBz_2@0"},     {8, 0, 0, "stand@0"},
    };
    for (const Case& c : cases) {
        // Reset to a known motion, so a row that starts none reads "stand@0" and not the previous
        // row's result.
        victim->Visual().SetAnimationByName("stand", 0);
        Handler().reactionState = c.state;
        // Landing keeps 0.8 of the knockback in all rows, even in state 8, where no motion
        // changes.
        Handler().knockback = D3DXVECTOR3(1, 0, 0);
        victim->GetPhysics()->SetLastMove(D3DXVECTOR3(0, c.lastMoveY, 0));
        EXPECT_EQ(victim->InvokeMotionCallback(1, land, nullptr), c.result) << int(c.state);
        EXPECT_EQ(LastMotion(), c.motion) << int(c.state);
        EXPECT_FLOAT_EQ(Handler().knockback.x, 0.8f) << int(c.state);
    }
    // The bounce: half the landing speed upwards.
    Handler().reactionState = 16;
    // Velocity is cleared first, so the 0.25 can come only from the bounce: 0.5 * 0.5.
    victim->GetPhysics()->SetVelocity(D3DXVECTOR3(0, 0, 0));
    victim->GetPhysics()->SetLastMove(D3DXVECTOR3(0, -0.5f, 0));
    Handler().OnVictimLand();
    EXPECT_FLOAT_EQ(victim->GetPhysics()->GetVelocity().y, 0.25f);
}

// A level 8 hit pushes 0.2 along the attacker's direction and turns the victim to -z, towards the
// attacker. One update then halves the push to 0.1.
TEST_F(CombatTest, KnockbackFollowsTheAttackerAndDecays)
{
    Face(true);
    Pass({Hit(Def(8))});
    // The attacker faces +z: the victim is pushed along it and turned to face it.
    EXPECT_NEAR(Handler().knockback.z, 0.2f, 1e-5f);
    D3DXVECTOR3 dir;
    victim->GetDirection(dir);
    EXPECT_NEAR(dir.z, -1.0f, 1e-5f);
    Handler().Update();
    EXPECT_NEAR(Handler().knockback.z, 0.1f, 1e-5f) << "decay 0.5";
}

} // namespace
