// The 3D model view: the turntable events, the viewport and projection of its fractions, the
// effects of a replaced character, and a hidden view standing still.
#include <gtest/gtest.h>

#include <cmath>

#include "framework/effect/effect.h"
#include "game/ui/hud/model_view.h"
#include "tests/support/ui_harness.h"

namespace {

using thv::CGuiModelView;

class ModelViewTest : public uitest::UiTest {
protected:
    // The camera rig's forward axis (its third row) as an angle about y, in degrees.
    static float RigAngle(CGuiModelView& view)
    {
        const D3DXMATRIX& m = view.GetCameraRig().GetLocalMatrix();
        // For a rig facing +z the row is (0, 0, 1) and the angle 0. The factor turns radians into
        // degrees, and atan2 keeps the result between -180 and 180.
        return std::atan2(m._31, m._33) * 57.29578f;
    }
};

TEST_F(ModelViewTest, TurnEventsStepFiveDegreesAndTheFrontEventResets)
{
    CGuiModelView view(0.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_NEAR(RigAngle(view), 0.0f, 1e-4f);
    for (int i = 0; i < 6; ++i)
        view.RaiseEvent(CGuiModelView::EVENT_TURN_LEFT);
    // Six steps of five degrees. The absolute value leaves open which sign a left turn has.
    EXPECT_NEAR(std::fabs(RigAngle(view)), 30.0f, 1e-3f);
    view.RaiseEvent(CGuiModelView::EVENT_FRONT);
    EXPECT_NEAR(RigAngle(view), 0.0f, 1e-4f);
    const D3DXMATRIX before = view.GetCameraRig().GetLocalMatrix();
    view.RaiseEvent(CGuiModelView::EVENT_TURN_LEFT);
    view.RaiseEvent(CGuiModelView::EVENT_TURN_RIGHT);
    const D3DXMATRIX after = view.GetCameraRig().GetLocalMatrix();
    // Comparing the whole matrix also catches a drift in position or scale that the angle would
    // hide. The tolerance covers the rounding of two successive rotations.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR((&after._11)[i], (&before._11)[i], 1e-5f) << i;
}

TEST_F(ModelViewTest, FractionsGiveThePixelViewportAndItsAspect)
{
    CGuiModelView view(0.5f, 0.0f, 0.5f, 1.0f);
    // The four fractions are x, y, width and height of the screen: half of 640 gives both the left
    // edge 320 and the width 320.
    const D3DVIEWPORT8 v = view.ComputeViewport(640, 480);
    EXPECT_EQ(v.X, 320u);
    EXPECT_EQ(v.Y, 0u);
    EXPECT_EQ(v.Width, 320u);
    EXPECT_EQ(v.Height, 480u);
    EXPECT_EQ(v.MinZ, 0.0f);
    EXPECT_EQ(v.MaxZ, 1.0f);
    EXPECT_TRUE(view.PrepareCamera(v)) << "the character in front of the camera is drawn";
    const D3DXMATRIX& p = view.GetCamera().GetProjection();
    // The ratio of the two scales is width over height, 320 / 480, so the projection follows the
    // view's own rectangle and not the 4:3 screen.
    EXPECT_NEAR(p._22 / p._11, 2.0f / 3.0f, 1e-5f);
    // The camera stands at (0, 1.3, -2) looking at (0, 1.3, 0).
    D3DXVECTOR3 eye;
    view.GetCameraNode().GetWorldPosition(&eye);
    EXPECT_NEAR(eye.x, 0.0f, 1e-5f);
    EXPECT_NEAR(eye.y, 1.3f, 1e-5f);
    EXPECT_NEAR(eye.z, -2.0f, 1e-5f);
    EXPECT_NEAR(view.GetCamera().GetForward().z, 1.0f, 1e-5f);
    // Behind the camera the character is culled.
    view.GetVisualNode().SetPosition(0.0f, 0.0f, -6.0f);
    // The camera at z -2 looks toward +z, so a character at z -6 is four units behind it.
    EXPECT_FALSE(view.PrepareCamera(v));
}

TEST_F(ModelViewTest, ANewCharacterDropsTheEffectsOfThePreviousOne)
{
    CGuiModelView view(0.0f, 0.0f, 0.5f, 1.0f);
    view.GetEffects().effects.Append(bren::EffectRef(new bren::CEffect()));
    ASSERT_EQ(view.GetEffects().effects.GetCount(), 1u);
    // Sets the visual the actor already has. Even so the effects are dropped and the actor's node
    // ends up under the view's visual node.
    view.SetVisual(view.GetActor()->GetVisual());
    EXPECT_EQ(view.GetEffects().effects.GetCount(), 0u);
    EXPECT_EQ(view.GetActor()->GetNode()->GetParent(), &view.GetVisualNode());
}

TEST_F(ModelViewTest, HiddenViewDoesNotStepAndShownRaisesItsEvents)
{
    CGuiModelView view(0.0f, 0.0f, 0.5f, 1.0f);
    EXPECT_TRUE(view.IsShown());
    int shows = 0, hides = 0;
    // The handlers hold the addresses of these two counters, which in turn write to the local
    // totals.
    struct Counter {
        int* n;
        void Count() { ++*n; }
    } s{&shows}, h{&hides};
    view.AddHandler(thv::CGuiWidget::EVENT_SHOW, thv::MakeHandler(&s, &Counter::Count));
    view.AddHandler(thv::CGuiWidget::EVENT_HIDE, thv::MakeHandler(&h, &Counter::Count));
    view.SetShown(false);
    EXPECT_FALSE(view.IsShown());
    EXPECT_EQ(hides, 1);
    // While hidden the camera is not turned back toward its focus.
    view.GetCameraNode().Rotate(D3DXVECTOR3(0, 1, 0), 0.5f, true);
    const D3DXMATRIX turned = view.GetCameraNode().GetLocalMatrix();
    view.RaiseEvent(thv::CGuiWidget::EVENT_UPDATE);
    // Exact equality is intended: a hidden view must not touch the matrix, so there is no rounding
    // to allow for.
    EXPECT_EQ(view.GetCameraNode().GetLocalMatrix()._31, turned._31);
    view.SetShown(true);
    EXPECT_EQ(shows, 1);
    view.RaiseEvent(thv::CGuiWidget::EVENT_UPDATE);
    // The same event on a shown view turns the camera back to its focus, which brings the sideways
    // part of its forward axis to zero.
    EXPECT_NEAR(view.GetCameraNode().GetLocalMatrix()._31, 0.0f, 1e-5f);
}

} // namespace
