// The computer-controlled fighter: its motion-event table, the attack and key commands its brain
// decides, the "_v_mob" rolls, the counter and step callbacks, what a normal map turns off and
// its silent footsteps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/random.h"
#include "game/world/action/acml.h"
#include "game/world/characters/skill_cursor.h"
#include "tests/game/world/characters/fighter_harness.h"

namespace {

using fightertest::FighterTest;
using fightertest::Key;
using fightertest::TestFighter;

// A fighter's handler whose list of characters hit by the current attack the test fills.
class TargetsHandler : public thv::CFighterDamageHandler {
public:
    using CFighterDamageHandler::CFighterDamageHandler;
    // Replaces the handler's own bookkeeping with the flag below, so a case can say whether the
    // current attack has hit someone without staging a real hit.
    bool HasNoHitTargets() override { return noTargets; }
    // Starts as "nobody hit"; a case that wants a hit has to clear it.
    bool noTargets = true;
};

TEST_F(FighterTest, TheTableCbNpcHoldsItsThirteenNames)
{
    // The whole vector is compared, order included, so a new callback must go in at its sorted
    // place. The order is by character code, which is why "MSWait2" comes before "MagicFinish":
    // capital S sorts before small a. The names stand here without the "CB_" that the motion keys
    // carry.
    const std::vector<std::string> expected = {"ChargeReset", "Counter",  "CounterB", "DeadCheck", "DownRecover",
                                               "LandRun",     "LostLand", "MSWait",   "MSWait2",   "MagicFinish",
                                               "SlamLand",    "Step",     "VictimLand"};
    EXPECT_EQ("cb_npc", thv::CNpcFighter::GetMotionCallbacks().GetKind());
    EXPECT_EQ(expected, thv::CNpcFighter::GetMotionCallbacks().GetNames());
}

TEST_F(FighterTest, AttackCommandsTheFighterRefuses)
{
    // In each row, buttons is a mask (1 for A, 2 for B, 3 for both), extra is the id of an extra
    // state to add, with 0 for none, and expected is 2 for an accepted command or 0 for a refused
    // one.
    struct Case {
        const char* what;
        std::uint8_t buttons;
        std::uint8_t air;
        std::uint8_t charge;
        bool busy;
        std::int32_t extra;
        float targetDistance; // < 0: no target
        std::int32_t expected;
    };
    // The rows come in contrasting pairs. State 301 stops A but lets B through, while 300 stops B.
    // The distance rows place the limit between 0.4 and 0.6 and show that it concerns only a
    // charge: a plain A at 0.4 is still accepted.
    const Case cases[] = {
        {"A", 1, 0, 0, false, 0, -1.0f, 2},
        {"B", 2, 0, 0, false, 0, -1.0f, 2},
        {"A and B", 3, 0, 0, false, 0, -1.0f, 0},
        {"air A", 1, 1, 0, false, 0, -1.0f, 0},
        {"busy brain", 1, 0, 0, true, 0, -1.0f, 0},
        {"A under dn_action", 1, 0, 0, false, 301, -1.0f, 0},
        {"B under dn_action", 2, 0, 0, false, 301, -1.0f, 2},
        {"B under dn_magic", 2, 0, 0, false, 300, -1.0f, 0},
        {"charge beside the target", 1, 0, 1, false, 0, 0.4f, 0},
        {"charge at a distance", 1, 0, 1, false, 0, 0.6f, 2},
        {"plain A beside the target", 1, 0, 0, false, 0, 0.4f, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestFighter* f = AddFighter({"stand", "swdA0_1"});
        // With both variables at 1 the roll succeeds every time, so chance cannot cause a refusal
        // and whatever the row sets up is the only possible reason.
        f->brain->SetInt("_v_mobA", 1);
        f->brain->SetInt("_v_mobB", 1);
        if (c.busy)
            f->brain->Suspend("", thv::HolderEntry());
        if (c.extra)
            humanoidtest::AddExtraState(*f, c.extra);
        if (c.targetDistance >= 0.0f) {
            TestFighter* foe = AddFighter({"stand"}, 1, D3DXVECTOR3(0, 0, c.targetDistance));
            f->brain->SetTarget(foe->GetWorldSelf());
        }
        // The call takes charge before air, whereas the struct lists air before charge. Both are
        // the same integer type, so mixing them up would compile without a word.
        EXPECT_EQ(c.expected, f->TryAttack(1, Key("swdA0_1"), c.buttons, c.charge, c.air));
        // Answer and effect are checked together: the motion must change exactly when the command
        // was accepted, so a refusal that still switched the motion would fail.
        EXPECT_EQ(c.expected != 0, f->GetCurrentMotionName() == "swdA0_1");
        // Clears fighter and foe before the next row, so a target from a distance row cannot stand
        // near the following fighter.
        scene.RemoveAllEntities();
    }
}

TEST_F(FighterTest, MobVariablesDecideHowOftenAttacksChain)
{
    struct Case {
        const char* what;
        // From 0 up this is the integer to store. -1 leaves the variable out altogether and -2
        // stores a float in its place.
        int set; // -1 missing, -2 a float
        int low;
        int high;
    };
    // The bounds are for 3000 rolls. One in three gives about 1000, hence 900 to 1100; one in two
    // gives about 1500, hence 1400 to 1600. The values 0 and 1 leave no room for chance, so their
    // bounds are exact.
    const Case cases[] = {
        {"0: never", 0, 0, 0},         {"1: always", 1, 3000, 3000},     {"3: one in three", 3, 900, 1100},
        {"missing: one in two", -1, 1400, 1600}, {"a float counts as 2", -2, 1400, 1600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reseeding for each row makes the counts repeat from run to run and keeps them
        // independent of the order of the rows.
        bren::GetRandom().Seed(99);
        TestFighter* f = AddFighter();
        // The float row stores 5.0 on purpose. Were it read as the number 5, about 600 of the 3000
        // rolls would succeed, far below the lower bound of 1400; the count shows that a float is
        // treated like the default 2.
        if (c.set >= 0)
            f->brain->SetInt("_v_mobA", c.set);
        else if (c.set == -2)
            f->brain->vars["_v_mobA"].SetFloat(5.0f);
        int yes = 0;
        for (int i = 0; i < 3000; ++i)
            yes += f->AllowAttack(1, 0, 0) ? 1 : 0;
        EXPECT_GE(yes, c.low);
        EXPECT_LE(yes, c.high);
        scene.RemoveAllEntities();
    }
}

TEST_F(FighterTest, OnlyTheAKeyTogglesAndOffKeysAreFollowed)
{
    TestFighter* f = AddFighter({"stand", "next", "guard"});
    f->brain->SetInt("_v_mobA", 1);
    // For these masks the answer is 0 both with the flag on and with it off, so the return value
    // cannot tell the two apart. Only the list of recorded changes shows that the second call was
    // followed.
    for (std::uint16_t mask : {0x20, 0x40, 0x800}) {
        SCOPED_TRACE(mask);
        f->changes.clear();
        EXPECT_EQ(0, f->TryKeyToggle(1, Key("next"), 1, mask));
        EXPECT_TRUE(f->changes.empty()) << "refused when on";
        EXPECT_EQ(0, f->TryKeyToggle(0, Key("next"), 1, mask));
        // This one must stop the test on failure, since the next line reads the first element.
        ASSERT_EQ(1u, f->changes.size()) << "followed when off";
        EXPECT_EQ(0, f->changes[0].first);
    }
    f->changes.clear();
    // The A key's mask with the variable at 1: the roll cannot fail, so the command is accepted
    // and the motion really changes.
    EXPECT_EQ(2, f->TryKeyToggle(1, Key("next"), 1, 0x10));
    EXPECT_EQ("next", f->GetCurrentMotionName());
    // "guard" always follows, whatever the variable says; a busy brain never.
    f->brain->SetInt("_v_mobA", 0);
    // The previous call left the fighter in "next", so the guard has to be set again. With the
    // variable at 0 a roll could not succeed, so the 2 that follows comes from the guard motion
    // itself.
    f->SetMotion("guard", 0);
    EXPECT_EQ(2, f->TryKeyToggle(1, Key("next"), 1, 0x10));
    // The same guard that has just been followed is refused once the brain is suspended, so the
    // busy brain outranks the guard's exemption.
    f->brain->Suspend("", thv::HolderEntry());
    f->SetMotion("guard", 0);
    EXPECT_EQ(0, f->TryKeyToggle(1, Key("next"), 1, 0x10));
}

TEST_F(FighterTest, CounterOnlyInTheExactGuardAtItsFrame)
{
    // One fighter serves all the rows, so each row has to set motion, frame and counter answer
    // afresh before it calls.
    TestFighter* f = AddFighter({"stand", "guard", "guardX", "GA0_0", "GA1_0"});
    struct Case {
        const char* motion;
        std::int32_t frame;
        bool agrees;
        const char* callback;
        std::int32_t expected;
        const char* after;
    };
    // Every refusal differs from an accepted row in one point: frame 9 instead of 10, "guardX"
    // instead of "guard", or a counter that does not agree. "guardX" shows that the name is
    // compared whole and not by its beginning.
    const Case cases[] = {
        {"guard", 10, true, "CB_Counter", 2, "GA0_0"},  {"guard", 10, true, "CB_CounterB", 2, "GA1_0"},
        {"guard", 9, true, "CB_Counter", 0, "guard"},   {"guardX", 10, true, "CB_Counter", 0, "guardX"},
        {"guard", 10, false, "CB_Counter", 0, "guard"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.motion) + " " + std::to_string(c.frame) + " " + c.callback);
        f->SetMotion(c.motion, 0);
        // The frame is written after the motion is set, so that setting the motion cannot
        // overwrite it.
        f->Visual().frame = c.frame;
        f->counter = c.agrees;
        EXPECT_EQ(c.expected, thv::GotoListedMotion(Key(c.callback), 1, *f));
        EXPECT_EQ(c.after, f->GetCurrentMotionName());
        // The key's flag off: nothing.
        f->SetMotion(c.motion, 0);
        // Repeats the row's setup, since an accepted counter has already moved the fighter on. Now
        // only the flag differs, so the 0 is due to the flag alone.
        f->Visual().frame = c.frame;
        EXPECT_EQ(0, thv::GotoListedMotion(Key(c.callback), 0, *f));
    }
}

TEST_F(FighterTest, StepFramesByMotion)
{
    const std::vector<std::string> motions = {"stand", "rc0", "ft1", "guard", "dodge0", "dodge1_R", "dodge1_L", "dodge1_B"};
    struct Case {
        const char* motion;
        std::int32_t frame;
        bool hitSomeone;
        std::int32_t expected;
    };
    // "rc0" steps at frame 1 whether or not anyone was hit, "ft1" at frame 1 only after a hit, and
    // "guard" at frame 10. "stand" is tried at both frames and steps at neither.
    const Case cases[] = {
        {"rc0", 1, false, 2},   {"rc0", 2, false, 0},   {"ft1", 1, true, 2}, {"ft1", 1, false, 0},
        {"ft1", 2, true, 0},    {"guard", 10, false, 2}, {"guard", 1, false, 0}, {"stand", 1, false, 0},
        {"stand", 10, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.motion) + " " + std::to_string(c.frame));
        TestFighter* f = AddFighter(motions);
        // The handler is created raw so that its flag stays reachable, and the handle passed to
        // the fighter then owns it. The flag is the opposite of the row's hitSomeone.
        auto* handler = new TargetsHandler(f);
        handler->noTargets = !c.hitSomeone;
        f->SetDamageHandler(thv::DamageHandlerRef(handler));
        // Hit points are needed for a step, as the last check in this test shows by taking them
        // away.
        f->SetHp(10);
        f->SetMotion(c.motion, 0);
        f->Visual().frame = c.frame;
        EXPECT_EQ(c.expected, thv::GotoListedMotion(Key("CB_Step"), 1, *f));
        if (c.expected) {
            // rfind with position 0 is a test for the beginning of the name: it gives 0 only if
            // the name starts with "dodge". The direction is left open, since any of the four
            // dodge motions would do.
            EXPECT_EQ(0u, f->GetCurrentMotionName().rfind("dodge", 0)) << f->GetCurrentMotionName();
            EXPECT_EQ(1u, f->brain->GetEventFlags() & 1) << "the brain hears of the step";
        }
        scene.RemoveAllEntities();
    }
    // No step code, no hit points or the brain's block: no step.
    TestFighter* f = AddFighter(motions);
    // "rc0" at frame 1 is a combination accepted above, so each refusal below has to come from the
    // one thing changed before it. Step code, event flags and hit points are tried in turn, and
    // each is put right before the next is spoiled.
    f->SetHp(10);
    f->SetMotion("rc0", 0);
    f->Visual().frame = 1;
    f->step = 0x30;
    EXPECT_EQ(0, thv::GotoListedMotion(Key("CB_Step"), 1, *f));
    f->step = 8;
    f->brain->SetEventFlags(2);
    EXPECT_EQ(0, thv::GotoListedMotion(Key("CB_Step"), 1, *f));
    f->brain->SetEventFlags(0);
    f->SetHp(0);
    EXPECT_EQ(0, thv::GotoListedMotion(Key("CB_Step"), 1, *f));
}

TEST_F(FighterTest, ANormalMapTurnsTheBattleCallbacksOffAndClearsExtraStates)
{
    // The map type is set before the fighter joins the scene, because it is on entering that the
    // extra states are ended.
    scene.SetMapType(0);
    auto* f = new TestFighter();
    fightertest::Rig(*f, {"stand", "land", "rc0", "dodge0", "dodge1_R"});
    // Held here too: ending the state drops the list's reference.
    auto* state = new humanoidtest::ExtraState(306);
    const thv::ActionRef held(state);
    f->GetActionList().Add(held);
    scene.AddEntity(bren::ref_object<thv::CActor>(f));
    EXPECT_FALSE(state->alive) << "entering a normal map ends the extra states";
    f->SetHp(10);
    f->SetMotion("rc0", 0);
    f->Visual().frame = 1;
    // Frame 1 of "rc0" would allow a step on a battle map, so the 0 answers here are down to the
    // map type.
    for (const char* callback : {"CB_LandRun", "CB_MagicFinish", "CB_Step"})
        EXPECT_EQ(0, thv::GotoListedMotion(Key(callback), 1, *f)) << callback;
    EXPECT_EQ("rc0", f->GetCurrentMotionName());
    f->SkillSignalOn();
    EXPECT_TRUE(f->GetHeldObject()->empty());

    // On a battle map the same callbacks act.
    scene.SetMapType(1);
    EXPECT_EQ(2, thv::GotoListedMotion(Key("CB_LandRun"), 1, *f));
    EXPECT_EQ("land", f->GetCurrentMotionName());
    // The landing callback has just moved the fighter to "land", where the step would have no
    // matching frame, so "rc0" and its frame are restored.
    f->SetMotion("rc0", 0);
    f->Visual().frame = 1;
    EXPECT_EQ(2, thv::GotoListedMotion(Key("CB_Step"), 1, *f));
    f->SkillSignalOn();
    EXPECT_TRUE(f->GetHeldObject()->empty()) << "no action definition, nothing to cast";
    // The definition is a local handed over by address, so it has to outlive the calls that use
    // it. It is what the signal lacked a moment ago: the same call now leaves something in the
    // held object.
    thv::CAcml definition("<acml><cursor cast=\"2\" speed=\"0.1\" range=\"3\" area=\"1\"/></acml>");
    f->BeginActionDefinition(&definition, 0);
    f->SkillSignalOn();
    ASSERT_FALSE(f->GetHeldObject()->empty());
    EXPECT_EQ(f->GetScene(), (*f->GetHeldObject())->GetScene());
}

TEST_F(FighterTest, FootstepSoundsAreSilent)
{
    // The humanoid plays through the visual's sound table; the fighter's filter is what is tested.
    TestFighter* f = AddFighter();
    // The silent range is 1000 to 1199. These three are its two ends and a number inside; the loop
    // after it takes the neighbours 999 and 1200, which must still be heard, so a limit off by one
    // fails on either side.
    for (std::uint32_t n : {1000u, 1100u, 1199u}) {
        sounds.clear();
        f->PlaySound(n);
        EXPECT_TRUE(sounds.empty()) << n;
    }
    for (std::uint32_t n : {999u, 1200u}) {
        sounds.clear();
        f->PlaySound(n);
        EXPECT_EQ(std::vector<std::int32_t>{static_cast<std::int32_t>(n)}, sounds) << n;
    }
}

TEST_F(FighterTest, WeaponMotionsAndTheLookAtTheAttackerInDodges)
{
    TestFighter* f = AddFighter({"stand", "dodge0"});
    EXPECT_EQ("swdA0_0", f->GetWeaponMotionName(1)) << "no weapon counts as a sword";
    EXPECT_EQ("swdB0_0", f->GetWeaponMotionName(0));
    // The AI's basic attacks open with the weapon motion of their first key.
    for (const auto& [keys, motion] : {std::pair{"AAA", "swdA0_0"}, std::pair{"ABA", "swdA0_0"},
                                       std::pair{"BB", "swdB0_0"}, std::pair{"A", "swdA0_0"}})
        EXPECT_EQ(motion, f->GetFirstComboMotion(keys, true)) << keys;
    // No attacker known: no turn.
    f->SetMotion("dodge0", 0);
    const D3DXVECTOR3 before = f->GetDirection();
    f->LookAtAttacker(1);
    // The vectors are compared exactly, so even a tiny turn would show.
    EXPECT_EQ(before, f->GetDirection());
}

} // namespace
