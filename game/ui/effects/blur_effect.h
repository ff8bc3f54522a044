#pragma once
// The Blur trail: while a blur request is alive, each frame the last captured frame is laid over
// the new one, enlarged about the request's centre and partly transparent, and the result is
// captured again, so earlier frames fade out in a widening streak.
#include <cstdint>

#include "game/ui/effects/screen_effects.h"
#include "game/world/blur_request.h"

namespace thv {

class CBlurEffect : public CEffectTarget {
public:
    // With enable, a 128 x 128 target; with Bloom off a second one with depth, used in turn.
    explicit CBlurEffect(bool enable);
    ~CBlurEffect() override;

    // The request the overlay follows (empty: idle).
    void SetRequest(const BlurRequestRef& request) { request_ = request; }
    const BlurRequestRef& GetRequest() const { return request_; }
    // Draws the previous frame's capture over the current target, in rect (pixels).
    HRESULT Overlay(const D3DVIEWPORT8& rect);
    // Captures the new frame.
    HRESULT Copy(CScene* scene, CSceneLayer& layer, IDirect3DTexture8* sceneTexture, const D3DVIEWPORT8* rect);

    std::int32_t GetCounter() const { return counter_; }
    // The target the overlay reads: the one the last copy filled.
    bren::CRenderTargetTexture* GetSource() const { return source_.get(); }

private:
    std::int32_t counter_ = 0;
    bren::ref_object<bren::CRenderTargetTexture> alternates_[2];
    // With Bloom off the copy draws the scene again, overlay included, into the other target;
    // the overlay keeps reading the previous frame's target so it never samples what it draws.
    bren::ref_object<bren::CRenderTargetTexture> source_;
    BlurRequestRef request_;
    // The request whose first frame this is, until its copy.
    const CBlurRequest* firstFrame_ = nullptr;
};

} // namespace thv
