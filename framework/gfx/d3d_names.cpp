/*
 * Converts Direct3D 8 values to their enumerator names and back. Formats go through one table
 * searched in both directions, filters use their value as an array index, and the remaining
 * conversions compare or build the text directly. Input that is not recognised yields a fallback
 * value instead of an error, so a caller cannot tell a misspelt name from the fallback's own name.
 * The returned names are static strings that the caller must not free.
 */
#include "framework/gfx/d3d_names.h"

#include <cstdio>
#include <cstring>

#include "framework/core/text.h"

namespace bren {

namespace {

// One row serves both FormatFromName and FormatName, so a format added here works in both
// directions at once.
struct FormatEntry {
    const char* name;
    D3DFORMAT value;
};

// In the order the lookup tries them.
const FormatEntry kFormats[] = {
    {"D3DFMT_R8G8B8", D3DFMT_R8G8B8},
    {"D3DFMT_A8R8G8B8", D3DFMT_A8R8G8B8},
    {"D3DFMT_X8R8G8B8", D3DFMT_X8R8G8B8},
    {"D3DFMT_R5G6B5", D3DFMT_R5G6B5},
    {"D3DFMT_X1R5G5B5", D3DFMT_X1R5G5B5},
    {"D3DFMT_A1R5G5B5", D3DFMT_A1R5G5B5},
    {"D3DFMT_A4R4G4B4", D3DFMT_A4R4G4B4},
    {"D3DFMT_R3G3B2", D3DFMT_R3G3B2},
    {"D3DFMT_A8", D3DFMT_A8},
    {"D3DFMT_A8R3G3B2", D3DFMT_A8R3G3B2},
    {"D3DFMT_X4R4G4B4", D3DFMT_X4R4G4B4},
    {"D3DFMT_A2B10G10R10", D3DFMT_A2B10G10R10},
    {"D3DFMT_G16R16", D3DFMT_G16R16},
    {"D3DFMT_A8P8", D3DFMT_A8P8},
    {"D3DFMT_P8", D3DFMT_P8},
    {"D3DFMT_L8", D3DFMT_L8},
    {"D3DFMT_A8L8", D3DFMT_A8L8},
    {"D3DFMT_A4L4", D3DFMT_A4L4},
    {"D3DFMT_V8U8", D3DFMT_V8U8},
    {"D3DFMT_L6V5U5", D3DFMT_L6V5U5},
    {"D3DFMT_X8L8V8U8", D3DFMT_X8L8V8U8},
    {"D3DFMT_Q8W8V8U8", D3DFMT_Q8W8V8U8},
    {"D3DFMT_V16U16", D3DFMT_V16U16},
    {"D3DFMT_W11V11U10", D3DFMT_W11V11U10},
    {"D3DFMT_A2W10V10U10", D3DFMT_A2W10V10U10},
    {"D3DFMT_UYVY", D3DFMT_UYVY},
    {"D3DFMT_YUY2", D3DFMT_YUY2},
    {"D3DFMT_DXT1", D3DFMT_DXT1},
    {"D3DFMT_DXT2", D3DFMT_DXT2},
    {"D3DFMT_DXT3", D3DFMT_DXT3},
    {"D3DFMT_DXT4", D3DFMT_DXT4},
    {"D3DFMT_DXT5", D3DFMT_DXT5},
    {"D3DFMT_D16_LOCKABLE", D3DFMT_D16_LOCKABLE},
    {"D3DFMT_D32", D3DFMT_D32},
    {"D3DFMT_D15S1", D3DFMT_D15S1},
    {"D3DFMT_D24S8", D3DFMT_D24S8},
    {"D3DFMT_D16", D3DFMT_D16},
    {"D3DFMT_D24X8", D3DFMT_D24X8},
    {"D3DFMT_D24X4S4", D3DFMT_D24X4S4},
    {"D3DFMT_VERTEXDATA", D3DFMT_VERTEXDATA},
    {"D3DFMT_INDEX16", D3DFMT_INDEX16},
    {"D3DFMT_INDEX32", D3DFMT_INDEX32},
};

// The position is the filter's numeric value, so the order must follow the enumeration: entry 2 is
// D3DTEXF_LINEAR.
const char* const kFilters[] = {"D3DTEXF_NONE", "D3DTEXF_POINT", "D3DTEXF_LINEAR", "D3DTEXF_ANISOTROPIC",
                                "D3DTEXF_FLATCUBIC", "D3DTEXF_GAUSSIANCUBIC"};

} // namespace

bool IsWindowModeWord(const char* text)
{
    if (!text)
        return false;
    // The whole text must match one of these words: "WIN" passes, "windowed" does not.
    for (const char* word : {"w", "win", "window", "windows"})
        if (CompareNoCase(text, word) == 0)
            return true;
    return false;
}

// The comparison is case-sensitive, so "d3dswapeffect_flip" falls through to DISCARD.
D3DSWAPEFFECT SwapEffectFromName(const std::string& name)
{
    if (name == "D3DSWAPEFFECT_FLIP")
        return D3DSWAPEFFECT_FLIP;
    if (name == "D3DSWAPEFFECT_COPY")
        return D3DSWAPEFFECT_COPY;
    if (name == "D3DSWAPEFFECT_COPY_VSYNC")
        return D3DSWAPEFFECT_COPY_VSYNC;
    return D3DSWAPEFFECT_DISCARD;
}

D3DFORMAT FormatFromName(const std::string& name)
{
    for (const FormatEntry& e : kFormats)
        if (name == e.name)
            return e.value;
    // The table has no row for "D3DFMT_UNKNOWN", but that name still converts correctly by ending
    // up here.
    return D3DFMT_UNKNOWN;
}

const char* FormatName(D3DFORMAT format)
{
    for (const FormatEntry& e : kFormats)
        if (format == e.value)
            return e.name;
    return "D3DFMT_UNKNOWN";
}

D3DTEXTUREFILTERTYPE TextureFilterFromName(const std::string& name)
{
    // Starts at 1 because D3DTEXF_NONE is already the result when nothing matches.
    for (DWORD i = 1; i <= 5; ++i)
        if (name == kFilters[i])
            return i;
    return D3DTEXF_NONE;
}

// The range check keeps the index inside the array; a value such as 7 is reported as D3DTEXF_NONE.
const char* TextureFilterName(DWORD filter) { return filter >= 1 && filter <= 5 ? kFilters[filter] : kFilters[0]; }

D3DMULTISAMPLE_TYPE MultiSampleFromName(const std::string& name)
{
    // Builds each valid name and compares it, so the matching n is itself the enumerator value:
    // "D3DMULTISAMPLE_4_SAMPLES" returns 4. The longest name has 25 characters and fits the buffer
    // with its terminator.
    for (DWORD n = 2; n <= 16; ++n) {
        char text[40];
        std::snprintf(text, sizeof text, "D3DMULTISAMPLE_%lu_SAMPLES", static_cast<unsigned long>(n));
        if (name == text)
            return n;
    }
    return D3DMULTISAMPLE_NONE;
}

const char* PoolName(D3DPOOL pool)
{
    switch (pool) {
    case D3DPOOL_DEFAULT: return "D3DPOOL_DEFAULT";
    case D3DPOOL_MANAGED: return "D3DPOOL_MANAGED";
    case D3DPOOL_SYSTEMMEM: return "D3DPOOL_SYSTEMMEM";
    // Also covers the "as the source" pool value 0x7FFFFFFF, which is a request and not a real
    // pool.
    default: return "D3DPOOL_UNKNOWN";
    }
}

} // namespace bren
