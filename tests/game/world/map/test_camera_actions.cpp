// Camera actions stepped by a camera in manual mode: ramps, moves, splines, field of view, bank,
// blur and trace, how the camera's list drops finished and cancelled ones, and the two mends
// (no NaN from a zero-frame smooth ramp, no path from points that are not there).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/player/player.h"
#include "game/world/characters/player_char.h"
#include "game/world/map/camera.h"
#include "game/world/map/camera_actions.h"
#include "game/world/map/scene.h"

namespace {

using thv::CameraActionRef;

// Steps camera actions one update at a time and compares node positions, view angle, bank and blur
// colour with values worked out for each frame. The helpers hand an action to the camera and
// return a reference, through which a test can watch it run or cancel it. An action that finishes
// in one update stays in the camera's list until the next, so many checks need one more frame.
// Blur actions also share a request with the effect list, which holds it only as long as someone
// else does.
D3DXVECTOR3 Pos(const bren::TransformNodeRef& node) { return thv::GetNodeWorldPosition(*node); }

// Compares each axis by itself with a tolerance of 1e-4, since ramps and splines collect float
// rounding; the text names the step that failed.
void ExpectAt(const D3DXVECTOR3& actual, const D3DXVECTOR3& expected, const std::string& what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

class CameraActionTest : public ::testing::Test {
protected:
    CameraActionTest() : blurs_(new thv::CBlurList()), camera_(nullptr, blurs_, true)
    {
        // Scripts drive the nodes; nothing follows.
        camera_.SetAuto(false);
        // The starting pose that later expectations build on: eye at the origin, target five units
        // along z.
        thv::SetEyePosition(camera_, D3DXVECTOR3(0, 0, 0));
        thv::SetTargetPosition(camera_, D3DXVECTOR3(0, 0, 5));
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            camera_.Update();
    }

    // Has to stay declared before camera_: members are initialised in the order of declaration,
    // and the camera's constructor takes this list.
    thv::BlurListRef blurs_;
    thv::CGameCamera camera_;
};

TEST(CameraRampTest, LinearAndCosineSteps)
{
    // Over four frames the linear ramp gives 0.25, 0.5, 0.75 and 1, the cosine ramp about 0.146,
    // 0.5, 0.854 and 1.
    thv::CLinearRamp linear(0.0f, 1.0f, 4);
    thv::CCosineRamp cosine(4);
    for (int k = 1; k <= 4; ++k) {
        // The two ramps report their end differently. The linear one still returns true on the
        // step that reaches 1 and false only on the one after; the cosine one returns false on the
        // fourth step itself.
        EXPECT_EQ(linear.Step(), true) << k;
        EXPECT_EQ(linear.Value(), float(k) / 4.0f);
        EXPECT_EQ(cosine.Step(), k != 4) << k;
        EXPECT_NEAR(cosine.Value(), 1.0f - (std::cos(float(k) * 3.14159265f / 4.0f) + 1.0f) / 2.0f, 1e-6f);
    }
    EXPECT_TRUE(linear.IsDone());
    EXPECT_FALSE(linear.Step()) << "past the end: stays";
    EXPECT_EQ(linear.Value(), 1.0f);
    EXPECT_TRUE(cosine.IsDone());
    linear.Reset();
    cosine.Reset();
    EXPECT_EQ(linear.Value(), 0.0f);
    EXPECT_FALSE(linear.IsDone());
    EXPECT_EQ(cosine.Value(), 0.0f);
    EXPECT_FALSE(cosine.IsDone());

    // No frames (or fewer): the end value on the first step, finished; never NaN.
    for (std::int32_t frames : {0, -3}) {
        thv::CLinearRamp l(0.0f, 1.0f, frames);
        thv::CCosineRamp c(frames);
        // Here the linear ramp returns false on its very first step, unlike the last step of the
        // four-frame ramp above.
        EXPECT_FALSE(l.Step());
        EXPECT_FALSE(c.Step());
        EXPECT_EQ(l.Value(), 1.0f) << frames;
        EXPECT_EQ(c.Value(), 1.0f) << frames;
        EXPECT_TRUE(l.IsDone());
        EXPECT_TRUE(c.IsDone());
    }
}

TEST_F(CameraActionTest, MovesRunLinearOrSmoothAndFinishOnTheLastStep)
{
    for (bool smooth : {false, true}) {
        // Puts the eye back at the origin, because the linear round leaves it at the goal.
        thv::SetEyePosition(camera_, D3DXVECTOR3(0, 0, 0));
        const CameraActionRef move = thv::MoveEyeTo(camera_, D3DXVECTOR3(10, 20, 0), 10, smooth);
        ASSERT_EQ(camera_.GetActions().size(), 1u);
        for (int k = 1; k <= 10; ++k) {
            ASSERT_TRUE(move->IsRunning()) << k;
            Frames(1);
            // After the first frame the linear move is at (1, 2, 0), while the smooth one has f of
            // about 0.024 and is near (0.24, 0.49, 0).
            const float f = smooth ? 1.0f - (std::cos(float(k) * 3.14159265f / 10.0f) + 1.0f) / 2.0f : float(k) / 10;
            ExpectAt(Pos(camera_.GetEyeNode()), D3DXVECTOR3(10 * f, 20 * f, 0),
                     (smooth ? "smooth " : "linear ") + std::to_string(k));
        }
        EXPECT_FALSE(move->IsRunning()) << "finished on the tenth step";
        EXPECT_EQ(camera_.GetActions().size(), 1u) << "dropped at the next update";
        Frames(1);
        EXPECT_TRUE(camera_.GetActions().empty());
    }
    // The target the same way; a cancelled move (sys.cancel) stops where it is.
    const CameraActionRef focus = thv::MoveFocusTo(camera_, D3DXVECTOR3(0, 0, 15), 10, false);
    // From z = 5 to 15 in ten frames is one unit a frame, so three frames reach 8.
    Frames(3);
    ExpectAt(Pos(camera_.GetTargetNode()), D3DXVECTOR3(0, 0, 8), "three tenths");
    focus->Cancel();
    Frames(2);
    ExpectAt(Pos(camera_.GetTargetNode()), D3DXVECTOR3(0, 0, 8), "cancelled");
    EXPECT_TRUE(camera_.GetActions().empty());
}

TEST_F(CameraActionTest, AnActionWithoutANodeFinishesAtOnce)
{
    const CameraActionRef move(new thv::CCameraMoveAction(bren::TransformNodeRef(), D3DXVECTOR3(5, 5, 5), 10, false));
    camera_.AddAction(move);
    const CameraActionRef spline(
        new thv::CCameraSplineAction(bren::TransformNodeRef(), {0, 0, 0, 1, 1, 1}, 10, false, -1));
    camera_.AddAction(spline);
    Frames(1);
    EXPECT_FALSE(move->IsRunning());
    EXPECT_FALSE(spline->IsRunning());
    ExpectAt(Pos(camera_.GetEyeNode()), D3DXVECTOR3(0, 0, 0), "untouched");
    ExpectAt(Pos(camera_.GetTargetNode()), D3DXVECTOR3(0, 0, 5), "untouched");
}

TEST_F(CameraActionTest, ASmoothMoveOfNoFramesJumpsToItsGoal)
{
    // With 0 frames the ramp is at 1 on its first step, so a single update both reaches the goal
    // and ends the action.
    const CameraActionRef move = thv::MoveEyeTo(camera_, D3DXVECTOR3(3, 4, 5), 0);
    Frames(1);
    ExpectAt(Pos(camera_.GetEyeNode()), D3DXVECTOR3(3, 4, 5), "at the goal, not NaN");
    EXPECT_FALSE(move->IsRunning());
}

TEST_F(CameraActionTest, FieldOfViewAndBank)
{
    camera_.SetFov(40.0f);
    // Both actions run side by side, each with its own length: the bank ends after two frames, the
    // view angle after four.
    const CameraActionRef fov = thv::SetFovTo(camera_, 60.0f, 4, false);
    const CameraActionRef bank = thv::SetBankTo(camera_, 90.0f, 2, false);
    Frames(1);
    // A quarter of the way from 40 to 60 is 45.
    EXPECT_NEAR(camera_.GetFov(), 45.0f, 1e-5f);
    // The bank is given in degrees but read back in radians, hence the factor pi / 180.
    EXPECT_NEAR(camera_.GetBank(), 45.0f * 0.017453292f, 1e-6f);
    Frames(1);
    EXPECT_FALSE(bank->IsRunning());
    EXPECT_NEAR(camera_.GetBank(), 90.0f * 0.017453292f, 1e-6f);
    Frames(2);
    EXPECT_FALSE(fov->IsRunning());
    EXPECT_EQ(camera_.GetFov(), 60.0f);
    // Without a scene a negative angle means the default view angle.
    thv::SetFovTo(camera_, -1.0f, 3);
    Frames(3);
    EXPECT_EQ(camera_.GetFov(), 60.0f);
}

TEST_F(CameraActionTest, ABlurHoldsForItsDelayThenFadesItsAlphaInTenFrames)
{
    const float centre[2] = {0.25f, 0.75f};
    const CameraActionRef blur = thv::Blur(camera_, 0, 1.2f, 0x80FF8040u, centre);
    // Blur returns the base reference, and the request can only be reached through the concrete
    // action.
    const auto* action = dynamic_cast<thv::CCameraBlurAction*>(blur.get());
    ASSERT_NE(action, nullptr);
    // This reference outlives the action, which is why the effect list still has one entry after
    // the camera's list is empty.
    const thv::BlurRequestRef request = action->GetRequest();
    EXPECT_EQ(request->scale, 1.2f);
    EXPECT_EQ(request->centre[0], 0.25f);
    EXPECT_EQ(request->centre[1], 0.75f);
    ASSERT_EQ(blurs_->GetLive().size(), 1u) << "handed to the effect list at once";
    EXPECT_EQ(blurs_->GetLive()[0].get(), request.get());

    Frames(1);
    EXPECT_EQ(request->colour, 0x80FF8040u) << "held one frame";
    for (int k = 1; k <= 10; ++k) {
        Frames(1);
        // The alpha byte 0x80 is 128 and loses a tenth of that each frame. For k = 1, 128 x 0.9 is
        // 115.2, stored as 115; for k = 10 it is 0. The colour bytes below it stay as they were.
        const float a = (128.0f / 255.0f) * (1.0f - float(k) / 10.0f);
        const std::uint32_t alpha = a > 0.0f ? std::uint32_t(a * 255.0f + 0.5f) : 0u;
        EXPECT_EQ(request->colour, (alpha << 24) | 0xFF8040u) << k;
        EXPECT_EQ(blur->IsRunning(), k < 10) << k;
    }
    Frames(1);
    EXPECT_TRUE(camera_.GetActions().empty());
    EXPECT_EQ(blurs_->GetLive().size(), 1u) << "this test still holds the request";

    // Defaults, a longer delay; the list lets go of a request once its action is dropped.
    thv::Blur(camera_, 2);
    ASSERT_EQ(blurs_->GetLive().size(), 2u);
    // Index 1, because the first request is still held above and keeps its place in front.
    const thv::BlurRequestRef second = blurs_->GetLive()[1];
    EXPECT_EQ(second->scale, 1.05f);
    EXPECT_EQ(second->colour, 0x80FFFFFFu);
    EXPECT_EQ(second->centre[0], 0.5f);
    EXPECT_EQ(second->centre[1], 0.5f);
    Frames(3);
    EXPECT_EQ(second->colour, 0x80FFFFFFu) << "delay 2: three frames";
    // The fourth frame is the first of the fade: 128 goes to 115.
    Frames(1);
    EXPECT_EQ(second->colour >> 24, 115u);
}

TEST_F(CameraActionTest, BlurRequestsLeaveTheListWithTheirActions)
{
    thv::Blur(camera_, 0);
    EXPECT_EQ(blurs_->GetLive().size(), 1u);
    // One frame held, ten of fading and one to drop the action. No reference to the request is
    // kept here, so the effect list empties too.
    Frames(12);
    EXPECT_TRUE(camera_.GetActions().empty());
    EXPECT_TRUE(blurs_->GetLive().empty());
}

TEST_F(CameraActionTest, ATracePullsItsNodeUntilItsFramesRunOutOrItsEntityGoes)
{
    thv::CPlayer player;
    player.SetUpSeat(-1);
    bren::ref_object<thv::CHero> heroData(new thv::CHero(player, 1));
    bren::ref_object<thv::CPlayerChar> hero(new thv::CPlayerChar(heroData.get(), 0, 1));
    // The eye starts at x = 0 and the entity stands at x = 8, so each pull of 0.5 halves the
    // distance that is left: 8, 4, 2, 1.
    hero->Place(D3DXVECTOR3(8, 0, 0), D3DXVECTOR3(0, 0, 1));
    const CameraActionRef trace = thv::Trace(camera_, hero->GetWorldSelf(), -2, 3, false, 0.5f);
    for (float x : {4.0f, 6.0f, 7.0f}) {
        Frames(1);
        ExpectAt(Pos(camera_.GetEyeNode()), D3DXVECTOR3(x, 0, 0), "pulled halfway");
        EXPECT_TRUE(trace->IsRunning());
    }
    Frames(1);
    EXPECT_FALSE(trace->IsRunning()) << "three frames: pulled in three updates, finished on the fourth";
    ExpectAt(Pos(camera_.GetEyeNode()), D3DXVECTOR3(7.0f, 0, 0), "not pulled again");
    // No frames: no pull at all.
    const CameraActionRef none = thv::Trace(camera_, hero->GetWorldSelf(), -2, 0, false, 0.5f);
    // A count of 0 ends the trace in its first update, before it pulls; otherwise the eye would be
    // at 7.5.
    Frames(1);
    EXPECT_FALSE(none->IsRunning());
    ExpectAt(Pos(camera_.GetEyeNode()), D3DXVECTOR3(7.0f, 0, 0), "0 frames: not pulled");

    // The target this time; the entity goes mid-way.
    const CameraActionRef focus = thv::Trace(camera_, hero->GetWorldSelf(), -2, 30, true, 0.25f);
    Frames(1);
    // A quarter of the way from (0, 0, 5) to (8, 0, 0).
    ExpectAt(Pos(camera_.GetTargetNode()), D3DXVECTOR3(2, 0, 3.75f), "a quarter of the way");
    // Lets go of the test's reference to the entity. The next update ends the trace early, with 29
    // of its 30 frames unused.
    hero.release();
    Frames(1);
    EXPECT_FALSE(focus->IsRunning());
    ExpectAt(Pos(camera_.GetTargetNode()), D3DXVECTOR3(2, 0, 3.75f), "left where it was");
}

TEST_F(CameraActionTest, AnOpenSplinePassesItsPointsAndEndsOnTheLast)
{
    const std::vector<D3DXVECTOR3> points = {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 5, 10}};
    // The spline takes a flat list of x, y, z triples.
    std::vector<float> coordinates;
    for (const D3DXVECTOR3& p : points)
        coordinates.insert(coordinates.end(), {p.x, p.y, p.z});
    const CameraActionRef spline = thv::SplineEye(camera_, coordinates, 30);
    // The cast to a reference throws if the action is of another type. The path belongs to the
    // action, so spline has to stay in scope while path is used.
    const auto& path = dynamic_cast<thv::CCameraSplineAction&>(*spline).GetPath();
    // Four points make three stretches, so point i lies at i / 3 of the path.
    for (std::size_t i = 0; i < points.size(); ++i)
        ExpectAt(path.Evaluate(float(i) / 3.0f), points[i], "point " + std::to_string(i));
    Frames(15);
    // At frame 15 of 30 the cosine ramp is at 1 - (cos(pi / 2) + 1) / 2 = 0.5.
    ExpectAt(Pos(camera_.GetEyeNode()), path.Evaluate(0.5f), "half way: the smooth ramp is at 0.5");
    Frames(15);
    EXPECT_FALSE(spline->IsRunning());
    ExpectAt(Pos(camera_.GetEyeNode()), points.back(), "ends on the last point");
}

TEST_F(CameraActionTest, ALoopingSplineGoesRoundItsCountOfLaps)
{
    const std::vector<D3DXVECTOR3> points = {{0, 0, 0}, {4, 0, 0}, {4, 0, 4}, {0, 0, 4}};
    std::vector<float> coordinates;
    for (const D3DXVECTOR3& p : points)
        coordinates.insert(coordinates.end(), {p.x, p.y, p.z});
    // The 40 frames are for one lap. A closed path through four points has four stretches, so each
    // takes ten frames.
    const CameraActionRef loop = thv::SplineFocus(camera_, coordinates, 40, true, 2);
    for (int lap = 0; lap < 2; ++lap) {
        // Starts at 1 because the first check comes after a whole stretch; i = 4 wraps round to
        // point 0, where the lap closes.
        for (std::size_t i = 1; i <= points.size(); ++i) {
            Frames(10);
            // Linear: point i at a quarter of the lap each; the closed path returns to the first.
            ExpectAt(Pos(camera_.GetTargetNode()), points[i % points.size()],
                     "lap " + std::to_string(lap) + " point " + std::to_string(i));
        }
        // Still running after frame 40, finished on frame 80 exactly.
        EXPECT_EQ(loop->IsRunning(), lap == 0) << lap;
    }
    // Without a count it keeps going.
    const CameraActionRef endless = thv::SplineFocus(camera_, coordinates, 8, true);
    // At 8 frames a lap this is twelve and a half laps.
    Frames(100);
    EXPECT_TRUE(endless->IsRunning());
}

TEST_F(CameraActionTest, SplinesWithoutEnoughPointsFinishWithoutMoving)
{
    // Two whole points are too few for a loop, although they are enough for the open path below.
    // The extra 9, 9 does not make a third point.
    const struct {
        std::vector<float> coordinates;
        bool loop;
    } cases[] = {
        {{}, false}, {{1, 2}, false}, {{1, 2}, true}, {{0, 0, 0, 4, 0, 0}, true}, {{0, 0, 0, 4, 0, 0, 9, 9}, true},
    };
    for (const auto& c : cases) {
        // The rows can share one camera because none of these actions may move the eye from the
        // origin.
        const CameraActionRef spline = thv::SplineEye(camera_, c.coordinates, 10, c.loop);
        Frames(1);
        EXPECT_FALSE(spline->IsRunning()) << c.coordinates.size() << " " << c.loop;
        ExpectAt(Pos(camera_.GetEyeNode()), D3DXVECTOR3(0, 0, 0), "not moved");
    }
    // A trailing incomplete point is ignored: two points make an open path.
    const CameraActionRef open = thv::SplineEye(camera_, {0, 0, 0, 4, 0, 0, 7}, 5);
    Frames(5);
    EXPECT_FALSE(open->IsRunning());
    ExpectAt(Pos(camera_.GetEyeNode()), D3DXVECTOR3(4, 0, 0), "the last whole point");
}

TEST_F(CameraActionTest, DetachEndsEveryAction)
{
    // Neither action is stepped, so both still have all their frames left when the camera is
    // detached.
    const CameraActionRef a = thv::MoveEyeTo(camera_, D3DXVECTOR3(1, 1, 1), 10);
    const CameraActionRef b = thv::SetBankTo(camera_, 10, 10);
    EXPECT_EQ(camera_.GetActions().size(), 2u);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // The eye node gets a parent so that Detach has something to undo. root still exists at the
    // last check, so the null parent cannot come from root being destroyed.
    bren::TransformNodeRef root = bren::CreateTransformNode("root", identity);
    root->AddChild(camera_.GetEyeNode());
    camera_.SetShake(thv::CameraShakeRef(new thv::CCameraShake(1, 5)), true);
    thv::CScene scene;
    camera_.Detach(scene);
    EXPECT_TRUE(camera_.GetActions().empty());
    EXPECT_TRUE(camera_.GetShake().empty());
    EXPECT_EQ(camera_.GetEyeNode()->GetParent(), nullptr);
}

} // namespace
