// The camera library on a game camera in a headless scene: modes, the exact-count reading of the
// optional arguments, the error names, moves and their curves, splines, field of view, bank,
// shake, blur and trace.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/script/camera_library.h"
#include "game/world/map/camera.h"
#include "game/world/map/camera_actions.h"
#include "tests/game/script/libraries/char_lib_test.h"

namespace {

using charlibtest::Character;
using charlibtest::CharLibTest;

// Puts a real game camera into the test scene and hands it to scripts as g_camera. A test starts
// camera actions with Run, steps them with Updates and then reads the eye, the focus, the blur
// list or the state of the script's wait.
class CameraLibraryTest : public CharLibTest {
protected:
    thv::ScriptHost Host() const override { return thv::ScriptHost::EntityEvent; }
    void SetUp() override
    {
        CharLibTest::SetUp();
        // The camera shares the fixture's blur list, which is how the blur tests get at the
        // requests that a script makes.
        camera.reset(new thv::CGameCamera(nullptr, blurs, false));
        camera->Attach(scene);
        // With the automatic mode off at the start, a later IsAuto of true can only come from the
        // script.
        camera->SetAuto(false);
        SetPointer("g_camera", camera.get());
    }
    // Undoes the Attach of SetUp while camera and scene both still exist.
    void TearDown() override { camera->Detach(scene); }

    // These are world positions, so the offset of a running shake shows in Focus.
    D3DXVECTOR3 Eye() { return thv::GetNodeWorldPosition(*camera->GetEyeNode()); }
    D3DXVECTOR3 Focus() { return thv::GetNodeWorldPosition(*camera->GetTargetNode()); }
    // Camera updates, the script's step after each.
    void Updates(int n)
    {
        // The camera goes first, so an action that finishes in this update can end the script's
        // wait in the same pass. In the other order the wait would end a pass late and the exact
        // counts below would not hold.
        for (int i = 0; i < n; ++i) {
            camera->Update();
            state.Update();
        }
    }

    thv::BlurListRef blurs{new thv::CBlurList()};
    bren::ref_object<thv::CGameCamera> camera;
};

TEST_F(CameraLibraryTest, OnlyLowerCaseAutoIsTheAutomaticMode)
{
    ASSERT_EQ(Run("camera.setmode('auto')"), 0);
    EXPECT_TRUE(camera->IsAuto());
    // Another spelling is not ignored: it switches the automatic mode off again.
    ASSERT_EQ(Run("camera.setmode('Auto')"), 0);
    EXPECT_FALSE(camera->IsAuto());
    EXPECT_EQ(Error("camera.setmode(1)"), "Failedl:setmode 1");
}

TEST_F(CameraLibraryTest, WithoutGMapOrGCameraABindingLogsAndDoesNothing)
{
    thvtest::ScriptLogCapture log;
    SetPointer("g_camera", nullptr);
    ASSERT_EQ(Run("a = camera.moveto_eye(1, 2, 3, 4) camera.setmode('auto')"), 0);
    // The camera comes back before the map is taken away, so each logged line has just one missing
    // global as its cause.
    SetPointer("g_camera", camera.get());
    SetPointer("g_map", nullptr);
    ASSERT_EQ(Run("b = camera.shake(1)"), 0);
    EXPECT_EQ(log.Text(), "Failedg:moveto g_camera\nFailedg:setmode g_camera\nFailedg:shake g_map\n");
    EXPECT_EQ(Text("a"), "nil");
    EXPECT_EQ(Text("b"), "nil");
    EXPECT_FALSE(camera->IsAuto());
    EXPECT_TRUE(camera->GetActions().empty());
}

TEST_F(CameraLibraryTest, ErrorsNameTheSharedBindings)
{
    // The _eye and _focus forms report one shared name, such as setpos or moveto. The number is
    // the position of the first bad argument; a missing one counts as bad, so setpos_focus(1, 2)
    // fails at 3.
    for (const auto& [call, error] : std::vector<std::pair<std::string, std::string>>{
             {"camera.setpos_eye(1, 'y', 3)", "Failedl:setpos 2"},
             {"camera.setpos_focus(1, 2)", "Failedl:setpos 3"},
             {"camera.moveto_focus(1, 2, 3)", "Failedl:moveto 4"},
             {"camera.moveto_eye(1, 2, 3, 4, 'no')", "Failedl:moveto 5"},
             {"camera.spline_eye({}, 'x')", "Failedl:spline 2"},
             {"camera.spline_focus({}, 3, 1)", "Failedl:spline 3"},
             {"camera.setfovto(30, 5, 1)", "Failedl:setfovto 3"},
             {"camera.blur(1, 2, 'c')", "Failedl:blur 3"},
             {"camera.trace(1, 2, 3, 1, 1)", "Failedl:trace 4"},
         })
        EXPECT_EQ(Error(call), error) << call;
    // Optional arguments beyond their exact count are not read.
    for (const char* call : {"camera.moveto_eye(1, 2, 3, 4, 'x', 6)", "camera.setfovto(30, 5, 'x', 4)",
                             "camera.setbankto(3, 5, 'x', 4)", "camera.spline_eye({}, 3, false, 'x')",
                             "camera.setfov(1, 'x')", "camera.setbank('x', 2)", "camera.shake(1, 'x', 3)",
                             "camera.blur(1, 1.1, 0, 'x')"})
        EXPECT_EQ(Error(call), "") << call;
}

TEST_F(CameraLibraryTest, MovesReachTheirTargetAlongTheirCurves)
{
    // Run answers 1 (LUA_YIELD) when the script is left waiting and 0 when it ran to its end.
    ASSERT_EQ(Run("sys.wait(camera.moveto_eye(10, 0, 0, 1))"), 1);
    Updates(1);
    EXPECT_FLOAT_EQ(Eye().x, 10.0f);
    EXPECT_EQ(state.GetRunState(), bren::CScriptState::Idle) << "the wait ended with the move";

    ASSERT_EQ(Run("camera.setpos_eye(0, 0, 0) camera.moveto_eye(30, 0, 0, 30)"), 0);
    Updates(1);
    // By default a move eases in and out along half a cosine wave: x = 30 * (1 - cos(pi * t / 30))
    // / 2. Frame 1 gives about 0.08, and frame 15, where the cosine is 0, gives exactly half the
    // way, 15.
    EXPECT_NEAR(Eye().x, 30.0f * (1.0f - std::cos(3.14159265f / 30.0f)) / 2.0f, 1e-4f);
    Updates(14);
    EXPECT_NEAR(Eye().x, 15.0f, 1e-4f);

    // False as the fifth argument makes the move linear: 30 units in 30 frames are 1 unit a frame.
    ASSERT_EQ(Run("camera.setpos_focus(0, 0, 0) camera.moveto_focus(0, 30, 0, 30, false)"), 0);
    Updates(1);
    EXPECT_NEAR(Focus().y, 1.0f, 1e-5f);
    Updates(1);
    EXPECT_NEAR(Focus().y, 2.0f, 1e-5f);
}

TEST_F(CameraLibraryTest, ASmoothMoveOfNoFramesIsOneImmediateStep)
{
    // Zero frames must not lead to a division by the length; the first update lands on the target
    // and ends the wait.
    ASSERT_EQ(Run("sys.wait(camera.moveto_eye(4, 5, 6, 0))"), 1);
    Updates(1);
    EXPECT_EQ(Eye(), D3DXVECTOR3(4, 5, 6));
    EXPECT_EQ(state.GetRunState(), bren::CScriptState::Idle);
}

TEST_F(CameraLibraryTest, ALoopingSplineWithCountTwoRunsTwiceAndFinishes)
{
    // The nine coordinates are given as texts. Two rounds of 10 frames make 20 updates, so the
    // script still waits after 19 and is idle after the 20th.
    ASSERT_EQ(Run("sys.wait(camera.spline_eye({'0', '0', '0', '10', '0', '0', '10', '0', '10'}, 10, true, 2))"), 1);
    Updates(19);
    EXPECT_NE(state.GetRunState(), bren::CScriptState::Idle);
    Updates(1);
    EXPECT_EQ(state.GetRunState(), bren::CScriptState::Idle);
}

TEST_F(CameraLibraryTest, FieldOfViewAndBank)
{
    ASSERT_EQ(Run("camera.setfov(30)"), 0);
    EXPECT_FLOAT_EQ(camera->GetFov(), 30.0f);
    // A negative angle and a missing one both bring back the default field of view.
    ASSERT_EQ(Run("camera.setfov(-1)"), 0);
    EXPECT_FLOAT_EQ(camera->GetFov(), 60.0f) << "the map's own (60 for a scene without map)";
    ASSERT_EQ(Run("camera.setfov(30) camera.setfov()"), 0);
    EXPECT_FLOAT_EQ(camera->GetFov(), 60.0f);
    // The change starts at the current 60 and is linear: 20 degrees in 2 frames, so 50 after the
    // first.
    ASSERT_EQ(Run("camera.setfovto(40, 2, false)"), 0);
    Updates(1);
    EXPECT_FLOAT_EQ(camera->GetFov(), 50.0f);

    // Scripts give the bank in degrees while the camera keeps radians: 90 becomes about 1.571.
    ASSERT_EQ(Run("camera.setbank(90)"), 0);
    EXPECT_FLOAT_EQ(camera->GetBank(), 90.0f * 0.017453292f);
    ASSERT_EQ(Run("camera.setbank()"), 0);
    EXPECT_EQ(camera->GetBank(), 0.0f);
    ASSERT_EQ(Run("camera.setbankto(10, 1)"), 0);
    Updates(1);
    EXPECT_FLOAT_EQ(camera->GetBank(), 10.0f * 0.017453292f);
}

TEST_F(CameraLibraryTest, AShakeBouncesTheFocusAndLeavesItWhereItWas)
{
    ASSERT_EQ(Run("camera.setpos_focus(1, 2, 3) sys.wait(camera.shake(7, 3))"), 1);
    ASSERT_FALSE(camera->GetShake().empty());
    // The offset and the counter are set by the call itself, before any update. The first update
    // then puts the focus at 2 - 0.2 = 1.8, and the counter of 6 matches the 1 + 5 updates until
    // it rests at 2 again.
    EXPECT_FLOAT_EQ(camera->GetShake()->GetOffset().y, 0.2f);
    EXPECT_EQ(camera->GetShake()->GetCounter(), 6);
    Updates(1);
    EXPECT_NEAR(Focus().y, 1.8f, 1e-5f);
    Updates(5);
    EXPECT_NEAR(Focus().y, 2.0f, 1e-5f);
    EXPECT_EQ(state.GetRunState(), bren::CScriptState::Idle) << "the wait ends with the shake";

    // Cancelling the wait stops the shake at once.
    ASSERT_EQ(Run("local s = camera.shake(1, 30) sys.cancel(s)"), 0);
    // No update runs between the cancel and this check, so the cancel itself must have stopped the
    // shake.
    EXPECT_EQ(camera->GetShake()->GetCounter(), -1);
}

TEST_F(CameraLibraryTest, ABlurOfNoFramesHoldsOneStepThenFadesInTen)
{
    // One held update and ten of fading make 11: after 1 + 9 the script still waits, and the next
    // one brings the alpha byte to 0 and ends the wait.
    ASSERT_EQ(Run("sys.wait(camera.blur(0, 1.1, 0xA0FFFFFF, 0.25))"), 1);
    ASSERT_EQ(blurs->GetLive().size(), 1u);
    const thv::BlurRequestRef request = blurs->GetLive().front();
    EXPECT_EQ(request->colour, 0xA0FFFFFFu) << "a colour above the signed range keeps its bits";
    EXPECT_FLOAT_EQ(request->centre[0], 0.5f) << "the centre only with five arguments";
    Updates(1);
    EXPECT_EQ(request->colour, 0xA0FFFFFFu) << "held";
    Updates(9);
    EXPECT_NE(state.GetRunState(), bren::CScriptState::Idle);
    Updates(1);
    EXPECT_EQ(request->colour >> 24, 0u);
    EXPECT_EQ(state.GetRunState(), bren::CScriptState::Idle);
}

TEST_F(CameraLibraryTest, ABlurColourBeyond64BitsIsHeldAtTheEndOfTheRange)
{
    // The number is limited to the signed 64-bit range before its low 32 bits are taken: the
    // largest value ends in FFFFFFFF, the smallest in 00000000. 0/0 is NaN, which has no place in
    // the range and gives 0.
    const std::pair<const char*, std::uint32_t> cases[] = {{"1e300", 0xFFFFFFFFu}, {"-1e300", 0u}, {"0/0", 0u}};
    for (const auto& [colour, expected] : cases) {
        // The blur of the case before would otherwise still be in the list and spoil both the size
        // and the front.
        blurs->GetLive().clear();
        ASSERT_EQ(Run(std::string("camera.blur(5, 1.1, ") + colour + ")"), 0) << colour;
        ASSERT_EQ(blurs->GetLive().size(), 1u) << colour;
        EXPECT_EQ(blurs->GetLive().front()->colour, expected) << colour;
    }
}

TEST_F(CameraLibraryTest, ATraceFollowsACharacterOfTheScene)
{
    Character* c = Add({4, 0, 2});
    SetPointer("g_visitor", static_cast<thv::CCharacter*>(c));
    // The second call finds no character 999, so it adds no action and the camera ends up with
    // one.
    ASSERT_EQ(Run("a = camera.trace(g_visitor, -2, 1, false, 1) b = camera.trace(999, -2, 1, false, 1)"), 0);
    EXPECT_EQ(Text("b"), "nil") << "no character of that id";
    EXPECT_EQ(camera->GetActions().size(), 1u);
    Updates(1);
    EXPECT_EQ(Eye(), D3DXVECTOR3(4, 0, 2)) << "rate 1: on the point";
    // The number a binding answers is the id under which the state finds the action; it stays
    // valid until the action is finished.
    const auto id = static_cast<std::int32_t>(Number("a"));
    EXPECT_NE(state.FindObjectTarget(id), nullptr);
    Updates(1);
    EXPECT_EQ(state.FindObjectTarget(id), nullptr) << "frames 1: one pull, finished in the next step";
}

} // namespace
