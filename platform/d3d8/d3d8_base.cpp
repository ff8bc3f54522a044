/*
 * Small stateless helpers for Direct3D 8 arithmetic: formatting a DWORD as hex, and turning a
 * primitive count, pixel format or vertex format code into a vertex or byte count. Each works from
 * its arguments alone, so they can be called in any order. The size lookups answer 0 for values
 * they don't list.
 */
#include "platform/d3d8/d3d8_base.h"

#include <algorithm>
#include <cstdio>
#include <cstddef>
#include <cstring>

namespace platform::d3d {

std::string Hex(DWORD v)
{
    char buf[16];
    // The width of 10 includes the 0x prefix, so 255 gives 0x000000ff; zero gets no prefix and
    // prints as ten zeros.
    std::snprintf(buf, sizeof buf, "%#010x", v);
    return buf;
}

UINT PrimitiveVertexCount(D3DPRIMITIVETYPE type, UINT n)
{
    // Strips and fans share vertices: 4 triangles take 12 vertices as a list but 6 as a strip.
    switch (type) {
    case D3DPT_POINTLIST: return n;
    case D3DPT_LINELIST: return n * 2;
    case D3DPT_LINESTRIP: return n + 1;
    case D3DPT_TRIANGLELIST: return n * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return n + 2;
    default: return 0;
    }
}

} // namespace platform::d3d

// ---------------------------------------------------------------- free functions

UINT D3DFormatBytes(D3DFORMAT f)
{
    switch (f) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A2B10G10R10:
    case D3DFMT_G16R16:
    case D3DFMT_X8L8V8U8:
    case D3DFMT_Q8W8V8U8:
    case D3DFMT_V16U16:
    case D3DFMT_W11V11U10:
    case D3DFMT_A2W10V10U10:
    case D3DFMT_D32:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4: return 4;
    case D3DFMT_R8G8B8: return 3;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8P8:
    case D3DFMT_A8L8:
    case D3DFMT_V8U8:
    case D3DFMT_L6V5U5:
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D15S1:
    case D3DFMT_D16:
    case D3DFMT_UYVY:
    // Packed YUV: two pixels share four bytes, hence 2 on average.
    case D3DFMT_YUY2: return 2;
    case D3DFMT_R3G3B2:
    case D3DFMT_A8:
    case D3DFMT_P8:
    case D3DFMT_L8:
    case D3DFMT_A4L4: return 1;
    default: return 0;
    }
}

UINT D3DFvfVertexSize(DWORD fvf)
{
    UINT size = 0;
    switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ: size = 12; break;
    case D3DFVF_XYZRHW: size = 16; break;
    // From here each code adds one 4-byte value to the 12-byte position.
    case 0x6: size = 16; break;
    case 0x8: size = 20; break;
    case 0xA: size = 24; break;
    case 0xC: size = 28; break;
    case 0xE: size = 32; break;
    default: break;
    }
    if (fvf & D3DFVF_NORMAL)
        size += 12;
    if (fvf & D3DFVF_PSIZE)
        size += 4;
    if (fvf & D3DFVF_DIFFUSE)
        size += 4;
    if (fvf & D3DFVF_SPECULAR)
        size += 4;
    UINT count = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    for (UINT i = 0; i < count; ++i) {
        // Two bits per coordinate set, from bit 16 up; 0 means two floats, so position, normal and
        // one plain set give 12 + 12 + 8 = 32.
        switch ((fvf >> (16 + 2 * i)) & 3) {
        case 0: size += 8; break;
        case 1: size += 12; break;
        case 2: size += 16; break;
        case 3: size += 4; break;
        }
    }
    return size;
}
