/*
 * Makes a glow from the bright parts of a picture and adds it to the scene. Filter draws the
 * source minus a grey into target A, then blurs it back and forth between A and B; Composite later
 * adds A through the caller's quad. The two share glows_, by which a dark picture skips both the
 * blur and the final draw. Both need the targets, so HasTargets has to be true before either is
 * called. One process-wide filter sits in a holder, which is replaced by CreateBloomFilter and
 * emptied by ReleaseBloomFilter.
 */
#include "game/ui/effects/bloom_filter.h"

#include <cstdint>

#include "framework/core/log.h"
#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/render_scope.h"
#include "framework/gfx/render_target.h"
#include "framework/gfx/screen_quad.h"
#include "game/app/game_state.h"
#include "game/ui/effects/screen_effect_blocks.h"

namespace thv {

namespace {

constexpr UINT kBloomSize = 128;
// The bright pass subtracts this grey; the blur taps are weighted by the other (four of them
// keep about 0.988 of the brightness).
constexpr D3DCOLOR kThreshold = 0xFF454545u;
constexpr D3DCOLOR kTapWeight = 0xFF3F3F3Fu;

IDirect3DDevice8* Device() { return bren::CD3D8::GetInstance().GetDevice(); }

// An invalid target is released here, so the constructor needs only empty() to learn of a failure.
bren::ref_object<bren::CRenderTargetTexture> MakeBloomTarget()
{
    bren::ref_object<bren::CRenderTargetTexture> target(
        new bren::CRenderTargetTexture(kBloomSize, kBloomSize, D3DFMT_X8R8G8B8, D3DFORMAT(0)));
    if (!target->IsValid())
        target.release();
    return target;
}

// Whether any pixel of the target has colour; a target that cannot be read counts as lit.
bool HoldsLight(bren::CRenderTargetTexture& target)
{
    IDirect3DTexture8* texture = target.GetTexture()->Get();
    D3DSURFACE_DESC desc{};
    D3DLOCKED_RECT locked{};
    if (FAILED(texture->GetLevelDesc(0, &desc)) || FAILED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY)))
        return true;
    bool lit = false;
    for (UINT y = 0; y < desc.Height && !lit; ++y) {
        // Rows are Pitch bytes apart, which may be more than four times the width.
        const auto* row = static_cast<const std::uint8_t*>(locked.pBits) + std::size_t(y) * std::size_t(locked.Pitch);
        // Four bytes a pixel; the fourth is the X of X8R8G8B8, carries no colour and is left out
        // of the test.
        for (UINT x = 0; x < desc.Width && !lit; ++x)
            lit = (row[4 * x] | row[4 * x + 1] | row[4 * x + 2]) != 0;
    }
    texture->UnlockRect(0);
    return lit;
}

} // namespace

CBloomFilter::CBloomFilter(bool enable)
{
    if (!enable || !CGameState::GetInstance().bloom)
        return;
    try {
        targetA_ = MakeBloomTarget();
        targetB_ = MakeBloomTarget();
        // The blur ping-pongs between the two: one alone is no filter.
        if (targetA_.empty() || targetB_.empty()) {
            targetA_.release();
            targetB_.release();
            return;
        }
        D3DSURFACE_DESC desc{};
        if (FAILED(targetA_->GetTexture()->GetLevelDesc(0, &desc)))
            return;
        BuildKernel(float(desc.Width), float(desc.Height));
    } catch (...) {
        bren::LogCaughtException();
        targetA_.release();
        targetB_.release();
        kernel_.clear();
    }
}

CBloomFilter::~CBloomFilter() = default;

IDirect3DTexture8* CBloomFilter::GlowTexture() const
{
    return targetA_.empty() ? nullptr : targetA_->GetTexture()->Get();
}

void CBloomFilter::BuildKernel(float w, float h)
{
    // Half a texel in texture coordinates: 0.5 / 128 = 0.00390625 for a 128 wide target.
    const float hu = 0.5f / w, hv = 0.5f / h;
    const float corners[6][4] = {{0, 0, 0, 0}, {w, 0, 1, 0}, {0, h, 0, 1}, {w, 0, 1, 0}, {w, h, 1, 1}, {0, h, 0, 1}};
    const float shifts[4][2] = {{-hu, -hv}, {hu, -hv}, {-hu, hv}, {hu, hv}};
    kernel_.clear();
    // Gives 4 x 6 = 24 vertices, so all four taps go out as eight triangles in one draw. The 0.5
    // taken from x and y lines pixel centres up with texel centres; without it the picture would
    // drift with each pass.
    for (const auto& shift : shifts)
        for (const auto& c : corners)
            kernel_.push_back({c[0] - 0.5f, c[1] - 0.5f, 1.0f, 1.0f, kTapWeight, c[2] + shift[0], c[3] + shift[1]});
}

HRESULT CBloomFilter::Filter(IDirect3DTexture8* source, float uMin, float vMin, float uMax, float vMax)
{
    D3DSURFACE_DESC desc{};
    HRESULT hr = targetA_->GetTexture()->GetLevelDesc(0, &desc);
    if (FAILED(hr))
        return hr;
    bren::CScreenQuad quad;
    quad.SetRect(0.0f, 0.0f, float(desc.Width), float(desc.Height));
    quad.SetTexCoords(uMin, vMin, uMax, vMax);
    // The bright block subtracts this colour from the texture: with 0x45 = 69, a channel of 100
    // leaves 31 and one of 60 leaves 0.
    quad.SetColor(kThreshold);
    const D3DVIEWPORT8 viewport{0, 0, desc.Width, desc.Height, 0.0f, 1.0f};

    // Bright pass: source minus the threshold, clamped at 0, into target A.
    {
        // The inner block ends this scope before HoldsLight locks target A and before the blur
        // samples it. A failure in here is reported but does not stop the filter.
        bren::CRenderTargetScope scope(*targetA_, &viewport);
        if (scope.Succeeded()) {
            HRESULT bright = CBloomBrightBlock().Apply();
            if (SUCCEEDED(bright))
                bright = Device()->SetTexture(0, source);
            if (SUCCEEDED(bright))
                bright = quad.Draw();
            if (FAILED(bright))
                bren::ReportDxError(bright);
        }
    }

    // The blur passes below draw with these additive states, which is how the four taps sum: a
    // white texel gives 63 per tap, 252 in all.
    hr = CBloomAddBlock().Apply();
    if (FAILED(hr))
        return hr;
    // Nothing above the threshold: the passes below would blur black into black, and the glow
    // would add nothing.
    glows_ = HoldsLight(*targetA_);
    // A success all the same: Composite sees glows_ false and draws nothing.
    if (!glows_)
        return hr;
    // Four blur passes, A to B, B to A, A to B, B to A: the result ends in A.
    bren::CRenderTargetTexture* targets[2] = {targetA_.get(), targetB_.get()};
    for (int k = 0; k < 4; ++k) {
        bren::CRenderTargetTexture& from = *targets[k % 2];
        bren::CRenderTargetTexture& to = *targets[(k + 1) % 2];
        bren::CRenderTargetScope scope(to, &viewport);
        if (!scope.Succeeded())
            continue;
        // The taps are added to what the target holds, so it must start black or the previous pass
        // would show through.
        bren::CD3D8::GetInstance().Clear(0xFF000000u, D3DCLEAR_TARGET, 1.0f, 0, 0, nullptr);
        hr = Device()->SetTexture(0, from.GetTexture()->Get());
        if (SUCCEEDED(hr))
            hr = Device()->DrawPrimitiveUP(D3DPT_TRIANGLELIST, UINT(kernel_.size() / 3), kernel_.data(),
                                           sizeof(bren::QuadVertex));
    }
    return hr;
}

HRESULT CBloomFilter::Composite(bren::CScreenQuad& quad)
{
    HRESULT hr = CBloomAddBlock().Apply();
    if (FAILED(hr))
        return hr;
    // Target A is bound even when there is no glow; only the draw is left out.
    hr = Device()->SetTexture(0, targetA_->GetTexture()->Get());
    if (FAILED(hr) || !glows_)
        return hr;
    return quad.Draw();
}

namespace {

bren::ref_object<CBloomFilter>& BloomHolder()
{
    // Starts with a disabled filter, so GetBloomFilter works before CreateBloomFilter is called,
    // and HasTargets then says false.
    static bren::ref_object<CBloomFilter> holder(new CBloomFilter(false));
    return holder;
}

} // namespace

void CreateBloomFilter(bool enable)
{
    auto& holder = BloomHolder();
    // The holder lets go of the old filter first, so that its targets need not exist beside the
    // new ones.
    holder.release();
    holder = bren::ref_object<CBloomFilter>(new CBloomFilter(enable));
}

CBloomFilter& GetBloomFilter() { return *BloomHolder(); }

void ReleaseBloomFilter() { BloomHolder().release(); }

} // namespace thv
