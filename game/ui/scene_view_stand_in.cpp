/*
 * Draws a whole frame through one full-screen view. DrawFrame hands this object to the screen
 * effects when they have a target, and otherwise opens the scene and viewport itself and calls
 * Draw. Draw clears, rewinds the dynamic buffers and runs the stored callback under the
 * virtual-screen scale.
 */
#include "game/ui/scene_view_stand_in.h"

#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/d3d_copy.h"
#include "framework/gfx/dynamic_buffer.h"
#include "framework/gfx/render_scope.h"
#include "framework/gfx/sprite.h"
#include "game/app/game_state.h"
#include "game/ui/bloom_filter.h"
#include "game/ui/screen_capture.h"

namespace thv {

CSceneViewStandIn::CSceneViewStandIn(D3DCOLOR clearColour, std::function<void()> draw)
    : clearColour_(clearColour), draw_(std::move(draw))
{
    bren::CD3D8& d3d = bren::CD3D8::GetInstance();
    viewport_ = {0, 0, d3d.GetBackBufferWidth(), d3d.GetBackBufferHeight(), 0.0f, 1.0f};
}

void CSceneViewStandIn::DrawFrame()
{
    CScreenEffects& effects = GetScreenEffects();
    if (effects.HasTarget()) {
        if (const HRESULT hr = effects.RenderScene(*this); FAILED(hr))
            bren::ReportDxError(hr);
        return;
    }
    // The scene scope opens before the viewport scope, so on leaving the function the viewport
    // scope is destroyed first.
    bren::CSceneScope scene;
    if (!scene.Succeeded())
        return;
    bren::CViewportScope viewport(viewport_);
    if (viewport.Succeeded())
        Draw(viewport_);
}

HRESULT CSceneViewStandIn::GetViewport(const D3DSURFACE_DESC&, D3DVIEWPORT8* viewport)
{
    *viewport = viewport_;
    return D3D_OK;
}

HRESULT CSceneViewStandIn::Draw(const D3DVIEWPORT8&)
{
    bren::CD3D8& d3d = bren::CD3D8::GetInstance();
    d3d.Clear(clearColour_, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 1.0f, 0, 0, nullptr);
    bren::RewindDynamicBuffers();
    // A 1280 x 960 back buffer gives 2.0 on both axes. The axes are scaled separately, so another
    // shape stretches the picture.
    bren::CScreenScaleScope scale(float(d3d.GetBackBufferWidth()) / 640.0f, float(d3d.GetBackBufferHeight()) / 480.0f,
                                  0.0f, 0.0f);
    if (draw_)
        draw_();
    return D3D_OK;
}

} // namespace thv
