#include "game/ui/effects/blur_effect.h"

#include "framework/core/log.h"
#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/render_target.h"
#include "framework/gfx/screen_quad.h"
#include "framework/gfx/state_block.h"
#include "game/app/game_state.h"
#include "game/ui/effects/screen_effect_blocks.h"

namespace thv {

CBlurEffect::CBlurEffect(bool enable) : CEffectTarget(enable, 128)
{
    source_ = target_;
    if (target_.empty() || CGameState::GetInstance().bloom)
        return;
    try {
        alternates_[0] = target_;
        alternates_[1] = MakeSquareEffectTarget(128, true);
        // The first copy fills the first target while the overlay reads the second.
        source_ = alternates_[1];
    } catch (...) {
        bren::LogCaughtException();
    }
    // Without the second target the trail cannot alternate: no trail rather than a feedback loop.
    if (alternates_[1].empty()) {
        alternates_[0].release();
        target_.release();
        source_.release();
    }
}

CBlurEffect::~CBlurEffect() = default;

HRESULT CBlurEffect::Overlay(const D3DVIEWPORT8& rect)
{
    if (request_.empty() || source_.empty())
        return D3D_OK;
    // A request's first frame has nothing of its own to lay over, in the copy's redraw neither.
    if (!request_->TestAndSetStarted())
        firstFrame_ = request_.get();
    if (firstFrame_ == request_.get())
        return D3D_OK;
    HRESULT hr = bren::CRenderStateBlock().Apply();
    if (SUCCEEDED(hr))
        hr = CBlurOverlayBlock().Apply();
    if (FAILED(hr))
        return hr;
    const CBlurWindow window = request_->GetTextureWindow();
    bren::CScreenQuad quad;
    quad.SetRect(float(rect.X), float(rect.Y), float(rect.Width), float(rect.Height));
    quad.SetColor(request_->colour);
    quad.SetTexCoords(window.left, window.top, window.right, window.bottom);
    hr = bren::CD3D8::GetInstance().GetDevice()->SetTexture(0, source_->GetTexture()->Get());
    if (FAILED(hr))
        return hr;
    return quad.Draw();
}

HRESULT CBlurEffect::Copy(CScene* scene, CSceneLayer& layer, IDirect3DTexture8* sceneTexture,
                          const D3DVIEWPORT8* rect)
{
    if (request_.empty() || target_.empty())
        return D3D_OK;
    if (!alternates_[1].empty()) {
        target_ = alternates_[counter_];
        counter_ = (counter_ + 1) % 2;
    }
    CCopyBlock copy;
    const HRESULT hr = RenderIntoEffectTarget(*this, copy, scene, layer, sceneTexture, rect);
    // The next frame's overlay reads what this copy filled.
    source_ = target_;
    firstFrame_ = nullptr;
    return hr;
}

} // namespace thv
