#pragma once
// The D3DX texture helpers as our own CPU code: TGA file images decoded, resampled to the asked
// size, converted to the texture format and given box-filtered mip levels.
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/d3d8/d3d8.h"

constexpr UINT D3DX_DEFAULT = 0xFFFFFFFFu;
constexpr DWORD D3DX_FILTER_NONE = 1;
constexpr DWORD D3DX_FILTER_POINT = 2;
constexpr DWORD D3DX_FILTER_LINEAR = 3;
constexpr DWORD D3DX_FILTER_TRIANGLE = 4;
constexpr DWORD D3DX_FILTER_BOX = 5;

// Failure codes of the helpers (D3DX's own facility values).
constexpr HRESULT D3DXERR_INVALIDDATA = HRESULT(0x88760B59u);

struct D3DXIMAGE_INFO {
    UINT Width;
    UINT Height;
    UINT Depth;
    UINT MipLevels;
    D3DFORMAT Format;
};

struct PALETTEENTRY {
    BYTE peRed, peGreen, peBlue, peFlags;
};

// Supported source images: uncompressed TGA of image type 1 (8-bit indices, 24- or 32-bit
// colour map) and 2 (24- or 32-bit pixels). Width or height 0 or D3DX_DEFAULT take the image's
// size; mipLevels 0 or D3DX_DEFAULT give the full chain. A colour key (non-zero) turns texels
// of that ARGB colour into transparent black.
HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice8* device, const void* data, UINT size, UINT width,
                                            UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format,
                                            D3DPOOL pool, DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                            D3DXIMAGE_INFO* info, PALETTEENTRY* palette,
                                            IDirect3DTexture8** texture);

// Copies (and resamples when the rectangles differ in size) one surface into another through
// ARGB; palettes are not supported (formats with an index are refused).
HRESULT D3DXLoadSurfaceFromSurface(IDirect3DSurface8* dest, const PALETTEENTRY* destPalette, const RECT* destRect,
                                   IDirect3DSurface8* source, const PALETTEENTRY* sourcePalette,
                                   const RECT* sourceRect, DWORD filter, D3DCOLOR colorKey);

// Fits the asked size, levels and format to the device: zero or default sizes become 256,
// sizes are clamped to the caps' maxima, the level count to the chain of the size, and a
// format the helpers cannot write becomes A8R8G8B8.
HRESULT D3DXCheckTextureRequirements(IDirect3DDevice8* device, UINT* width, UINT* height, UINT* mipLevels,
                                     DWORD usage, D3DFORMAT* format, D3DPOOL pool);

namespace platform::d3dx {

// An ARGB image, one 32-bit value per texel, rows top first.
struct ArgbImage {
    UINT width = 0;
    UINT height = 0;
    std::vector<std::uint32_t> texels;
};

// False for anything but the TGA forms named above, or when the bytes are short.
bool DecodeTga(const void* data, UINT size, ArgbImage& out);
// Whether the helpers can read and write texels of the format.
bool IsConvertibleFormat(D3DFORMAT format);
// One texel in the format from ARGB and back (each channel rounded to the format's bits).
void EncodeTexel(D3DFORMAT format, std::uint32_t argb, BYTE* out);
std::uint32_t DecodeTexel(D3DFORMAT format, const BYTE* in);
// A row of texels in the format, the same bytes EncodeTexel writes one at a time.
void EncodeRow(D3DFORMAT format, const std::uint32_t* argb, UINT count, BYTE* out);
// Resampling: POINT picks the nearest texel, every other filter averages the covered area.
ArgbImage Resample(const ArgbImage& source, UINT width, UINT height, DWORD filter);

// Writes source row y (rows top first) as ARGB into its argument, sourceWidth texels.
using ArgbRowSource = std::function<void(UINT y, std::uint32_t* argb)>;
// D3DXCreateTextureFromFileInMemoryEx for an image given a row at a time (no colour key), with the
// same texels: one level at the image's own size is filled straight into the locked level.
HRESULT CreateTextureFromRows(IDirect3DDevice8* device, UINT sourceWidth, UINT sourceHeight,
                              const ArgbRowSource& rows, UINT width, UINT height, UINT mipLevels, DWORD usage,
                              D3DFORMAT format, D3DPOOL pool, DWORD filter, IDirect3DTexture8** texture);

} // namespace platform::d3dx
