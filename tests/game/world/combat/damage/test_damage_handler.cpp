// The damage handler's own bookkeeping: which hits it queues, hit points, gauges, the stun
// count's decay, the heal pool, the normal map's floor of 1 HP and invincibility.
#include <gtest/gtest.h>

#include "game/world/action/simple_actions.h"
#include "game/world/combat/abnormal_state.h"
#include "tests/game/world/combat/damage/combat_fixture.h"

namespace {

using combattest::CombatTest;

// QueueHit is called directly, so its answer is seen before any damage is worked out. Each block
// spoils one condition of an otherwise good hit.
TEST_F(CombatTest, QueueHitRefusesWhatMustNotStrike)
{
    thv::CAttackDefinition& d = Def();
    thv::CAttackDefinition& own = Def(8, thv::kAttackPhysical | 0x2000000);

    // A hit that is already finished is refused even though its box still covers the victim.
    thv::HitRef finished = Hit(d);
    finished->Finish();
    EXPECT_FALSE(Handler().QueueHit(finished));

    // The attacker's own side: refused unless the definition hits its own side.
    EXPECT_FALSE(attacker->GetDamageHandler().QueueHit(Hit(d)));
    thv::HitRef ownSide = Hit(own);
    // The attacker stands at z = -3, so the box is moved there; otherwise the hit would be refused
    // for touching no volume and say nothing about sides.
    ownSide->SetBoxShape(D3DXVECTOR3(0, 1, -3), D3DXVECTOR3(3, 3, 3));
    EXPECT_TRUE(attacker->GetDamageHandler().QueueHit(ownSide));

    thv::HitRef again = Hit(d);
    // The hit already lists this victim's id, and one hit may not strike the same victim again.
    again->victims.push_back({static_cast<std::int32_t>(victim->GetId()), -1});
    EXPECT_FALSE(Handler().QueueHit(again));

    thv::HitRef away = Hit(d);
    away->SetBoxShape(D3DXVECTOR3(20, 1, 0), D3DXVECTOR3(1, 1, 1));
    EXPECT_FALSE(Handler().QueueHit(away)) << "touches no volume";

    scene.hasWall = true;
    // With the attacker moved to x = -3 and the victim at the origin, a wall at x = -0.5 cuts the
    // line between them.
    scene.wallX = -0.5f;
    attacker->Place(D3DXVECTOR3(-3, 0, 0), D3DXVECTOR3(1, 0, 0));
    EXPECT_FALSE(Handler().QueueHit(Hit(d))) << "the wall stands between attacker and victim";
    // The added 0x1000000 bit is what lets the hit ignore the wall.
    thv::CAttackDefinition& through = Def(8, thv::kAttackPhysical | 0x1000000);
    EXPECT_TRUE(Handler().QueueHit(Hit(through))) << "skips line of sight";
    // The victim's queue holds just the hit that passed the wall. The own-side hit was queued on
    // the attacker's handler, and a refused hit leaves nothing behind.
    EXPECT_EQ(Handler().GetPendingHits().size(), 1u);
}

// List order decides: the first volume is out of reach, and the next one wins although a third
// lies close by. Its id, radius and rate are copied into the pending hit.
TEST_F(CombatTest, QueueHitTakesTheFirstTouchedVolume)
{
    auto& v = victim->Visual();
    v.hitCollisions.clear();
    v.hitCollisions.emplace_back(-2, 0.2f, D3DXVECTOR3(0, 9, 0)); // out of reach
    v.hitCollisions.emplace_back(3, 0.3f, D3DXVECTOR3(0, 1, 0));
    // The volume's rate becomes the pending hit's damageFactor, so a weak spot scales the damage
    // from here on.
    v.hitCollisions.back().rate = 1.5f;
    v.hitCollisions.emplace_back(4, 0.4f, D3DXVECTOR3(0, 1.2f, 0));
    ASSERT_TRUE(Handler().QueueHit(Hit(Def())));
    const thv::PendingHit& p = Handler().GetPendingHits().front();
    EXPECT_EQ(p.volumeId, 3);
    EXPECT_FLOAT_EQ(p.radius, 0.3f);
    EXPECT_FLOAT_EQ(p.damageFactor, 1.5f);
}

// Taking 400 from 400 HP reaches 0 in each row. Sparing stops at 1 and answers false; otherwise
// the answer is true and HP is 0, or the maximum of 1000 when kDmgRefillAtZero is set.
TEST_F(CombatTest, AddHpSparesOrEmptiesOrRefills)
{
    struct Case {
        const char* name;
        std::uint32_t flags;
        bool spare;
        bool answer;
        std::int32_t hp;
    } cases[] = {
        {"spared", 0, true, false, 1},
        {"emptied", 0, false, true, 0},
        {"refilled", thv::kDmgRefillAtZero, false, true, 1000},
    };
    for (const Case& c : cases) {
        victim->SetHp(400);
        Handler().SetBehaviorFlags(c.flags);
        EXPECT_EQ(Handler().AddHp(-400, c.spare), c.answer) << c.name;
        EXPECT_EQ(Hp(), c.hp) << c.name;
    }
    // 990 + 50 would be 1040, so the gain is cut to 1000.
    victim->SetHp(990);
    EXPECT_TRUE(Handler().AddHp(50, false));
    EXPECT_EQ(Hp(), 1000) << "never above the maximum";
}

// Argument 2 feeds the stun gauge and argument 1 the guard gauge. A stun gain of 250 may not carry
// the gauge over 1000: 800 becomes 999, not 1050. A gauge already at 1000 takes the whole gain and
// becomes 1250.
TEST_F(CombatTest, AddGaugeStopsShortOfAFullStunGauge)
{
    thv::StunGauge& stun = Handler().GetStunGauge();
    stun.gauge = 800;
    Handler().AddGauge(2);
    EXPECT_EQ(stun.gauge, 999);
    stun.gauge = 1000;
    Handler().AddGauge(2);
    EXPECT_EQ(stun.gauge, 1250);
    Handler().AddGauge(1);
    EXPECT_EQ(Handler().guardGauge, 750);
    // Either bit alone must block both gauges, so both values stay where the calls above left
    // them.
    for (std::uint32_t bit : {thv::kDmgNoGaugeA, thv::kDmgNoGaugeB}) {
        Handler().SetBehaviorFlags(bit);
        Handler().AddGauge(2);
        Handler().AddGauge(1);
        EXPECT_EQ(stun.gauge, 1250);
        EXPECT_EQ(Handler().guardGauge, 750);
    }
}

// The timer lowers the count on its 3600th update and starts again from 0, so a count of 2 needs
// 7200 updates to run out.
TEST_F(CombatTest, StunCountDecaysEvery3600FramesWhilePositive)
{
    thv::StunGauge& stun = Handler().GetStunGauge();
    stun.count = 2;
    stun.gauge = 10;
    // One update short of the period: the count must still be 2, while the gauge of 10 has long
    // since drained and stopped at 0.
    for (int i = 0; i < 3599; ++i)
        Handler().Update();
    EXPECT_EQ(stun.count, 2);
    EXPECT_EQ(stun.gauge, 0) << "drains by 1 a frame outside reactions";
    Handler().Update();
    EXPECT_EQ(stun.count, 1);
    EXPECT_EQ(stun.timer, 0);
    for (int i = 0; i < 3600; ++i)
        Handler().Update();
    EXPECT_EQ(stun.count, 0);
    // Longer than one period, so a count that went on falling would show as -1, and a timer that
    // went on running would not read 0.
    for (int i = 0; i < 5000; ++i)
        Handler().Update();
    EXPECT_EQ(stun.count, 0);
    EXPECT_EQ(stun.timer, 0) << "held at 0 while the count is 0";

    // The state is written directly to get a reaction without a hit, whose own stun gain would
    // disturb the gauge.
    Handler().reactionState = 8;
    stun.gauge = 10;
    Handler().Update();
    EXPECT_EQ(stun.gauge, 10) << "kept during a reaction";
}

// The pool is paid out one HP per 90 updates: nothing after 89, the first HP on the 90th, and the
// remaining four over the next 360.
TEST_F(CombatTest, HealPoolHealsOneHpEvery90Frames)
{
    thv::CParamSlot& hp = victim->GetParamBlock().GetSlot(thv::kStatHp);
    hp.base = 100;
    hp.current = 50;
    // Add also takes current and maximum HP to cap the pool. With 50 HP missing, all 5 go in.
    Handler().GetHealPool().Add(5, hp.current, 100);
    for (int i = 0; i < 89; ++i)
        Handler().Update();
    EXPECT_EQ(hp.current, 50);
    Handler().Update();
    EXPECT_EQ(hp.current, 51);
    // Ten more periods for the four HP left, so the extra six show that healing stops with the
    // pool.
    for (int i = 0; i < 90 * 10; ++i)
        Handler().Update();
    EXPECT_EQ(hp.current, 55) << "the pool of 5 is spent";
    EXPECT_EQ(Handler().GetHealPool().pool, 0);

    // Only 100 - 98 = 2 HP are missing, so 2 of the 10 offered are kept.
    hp.current = 98;
    Handler().GetHealPool().Add(10, hp.current, 100);
    EXPECT_EQ(Handler().GetHealPool().pool, 2) << "never more than the owner lacks";
}

// The floor is applied by Update, not when HP is set: HP is written as 0 and comes back as 1 after
// one frame on map type 0, but stays 0 on type 1.
TEST_F(CombatTest, NormalMapKeepsACharacterAtOneHp)
{
    scene.SetMapType(0);
    victim->SetHp(0);
    Handler().Update();
    EXPECT_EQ(Hp(), 1);

    scene.SetMapType(1);
    victim->SetHp(0);
    Handler().Update();
    EXPECT_EQ(Hp(), 0) << "a battle map lets it fall";
}

// Invincibility has two independent sources, a held token and the running motion, so each is tried
// without the other.
TEST_F(CombatTest, InvincibleByTokenAndByRecoveryMotion)
{
    EXPECT_FALSE(Handler().IsInvincible());
    {
        // The state lasts as long as a token is held. Both the token and its copy end with this
        // block, and the next check must find the handler vulnerable again.
        auto token = Handler().TakeInvincibility();
        auto copy = token;
        EXPECT_TRUE(Handler().IsInvincible());
    }
    EXPECT_FALSE(Handler().IsInvincible());

    // No token is held here, so the motion name "rcv" alone has to give the answer.
    victim->Visual().SetAnimationByName("rcv", 0);
    EXPECT_TRUE(Handler().IsInvincible());
    // Back to an ordinary motion, so that the batch below is stopped by the token and not by
    // "rcv".
    victim->Visual().SetAnimationByName("stand", 0);

    // An invincible victim drops the frame's hits unresolved.
    auto token = Handler().TakeInvincibility();
    Pass({Hit(Def())});
    EXPECT_EQ(Hp(), 1000);
    EXPECT_TRUE(Handler().GetPendingHits().empty());
}

// An effect without a conditional bit keeps its chance. One with 0x4000 drops to 0 until the
// attacker's own mask has that bit.
TEST_F(CombatTest, FilterEffectChanceNeedsTheConditionalBitOnTheAttacker)
{
    thv::CDamageHandler& h = attacker->GetDamageHandler();
    EXPECT_FLOAT_EQ(h.FilterEffectChance(0x1, 40.0f), 40.0f);
    EXPECT_FLOAT_EQ(h.FilterEffectChance(0x4000 | 0x10000, 40.0f), 0.0f);
    // 0x10000 stays closed, yet the chance passes at 40: the lower bit, 0x4000, is the one looked
    // up.
    h.effectMask = 0x4000;
    EXPECT_FLOAT_EQ(h.FilterEffectChance(0x4000 | 0x10000, 40.0f), 40.0f) << "the lowest bit present decides";
}

// States are set straight on the handler, without a batch, to follow one through its frames:
// replaced by another, held, ended by time, and ended by recovery.
TEST_F(CombatTest, AbnormalStateIsSetEndedAndAsked)
{
    EXPECT_EQ(Handler().SetAbnormalState(thv::MakeAbnormalState(thv::kAbnormalBurn, 3, Hit(Def()))), 1);
    EXPECT_EQ(Handler().GetAbnormalKind(), thv::kAbnormalBurn);
    // Replaces the burn although that had frames left. With 2 frames, the first update holds the
    // character and the second ends the freeze.
    Handler().SetAbnormalState(thv::MakeAbnormalState(thv::kAbnormalFreeze, 2, Hit(Def())));
    // Written after the freeze was set, so the end of the freeze has to put back the earlier 0
    // instead of this value.
    Handler().reactionState = thv::kReactFreeze;
    EXPECT_FALSE(Handler().Update()) << "a holding state stops the motion step";
    EXPECT_TRUE(Handler().Update()) << "ended on its last frame";
    EXPECT_EQ(Handler().GetAbnormalKind(), 0u);
    EXPECT_EQ(Handler().reactionState, 0) << "the reaction from before the freeze";

    Handler().SetAbnormalState(thv::MakeAbnormalState(thv::kAbnormalPoison, 9, Hit(Def())));
    // Ends the poison at once, with its 9 frames still to run.
    Handler().RecoverAbnormal(-1);
    EXPECT_EQ(Handler().GetAbnormalKind(), 0u);
}

// A replacement handler for the same character must keep what is still running. The pool is copied
// as a number and the poison as a clone, so the two handlers do not share one state object.
TEST_F(CombatTest, NewHandlerTakesOverHealPoolAndPoison)
{
    Handler().GetHealPool().pool = 7;
    Handler().SetAbnormalState(thv::MakeAbnormalState(thv::kAbnormalPoison, 9, Hit(Def())));
    thv::DamageHandlerRef next(new thv::CDamageHandler(victim));
    next->TakeOver(Handler());
    EXPECT_EQ(next->GetHealPool().pool, 7);
    EXPECT_EQ(next->GetAbnormalKind(), thv::kAbnormalPoison);
    EXPECT_NE(next->GetAbnormalState().get(), Handler().GetAbnormalState().get()) << "a clone";
}

// The first call empties the attacker's target and sets deathHandled. With that mark set, the
// second call leaves a newly chosen target alone.
TEST_F(CombatTest, DetachFromTargetsEmptiesOthersTargetsOnce)
{
    attacker->GetBrain().SetTarget(victim->GetWorldSelf());
    Handler().DetachFromTargets();
    EXPECT_TRUE(attacker->GetBrain().GetTarget().empty());
    EXPECT_EQ(Handler().deathHandled, 1);
    attacker->GetBrain().SetTarget(victim->GetWorldSelf());
    Handler().DetachFromTargets();
    EXPECT_FALSE(attacker->GetBrain().GetTarget().empty()) << "once per death";
}

// A resolved hit leaves traces on both sides: the victim knows who hit it, and the attacker knows
// whom it hit and has bit 2 raised in its brain's event flags.
TEST_F(CombatTest, LandedHitsAreRecordedOnTheAttackerAndCleared)
{
    Pass({Hit(Def())});
    // The pass ran the landed hits already: recorded during resolution, dropped after.
    EXPECT_TRUE(attacker->GetDamageHandler().GetLandedHits().empty());
    EXPECT_TRUE(Handler().WasHitBy(*attacker));
    EXPECT_TRUE(attacker->GetDamageHandler().HasHitTarget(-1, *victim, 1));
    EXPECT_FALSE(attacker->GetDamageHandler().HasNoHitTargets());
    EXPECT_TRUE(attacker->GetBrain().GetEventFlags() & 2);

    thv::HitRef h = Hit(Def());
    // Queueing and processing by hand stops between the two halves of a pass, the only point here
    // where the attacker's landed list can be seen filled. ProcessLandedHits then empties it.
    ASSERT_TRUE(Handler().QueueHit(h));
    Handler().ProcessHits();
    ASSERT_EQ(attacker->GetDamageHandler().GetLandedHits().size(), 1u);
    EXPECT_EQ(attacker->GetDamageHandler().GetLandedHits().front().victim.get(), victim);
    attacker->GetDamageHandler().ProcessLandedHits();
    EXPECT_TRUE(attacker->GetDamageHandler().GetLandedHits().empty());
}

} // namespace
