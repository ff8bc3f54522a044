// Brains, scheme commands, action commands, approach and wander, and the "ai" library.
#include <lua.hpp>

#include <cmath>
#include <map>

#include "framework/core/random.h"
#include "framework/script/lua_state.h"
#include "framework/script/script_chunk.h"
#include "framework/script/script_state.h"
#include "game/app/game_data.h"
#include "game/world/ai/action_command.h"
#include "game/world/ai/aiml_brain.h"
#include "game/world/ai/approach_command.h"
#include "game/world/ai/basic_commands.h"
#include "game/world/ai/route_commands.h"
#include "game/script/ai_library.h"
#include "tests/game/world/ai/ai_fixture.h"
#include "tests/support/se_recorder.h"

using aitest::Doc;
using aitest::TestCharacter;

namespace {

// A command that answers a fixed status and counts its updates.
class StatusCommand : public thv::CSchemeCommand {
public:
    // The counter belongs to the test and may be null, in which case nothing is counted. It must
    // outlive the command.
    explicit StatusCommand(std::uint8_t status, int* updates = nullptr) : status(status), updates(updates) {}
    // The clone gets the same counter, so updates are counted whether the brain runs this object
    // or a copy of it.
    thv::SchemeCommandRef Clone() const override { return thv::SchemeCommandRef(new StatusCommand(status, updates)); }
    std::uint8_t Update(thv::CAiBrain&, std::int32_t& out) override
    {
        if (updates)
            ++*updates;
        // The value 2 in out reports a changed motion. Tests recognise it as the result of the
        // brain's own Update.
        out = 2;
        return status;
    }
    std::uint8_t status;
    int* updates;
};

// A visual with one push sphere of radius 0.5 at the owner and a settable finished flag.
class BodyVisual : public charharness::BodyVisual {
public:
    explicit BodyVisual(const std::vector<std::string>& motions) : charharness::BodyVisual(0.5f, motions) {}
    bool IsAnimationFinished() const override { return finished; }
    // Only a test sets this, so a motion goes on until the test ends it, and it then stays
    // finished for every later motion of the same visual.
    bool finished = false;
};

// The actions every Definition starts with. The tests rely on their details: 'hit' and 'wide'
// differ in angle, 'spin' adds a dir, 'keep' has inheritance and a neutral motion, and 'stay' is
// what the fallback plays.
const char* const kActions = "<action key='stay' method='stand'/>"
                             "<action key='move_slow' method='walk' range='4'/>"
                             "<action key='move_fast' method='run' range='4'/>"
                             "<action key='hit' method='atk1' angle='30'/>"
                             "<action key='wide' method='atk2' angle='175'/>"
                             "<action key='spin' method='atk3' angle='30' dir='chase'/>"
                             "<action key='keep' method='guard' inheritance='true' neutral='stand'/>"
                             "<action key='combo' method='wa2'/>"
                             "<rethinkable name='stand'/><rethinkable name='walk'/><rethinkable name='run'/>";

// Builds the pieces a brain test needs: a definition, a character with a body, and a brain
// attached to it. It also records the sounds started during the test.
class Brains : public aitest::AiTest {
protected:
    void SetUp() override
    {
        aitest::AiTest::SetUp();
        // A fixed seed repeats the same draws on every run, so the tests that count random
        // outcomes cannot fail by chance now and then.
        bren::GetRandom().Seed(4357);
        recording_.emplace(sounds);
    }
    void TearDown() override
    {
        // The recorder goes before the base fixture is torn down, the reverse of the order in
        // SetUp.
        recording_.reset();
        aitest::AiTest::TearDown();
    }
    thv::AimlRef Definition(const std::string& body = "")
    {
        thv::AimlRef d(new thv::CAiml());
        // EXPECT is used because an ASSERT cannot stand in a function that returns a value.
        EXPECT_TRUE(d->Load(Doc("<aiml>" + std::string(kActions) + body + "</aiml>")));
        // Load does not link the document, so the link step is called here. It comes last because
        // it works on the actions and schemes already read.
        d->SetupMoveMotions();
        return d;
    }
    // A character with a body visual playing "stand", "walk", "run", "rot_R", "rot_L", ... .
    TestCharacter* Body(std::int32_t side, const D3DXVECTOR3& feet)
    {
        // Side 1 is the one that 'player' stands for in the script library and -2 the one for
        // 'enemy', so two characters on these sides are foes.
        TestCharacter* c = charharness::AddCharacter(scene, feet, side);
        // These are the motions the visual knows. 'rot_R' and 'rot_L' serve turning on the spot,
        // and 'combo2' is what the combo test resolves to.
        auto* visual =
            new BodyVisual({"stand", "walk", "run", "rot_R", "rot_L", "atk1", "atk2", "atk3", "guard", "combo2"});
        c->SetVisual(thv::VisualRef(visual));
        c->SetRadius(0.5f);
        // The character faces +z. The bearing and turning tests measure their angles from this
        // direction.
        c->Place(feet, D3DXVECTOR3(0, 0, 1));
        c->SetHp(100);
        return c;
    }
    // The cast holds only for characters made by Body, which gives them this type of visual.
    static BodyVisual& VisualOf(TestCharacter* c) { return static_cast<BodyVisual&>(*c->GetVisual()); }
    // Attaches a new brain and returns it as a plain pointer. The character holds the brain, so a
    // second call for the same character replaces the first one, and the earlier pointer should
    // not be used after that.
    thv::CAimlBrain* Aiml(TestCharacter* c, const thv::AimlRef& d)
    {
        auto* brain = new thv::CAimlBrain(c, d);
        c->SetBrain(thv::BrainRef(brain));
        return brain;
    }
    // Works like Aiml, but for an enemy brain. The numeric settings are the same for every test
    // and only the flags differ.
    thv::CEnemyBrain* Enemy(TestCharacter* c, const thv::AimlRef& d, std::uint32_t flags)
    {
        auto* brain = new thv::CEnemyBrain(c, d, 5.0f, 5.0f, 60.0f, 6.0f, flags);
        c->SetBrain(thv::BrainRef(brain));
        return brain;
    }
    std::vector<std::int32_t> sounds;
    std::optional<thvtest::SeRecorder> recording_; // records into sounds, so declared after it
};

// ---- brains

TEST_F(Brains, AWaitSkipsUpdatesWhileTheStateTimerAdvances)
{
    TestCharacter* c = Body(1, D3DXVECTOR3(0, 0, 0));
    thv::CAimlBrain* brain = Aiml(c, Definition());
    int updates = 0;
    brain->AppendCommand(thv::SchemeCommandRef(new StatusCommand(1, &updates)));
    brain->SetState(7);
    // A wait of 3 covers exactly three updates, each answering 0. The fourth is the first to reach
    // the command.
    brain->Wait(3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(brain->Update(), 0);
    EXPECT_EQ(updates, 0);
    EXPECT_EQ(brain->Update(), 2) << "the front command's motion-changed value";
    EXPECT_EQ(updates, 1);
    // The timer goes on during the wait: 3 waiting updates and 1 working update make 4, which
    // reads as 2.
    EXPECT_EQ(brain->GetStateTime(), 2) << "four updates, halved";
    EXPECT_EQ(brain->GetState(), 7);
}

TEST_F(Brains, HoldsNeedAResumeEachAndAHolderHoldsUntilItIsGone)
{
    TestCharacter* c = Body(1, D3DXVECTOR3(0, 0, 0));
    thv::CAimlBrain* brain = Aiml(c, Definition());
    int updates = 0;
    // Two holds without a holder are counted separately, so the first Resume below still leaves
    // the brain held.
    brain->Suspend("", thv::HolderEntry());
    brain->Suspend("", thv::HolderEntry());
    brain->AppendCommand(thv::SchemeCommandRef(new StatusCommand(1, &updates)));
    brain->Resume();
    brain->Update();
    EXPECT_EQ(updates, 0);
    brain->Resume();
    brain->Update();
    EXPECT_EQ(updates, 1);
    // A Resume with no hold left does nothing: the count stays at 0, so a later Suspend is not
    // cancelled in advance.
    brain->Resume();
    EXPECT_EQ(brain->GetHoldCount(), 0);

    TestCharacter* holder = Body(1, D3DXVECTOR3(5, 0, 0));
    // A suspend can name a motion to play and a holder. Afterwards the queue is empty, so a new
    // command is appended to have something that the hold keeps back.
    brain->Suspend("walk", holder->GetWorldSelf());
    EXPECT_EQ(c->GetCurrentMotionName(), "walk");
    EXPECT_TRUE(brain->GetQueue().empty());
    brain->AppendCommand(thv::SchemeCommandRef(new StatusCommand(1, &updates)));
    brain->Update();
    EXPECT_EQ(updates, 1);
    // There is no Resume for this hold. It ends because the holder it was tied to is gone.
    scene.RemoveEntity(holder->GetId());
    brain->Update();
    EXPECT_EQ(updates, 2) << "the holder's destruction released the hold";
}

TEST_F(Brains, InputKeysPopFromTheEnd)
{
    TestCharacter* c = Body(1, D3DXVECTOR3(0, 0, 0));
    thv::CAimlBrain* brain = Aiml(c, Definition());
    brain->SetInputKeys("ABA");
    EXPECT_EQ(brain->PopInputKey(), 'A');
    EXPECT_EQ(brain->PopInputKey(), 'B');
    EXPECT_EQ(brain->PopInputKey(), 'A');
    // Once the keys are used up the answer is 0, not an error.
    EXPECT_EQ(brain->PopInputKey(), 0);
    // '*' gives -1, a known key the identity of its action and an unknown key 0, so 0 can be read
    // as no such action.
    EXPECT_EQ(brain->GetActionKey("*"), -1);
    EXPECT_EQ(brain->GetActionKey("hit"), brain->GetDefinition()->FindAction("hit")->GetIdentity());
    EXPECT_EQ(brain->GetActionKey("none"), 0);
}

TEST_F(Brains, ClearSchemeWithoutNoticeKeepsAQueuedCommand)
{
    TestCharacter* c = Body(1, D3DXVECTOR3(0, 0, 0));
    TestCharacter* other = Body(-2, D3DXVECTOR3(3, 0, 0));
    thv::CAimlBrain* brain = Aiml(c, Definition());
    brain->SetCurrentTarget(thv::MakeCharacterTarget(other->GetCharacterSelf()));
    brain->AppendCommand(thv::SchemeCommandRef(new StatusCommand(1)));
    // With a command still queued, an argument of 0 leaves both the queue and the target alone. An
    // argument of 1 empties the queue in any case.
    brain->ClearScheme(0);
    EXPECT_EQ(brain->GetQueue().size(), 1u);
    EXPECT_FALSE(brain->GetCurrentTarget().empty());
    brain->ClearScheme(1);
    EXPECT_TRUE(brain->GetQueue().empty());
    // The target is set again so that the next call meets an empty queue together with a present
    // target.
    brain->SetCurrentTarget(thv::MakeCharacterTarget(other->GetCharacterSelf()));
    brain->ClearScheme(0);
    EXPECT_TRUE(brain->GetCurrentTarget().empty()) << "an empty queue: the target goes";
}

TEST_F(Brains, StatusesAbandonFailAndUnreachable)
{
    TestCharacter* c = Body(-2, D3DXVECTOR3(0, 0, 0));
    TestCharacter* foe = Body(1, D3DXVECTOR3(3, 0, 0));
    thv::CEnemyBrain* brain = Enemy(c, Definition(), 0);
    int updates = 0;
    struct Case {
        std::uint8_t status;
        std::size_t queued;
        bool calm;
        bool chased;
    };
    // 255 leaves the command queued and the brain alert. 254 removes the command and calms the
    // brain. 253 does the same and also makes the current target the chase target.
    for (const Case& k : {Case{255, 1, false, false}, Case{254, 0, true, false}, Case{253, 0, true, true}}) {
        // Each pass can change the calm state and both targets, so all of them are set afresh
        // before the next status is tried.
        brain->SetCalm(false);
        brain->SetChaseTarget(thv::CharacterEntry());
        brain->SetCurrentTarget(thv::MakeCharacterTarget(foe->GetCharacterSelf()));
        brain->AppendCommand(thv::SchemeCommandRef(new StatusCommand(k.status, &updates)));
        // The brain returns the command's motion value of 2 whatever the status was.
        EXPECT_EQ(brain->Update(), 2);
        EXPECT_EQ(brain->GetQueue().size(), k.queued) << int(k.status);
        EXPECT_EQ(brain->IsCalm(), k.calm) << int(k.status);
        EXPECT_EQ(brain->GetChaseTarget().get(), k.chased ? foe : nullptr) << int(k.status);
        // The 255 case leaves its command in the queue. Without this, the next case would start
        // with that one in front of its own.
        brain->ClearScheme(1);
    }
}

TEST_F(Brains, TheFallbackStaysSevenTimesInTenAndADefinitionWithoutStayCompletes)
{
    TestCharacter* c = Body(1, D3DXVECTOR3(0, 0, 0));
    thv::CAimlBrain* brain = Aiml(c, Definition());
    std::map<std::string, int> counts;
    for (int i = 0; i < 2000; ++i) {
        // Emptying the queue makes the following Think choose again, so each pass is one
        // independent draw.
        brain->ClearScheme(1);
        brain->Think();
        ASSERT_EQ(brain->GetQueue().size(), 1u);
        const thv::CSchemeCommand* front = brain->GetQueue().front().get();
        ++counts[dynamic_cast<const thv::CActionCommand*>(front) ? "stay"
                 : dynamic_cast<const thv::CWanderCommand*>(front) ? "wander" : "other"];
    }
    // Seven in ten of 2000 draws is 1400. The standard deviation is the root of 2000 x 0.7 x 0.3,
    // about 20, so a margin of 70 is more than three times that.
    EXPECT_NEAR(counts["stay"], 1400, 70);
    EXPECT_NEAR(counts["wander"], 600, 70);

    // Without "stay" the stay command has no action: it completes on its first update instead of
    // failing on every frame.
    thv::AimlRef bare(new thv::CAiml());
    ASSERT_TRUE(bare->Load(Doc("<aiml><rethinkable name='stand'/></aiml>")));
    // This replaces the brain used above; from here on only the new one is valid.
    thv::CAimlBrain* plain = Aiml(c, bare);
    // Entry 1 of the default commands is the stay command. It is cloned before it is run, so the
    // entry kept by the brain stays unused.
    auto& stay = *plain->GetDefaultCommands()[1];
    thv::SchemeCommandRef clone = stay.Clone();
    EXPECT_EQ(Run(*clone, *plain), thv::SCHEME_DONE);
    for (int i = 0; i < 30; ++i)
        EXPECT_NO_THROW(plain->Update());
}

TEST_F(Brains, ThinkApproachesTheFollowTargetOnlyWithARoute)
{
    // The fake scene has no map, so no route: the follow target beyond range is not approached.
    TestCharacter* c = Body(-2, D3DXVECTOR3(0, 0, 0));
    // Flags of 0 leave the search checks out, so only the follow target could give this brain
    // something to do.
    thv::CEnemyBrain* brain = Enemy(c, Definition(), 0);
    brain->SetFollowTarget(thv::MakePointTarget(D3DXVECTOR3(50, 0, 0), &scene));
    // The point is 50 away and the range is 1, yet the answer is false, because the target counts
    // as beyond range only when a route to it exists.
    EXPECT_FALSE(brain->TargetBeyondRange(1.0f));
    // The brain is made alert first so that the return to calm in Think can be seen.
    brain->SetCalm(false);
    brain->Think();
    EXPECT_TRUE(brain->IsCalm()) << "no scheme: calm again";
    // One command is queued all the same: with no scheme and no approach, Think takes a fallback.
    ASSERT_EQ(brain->GetQueue().size(), 1u);
    EXPECT_EQ(dynamic_cast<const thv::CApproachCommand*>(brain->GetQueue().front().get()), nullptr);
}

TEST_F(Brains, TheNoticeStartsEffectAndSoundOnlyForACalmBrainWithSchemes)
{
    TestCharacter* c = Body(-2, D3DXVECTOR3(0, 0, 0));
    // The definition needs at least one scheme here. The last part of the test shows that without
    // one the brain stays calm.
    const thv::AimlRef d = Definition("<scheme><if type='distance' op='worst' target='self'/></scheme>");
    thv::CEnemyBrain* brain = Enemy(c, d, 0x80);
    // An argument of 2 asks for the notice. The calm brain turns alert and sound 22 is recorded.
    brain->ClearScheme(2);
    EXPECT_FALSE(brain->IsCalm());
    EXPECT_EQ(sounds, std::vector<std::int32_t>{22});
    brain->ClearScheme(2);
    EXPECT_EQ(sounds.size(), 1u) << "already alert";

    // Only the notice is switched off, which separates the change to alert from the effect and
    // sound that normally go with it.
    class Quiet : public thv::CEnemyBrain {
    public:
        using CEnemyBrain::CEnemyBrain;
        bool ShowsNotice() override { return false; }
    };
    auto* quiet = new Quiet(c, d, 5, 5, 60, 6, 0x80);
    c->SetBrain(thv::BrainRef(quiet));
    quiet->ClearScheme(2);
    EXPECT_FALSE(quiet->IsCalm()) << "alert without the notice";
    EXPECT_EQ(sounds.size(), 1u);

    // The flags are the same as before and only the scheme is missing, so the different result
    // comes from the definition alone.
    thv::CEnemyBrain* empty = Enemy(c, Definition(), 0x80);
    empty->ClearScheme(2);
    EXPECT_TRUE(empty->IsCalm()) << "no scheme: nothing to notice with";
}

TEST_F(Brains, TurnTowardLimitsByMode)
{
    TestCharacter* c = Body(1, D3DXVECTOR3(0, 0, 0));
    thv::CAimlBrain* brain = Aiml(c, Definition());
    // The facing in degrees, 0 along +z and 90 along +x, which is where the target point lies.
    const auto yaw = [&] {
        D3DXVECTOR3 f = thv::GetForward(*c);
        return std::atan2(f.x, f.z) * 57.29578f;
    };
    struct Case {
        std::uint32_t mode;
        float rate;
        std::uint32_t kind;
        float expected; // degrees turned toward a point at 90 degrees
    };
    // The share of the turn is 90 x rate. At 0.125 that is 11.25, which MOVE_CHASE turns in full,
    // while mode 0 stops at 10 and MOVE_CHASE_TARGET at 5. MOVE_LOOK with 0.5 turns 45. The last
    // case repeats mode 0 for a large character, whose limit shrinks with its radius.
    for (const Case& k : {Case{0, 0.125f, 0, 10.0f}, Case{thv::MOVE_CHASE_TARGET, 0.125f, 0, 5.0f},
                          Case{thv::MOVE_CHASE, 0.125f, 0, 11.25f}, Case{thv::MOVE_LOOK, 0.5f, 0, 45.0f},
                          Case{0, 0.125f, thv::KIND_LARGE, 5.0f}}) {
        // Each turn changes the facing, so the character is put back to +z before the next case.
        c->Place(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1));
        c->kindFlags = k.kind;
        c->SetRadius(k.kind ? 1.0f : 0.5f); // large: 10 / (2 x 1 x 1)
        brain->TurnToward(D3DXVECTOR3(10, 0, 0), k.rate, k.mode);
        EXPECT_NEAR(std::fabs(yaw()), k.expected, 0.01f) << k.mode << " " << k.kind;
    }
    // With turning disabled even a full-rate look changes nothing. The facing test further down
    // uses this to check angles without moving the character.
    brain->SetTurningEnabled(false);
    c->Place(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1));
    brain->TurnToward(D3DXVECTOR3(10, 0, 0), 1.0f, thv::MOVE_LOOK);
    EXPECT_NEAR(yaw(), 0.0f, 0.001f);
}

TEST_F(Brains, EnemyDelayBoundsAndRandomDelay)
{
    thv::CEnemyRecord r;
    struct Case {
        std::int32_t min, max;
        std::uint32_t flags;
        std::int32_t low, high;
    };
    // Two given bounds are taken as they are. A missing minimum beside a given maximum yields 0 to
    // 0. When the maximum is missing the range runs from 0 to 30 with flag 0x200 and from 0 to 45
    // without flags, and the given minimum of 5 is not used.
    for (const Case& k : {Case{3, 9, 0x400, 3, 9}, Case{-1, 9, 0x400, 0, 0}, Case{-1, -1, 0x200, 0, 30},
                          Case{5, -1, 0, 0, 45}}) {
        r.counterRangeMin = k.min;
        r.counterRangeMax = k.max;
        r.flags = k.flags;
        // No case expects -7, so an output that was not written shows up as a mismatch.
        std::int32_t low = -7, high = -7;
        thv::GetEnemyDelayBounds(r, low, high);
        EXPECT_EQ(low, k.low);
        EXPECT_EQ(high, k.high);
    }
    TestCharacter* c = Body(-2, D3DXVECTOR3(0, 0, 0));
    thv::CEnemyBrain* brain = Enemy(c, Definition(), 0);
    // A new enemy brain has no delay until bounds are set.
    EXPECT_EQ(brain->RandomDelay(), 0);
    brain->SetDelayBounds(2, 4);
    std::map<int, int> seen;
    for (int i = 0; i < 300; ++i)
        ++seen[brain->RandomDelay()];
    // Both bounds are included: 2 to 4 gives exactly the three values 2, 3 and 4.
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen.begin()->first, 2);
    EXPECT_EQ(seen.rbegin()->first, 4);
    // Equal bounds leave a single possible value. The call below goes through the brain the
    // character hands out, not through the test's own pointer.
    brain->SetDelayBounds(3, 3);
    EXPECT_EQ(c->GetBrain().RandomDelay(), 3) << "a cursor holds for the brain's delay";
}

TEST_F(Brains, CalmChecksNeedTheSearchFlag)
{
    // Without 0x80 a calm enemy runs no checks: a visible foe right in front is never noticed.
    TestCharacter* c = Body(-2, D3DXVECTOR3(0, 0, 0));
    Body(1, D3DXVECTOR3(0, 0, 1));
    const thv::AimlRef d = Definition("<scheme><if type='distance' op='worst' target='self'/></scheme>");
    // 0x60 has other bits set but not 0x80, so the search flag itself is what is missing.
    thv::CEnemyBrain* brain = Enemy(c, d, 0x60);
    // Forty updates give a check that runs only now and then time to take place as well.
    for (int i = 0; i < 40; ++i)
        brain->Update();
    EXPECT_TRUE(brain->IsCalm());
    EXPECT_TRUE(sounds.empty());
}

TEST_F(Brains, MovingAvoidanceOnlyWhenAlertWithTheFlagAndAMoveMotion)
{
    class Dodger : public thv::CDamageHandler {
    public:
        using CDamageHandler::CDamageHandler;
    };
    TestCharacter* c = Body(-2, D3DXVECTOR3(0, 0, 0));
    TestCharacter* foe = Body(1, D3DXVECTOR3(0, 0, 2));
    foe->attacking = true;
    thv::CEnemyBrain* brain = Enemy(c, Definition(), 0);
    // The base damage handler never avoids; the pass must simply run without harm.
    brain->SetCalm(false);
    // Together with the alert state and the 'run' motion this fulfils the conditions for the
    // avoidance pass, with an attacking foe 2 units ahead. The test asks only that the update does
    // not throw.
    c->kindFlags = thv::KIND_AVOIDS;
    c->SetMotion("run", 0);
    EXPECT_NO_THROW(brain->Update());
}

// ---- scheme commands

TEST_F(Brains, WaitsLookAnimationSetposAndMinimap)
{
    TestCharacter* c = Body(1, D3DXVECTOR3(0, 0, 0));
    thv::CAimlBrain* brain = Aiml(c, Definition());
    // A wait always takes the update it is run in, so 1, 0 and negative counts all finish on the
    // first one. The temporary clone lives until the end of the statement, long enough for Run.
    for (int n : {1, 0, -3})
        EXPECT_EQ(Run(*thv::CWaitCommand(n).Clone(), *brain), thv::SCHEME_DONE) << n;
    thv::CWaitCommand three(3);
    for (int adoption = 0; adoption < 2; ++adoption) {
        // The countdown is kept in the clone. The prototype stays at 3, so the second round again
        // takes two waiting updates and a third that finishes.
        thv::SchemeCommandRef w = three.Clone();
        EXPECT_EQ(Run(*w, *brain), 1);
        EXPECT_EQ(Run(*w, *brain), 1);
        EXPECT_EQ(Run(*w, *brain), 0) << "each clone waits the full time";
    }

    // kAtOnce makes the whole turn of 90 degrees in one update and finishes in it.
    thv::SchemeCommandRef look = thv::CLookCommand(D3DXVECTOR3(10, 0, 0), thv::CLookCommand::kAtOnce).Clone();
    EXPECT_EQ(Run(*look, *brain), 0);
    EXPECT_NEAR(thv::GetForward(*c).x, 1.0f, 1e-4f);
    c->Place(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1));
    // Three frames split the 90 degrees into steps of 30. After the first, the x part of the
    // facing is sin 30 = 0.5; after the third it is 1.
    look = thv::CLookCommand(D3DXVECTOR3(10, 0, 0), 3).Clone();
    EXPECT_EQ(Run(*look, *brain), 1);
    EXPECT_NEAR(std::fabs(thv::GetForward(*c).x), 0.5f, 1e-3f) << "a third of 90 degrees";
    EXPECT_EQ(Run(*look, *brain), 1);
    EXPECT_EQ(Run(*look, *brain), 0);
    EXPECT_NEAR(std::fabs(thv::GetForward(*c).x), 1.0f, 1e-3f);
    // Frames of 0 turn at once rather than dividing by 0.
    c->Place(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1));
    look = thv::CLookCommand(D3DXVECTOR3(-10, 0, 0), 0).Clone();
    EXPECT_EQ(Run(*look, *brain), 0);
    EXPECT_NEAR(thv::GetForward(*c).x, -1.0f, 1e-4f);
    EXPECT_FALSE(std::isnan(c->GetPosition().x));

    std::int32_t changed = 0;
    c->SetMotion("walk", 0);
    // The visual's list grows with every motion started, so its size tells a restart from a motion
    // that was left running.
    const std::size_t before = VisualOf(c).motions.size();
    // With true the command accepts a motion that is already playing. It still reports a change
    // through the 2, although nothing was started.
    thv::SchemeCommandRef anim = thv::CAnimationCommand("walk", true).Clone();
    EXPECT_EQ(Run(*anim, *brain, &changed), 1);
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(VisualOf(c).motions.size(), before) << "kept running";
    EXPECT_EQ(Run(*anim, *brain), 1);
    // The command lasts as long as the motion does, so the test has to end the motion by hand.
    VisualOf(c).finished = true;
    EXPECT_EQ(Run(*anim, *brain), 0);
    // With false the same motion is started again. The visual still reports finished at this
    // point, so the test looks at the restart and not at the status.
    anim = thv::CAnimationCommand("walk", false).Clone();
    Run(*anim, *brain);
    EXPECT_EQ(VisualOf(c).motions.size(), before + 1) << "restarted";

    // This body stands 0.2 away, well inside the two radii of 0.5, and as long as it is there the
    // command keeps answering 1. Once it is removed the command finishes with the character at the
    // target point.
    TestCharacter* other = Body(1, D3DXVECTOR3(0.2f, 0, 0));
    thv::SchemeCommandRef setpos = thv::CSetPosCommand(D3DXVECTOR3(7, 0, 7)).Clone();
    EXPECT_EQ(Run(*setpos, *brain), 1);
    EXPECT_EQ(Run(*setpos, *brain), 1);
    scene.RemoveEntity(other->GetId());
    EXPECT_EQ(Run(*setpos, *brain), 0);
    EXPECT_NEAR(c->GetPosition().x, 7.0f, 1e-4f);

    EXPECT_EQ(Run(*thv::CMinimapCommand(false).Clone(), *brain), 0);
    EXPECT_FALSE(c->IsShownOnMinimap());
    EXPECT_EQ(Run(*thv::CDoMsgCommand("x").Clone(), *brain), 0);
}

// ---- action commands

TEST_F(Brains, ActionHoldTimelineAndDraws)
{
    TestCharacter* c = Body(1, D3DXVECTOR3(0, 0, 0));
    thv::CAimlBrain* brain = Aiml(c, Definition());
    // The arguments are whether the action needs a target, the action itself, and the two bounds
    // of the hold. Equal bounds make the hold exactly 1.
    thv::CActionCommand one(false, brain->GetDefinition()->FindAction("hit"), 1, 1);
    thv::SchemeCommandRef a = one.Clone();
    std::int32_t changed = 0;
    // The first update starts the motion and reports the change. The hold is counted down next,
    // and after that the command waits for the motion to finish.
    EXPECT_EQ(Run(*a, *brain, &changed), 1);
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(c->GetCurrentMotionName(), "atk1");
    EXPECT_EQ(brain->GetCurrentActionKey(), brain->GetActionKey("hit"));
    EXPECT_EQ(Run(*a, *brain), 1) << "counting down the hold";
    EXPECT_EQ(Run(*a, *brain), 1) << "motion still playing";
    VisualOf(c).finished = true;
    EXPECT_EQ(Run(*a, *brain), 0);

    // The two bounds may come in either order. Both ends are included, so 10 to 20 gives 11
    // different holds, and 400 draws are plenty to meet each of them.
    for (auto bounds : {std::pair<int, int>{10, 20}, std::pair<int, int>{20, 10}}) {
        thv::CActionCommand drawn(false, brain->GetDefinition()->FindAction("hit"), bounds.first, bounds.second);
        std::map<int, int> holds;
        for (int i = 0; i < 400; ++i) {
            // The hold is drawn when the command is cloned, so one prototype gives a new length
            // each time it is used.
            thv::SchemeCommandRef clone = drawn.Clone();
            const int hold = static_cast<thv::CActionCommand&>(*clone).GetHold();
            ASSERT_GE(hold, 10);
            ASSERT_LE(hold, 20);
            ++holds[hold];
        }
        EXPECT_EQ(holds.size(), 11u);
    }

    // Inheritance: the motion already playing is not restarted but a change is reported.
    c->SetMotion("guard", 0);
    const std::size_t before = VisualOf(c).motions.size();
    thv::SchemeCommandRef keep = thv::CActionCommand(false, brain->GetDefinition()->FindAction("keep"), 0, 0).Clone();
    EXPECT_EQ(Run(*keep, *brain, &changed), 1);
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(VisualOf(c).motions.size(), before);
    // The hold is 0 and the visual has been marked finished since the first part of the test, so
    // the second update already ends the action.
    EXPECT_EQ(Run(*keep, *brain, &changed), 0) << "finished: the neutral motion follows";
    EXPECT_EQ(c->GetCurrentMotionName(), "stand");
}

TEST_F(Brains, ComboNamesSetTheInputKeys)
{
    TestCharacter* c = Body(1, D3DXVECTOR3(0, 0, 0));
    thv::CAimlBrain* brain = Aiml(c, Definition());
    // The character knows a motion only for the keys 'ABA'. The other combos still set their keys
    // but resolve to an empty motion name.
    c->comboMotions = {{"ABA", "combo2"}};
    struct Case {
        const char* name;
        const char* keys;
        const char* motion;
    };
    // 'wa' and 'wa1' mean the same, as do 'ra' and 'ra1'. Only a name that matches a combo in full
    // is translated: 'wa22' and 'wb' come back unchanged and set no keys.
    for (const Case& k : {Case{"wa", "AAA", ""}, Case{"wa1", "AAA", ""}, Case{"wa2", "ABA", "combo2"},
                          Case{"ra", "BB", ""}, Case{"ra1", "BB", ""}, Case{"ra2", "A", ""},
                          Case{"wa22", "", "wa22"}, Case{"wb", "", "wb"}}) {
        // Keys left from the previous case would hide the fact that a plain motion name sets none.
        brain->SetInputKeys("");
        EXPECT_EQ(thv::ResolveActionMotion(*brain, k.name), k.motion) << k.name;
        EXPECT_EQ(brain->GetInputKeys(), k.keys) << k.name;
    }
}

TEST_F(Brains, FacingToleranceGrowsWithTheGapAndTurnsOnTheSpot)
{
    TestCharacter* c = Body(-2, D3DXVECTOR3(0, 0, 0));
    thv::CAimlBrain* brain = Aiml(c, Definition());
    brain->SetTurningEnabled(false); // only the check, no turn
    const thv::CAimlAction& hit = *brain->GetDefinition()->FindAction("hit");   // 30 degrees
    const thv::CAimlAction& wide = *brain->GetDefinition()->FindAction("wide"); // 175 degrees
    const thv::CAimlAction& spin = *brain->GetDefinition()->FindAction("spin"); // with a movement mode
    struct Case {
        float distance; // centre distance; the gap is distance^2 - 1
        float degrees;  // the target's bearing off the facing
        const thv::CAimlAction* action;
        std::uint8_t expected;
    };
    // Plain motions carry the movement mode "lerp": out of tolerance they keep turning (1).
    for (const Case& k : {Case{1.2f, 5.0f, &hit, 0}, Case{1.2f, 7.0f, &hit, 1}, Case{3.0f, 29.0f, &hit, 0},
                          Case{3.0f, 31.0f, &hit, 1}, Case{2.0f, 17.0f, &hit, 0}, Case{2.0f, 19.0f, &hit, 1},
                          Case{1.2f, 170.0f, &wide, 0}, Case{1.2f, 8.0f, &spin, 1}}) {
        const float r = k.degrees * 0.017453292f;
        // The character faces +z, so sine gives x and cosine gives z for a bearing measured from
        // the facing.
        TestCharacter* t = Body(1, D3DXVECTOR3(k.distance * std::sin(r), 0, k.distance * std::cos(r)));
        brain->SetCurrentTarget(thv::MakeCharacterTarget(t->GetCharacterSelf()));
        std::int32_t changed = 0;
        EXPECT_EQ(thv::RunFacingStep(*brain, *k.action, changed), k.expected) << k.distance << " " << k.degrees;
        // The target is removed so that the next case is again alone with the character.
        scene.RemoveEntity(t->GetId());
    }

    // Turning on the spot only with 0x10000, from "stand" or a "rot_" motion.
    TestCharacter* t = Body(1, D3DXVECTOR3(3, 0, 0));
    brain->SetCurrentTarget(thv::MakeCharacterTarget(t->GetCharacterSelf()));
    c->SetMotion("stand", 0);
    std::int32_t changed = 0;
    thv::RunFacingStep(*brain, hit, changed);
    EXPECT_EQ(c->GetCurrentMotionName(), "stand");
    // The same step now plays the turning motion for the right side and reports it as a change.
    c->kindFlags = thv::KIND_TURNS_ON_SPOT;
    thv::RunFacingStep(*brain, hit, changed);
    EXPECT_EQ(c->GetCurrentMotionName(), "rot_R");
    EXPECT_EQ(changed, 2);
    // Facing the target ends the turn: from a 'rot_' motion the step goes back to 'stand'.
    c->Place(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0));
    thv::RunFacingStep(*brain, hit, changed);
    EXPECT_EQ(c->GetCurrentMotionName(), "stand");
    c->SetMotion("walk", 0);
    c->Place(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1));
    thv::RunFacingStep(*brain, hit, changed);
    EXPECT_EQ(c->GetCurrentMotionName(), "walk") << "not while walking";
}

TEST_F(Brains, TargetedActionsFailWhenTheTargetGoesAndTraitsTestTheCandidate)
{
    TestCharacter* c = Body(-2, D3DXVECTOR3(0, 0, 0));
    TestCharacter* t = Body(1, D3DXVECTOR3(0, 0, 1.2f));
    thv::CAimlBrain* brain = Aiml(c, Definition());
    // The first argument makes this a targeted action. The hold of 5 keeps it running long enough
    // for the target to vanish in the middle of it.
    thv::CActionCommand proto(true, brain->GetDefinition()->FindAction("hit"), 5, 5);
    brain->SetCurrentTarget(thv::MakeCharacterTarget(t->GetCharacterSelf()));
    thv::SchemeCommandRef a = proto.Clone();
    EXPECT_EQ(Run(*a, *brain), 1);
    scene.RemoveEntity(t->GetId());
    // The running command notices the loss on its next update and fails instead of finishing its
    // hold.
    EXPECT_EQ(Run(*a, *brain), thv::SCHEME_FAILED);

    TestCharacter* u = Body(1, D3DXVECTOR3(0, 0, 2));
    // The entry refers to the character itself, so the hit points and regenerations set in the
    // loop are seen through it.
    const thv::CharacterEntry target = u->GetCharacterSelf();
    struct Case {
        std::uint32_t traits;
        std::int32_t hp;
        std::int32_t regenerations;
        bool passes;
    };
    // An attack needs a target with hit points left and a raise one without. Regeneration is
    // refused while one is already running, and support accepts any state, here 0 hit points and 3
    // regenerations.
    for (const Case& k : {Case{thv::TRAIT_ATTACK, 1, 0, true}, Case{thv::TRAIT_ATTACK, 0, 0, false},
                          Case{thv::TRAIT_RAISE, 0, 0, true}, Case{thv::TRAIT_RAISE, 5, 0, false},
                          Case{thv::TRAIT_REGENE, 5, 0, true}, Case{thv::TRAIT_REGENE, 5, 1, false},
                          Case{thv::TRAIT_SUPPORT, 0, 3, true}}) {
        u->SetHp(k.hp);
        u->regenerations = k.regenerations;
        EXPECT_EQ(thv::PassesTraitTest(k.traits, target), k.passes) << k.traits << " " << k.hp;
    }
    // With no candidate to test, the trait test passes.
    EXPECT_TRUE(thv::PassesTraitTest(thv::TRAIT_ATTACK, thv::CharacterEntry()));
    // A command without an action cannot start even on a valid target.
    EXPECT_FALSE(thv::CActionCommand(true, thv::AimlActionRef(), 1, 1).CanStart(*brain, target));
}

// ---- approach and wander

TEST_F(Brains, ApproachArrivesAtOnceWithinRangeAndGivesUpAfter900Updates)
{
    TestCharacter* c = Body(-2, D3DXVECTOR3(0, 0, 0));
    TestCharacter* t = Body(1, D3DXVECTOR3(0, 0, 1.2f)); // gap 1.44 - 1 below 1
    thv::CAimlBrain* brain = Aiml(c, Definition());
    brain->SetCurrentTarget(thv::MakeCharacterTarget(t->GetCharacterSelf()));
    c->SetMotion("walk", 0);
    // The target is already in range when the command first runs, so it finishes without having
    // started a movement.
    thv::SchemeCommandRef a = thv::CApproachCommand(1.0f, "").Clone();
    EXPECT_EQ(Run(*a, *brain), 0);
    EXPECT_EQ(c->GetCurrentMotionName(), "walk") << "a command that never moved leaves the motion";
    // Without a route (this scene has no map) a far target fails at once.
    t->Place(D3DXVECTOR3(0, 0, 20), D3DXVECTOR3(0, 0, 1));
    // The first clone has finished, so the far target is tried with a new one.
    a = thv::CApproachCommand(1.0f, "").Clone();
    EXPECT_EQ(Run(*a, *brain), thv::SCHEME_FAILED);
    // The target itself: done.
    brain->SetCurrentTarget(thv::MakeCharacterTarget(c->GetCharacterSelf()));
    EXPECT_EQ(Run(*thv::CApproachCommand(1.0f, "x").Clone(), *brain), 0);
    // Without any target the command fails, so the brain can tell this from an arrival.
    brain->SetCurrentTarget(thv::AiTargetRef());
    EXPECT_EQ(Run(*thv::CApproachCommand(1.0f, "x").Clone(), *brain), thv::SCHEME_FAILED);
}

TEST_F(Brains, WanderLastsItsDrawnFramesAndBouncesOffContacts)
{
    TestCharacter* c = Body(1, D3DXVECTOR3(0, 0, 0));
    thv::CAimlBrain* brain = Aiml(c, Definition());
    // The frame bounds include both ends, so 10 to 19 allows ten different lengths, which is the
    // count checked after the loop.
    thv::CWanderCommand proto(0.01f, 10, 19);
    std::map<int, int> lengths;
    for (int i = 0; i < 200; ++i) {
        // Clearing the target makes the next wander choose a new point instead of going on to the
        // old one.
        brain->SetCurrentTarget(thv::AiTargetRef());
        thv::SchemeCommandRef w = proto.Clone();
        // Counting starts at 1 because the last update, which answers 0 and ends the loop, belongs
        // to the length too.
        int n = 1;
        while (Run(*w, *brain) == 1)
            ++n;
        ASSERT_GE(n, 10);
        ASSERT_LE(n, 19);
        ++lengths[n];
        // The wander leaves its chosen point in the brain as the current target. It lies between 3
        // and 6 units from the origin, checked here with a margin of 0.01.
        const D3DXVECTOR3 p = brain->GetCurrentTarget()->GetPosition();
        const float d = std::sqrt(p.x * p.x + p.z * p.z);
        ASSERT_GE(d, 2.99f);
        ASSERT_LT(d, 6.01f);
    }
    EXPECT_EQ(lengths.size(), 10u);
    EXPECT_EQ(c->GetCurrentMotionName(), "run") << "beyond the slow move's range";
}

} // namespace

// ---- the "ai" library

namespace {

// Reuses the definitions, bodies and brains of the Brains fixture for tests that work through
// scripts.
class AiLibrary : public Brains {
protected:
    // Runs the source with g_aiml and g_scheme set (when given); the message of the error that
    // ended it or "".
    static std::string Call(const std::string& source, thv::CAiml* aiml, thv::CAiScheme* scheme)
    {
        // Each call gets its own state, so globals set by one script are not seen by the next.
        bren::CScriptState state;
        thv::OpenAiLibrary(state);
        // A null argument leaves the global unset, which is how the tests produce a missing g_aiml
        // or g_scheme.
        if (aiml) {
            bren::SetContextGlobal(state.GetState(), "g_aiml", aiml);
        }
        if (scheme) {
            bren::SetContextGlobal(state.GetState(), "g_scheme", scheme);
        }
        bren::CScriptChunk chunk;
        chunk.SetSourceText(source);
        state.Run(chunk);
        // Run does not throw when a script fails; the message is fetched from the state
        // afterwards.
        return state.GetLastError();
    }
};

TEST_F(AiLibrary, BuildsCommandsAndConditions)
{
    const thv::AimlRef d = Definition();
    thv::CAiScheme scheme(1);
    // The calls append to the scheme in script order, so the positions used below follow this
    // text. The first three make conditions, the next ten make commands, and getActionRange adds
    // neither.
    EXPECT_EQ(Call("ai.always() ai.isAnimation('stand') ai.ifmsg(3) ai.domsg() ai.wait(2.7) ai.look(1, 0, 0)"
                   " ai.look(1, 0, 0, 0) ai.setpos(1, 2, 3) ai.animation('walk', false) ai.minimap(true)"
                   " ai.action('hit') ai.actionIDP('hit', 4) ai.action('hit', 9, 'x')"
                   " r = ai.getActionRange('stay')",
                   d.get(), &scheme),
              "");
    EXPECT_EQ(scheme.GetConditionCount(), 3);
    const thv::SchemeCommandList& c = scheme.GetCommands();
    ASSERT_EQ(c.size(), 10u);
    EXPECT_NE(dynamic_cast<thv::CDoMsgCommand*>(c[0].get()), nullptr);
    EXPECT_EQ(static_cast<thv::CDoMsgCommand&>(*c[0]).GetText(), "default");
    EXPECT_NE(dynamic_cast<thv::CWaitCommand*>(c[1].get()), nullptr);
    // Positions 7 to 9 are the three action calls: 'action' makes a targeted command and
    // 'actionIDP' one without a target.
    auto* targeted = dynamic_cast<thv::CActionCommand*>(c[7].get());
    auto* idp = dynamic_cast<thv::CActionCommand*>(c[8].get());
    ASSERT_TRUE(targeted && idp);
    EXPECT_TRUE(targeted->IsTargeted());
    EXPECT_FALSE(idp->IsTargeted());
    EXPECT_EQ(static_cast<thv::CActionCommand&>(*c[8]->Clone()).GetHold(), 4) << "two arguments: both counts";
    // The bounds here are 9 and 1, since 'x' reads as 1. The hold is drawn at each clone, so
    // several are taken.
    for (int i = 0; i < 20; ++i) {
        const int hold = static_cast<thv::CActionCommand&>(*c[9]->Clone()).GetHold();
        EXPECT_TRUE(hold >= 1 && hold <= 9) << "a non-number count is 1";
    }
}

TEST_F(AiLibrary, ArgumentErrorsNamesAndMissingGlobals)
{
    const thv::AimlRef d = Definition();
    thv::CAiScheme scheme(1);
    // A wrong argument is reported with the function and the position of the argument, an unknown
    // action with its key. Two reports differ from the call as written: a missing coordinate of
    // 'look' is reported as argument 1, and 'action' reports under the name 'action_Common'.
    const struct {
        const char* call;
        const char* error;
    } cases[] = {
        {"ai.wait('x')", "Failedl:wait 1"},
        {"ai.look(1, 2)", "Failedl:look 1"},
        {"ai.look(1, 2, 3, 'n')", "Failedl:look 4"},
        {"ai.action(5)", "Failedl:action_Common 1"},
        {"ai.action('nothing')", "NotFound:nothing"},
        {"ai.getActionRange('nothing')", "NotFound:nothing"},
        {"ai.minimap(1)", "Failedl:minimap 1"},
        {"ai.suspend('x')", "Failedl:suspend 1"},
        {"ai.routeto('hit', 5)", "Failedl:routeto 2"},
        {"ai.routeto('nothing', {1})", "NotFound:nothing"},
        {"ai.routeto('hit', {1}, 5)", "Failedl:routeto 3"},
        {"ai.routeto('hit', {1}, {}, 'x')", "Failedl:routeto 4"},
        {"ai.trace_route('a', 2, 'hit', {1})", "Failedl:trace_route 1"},
        {"ai.trace_route(1, 2, 'nothing', {1})", "NotFound:nothing"},
        {"ai.trace_route(1, 2, 'hit', 7)", "Failedl:trace_route 4"},
        {"ai.trace_route(1, 2, 'hit', {1}, 5)", "Failedl:trace_route 5"},
    };
    for (const auto& c : cases) {
        const std::string thrown = Call(c.call, d.get(), &scheme);
        EXPECT_NE(thrown.find(c.error), std::string::npos) << c.call << ": " << thrown;
    }
    // A missing global is not a script error. The call writes a log line and adds nothing, and the
    // script goes on, which is why domsg is logged too.
    EXPECT_EQ(Call("ai.wait(1) ai.domsg()", nullptr, nullptr), "");
    EXPECT_EQ(Call("ai.wait(1)", d.get(), nullptr), "");
    const std::string log = Log();
    // g_aiml is looked up first, so g_scheme is named only when the definition is there.
    EXPECT_NE(log.find("Failedg:wait g_aiml\nFailedg:domsg g_aiml\nFailedg:wait g_scheme\n"), std::string::npos) << log;
    // None of the failing calls above left a command behind in the shared scheme.
    EXPECT_EQ(scheme.GetCommandCount(), 0);
}

TEST_F(AiLibrary, RouteCommandsReadTheirPointsSidesAndSpeed)
{
    const thv::AimlRef d = Definition();
    thv::CAiScheme scheme(1);
    // Sides and speed are optional. Without them the side list stays empty and the speed of
    // routeto is 0.125.
    EXPECT_EQ(Call("ai.routeto('move_slow', {90000, 90001})"
                   " ai.routeto('move_slow', {90002}, {'player', 'ghost', 'enemy', 'npc', 'partner'}, 0.25)"
                   " ai.trace_route(10, 20, 'move_fast', {90003}, {'enemy'})"
                   " ai.trace_route(10, 20, 'move_fast', {90003})",
                   d.get(), &scheme),
              "");
    const thv::SchemeCommandList& c = scheme.GetCommands();
    ASSERT_EQ(c.size(), 4u);
    auto* plain = dynamic_cast<thv::CRouteToCommand*>(c[0].get());
    auto* sided = dynamic_cast<thv::CRouteToCommand*>(c[1].get());
    auto* trace = dynamic_cast<thv::CTraceRouteCommand*>(c[2].get());
    auto* unsided = dynamic_cast<thv::CTraceRouteCommand*>(c[3].get());
    ASSERT_TRUE(plain && sided && trace && unsided);
    EXPECT_EQ(plain->GetPoints(), (std::vector<std::int32_t>{90000, 90001}));
    EXPECT_TRUE(plain->GetSides().empty());
    EXPECT_FLOAT_EQ(plain->GetSpeed(), 0.125f);
    EXPECT_EQ(plain->GetAction().get(), d->FindAction("move_slow").get());
    // The side names become numbers in the order given, and duplicates are kept: 'player' and
    // 'partner' both give 1.
    EXPECT_EQ(sided->GetSides(), (std::vector<std::int32_t>{1, -1, -2, 2, 1}));
    EXPECT_FLOAT_EQ(sided->GetSpeed(), 0.25f);
    EXPECT_EQ(trace->GetSides(), (std::vector<std::int32_t>{-2}));
    EXPECT_TRUE(unsided->GetSides().empty());
    const thv::SchemeCommandRef clone = trace->Clone();
    const auto& cloned = static_cast<thv::CTraceRouteCommand&>(*clone);
    // The first two arguments bound the running time, which is drawn when the command is cloned.
    EXPECT_TRUE(cloned.GetFramesLeft() >= 10 && cloned.GetFramesLeft() <= 20);
    // Comparing addresses shows that a clone refers to the same point list, so a change to the
    // list would reach every clone.
    EXPECT_EQ(&cloned.GetPoints(), &trace->GetPoints()) << "the lists are shared with clones";

    // Cloning does not add the new command to the scheme.
    EXPECT_EQ(scheme.GetCommandCount(), 4);
}

TEST_F(AiLibrary, RoutePointsWrittenAsTextAreParsed)
{
    const thv::AimlRef d = Definition();
    thv::CAiScheme scheme(1);
    // Numbers written as text are read in decimal or hexadecimal: '0x10' is 16 and '0x15F92' is
    // 90002. A fraction is cut, so 2.5 becomes 2. An entry that cannot be read keeps its place as
    // 0, and the later points do not move up.
    EXPECT_EQ(Call("ai.trace_route(10, 20, 'move_fast', {'3', '0x10'})"
                   " ai.routeto('move_slow', {'90000', 90001, '0x15F92', 'gate', 2.5})",
                   d.get(), &scheme),
              "");
    const thv::SchemeCommandList& c = scheme.GetCommands();
    ASSERT_EQ(c.size(), 2u);
    auto* trace = dynamic_cast<thv::CTraceRouteCommand*>(c[0].get());
    auto* route = dynamic_cast<thv::CRouteToCommand*>(c[1].get());
    ASSERT_TRUE(trace && route);
    EXPECT_EQ(trace->GetPoints(), (std::vector<std::int32_t>{3, 16}));
    EXPECT_TRUE(trace->GetSides().empty());
    EXPECT_EQ(route->GetPoints(), (std::vector<std::int32_t>{90000, 90001, 90002, 0, 2}))
        << "a text that is no number reads as 0";
}

TEST_F(AiLibrary, SuspendAndResumeCallTheBrain)
{
    TestCharacter* c = Body(1, D3DXVECTOR3(0, 0, 0));
    thv::CAimlBrain* brain = Aiml(c, Definition());
    c->SetMotion("walk", 0);
    bren::CScriptState state;
    thv::OpenAiLibrary(state);
    // A light userdata carries only an address and no type. The pointer is converted to CCharacter
    // first, because the address of a base part can differ from that of the derived object.
    lua_pushlightuserdata(state.GetState(), static_cast<thv::CCharacter*>(c));
    lua_setglobal(state.GetState(), "me");
    bren::SetContextGlobal(state.GetState(), "g_map", static_cast<thv::CScene*>(&scene));
    bren::CScriptChunk chunk;
    // Two suspends and one resume leave one hold. The second suspend also names a motion, which
    // replaces the 'walk' set above.
    chunk.SetSourceText("ai.suspend(me) ai.suspend(me, 'run') ai.resume(me)");
    state.Run(chunk);
    EXPECT_EQ(brain->GetHoldCount(), 1);
    EXPECT_EQ(c->GetCurrentMotionName(), "run");
}

} // namespace
