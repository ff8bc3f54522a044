// Extra states on the combat harness: names, shields, drains, counters, spikes, the escape,
// scaled times, charm, "hok" and smoke.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/data/attack_tables.h"
#include "game/world/combat/extra_state.h"
#include "tests/game/world/combat/damage/combat_fixture.h"

namespace {

using combattest::CombatTest;
using combattest::Striker;

// A handler that doubles the ailment durations its character inflicts.
class DoublingHandler : public thv::CDamageHandler {
public:
    using CDamageHandler::CDamageHandler;
    // Installed on the attacker, so a doubled time on the victim proves that the source's handler
    // was asked and not the victim's own.
    std::int32_t ScaleAilmentDuration(std::int32_t frames) override { return frames * 2; }
};

class ExtraStateTest : public CombatTest {
protected:
    // The state added to the character's list, as the list holds it.
    thv::CExtraState* Give(thv::CCharacter& c, const thv::ActionRef& state)
    {
        // The list shares ownership of the action. The returned pointer owns nothing, and after
        // the overload by name the list is all that keeps the state alive, so use the pointer only
        // while the list holds it. It is null if the action is no extra state.
        c.GetActionList().Add(state);
        return dynamic_cast<thv::CExtraState*>(state.get());
    }
    thv::CExtraState* Give(const char* name, std::int32_t time = -1)
    {
        return Give(*victim, thv::MakeSetAbnormalAction(name, time));
    }
};

// The lookup is exact: other case, a trailing blank, an empty name and unknown names all give 0.
TEST_F(ExtraStateTest, NamesMapToTheirNumbersExactly)
{
    const struct {
        const char* name;
        std::int32_t id;
    } cases[] = {
        {"hpshield", 112}, {"shield", 0},     {"haou", 307},   {"hok", 0},     {"cover", 100},
        {"smoke", 114},    {"reflect", 202},  {"acounterB", 213}, {"dn_magic", 300}, {"HPSHIELD", 0},
        {"hpshield ", 0},  {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(thv::ExtraStateId(c.name), c.id) << '"' << c.name << '"';
}

TEST_F(ExtraStateTest, HpShieldHoldsAQuarterOfMaximumHp)
{
    thv::CParamSlot& hp = victim->GetParamBlock().GetSlot(thv::kStatHp);
    // 403 does not divide by 4, which shows the rounding: 100.75 is cut to 100.
    hp.base = 403;
    hp.current = 403;
    thv::CExtraState* shield = Give("hpshield");
    EXPECT_EQ(shield->GetCounter(), 100);
    // OnHit answers true while the shield holds and false on the call that breaks it.
    EXPECT_TRUE(shield->OnHit(victim, -60, nullptr, false));
    EXPECT_TRUE(shield->IsAlive());
    EXPECT_FALSE(shield->OnHit(victim, -40, nullptr, false)) << "100 - 60 - 40 = 0 breaks it";
    EXPECT_FALSE(shield->IsAlive());
}

// The limit counts calls, not frames: with 500 frames left, the 16th drain still ends the state.
TEST_F(ExtraStateTest, GuardDrainEndsOnTheSixteenthDrain)
{
    thv::CExtraState* drain = Give("guarddrain", 500);
    for (int i = 0; i < 15; ++i)
        EXPECT_TRUE(drain->OnHit(victim, 5, nullptr, true)) << i;
    EXPECT_TRUE(drain->IsAlive());
    EXPECT_FALSE(drain->OnHit(victim, 5, nullptr, true));
    EXPECT_FALSE(drain->IsAlive());
}

TEST_F(ExtraStateTest, CounterUsesOneChargePerEvasionAndIgnoresGuardedCalls)
{
    // For a counter the time argument is its number of charges, here 2, so Step must leave it
    // alone.
    thv::CExtraState* counter = Give("acounterA", 2);
    counter->Step(victim, nullptr);
    EXPECT_EQ(counter->GetTime(), 2) << "charges do not count down";
    EXPECT_TRUE(counter->OnHit(victim, -10, nullptr, true));
    EXPECT_TRUE(victim->Visual().motions.empty()) << "guarded calls do nothing";
    // Damage 0 is what an evaded hit reports. Each such call spends one charge and plays the
    // counter motion once, so the second ends the state.
    counter->OnHit(victim, 0, nullptr, false);
    EXPECT_TRUE(counter->IsAlive());
    counter->OnHit(victim, 0, nullptr, false);
    EXPECT_FALSE(counter->IsAlive());
    EXPECT_EQ(victim->Visual().motions, (std::vector<std::string>{"CS114_0@0", "CS114_0@0"}));

    thv::CExtraState* b = Give("acounterB", 1);
    // The same kind of guarded call that acounterA ignored spends this state's single charge.
    b->OnHit(victim, -10, nullptr, true);
    EXPECT_FALSE(b->IsAlive()) << "acounterB counters any call";
    EXPECT_EQ(victim->Visual().motions.back(), "CS116_0@0");
}

// spikeA answers unguarded damage calls, spikeB and spikeC guarded ones. The wrong kind must start
// no attack and show no effect, yet OnHit still answers true.
TEST_F(ExtraStateTest, SpikesFireOnTheirKindOfDamageCall)
{
    Striker* owner = Add<Striker>(D3DXVECTOR3(3, 0, 0), 1);
    for (const char* name : {"js608", "js707", "js708"}) {
        thv::CAttackDefinition& d = Def();
        d.skillName = name;
        // The attack table is global, so these entries must be erased at the end or later tests
        // would find them.
        thv::g_attackHits["spiky"][name][0] = d;
    }
    owner->Visual().attackOwner = "spiky";
    owner->Visual().motionList = "spiky.mta";
    // The attack owner and motion list were changed directly on the visual, so the character has
    // to read them again before a spike can find its record.
    owner->RefreshVisualState();
    const struct {
        const char* state;
        bool guarded;
        const char* attack;
        std::uint32_t effect;
    } cases[] = {
        {"spikeA", false, "js608", 573}, {"spikeA", true, nullptr, 573},  {"spikeB", true, "js707", 2096},
        {"spikeB", false, nullptr, 2096}, {"spikeC", true, "js708", 2032}, {"spikeC", false, nullptr, 2032},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.state) + (c.guarded ? " guarded" : " unguarded"));
        owner->started.clear();
        // Effects pile up in the scene over the rows, so each row compares with the number before
        // its own call.
        const std::size_t effects = CountEffect(c.effect);
        thv::CExtraState* spike = Give(*owner, thv::MakeSetAbnormalAction(c.state, 100));
        EXPECT_TRUE(spike->OnHit(owner, -20, nullptr, c.guarded));
        if (c.attack) {
            EXPECT_EQ(owner->started, std::vector<std::string>{c.attack});
            EXPECT_EQ(CountEffect(c.effect), effects + 1);
            D3DXVECTOR3 centre;
            owner->GetSecondSphereCentre(centre);
            // The spike's hit sits 0.1 behind the second sphere's centre, measured against the
            // owner's facing.
            const D3DXVECTOR3 expected = centre - owner->GetDirection() * 0.1f;
            EXPECT_FLOAT_EQ(owner->hits.back()->GetPosition().z, expected.z);
        } else {
            EXPECT_TRUE(owner->started.empty());
            EXPECT_EQ(CountEffect(c.effect), effects);
        }
        // Takes the state off again, so an earlier row's spike cannot answer the next row's call.
        spike->Cancel(owner);
    }
    thv::g_attackHits.erase("spiky");
}

// The hit costs no HP but spends the escape, long before its 300 frames are up, and moves the
// victim to the attacker's place.
TEST_F(ExtraStateTest, UtusemiEscapesAboveTheAttackerOnAnEvadedBatch)
{
    thv::CExtraState* escape = Give("utusemi", 300);
    Pass({Hit(Def())});
    EXPECT_FALSE(escape->IsAlive());
    EXPECT_EQ(Hp(), 1000) << "evaded";
    EXPECT_EQ(CountEffect(566), 1u);
    EXPECT_NE(std::find(combattest::Sounds().begin(), combattest::Sounds().end(), 105), combattest::Sounds().end());
    EXPECT_EQ(victim->Visual().motions.back(), "CS045_0@0");
    const D3DXVECTOR3 feet = victim->GetNextFeet();
    EXPECT_FLOAT_EQ(feet.y, 3.5f) << "0.5 and the probe's 3.0 above the attacker's feet";
    // The attacker's z: the victim comes down where its attacker stands.
    EXPECT_FLOAT_EQ(feet.z, -3.0f);
}

TEST_F(ExtraStateTest, LateStatesTakeTheSourcesScaledTimeOnce)
{
    // The attacker is the source of the states below; the victim keeps its ordinary handler.
    attacker->SetDamageHandler(thv::DamageHandlerRef(new DoublingHandler(attacker)));
    // blind and haou are doubled, hirisk keeps its 100, and dn_move's -1 stays -1 instead of
    // becoming -2.
    const struct {
        const char* name;
        std::int32_t time;
        std::int32_t expected;
    } cases[] = {{"blind", 100, 200}, {"haou", 50, 100}, {"hirisk", 100, 100}, {"dn_move", -1, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        thv::ActionRef state = thv::MakeSetAbnormalAction(c.name, c.time);
        // The source has to be set before the state is added, because adding it asks the source's
        // handler for the scaled time.
        state->SetSource(attacker->GetCharacterSelf());
        thv::CExtraState* given = Give(*victim, state);
        EXPECT_EQ(given->GetTime(), c.expected);
        // Cloned after the scaling. Adding the clone with the same source must not scale again:
        // blind stays at 200 and does not reach 400.
        thv::ActionRef copy(state->Clone());
        copy->SetSource(attacker->GetCharacterSelf());
        auto* cloned = Give(*victim, copy);
        EXPECT_EQ(cloned->GetTime(), c.expected) << "a clone keeps the scaled time";
        given->Cancel(victim);
        cloned->Cancel(victim);
    }
}

// The same name gives different states by origin: MakeExtraStateAction's charm changes the
// character's side, MakeSetAbnormalAction's does not.
TEST_F(ExtraStateTest, CharmFromTheActLibraryTakesTheSideUntilItEnds)
{
    thv::ActionRef charm = thv::MakeExtraStateAction("charm", 3);
    charm->SetSource(attacker->GetCharacterSelf());
    victim->GetActionList().Add(charm);
    EXPECT_EQ(victim->GetSide(), -1);
    for (int i = 0; i < 3; ++i)
        victim->GetActionList().Update();
    EXPECT_FALSE(charm->IsAlive());
    // The state died on the third update; the side is checked after one more, when the list has
    // dealt with the dead state.
    victim->GetActionList().Update();
    EXPECT_EQ(victim->GetSide(), 1) << "the side back at the end";

    thv::ActionRef plain = thv::MakeSetAbnormalAction("charm", 3);
    plain->SetSource(attacker->GetCharacterSelf());
    victim->GetActionList().Add(plain);
    EXPECT_EQ(victim->GetSide(), 1) << "setabnormal's charm is a plain state";
    EXPECT_EQ(plain->GetId(), 304);

    thv::ActionRef puppet = thv::MakeExtraStateAction("marionette", 30);
    puppet->SetSource(attacker->GetCharacterSelf());
    victim->GetActionList().Add(puppet);
    EXPECT_EQ(victim->GetSide(), 2) << "the source's side";
    // The marionette still has its 30 frames to run, so the side must come back through leaving
    // the scene and not through its end.
    victim->GetActionList().OnLeaveScene();
    EXPECT_EQ(victim->GetSide(), 1) << "leaving the scene gives it back";
}

// The 5 given here is ignored. The state carries number 307, the one "haou" maps to, and ends on
// the 600th step.
TEST_F(ExtraStateTest, HokLastsSixHundredFramesWhateverTheScriptSays)
{
    thv::ActionRef hok = thv::MakeExtraStateAction("hok", 5);
    EXPECT_EQ(hok->GetId(), 307);
    // The clone counts for itself: the 600 steps taken by the original leave it untouched.
    thv::ActionRef copy(hok->Clone());
    for (int i = 0; i < 599; ++i)
        hok->Step(victim, nullptr);
    EXPECT_TRUE(hok->IsAlive());
    hok->Step(victim, nullptr);
    EXPECT_FALSE(hok->IsAlive());
    EXPECT_TRUE(copy->IsAlive()) << "a fresh 600 frames";
}

// A target is cleared only if its holder is on another side and aims at the smoked character. The
// ally fails the first condition, the other character the second.
TEST_F(ExtraStateTest, SmokeClearsOnlyTheTargetsOfOtherSides)
{
    charharness::TestCharacter* ally = Add(D3DXVECTOR3(2, 0, 0), 1);
    charharness::TestCharacter* other = Add(D3DXVECTOR3(-2, 0, 0), 2);
    attacker->GetBrain().SetTarget(victim->GetWorldSelf());
    ally->GetBrain().SetTarget(victim->GetWorldSelf());
    other->GetBrain().SetTarget(ally->GetWorldSelf());
    Give("smoke", 60);
    EXPECT_TRUE(attacker->GetBrain().GetTarget().empty());
    EXPECT_FALSE(ally->GetBrain().GetTarget().empty()) << "same side";
    EXPECT_FALSE(other->GetBrain().GetTarget().empty()) << "aims at someone else";
}

} // namespace
