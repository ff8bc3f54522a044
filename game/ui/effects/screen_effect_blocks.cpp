/*
 * Describes the device states of the Bloom, Blur and Smash effects as lists and records them. Each
 * block class supplies its list through States, and Record checks the device, sets the list, runs
 * RecordExtra and asks Direct3D whether the result can be drawn. The outcome is kept in the flag
 * behind Validated, which IsValid requires beside the base class's own test. Some blocks set only
 * part of what they need and build on another applied before them.
 */
#include "game/ui/effects/screen_effect_blocks.h"

#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/d3d_copy.h"

namespace thv {

namespace {

// The leading flag tells Record which call to make: false for a render state, whose stage is
// ignored, true for a texture stage state.
EffectBlockState Rs(D3DRENDERSTATETYPE state, DWORD value) { return {false, 0, DWORD(state), value}; }
EffectBlockState Ts(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) { return {true, stage, DWORD(type), value}; }

// Blending as given, stage 0 colour op, alpha modulated: the shape of the Bloom and Blur blocks.
std::vector<EffectBlockState> BlendBlock(BOOL blend, DWORD source, DWORD destination, DWORD colourOp)
{
    return {Rs(D3DRS_ALPHABLENDENABLE, DWORD(blend)), Rs(D3DRS_SRCBLEND, source), Rs(D3DRS_DESTBLEND, destination),
            Ts(0, D3DTSS_COLOROP, colourOp), Ts(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE)};
}

} // namespace

// Forget is called class by class, so a new block class needs its own line here.
void ForgetScreenEffectBlocks()
{
    CBloomBrightBlock::Forget();
    CBloomAddBlock::Forget();
    CBloomCopyBlock::Forget();
    CCopyBlock::Forget();
    CBlurOverlayBlock::Forget();
    CSmashBaseBlock::Forget();
    CSmashShardBlock::Forget();
    CSmashLightBlock::Forget();
    CSmashRayBlock::Forget();
    CSmashFlashBlock::Forget();
}

bool CScreenEffectBlock::IsValid() { return Validated() && CRecordedStateBlock::IsValid(); }

// The handle is cleared even when the base fails, so the old one is not used again; the base's
// result is still returned.
HRESULT CScreenEffectBlock::Reset()
{
    const HRESULT hr = CRecordedStateBlock::Reset();
    SetHandle(0);
    return hr;
}

HRESULT CScreenEffectBlock::Record()
{
    bool& validated = Validated();
    // Cleared first, so that a failure at any later step leaves the block invalid.
    validated = false;
    HRESULT hr = CheckDevice();
    if (SUCCEEDED(hr))
        for (const EffectBlockState& s : States()) {
            hr = s.stageState ? SetTextureStageState(s.stage, D3DTEXTURESTAGESTATETYPE(s.type), s.value)
                              : SetRenderState(D3DRENDERSTATETYPE(s.type), s.value);
            if (FAILED(hr))
                break;
        }
    if (SUCCEEDED(hr))
        hr = RecordExtra();
    if (SUCCEEDED(hr)) {
        DWORD passes = 0;
        // Has to follow all the settings, since ValidateDevice judges the states in force at the
        // moment of the call. Only its result decides, not the number of passes.
        hr = bren::CD3D8::GetInstance().GetDevice()->ValidateDevice(&passes);
    }
    validated = SUCCEEDED(hr);
    if (!validated)
        bren::ReportDxError(hr);
    return hr;
}

std::vector<EffectBlockState> CBloomBrightBlock::States() const
{
    // Subtracts in the texture stage with blending off, so the difference replaces what the target
    // held.
    return BlendBlock(FALSE, D3DBLEND_ONE, D3DBLEND_ZERO, D3DTOP_SUBTRACT);
}

std::vector<EffectBlockState> CBloomAddBlock::States() const
{
    // Source and destination both count in full and the sum stops at white: 200 over 100 gives
    // 255.
    return BlendBlock(TRUE, D3DBLEND_ONE, D3DBLEND_ONE, D3DTOP_MODULATE);
}

std::vector<EffectBlockState> CBloomCopyBlock::States() const
{
    return BlendBlock(FALSE, D3DBLEND_ONE, D3DBLEND_ZERO, D3DTOP_MODULATE);
}

std::vector<EffectBlockState> CCopyBlock::States() const
{
    return BlendBlock(FALSE, D3DBLEND_ONE, D3DBLEND_ZERO, D3DTOP_MODULATE);
}

std::vector<EffectBlockState> CBlurOverlayBlock::States() const
{
    // The source's alpha sets the mix: with 128, about half of the drawn picture and half of what
    // lies beneath.
    return BlendBlock(TRUE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTOP_MODULATE);
}

std::vector<EffectBlockState> CSmashBaseBlock::States() const
{
    // Turns blending on for the shard and ray blocks, which set only the factors and so need this
    // one applied first. Without culling, a turned piece shows from behind too.
    return {Rs(D3DRS_ALPHABLENDENABLE, TRUE), Rs(D3DRS_CULLMODE, D3DCULL_NONE), Rs(D3DRS_FOGENABLE, FALSE),
            Rs(D3DRS_LIGHTING, FALSE)};
}

std::vector<EffectBlockState> CSmashShardBlock::States() const
{
    // Depth is tested and written, so nearer pieces hide farther ones. Clamping keeps filtering at
    // a border from picking up the opposite edge.
    return {Rs(D3DRS_ZENABLE, TRUE),
            Rs(D3DRS_ZWRITEENABLE, TRUE),
            Rs(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA),
            Rs(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA),
            Ts(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP),
            Ts(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP)};
}

std::vector<EffectBlockState> CSmashLightBlock::States() const
{
    // The filters are the display settings' at the time of recording.
    bren::DeviceBuilder* builder = bren::CD3D8::GetInstance().builder.get();
    // Without a builder the filters fall back to none. A later change of the settings shows only
    // once the block is recorded again.
    const DWORD mag = builder ? DWORD(builder->GetMagFilter()) : DWORD(D3DTEXF_NONE);
    const DWORD min = builder ? DWORD(builder->GetMinFilter()) : DWORD(D3DTEXF_NONE);
    // Stage 1 takes its coordinates from the vertex position in camera space, so the vertices need
    // no second set, and adds its texture to the result of stage 0.
    return {Ts(1, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP),
            Ts(1, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP),
            Ts(1, D3DTSS_MAGFILTER, mag),
            Ts(1, D3DTSS_MINFILTER, min),
            Ts(1, D3DTSS_MIPFILTER, D3DTEXF_NONE),
            Ts(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION),
            Ts(1, D3DTSS_ALPHAOP, D3DTOP_ADD),
            Ts(1, D3DTSS_COLOROP, D3DTOP_ADD)};
}

HRESULT CSmashLightBlock::CheckDevice()
{
    const D3DCAPS8& caps = bren::CD3D8::GetInstance().caps;
    // The block uses stage 1 beside stage 0. On a device with fewer than two stages or textures,
    // Record stops before setting anything and the block stays invalid.
    if (caps.MaxTextureBlendStages < 2 || caps.MaxSimultaneousTextures < 2)
        return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

std::vector<EffectBlockState> CSmashRayBlock::States() const
{
    // Without depth test or writes the rays appear over everything drawn before, and their light
    // adds up where they overlap.
    return {Rs(D3DRS_ZENABLE, FALSE), Rs(D3DRS_ZWRITEENABLE, FALSE), Rs(D3DRS_SRCBLEND, D3DBLEND_ONE),
            Rs(D3DRS_DESTBLEND, D3DBLEND_ONE)};
}

std::vector<EffectBlockState> CSmashFlashBlock::States() const
{
    // Enables blending itself, so it does not depend on the base block.
    return {Rs(D3DRS_ALPHABLENDENABLE, TRUE), Rs(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA),
            Rs(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA)};
}

// A bound texture is neither a render state nor a stage state, so it cannot stand in the States
// list and is cleared here.
HRESULT CSmashFlashBlock::RecordExtra() { return bren::CD3D8::GetInstance().GetDevice()->SetTexture(0, nullptr); }

} // namespace thv
