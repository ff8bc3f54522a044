#pragma once
// Texts of Direct3D values as the settings file and the log write them, and back.
#include <string>

#include "platform/d3d8/d3d8.h"

namespace bren {

// "w", "win", "window" or "windows" in any case.
bool IsWindowModeWord(const char* text);
// FLIP 2, COPY 3, COPY_VSYNC 4; any other text DISCARD (1).
D3DSWAPEFFECT SwapEffectFromName(const std::string& name);
// The format of an enumerator name (exact spelling); D3DFMT_UNKNOWN otherwise.
D3DFORMAT FormatFromName(const std::string& name);
// The enumerator name; "D3DFMT_UNKNOWN" for values outside the table.
const char* FormatName(D3DFORMAT format);
D3DTEXTUREFILTERTYPE TextureFilterFromName(const std::string& name);
const char* TextureFilterName(DWORD filter);
// "D3DMULTISAMPLE_2_SAMPLES" to "D3DMULTISAMPLE_16_SAMPLES"; anything else 0.
D3DMULTISAMPLE_TYPE MultiSampleFromName(const std::string& name);
const char* PoolName(D3DPOOL pool);

} // namespace bren
