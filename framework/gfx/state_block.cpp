/*
 * Creates, applies and deletes Direct3D 8 state blocks, and rebuilds them around a device reset.
 * Restore first drops the kind's old block, then either lets the device capture its present state
 * or records the calls made by Record, and stores the new handle with SetHandle. That handle
 * belongs to the class, so one instance's Restore serves another's Apply, while the remembered
 * state values stay in the instance that recorded them. The holders from MakeFrameworkStateBlocks
 * pass the device's invalidate and restore events on to Reset and Restore.
 */
#include "framework/gfx/state_block.h"

#include <bit>
#include <utility>

#include "framework/core/log.h"
#include "framework/core/text.h"
#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/d3d_copy.h"

namespace bren {

namespace {

IDirect3DDevice8* Device() { return CD3D8::GetInstance().GetDevice(); }

// SetRenderState takes DWORDs, so a float must travel as its bit pattern: 1.0f goes out as
// 0x3F800000, where a plain cast would send 1.
DWORD FloatBits(float f) { return std::bit_cast<DWORD>(f); }

} // namespace

bool CStateBlock::IsValid()
{
    const DWORD h = *GetHandle();
    return h != 0 && h != 0xFFFFFFFFu;
}

HRESULT CStateBlock::Apply() { return Device()->ApplyStateBlock(*GetHandle()); }

HRESULT CStateBlock::Reset()
{
    if (!IsValid())
        return D3D_OK;
    const HRESULT hr = Device()->DeleteStateBlock(*GetHandle());
    if (FAILED(hr))
        WriteLog("Failed Reset:" + FormatString("%#010x", static_cast<unsigned>(hr)));
    // Forgotten even when the delete failed, so a second Reset returns D3D_OK without handing the
    // device the same handle again.
    SetHandle(0);
    return hr;
}

HRESULT CStateBlock::GetRenderState(D3DRENDERSTATETYPE, DWORD*) { return D3DERR_INVALIDCALL; }

HRESULT CStateBlock::GetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD*) { return D3DERR_INVALIDCALL; }

HRESULT CStateBlock::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    return Device()->SetRenderState(state, value);
}

HRESULT CStateBlock::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    return Device()->SetTextureStageState(stage, type, value);
}

// CreateStateBlock captures whatever the device holds at that moment, so the result depends on
// when this runs. The handle is published only after Record has also succeeded; on failure the
// kind is left with handle 0.
HRESULT CTypedStateBlock::Restore()
{
    try {
        Reset();
        DWORD h = 0;
        HRESULT hr = Device()->CreateStateBlock(type_, &h);
        if (SUCCEEDED(hr)) {
            hr = Record();
            if (SUCCEEDED(hr)) {
                SetHandle(h);
                return hr;
            }
            // The captured block is not kept: delete it rather than leak it on the device.
            Device()->DeleteStateBlock(h);
        }
        Reset();
        return hr;
    } catch (...) {
        ReportCaughtException();
        return E_FAIL;
    }
}

HRESULT CRecordedStateBlock::Restore()
{
    // A recording that cannot be finished is ended and its partial block dropped, so that later
    // state changes reach the device instead of a block nobody keeps.
    bool recording = false;
    // The flag is cleared before the device calls, so abandon ends a recording at most once, and
    // calling it with none open does nothing.
    auto abandon = [&] {
        if (!recording)
            return;
        recording = false;
        IDirect3DDevice8* device = Device();
        DWORD partial = 0;
        if (SUCCEEDED(device->EndStateBlock(&partial)) && partial != 0)
            device->DeleteStateBlock(partial);
    };
    try {
        // The old block goes before BeginStateBlock because Direct3D does not allow a block to be
        // deleted while another is being recorded.
        Reset();
        IDirect3DDevice8* device = Device();
        HRESULT hr = device->BeginStateBlock();
        if (FAILED(hr))
            return hr;
        recording = true;
        hr = Record();
        if (FAILED(hr)) {
            abandon();
            return hr;
        }
        DWORD h = 0;
        // Cleared before EndStateBlock, since that call closes the recording itself; if it throws,
        // the handler must not try to end it a second time.
        recording = false;
        hr = device->EndStateBlock(&h);
        if (FAILED(hr))
            return hr;
        SetHandle(h);
        return hr;
    } catch (...) {
        ReportCaughtException();
        // Cleaning up reaches for the device again and may throw too; swallowing that keeps the
        // promise that a caught exception ends as E_FAIL.
        try {
            abandon();
        } catch (...) {
        }
        return E_FAIL;
    }
}

// Answers from this instance's map, not from the device. A fresh instance on the stack finds
// nothing here, although its Apply works through the shared handle.
HRESULT CRecordedStateBlock::GetRenderState(D3DRENDERSTATETYPE state, DWORD* out)
{
    const auto it = renderStates_.find(state);
    if (it == renderStates_.end()) {
        *out = 0xFFFFFFFFu;
        return D3DERR_NOTFOUND;
    }
    *out = it->second;
    return D3D_OK;
}

HRESULT CRecordedStateBlock::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* out)
{
    // Stages run from 0 to 7; at() throws std::out_of_range for a higher one. Inside Record that
    // exception ends in Restore's handler.
    const auto& map = stageStates_.at(stage);
    const auto it = map.find(type);
    if (it == map.end()) {
        *out = 0xFFFFFFFFu;
        return D3DERR_NOTFOUND;
    }
    *out = it->second;
    return D3D_OK;
}

HRESULT CRecordedStateBlock::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    renderStates_[state] = value;
    return CStateBlock::SetRenderState(state, value);
}

HRESULT CRecordedStateBlock::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    stageStates_.at(stage)[type] = value;
    return CStateBlock::SetTextureStageState(stage, type, value);
}

HRESULT CGeometryStateBlock::Record()
{
    DeviceBuilder* builder = CD3D8::GetInstance().builder.get();
    // With reference 0 and NOTEQUAL, a pixel of alpha 0 is dropped and one of alpha 1 is still
    // drawn.
    const std::pair<D3DRENDERSTATETYPE, DWORD> states[] = {
        {D3DRS_ALPHATESTENABLE, TRUE}, {D3DRS_ALPHAREF, 0}, {D3DRS_ALPHAFUNC, D3DCMP_NOTEQUAL}};
    for (const auto& [s, v] : states)
        if (HRESULT hr = SetRenderState(s, v); FAILED(hr))
            return hr;
    const std::pair<D3DTEXTURESTAGESTATETYPE, DWORD> stage[] = {
        {D3DTSS_MAGFILTER, builder ? DWORD(builder->GetMagFilter()) : DWORD(D3DTEXF_NONE)},
        {D3DTSS_MINFILTER, builder ? DWORD(builder->GetMinFilter()) : DWORD(D3DTEXF_NONE)},
        {D3DTSS_MIPFILTER, builder ? DWORD(builder->GetMipFilter()) : DWORD(D3DTEXF_NONE)}};
    for (const auto& [t, v] : stage)
        if (HRESULT hr = SetTextureStageState(0, t, v); FAILED(hr))
            return hr;
    // Direct3D 8 takes a vertex format code in place of a shader handle: 0x002 | 0x040 | 0x100 =
    // 0x142.
    return Device()->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
}

HRESULT CRenderStateBlock::Record()
{
    const std::pair<D3DRENDERSTATETYPE, DWORD> states[] = {
        {D3DRS_ZENABLE, FALSE},         {D3DRS_ZWRITEENABLE, FALSE}, {D3DRS_ALPHATESTENABLE, TRUE},
        {D3DRS_CULLMODE, D3DCULL_NONE}, {D3DRS_ALPHAREF, 0},         {D3DRS_ALPHAFUNC, D3DCMP_NOTEQUAL},
        {D3DRS_FOGENABLE, FALSE},       {D3DRS_LIGHTING, FALSE}};
    for (const auto& [s, v] : states)
        if (HRESULT hr = SetRenderState(s, v); FAILED(hr))
            return hr;
    const std::pair<D3DTEXTURESTAGESTATETYPE, DWORD> stage[] = {
        {D3DTSS_MAGFILTER, FitTextureFilter(D3DTSS_MAGFILTER, D3DTEXF_LINEAR, nullptr)},
        {D3DTSS_MINFILTER, FitTextureFilter(D3DTSS_MINFILTER, D3DTEXF_LINEAR, nullptr)},
        {D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP},
        {D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP}};
    for (const auto& [t, v] : stage)
        if (HRESULT hr = SetTextureStageState(0, t, v); FAILED(hr))
            return hr;
    // XYZRHW marks vertices already in screen space, so no matrices apply. The code is 0x004 |
    // 0x040 | 0x100 = 0x144, equal to kSpriteFvf; SpriteVertex must keep this layout.
    return Device()->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
}

// Built with the FogParams defaults on first use. Writing through the reference does not record
// the block again, and a later SetFog with those same values sees no difference and returns early.
FogParams& CFogStateBlock::GetFog()
{
    static FogParams params;
    return params;
}

HRESULT CFogStateBlock::Record()
{
    const FogParams& p = GetFog();
    IDirect3DDevice8* device = Device();
    // Only the low byte of enable counts: 0x101 turns fog on, 0x100 leaves it off.
    const std::pair<D3DRENDERSTATETYPE, DWORD> states[] = {
        {D3DRS_FOGENABLE, p.enable & 0xFFu},      {D3DRS_FOGCOLOR, p.colour},
        {D3DRS_FOGTABLEMODE, D3DFOG_NONE},        {D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR},
        {D3DRS_RANGEFOGENABLE, FALSE},            {D3DRS_FOGSTART, FloatBits(p.start)},
        {D3DRS_FOGEND, FloatBits(p.end)}};
    for (const auto& [s, v] : states)
        if (HRESULT hr = device->SetRenderState(s, v); FAILED(hr)) {
            ReportDxError(hr);
            return hr;
        }
    return D3D_OK;
}

void CFogStateBlock::SetFog(const FogParams& params)
{
    FogParams& shared = GetFog();
    if (params.enable == shared.enable && params.colour == shared.colour && params.start == shared.start &&
        params.end == shared.end)
        return;
    // Stored before Restore because Record reads the shared settings. Recording only rebuilds the
    // block; the new fog reaches the device's live state with the next Apply.
    shared = params;
    Restore();
}

CStateBlockResource::~CStateBlockResource()
{
    try {
        if (!CD3D8::GetInstance().device.empty() && block_->IsValid())
            block_->Reset();
    } catch (...) {
    }
    // Covers the paths where Reset was skipped or threw, so the class-wide handle does not outlive
    // its device.
    block_->SetHandle(0);
}

std::vector<ref_object<CD3DResource>> MakeFrameworkStateBlocks()
{
    const std::pair<ref_object<CStateBlock>, std::uint32_t> blocks[] = {
        {ref_object<CStateBlock>(new CInitialStateBlock), 0},  {ref_object<CStateBlock>(new CPixelStateBlock), 0},
        {ref_object<CStateBlock>(new CVertexStateBlock), 0},   {ref_object<CStateBlock>(new CGeometryStateBlock), 1},
        {ref_object<CStateBlock>(new CRenderStateBlock), 1},   {ref_object<CStateBlock>(new CFogStateBlock), 1}};
    std::vector<ref_object<CD3DResource>> holders;
    for (const auto& [block, key] : blocks)
        holders.push_back(ref_object<CD3DResource>(new CStateBlockResource(block, key)));
    return holders;
}

// A temporary is enough because the handle is class-wide, but the registered initial block must
// have been restored first.
HRESULT RestoreInitialState() { return CInitialStateBlock().Apply(); }

} // namespace bren
