/*
 * Asks Direct3D 8 which modes and formats it accepts and keeps the answers as combos. The
 * constructor makes four combos for each adapter it can identify and has Fill load each one. There
 * a mode's format picks the back buffer formats to try, accepted pairs key the multisample and
 * depth lists, and the display format alone keys the texture lists. Fill sorts the modes last, and
 * from then on the getters only read. The runtime is queried only during construction, so later
 * changes to the display setup do not show up here.
 */
#include "framework/gfx/d3d_enumeration.h"

#include <algorithm>

#include "framework/core/log.h"
#include "framework/core/text.h"
#include "framework/gfx/d3d_copy.h"

namespace bren {

namespace {

// Only the order of these values matters, not their size. An unlisted format gets -1 and so sorts
// ahead of the four listed ones.
std::int64_t Rank(D3DFORMAT f)
{
    switch (f) {
    case D3DFMT_X8R8G8B8: return 1000000;
    case D3DFMT_A8R8G8B8: return 2000000;
    case D3DFMT_R5G6B5: return 10000000;
    case D3DFMT_X1R5G5B5: return 20000000;
    default: return -1;
    }
}

// Accepted formats keep this order in the combo's lists, so moving an entry changes which one a
// reader meets first.
const D3DFORMAT kDepthCandidates[] = {D3DFMT_D16_LOCKABLE, D3DFMT_D32, D3DFMT_D15S1, D3DFMT_D24S8,
                                      D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D24X4S4};

const D3DFORMAT kTextureCandidates[] = {
    20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, D3DFMT_G16R16, D3DFMT_A8P8, D3DFMT_P8, D3DFMT_L8,
    D3DFMT_A8L8, D3DFMT_A4L4, D3DFMT_V8U8, D3DFMT_L6V5U5, D3DFMT_X8L8V8U8, D3DFMT_Q8W8V8U8, D3DFMT_V16U16,
    D3DFMT_W11V11U10, D3DFMT_A2W10V10U10, D3DFMT_UYVY, D3DFMT_YUY2, D3DFMT_DXT1, D3DFMT_DXT2, D3DFMT_DXT3,
    D3DFMT_DXT4, D3DFMT_DXT5};

} // namespace

bool DisplayModeLess(const CDisplayModeEntry& a, const CDisplayModeEntry& b)
{
    // Both formats outrank size: on an X8R8G8B8 display, a 1024x768 mode with an X8R8G8B8 back
    // buffer (1000000) comes before a 640x480 mode with A8R8G8B8 (2000000).
    if (Rank(a.DisplayFormat) != Rank(b.DisplayFormat))
        return Rank(a.DisplayFormat) < Rank(b.DisplayFormat);
    if (Rank(a.BackBufferFormat) != Rank(b.BackBufferFormat))
        return Rank(a.BackBufferFormat) < Rank(b.BackBufferFormat);
    if (a.Width != b.Width)
        return a.Width < b.Width;
    if (a.Height != b.Height)
        return a.Height < b.Height;
    return a.RefreshRate < b.RefreshRate;
}

const std::vector<D3DMULTISAMPLE_TYPE>* CDeviceCombo::GetMultiSampleTypes(D3DFORMAT display, D3DFORMAT back) const
{
    // The pointer leads into this combo's own map, so it must not outlive the combo. A known pair
    // can still give an empty list, which is not the same as null.
    auto it = multiSampleTypes.find({display, back});
    return it == multiSampleTypes.end() ? nullptr : &it->second;
}

const std::vector<D3DFORMAT>* CDeviceCombo::GetDepthStencilFormats(D3DFORMAT display, D3DFORMAT back) const
{
    auto it = depthStencilFormats.find({display, back});
    return it == depthStencilFormats.end() ? nullptr : &it->second;
}

const std::vector<D3DFORMAT>* CDeviceCombo::GetTextureFormats(D3DFORMAT display, bool renderTarget) const
{
    // Fill adds a display format to both maps together, so it is known to both or to neither.
    const auto& map = renderTarget ? renderTargetFormats : textureFormats;
    auto it = map.find(display);
    return it == map.end() ? nullptr : &it->second;
}

CD3DEnumeration::CD3DEnumeration(IDirect3D8* d3d)
{
    if (!d3d)
        return;
    const UINT adapters = d3d->GetAdapterCount();
    for (UINT adapter = 0; adapter < adapters; ++adapter) {
        D3DADAPTER_IDENTIFIER8 id;
        HRESULT hr = d3d->GetAdapterIdentifier(adapter, 0, &id);
        // A skipped adapter adds no combos, so an adapter number cannot be worked out from a
        // combo's index; read AdapterOrdinal instead.
        if (FAILED(hr)) {
            ReportDxError(hr);
            continue;
        }
        for (D3DDEVTYPE type : {D3DDEVTYPE_HAL, D3DDEVTYPE_REF})
            for (BOOL windowed : {FALSE, TRUE}) {
                CDeviceCombo combo;
                combo.AdapterOrdinal = adapter;
                combo.DeviceType = type;
                combo.Windowed = windowed;
                Fill(d3d, combo);
                // Stored even when Fill found no usable mode, so GetDisplayModeCount() may be 0.
                combos_.push_back(combo);
            }
    }
}

void CD3DEnumeration::Fill(IDirect3D8* d3d, CDeviceCombo& combo)
{
    const UINT adapter = combo.AdapterOrdinal;
    const D3DDEVTYPE type = combo.DeviceType;
    const UINT count = d3d->GetAdapterModeCount(adapter);
    for (UINT i = 0; i < count; ++i) {
        D3DDISPLAYMODE mode;
        if (FAILED(d3d->EnumAdapterModes(adapter, i, &mode)))
            continue;
        const D3DFORMAT d = mode.Format;
        // The test relies on enumerator order: A8R8G8B8 (21) and X8R8G8B8 (22) lie below R5G6B5
        // (23). Display format 22 therefore tries 21, then 22, while 24 tries 23, then 24.
        const D3DFORMAT candidates[2] = {d < D3DFMT_R5G6B5 ? D3DFMT_A8R8G8B8 : D3DFMT_R5G6B5,
                                         d < D3DFMT_R5G6B5 ? D3DFMT_X8R8G8B8 : D3DFMT_X1R5G5B5};
        for (D3DFORMAT b : candidates) {
            if (FAILED(d3d->CheckDeviceType(adapter, type, d, b, combo.Windowed)))
                continue;
            const CDeviceCombo::FormatPair pair{d, b};
            // Many sizes and refresh rates share a pair, so it is probed once. Indexing creates
            // the entry even if nothing is accepted, which also prevents a second probe.
            if (!combo.multiSampleTypes.count(pair)) {
                auto& ms = combo.multiSampleTypes[pair];
                const D3DFORMAT surface = combo.Windowed ? d : b;
                // Steps from 0 straight to 2, because Direct3D 8 has no multisample type 1.
                for (D3DMULTISAMPLE_TYPE m = 0; m <= 16; m = (m == 0 ? 2 : m + 1))
                    if (SUCCEEDED(d3d->CheckDeviceMultiSampleType(adapter, type, surface, combo.Windowed, m)))
                        ms.push_back(m);
                auto& ds = combo.depthStencilFormats[pair];
                for (D3DFORMAT f : kDepthCandidates)
                    if (SUCCEEDED(d3d->CheckDeviceFormat(adapter, type, d, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, f)) &&
                        SUCCEEDED(d3d->CheckDepthStencilMatch(adapter, type, d, b, f)))
                        ds.push_back(f);
            }
            // Reached only after a back buffer passed the device check, so a display format
            // without one gets no texture lists.
            if (!combo.textureFormats.count(d)) {
                auto& plain = combo.textureFormats[d];
                auto& target = combo.renderTargetFormats[d];
                for (D3DFORMAT f : kTextureCandidates) {
                    if (SUCCEEDED(d3d->CheckDeviceFormat(adapter, type, d, 0, D3DRTYPE_TEXTURE, f)))
                        plain.push_back(f);
                    if (SUCCEEDED(d3d->CheckDeviceFormat(adapter, type, d, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, f)))
                        target.push_back(f);
                }
            }
            CDisplayModeEntry e;
            e.Width = mode.Width;
            e.Height = mode.Height;
            e.RefreshRate = mode.RefreshRate;
            e.DisplayFormat = d;
            e.BackBufferFormat = b;
            combo.displayModes.push_back(e);
        }
    }
    // Equal modes are not merged; the stable sort leaves them in the order they were reported.
    std::stable_sort(combo.displayModes.begin(), combo.displayModes.end(), DisplayModeLess);
}

} // namespace bren
