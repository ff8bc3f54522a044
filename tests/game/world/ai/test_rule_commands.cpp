// Rule commands: what each rule type builds from its record, when a rule can start, its label,
// and the charge-and-act command of basic rules.
#include <cstdint>
#include <map>

#include "game/data/job_skill_tables.h"
#include "game/world/ai/action_command.h"
#include "game/world/ai/approach_command.h"
#include "game/world/ai/rule_command.h"
#include "tests/game/data/start_tables_fixture.h"
#include "tests/game/world/ai/ai_fixture.h"

using aitest::Doc;
using aitest::TestCharacter;

namespace {

// A brain whose state time the test sets.
class TimedBrain : public aitest::TestBrain {
public:
    using TestBrain::TestBrain;
    // Replaces the base brain's value, so a test can choose how much state time a charge finds
    // when it begins.
    std::int32_t GetStateTime() override { return stateTime; }
    std::int32_t stateTime = 0;
};

class RuleCommands : public aitest::AiTest {
protected:
    // The base set-up runs first because this override would otherwise replace it.
    void SetUp() override
    {
        aitest::AiTest::SetUp();
        definition.reset(new thv::CAiml());
        // The actions differ in what the rules read from them: "hit" has a range and a display
        // name, "bolt" is magic by its trait, and "mc" has a negative charge. The keys c0, c1 and
        // c3 carry their charge number, where c0 leaves the attribute out.
        ASSERT_TRUE(definition->Load(Doc("<aiml><action key='hit' method='atk1' name='Hit' range='3'/>"
                                         "<action key='bolt' method='atk2' trait='magic' name='Bolt'/>"
                                         "<action key='c3' method='atk1' charge='3'/>"
                                         "<action key='c1' method='atk1' charge='1'/>"
                                         "<action key='c0' method='atk1'/>"
                                         "<action key='mc' method='atk2' charge='-2'/></aiml>")));
    }
    // The rule looks its action up in the definition while it is being built, so the definition
    // has to be loaded before this is called.
    thv::CRuleCommand Rule(std::uint32_t type, const std::string& param) const
    {
        return thv::CRuleCommand(thv::AiActionSpec{type, param}, *definition);
    }
    // A character with a body and a focus sphere (where the charge effect shows).
    TestCharacter* Body(std::int32_t side, const D3DXVECTOR3& feet)
    {
        TestCharacter* c = charharness::AddCharacter(scene, feet, side);
        // Besides standing and moving, the body needs "atk1" and "atk2", the methods of the
        // actions above, so that a performed action shows as the current motion.
        auto* visual = new charharness::BodyVisual(0.5f, {"stand", "walk", "run", "atk1", "atk2"});
        visual->focus = thv::SphereRef(new thv::CSphere(-2, 0.3f, D3DXVECTOR3(0, 1, 0)));
        c->SetVisual(thv::VisualRef(visual));
        c->SetRadius(0.5f);
        c->Place(feet, D3DXVECTOR3(0, 0, 1));
        // Hit points are set because attack rules refuse to start on a target that has none.
        c->SetHp(100);
        return c;
    }
    // The character holds the brain through the reference it is given; the returned pointer is for
    // access only and must not be deleted. With a null target the brain is left without a current
    // one.
    TimedBrain* BrainFor(TestCharacter* c, TestCharacter* target)
    {
        auto* brain = new TimedBrain(c, definition);
        c->SetBrain(thv::BrainRef(brain));
        brain->SetCalm(false);
        if (target)
            brain->SetCurrentTarget(thv::MakeCharacterTarget(target->GetCharacterSelf()));
        return brain;
    }
    std::vector<std::uint32_t> EffectNumbers() const
    {
        std::vector<std::uint32_t> out;
        for (const auto& e : scene.GetSpawnedEffects())
            out.push_back(e.number);
        return out;
    }

    thv::AimlRef definition;
};

TEST_F(RuleCommands, ActionRulesBuildAnActionCommandWithTheirCounts)
{
    // low and high bound the hold drawn for a clone, both included. A missing count means 0, a
    // single count is exact, and a reversed pair is put in order: "-3,-9" draws from -9 to -3.
    struct Case {
        const char* param;
        bool targeted;
        std::int32_t low, high;
    } cases[] = {{"hit", true, 0, 0},
                 {"hit,7", true, 7, 7},
                 {"hit,5,15,false", false, 5, 15},
                 {"hit,2,4,yes", true, 2, 4},
                 {"hit,-3,-9", true, -9, -3},
                 // Counts from saves and other users' items may span the whole 32-bit range.
                 {"hit,-2147483648,2147483647", true, INT32_MIN, INT32_MAX},
                 {"hit,2147483647,-2147483647", true, INT32_MIN + 1, INT32_MAX},
                 {"hit,2147483646,2147483647", true, INT32_MAX - 1, INT32_MAX}};
    for (const Case& c : cases) {
        thv::CRuleCommand rule = Rule(thv::RULE_ACTION, c.param);
        auto* inner = dynamic_cast<thv::CActionCommand*>(rule.GetInner().get());
        ASSERT_NE(inner, nullptr) << c.param;
        // Of the third values tried, "false" clears the flag while "yes" leaves it set, as does
        // leaving the value out.
        EXPECT_EQ(inner->IsTargeted(), c.targeted) << c.param;
        EXPECT_EQ(inner->GetAction().get(), definition->FindAction("hit").get());
        // The hold is read from fresh clones, ten per case, since one draw could fit by luck. For
        // the widest pair any value fits; what matters there is that drawing works although
        // 2147483647 - (-2147483648) is 4294967295, more than 32 signed bits hold.
        for (int i = 0; i < 10; ++i) {
            const thv::SchemeCommandRef clone = rule.Clone();
            const auto& cloned = static_cast<thv::CRuleCommand&>(*clone);
            ASSERT_NE(cloned.GetInner().get(), inner) << "the inner command is cloned";
            const std::int32_t hold = static_cast<thv::CActionCommand&>(*cloned.GetInner()).GetHold();
            EXPECT_TRUE(hold >= c.low && hold <= c.high) << c.param << " " << hold;
        }
        EXPECT_EQ(rule.GetLabel(), "Hit") << "the action's display name";
    }
}

TEST_F(RuleCommands, ChaseRulesTakeANumberOrAnActionsRange)
{
    // The first part is a distance or the key of an action whose range is used, so "hit" gives 3.
    // The second part sets lead: "x", "chase" and "near" give 1, while "los", an empty value or
    // none gives 0. "0", ".5" and an unknown key build no inner command.
    struct Case {
        const char* param;
        float factor; // 0: no inner command
        std::int32_t lead;
    } cases[] = {
        {"2.5,x", 2.5f, 1}, {"2.5,chase", 2.5f, 1}, {"2.5,los", 2.5f, 0}, {"2.5", 2.5f, 0}, {"2.5,''", 2.5f, 0},
        {"hit,los", 3.0f, 0}, {"hit,near", 3.0f, 1}, {"nothing,x", 0.0f, 0}, {"0,x", 0.0f, 0}, {".5", 0.0f, 0},
    };
    for (const Case& c : cases) {
        thv::CRuleCommand rule = Rule(thv::RULE_CHASE, c.param);
        // The cast gives null both for an absent command and for one of another type, so the null
        // check below covers either.
        auto* inner = dynamic_cast<thv::CApproachCommand*>(rule.GetInner().get());
        if (c.factor == 0.0f) {
            EXPECT_EQ(inner, nullptr) << c.param;
            continue;
        }
        ASSERT_NE(inner, nullptr) << c.param;
        EXPECT_FLOAT_EQ(inner->GetState().factor, c.factor) << c.param;
        EXPECT_EQ(inner->GetState().lead, c.lead) << c.param;
        // Holds for "hit,los" as well: the action only lends its range and does not become the
        // rule's action.
        EXPECT_TRUE(rule.GetAction().empty());
    }
    EXPECT_EQ(Rule(thv::RULE_CHASE, "2.5,x").GetLabel(), "2.5mchase") << "the editor sentence";
    // A key stands in the sentence without the "m" that follows a number.
    EXPECT_EQ(Rule(thv::RULE_CHASE, "hit").GetLabel(), "hitchase");
}

TEST_F(RuleCommands, RulesWithoutAnInnerCommandCompleteAtOnceAndAreLabelled)
{
    TestCharacter* c = Body(1, D3DXVECTOR3(0, 0, 0));
    TimedBrain* brain = BrainFor(c, nullptr);
    // Four ways to end up without an inner command: an unknown key in an action rule and in a
    // basic rule, the lost rule, and a type value that no rule has.
    for (const thv::AiActionSpec& record :
         {thv::AiActionSpec{thv::RULE_ACTION, "nothing"}, thv::AiActionSpec{thv::RULE_BASIC, "nothing"},
          thv::AiActionSpec{thv::RULE_LOST, ""}, thv::AiActionSpec{0x40000, "x"}}) {
        thv::CRuleCommand rule(record, *definition);
        EXPECT_TRUE(rule.GetInner().empty());
        // Such a rule reports done and not failed, although CanStart turns it down.
        EXPECT_EQ(Run(rule, *brain), thv::SCHEME_DONE);
        EXPECT_FALSE(rule.CanStart(*brain, thv::CharacterEntry())) << record.param;
        EXPECT_EQ(rule.GetRecord().param, record.param);
    }
    EXPECT_EQ(Rule(thv::RULE_ACTION, "nothing").GetLabel(), "nothing") << "the sentence names the key";
    EXPECT_EQ(Rule(thv::RULE_BASIC, "nothing").GetLabel(), "nact");
    EXPECT_EQ(Rule(thv::RULE_LOST, "").GetLabel(), "lost");
    // The key is unknown here too, so there is nothing to run, and yet a chase rule may start.
    EXPECT_TRUE(Rule(thv::RULE_CHASE, "nothing").CanStart(*brain, thv::CharacterEntry())) << "chase rules always";
    std::ostringstream xml;
    // The parameter is written back as it was given, "los" included, because the rule keeps its
    // record.
    Rule(thv::RULE_BASIC, "bolt,los").ToXml()->Write(xml, "");
    EXPECT_EQ(xml.str(), "<do type=\"basic\" param=\"bolt,los\"/>");
}

TEST_F(RuleCommands, CanStartTestsExtraStatesTraitsAndTheSkillCountdown)
{
    TestCharacter* c = Body(1, D3DXVECTOR3(0, 0, 0));
    TestCharacter* foe = Body(-2, D3DXVECTOR3(0, 0, 2));
    TimedBrain* brain = BrainFor(c, foe);
    const thv::CharacterEntry target = foe->GetCharacterSelf();
    // State 204 stops basic rules of both kinds, 301 stops only the physical "hit" and 300 only
    // the magic "bolt". Action rules start in spite of these states.
    struct Case {
        std::uint32_t type;
        const char* param;
        std::int32_t state; // 0: none
        bool expected;
    } cases[] = {
        {thv::RULE_BASIC, "hit", 0, true},    {thv::RULE_BASIC, "hit", 204, false}, {thv::RULE_BASIC, "hit", 300, true},
        {thv::RULE_BASIC, "hit", 301, false}, {thv::RULE_BASIC, "bolt", 300, false}, {thv::RULE_BASIC, "bolt", 301, true},
        {thv::RULE_BASIC, "bolt", 204, false}, {thv::RULE_ACTION, "hit", 204, true}, {thv::RULE_ACTION, "bolt", 300, true},
    };
    for (const Case& k : cases) {
        // One character serves all cases, so the state of the case before has to go first.
        c->extraStates.clear();
        if (k.state)
            c->extraStates.push_back(k.state);
        EXPECT_EQ(Rule(k.type, k.param).CanStart(*brain, target), k.expected) << k.param << " " << k.state;
    }
    c->extraStates.clear();
    foe->SetHp(0);
    EXPECT_FALSE(Rule(thv::RULE_BASIC, "hit").CanStart(*brain, target)) << "attacks need a living target";
    foe->SetHp(100);

    // An action of a job skill waits for the owner's skill countdown.
    Build("js.tbl", "key u32\nrecord u32 str32 u8 str32 u16 u16 i32 f32 f32 str32 str32\n" + tablestest::JobLayout() +
                        "sort\ndata\n" +
                        tablestest::Row({"5", "9", "Rush", "2", "", "10", "11", "-90", "4", "45", "", "note",
                                         tablestest::Jobs({})}));
    // The order matters: the table is written, then loaded, and only then is the definition read,
    // because "js:5" is resolved to the row with key 5 while the action loads.
    thv::LoadJobSkillTable();
    ASSERT_TRUE(definition->Load(Doc("<aiml><action key='rush' method='js:5'/></aiml>")));
    ASSERT_NE(definition->FindAction("rush")->GetJobSkill(), nullptr);
    // Built after the reload, so that it finds the new action in the definition.
    thv::CRuleCommand rush = Rule(thv::RULE_BASIC, "rush");
    EXPECT_TRUE(rush.CanStart(*brain, target));
    // Nothing in this test counts the 30 down, so the rule stays blocked until Stop.
    c->countdown.Start(30);
    EXPECT_FALSE(rush.CanStart(*brain, target));
    std::int32_t changed = 0;
    // The inner command is run directly, past CanStart, to show that it checks the countdown
    // itself and ends without waiting for it.
    EXPECT_EQ(Run(*rush.GetInner(), *brain, &changed), thv::SCHEME_DONE) << "a rethinkable brain gives up";
    c->countdown.Stop();
    EXPECT_TRUE(rush.CanStart(*brain, target));
}

TEST_F(RuleCommands, BasicRulesChargeForTheChargeFramesLessTheStateTime)
{
    TestCharacter* foe = Body(-2, D3DXVECTOR3(0, 0, 30));
    // A charge of 3 takes 20 updates less the state time: 20 - 8 = 12. The result does not fall
    // below 1, so a state time of 30 still leaves one update, as does an action without a charge.
    struct Case {
        const char* action;
        std::int32_t stateTime;
        std::int32_t total;
    } cases[] = {{"c3", 8, 12}, {"c3", 0, 20}, {"c3", 30, 1}, {"c1", 8, 1}, {"c0", 0, 1}};
    for (const Case& k : cases) {
        // A character that does not move acts where it stands: no approach, turn or effect.
        TestCharacter* c = Body(1, D3DXVECTOR3(0, 0, 0));
        // Facing along x while the foe stands 30 away along z, so a turn or a step toward it would
        // show in the facing or in z.
        c->Place(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0));
        c->kindFlags = thv::KIND_FIXED;
        TimedBrain* brain = BrainFor(c, foe);
        brain->stateTime = k.stateTime;
        thv::CRuleCommand prototype = Rule(thv::RULE_BASIC, std::string(k.action) + ",x");
        const thv::SchemeCommandRef rule = prototype.Clone();
        auto& charge = static_cast<thv::CChargeActionCommand&>(*static_cast<thv::CRuleCommand&>(*rule).GetInner());
        const std::size_t effects = scene.GetSpawnedEffects().size();
        // Runs the updates before the last one; with a total of 1 the body is skipped and the
        // action comes on the first update.
        for (std::int32_t frame = 1; frame < k.total; ++frame) {
            // Starts at -1 so that the 0 expected below must have been written by the update.
            std::int32_t changed = -1;
            ASSERT_EQ(Run(*rule, *brain, &changed), thv::SCHEME_RUNNING);
            EXPECT_EQ(changed, 0);
            EXPECT_EQ(charge.GetCharged(), frame);
        }
        std::int32_t changed = 0;
        // The update that fills the charge also performs the action, and it still reports running;
        // done comes one update later.
        EXPECT_EQ(Run(*rule, *brain, &changed), thv::SCHEME_RUNNING);
        EXPECT_EQ(charge.GetChargeTotal(), k.total) << k.action << " " << k.stateTime;
        EXPECT_EQ(charge.GetCharged(), k.total);
        EXPECT_EQ(changed, 2) << "performed on the update the charge completes";
        EXPECT_EQ(c->GetCurrentMotionName(), "atk1");
        EXPECT_EQ(brain->GetCurrentActionKey(), definition->FindAction(k.action)->GetIdentity());
        EXPECT_EQ(brain->GetState(), static_cast<std::int32_t>(thv::TRAIT_ATTACK));
        EXPECT_EQ(Run(*rule, *brain), thv::SCHEME_DONE) << "then done once the brain may rethink";
        D3DXVECTOR3 facing;
        c->GetDirection(facing);
        EXPECT_NEAR(facing.x, 1.0f, 1e-5f) << "it did not turn";
        EXPECT_EQ(c->GetPosition().z, 0.0f);
        // Compared with the count taken before, because the scene keeps its list across the cases.
        EXPECT_EQ(scene.GetSpawnedEffects().size(), effects) << "no charge effect";
    }
}

TEST_F(RuleCommands, TheChargeEffectShowsWhileChargingAndTheApproachComesFirst)
{
    TestCharacter* foe = Body(-2, D3DXVECTOR3(0, 0, 1.5f));
    struct Case {
        const char* action;
        std::uint32_t effect;
    } cases[] = {{"c3", 251}, {"mc", 255}, {"bolt", 255}};
    for (const Case& k : cases) {
        TestCharacter* c = Body(1, D3DXVECTOR3(0, 0, 0));
        TimedBrain* brain = BrainFor(c, foe);
        const thv::SchemeCommandRef rule = Rule(thv::RULE_BASIC, k.action).Clone();
        auto& charge = static_cast<thv::CChargeActionCommand&>(*static_cast<thv::CRuleCommand&>(*rule).GetInner());
        const std::size_t before = scene.GetSpawnedEffects().size();
        std::uint8_t status = 0;
        int updates = 0;
        // Stops as soon as the brain has a current action, that is, once the attack was performed.
        // The limit of 100 turns a command that never acts into a failed test instead of an
        // endless loop.
        do {
            status = Run(*rule, *brain);
            ++updates;
            // A fresh clone has the total -1, so the updates spent on the approach are not
            // expected to show the effect.
            if (charge.GetCharged() < charge.GetChargeTotal()) {
                EXPECT_TRUE(charge.HasChargeEffect());
            }
        } while (status == thv::SCHEME_RUNNING && brain->GetCurrentActionKey() == 0 && updates < 100);
        // Exactly one effect per case: it is spawned once and not again on each charging update.
        ASSERT_EQ(scene.GetSpawnedEffects().size(), before + 1) << k.action;
        // "mc" gets the same effect as "bolt" although it has no magic trait in the document,
        // because its charge is negative.
        EXPECT_EQ(scene.GetSpawnedEffects().back().number, k.effect) << k.action;
        EXPECT_FALSE(charge.HasChargeEffect()) << "ended when the action is performed";
        EXPECT_EQ(brain->GetCurrentActionKey(), definition->FindAction(k.action)->GetIdentity());
    }
    // Without a live target: 254.
    TestCharacter* c = Body(1, D3DXVECTOR3(0, 0, 0));
    // The null target leaves the brain nothing to attack, so the first update already fails.
    TimedBrain* brain = BrainFor(c, nullptr);
    EXPECT_EQ(Run(*Rule(thv::RULE_BASIC, "c3").Clone(), *brain), thv::SCHEME_FAILED);
}

TEST_F(RuleCommands, AClonedChargeStartsAfreshWithTheSameApproach)
{
    thv::CRuleCommand rule = Rule(thv::RULE_BASIC, "hit,near");
    auto& inner = static_cast<thv::CChargeActionCommand&>(*rule.GetInner());
    EXPECT_FLOAT_EQ(inner.GetApproach().factor, 3.0f) << "the action's range";
    EXPECT_EQ(inner.GetApproach().lead, 1);
    const thv::SchemeCommandRef clone = rule.Clone();
    auto& cloned = static_cast<thv::CChargeActionCommand&>(*static_cast<thv::CRuleCommand&>(*clone).GetInner());
    // The clone has an approach state of its own, so running it does not alter the prototype's.
    // The settings in it are equal.
    EXPECT_NE(&cloned.GetApproach(), &inner.GetApproach());
    EXPECT_FLOAT_EQ(cloned.GetApproach().factor, 3.0f);
    EXPECT_EQ(cloned.GetApproach().lead, 1);
    // The total is not known before the first update, since it depends on the state time found
    // then. -1 marks that.
    EXPECT_EQ(cloned.GetChargeTotal(), -1);
    EXPECT_EQ(Rule(thv::RULE_BASIC, "hit").Clone()->GetLabel(), "Hit");
    EXPECT_EQ(static_cast<thv::CChargeActionCommand&>(*Rule(thv::RULE_BASIC, "hit").GetInner()).GetApproach().lead, 0);
}

} // namespace
