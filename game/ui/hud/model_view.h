#pragma once
// A widget that shows one character in 3D inside a 2D screen: a private scene (a camera rig that
// turns about the character, an effect manager of its own, and a preview actor carrying the
// visual) drawn into its own viewport, given as fractions of the back buffer. Whatever the owner
// draws after it lies over it.
#include <cstdint>
#include <memory>

#include "framework/effect/effect_manager.h"
#include "framework/scene/camera.h"
#include "framework/scene/transform_node.h"
#include "game/ui/widgets/widget.h"
#include "game/world/combat/preview_actor.h"
#include "game/world/visual/visual.h"

namespace thv {

class CGuiModelView : public CGuiWidget {
public:
    enum : std::int32_t {
        EVENT_TURN_LEFT = 300,  // the camera 5 degrees one way
        EVENT_TURN_RIGHT = 301, // and back
        EVENT_FRONT = 302,      // the front view again
    };

    // The viewport as fractions (0..1) of the back buffer.
    CGuiModelView(float x, float y, float width, float height);
    ~CGuiModelView() override;

    void SetShown(bool on) override;
    bool IsShown() const override { return shown_; }
    void Update() override;
    void DrawContent() override;
    virtual void Rotate(std::int32_t id);

    // Shows the visual (the previous character's effects go) and starts its "stand" motion.
    void SetVisual(const VisualRef& visual);
    const bren::ref_object<CPreviewActor>& GetActor() const { return actor_; }
    void SetMirrored(bool mirrored) { mirrored_ = mirrored; }
    bool IsMirrored() const { return mirrored_; }

    // Where the character stands (the talk portraits slide it), the turntable and the camera.
    bren::CTransformNode& GetVisualNode() { return *vis_; }
    bren::CTransformNode& GetCameraRig() { return *camR_; }
    bren::CTransformNode& GetCameraNode() { return *cam_; }
    bren::CTransformNode& GetFocusNode() { return *fcs_; }
    bren::CCamera& GetCamera() { return camera_; }
    bren::CEffectManager& GetEffects() { return *effects_; }

    // The pixel viewport of the fractions on a back buffer of that size.
    D3DVIEWPORT8 ComputeViewport(UINT backBufferWidth, UINT backBufferHeight) const;
    // Sets the camera's projection and place for the viewport; false when the character's sphere
    // is outside the view.
    bool PrepareCamera(const D3DVIEWPORT8& viewport);

private:
    // The node the character's model is drawn from: its x axis negated while mirrored.
    bren::CTransformNode* MirrorNode();
    void FlipX(bren::CTransformNode* node);

    float viewX_, viewY_, viewWidth_, viewHeight_;
    bren::CCamera camera_;
    bren::TransformNodeRef scn_;
    bren::TransformNodeRef camR_;
    bren::TransformNodeRef cam_;
    bren::TransformNodeRef fcs_;
    bren::TransformNodeRef vis_;
    std::unique_ptr<bren::CEffectManager> effects_;
    bren::ref_object<CPreviewActor> actor_;
    bool shown_ = false;
    bool mirrored_ = false;
};

} // namespace thv
