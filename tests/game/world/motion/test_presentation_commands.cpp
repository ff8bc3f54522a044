// The key toggles, the skill signal, camera and visibility commands, effects, sounds and voices as
// the character classes receive them, each driven through a behaviour file built by mtatool on
// the real classes of the character harness.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/data/attack_tables.h"
#include "game/world/action/acml.h"
#include "game/world/blur_request.h"
#include "game/world/characters/fighter_damage_handler.h"
#include "game/world/characters/skill_cursor.h"
#include "game/world/map/after_image.h"
#include "game/world/map/camera_actions.h"
#include "game/world/map/scene_commands.h"
#include "tests/game/world/characters/fighter_harness.h"
#include "tests/game/world/characters/player_harness.h"

namespace {

using fightertest::TestFighter;

// A humanoid whose voices are recorded instead of played.
class VoiceHumanoid : public humanoidtest::TestHumanoid {
public:
    using TestHumanoid::TestHumanoid;
    // Numbers are appended in call order, so a test can check how often a voice was asked for as
    // well as which one.
    void PlayVoice(std::uint32_t number) override { voices.push_back(number); }
    std::vector<std::uint32_t> voices;
};

// Fixture for characters other than the player. A test writes a behaviour file with files, puts a
// character into the scene with Play or PlayFighter, sets a motion and then runs its tracks at
// hand-picked frames with RunAt. No time passes between those calls, so what is observed comes
// from the keys of the frames chosen.
class PresentationTest : public fightertest::FighterTest {
protected:
    void TearDown() override
    {
        // The attack tables are globals that the effects test fills under the owner "cmd". They
        // are emptied here so that no entry carries over into the next test.
        thv::CAttackData::Clear();
        FighterTest::TearDown();
    }
    // Builds a humanoid, or another type T with a constructor taking a side, and enters it into
    // the scene. The order counts: the file is written first, the visual is then pointed at it,
    // and SetVisual is called again with the same visual once the list and owner are set. The
    // scene's reference owns the character; the returned pointer is borrowed and must not be used
    // after the entity has been removed.
    template <class T = VoiceHumanoid>
    T* Play(const std::string& file, const std::vector<std::string>& motions, const std::string& rows,
            std::int32_t side = 1, const D3DXVECTOR3& feet = D3DXVECTOR3(0, 0, 0))
    {
        EXPECT_TRUE(files.Write(file, motions, rows));
        auto* h = new T(side);
        h->Rig(motions);
        h->Visual().motionList = file;
        // "cmd" is the first key under which the effects test files its effects, sounds and
        // voices. Both helpers set it, so one set of table entries serves humanoids and fighters.
        h->Visual().attackOwner = "cmd";
        h->SetVisual(h->GetVisual());
        h->Place(feet, D3DXVECTOR3(0, 0, 1));
        scene.AddEntity(bren::ref_object<thv::CActor>(h));
        return h;
    }
    TestFighter* PlayFighter(const std::string& file, const std::vector<std::string>& motions, const std::string& rows,
                             std::int32_t side = -2)
    {
        TestFighter* f = fightertest::AddPlayingFighter(scene, files, file, motions, rows, side);
        f->Visual().attackOwner = "cmd";
        return f;
    }
    // The tracks of the character's current motion at the frame.
    template <class C>
    static void RunAt(C& c, std::int32_t frame)
    {
        // The frame is written straight into the visual, so a test may skip frames, repeat one or
        // go backwards, as the looping signal test does.
        c.Visual().frame = frame;
        c.GetBehaviorTracks()->Run(c);
    }

    charharness::BehaviorFiles files;
};

TEST_F(PresentationTest, NpcFightersFollowOnlyTheAToggleAndAlwaysFromGuard)
{
    struct Case {
        const char* command;
        const char* motion;
        std::int32_t mob; // the brain's "_v_mobA" draw: 1 always, 0 never
        bool follows;
    };
    // In "win", toggle A is followed with a draw of 1 and ignored with 0. In "guard" it is
    // followed even with 0, while B is ignored there even with 1, so the guard exemption covers
    // the draw and not the choice of button.
    const Case cases[] = {
        {"KeyToggleOnA", "win", 1, true},   {"KeyToggleOnB", "win", 1, false}, {"KeyToggleOnC", "win", 1, false},
        {"KeyToggleOnH", "win", 1, false},  {"KeyToggleOnA", "win", 0, false}, {"KeyToggleOnA", "guard", 0, true},
        {"KeyToggleOnB", "guard", 1, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " in " + c.motion + " mob " + std::to_string(c.mob));
        // Both motions carry the same command with a key on frame 1 leading to "next". The motion
        // a case starts in is therefore the difference under test, not the shape of its track.
        const std::string rows = std::string("row 1 win 10\ncommand ") + c.command + "\nkey 1 next\nrow 2 guard 10\n" +
                                 "command " + c.command + "\nkey 1 next\n";
        TestFighter* f = PlayFighter("kt" + std::to_string(++n) + ".mta", {"stand", "win", "guard", "next"}, rows);
        f->brain->SetInt("_v_mobA", c.mob);
        f->SetMotion(c.motion, 0);
        RunAt(*f, 1);
        // A toggle that isn't followed must leave the starting motion in place, so the negative
        // cases expect c.motion itself.
        EXPECT_EQ(c.follows ? "next" : c.motion, f->GetCurrentMotionName());
        scene.RemoveEntity(f->GetId());
    }
}

TEST_F(PresentationTest, SkillSignalZeroSpeaksAndAppliesOnEveryPassOfItsFrame)
{
    // The key line reads frame 1, signal 0.
    const std::string rows = "row 1 cast 10\ncommand SkillSignal\nkey 1 0\n";
    VoiceHumanoid* h = Play("sig.mta", {"stand", "cast"}, rows);
    h->SetMotion("cast", 0);
    RunAt(*h, 1);
    EXPECT_TRUE(h->voices.empty()) << "no definition: no voice, nothing applied";

    thv::CAcml definition("<acml><voice id=\"5\"/></acml>");
    h->BeginActionDefinition(&definition, 0);
    // The motion is set again after the definition has begun, so the frames below belong to a
    // fresh run of "cast" with the definition in place.
    h->SetMotion("cast", 0);
    // A looping motion passes frame 1 twice.
    for (std::int32_t frame : {0, 1, 2, 3, 0, 1})
        RunAt(*h, frame);
    // The frames run are 0, 1, 2, 3, 0, 1. Frame 1 occurs twice, and voice 5 is expected twice: a
    // signal isn't used up by its first pass.
    EXPECT_EQ((std::vector<std::uint32_t>{5, 5}), h->voices);
}

TEST_F(PresentationTest, SkillSignalOnAFighterMakesTheCursorOfItsSide)
{
    // The signal here is 1, and the definition holds a cursor instead of a voice, so the result is
    // looked for in the held object.
    thv::CAcml definition("<acml><cursor cast=\"2\" speed=\"0.1\" range=\"3\" area=\"1\"/></acml>");
    const std::string rows = "row 1 cast 10\ncommand SkillSignal\nkey 1 1\n";
    struct Case {
        std::int32_t side;
        std::uint32_t ring;
        std::uint32_t area;
    };
    int n = 0;
    // Both fighters get the same rows and definition. The side alone decides between ring 756 with
    // area 764 for -2 and ring 753 with area 761 for 2.
    for (const Case c : {Case{-2, 756, 764}, Case{2, 753, 761}}) {
        SCOPED_TRACE(c.side);
        TestFighter* f = PlayFighter("sigf" + std::to_string(++n) + ".mta", {"stand", "cast"}, rows, c.side);
        f->BeginActionDefinition(&definition, 0);
        f->SetMotion("cast", 0);
        RunAt(*f, 1);
        auto* cursor = dynamic_cast<thv::CSkillCursor*>(f->GetHeldObject()->get());
        ASSERT_NE(nullptr, cursor);
        EXPECT_EQ(c.ring, cursor->GetRingEffect());
        EXPECT_EQ(c.area, cursor->GetAreaEffect());
        EXPECT_EQ(&scene, cursor->GetScene());
        // The held cursor is let go before its fighter leaves the scene, so the next case starts
        // with neither.
        f->ReleaseHeld();
        scene.RemoveEntity(f->GetId());
    }
}

TEST_F(PresentationTest, ShakeExOfDurationZeroOffersNothing)
{
    // After the frame, the key's second value is the duration, here 0, and its last is the radius,
    // here 5.
    VoiceHumanoid* h = Play("sx.mta", {"stand", "quake"}, "row 1 quake 10\ncommand ShakeEx\nkey 1 2 0 5\n");
    h->SetMotion("quake", 0);
    RunAt(*h, 0);
    EXPECT_TRUE(scene.GetSceneObjects().empty()) << "deferred: nothing before its frame";
    RunAt(*h, 1);
    ASSERT_EQ(1u, scene.GetSceneObjects().size());
    auto* quake = dynamic_cast<thv::CQuake*>(scene.GetSceneObjects().front().get());
    ASSERT_NE(nullptr, quake);
    D3DXVECTOR3 centre;
    // The quake is centred on the character's second sphere, not on the point where it was placed.
    EXPECT_EQ(h->GetSecondSphereCentre(centre), quake->GetCentre());
    // The quake keeps its radius squared: 5 * 5 = 25.
    EXPECT_FLOAT_EQ(25.0f, quake->GetRadiusSquared());
    // A duration of 0 doesn't stop the quake from being created at its key. It is the first update
    // that drops it, hence the check for one object before this call and for none after it.
    scene.UpdateCommands();
    EXPECT_TRUE(scene.GetSceneObjects().empty()) << "dead at its first update";
}

TEST_F(PresentationTest, VisualAfterImagesOfFightersNeedTheirFlag)
{
    const std::string rows = "row 1 swing 10\ncommand VisualAF\nkey 1 1\n";
    TestFighter* f = PlayFighter("vaf.mta", {"stand", "swing"}, rows);
    // Restarts the motion, runs its key frame and returns how many scene objects came of it. The
    // objects are cleared before returning, so the two runs can be compared without the first
    // adding to the second.
    auto run = [&] {
        f->SetMotion("swing", 0);
        RunAt(*f, 1);
        const std::size_t n = scene.GetSceneObjects().size();
        scene.ClearCommands();
        return n;
    };
    EXPECT_EQ(0u, run()) << "no flag 0x8000";
    // The flag is added to those already set, so nothing else about the fighter's behaviour
    // changes between the two runs.
    f->GetDamageHandler().SetBehaviorFlags(f->GetDamageHandler().GetBehaviorFlags() | thv::kFighterVisualAf);
    EXPECT_EQ(1u, run());
    // (The "VisualAF" setting switched off is the scene's test: it needs the game's settings.)
    VoiceHumanoid* h = Play("vah.mta", {"stand", "swing"}, rows);
    // The humanoid runs the same rows with no flag set and still leaves an after-image.
    h->SetMotion("swing", 0);
    RunAt(*h, 1);
    ASSERT_EQ(1u, scene.GetSceneObjects().size());
    auto* image = dynamic_cast<thv::CVisualAfterImage*>(scene.GetSceneObjects().front().get());
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(thv::SplitArgb(0x80ffffffu), image->GetColourFrom());
}

TEST_F(PresentationTest, EffectSoundAndVoiceKeysLookUpTheCurrentMotionsTables)
{
    thv::CAttackEffectRecord effect;
    effect.attachNode = thv::kNodeNone;
    effect.scaleNode = thv::kNodeNone;
    effect.directionNode = thv::kNodeNone;
    effect.direction = D3DXVECTOR3(0, 0, 1);
    effect.scale = 1.0f;
    effect.effectNumber = 600;
    // Entries are found by owner, motion and index. The one record is filed twice with a changed
    // number, giving 600 at index 0 and 602 at index 2. Index 1 stays unfilled on purpose: it is
    // the missing index that frame 2 asks for.
    thv::g_attackEffects["cmd"]["swing"][0] = effect;
    effect.effectNumber = 602;
    thv::g_attackEffects["cmd"]["swing"][2] = effect;
    thv::g_attackSounds["cmd"]["swing"][0] = 1150;
    thv::g_attackSounds["cmd"]["swing"][1] = 7;
    thv::g_attackVoices["cmd"]["swing"][3] = 41;
    // The first number of a key is its frame and the rest are table indices. Frame 1 asks for
    // effects 2, 0, 2, which gives 602, 600, 602; frame 4 asks for sounds 0 and 1; frame 6 asks
    // for voice 4, which has no entry.
    const std::string rows = "row 1 swing 10\ncommand Effect\nkey 1 2 0 2\nkey 2 1 2\n"
                             "command ToggleEffect\nkey 3 2 0 2\ncommand PlaySE\nkey 4 0 1\n"
                             "command PlayVoice\nkey 5 3\nkey 6 4\n";
    VoiceHumanoid* h = Play("fx.mta", {"stand", "swing"}, rows);
    h->RefreshVisualState();
    h->SetMotion("swing", 0);
    // Counting starts from the effects already spawned, so any that came with setting up the
    // character aren't mistaken for those of the keys.
    std::size_t seen = scene.GetSpawnedEffects().size();
    // Returns the effects spawned since the last call and moves seen past them, so successive
    // frames can be checked without clearing the scene's list.
    auto numbers = [&] {
        std::vector<std::uint32_t> out;
        const auto& all = scene.GetSpawnedEffects();
        for (; seen < all.size(); ++seen)
            out.push_back(all[seen].number);
        return out;
    };
    RunAt(*h, 1);
    EXPECT_EQ((std::vector<std::uint32_t>{602, 600, 602}), numbers()) << "in list order, twice for twice";
    RunAt(*h, 2);
    EXPECT_EQ((std::vector<std::uint32_t>{602}), numbers()) << "a missing index starts nothing";
    RunAt(*h, 3);
    EXPECT_EQ((std::vector<std::uint32_t>{602, 600, 602}), numbers()) << "ToggleEffect is Effect";
    RunAt(*h, 4);
    EXPECT_EQ((std::vector<std::int32_t>{1150, 7}), sounds) << "a humanoid plays 1000 to 1199";
    RunAt(*h, 5);
    RunAt(*h, 6);
    // Frame 5 finds voice 41 at index 3. Frame 6 finds nothing at index 4 and must add no entry,
    // not even a zero.
    EXPECT_EQ((std::vector<std::uint32_t>{41}), h->voices);

    // A fighter skips the ground sounds; without a voice box it stays silent.
    sounds.clear();
    TestFighter* f = PlayFighter("fxf.mta", {"stand", "swing"}, rows);
    f->RefreshVisualState();
    f->SetMotion("swing", 0);
    for (std::int32_t frame : {4, 5})
        RunAt(*f, frame);
    // The key on frame 4 names sounds 1150 and 7 as before, but the fighter drops 1150 and still
    // plays 7, so a skipped sound doesn't end the list.
    EXPECT_EQ((std::vector<std::int32_t>{7}), sounds);
}

// ---- the player

class PlayerCommandTest : public playertest::PlayerTest {
protected:
    // The player in a battle scene playing `motion` of a behaviour file built from the rows.
    thv::CPlayerChar& Play(const std::string& file, const std::vector<std::string>& motions, const std::string& rows,
                           const std::string& motion)
    {
        // The file has to exist before the visual names it. The motion is set last, after
        // PassLock, so the frames spent on the input lock don't run into the motion under test.
        EXPECT_TRUE(files.Write(file, motions, rows));
        thv::CPlayerChar& player = Enter(1, motions);
        visual->motionList = file;
        player.SetVisual(player.GetVisual());
        PassLock();
        player.SetMotion(motion, 0);
        return player;
    }
    // Takes the player out of the scene and clears pc, so that Play can enter a new one in the
    // next pass of a loop. A reference returned by the earlier Play must not be used after this.
    void Leave()
    {
        scene.RemoveEntity(pc->GetId());
        pc = nullptr;
    }
    charharness::BehaviorFiles files;
};

TEST_F(PlayerCommandTest, KeyTogglesActOnlyOnTheFrameTheirPressCommits)
{
    struct Case {
        const char* what;
        const char* command;
        std::vector<std::uint16_t> pads; // one pad word per frame from frame 0
        int firstKey;                    // the keys lie on this frame and the ones after
        bool disabled;
        int acted;                       // the frame at which the motion changed, -1 never
    };
    const std::uint16_t A = 0x10, B = 0x20, C = 0x40, H = 0x800;
    // Held from frame 0, A commits on frame 2; let go on frame 1, it commits there. B pressed on
    // frame 1 commits on frame 3. In the "held across" case the press commits on frame 2, before
    // the first key on frame 4, and holding on doesn't commit it again, so the motion stays.
    const Case cases[] = {
        {"A commits two frames after its press", "KeyToggleOnA", {A, A, A, A, A}, 0, false, 2},
        {"a shorter tap commits at its release", "KeyToggleOnA", {A, 0, 0}, 0, false, 1},
        {"B likewise", "KeyToggleOnB", {0, B, B, B}, 0, false, 3},
        {"C on the frame of its press", "KeyToggleOnC", {0, C, C}, 0, false, 1},
        {"H on the frame of its press", "KeyToggleOnH", {H}, 0, false, 0},
        {"another button", "KeyToggleOnA", {B, B, B, B}, 0, false, -1},
        {"a button held across the keys", "KeyToggleOnA", {A, A, A, A, A, A, A}, 4, false, -1},
        {"input disabled", "KeyToggleOnA", {A, A, A, A}, 0, true, -1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string rows = std::string("row 1 win 20\ncommand ") + c.command + "\n";
        // Keys on all frames from firstKey to 9 leave the moment of the change to the button: the
        // motion switches on the frame the press commits, not on the frame of some single key.
        for (int frame = c.firstKey; frame < 10; ++frame)
            rows += "key " + std::to_string(frame) + " next\n";
        thv::CPlayerChar& player = Play("pk" + std::to_string(++n) + ".mta", {"stand", "win", "next"}, rows, "win");
        if (c.disabled)
            player.SetInputEnabled(false);
        int acted = -1;
        // Two frames with an empty pad follow the listed ones, so a late commit would still be
        // noticed. The loop ends at the first change, and acted stays -1 if none comes.
        for (std::size_t frame = 0; frame < c.pads.size() + 2 && acted < 0; ++frame) {
            Frame(frame < c.pads.size() ? c.pads[frame] : 0);
            if (player.GetCurrentMotionName() == "next")
                acted = static_cast<int>(frame);
        }
        EXPECT_EQ(c.acted, acted);
        Leave();
    }
}

TEST_F(PlayerCommandTest, SkillSignalMakesThePlayersCursorInItsScene)
{
    thv::CAcml definition("<acml><cursor cast=\"2\" speed=\"0.1\" range=\"3\" area=\"1\"/></acml>");
    thv::CPlayerChar& player = Play("psig.mta", {"stand", "cast"}, "row 1 cast 10\ncommand SkillSignal\nkey 1 1\n", "cast");
    player.BeginActionDefinition(&definition, 0);
    player.SetMotion("cast", 0);
    visual->frame = 1;
    player.GetBehaviorTracks()->Run(player);
    // The player gets its own cursor class, unlike the fighters above.
    auto* cursor = dynamic_cast<thv::CPlayerSkillCursor*>(player.GetHeldObject()->get());
    ASSERT_NE(nullptr, cursor);
    EXPECT_EQ(&scene, cursor->GetScene());
    player.ReleaseHeld();
    Leave();
}

TEST_F(PlayerCommandTest, ShakeGivesTheCameraAShakeOfTheLevelsAmplitudeForFourFrames)
{
    // The lowest and highest single digits are tried: level 0 still shakes, with 0.025, and level
    // 9 gives 0.2.
    for (const auto& [level, amplitude] : {std::pair{"9", 0.2f}, std::pair{"0", 0.025f}}) {
        SCOPED_TRACE(level);
        thv::CPlayerChar& player = Play(std::string("sh") + level + ".mta", {"stand", "hit"},
                                        std::string("row 1 hit 10\ncommand Shake\nkey 1 ") + level + "\n", "hit");
        visual->frame = 1;
        player.GetBehaviorTracks()->Run(player);
        const thv::CameraShakeRef& shake = player.GetCamera().GetShake();
        ASSERT_FALSE(shake.empty());
        EXPECT_EQ(4, shake->GetCounter());
        EXPECT_FLOAT_EQ(amplitude, shake->GetOffset().y);
        // A Shake is counted down by the camera itself. With ShakeEx, tested next, the quake does
        // the counting and this is false.
        EXPECT_TRUE(player.GetCamera().ShakeCountsDown());
        Leave();
    }
}

TEST_F(PlayerCommandTest, ShakeExReachesPlayersStrictlyInsideItsRadiusAndThePlayerItself)
{
    // A humanoid one unit from the player quakes with radius 1 (the player at the edge), then
    // with radius 1.5.
    thv::CPlayerChar& player = Play("own.mta", {"stand", "quake"}, "row 1 quake 10\ncommand ShakeEx\nkey 1 1 3 0.5\n",
                                    "quake");
    visual->frame = 1;
    player.GetBehaviorTracks()->Run(player);
    // Running the key only puts the quake into the scene; the update is what hands its shake to
    // the camera.
    scene.UpdateCommands();
    auto* own = dynamic_cast<thv::CQuake*>(scene.GetSceneObjects().front().get());
    ASSERT_NE(nullptr, own);
    // The pointers are compared, since the camera must hold the quake's own shake object and not a
    // copy. With the quake doing the counting, a copy would not follow it.
    EXPECT_EQ(own->GetShake().get(), player.GetCamera().GetShake().get()) << "its own quake shakes it";
    EXPECT_FALSE(player.GetCamera().ShakeCountsDown()) << "the quake counts";
    scene.ClearCommands();
    // The camera's shake is emptied so that the loop below can take any shake it finds as coming
    // from the humanoid's quake.
    player.GetCamera().SetShake(thv::CameraShakeRef(), true);
    // The harness steps the player without the scene's movement pass: the frames of the input
    // lock left their fall pending, which no floor took.
    player.GetMotionState(true).movement = D3DXVECTOR3(0, 0, 0);
    player.GetPhysics()->Reset();

    // The distance is 1. A radius of 1 fails because the edge is outside, while 1.5 reaches the
    // player.
    for (const auto& [radius, reached] : {std::pair{"1", false}, std::pair{"1.5", true}}) {
        SCOPED_TRACE(radius);
        const std::string file = std::string("far") + radius + ".mta";
        ASSERT_TRUE(files.Write(file, {"stand", "quake"},
                                std::string("row 1 quake 10\ncommand ShakeEx\nkey 1 1 3 ") + radius + "\n"));
        auto* h = new humanoidtest::TestHumanoid(1);
        h->Rig({"stand", "quake"}).motionList = file;
        h->SetVisual(h->GetVisual());
        h->Place(D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(0, 0, 1));
        scene.AddEntity(bren::ref_object<thv::CActor>(h));
        h->SetMotion("quake", 0);
        h->Visual().frame = 1;
        h->GetBehaviorTracks()->Run(*h);
        scene.UpdateCommands();
        EXPECT_EQ(reached, !player.GetCamera().GetShake().empty());
        scene.ClearCommands();
        scene.RemoveEntity(h->GetId());
        // Without this the shake of one pass would still be on the camera and count as reached in
        // the next.
        player.GetCamera().SetShake(thv::CameraShakeRef(), true);
    }
}

TEST_F(PlayerCommandTest, BlurHandsTheCameraABlurActionWithTheKeysValues)
{
    // The key reads frame 1, delay 2, scale 1.5, colour 0x40ff8000 and centre 0.25, 0.75.
    thv::CPlayerChar& player = Play("blur.mta", {"stand", "flash"},
                                    "row 1 flash 10\ncommand Blur\nkey 1 2 1.5 0x40ff8000 0.25 0.75\n", "flash");
    // The camera may already hold actions, so the test asks for one more than before and takes the
    // new one from the back.
    const std::size_t before = player.GetCamera().GetActions().size();
    visual->frame = 1;
    player.GetBehaviorTracks()->Run(player);
    ASSERT_EQ(before + 1, player.GetCamera().GetActions().size());
    auto* action = dynamic_cast<thv::CCameraBlurAction*>(player.GetCamera().GetActions().back().get());
    ASSERT_NE(nullptr, action);
    // A reference to the action's own request, not a copy, so the steps below show up in
    // request.colour.
    const thv::CBlurRequest& request = *action->GetRequest();
    EXPECT_FLOAT_EQ(1.5f, request.scale);
    EXPECT_EQ(0x40ff8000u, request.colour);
    EXPECT_FLOAT_EQ(0.25f, request.centre[0]);
    EXPECT_FLOAT_EQ(0.75f, request.centre[1]);
    // Delay 2: the colour holds for three updates, then starts to fade.
    for (int i = 0; i < 3; ++i)
        action->Step(player.GetCamera());
    EXPECT_EQ(0x40ff8000u, request.colour);
    // The fourth step is the first to fade. Alpha is the top byte, 0x40 at the start, so it must
    // now be lower.
    action->Step(player.GetCamera());
    EXPECT_LT(request.colour >> 24, 0x40u);
}

TEST_F(PlayerCommandTest, EdgeAfterImageHoldsOnlyOnItsKeyFrames)
{
    thv::CPlayerChar& player = Play("edge.mta", {"stand", "slash"},
                                    "row 1 slash 10\ncommand EdgeAF\nkey 2 0\nkey 3 0\ncommand Goto\nkey 5 stand\n",
                                    "slash");
    // Frames 2 and 3 have a key and show the trail. Frame 4 has none, and the trail is off again
    // without any key saying so.
    for (const auto& [frame, on] : {std::pair{1, false}, std::pair{2, true}, std::pair{3, true}, std::pair{4, false}}) {
        visual->frame = frame;
        player.GetBehaviorTracks()->Run(player);
        EXPECT_EQ(on, player.IsEdgeTrailEnabled()) << frame;
    }
    // Going back to frame 3 switches the trail on once more, so that the Goto on frame 5 leaves
    // the motion with it enabled.
    visual->frame = 3;
    player.GetBehaviorTracks()->Run(player);
    ASSERT_TRUE(player.IsEdgeTrailEnabled());
    visual->frame = 5;
    player.GetBehaviorTracks()->Run(player);
    EXPECT_EQ("stand", player.GetCurrentMotionName());
    EXPECT_FALSE(player.IsEdgeTrailEnabled()) << "leaving the motion switches it off";
}

} // namespace
