// Hit resolution: the damage formula as one table, stun gains, guard, guard break and drain, one
// reaction for a flurry, the full-HP rescue of a non-flinchable character, and evasion.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/world/action/simple_actions.h"
#include "tests/game/world/combat/damage/combat_fixture.h"

namespace {

using combattest::CombatTest;

// An action found by number, counting the hits it is told of.
class NumberedAction : public thv::CAction {
public:
    // Handlers look such actions up by GetId, so one stub can stand for guard drain, utusemi,
    // pavoid or the added attacks, depending on the number given.
    explicit NumberedAction(std::int32_t id) : CAction(thv::kNoActionKind), id_(id) {}
    std::int32_t GetId() const override { return id_; }
    // Stays alive for the whole test, so the list does not drop it between passes.
    bool IsAlive() const override { return true; }
    bool OnHit(thv::CCharacter*, std::int32_t amount, thv::CHit*, bool) override
    {
        // One entry per call, so the size tells how often the handler reported and the value what
        // it reported.
        amounts.push_back(amount);
        return true;
    }
    std::vector<std::int32_t> amounts;

private:
    std::int32_t id_;
};

// A handler that notes the steals it is asked for (giving item 42) and the items it receives.
class StealRecorder : public thv::CDamageHandler {
public:
    using CDamageHandler::CDamageHandler;
    struct Asked {
        std::int32_t level;
        float rate;
        bool forced;
    };
    void StealItem(std::int32_t result[2], std::int32_t level, float rate, bool forced) override
    {
        asked.push_back({level, rate, forced});
        result[0] = 0;
        // The item goes in the second place. Finding 42 in the thief's received list proves that
        // it was passed on from here.
        result[1] = 42;
    }
    void ReceiveStolen(thv::CCharacter&, std::uint32_t item, std::int32_t) override { received.push_back(item); }
    std::vector<Asked> asked;
    std::vector<std::uint32_t> received;
};

TEST_F(CombatTest, DamageFormulaAsATable)
{
    // ComputeDamage is called directly, so the rows show the formula without guard, reaction or
    // HP. The base is attack minus defence, 110 - 10 = 100, and the other columns scale it.
    struct Case {
        const char* name;
        std::int32_t attack;
        // Flag 0x1 takes the physical defence, 0x2 the magic one, and 0x3 their mean: (10 + 9) / 2
        // = 9.5 against attack 10 leaves 0.5. That is cut to 0 before the factors, since 0.5 * 2.5
        // = 1.25 would otherwise give 1.
        std::int32_t physDef, magicDef;
        // 0x400000 in the flags leaves the defence out, so 110 stays 110.
        std::uint32_t flags;
        // The level gap scales the damage: 15 levels above the victim double it, 15 below bring it
        // to 0.
        std::uint8_t attackerLevel, victimLevel;
        std::uint32_t element;
        // Percentages taken off the damage: 99 leaves 1 of 100, and a negative value is a
        // weakness, so -50 gives 150. A compound element, 0x500, reads both slots.
        std::int32_t resistA, resistB; // fire and wind
        std::int32_t reactionHits;
        // The current hit counts too: two earlier hits and a growth of 0.5 give 1 + 0.5 * 3 = 2.5,
        // so 250.
        float comboGrowth;
        std::uint32_t monsterKind;
        // A rate for the victim's monster kind takes the place of the element's resistance: 50
        // gives 150 even where a fire resistance of 80 would leave 20.
        std::int32_t monsterRate;
        float rf, magicFactor, finalFactor;
        std::int32_t expected;
    } cases[] = {
        {"plain", 110, 10, 0, 0x1, 10, 10, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 100},
        {"attack minus defence 0.5", 10, 10, 9, 0x3, 10, 10, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0},
        {"0.5 and a heavy hit", 10, 10, 9, 0x3, 10, 10, 0, 0, 0, 0, 0, 0, 0, 2.5f, 1, 1, 0},
        {"defence ignored", 110, 10, 0, 0x400001, 10, 10, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 110},
        {"gap +15 doubles", 110, 10, 0, 0x1, 25, 10, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 200},
        {"gap -15 gives 0", 110, 10, 0, 0x1, 10, 25, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0},
        {"resistance 100", 110, 10, 0, 0x1, 10, 10, 0x100, 100, 0, 0, 0, 0, 0, 1, 1, 1, 0},
        {"resistance 99", 110, 10, 0, 0x1, 10, 10, 0x100, 99, 0, 0, 0, 0, 0, 1, 1, 1, 1},
        {"compound 100 and 99", 110, 10, 0, 0x1, 10, 10, 0x500, 100, 99, 0, 0, 0, 0, 1, 1, 1, 0},
        {"weakness", 110, 10, 0, 0x1, 10, 10, 0x400, 0, -50, 0, 0, 0, 0, 1, 1, 1, 150},
        {"combo growth", 110, 10, 0, 0x1, 10, 10, 0, 0, 0, 2, 0.5f, 0, 0, 1, 1, 1, 250},
        {"monster kind", 110, 10, 0, 0x1, 10, 10, 0, 0, 0, 0, 0, 0x4000, 50, 1, 1, 1, 150},
        {"monster kind against element", 110, 10, 0, 0x1, 10, 10, 0x100, 80, 0, 0, 0, 0x4000, 50, 1, 1, 1, 150},
        {"magic factor", 110, 0, 10, 0x2, 10, 10, 0, 0, 0, 0, 0, 0, 0, 1, 2, 1, 200},
        {"final factor", 110, 10, 0, 0x1, 10, 10, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0.5f, 50},
        {"critical", 110, 10, 0, 0x1, 10, 10, 0, 0, 0, 0, 0, 0, 0, 1.5f, 1, 1, 150},
    };
    for (const Case& c : cases) {
        // One victim serves all rows, so each row writes each value it depends on and inherits
        // nothing.
        thv::CParamBlock& p = victim->GetParamBlock();
        p.GetSlot(thv::kStatPhysicalDef).base = c.physDef;
        p.GetSlot(thv::kStatMagicDef).base = c.magicDef;
        p.GetSlot(thv::kStatLevel).current = c.victimLevel;
        p.GetSlot(0x100).base = c.resistA;
        p.GetSlot(0x400).base = c.resistB;
        Handler().reactionHits = c.reactionHits;
        Handler().monsterKind = c.monsterKind;
        thv::CAttackDefinition& d = Def(8, c.flags);
        d.SetComboGrowth(c.comboGrowth);
        thv::HitRef h = Hit(d, c.attack);
        h->attackerLevel = c.attackerLevel;
        h->element = c.element;
        h->magicFactor = c.magicFactor;
        h->finalFactor = c.finalFactor;
        // Rows without a monster kind add kind 0 with rate 0, which leaves the damage as it was.
        h->AddMonsterRate(c.monsterKind, c.monsterRate);
        EXPECT_EQ(Handler().ComputeDamage(*h, 1.0f, c.rf), c.expected) << c.name;
    }
}

// A stun value of 40 loses a quarter per earlier stun, 40, 30, 20, 10, and then stays at 10, so a
// character stunned often can still be stunned.
TEST_F(CombatTest, StunGainShrinksWithTheStunCount)
{
    const std::int32_t expected[] = {40, 30, 20, 10, 10};
    for (std::int32_t count = 0; count < 5; ++count) {
        Handler().EndReaction();
        thv::StunGauge& stun = Handler().GetStunGauge();
        stun.gauge = 0;
        stun.count = count;
        thv::CAttackDefinition& d = Def();
        // With attribute 0x1 the effect chance, 40 here, serves as the stun value.
        d.hitFlags = 0x1;
        d.SetEffectChance(40.0f);
        Pass({Hit(d)});
        EXPECT_EQ(stun.gauge, expected[count]) << "stun count " << count;
    }
    // Without attribute 0x1 the damage factor gives the stun value, 1 to 100.
    Handler().EndReaction();
    // Clears the count as well as the gauge; the loop left it at 4, which would shrink the gain
    // checked below.
    Handler().GetStunGauge() = {};
    thv::CAttackDefinition& weak = Def();
    weak.powerFactor = 0.5f;
    Pass({Hit(weak)});
    EXPECT_EQ(Handler().GetStunGauge().gauge, 30);
}

// Guarding needs the flag and a hit from the front. It halves 100 damage to 50, fills the guard
// gauge in place of the ground accumulator, and plays the guard motion without starting a
// reaction.
TEST_F(CombatTest, GuardedHitHalvesDamageAndAddsNoStagger)
{
    Face(true);
    Handler().SetBehaviorFlags(Handler().GetBehaviorFlags() | thv::kDmgGuardPhysical);
    thv::CAttackDefinition& d = Def();
    d.SetStagger(false, 300);
    Pass({Hit(d)});
    EXPECT_EQ(Hp(), 950);
    EXPECT_EQ(Handler().guardGauge, 150);
    EXPECT_EQ(Handler().groundAccumulator, 0);
    EXPECT_EQ(Handler().GetStunGauge().gauge, 0);
    EXPECT_EQ(LastMotion(), "guard@0");
    EXPECT_NE(std::find(combattest::Sounds().begin(), combattest::Sounds().end(), 404), combattest::Sounds().end());
    EXPECT_EQ(Handler().reactionHits, 0) << "a guard is no reaction";

    // From behind nothing is guarded.
    Face(false);
    // Leaves the guard motion, so the second hit is judged by its side alone. The full 100 then
    // takes 950 to 850.
    victim->Visual().SetAnimationByName("stand", 0);
    Pass({Hit(d)});
    EXPECT_EQ(Hp(), 850);
    EXPECT_EQ(Handler().groundAccumulator, 300);
}

// Even halved, 50 damage is more than the 40 HP left. The guard then does not count: its gauge
// stays at 0, and the hit is recorded with its attacker as the kill.
TEST_F(CombatTest, GuardedHitReachingTheRunningHpCountsAsLanded)
{
    Face(true);
    Handler().SetBehaviorFlags(Handler().GetBehaviorFlags() | thv::kDmgGuardPhysical);
    victim->SetHp(40);
    Pass({Hit(Def())});
    EXPECT_EQ(Hp(), 0);
    EXPECT_EQ(Handler().guardGauge, 0);
    EXPECT_FALSE(Handler().GetKillingHit().empty());
    EXPECT_EQ(Handler().GetKiller().get(), attacker);
}

// Starting at 1400, one guarded hit passes the limit of 1500. The gauge returns to 0 and the hit
// gets its normal front flinch.
TEST_F(CombatTest, GuardBreaksAbove1500)
{
    Face(true);
    Handler().SetBehaviorFlags(Handler().GetBehaviorFlags() | thv::kDmgGuardPhysical);
    Handler().guardGauge = 1400;
    Pass({Hit(Def())});
    EXPECT_EQ(Handler().guardGauge, 0);
    EXPECT_NE(std::find(combattest::Sounds().begin(), combattest::Sounds().end(), 410), combattest::Sounds().end());
    EXPECT_EQ(LastMotion(), "dmgC1@0") << "no longer all guarded: the hit's reaction";
}

TEST_F(CombatTest, GuardDrainHeals)
{
    Face(true);
    Handler().SetBehaviorFlags(Handler().GetBehaviorFlags() | thv::kDmgGuardPhysical);
    auto* drain = new NumberedAction(thv::kActGuardDrain);
    // The list takes ownership; the raw pointer is kept just to read the recorded amounts.
    victim->GetActionList().Add(thv::ActionRef(drain));
    victim->SetHp(500);
    Pass({Hit(Def())});
    // The guarded half of 100 is added instead of taken: 500 + 50. The action is told the same 50
    // once, as a positive amount.
    EXPECT_EQ(Hp(), 550);
    ASSERT_EQ(drain->amounts.size(), 1u);
    EXPECT_EQ(drain->amounts[0], 50);
    const auto effects = Effects();
    EXPECT_NE(std::find(effects.begin(), effects.end(), 284u), effects.end());
}

// Damage and hit count go hit by hit, 5 * 100 and 5, but the batch starts a single motion, chosen
// by its highest level, 10.
TEST_F(CombatTest, FiveHitsInOneFrameGiveOneReaction)
{
    Face(true);
    std::vector<thv::HitRef> hits;
    for (std::uint8_t level : {8, 8, 10, 8, 10})
        hits.push_back(Hit(Def(level)));
    Pass(hits);
    EXPECT_EQ(scene.GetDamageNumbers().size(), 5u);
    EXPECT_EQ(Handler().reactionHits, 5);
    EXPECT_EQ(Handler().mostReactionHits, 5);
    EXPECT_EQ(Hp(), 500);
    EXPECT_EQ(Handler().GetLastHit().get(), hits[4].get()) << "highest level, the later on ties";
    // Other motions may have been started too, so only the flinches, which begin with "dmg", are
    // compared.
    std::vector<std::string> flinches;
    for (const std::string& m : victim->Visual().motions)
        if (m.compare(0, 3, "dmg") == 0)
            flinches.push_back(m);
    EXPECT_EQ(flinches, std::vector<std::string>{"dmgS0@0"});
    // No EndReaction in between, so this hit joins the running reaction and the count goes on to
    // 6.
    Pass({Hit(Def(8))});
    EXPECT_EQ(Handler().reactionHits, 6);
}

// 100 damage would kill at 50 HP. HP is first filled to 1000 and the batch taken from that, which
// leaves 900.
TEST_F(CombatTest, LethalBatchOnANonFlinchableCharacterRestoresFullHp)
{
    Handler().SetBehaviorFlags(thv::kDmgRestoreOnLethal);
    victim->SetHp(50);
    Pass({Hit(Def())});
    EXPECT_EQ(Hp(), 900) << "full, then the batch";
    const auto effects = Effects();
    EXPECT_NE(std::find(effects.begin(), effects.end(), 703u), effects.end());
}

TEST_F(CombatTest, UtusemiEvadesWithAnInvincibleEffectCommand)
{
    auto* utusemi = new NumberedAction(thv::kActUtusemi);
    victim->GetActionList().Add(thv::ActionRef(utusemi));
    // Two hits in one batch, but the escape is told once, with amount 0: it evades the batch, not
    // each hit.
    Pass({Hit(Def()), Hit(Def())});
    EXPECT_EQ(Hp(), 1000);
    ASSERT_EQ(utusemi->amounts.size(), 1u);
    EXPECT_EQ(utusemi->amounts[0], 0);
    const auto effects = Effects();
    EXPECT_NE(std::find(effects.begin(), effects.end(), 2215u), effects.end());
    bool found = false;
    // The invincibility comes from an effect command of 60 frames put into the victim's action
    // list, so it outlasts the evaded batch.
    for (const thv::ActionRef& a : victim->GetActionList().GetRunning())
        if (auto* c = dynamic_cast<thv::CActEffectCommand*>(a.get()))
            found = c->duration == 60;
    EXPECT_TRUE(found);
    EXPECT_TRUE(Handler().IsInvincible());
}

// Accepts any motion change and answers 2, so an evasion list can work here without real motion
// data.
class EvadingCharacter : public charharness::TestCharacter {
public:
    using TestCharacter::TestCharacter;
    std::int32_t ChangeMotionTo(std::uint8_t, const thv::NameListEntry& entry, std::int32_t number,
                                thv::CMotionCondition*) override
    {
        GetVisual()->SetAnimationByName(entry.name, number);
        return 2;
    }
};

TEST_F(CombatTest, EvasionListEvades)
{
    auto* evader = Add<EvadingCharacter>(D3DXVECTOR3(0, 0, 0), 1);
    // Moved 30 away, so the hit's box meets just the evader now standing in the victim's place.
    victim->Place(D3DXVECTOR3(30, 0, 0), D3DXVECTOR3(0, 0, 1));
    thv::CNameListKeyValue key;
    key.SetText("stand");
    evader->GetDamageHandler().SetEvasionList(&key);
    Pass({Hit(Def())});
    EXPECT_EQ(evader->GetParamBlock().GetSlot(thv::kStatHp).current, 1000);
    EXPECT_TRUE(evader->GetDamageHandler().IsInvincible());
    // The key is a local handed over by address, so the list is taken off before the key goes out
    // of scope.
    evader->GetDamageHandler().SetEvasionList(nullptr);
}

TEST_F(CombatTest, BlockedHitsAndImmunity)
{
    victim->GetActionList().Add(thv::ActionRef(new NumberedAction(thv::kActPavoid)));
    Pass({Hit(Def())});
    EXPECT_EQ(Hp(), 1000) << "pavoid blocks physical hits";
    Pass({Hit(Def(8, thv::kAttackMagical))});
    EXPECT_LT(Hp(), 1000) << "but not magic ones";
}

// Three effects that move something from victim to attacker or cut HP by share. Each is let in by
// its bit in the victim's effect mask.
TEST_F(CombatTest, DrainAndGravityAndSteal)
{
    attacker->SetHp(100);
    Handler().effectMask = 0x800 | 0x200;
    thv::CAttackDefinition& drain = Def();
    drain.hitFlags = 0x800;
    // For a drain the chance is the share given to the attacker: half of the 100 damage lifts it
    // from 100 to 150.
    drain.SetEffectChance(0.5f);
    Pass({Hit(drain)});
    EXPECT_EQ(Hp(), 900);
    EXPECT_EQ(attacker->GetParamBlock().GetSlot(thv::kStatHp).current, 150);

    thv::CAttackDefinition& gravity = Def();
    gravity.hitFlags = 0x200;
    gravity.SetEffectChance(100.0f);
    Handler().EndReaction();
    // An attack value of 1 could not get past the defence, so the 90 HP lost, a tenth of 900, come
    // from the gravity effect.
    Pass({Hit(gravity, 1)});
    EXPECT_EQ(Hp(), 810) << "a tenth of the running HP, whatever the defence";

    // Steal: the victim is asked with the attacker's level, the effect chance as the rate and
    // the forced flag only for special effect 1; what it gives goes to the attacker.
    auto* stolenFrom = new StealRecorder(victim);
    victim->SetDamageHandler(thv::DamageHandlerRef(stolenFrom));
    auto* thief = new StealRecorder(attacker);
    attacker->SetDamageHandler(thv::DamageHandlerRef(thief));
    // Only special effect 1 forces the steal. The others, -2 included, still ask for one, and the
    // item still arrives.
    for (const auto& [special, forced] : {std::pair{0, false}, {1, true}, {2, false}, {-2, false}}) {
        SCOPED_TRACE(special);
        stolenFrom->asked.clear();
        thief->received.clear();
        // The replacement handler has a mask of its own, so the steal bit must be opened on it,
        // not on the one used above.
        stolenFrom->effectMask = 0x80000000u;
        thv::CAttackDefinition& steal = Def(0);
        steal.hitFlags = 0x80000000u;
        steal.SetEffectChance(7.0f);
        steal.SetSpecialEffect(static_cast<std::int16_t>(special));
        Pass({Hit(steal)});
        ASSERT_EQ(stolenFrom->asked.size(), 1u);
        EXPECT_EQ(stolenFrom->asked[0].level, 10);
        EXPECT_FLOAT_EQ(stolenFrom->asked[0].rate, 7.0f);
        EXPECT_EQ(stolenFrom->asked[0].forced, forced);
        EXPECT_EQ(thief->received, (std::vector<std::uint32_t>{42}));
    }
    // Without the steal bit of the victim's mask nothing is asked.
    stolenFrom->asked.clear();
    stolenFrom->effectMask = 0;
    thv::CAttackDefinition& steal = Def(0);
    steal.hitFlags = 0x80000000u;
    Pass({Hit(steal)});
    EXPECT_TRUE(stolenFrom->asked.empty());
}

// A blown-away character carries a hit of its own, made from the sys/blow record. Without that
// record the reaction runs the same and no hit is made.
TEST_F(CombatTest, BlowAwayMakesABlowHitOnlyWithTheRecord)
{
    Face(true);
    Handler().SetBehaviorFlags(Handler().GetBehaviorFlags() | thv::kDmgKeepTumbles);
    Pass({Hit(Def(17))});
    EXPECT_EQ(Handler().reactionState, 17);
    EXPECT_TRUE(Handler().GetBlowHit().empty()) << "no sys/blow record: no hit";

    thv::CAttackData::PutHit("sys", "blow", 0, Def(0));
    Handler().EndReaction();
    Pass({Hit(Def(18))});
    ASSERT_FALSE(Handler().GetBlowHit().empty());
    // The thrown character is entered as a victim from the start, so QueueHit refuses the hit for
    // it and it cannot strike itself.
    EXPECT_TRUE(Handler().GetBlowHit()->IsVictim(static_cast<std::int32_t>(victim->GetId())));
    EXPECT_EQ(scene.GetHits().back().get(), Handler().GetBlowHit().get());
    // The blow hit belongs to the reaction and is dropped with it.
    Handler().EndReaction();
    EXPECT_TRUE(Handler().GetBlowHit().empty());
}

} // namespace

// The attacker runs both added-attack actions in each row, so the hit alone decides: its physical
// side fires js703, its magic side js704, and special effect -2 stops both.
TEST_F(CombatTest, FollowUpAttacksFireForEachSideTheHitHasAndTheAttackerRuns)
{
    struct Case {
        const char* name;
        std::uint32_t flags;
        std::int16_t special;
        std::vector<std::string> fired;
    };
    const Case cases[] = {
        {"physical", thv::kAttackPhysical, 0, {"js703"}},
        {"magic", thv::kAttackMagical, 0, {"js704"}},
        {"mixed", thv::kAttackPhysical | thv::kAttackMagical, 0, {"js703", "js704"}},
        {"mixed, special -2", thv::kAttackPhysical | thv::kAttackMagical, -2, {}},
    };
    for (const char* name : {"js703", "js704"}) {
        // Copies a definition into the global table, where the striker finds its follow-ups by
        // name. The entries are erased at the end for the sake of later tests.
        thv::CAttackHitRecord& record = thv::g_attackHits["striker"][name][0] = Def(0);
        record.skillName = name; // what the striker notes
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new striker per row, so its started list is empty; it is removed again before the next
        // one takes the same spot.
        combattest::Striker* striker = Add<combattest::Striker>(D3DXVECTOR3(0, 0, -2), 2);
        striker->Visual().attackOwner = "striker";
        striker->Visual().motionList = "striker.mta";
        striker->RefreshVisualState();
        striker->GetActionList().Add(thv::ActionRef(new NumberedAction(thv::kActAddPhys)));
        striker->GetActionList().Add(thv::ActionRef(new NumberedAction(thv::kActAddMagic)));
        thv::CAttackDefinition& d = Def(0, c.flags);
        d.SetSpecialEffect(c.special);
        // Built by hand, since the fixture's hits belong to its own attacker and the follow-ups
        // must come from the striker. The values a fixture hit would already have are therefore
        // filled in below.
        thv::HitRef h = thv::CreateHit(d, striker->GetWorldSelf(), 1.0f, worldtest::NewNode("a"), {});
        h->SetBoxShape(D3DXVECTOR3(0, 1, 0), D3DXVECTOR3(3, 3, 3));
        h->attackValue = 110;
        h->randomFactor = h->extraFactor = h->finalFactor = 1.0f;
        h->magicFactor = 1.0f;
        h->attackerLevel = 10;
        // Takes the next number of the fixture's counter, so this hit's serial differs from those
        // before it.
        h->serial = ++serial;
        Pass({h});
        EXPECT_EQ(striker->started, c.fired);
        scene.RemoveEntity(striker->GetId());
    }
    thv::g_attackHits.erase("striker");
}
