// The movement, gravity, combat and attack-window commands as the character classes receive
// them, each driven through a behaviour file built by mtatool on the real classes of the
// character harness.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/world/action/acml.h"
#include "game/world/characters/skill_cursor.h"
#include "game/world/characters/town_npc.h"
#include "game/world/characters/trap.h"
#include "game/world/combat/preview_actor.h"
#include "tests/framework/scene/mta_test_support.h"
#include "tests/game/world/characters/fighter_harness.h"

namespace {

using fightertest::FighterTest;
using fightertest::TestFighter;

// Runs behaviour commands on the real character classes and checks the effect on position,
// velocity, motion, visibility, hit points or log. Each test describes its rows as text, has them
// written to a behaviour file, and places a character that plays it in the scene. From there a
// test either calls Step, which lets the character advance by itself, or sets the visual's frame
// and runs the behaviour tracks directly, to try the keys of one chosen frame. Loops that try
// several cases empty the scene after each, so a character pointer must not be used past that
// call.
class ReceiverTest : public FighterTest {
protected:
    // A humanoid playing the file's first motion.
    humanoidtest::TestHumanoid* Play(const std::string& file, const std::vector<std::string>& motions,
                                     const std::string& rows)
    {
        // A failed write is only noted here, as the fatal form of the check cannot be used in a
        // function that returns a value.
        EXPECT_TRUE(files.Write(file, motions, rows));
        auto* h = new humanoidtest::TestHumanoid(1);
        h->Visual().motionList = file;
        h->Rig(motions);
        h->Place(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1));
        // The scene holds the humanoid from here on; the plain pointer returned is good only while
        // the scene keeps it.
        scene.AddEntity(bren::ref_object<thv::CActor>(h));
        return h;
    }
    TestFighter* PlayFighter(const std::string& file, const std::vector<std::string>& motions, const std::string& rows)
    {
        return fightertest::AddPlayingFighter(scene, files, file, motions, rows);
    }
    static D3DXVECTOR3 Move(thv::CWorldObject& o)
    {
        // GetMove fills its argument; returning it as a value lets tests compare the position
        // before and after a step.
        D3DXVECTOR3 m;
        o.GetMove(m);
        return m;
    }

    charharness::BehaviorFiles files;
};

TEST_F(ReceiverTest, TranslationScaledByTheModelAndIgnoredUnderDnMove)
{
    const std::string rows = "row 1 walkF 10\ncommand Translation\nkey 0 0 0 1\n";
    struct Case {
        float scale;
        bool dnMove;
        float expected;
    };
    // The key moves the model by 1 along z. Scale 1 gives a step of 1, scale 2 a step of 2, and
    // the extra state cancels the step whatever the key says.
    for (const Case& c : {Case{1.0f, false, 1.0f}, Case{2.0f, false, 2.0f}, Case{1.0f, true, 0.0f}}) {
        SCOPED_TRACE(c.scale);
        humanoidtest::TestHumanoid* h = Play("t.mta", {"stand", "walkF"}, rows); // the same rows each time
        h->Visual().scale = D3DXVECTOR3(c.scale, c.scale, c.scale);
        if (c.dnMove)
            humanoidtest::AddExtraState(*h, thv::kExtraDnMove);
        h->SetMotion("walkF", 0);
        // Taken after placing and SetMotion, so the difference below holds just what the one Step
        // did.
        const D3DXVECTOR3 before = Move(*h);
        h->Step();
        // Gravity pulls the body down as well; the step is the level part.
        const D3DXVECTOR3 d = Move(*h) - before;
        EXPECT_NEAR(c.expected, std::sqrt(d.x * d.x + d.z * d.z), 1e-5f);
        scene.RemoveAllEntities();
    }
}

TEST_F(ReceiverTest, APreviewActorIsNotMovedByTranslationButFollowsGotoATrapNeither)
{
    ASSERT_TRUE(files.Write("pv.mta", {"stand", "walkF", "next"},
                            "row 1 walkF 10\ncommand Translation\nkey 0 0 0 1\ncommand Goto\nkey 1 next\n"));
    // Plays frames 0 and 1 of "walkF": never moved; answers the motion after them.
    auto play = [&](auto& character) {
        auto& v = fightertest::Rig(character, {"stand", "walkF", "next"});
        v.motionList = "pv.mta";
        // Setting the same visual again makes the character take up the motion list just written
        // to it.
        character.SetVisual(character.GetVisual());
        character.SetMotion("walkF", 0);
        const D3DXVECTOR3 before = Move(character);
        character.GetBehaviorTracks()->Run(character);
        EXPECT_EQ(before, Move(character)) << "no translation";
        // Frame 1 holds the Goto key; frame 0 held only the translation.
        v.frame = 1;
        character.GetBehaviorTracks()->Run(character);
        return character.GetCurrentMotionName();
    };
    thv::CPreviewActor actor(nullptr);
    EXPECT_EQ("next", play(actor));
    // A trap answers neither: it stays where and in what it plays.
    thv::CTrap trap(bren::ref_object<thv::CBreakableRecord>(new thv::CBreakableRecord()), -2, 0);
    EXPECT_EQ("walkF", play(trap)) << "no follow-up";
}

TEST_F(ReceiverTest, GravityRateHoldsOnlyOnItsKeyFramesAndGravityResetModes)
{
    // Each reading is taken after a Step. The first Step plays frame 0, so the keys on frames 2
    // and 3 show in the third and fourth readings, and the fifth is back at the base value.
    humanoidtest::TestHumanoid* h =
        Play("g.mta", {"stand", "fall"}, "row 1 fall 20\ncommand GravityRate\nkey 2 0.5\nkey 3 0.5\n");
    h->SetMotion("fall", 0);
    thv::CMotionPhysics& body = *h->GetPhysics();
    std::vector<float> gravity;
    for (int i = 0; i < 5; ++i) {
        h->Step();
        gravity.push_back(body.GetGravity());
    }
    const float g = body.GetBaseGravity();
    EXPECT_EQ((std::vector<float>{g, g, g * 0.5f, g * 0.5f, g}), gravity);

    struct Case {
        std::uint8_t mode;
        float vy;
        float expected;
    };
    // Mode 2 keeps an upward speed but turns a falling one into -g. Mode 3 is the reverse: falling
    // speed stays and a rise of 0.3 becomes 0. Mode 1 gives -g even while rising, and mode 4
    // changes nothing.
    const Case cases[] = {{2, 0.3f, 0.3f}, {2, -0.3f, -g}, {3, -0.3f, -0.3f}, {3, 0.3f, 0.0f}, {1, 0.3f, -g},
                          {4, 0.3f, 0.3f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        // Gravity and velocity are set again for each case, because ResetGravity has changed the
        // velocity in the one before.
        body.SetGravity(g);
        body.SetVelocity(D3DXVECTOR3(0, c.vy, 0));
        h->ResetGravity(c.mode);
        EXPECT_FLOAT_EQ(c.expected, body.GetVelocity().y);
    }
}

TEST_F(ReceiverTest, GotoUnderDnFastAndRun2AndUnknownCallbacks)
{
    struct Case {
        const char* target;
        std::int32_t extra;
        const char* after;
    };
    // With 306 both run and runner end in walkF, and dodge0 is not followed at all. With 101 only
    // the exact name run is exchanged for run2, so runner stays runner. An extra of 0 means that
    // no state is added.
    const Case cases[] = {
        {"run", 306, "walkF"},      {"runner", 306, "walkF"}, {"dodge0", 306, "stand"},
        {"run", 101, "run2"},       {"runner", 101, "runner"}, {"run", 0, "run"},
        {"CB_NoSuchName", 0, "stand"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " " + std::to_string(c.extra));
        // A file of its own per case: the behaviour cache keeps files by name.
        humanoidtest::TestHumanoid* h = Play("go" + std::to_string(++n) + ".mta", {"stand", "go", "run", "runner", "run2", "walkF", "dodge0"},
                                             std::string("row 1 go 10\ncommand Goto\nkey 1 ") + c.target + "\n");
        if (c.extra)
            humanoidtest::AddExtraState(*h, c.extra);
        h->SetMotion("go", 0);
        // The first Step plays frame 0 and the second frame 1, where the Goto key is.
        h->Step();
        h->Step();
        const std::string now = h->GetCurrentMotionName();
        // In the table "stand" marks a Goto that leads nowhere, and the character then still plays
        // "go". The other names are the motion it must have reached.
        EXPECT_EQ(std::string(c.after) == "stand" ? "go" : c.after, now);
        scene.RemoveAllEntities();
    }
}

TEST_F(ReceiverTest, FightersLookAtTheirAttackerOnlyInDodges)
{
    for (const char* motion : {"dodge0", "swdA0_0"}) {
        SCOPED_TRACE(motion);
        // Both motions carry the same key, so the motion being played is the only difference
        // between the two passes.
        TestFighter* f = PlayFighter(std::string("l_") + motion + ".mta", {"stand", "dodge0", "swdA0_0"},
                                     std::string("row 1 dodge0 10\ncommand LookATK\nkey 0 1\n") +
                                         "row 2 swdA0_0 10\ncommand LookATK\nkey 0 1\n");
        // The foe stands on the x axis, so a turn toward it makes the direction's x near 1, while
        // an unturned fighter keeps z near 1.
        TestFighter* foe = AddFighter({"stand"}, 1, D3DXVECTOR3(3, 0, 0));
        thv::PendingHit pending;
        thv::CAttackDefinition definition;
        pending.hit = thv::CreateHit(definition, foe->GetWorldSelf(), 1.0f, f->GetNode(), bren::TransformNodeRef());
        // The last hit's attacker, as a hit that does not kill leaves it: no killer is recorded.
        f->GetDamageHandler().ApplyHitBatch(&pending, {}, foe, 1, 0, 0, true, false);
        // Makes sure of the premise: with a killer recorded, the turn could not be put down to the
        // last attacker alone.
        ASSERT_TRUE(f->GetDamageHandler().GetKiller().empty());
        f->SetMotion(motion, 0);
        f->Step();
        const D3DXVECTOR3 facing = f->GetDirection();
        if (std::string(motion) == "dodge0")
            EXPECT_NEAR(1.0f, facing.x, 1e-4f) << "turned toward the attacker";
        else
            EXPECT_NEAR(1.0f, facing.z, 1e-4f) << "no turn outside a dodge";
        scene.RemoveAllEntities();
    }
}

// A fighter whose brain always follows takes its A and B windows, charged ones too away from its
// target; A+B windows and air windows never act for it.
TEST_F(ReceiverTest, FightersTakeTheirAAndBWindowsButNeitherABNorAirWindows)
{
    // An "after" of "win" means the window was not taken and the motion goes on; "next" is the
    // follow-up named in the key.
    const struct {
        const char* window;
        const char* after;
    } cases[] = {
        {"AttackA", "next"},  {"AttackB", "next"},   {"AttackAB", "win"},   {"ChargeA", "next"},
        {"ChargeAB", "win"},  {"AirAttackA", "win"}, {"AirChargeB", "win"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        TestFighter* f = PlayFighter("fw" + std::to_string(++n) + ".mta", {"stand", "win", "next"},
                                     std::string("row 1 win 10\ncommand ") + c.window + "\nkey 2 next\n");
        // Both variables are set in every case, so a fighter that stays in "win" does so because
        // of the window's kind and not for want of a willing brain.
        f->brain->SetInt("_v_mobA", 1);
        f->brain->SetInt("_v_mobB", 1);
        f->SetMotion("win", 0);
        // The frame is set straight to the key's frame and the tracks are run once, without
        // stepping through the frames before it.
        f->Visual().frame = 2;
        f->GetBehaviorTracks()->Run(*f);
        EXPECT_EQ(c.after, f->GetCurrentMotionName());
        scene.RemoveAllEntities();
    }
}

TEST_F(ReceiverTest, NpcCursorDownOnlyUnderItsPrefixes)
{
    for (const char* motion : {"swdA0_0", "guard", "stand", "walkF"}) {
        SCOPED_TRACE(motion);
        const bool carried = std::string(motion) == "swdA0_0" || std::string(motion) == "guard";
        // The row number must be the motion's position in the list passed just before: stand 0,
        // swdA0_0 1, guard 2, walkF 3. Changing the order of that list means changing this choice
        // too.
        TestFighter* f = PlayFighter(std::string("c_") + motion + ".mta", {"stand", "swdA0_0", "guard", "walkF", "next"},
                                     std::string("row ") + (std::string(motion) == "swdA0_0" ? "1" : std::string(motion) == "guard" ? "2" : std::string(motion) == "stand" ? "0" : "3") +
                                         " " + motion + " 10\ncommand CursorDown\nkey 1 next\n");
        f->SetMotion(motion, 0);
        // Two steps are needed to reach frame 1, where the key is.
        f->Step();
        f->Step();
        EXPECT_EQ(carried ? "next" : motion, f->GetCurrentMotionName());
        scene.RemoveAllEntities();
    }
}

TEST_F(ReceiverTest, LiberationAndDecreaseHp)
{
    TestFighter* f = PlayFighter("lib.mta", {"stand", "wait", "freed"},
                                 "row 1 wait 30\ncommand Liberation\nkey 1 1.0 freed\n");
    f->SetMotion("wait", 0);
    // Five steps go well past the key's frame 1, so staying in "wait" is the command's answer and
    // not a key that was never reached.
    for (int i = 0; i < 5; ++i)
        f->Step();
    EXPECT_EQ("wait", f->GetCurrentMotionName()) << "1.0 is never passed";
    scene.RemoveAllEntities();
    TestFighter* g = PlayFighter("lib0.mta", {"stand", "wait", "freed"},
                                 "row 1 wait 30\ncommand Liberation\nkey 1 0.0 freed\n");
    g->SetMotion("wait", 0);
    // The same key frame with a threshold of 0.0: two steps are enough to leave "wait".
    g->Step();
    g->Step();
    EXPECT_EQ("freed", g->GetCurrentMotionName()) << "0.0 fires once the list has counted";

    struct Case {
        const char* share;
        std::int32_t expected;
    };
    // A share of 0.001 of 100 points is 0.1, yet one whole point is taken, leaving 99. A share of
    // 1.0 would take all 100, but 1 point is left, so the drain does not kill.
    for (const Case& c : {Case{"0.001", 99}, Case{"1.0", 1}}) {
        SCOPED_TRACE(c.share);
        humanoidtest::TestHumanoid* h =
            Play(std::string("hp") + c.share + ".mta", {"stand", "drain"}, std::string("row 1 drain 10\ncommand DecreaseHp\nkey 0 ") + c.share + "\n");
        h->SetStat(thv::kStatHp, 100);
        h->SetMotion("drain", 0);
        h->Step();
        EXPECT_EQ(c.expected, h->GetParamBlock().GetSlot(thv::kStatHp).current);
        scene.RemoveAllEntities();
    }
}

TEST_F(ReceiverTest, AnOrientationExmAxisPastTheTableIsIgnoredAndLoggedOnce)
{
    mtatest::LogCapture log;
    // Axis 3 comes on frame 0 and axis 4 on frame 1. Both are refused, but only the first may be
    // logged, which is why the text is read after two steps.
    humanoidtest::TestHumanoid* h =
        Play("ox.mta", {"stand", "twist"}, "row 1 twist 10\ncommand OrientationExm\nkey 0 3 200 90\nkey 1 4 200 90\n");
    h->SetMotion("twist", 0);
    const D3DXVECTOR3 before = h->GetDirection();
    h->Step();
    h->Step();
    EXPECT_EQ(before, h->GetDirection()) << "mode 200 would have turned the character";
    const std::string text = log.Text();
    EXPECT_NE(std::string::npos, text.find("OrientationExm: axis 3 ignored")) << text;
    EXPECT_EQ(std::string::npos, text.find("OrientationExm: axis 4 ignored")) << "once";
}

TEST_F(ReceiverTest, OrientationTurnsTheModelOnlyOnItsKeyFrames)
{
    humanoidtest::TestHumanoid* h =
        Play("or.mta", {"stand", "turn"}, "row 1 turn 20\ncommand Orientation\nkey 2 90\nkey 3 90\n");
    h->SetMotion("turn", 0);
    std::vector<bool> turned;
    for (int frame = 1; frame <= 4; ++frame) {
        h->Visual().frame = frame;
        h->GetBehaviorTracks()->Run(*h);
        // The model's own z axis tells whether it is turned: after 90 degrees it lies along x, so
        // its x part is near 1 in size, and otherwise near 0. The limit of 0.5 separates the two.
        // The sign, and so the sense of the turn, is left open.
        const D3DXVECTOR3 z = h->GetVisual()->GetNode()->GetLocalAxis(2);
        turned.push_back(std::fabs(z.x) > 0.5f);
    }
    // Frame 4 has no key, so the turn of frame 3 must be gone again.
    EXPECT_EQ((std::vector<bool>{false, true, true, false}), turned);
}

TEST_F(ReceiverTest, LandAirAndMinusGravityConditions)
{
    // The floor hit keeps only a pointer to the face, so the face is static and outlives the
    // characters that refer to it.
    static const bren::CollisionFace face{};
    struct Case {
        const char* command;
        bool grounded;
        float vy;
        bool follows;
    };
    // Land follows when there is a floor and the body is not rising: 0.0 passes, 0.2 does not, and
    // falling without a floor is not enough. Air asks for no floor. MinusGravity accepts a
    // vertical speed of 0 or less, so 0.0 and -0.1 pass and 0.1 does not.
    const Case cases[] = {
        {"Land", true, 0.0f, true},          {"Land", true, 0.2f, false}, {"Land", false, -0.2f, false},
        {"Air", false, 0.0f, true},          {"Air", true, 0.0f, false},  {"MinusGravity", false, 0.0f, true},
        {"MinusGravity", false, -0.1f, true}, {"MinusGravity", false, 0.1f, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + (c.grounded ? " grounded " : " in the air ") + std::to_string(c.vy));
        humanoidtest::TestHumanoid* h = Play("la" + std::to_string(++n) + ".mta", {"stand", "hop", "next"},
                                             std::string("row 1 hop 10\ncommand ") + c.command + "\nkey 1 next\n");
        h->SetMotion("hop", 0);
        h->Visual().frame = 1;
        // A null face stands for being in the air.
        h->GetMotionState(true).floorHit.face = c.grounded ? &face : nullptr;
        h->GetPhysics()->SetVelocity(D3DXVECTOR3(0, c.vy, 0));
        // The tracks are run directly because a Step would also apply gravity and could change the
        // velocity just set.
        h->GetBehaviorTracks()->Run(*h);
        EXPECT_EQ(c.follows ? "next" : "hop", h->GetCurrentMotionName());
        scene.RemoveAllEntities();
    }
}

TEST_F(ReceiverTest, VictimOnlyOnBattleMapsAndHitSkipsNumbersWithoutARecord)
{
    // The evasion list may exist only for map type 1; type 0 plays the same keys and must leave it
    // null.
    for (std::uint8_t type : {1, 0}) {
        SCOPED_TRACE(static_cast<int>(type));
        scene.SetMapType(type);
        humanoidtest::TestHumanoid* h =
            Play("v" + std::to_string(type) + ".mta", {"stand", "evade", "dodge0"},
                 "row 1 evade 10\ncommand Victim\nkey 0 dodge0\nkey 1 dodge0\nkey 2 dodge0\n");
        h->SetMotion("evade", 0);
        h->Step();
        EXPECT_EQ(type == 1, h->GetDamageHandler().GetEvasionList() != nullptr);
        scene.RemoveAllEntities();
    }
    // The loop above ended with type 0, so the type is set again before the hit part.
    scene.SetMapType(1);
    thv::CAttackHitRecord record;
    record.originNode = -2;
    record.hitAttachNode = -3;
    // Records are looked up by attack owner, motion and number. Numbers 0 and 2 are filled and 1
    // is left out, while the key asks for all three.
    thv::g_attackHits["hitter"]["swing"][0] = record;
    thv::g_attackHits["hitter"]["swing"][2] = record;
    humanoidtest::TestHumanoid* h = Play("hit.mta", {"stand", "swing"}, "row 1 swing 10\ncommand Hit\nkey 0 0 1 2\n");
    h->Visual().attackOwner = "hitter";
    // The owner name was written after the humanoid was set up, so the visual is set again to make
    // it count.
    h->SetVisual(h->GetVisual());
    h->SetMotion("swing", 0);
    h->Step();
    EXPECT_EQ(2u, h->adjusted.size()) << "number 1 has no record; 0 and 2 still start";
    scene.RemoveAllEntities();
    // The hit table is global, so the entry is removed here; left in place, it would still be
    // there for tests that run later in the same process.
    thv::g_attackHits.erase("hitter");
}

TEST_F(ReceiverTest, RiseUpDropsTheDriftAndRestoresTheBaseGravity)
{
    humanoidtest::TestHumanoid* h = Play("ru.mta", {"stand", "hop"}, "row 1 hop 10\ncommand RiseUp\nkey 1 0.3\n");
    h->SetMotion("hop", 0);
    h->Visual().frame = 1;
    thv::CMotionPhysics& body = *h->GetPhysics();
    // Gravity is halved and the body drifts sideways, so both effects show: x 0.4 and z 0.1 drop
    // to 0, the falling -0.2 becomes the key's 0.3, and gravity returns to its base.
    body.SetGravity(body.GetBaseGravity() * 0.5f);
    body.SetVelocity(D3DXVECTOR3(0.4f, -0.2f, 0.1f));
    h->GetBehaviorTracks()->Run(*h);
    EXPECT_EQ(D3DXVECTOR3(0, 0.3f, 0), body.GetVelocity());
    EXPECT_EQ(body.GetBaseGravity(), body.GetGravity());
}

// A skill cursor that never finishes by itself.
class IdleCursor : public thv::CSkillCursor {
public:
    IdleCursor(thv::CCharacter* owner, const thv::CAcml* definition) : CSkillCursor(owner, definition, 10, 11, false, 0) {}
    // Without steering the cursor gets no direction to move in.
    D3DXVECTOR3 GetSteering() override { return D3DXVECTOR3(0, 0, 0); }
};

TEST_F(ReceiverTest, CursorSkillTickValueOneRestartsTheMotionWhileACursorIsHeld)
{
    // The cursor is given a pointer to this definition, so the definition has to outlive it.
    const thv::CAcml definition("<acml><cursor cast=\"50\" speed=\"0.1\" range=\"3\" area=\"1\"/>"
                                "<animation name=\"skl\" invoke=\"skl_go\" cancel=\"skl_no\"/></acml>");
    humanoidtest::TestHumanoid* h =
        Play("cst.mta", {"stand", "skl", "skl_go"}, "row 1 skl 20\ncommand CursorSkillTick\nkey 3 1\nkey 4 0\n");
    h->SetMotion("skl", 0);
    h->Visual().frame = 3;
    // SetMotion has already been recorded, so the list is emptied; what it holds after the run
    // comes from the key alone.
    h->Visual().motions.clear();
    h->GetBehaviorTracks()->Run(*h);
    EXPECT_TRUE(h->Visual().motions.empty()) << "nothing held, nothing restarts";

    auto* cursor = new IdleCursor(h, &definition);
    *h->GetHeldObject() = bren::ref_object<thv::CCursorActor>(cursor);
    // The cursor is put in the holding slot first and then enters the scene; the next run plays
    // the same frame 3 key with something held.
    cursor->EnterScene(&scene);
    h->GetBehaviorTracks()->Run(*h);
    // The recorded text joins the motion's name and its start frame, so the current motion begins
    // again at frame 0.
    EXPECT_EQ(std::vector<std::string>{"skl@0"}, h->Visual().motions) << "value 1 restarts the current motion";
    h->Visual().motions.clear();
    h->Visual().frame = 4;
    h->GetBehaviorTracks()->Run(*h);
    EXPECT_TRUE(h->Visual().motions.empty()) << "value 0 only steps the cursor until it is cast";
    // Lets go of the cursor while the definition it points to still exists.
    h->ReleaseHeld();
}

TEST_F(ReceiverTest, OrientationExmTurnsOnItsKeyFramesAndTheNeutralValueKeepsTheScale)
{
    // Frame 2 turns the model a quarter about y; frame 3 names a part the visual lacks, so the
    // model turns about its own root; frame 4 carries no key.
    humanoidtest::TestHumanoid* h = Play("ox.mta", {"stand", "turn"},
                                         "row 1 turn 20\ncommand OrientationExm\nkey 2 1 100 90\nkey 3 1 77 90\n");
    bren::CTransformNode& root = *h->GetVisual()->GetNode();
    // The scale of 2 and the offset of 0.5 are there to be lost: a turn that rebuilt the matrix
    // without the scale, or about a different point, would show in the checks below.
    root.SetScale(2, 2, 2);
    root.SetPosition(0, 0.5f, 0);
    h->SetMotion("turn", 0);
    struct Frame {
        int frame;
        bool turned;
    };
    for (const Frame f : {Frame{2, true}, Frame{3, true}, Frame{4, false}}) {
        SCOPED_TRACE(f.frame);
        h->Visual().frame = f.frame;
        h->GetBehaviorTracks()->Run(*h);
        const D3DXMATRIX& m = root.GetLocalMatrix();
        // Without a turn _13 is 0, and after a quarter turn at scale 2 it is 2 in size, so 1 lies
        // halfway.
        EXPECT_EQ(f.turned, std::fabs(m._13) > 1.0f) << "a quarter turn about y at scale 2";
        // The length of the matrix's first row is the x scale however the model is turned: both
        // (2, 0, 0) and a quarter-turned (0, 0, 2) have length 2.
        EXPECT_NEAR(2.0f, std::sqrt(m._11 * m._11 + m._12 * m._12 + m._13 * m._13), 1e-4f) << "the scale stays";
        if (f.frame == 3) {
            // The last row is the position. On frame 3 it must be zero although the root was
            // placed 0.5 up.
            EXPECT_NEAR(0.0f, std::fabs(m._41) + std::fabs(m._42) + std::fabs(m._43), 1e-5f)
                << "turned about the root at its own origin";
        }
    }
}

TEST_F(ReceiverTest, AVisualAFStylePastTheTableIsIgnoredAndLoggedOnce)
{
    mtatest::LogCapture log;
    TestFighter* f = PlayFighter("vaf.mta", {"stand", "swing"},
                                 "row 1 swing 10\ncommand VisualAF\nkey 0 2\nkey 1 5\nkey 2 1\n");
    f->SetMotion("swing", 0);
    // Stops at frame 1, so both refused styles are played and the key on frame 2 is not. The
    // second refusal must leave the log as it was.
    for (std::uint16_t frame = 0; frame <= 1; ++frame) {
        f->Visual().frame = frame;
        f->GetBehaviorTracks()->Run(*f);
    }
    const std::string text = log.Text();
    EXPECT_NE(std::string::npos, text.find("VisualAF: style 2 ignored")) << text;
    EXPECT_EQ(std::string::npos, text.find("VisualAF: style 5 ignored")) << "once";
    EXPECT_EQ(std::string::npos, text.find("no preset")) << "the receiver never saw the style";
}

TEST_F(ReceiverTest, HiddenAndInvincibleHoldOnlyOnTheirKeyFramesAndRevertOnLeaving)
{
    humanoidtest::TestHumanoid* h = Play("hi.mta", {"stand", "vanish"},
                                         "row 1 vanish 10\ncommand Hidden\nkey 2 0\nkey 3 0\nkey 6 0\n"
                                         "command Invincible\nkey 2 1\nkey 3 1\nkey 6 1\ncommand Goto\nkey 6 stand\n");
    h->SetMotion("vanish", 0);
    struct Frame {
        int frame;
        bool hidden;
    };
    // Frames 2 and 3 carry keys for both commands. Frame 4 has none, and there the model must be
    // shown again and be open to hits.
    for (const Frame f : {Frame{1, false}, Frame{2, true}, Frame{3, true}, Frame{4, false}}) {
        SCOPED_TRACE(f.frame);
        h->Visual().frame = f.frame;
        h->GetBehaviorTracks()->Run(*h);
        // A hidden model is one whose node has been taken out of its parent, so a null parent
        // means hidden.
        EXPECT_EQ(f.hidden, h->GetVisual()->GetNode()->GetParent() == nullptr);
        EXPECT_EQ(f.hidden, h->GetDamageHandler().IsInvincible());
    }
    // Leaving the motion by its Goto puts both back before the frame's own keys would run.
    h->Visual().frame = 2;
    h->GetBehaviorTracks()->Run(*h);
    // Confirms that the state is on before the motion is left; otherwise the checks after the Goto
    // would hold even if nothing had been put back.
    ASSERT_TRUE(h->GetDamageHandler().IsInvincible());
    // Frame 6 has Hidden and Invincible keys as well as the Goto, so following the Goto must win
    // over both.
    h->Visual().frame = 6;
    h->GetBehaviorTracks()->Run(*h);
    EXPECT_EQ("stand", h->GetCurrentMotionName());
    EXPECT_NE(nullptr, h->GetVisual()->GetNode()->GetParent());
    EXPECT_FALSE(h->GetDamageHandler().IsInvincible());
}

} // namespace
