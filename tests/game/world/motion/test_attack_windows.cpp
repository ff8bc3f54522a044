// The player's attack and charge windows as one table: each case queues input events, then runs
// the window's key from a behaviour file built by mtatool on the player character.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/scene/maths.h"
#include "game/world/motion/behavior_track.h"
#include "tests/game/world/characters/player_harness.h"

namespace {

// Adds behaviour file writing to the player fixture. The scene, the visual and the current player
// in pc are shared by the steps of a test, which is why the looping tests take the player out
// again after each case.
class AttackWindowTest : public playertest::PlayerTest {
protected:
    charharness::BehaviorFiles files;
};

// Every case puts a single window key on frame 2 of "win", pointing at "next". After one run of
// the tracks, the motion name shows whether the list was followed, and the two counts show what
// the window consumed.
TEST_F(AttackWindowTest, WindowsTakeTheEventsTheyMatch)
{
    struct Case {
        const char* what;
        const char* window;
        // Events in push order. The cases show two destinations: values such as 0x01 add to the
        // queue, while 0x0101 or 0x0102 fill the single charge slot and leave the queue at 0.
        std::vector<std::uint16_t> pushed;
        const char* after;              // the motion after the window's frame
        std::size_t queueLeft;
        std::uint16_t priorityLeft;     // kind byte of the pending charge slot
    };
    // The motion name alone does not tell whether an event was taken. The A+B and pending charge
    // cases stay in "win" yet leave nothing behind, whereas a refused press stays in "win" with
    // its event still queued. In the blocked case both events remain, since the window does not
    // look past the B for the A behind it.
    const Case cases[] = {
        {"A in an A window", "AttackA", {0x01}, "next", 0, 0},
        {"B at the front blocks an A window", "AttackA", {0x02, 0x01}, "win", 2, 0},
        {"A+B in an A window starts the registered combo", "AttackA", {0x03}, "win", 0, 0},
        {"B in a B window", "AttackB", {0x02}, "next", 0, 0},
        {"a pending B charge in an A charge window is taken", "ChargeA", {0x0102}, "win", 0, 0},
        {"a plain press is no charge", "ChargeA", {0x01}, "win", 1, 0},
        {"a standing player takes nothing in an air window", "AirAttackA", {0x01}, "win", 1, 0},
        {"six presses keep five", "AttackB", {1, 1, 1, 1, 1, 1}, "win", 5, 0},
        {"a second charge is dropped", "AttackB", {0x0101, 0x0202}, "win", 0, 0x01},
    };
    // Gives each case its own file name, w1.mta, w2.mta and so on, so no case overwrites another's
    // file.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = "w" + std::to_string(++n) + ".mta";
        // Row 1 carries the motion at index 1 of the list, "win"; the key line reads as frame 2,
        // then the motion to go to.
        ASSERT_TRUE(files.Write(file, {"stand", "win", "next"},
                                std::string("row 1 win 20\ncommand ") + c.window + "\nkey 2 next\n"));
        thv::CPlayerChar& player = Enter(1, {"stand", "win", "next"});
        // The file name has to be on the visual before SetVisual is called again with that same
        // visual, because the run below needs the tracks from this case's file.
        visual->motionList = file;
        player.SetVisual(player.GetVisual());
        // Empties what may be pending before the events go in, so the counts checked below come
        // from this case alone.
        player.ClearCommands(2);
        for (std::uint16_t e : c.pushed)
            player.PushCommand(e);
        player.SetMotion("win", 0);
        // The frame is set by hand to the key's frame; any other value would miss the key and
        // leave every case in "win".
        visual->frame = 2;
        player.GetBehaviorTracks()->Run(player);
        EXPECT_EQ(c.after, player.GetCurrentMotionName());
        EXPECT_EQ(c.queueLeft, player.GetQueuedCommands().size());
        // Compares the low byte only: a slot holding 0x0101 gives 0x01, and an empty one gives 0.
        EXPECT_EQ(c.priorityLeft, player.GetPriorityCommand() & 0xFF);
        // The next case enters a new player, so this one leaves the scene first and the fixture's
        // pointer is dropped. The player reference must not be used after this point.
        scene.RemoveEntity(pc->GetId());
        pc = nullptr;
    }
}

// Covers the ClearAttack modes first, then the camera, whose following is switched off only while
// a CameraMove key matches the frame.
TEST_F(AttackWindowTest, ClearAttackModesClearAndCameraMoveHoldsOnlyOnItsFrames)
{
    struct Case {
        const char* mode;
        std::size_t queueLeft;
        std::uint16_t priorityLeft;
    };
    // Each case starts with one queued press and one charge. Mode 0 empties the queue, 1 the
    // charge slot, 2 both, and an unlisted mode such as 7 neither.
    const Case cases[] = {{"0", 0, 1}, {"1", 1, 0}, {"2", 0, 0}, {"7", 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const std::string file = std::string("ca") + c.mode + ".mta";
        // Clear sits on the same frame as ClearAttack, so a single run executes both, and the
        // motion name check covers Clear.
        ASSERT_TRUE(files.Write(file, {"stand", "cut"},
                                std::string("row 1 cut 20\ncommand ClearAttack\nkey 2 ") + c.mode +
                                    "\ncommand Clear\nkey 2 0\n"));
        thv::CPlayerChar& player = Enter(1, {"stand", "cut"});
        visual->motionList = file;
        player.SetVisual(player.GetVisual());
        player.ClearCommands(2);
        // One press goes to the queue and one charge to the slot, so that each mode has something
        // to clear and something to spare.
        player.PushCommand(0x01);
        player.PushCommand(0x0101);
        player.SetMotion("cut", 0);
        visual->frame = 2;
        player.GetBehaviorTracks()->Run(player);
        EXPECT_EQ(c.queueLeft, player.GetQueuedCommands().size());
        EXPECT_EQ(c.priorityLeft, player.GetPriorityCommand() & 0xFF);
        EXPECT_EQ("cut", player.GetCurrentMotionName()) << "Clear changes nothing";
        scene.RemoveEntity(pc->GetId());
        pc = nullptr;
    }

    ASSERT_TRUE(files.Write("cam.mta", {"stand", "pan"}, "row 1 pan 20\ncommand CameraMove\nkey 3 0\nkey 4 0\n"));
    thv::CPlayerChar& player = Enter(1, {"stand", "pan"});
    visual->motionList = "cam.mta";
    player.SetVisual(player.GetVisual());
    player.SetMotion("pan", 0);
    std::vector<bool> following;
    // Starts one frame before the keys on 3 and 4 and ends one after, so both the release of the
    // camera and its return to automatic following are seen.
    for (int frame = 2; frame <= 5; ++frame) {
        visual->frame = frame;
        player.GetBehaviorTracks()->Run(player);
        following.push_back(player.GetCamera().IsAuto());
    }
    EXPECT_EQ((std::vector<bool>{true, false, false, true}), following);
}

TEST_F(AttackWindowTest, AGlideFromInitInertiaStopsAfterFiveInertiaFrames)
{
    // The keys on frames 1 to 6 give one Inertia more than the glide needs, which shows that the
    // speed stays at zero once it has stopped. The "drift" row has Inertia keys but no
    // InitInertia.
    ASSERT_TRUE(files.Write("glide.mta", {"stand", "glide", "drift"},
                            "row 1 glide 20\ncommand InitInertia\nkey 0 0.1\ncommand Inertia\n"
                            "key 1 0\nkey 2 0\nkey 3 0\nkey 4 0\nkey 5 0\nkey 6 0\n"
                            "row 2 drift 20\ncommand Inertia\nkey 1 0\nkey 2 0\n"));
    thv::CPlayerChar& player = Enter(1, {"stand", "glide", "drift"});
    visual->motionList = "glide.mta";
    player.SetVisual(player.GetVisual());
    player.SetDirection(D3DXVECTOR3(0, 0, 1));
    player.SetMotion("glide", 0);
    std::vector<float> speeds;
    for (int frame = 0; frame <= 6; ++frame) {
        visual->frame = frame;
        player.GetBehaviorTracks()->Run(player);
        // Taken after each run, so speeds[i] is the speed left by frame i: 0.1, 0.08, 0.06, 0.04,
        // 0.02, 0, 0.
        speeds.push_back(D3DXVec3Length(&player.GetInertia()));
    }
    ASSERT_EQ(7u, speeds.size());
    EXPECT_NEAR(0.1f, speeds[0], 1e-6f);
    // The loss is a fixed fifth of the starting speed per frame, not a fraction of what is left:
    // after three frames 0.1 - 0.06 = 0.04.
    for (int i = 1; i <= 4; ++i)
        EXPECT_NEAR(0.1f - 0.02f * static_cast<float>(i), speeds[static_cast<std::size_t>(i)], 1e-5f) << i;
    // Compared exactly, since the glide must end at zero and not at a small rounding remainder
    // that would keep the player creeping.
    EXPECT_EQ(0.0f, speeds[5]) << "stopped after five Inertia frames";
    EXPECT_EQ(0.0f, speeds[6]);

    // Inertia without InitInertia stays zero.
    player.SetInertia(D3DXVECTOR3(0, 0, 0), 0.0f);
    // Begins with the inertia set to zero above, so any movement seen here would have been started
    // by the Inertia key itself.
    player.SetMotion("drift", 0);
    for (int frame = 1; frame <= 2; ++frame) {
        visual->frame = frame;
        player.GetBehaviorTracks()->Run(player);
        EXPECT_EQ(D3DXVECTOR3(0, 0, 0), player.GetInertia());
    }
}

// The player's LookATK scores the foes within its option's limit: the nearer, straighter one
// wins; a limit of 0 sees only what is straight ahead, 100 all round.
TEST_F(AttackWindowTest, LookATKTurnsThePlayerToTheBestFoeWithinItsLookAtLimit)
{
    ASSERT_TRUE(files.Write("look.mta", {"stand", "look"}, "row 1 look 20\ncommand LookATK\nkey 2 0\n"));
    // In the first case the foes are about 2.83 and 3.54 away, and the expected facing is (2, 0,
    // 2) scaled to length 1. In the second, the foe at (1.8, 0, 0.6) is nearer, 1.90 against 2.2,
    // but about 72 degrees aside, so the one straight ahead wins. Where no foe qualifies, the
    // facing stays (0, 0, 1).
    const struct {
        const char* what;
        int lookAt;                // the option, 0..100
        std::vector<D3DXVECTOR3> foes;
        D3DXVECTOR3 facing;        // after the key
    } cases[] = {
        {"the nearer of two in front", 50, {{2, 0, 2}, {-2.5f, 0, 2.5f}}, {0.70710677f, 0, 0.70710677f}},
        {"straighter beats a little nearer", 50, {{1.8f, 0, 0.6f}, {0, 0, 2.2f}}, {0, 0, 1}},
        {"one aside is not within 0", 0, {{2, 0, 2}}, {0, 0, 1}},
        {"one behind is within 100", 100, {{0, 0, -2}}, {0, 0, -1}},
        {"out of reach", 100, {{0, 0, 5}}, {0, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<charharness::TestCharacter*> foes;
        for (const D3DXVECTOR3& at : c.foes) {
            auto* foe = charharness::AddCharacter(scene, at, -2);
            // Each foe gets a hit collision of its own before Rig is called.
            foe->Visual().hitCollisions.emplace_back(-2, 0.3f, D3DXVECTOR3(0, 0.5f, 0));
            foe->Rig();
            foes.push_back(foe);
        }
        // Turns the 0..100 option into a cosine, with 100 standing for 180 degrees: 0 gives 1, 50
        // gives about 0 (90 degrees to either side) and 100 gives -1. A larger option therefore
        // means a smaller stored limit.
        player.GetOptionSettings(0).lookAtLimit = std::cos(static_cast<float>(c.lookAt) * 0.03141593f);
        thv::CPlayerChar& me = Enter(1, {"stand", "look"});
        visual->motionList = "look.mta";
        me.SetVisual(me.GetVisual());
        me.SetMotion("look", 0);
        visual->frame = 2;
        me.GetBehaviorTracks()->Run(me);
        D3DXVECTOR3 facing;
        me.GetDirection(facing);
        EXPECT_NEAR(facing.x, c.facing.x, 1e-3f);
        EXPECT_NEAR(facing.z, c.facing.z, 1e-3f);
        scene.RemoveEntity(pc->GetId());
        pc = nullptr;
        // Foes left in the scene would be candidates for the next case's key and could win over
        // the ones it places.
        for (auto* foe : foes)
            scene.RemoveEntity(foe->GetId());
    }
}

TEST_F(AttackWindowTest, InputRotationClosesHalfTheAngleLeftOnEachKeyFrame)
{
    ASSERT_TRUE(files.Write("turn.mta", {"stand", "turn"},
                            "row 1 turn 20\ncommand InputRotation\nkey 1 0\nkey 2 0\nkey 3 0\n"));
    // The disabled pass feeds the same pad input and expects the angle to stay at 90 degrees on
    // all three frames.
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled);
        thv::CPlayerChar& player = Enter(1, {"stand", "turn"});
        visual->motionList = "turn.mta";
        player.SetVisual(player.GetVisual());
        player.SetInputEnabled(enabled);
        // The input points 90 degrees to the right of the facing.
        D3DXVECTOR3 input;
        // The direction is worked out from the camera's eye node, as a pad direction is relative
        // to the view. It is computed once and serves as the fixed target for the angles measured
        // below.
        bren::MoveDirectionFromFlags(&input, 0x4, player.GetCamera().GetEyeNode().get());
        D3DXMATRIX m;
        D3DXMatrixRotationY(&m, 3.14159265f / 2);
        D3DXVECTOR3 facing;
        D3DXVec3TransformNormal(&facing, &input, &m);
        // The facing is the input direction turned a quarter circle about Y, so the angle starts
        // at 90 degrees wherever the camera looks.
        player.SetDirection(facing);
        player.SetMotion("turn", 0);
        float left = 90.0f;
        for (std::uint16_t frame = 1; frame <= 3; ++frame) {
            // The device is refilled and the direction pushed again before every run, so each key
            // frame finds the input held.
            player.GetInputDevice().Fill(0, 0, 0);
            player.GetInputDevice().PushPadWord(0x4);
            visual->frame = frame;
            player.GetBehaviorTracks()->Run(player);
            D3DXVECTOR3 now;
            player.GetDirection(now);
            if (enabled)
                left *= 0.5f; // 45, 22.5, 11.25 degrees turned
            // The angle is unsigned and in radians; 57.29578 converts it to degrees. Overshooting
            // to the other side would show as a wrong size, not as a sign.
            EXPECT_NEAR(bren::Vec3Angle(&now, &input, false) * 57.29578f, left, 1e-2f) << frame;
        }
        scene.RemoveEntity(pc->GetId());
        pc = nullptr;
    }
}

TEST_F(AttackWindowTest, CursorDownAndUpFollowTheDirectionInput)
{
    struct Case {
        const char* command;
        bool held;
        bool enabled;
        const char* after;
    };
    // CursorDown follows its list while the direction is held, and CursorUp while it is not.
    // Disabled input stops both, so it does not count as a release: CursorUp with nothing held
    // still stays in "win".
    const Case cases[] = {
        {"CursorDown", true, true, "next"},  {"CursorDown", false, true, "win"}, {"CursorDown", true, false, "win"},
        {"CursorUp", false, true, "next"},   {"CursorUp", true, true, "win"},    {"CursorUp", false, false, "win"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + (c.held ? " held" : " released") + (c.enabled ? "" : " disabled"));
        const std::string file = "cu" + std::to_string(++n) + ".mta";
        ASSERT_TRUE(files.Write(file, {"stand", "win", "next"},
                                std::string("row 1 win 20\ncommand ") + c.command + "\nkey 2 next\n"));
        thv::CPlayerChar& player = Enter(1, {"stand", "win", "next"});
        visual->motionList = file;
        player.SetVisual(player.GetVisual());
        player.SetInputEnabled(c.enabled);
        // Resets the device for each case, so a direction held in the previous one cannot leak in;
        // only held cases then push the pad word.
        player.GetInputDevice().Fill(0, 0, 0);
        if (c.held)
            player.GetInputDevice().PushPadWord(0x4);
        player.SetMotion("win", 0);
        // Puts the frame on the key, so the outcome depends only on the input state set above.
        visual->frame = 2;
        player.GetBehaviorTracks()->Run(player);
        EXPECT_EQ(c.after, player.GetCurrentMotionName());
        scene.RemoveEntity(pc->GetId());
        pc = nullptr;
    }
}

} // namespace
