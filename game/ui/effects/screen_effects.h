#pragma once
// The screen-effect render targets. While Bloom is on, scenes are drawn into the scene target, a
// power-of-two texture whose top-left part holds the back buffer, and the frame composition puts
// it on the screen. The Bloom filter, the Blur trail and the screen capture keep small square
// targets of their own (CEffectTarget), filled from the scene target or by drawing the scene again.
#include <cstdint>
#include <string>

#include "framework/core/ref_object.h"
#include "platform/d3d8/d3d8.h"
#include "platform/window/window.h"

namespace bren {
class CRenderTargetTexture;
class CScreenQuad;
class CStateBlock;
} // namespace bren

namespace thv {

class CScene;

// Sizes of the scene target: the back buffer's rounded up to powers of two, and the part of the
// texture (u, v) the back buffer covers. Worked out on first use.
UINT GetSceneTargetWidth();
UINT GetSceneTargetHeight();
float GetSceneUExtent();
float GetSceneVExtent();
// Whether a scene target can be made: false with Bloom off, else a probe in the back-buffer format.
bool IsSceneTargetSupported();
// Forgets the sizes and answers worked out so far (a new device: start-up runs this first).
void ForgetSceneTargetChecks();

// Fills the scene target: the layer that draws a scene.
class CSceneDrawer {
public:
    virtual ~CSceneDrawer() = default;
    // The viewport to draw in, given the target texture's level-0 description.
    virtual HRESULT GetViewport(const D3DSURFACE_DESC& desc, D3DVIEWPORT8* viewport) = 0;
    virtual HRESULT Draw(const D3DVIEWPORT8& viewport) = 0;
};

// The holder of the scene target.
class CScreenEffects {
public:
    // Makes the scene target when enable and the Bloom setting are on and it is supported.
    explicit CScreenEffects(bool enable);
    ~CScreenEffects();
    CScreenEffects(const CScreenEffects&) = delete;
    CScreenEffects& operator=(const CScreenEffects&) = delete;

    bool HasTarget() const { return !target_.empty(); }
    // Null without a scene target.
    IDirect3DTexture8* GetTexture() const;
    // Throws CNullPointerException without one.
    bren::CRenderTargetTexture& GetTarget() const;
    // Draws into the scene target in the drawer's viewport; the result of the description or the
    // viewport step (the drawing's own result is the drawer's business).
    HRESULT RenderScene(CSceneDrawer& drawer);
    // The copy block, the scene target on stage 0, then the quad.
    HRESULT DrawToScreen(bren::CScreenQuad& quad);

private:
    bren::ref_object<bren::CRenderTargetTexture> target_;
};

// The process-wide holder: at start it holds an object made disabled; Create replaces it,
// Release leaves it empty (Get then throws "null").
void CreateScreenEffects(bool enable);
CScreenEffects& GetScreenEffects();
void ReleaseScreenEffects();

// An effect object owning one square target in the back-buffer format; without depth buffer while
// Bloom is on (it copies the scene target), with the device's depth-stencil format when off (it
// draws the scene again).
class CEffectTarget {
public:
    CEffectTarget(bool enable, UINT size);
    virtual ~CEffectTarget();
    CEffectTarget(const CEffectTarget&) = delete;
    CEffectTarget& operator=(const CEffectTarget&) = delete;

    bool HasTarget() const { return !target_.empty(); }
    // Throws CNullPointerException without a target.
    bren::CRenderTargetTexture& GetTarget() const;

protected:
    bren::ref_object<bren::CRenderTargetTexture> target_;
};

// A further square target in the back-buffer format, with the device's depth-stencil format when
// depth is asked; empty when the device refuses it.
bren::ref_object<bren::CRenderTargetTexture> MakeSquareEffectTarget(UINT size, bool depth);

// What an effect target needs of the layer that shows a scene to draw it again.
class CSceneLayer {
public:
    virtual ~CSceneLayer() = default;
    // The colour the scene is cleared to.
    virtual D3DCOLOR GetClearColour(CScene* scene) = 0;
    virtual void DrawScene(CScene* scene) = 0;
    // Derived layers' extra drawing.
    virtual void DrawExtra(CScene* scene) = 0;
    virtual HRESULT DrawBlurOverlay(const D3DVIEWPORT8& viewport) = 0;
};

// Fills an effect's target from the scene: a copy of the scene target (the rectangle, in back-buffer
// pixels, or the whole back buffer when null) through the block, or, without a scene texture, the
// scene drawn again at the target's size. The first failing result, else the last step's.
HRESULT RenderIntoEffectTarget(CEffectTarget& effect, bren::CStateBlock& block, CScene* scene, CSceneLayer& layer,
                               IDirect3DTexture8* sceneTexture, const D3DVIEWPORT8* rect);

} // namespace thv
