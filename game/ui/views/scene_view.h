#pragma once
// Scene views: one map scene drawn into one rectangle of the screen through one camera, with 2D
// overlays over it inside the same rectangle. With a screen-effect target the view draws into
// that target (so the frame is post-processed once), else straight into the back buffer. Views
// also take the still of the screen transitions.
#include <cstdint>
#include <memory>

#include "framework/core/ref_object.h"
#include "framework/gfx/sprite.h"
#include "framework/gfx/state_block.h"
#include "framework/scene/camera.h"
#include "game/ui/effects/screen_effects.h"
#include "game/world/blur_request.h"
#include "game/world/map/camera_fade.h"

namespace thv {

class CScene;
class CBlurEffect;
class CGameCamera;
class CPlayerBase;

using ScreenScaleRef = std::unique_ptr<bren::CScreenScaleScope>;

// The screen-effect services a view draws through: the process-wide holders by default.
// Tests hand in their own.
class CViewServices {
public:
    virtual ~CViewServices() = default;
    // Null without a screen-effect target.
    virtual CScreenEffects* GetEffects();
    // Null while the capture service is not ready.
    virtual CEffectTarget* GetCapture();
};
CViewServices& GetDefaultViewServices();

// What a scene's drawing asks of the view that draws it.
class CViewLayer {
public:
    virtual ~CViewLayer() = default;
    // Null while the view has nothing to look through.
    virtual bren::CCamera* GetCamera() = 0;
    virtual D3DXVECTOR3 GetCameraPosition() = 0;
    virtual std::int32_t GetTransparencyMode() = 0;
    virtual float GetCameraReach() = 0;
    // Takes the still of the scene (null: nothing; a game view uses its character's scene).
    virtual void Capture(CScene* /*scene*/) {}
    // Null when there is no still.
    virtual IDirect3DTexture8* GetCaptureTexture() { return nullptr; }
    // The whole back buffer.
    virtual D3DVIEWPORT8 GetViewport();
    virtual void Draw(CScene& scene) = 0;
};

// Makes the screen-effect holders anew from the game settings ("Bloom" for the scene target and
// the bloom filter, "Smash" for the capture), as every view's construction does.
void SetUpScreenEffectHolders();

class CSceneView : public CViewLayer, public CSceneLayer {
public:
    // services null: the process-wide holders, made anew here.
    explicit CSceneView(CViewServices* services = nullptr);
    ~CSceneView() override;

    void Draw(CScene& scene) override;
    void Capture(CScene* scene) override;
    IDirect3DTexture8* GetCaptureTexture() override;

    // 2D drawing in the 640 x 480 virtual screen over the whole back buffer.
    virtual ScreenScaleRef MakeScreenScale();
    virtual void DrawScene(CScene& scene);
    virtual void DrawOverlay(CScene& /*scene*/) {}
    virtual void UpdateProjection() {}

    // The capture's redraw of the scene.
    D3DCOLOR GetClearColour(CScene* scene) override;
    void DrawScene(CScene* scene) override;
    void DrawExtra(CScene* scene) override;
    HRESULT DrawBlurOverlay(const D3DVIEWPORT8& viewport) override;

    // The blur request the view's trail follows this frame (none: idle).
    virtual BlurRequestRef GetBlurRequest() { return {}; }
    // Null when the "Blur" setting is off or its target could not be made.
    CBlurEffect* GetBlurEffect() const { return blur_.get(); }

    // Fog from the game's "Fog" setting and the map's fog record; off is 10000 to 11000, white.
    static bren::FogParams FogFor(const CScene& scene);
    // The point the camera looks at: one unit ahead of the eye here.
    virtual D3DXVECTOR3 GetCameraTarget();
    // What the map's entities fade by for this view (set anew by every frame's drawing).
    const CCameraFadeView& GetFadeView() const { return fade_; }

protected:
    CViewServices& Services() { return *services_; }
    // Clear, frame hooks, scale, scene, overlay and blur in the viewport now current.
    void DrawContents(CScene& scene, const D3DVIEWPORT8& viewport);

private:
    class CRenderJob;
    // Lays the blur request over the frame and captures it for the next.
    void CopyBlur(CScene& scene, const D3DVIEWPORT8& viewport);

    CViewServices* services_;
    std::unique_ptr<CBlurEffect> blur_;
    CCameraFadeView fade_;
};

// A view that looks through a game camera of the player's world.
class CGameView : public CSceneView {
public:
    explicit CGameView(CPlayerBase& player, CViewServices* services = nullptr);

    bren::CCamera* GetCamera() override;
    D3DXVECTOR3 GetCameraPosition() override;
    std::int32_t GetTransparencyMode() override;
    float GetCameraReach() override;
    D3DXVECTOR3 GetCameraTarget() override;
    void Capture(CScene* scene) override;
    void UpdateProjection() override;
    // The newest live request of the view's camera's blur list.
    BlurRequestRef GetBlurRequest() override;
    // Null while there is none.
    virtual CGameCamera* GetViewSource() = 0;

    CPlayerBase& GetPlayer() const { return player_; }

private:
    CPlayerBase& player_;
};

} // namespace thv
