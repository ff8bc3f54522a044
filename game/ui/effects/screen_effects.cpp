/*
 * Makes the off-screen targets, fills them and draws the scene target to the screen. With a scene
 * target, RenderScene has a drawer fill it, RenderIntoEffectTarget can copy it into a small square
 * target, and DrawToScreen puts it on the screen. Without a scene texture, the effect target is
 * filled by drawing the scene again through its layer. Sizes and the support answer are worked out
 * on demand and shared through one static set, which has to be forgotten when the device changes.
 */
#include "game/ui/effects/screen_effects.h"

#include <optional>

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/dynamic_buffer.h"
#include "framework/gfx/render_scope.h"
#include "framework/gfx/render_target.h"
#include "framework/gfx/screen_quad.h"
#include "framework/gfx/sprite.h"
#include "framework/gfx/state_block.h"
#include "game/app/game_state.h"
#include "game/ui/effects/screen_effect_blocks.h"

namespace thv {

namespace {

// Shared by the size getters, the support check and the CScreenEffects constructor; an empty
// optional is still to be worked out.
struct SceneTargetChecks {
    std::optional<UINT> width, height;
    std::optional<bool> supported;
};

SceneTargetChecks& Checks()
{
    static SceneTargetChecks checks;
    return checks;
}

// Doubles from 1 until the value is reached: 640 gives 1024, 480 gives 512, an exact power stays
// as it is and 0 gives 1. Holds for values up to 2^31.
UINT PowerOfTwoAtLeast(UINT value)
{
    UINT n = 1;
    while (n < value)
        n *= 2;
    return n;
}

const D3DPRESENT_PARAMETERS& PresentParameters() { return bren::CD3D8::GetInstance().builder->presentParameters; }

// A target that cannot be used is dropped: a texture the device refused must not count as a
// target, or its first use throws.
bren::ref_object<bren::CRenderTargetTexture> MakeTarget(UINT width, UINT height, D3DFORMAT colour, D3DFORMAT depth)
{
    bren::ref_object<bren::CRenderTargetTexture> target(new bren::CRenderTargetTexture(width, height, colour, depth));
    if (!target->IsValid())
        target.release();
    return target;
}

bool BloomOn() { return CGameState::GetInstance().bloom; }

} // namespace

UINT GetSceneTargetWidth()
{
    // A reference to the shared slot, so the assignment below is what makes later calls skip the
    // work.
    auto& w = Checks().width;
    if (!w)
        w = PowerOfTwoAtLeast(bren::CD3D8::GetInstance().GetBackBufferWidth());
    return *w;
}

UINT GetSceneTargetHeight()
{
    auto& h = Checks().height;
    if (!h)
        h = PowerOfTwoAtLeast(bren::CD3D8::GetInstance().GetBackBufferHeight());
    return *h;
}

// A 640-pixel back buffer in a 1024-pixel target gives 0.625; texture beyond that u holds no
// picture.
float GetSceneUExtent()
{
    return float(bren::CD3D8::GetInstance().GetBackBufferWidth()) / float(GetSceneTargetWidth());
}

// The same ratio downwards: 480 in 512 gives 0.9375.
float GetSceneVExtent()
{
    return float(bren::CD3D8::GetInstance().GetBackBufferHeight()) / float(GetSceneTargetHeight());
}

bool IsSceneTargetSupported()
{
    auto& supported = Checks().supported;
    if (supported)
        return *supported;
    // The false is stored, so turning Bloom on afterwards has no effect here until
    // ForgetSceneTargetChecks runs.
    if (!BloomOn())
        return *(supported = false);
    try {
        const D3DPRESENT_PARAMETERS& p = PresentParameters();
        // Only the emptiness of the probe target is kept; the target itself goes at the end of the
        // statement.
        supported = !MakeTarget(GetSceneTargetWidth(), GetSceneTargetHeight(), p.BackBufferFormat,
                                p.AutoDepthStencilFormat)
                         .empty();
    } catch (...) {
        bren::LogCaughtException();
        supported = false;
    }
    return *supported;
}

void ForgetSceneTargetChecks() { Checks() = SceneTargetChecks{}; }

// ---------------------------------------------------------------- the scene target

CScreenEffects::CScreenEffects(bool enable)
{
    // Leaves the target empty and the shared answer untouched, so a disabled object does not
    // decide whether the device supports one.
    if (!enable || !BloomOn())
        return;
    auto& supported = Checks().supported;
    bool checkWithThis = false;
    try {
        // Not checked yet and the check's target would be this very one: make it once, as both.
        checkWithThis = !supported && PresentParameters().BackBufferFormat == D3DFMT_X8R8G8B8;
        // With an X8R8G8B8 back buffer and no answer yet, the first test is true and the probe is
        // skipped, so one texture is made. With an R5G6B5 back buffer, IsSceneTargetSupported
        // first makes its probe in that format, and only then is the real target made.
        if (checkWithThis || IsSceneTargetSupported())
            target_ = MakeTarget(GetSceneTargetWidth(), GetSceneTargetHeight(), D3DFMT_X8R8G8B8,
                                 PresentParameters().AutoDepthStencilFormat);
        if (checkWithThis)
            supported = !target_.empty();
    } catch (...) {
        bren::LogCaughtException();
        target_.release();
        // The shared answer is overwritten only if this target doubled as the check; otherwise an
        // earlier answer stands.
        if (checkWithThis)
            supported = false;
    }
}

CScreenEffects::~CScreenEffects() = default;

IDirect3DTexture8* CScreenEffects::GetTexture() const
{
    return target_.empty() ? nullptr : target_->GetTexture()->Get();
}

bren::CRenderTargetTexture& CScreenEffects::GetTarget() const { return *target_; }

HRESULT CScreenEffects::RenderScene(CSceneDrawer& drawer)
{
    // Throws when there is no target, so callers ask HasTarget first.
    bren::CRenderTargetTexture& target = GetTarget();
    D3DSURFACE_DESC desc{};
    // The drawer chooses its viewport from the texture's real size, so the description has to come
    // before GetViewport.
    HRESULT hr = target.GetTexture()->GetLevelDesc(0, &desc);
    if (FAILED(hr))
        return hr;
    D3DVIEWPORT8 viewport{};
    hr = drawer.GetViewport(desc, &viewport);
    if (FAILED(hr))
        return hr;
    // The scope lasts until the return, so the drawer's whole output falls inside it.
    bren::CRenderTargetScope scope(target, &viewport);
    if (scope.Succeeded())
        drawer.Draw(viewport);
    return hr;
}

HRESULT CScreenEffects::DrawToScreen(bren::CScreenQuad& quad)
{
    HRESULT hr = CCopyBlock().Apply();
    if (FAILED(hr))
        return hr;
    hr = bren::CD3D8::GetInstance().GetDevice()->SetTexture(0, GetTexture());
    if (FAILED(hr))
        return hr;
    return quad.Draw();
}

namespace {

bren::ref_object<CScreenEffects>& ScreenEffectsHolder()
{
    // Starting with a disabled object lets GetScreenEffects be called before CreateScreenEffects;
    // HasTarget is then simply false.
    static bren::ref_object<CScreenEffects> holder(new CScreenEffects(false));
    return holder;
}

} // namespace

void CreateScreenEffects(bool enable)
{
    auto& holder = ScreenEffectsHolder();
    // Lets go of the old object before the new one is built, so the holder does not keep two
    // full-size targets alive at once.
    holder.release();
    holder = bren::ref_object<CScreenEffects>(new CScreenEffects(enable));
}

// The reference is good only until the next CreateScreenEffects or ReleaseScreenEffects; fetch it
// again and do not store it.
CScreenEffects& GetScreenEffects() { return *ScreenEffectsHolder(); }

void ReleaseScreenEffects() { ScreenEffectsHolder().release(); }

// ---------------------------------------------------------------- effect targets

CEffectTarget::CEffectTarget(bool enable, UINT size)
{
    if (!enable)
        return;
    // A refused target or an exception leaves the object without a target and does not fail the
    // construction, so users must ask HasTarget.
    try {
        const D3DPRESENT_PARAMETERS& p = PresentParameters();
        target_ = MakeTarget(size, size, p.BackBufferFormat, BloomOn() ? D3DFORMAT(0) : p.AutoDepthStencilFormat);
    } catch (...) {
        bren::LogCaughtException();
        target_.release();
    }
}

CEffectTarget::~CEffectTarget() = default;

// Unlike the CEffectTarget constructor, this catches nothing: an exception raised on the way
// reaches the caller.
bren::ref_object<bren::CRenderTargetTexture> MakeSquareEffectTarget(UINT size, bool depth)
{
    const D3DPRESENT_PARAMETERS& p = PresentParameters();
    return MakeTarget(size, size, p.BackBufferFormat, depth ? p.AutoDepthStencilFormat : D3DFORMAT(0));
}

bren::CRenderTargetTexture& CEffectTarget::GetTarget() const { return *target_; }

namespace {

HRESULT CopySceneTexture(float w, float h, bren::CStateBlock& block, IDirect3DTexture8* sceneTexture,
                         const D3DVIEWPORT8* rect)
{
    bren::CScreenQuad quad;
    quad.SetRect(0.0f, 0.0f, w, h);
    quad.SetColor(0xFFFFFFFFu);
    if (rect) {
        // Back-buffer pixels are mapped through the power-of-two size of the scene target.
        const float sw = float(GetSceneTargetWidth()), sh = float(GetSceneTargetHeight());
        // For a 1024 x 512 target, a rectangle at (320, 240) of 160 x 120 pixels gives u from
        // 0.3125 to 0.46875 and v from 0.46875 to 0.703125.
        quad.SetTexCoords(float(rect->X) / sw, float(rect->Y) / sh, float(rect->X + rect->Width) / sw,
                          float(rect->Y + rect->Height) / sh);
    } else {
        // Ends at the extents and not at 1, or the unused right and bottom margins would be
        // squeezed into the copy.
        quad.SetTexCoords(0.0f, 0.0f, GetSceneUExtent(), GetSceneVExtent());
    }
    // The general render states go first so that the pass's own block can override them.
    HRESULT hr = bren::CRenderStateBlock().Apply();
    if (SUCCEEDED(hr))
        hr = block.Apply();
    // Bound after the block, because a block may carry a texture setting of its own, as the Smash
    // flash's does, and would replace this one.
    if (SUCCEEDED(hr))
        hr = bren::CD3D8::GetInstance().GetDevice()->SetTexture(0, sceneTexture);
    if (SUCCEEDED(hr))
        hr = quad.Draw();
    return hr;
}

// Whether the target draws with a depth buffer of its own.
bool HasDepth(const bren::CRenderTargetTexture& target)
{
    // A failed description counts as no depth buffer, which merely leaves the depth flag out of
    // the clear.
    D3DXRTS_DESC desc{};
    return SUCCEEDED(target.GetRenderToSurface()->Get()->GetDesc(&desc)) && desc.DepthStencil;
}

void RedrawScene(bren::CRenderTargetTexture& target, UINT w, UINT h, CScene* scene, CSceneLayer& layer)
{
    bren::CD3D8& d3d = bren::CD3D8::GetInstance();
    // A target without depth (Bloom on, yet no scene target) would refuse the whole clear.
    d3d.Clear(layer.GetClearColour(scene), D3DCLEAR_TARGET | (HasDepth(target) ? D3DCLEAR_ZBUFFER : 0), 1.0f, 0, 0,
              nullptr);
    bren::RewindDynamicBuffers();
    // The layer's 2D drawing in the 640 x 480 virtual screen fills the target.
    bren::CScreenScaleScope scale(float(w) / 640.0f, float(h) / 480.0f, 0.0f, 0.0f);
    // The order is the stacking order: the scene, then the derived layer's extras, then the blur
    // overlay on top of both.
    layer.DrawScene(scene);
    layer.DrawExtra(scene);
    layer.DrawBlurOverlay(D3DVIEWPORT8{0, 0, w, h, 0.0f, 1.0f});
}

} // namespace

HRESULT RenderIntoEffectTarget(CEffectTarget& effect, bren::CStateBlock& block, CScene* scene, CSceneLayer& layer,
                               IDirect3DTexture8* sceneTexture, const D3DVIEWPORT8* rect)
{
    // Throws for an effect without a target, so the caller checks HasTarget beforehand.
    bren::CRenderTargetTexture& target = effect.GetTarget();
    D3DSURFACE_DESC desc{};
    const HRESULT hr = target.GetTexture()->GetLevelDesc(0, &desc);
    if (FAILED(hr))
        return hr;
    const D3DVIEWPORT8 viewport{0, 0, desc.Width, desc.Height, 0.0f, 1.0f};
    bren::CRenderTargetScope scope(target, &viewport);
    if (!scope.Succeeded())
        return hr;
    // The texture alone picks the path: the copy ignores scene and layer, and the redraw ignores
    // block and rect.
    if (sceneTexture)
        return CopySceneTexture(float(desc.Width), float(desc.Height), block, sceneTexture, rect);
    RedrawScene(target, desc.Width, desc.Height, scene, layer);
    return hr;
}

} // namespace thv
