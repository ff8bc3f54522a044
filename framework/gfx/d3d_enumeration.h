#pragma once
// Every usable combination of adapter, device type and windowed flag, with its display modes
// and the formats and multisample types the runtime accepts for it. Built once at start-up.
#include <map>
#include <utility>
#include <vector>

#include "platform/d3d8/d3d8.h"

namespace bren {

class CDisplayModeEntry {
public:
    virtual ~CDisplayModeEntry() = default;
    UINT Width = 0, Height = 0, RefreshRate = 0;
    D3DFORMAT DisplayFormat = D3DFMT_UNKNOWN;
    D3DFORMAT BackBufferFormat = D3DFMT_UNKNOWN;
};

// The order of a combo's mode list: 32-bit formats first, then width, height, refresh rate.
bool DisplayModeLess(const CDisplayModeEntry& a, const CDisplayModeEntry& b);

class CDeviceCombo {
public:
    using FormatPair = std::pair<D3DFORMAT, D3DFORMAT>; // display, back buffer

    virtual ~CDeviceCombo() = default;

    std::size_t GetDisplayModeCount() const { return displayModes.size(); }
    CDisplayModeEntry& GetDisplayMode(std::size_t index) { return displayModes[index]; }
    // Null when the pair (or display format) never occurred.
    const std::vector<D3DMULTISAMPLE_TYPE>* GetMultiSampleTypes(D3DFORMAT display, D3DFORMAT back) const;
    const std::vector<D3DFORMAT>* GetDepthStencilFormats(D3DFORMAT display, D3DFORMAT back) const;
    const std::vector<D3DFORMAT>* GetTextureFormats(D3DFORMAT display, bool renderTarget) const;

    UINT AdapterOrdinal = 0;
    D3DDEVTYPE DeviceType = D3DDEVTYPE_HAL;
    BOOL Windowed = FALSE;
    std::vector<CDisplayModeEntry> displayModes;
    std::map<FormatPair, std::vector<D3DMULTISAMPLE_TYPE>> multiSampleTypes;
    std::map<FormatPair, std::vector<D3DFORMAT>> depthStencilFormats;
    std::map<D3DFORMAT, std::vector<D3DFORMAT>> textureFormats;
    std::map<D3DFORMAT, std::vector<D3DFORMAT>> renderTargetFormats;
};

class CD3DEnumeration {
public:
    // A null interface gives an empty enumeration.
    explicit CD3DEnumeration(IDirect3D8* d3d);
    virtual ~CD3DEnumeration() = default;

    std::size_t GetDeviceComboCount() const { return combos_.size(); }
    CDeviceCombo& GetDeviceCombo(std::size_t index) { return combos_[index]; }

private:
    void Fill(IDirect3D8* d3d, CDeviceCombo& combo);
    std::vector<CDeviceCombo> combos_;
};

} // namespace bren
