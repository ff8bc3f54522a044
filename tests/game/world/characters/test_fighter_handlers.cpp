// The fighters' damage handlers: the guard test and its rate, the avoid step, the combo heal, the
// arena bar, the drop roll's level factor, the forwarding to the leader, the connected motions
// and the special hit kinds.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/core/random.h"
#include "game/data/enemy_spawn.h"
#include "game/item/mob_core.h"
#include "game/world/combat/abnormal_state.h"
#include "game/world/characters/partner.h"
#include "tests/game/world/characters/fighter_harness.h"
#include "tests/game/world/world_fixture.h"

namespace {

using fightertest::FighterTest;
using fightertest::MakeRecord;
using fightertest::TestFighter;

// Each motion is tried at guard rate -1 and at 0. "guard" passes at both, "stand", "run", "land2"
// and "walkF" pass only at -1, and "walk", "walkFast" and "dmgC0" pass at neither, so a full rate
// does not open the guard in every motion.
TEST_F(FighterTest, GuardByMotionAndGuardRate)
{
    struct Case {
        const char* motion;
        bool withRollRate; // the rate -1 (always)
        bool withZeroRate;
    };
    const Case cases[] = {
        {"guard", true, true}, {"stand", true, false}, {"run", true, false},  {"land2", true, false},
        {"walkF", true, false}, {"walk", false, false}, {"walkFast", false, false}, {"dmgC0", false, false},
    };
    // "stand" comes in twice, here and from the table. That does no harm because this test picks
    // its motions by name, not by index.
    std::vector<std::string> motions = {"stand"};
    for (const Case& c : cases)
        motions.push_back(c.motion);
    for (float rate : {-1.0f, 0.0f}) {
        thv::EnemySpecRef record = MakeRecord();
        record->guardRate = rate;
        thv::CEnemy* e = AddEnemy(record, motions);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.motion) + " at rate " + std::to_string(rate));
            e->SetMotion(c.motion, 0);
            // The sign of the rate picks the column: at -1 the first flag is expected, at 0 the
            // second.
            EXPECT_EQ(rate < 0.0f ? c.withRollRate : c.withZeroRate, e->GetDamageHandler().IsStandingMotion());
        }
    }
    // The roll: a rate of 0.5 passes about half the time.
    thv::EnemySpecRef record = MakeRecord();
    // With 2000 rolls at 0.5 the mean is 1000 and the standard deviation about 22, so the bounds
    // of 900 and 1100 lie more than four deviations out. The test sets no seed of its own, so
    // narrower bounds could fail by chance.
    record->guardRate = 0.5f;
    thv::CEnemy* e = AddEnemy(record, motions);
    e->SetMotion("stand", 0);
    int yes = 0;
    for (int i = 0; i < 2000; ++i)
        yes += e->GetDamageHandler().IsStandingMotion() ? 1 : 0;
    EXPECT_GT(yes, 900);
    EXPECT_LT(yes, 1100);
}

TEST_F(FighterTest, AvoidingAnAttackerWithinItsReach)
{
    const std::vector<std::string> motions = {"stand", "dodge0", "dodge1_R", "dodge1_L", "dodge1_B"};
    struct Case {
        // Multiplied by the attacker's radius of 0.5 to get its place on the z axis: 1.19 gives
        // 0.595 and 1.21 gives 0.605, so the two cases close in on the limit from both sides.
        float distance; // in attacker radii
        float rate;
        bool avoids;
    };
    // The third case stands well within reach but has rate 0, which shows that distance alone does
    // not trigger the step.
    const Case cases[] = {{1.19f, -1.0f, true}, {1.21f, -1.0f, false}, {1.0f, 0.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        thv::EnemySpecRef record = MakeRecord();
        record->avoidCounterRate = c.rate;
        thv::CEnemy* e = AddEnemy(record, motions);
        TestFighter* attacker = AddFighter({"stand"}, 1, D3DXVECTOR3(0, 0, 0.5f * c.distance));
        // This radius must equal the 0.5 used in the positions, or the table's distances no longer
        // mean attacker radii.
        attacker->SetRadius(0.5f);
        attacker->Place(D3DXVECTOR3(0, 0, 0.5f * c.distance), D3DXVECTOR3(0, 0, 1));
        // The source stays 3 units out in all cases while the outcome changes, so the reach is
        // measured to the attacker and not to this point.
        const D3DXVECTOR3 source(0, 0, 3);
        EXPECT_EQ(c.avoids, e->GetDamageHandler().TryAvoid(source, attacker));
        if (c.avoids) {
            // rfind with position 0 matches only at the start of the name, so any of the four
            // dodge motions is accepted, whichever direction is chosen.
            EXPECT_EQ(0u, e->GetCurrentMotionName().rfind("dodge", 0));
            EXPECT_NE(0u, e->GetBrain().GetEventFlags() & 1);
        } else {
            EXPECT_EQ("stand", e->GetCurrentMotionName());
        }
        // The next case puts a new enemy and attacker in the same places, so the old pair must
        // leave the scene first.
        scene.RemoveAllEntities();
    }
}

TEST_F(FighterTest, ComboHealAndTheArenaBar)
{
    thv::EnemySpecRef record = MakeRecord(7, thv::kFighterComboHeal);
    thv::CEnemy* e = AddEnemy(record);
    // A reference into the enemy's own block: writing to it sets the enemy's HP, and later reads
    // show what the handler did to it.
    thv::CParamSlot& hp = e->GetParamBlock().GetSlot(thv::kStatHp);
    const std::int32_t full = hp.current;
    // Counts over all effects spawned so far, so the number adds up through the test: 1 after the
    // first heal, and 2 at the end because the refused heal in between added none.
    auto heals = [&]() {
        return std::count_if(scene.GetSpawnedEffects().begin(), scene.GetSpawnedEffects().end(),
                             [](const thv::CScene::SpawnedEffect& s) { return s.number == thv::kComboHealEffect; });
    };
    hp.current = 3;
    e->GetDamageHandler().ReportCombo(4, 40, 20, false);
    EXPECT_EQ(full, hp.current);
    EXPECT_EQ(1, heals());
    // Zero HP is the defeated state. The same combo report that healed from 3 HP must now leave
    // the value alone.
    hp.current = 0;
    e->GetDamageHandler().ReportCombo(4, 40, 20, false);
    EXPECT_EQ(0, hp.current) << "a defeated enemy stays down";
    // The record is changed after the enemy was built, so this step relies on the enemy still
    // reading the same record object.
    record->practiceTarget = 1;
    e->GetDamageHandler().ReportCombo(4, 40, 20, false);
    EXPECT_EQ(full, hp.current) << "a practice target heals even then";
    EXPECT_EQ(2, heals());
    // Without the flag nothing happens.
    thv::CEnemy* plain = AddEnemy(MakeRecord());
    // HP starts at 1, above zero, so the missing heal can only come from the missing flag and not
    // from the rule for defeated enemies.
    plain->GetParamBlock().GetSlot(thv::kStatHp).current = 1;
    plain->GetDamageHandler().ReportCombo(4, 40, 20, false);
    EXPECT_EQ(1, plain->GetParamBlock().GetSlot(thv::kStatHp).current);

    thv::ArenaBarRef bar(new thv::CArenaBar(bren::ref_entry<thv::CActor>(), 0, 0, 0));
    e->SetArenaBar(bar);
    // A gain leaves the bar's flash at 0; only the loss that follows sets it to the highlight
    // value. The order matters, since a loss first would leave the flash already set.
    e->GetDamageHandler().AddHp(5, false);
    EXPECT_EQ(0, bar->GetFlash());
    e->GetDamageHandler().AddHp(-5, false);
    EXPECT_EQ(thv::kArenaBarHighlight, bar->GetFlash());
}

TEST_F(FighterTest, DropRollsWeakenAgainstLowerLevelAttackers)
{
    struct Case {
        std::uint8_t enemyLevel;
        std::int32_t attackerLevel;
        float factor;
    };
    // The factor drops by 0.1 for each level the enemy is above the attacker: 21 against 20 gives
    // 0.9 and 25 against 20 gives 0.5. It stops at 0, as 35 against 20 would otherwise give -0.5,
    // and it does not rise above 1 for a stronger attacker.
    const Case cases[] = {{20, 20, 1.0f}, {20, 30, 1.0f}, {25, 20, 0.5f}, {35, 20, 0.0f}, {21, 20, 0.9f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.enemyLevel));
        thv::EnemySpecRef record = MakeRecord();
        record->drops[0] = {11, 30.0f, 0};
        record->drops[1] = {12, 20.0f, 1};
        record->flags2 = thv::kFighter2Drops;
        thv::CEnemy* e = AddEnemy(record, {"stand"}, D3DXVECTOR3(0, 0, 0), c.enemyLevel);
        // The expected factors hold only if the enemy really has the level asked for, so the test
        // stops here when it does not.
        ASSERT_EQ(c.enemyLevel, thv::GetEffectiveLevel(*e));
        for (std::uint32_t seed = 1; seed <= 30; ++seed) {
            bren::GetRandom().Seed(seed);
            // The expected drop comes from the picking function itself, with the level factor
            // already multiplied into the rate of 2. For level 25 against 20 that is 0.5 * 2 = 1.
            const auto expected = thv::PickEnemyDrop(*record, c.factor * 2.0f, false);
            // Seeding again gives StealItem the same random numbers as the direct pick. An extra
            // draw inside StealItem before its pick would shift the sequence and break the match.
            bren::GetRandom().Seed(seed);
            // 7 is neither 0 nor one of the item ids 11 and 12, so a result that was never written
            // shows up as a mismatch.
            std::int32_t result[2] = {7, 7};
            // Set again for every seed, because a successful steal clears these bits and would
            // block the following rolls.
            e->GetDamageHandler().effectMask = thv::kFighter2Drops;
            e->GetDamageHandler().StealItem(result, c.attackerLevel, 2.0f, false);
            EXPECT_EQ(expected.first, result[0]);
            EXPECT_EQ(expected.second, result[1]);
            EXPECT_EQ(result[1] != 0, (e->GetDamageHandler().effectMask & thv::kFighter2Drops) == 0)
                << "a drop turns the drops off";
        }
        scene.RemoveAllEntities();
    }
}

// The drop slot of the enemy's mob core (-1) stolen: the thief is given the enemy's own core, as
// its kill drop makes it; -1 itself names no item, and making it ended the game.
TEST_F(FighterTest, AStolenMobCoreSlotIsTheEnemysOwnCore)
{
    thv::EnemySpecRef record = MakeRecord(46);
    // No seed is set in this test, so the slot's 100 has to make it come out whatever the roll.
    record->drops[0] = {-1, 100.0f, 0};
    thv::CEnemy* e = AddEnemy(record);
    e->GetDamageHandler().effectMask = thv::kFighter2Drops;
    std::int32_t result[2] = {7, 7};
    e->GetDamageHandler().StealItem(result, 5, 25.0f, true);
    EXPECT_EQ(0, result[0]);
    // The item id is built from the record's id, 46, plus the mob core base, so the -1 of the slot
    // never reaches the thief.
    EXPECT_EQ(static_cast<std::int32_t>(46 + thv::kMobCoreIdBase), result[1]);
    EXPECT_EQ(0u, e->GetDamageHandler().effectMask & thv::kFighter2Drops);
}

// A leader whose handler records what it is told.
class LeaderHandler : public thv::CDamageHandler {
public:
    using CDamageHandler::CDamageHandler;
    // The overrides only write a line and do not call the base class, so a notification ends here
    // and the leader's own state is not changed by it.
    void ReceiveStolen(thv::CCharacter&, std::uint32_t item, std::int32_t) override
    {
        told.push_back("stolen " + std::to_string(item));
    }
    void OnDefeated(thv::CDamageHandler&) override { told.push_back("kill"); }
    void OnKillRecord(std::uint32_t key, std::int32_t index) override
    {
        told.push_back("record " + std::to_string(key) + " " + std::to_string(index));
    }
    void OnPartnerDown(thv::CCharacter& partner) override { told.push_back("down " + partner.GetName()); }
    // Kept in order of arrival, so a test can check the sequence of the notifications as well as
    // their content.
    std::vector<std::string> told;
};

TEST_F(FighterTest, NotificationsReachTheLeader)
{
    auto* leader = charharness::AddCharacter(scene, D3DXVECTOR3(0, 0, 3), 1);
    // The plain pointer is kept to read the log later; the leader's handler reference holds the
    // object, so the pointer is good only while the leader keeps this handler.
    auto* heard = new LeaderHandler(leader);
    leader->SetDamageHandler(thv::DamageHandlerRef(heard));

    TestFighter* partner = AddFighter({"stand"}, 1);
    partner->SetName("pal");
    partner->SetDamageHandler(thv::DamageHandlerRef(new thv::CPartnerDamageHandler(partner)));
    thv::CDamageHandler& p = partner->GetDamageHandler();
    // The same four calls are made before and after the leader is set. The first round must be
    // dropped without a leader and must not be delivered late.
    p.ReceiveStolen(*leader, 42, 0);
    p.OnDefeated(p);
    p.OnKillRecord(5, 1);
    p.DetachFromTargets();
    EXPECT_TRUE(heard->told.empty()) << "nothing without a leader";
    partner->SetLeader(leader->GetWorldSelf());
    p.ReceiveStolen(*leader, 42, 0);
    p.OnDefeated(p);
    p.OnKillRecord(5, 1);
    // DetachFromTargets already ran once in the round without a leader. Clearing the mark lets the
    // second call count as a new death, so that "down pal" is reported.
    partner->GetDamageHandler().deathHandled = 0;
    p.DetachFromTargets();
    EXPECT_EQ((std::vector<std::string>{"stolen 42", "kill", "record 5 1", "down pal"}), heard->told);

    // Without this the partner's four lines would still be in the log and the exact comparison
    // below would fail.
    heard->told.clear();
    thv::CEnemy* e = AddEnemy(MakeRecord());
    e->SetLeader(leader->GetWorldSelf());
    e->GetDamageHandler().OnDefeated(e->GetDamageHandler());
    e->GetDamageHandler().OnKillRecord(5, 1);
    EXPECT_EQ((std::vector<std::string>{"kill"}), heard->told) << "an enemy forwards only its kills";
}

TEST_F(FighterTest, ConnectedMotionsOfPartnersUntilTheHitRecordsAreCleared)
{
    // The order of this list fixes the motion indices: "stand" is 0, "swdA0_0" is 1 and "swdA0_1"
    // is 2, which is the tag expected on the hit.
    TestFighter* f = AddFighter({"stand", "swdA0_0", "swdA0_1"}, 1);
    f->SetDamageHandler(thv::DamageHandlerRef(new thv::CPartnerDamageHandler(f)));
    f->GetDamageHandler().SetBehaviorFlags(thv::kFighterPartnerMode);
    TestFighter* victim = AddFighter({"stand"}, -2, D3DXVECTOR3(0, 0, 1));
    f->SetMotion("swdA0_1", 0);
    thv::CAttackDefinition definition;
    thv::HitRef hit = thv::CreateHit(definition, f->GetWorldSelf(), 1.0f, worldtest::NewNode("a"),
                                     bren::TransformNodeRef());
    // The motion index is written into the hit at this point, so it must run after SetMotion and
    // before the landed hit is recorded.
    f->AdjustHit(*hit);
    EXPECT_EQ(2, hit->tag) << "the hit carries the current motion's index";
    auto& handler = dynamic_cast<thv::CFighterDamageHandler&>(f->GetDamageHandler());
    thv::PendingHit pending;
    pending.hit = hit;
    handler.RecordLandedHit(*victim, pending, 0);
    EXPECT_TRUE(handler.HasHitInMotion(2));
    EXPECT_FALSE(handler.HasHitInMotion(1));
    // A partner chains only from a motion whose hit connected, and in the planned button.
    EXPECT_TRUE(f->AllowAttack(1, 0, 0));
    // The plan is used up from its end. Button 1 stands for A and is refused while B is last;
    // button 2 matches B, is allowed and removes it, leaving "A".
    f->brain->SetInputKeys("AB");
    EXPECT_FALSE(f->AllowAttack(1, 0, 0)) << "the plan's last letter is B";
    EXPECT_TRUE(f->AllowAttack(2, 0, 0));
    EXPECT_EQ("A", f->brain->GetInputKeys());
    handler.ClearHitRecords();
    EXPECT_FALSE(handler.HasHitInMotion(2));
    // "A" is now the last letter and button 1 would fit the plan, so the refusal comes from the
    // cleared hit records alone.
    EXPECT_FALSE(f->AllowAttack(1, 0, 0));

    // Hits of a non-partner do not carry their motion.
    TestFighter* other = AddFighter({"stand"}, -2);
    thv::HitRef plain = thv::CreateHit(definition, other->GetWorldSelf(), 1.0f, worldtest::NewNode("b"),
                                       bren::TransformNodeRef());
    other->AdjustHit(*plain);
    EXPECT_EQ(-1, plain->tag);
}

// The second flag word of the enemy record is the handler's effect mask: the ailments and
// steals that reach the enemy, the exp0 bit, and what the presets clear.
TEST_F(FighterTest, TheRecordsSecondFlagWordIsTheEnemysEffectMask)
{
    TestFighter* attacker = AddFighter({"stand"}, 1, D3DXVECTOR3(0, 0, 1));
    thv::CAttackDefinition freezing;
    freezing.reactionKind = 8;
    freezing.hitFlags = thv::kAbnormalFreeze;
    freezing.SetEffectChance(100.0f);
    // Lands one freezing hit on the victim and tells whether it is frozen afterwards. The chance
    // is 100, so the outcome depends on the victim's effect mask and not on luck.
    const auto freeze = [&](thv::CCharacter& victim) {
        thv::PendingHit pending;
        pending.hit = thv::CreateHit(freezing, attacker->GetWorldSelf(), 1.0f, worldtest::NewNode("a"),
                                     bren::TransformNodeRef());
        pending.hit->attackerLevel = 99;
        victim.GetDamageHandler().ApplyHitBatch(&pending, {&pending}, attacker, 1, 0, 0, true, false);
        return victim.GetDamageHandler().GetAbnormalKind() == thv::kAbnormalFreeze;
    };
    const std::vector<std::string> motions = {"stand", "dmgC1", "dmgB1"};
    // The control gets its mask directly, without a record. It proves that the hit itself can
    // freeze, which gives the refusal in the last case its meaning.
    TestFighter* control = AddFighter(motions, -2);
    control->SetHp(100);
    control->GetDamageHandler().effectMask = thv::kAbnormalFreeze;
    EXPECT_TRUE(freeze(*control)) << "the control fighter";
    thv::EnemySpecRef slime = MakeRecord();
    slime->flags2 = thv::kAbnormalFreeze | thv::kFighter2Drops;
    EXPECT_TRUE(freeze(*AddEnemy(slime, motions))) << "an enemy whose record names freeze";
    EXPECT_FALSE(freeze(*AddEnemy(MakeRecord(), motions))) << "an enemy whose record does not";

    // The presets clear exactly their bits of the word the handler reads.
    thv::EnemySpecRef all = MakeRecord();
    // With every bit set beforehand, each bit a preset clears shows as a zero, and one cleared by
    // mistake shows just as well.
    all->flags2 = 0xFFFFFFFFu;
    // Together these are 0xC01A0, so the "killguard" preset must leave 0xFFF3FE5F. The boss bits
    // include them all, so "scboss" clears everything "killguard" does and more.
    const std::uint32_t guardBits = 0x20u | 0x80u | 0x100u | 0x40000u | 0x80000u;
    const std::uint32_t bossBits = 0x2u | 0x200u | 0x1000u | 0x2000u | 0x4000u | 0x8000u | 0x10000u | 0x20000u |
                                   0x100000u | guardBits | thv::kFighter2Drops;
    const std::pair<thv::CSpawnSpec, std::uint32_t> presets[] = {
        {{}, 0xFFFFFFFFu},
        {{{"killguard", "1"}}, ~guardBits},
        {{{"scboss", "1"}}, ~bossBits},
    };
    for (const auto& [spec, mask] : presets) {
        thv::CEnemy* e = AddEnemy(thv::SpawnEnemy(*all, &spec));
        // The first preset is an empty spec, so its begin() must not be read for the message.
        EXPECT_EQ(mask, e->GetDamageHandler().effectMask) << (spec.empty() ? "plain" : spec.begin()->first);
    }
}

TEST_F(FighterTest, SpecialHitKindsNeverConnectWithEnemiesOrPartners)
{
    thv::CEnemy* e = AddEnemy(MakeRecord());
    TestFighter* p = AddFighter({"stand"}, -2);
    p->SetDamageHandler(thv::DamageHandlerRef(new thv::CPartnerDamageHandler(p)));
    // Both pointers are cast to the base type because a braced list in a range-for needs one
    // common element type. The sphere added to each gives the hit something to touch.
    for (thv::CCharacter* c : {static_cast<thv::CCharacter*>(e), static_cast<thv::CCharacter*>(p)})
        dynamic_cast<charharness::FakeVisual&>(*c->GetVisual()).hitCollisions.emplace_back(-2, 0.5f,
                                                                                          D3DXVECTOR3(0, 1, 0));
    TestFighter* attacker = AddFighter({"stand"}, 1, D3DXVECTOR3(0, 0, 1));
    // The special kinds -16 to -1 are hit modes; the attack kind is a flag word.
    struct Case {
        std::uint32_t hitMode;
        std::uint32_t attackKind;
        bool connects;
    };
    // As signed numbers the first two modes are -16 and -1, the ends of the special range, and
    // 0xFFFFFFEF is -17, just outside it. The last case puts the bits of -16 into the attack kind,
    // where they must have no such effect.
    const Case cases[] = {
        {0xFFFFFFF0u, thv::kAttackPhysical, false}, {0xFFFFFFFFu, thv::kAttackPhysical, false},
        {0xFFFFFFEFu, thv::kAttackPhysical, true},  {0, thv::kAttackPhysical, true},
        {0, 0xFFFFFFF0u, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.hitMode << " " << c.attackKind);
        thv::CAttackDefinition definition;
        definition.hitMode = c.hitMode;
        definition.attackKind = c.attackKind;
        for (thv::CCharacter* victim : {static_cast<thv::CCharacter*>(e), static_cast<thv::CCharacter*>(p)}) {
            thv::HitRef hit = thv::CreateHit(definition, attacker->GetWorldSelf(), 1.0f, worldtest::NewNode("a"),
                                             bren::TransformNodeRef());
            // The box is centred on the victims' spheres and far larger than they are, so a
            // refused hit cannot be a miss; the hit mode decides.
            hit->SetBoxShape(D3DXVECTOR3(0, 1, 0), D3DXVECTOR3(3, 3, 3));
            EXPECT_EQ(c.connects, victim->GetDamageHandler().QueueHit(hit)) << victim->GetName();
        }
        // The classifying function must agree with the handlers: a kind counts as special exactly
        // when the hit did not connect.
        EXPECT_EQ(!c.connects, thv::IsSpecialHitKind(*thv::CreateHit(definition, attacker->GetWorldSelf(), 1.0f,
                                                                    worldtest::NewNode("b"),
                                                                    bren::TransformNodeRef())));
    }
}

} // namespace
