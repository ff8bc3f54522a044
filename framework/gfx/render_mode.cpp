/*
 * Turns a mode index into device blending state through a table of six state blocks. Each block's
 * Record stores two blend factors and the enable flag, and SetRenderMode applies the block found
 * at the index. InitRenderModes must fill the table first; until then SetRenderMode logs and
 * rejects each index except the hidden one.
 */
#include "framework/gfx/render_mode.h"

#include <string>

#include "framework/core/log.h"
#include "framework/gfx/d3d8_device.h"

namespace bren {

namespace {

// The first failing call ends the recording and its result is returned.
HRESULT RecordBlend(CStateBlock& block, DWORD source, DWORD destination, BOOL enable)
{
    if (HRESULT hr = block.SetRenderState(D3DRS_SRCBLEND, source); FAILED(hr))
        return hr;
    if (HRESULT hr = block.SetRenderState(D3DRS_DESTBLEND, destination); FAILED(hr))
        return hr;
    return block.SetRenderState(D3DRS_ALPHABLENDENABLE, DWORD(enable));
}

} // namespace

HRESULT COpaqueModeBlock::Record() { return RecordBlend(*this, D3DBLEND_ONE, D3DBLEND_ZERO, FALSE); }
// Gives source * alpha + target * (1 - alpha): at alpha 0.25, a quarter of the source over three
// quarters of the target.
HRESULT CAlphaModeBlock::Record() { return RecordBlend(*this, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, TRUE); }
HRESULT CMultiplyModeBlock::Record() { return RecordBlend(*this, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, TRUE); }
HRESULT CAddModeBlock::Record() { return RecordBlend(*this, D3DBLEND_ONE, D3DBLEND_ONE, TRUE); }
HRESULT CInvMultiplyModeBlock::Record() { return RecordBlend(*this, D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, TRUE); }
// Gives source * (1 - target), so a white source inverts what is on screen and a black one turns
// it black.
HRESULT CInvertModeBlock::Record() { return RecordBlend(*this, D3DBLEND_INVDESTCOLOR, D3DBLEND_ZERO, TRUE); }

std::vector<ref_object<CStateBlock>>& RenderModeTable()
{
    static std::vector<ref_object<CStateBlock>> table;
    return table;
}

HRESULT SetRenderMode(int index)
{
    if (index == kHiddenRenderMode)
        return D3D_OK;
    auto& table = RenderModeTable();
    if (index < 0 || index >= kRenderModeCount || std::size_t(index) >= table.size()) {
        WriteLog("Unknown RenderMode:" + std::to_string(index));
        return D3DERR_INVALIDCALL;
    }
    return table[std::size_t(index)]->Apply();
}

void InitRenderModes()
{
    auto& table = RenderModeTable();
    // Starting from six null entries means a repeated call replaces the old blocks.
    table.assign(kRenderModeCount, ref_object<CStateBlock>());
    table[0] = ref_object<CStateBlock>(new COpaqueModeBlock);
    table[1] = ref_object<CStateBlock>(new CAlphaModeBlock);
    table[2] = ref_object<CStateBlock>(new CMultiplyModeBlock);
    table[3] = ref_object<CStateBlock>(new CAddModeBlock);
    table[4] = ref_object<CStateBlock>(new CInvMultiplyModeBlock);
    table[5] = ref_object<CStateBlock>(new CInvertModeBlock);
    for (const auto& block : table)
        CD3D8::GetInstance().RegisterManagedObject(ref_object<CD3DResource>(new CStateBlockResource(block)));
}

} // namespace bren
