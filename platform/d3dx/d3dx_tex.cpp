/*
 * Moves pictures between TGA bytes, surfaces and textures, with a 32-bit ARGB image as the common
 * middle form. Texture creation ends in MakeTexture, which takes a decoded image or a row
 * callback, brings it to the size of level 0 and halves it for each further level; WriteLevel and
 * WriteRows encode into the locked memory. The surface copy runs through DecodeTexel, Resample and
 * EncodeTexel instead. IsConvertibleFormat guards these paths, because the encoders write nothing
 * and the decoder returns 0 for a format they do not know. No state is kept between calls.
 */
#include "platform/d3dx/d3dx_tex.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace platform::d3dx {

namespace {

// TGA header fields are little-endian; building them from bytes works at odd offsets and on any
// host byte order.
std::uint16_t U16(const BYTE* p) { return std::uint16_t(p[0] | (p[1] << 8)); }

// A channel of 8 bits to n bits and back, rounded to nearest.
DWORD Down(DWORD v, int bits) { return (v * ((1u << bits) - 1) + 127) / 255; }
// At 5 bits, 128 goes down to (128 * 31 + 127) / 255 = 16 and comes back as (16 * 255 + 15) / 31 =
// 132. The ends are exact: 0 stays 0 and 255 stays 255.
DWORD Up(DWORD v, int bits) { return (v * 255 + ((1u << bits) - 1) / 2) / ((1u << bits) - 1); }

// Each channel must already be within 0 to 255; a larger value would spill into the channel above
// it.
std::uint32_t Argb(DWORD a, DWORD r, DWORD g, DWORD b) { return (a << 24) | (r << 16) | (g << 8) | b; }

// Counts the levels down to 1 x 1, the size itself included. The shorter side stays at 1 while the
// longer one still halves: 8 x 2 goes 4 x 1, 2 x 1, 1 x 1, which makes 4 levels.
UINT ChainLength(UINT w, UINT h)
{
    UINT n = 1;
    while (w > 1 || h > 1) {
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
        ++n;
    }
    return n;
}

// Builds the next mip level by averaging 2 x 2 blocks, each channel on its own and alpha not
// weighted in. An odd side rounds down, so a width of 5 gives 2 texels made from columns 0 to 3,
// and column 4 is not read.
ArgbImage HalfSize(const ArgbImage& s)
{
    ArgbImage d;
    d.width = std::max(1u, s.width / 2);
    d.height = std::max(1u, s.height / 2);
    d.texels.resize(size_t(d.width) * d.height);
    for (UINT y = 0; y < d.height; ++y)
        for (UINT x = 0; x < d.width; ++x) {
            DWORD sum[4] = {0, 0, 0, 0};
            UINT n = 0;
            for (UINT dy = 0; dy < 2; ++dy)
                for (UINT dx = 0; dx < 2; ++dx) {
                    // The clamp matters when a side is already 1: the same row or column is then
                    // read twice, so n still reaches 4 and the average stays right.
                    UINT sx = std::min(s.width - 1, x * 2 + dx), sy = std::min(s.height - 1, y * 2 + dy);
                    std::uint32_t t = s.texels[size_t(sy) * s.width + sx];
                    for (int c = 0; c < 4; ++c)
                        sum[c] += (t >> (c * 8)) & 0xFF;
                    ++n;
                }
            std::uint32_t out = 0;
            // Adding half the divisor rounds to nearest: a sum of 1022 gives (1022 + 2) / 4 = 256
            // / 1 only above the range, while the largest sum, 4 * 255 = 1020, gives 255, so no
            // channel overflows its byte.
            for (int c = 0; c < 4; ++c)
                out |= ((sum[c] + n / 2) / n) << (c * 8);
            d.texels[size_t(y) * d.width + x] = out;
        }
    return d;
}

// The image must already have the size of this level, since its own width and height decide how
// much is written.
HRESULT WriteLevel(IDirect3DTexture8* texture, UINT level, const ArgbImage& image, D3DFORMAT format)
{
    D3DLOCKED_RECT locked{};
    HRESULT hr = texture->LockRect(level, &locked, nullptr, 0);
    if (FAILED(hr))
        return hr;
    // Rows in the locked level lie Pitch bytes apart, which may be more than the texels need, so
    // each row's start is computed from it.
    for (UINT y = 0; y < image.height; ++y)
        EncodeRow(format, image.texels.data() + size_t(y) * image.width, image.width,
                  static_cast<BYTE*>(locked.pBits) + size_t(y) * locked.Pitch);
    return texture->UnlockRect(level);
}

} // namespace

// Checks the header and the lengths before touching out, so a refused file leaves the caller's
// image as it was.
bool DecodeTga(const void* data, UINT size, ArgbImage& out)
{
    const BYTE* p = static_cast<const BYTE*>(data);
    // The fixed TGA header is 18 bytes, and every field read below lies inside it.
    if (!p || size < 18)
        return false;
    const BYTE idLength = p[0], mapType = p[1], type = p[2];
    const UINT mapFirst = U16(p + 3), mapLength = U16(p + 5), mapBits = p[7];
    const UINT width = U16(p + 12), height = U16(p + 14), depth = p[16], descriptor = p[17];
    // Bit 0x10 marks rows stored right to left, which the copy loop does not handle.
    if (width == 0 || height == 0 || (descriptor & 0x10))
        return false;
    // The optional id text sits between the header and the colour map and is skipped.
    size_t pos = 18 + size_t(idLength);
    std::vector<std::uint32_t> map;
    if (mapType == 1) {
        if (mapBits != 24 && mapBits != 32)
            return false;
        const size_t entry = mapBits / 8;
        if (pos + entry * mapLength > size)
            return false;
        // The table is indexed by the raw pixel value, so it also covers the entries below
        // mapFirst, filled with opaque black. With mapFirst 16 and mapLength 240 it has 256
        // entries, and the file's first one lands at 16.
        map.resize(size_t(mapFirst) + mapLength, 0xFF000000u);
        for (UINT i = 0; i < mapLength; ++i) {
            const BYTE* e = p + pos + entry * i;
            map[mapFirst + i] = Argb(entry == 4 ? e[3] : 0xFF, e[2], e[1], e[0]);
        }
        // Done for type 2 images as well: a colour map they carry is stepped over to reach the
        // pixels.
        pos += entry * mapLength;
    } else if (mapType != 0) {
        return false;
    }
    size_t bytes;
    if (type == 1) {
        if (mapType != 1 || depth != 8)
            return false;
        bytes = 1;
    } else if (type == 2) {
        if (depth != 24 && depth != 32)
            return false;
        bytes = depth / 8;
    } else {
        return false;
    }
    const size_t count = size_t(width) * height;
    // One check for the whole pixel block, so the loops below need none of their own. Extra bytes
    // after it are accepted.
    if (pos + count * bytes > size)
        return false;
    out.width = width;
    out.height = height;
    out.texels.assign(count, 0);
    // Without bit 0x20 the file starts with the bottom row, so its row 0 goes to height - 1 to
    // keep the image top first.
    const bool topFirst = (descriptor & 0x20) != 0;
    for (UINT y = 0; y < height; ++y) {
        const UINT row = topFirst ? y : height - 1 - y;
        const BYTE* src = p + pos + size_t(y) * width * bytes;
        std::uint32_t* dst = out.texels.data() + size_t(row) * width;
        for (UINT x = 0; x < width; ++x, src += bytes) {
            // An index past the end of the map gives opaque black, the same as the unfilled
            // entries before mapFirst.
            if (bytes == 1)
                dst[x] = src[0] < map.size() ? map[src[0]] : 0xFF000000u;
            else
                dst[x] = Argb(bytes == 4 ? src[3] : 0xFF, src[2], src[1], src[0]);
        }
    }
    return true;
}

// The gate for all the conversions. A format added here also needs its case in EncodeTexelAs,
// EncodeRow and DecodeTexel, or it would pass the check and then leave texels unwritten or read
// them as 0.
bool IsConvertibleFormat(D3DFORMAT f)
{
    switch (f) {
    case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8: case D3DFMT_R8G8B8: case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5: case D3DFMT_A1R5G5B5: case D3DFMT_A4R4G4B4: case D3DFMT_X4R4G4B4:
    case D3DFMT_R3G3B2: case D3DFMT_A8R3G3B2: case D3DFMT_A8: case D3DFMT_L8: case D3DFMT_A8L8:
        return true;
    default:
        return false;
    }
}

namespace {

// One texel's bytes, each format writing its own with no size look-up; inlined where the format
// is known for a whole row.
[[gnu::always_inline]] inline void EncodeTexelAs(D3DFORMAT f, std::uint32_t argb, BYTE* out)
{
    // Low byte first, whatever the host's byte order.
    const auto put16 = [out](DWORD v) {
        out[0] = BYTE(v);
        out[1] = BYTE(v >> 8);
    };
    const DWORD a = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    switch (f) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8: {
        // The X formats have no alpha, so their unused bits are written as ones, here and in the
        // 16-bit cases below.
        const std::uint32_t v = f == D3DFMT_A8R8G8B8 ? argb : argb | 0xFF000000u;
        out[0] = BYTE(v);
        out[1] = BYTE(v >> 8);
        out[2] = BYTE(v >> 16);
        out[3] = BYTE(v >> 24);
        return;
    }
    case D3DFMT_R8G8B8: out[0] = BYTE(b); out[1] = BYTE(g); out[2] = BYTE(r); return;
    case D3DFMT_R5G6B5: put16((Down(r, 5) << 11) | (Down(g, 6) << 5) | Down(b, 5)); return;
    case D3DFMT_X1R5G5B5: put16(0x8000 | (Down(r, 5) << 10) | (Down(g, 5) << 5) | Down(b, 5)); return;
    // One bit of alpha is its top bit: 128 and above count as opaque, 127 and below as
    // transparent.
    case D3DFMT_A1R5G5B5: put16(((a >> 7) << 15) | (Down(r, 5) << 10) | (Down(g, 5) << 5) | Down(b, 5)); return;
    case D3DFMT_A4R4G4B4: put16((Down(a, 4) << 12) | (Down(r, 4) << 8) | (Down(g, 4) << 4) | Down(b, 4)); return;
    case D3DFMT_X4R4G4B4: put16(0xF000 | (Down(r, 4) << 8) | (Down(g, 4) << 4) | Down(b, 4)); return;
    case D3DFMT_R3G3B2: out[0] = BYTE((Down(r, 3) << 5) | (Down(g, 3) << 2) | Down(b, 2)); return;
    case D3DFMT_A8R3G3B2: put16((a << 8) | (Down(r, 3) << 5) | (Down(g, 3) << 2) | Down(b, 2)); return;
    case D3DFMT_A8: out[0] = BYTE(a); return;
    // The weights add up to 256, so the shift divides exactly and white stays 255: (255 * 256 +
    // 128) >> 8.
    case D3DFMT_L8: out[0] = BYTE((r * 77 + g * 150 + b * 29 + 128) >> 8); return;
    case D3DFMT_A8L8: put16((a << 8) | ((r * 77 + g * 150 + b * 29 + 128) >> 8)); return;
    default: return;
    }
}

// With the format fixed as a template argument, the inlined switch comes down to a single case and
// is not repeated for each texel.
template <D3DFORMAT F>
void EncodeRowAs(const std::uint32_t* argb, UINT count, BYTE* out, UINT bpp)
{
    for (UINT x = 0; x < count; ++x, out += bpp)
        EncodeTexelAs(F, argb[x], out);
}

} // namespace

void EncodeTexel(D3DFORMAT f, std::uint32_t argb, BYTE* out) { EncodeTexelAs(f, argb, out); }

// Chooses the format once per row. The out buffer needs count times the format's bytes; an unknown
// format leaves it untouched.
void EncodeRow(D3DFORMAT f, const std::uint32_t* argb, UINT count, BYTE* out)
{
    const UINT bpp = D3DFormatBytes(f);
    switch (f) {
    case D3DFMT_A8R8G8B8:
        // A little-endian host already holds an ARGB value in this format's byte order, so the row
        // can be copied whole. Other hosts have to write it byte by byte.
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(out, argb, size_t(count) * 4);
            return;
        }
        return EncodeRowAs<D3DFMT_A8R8G8B8>(argb, count, out, bpp);
    case D3DFMT_X8R8G8B8: return EncodeRowAs<D3DFMT_X8R8G8B8>(argb, count, out, bpp);
    case D3DFMT_R8G8B8: return EncodeRowAs<D3DFMT_R8G8B8>(argb, count, out, bpp);
    case D3DFMT_R5G6B5: return EncodeRowAs<D3DFMT_R5G6B5>(argb, count, out, bpp);
    case D3DFMT_X1R5G5B5: return EncodeRowAs<D3DFMT_X1R5G5B5>(argb, count, out, bpp);
    case D3DFMT_A1R5G5B5: return EncodeRowAs<D3DFMT_A1R5G5B5>(argb, count, out, bpp);
    case D3DFMT_A4R4G4B4: return EncodeRowAs<D3DFMT_A4R4G4B4>(argb, count, out, bpp);
    case D3DFMT_X4R4G4B4: return EncodeRowAs<D3DFMT_X4R4G4B4>(argb, count, out, bpp);
    case D3DFMT_R3G3B2: return EncodeRowAs<D3DFMT_R3G3B2>(argb, count, out, bpp);
    case D3DFMT_A8R3G3B2: return EncodeRowAs<D3DFMT_A8R3G3B2>(argb, count, out, bpp);
    case D3DFMT_A8: return EncodeRowAs<D3DFMT_A8>(argb, count, out, bpp);
    case D3DFMT_L8: return EncodeRowAs<D3DFMT_L8>(argb, count, out, bpp);
    case D3DFMT_A8L8: return EncodeRowAs<D3DFMT_A8L8>(argb, count, out, bpp);
    default: return;
    }
}

// Collects the texel's bytes into one value, low byte first, then widens each field to 8 bits.
// Formats without alpha come back opaque, so a colour key compared with the result needs 0xFF as
// its alpha for them.
std::uint32_t DecodeTexel(D3DFORMAT f, const BYTE* in)
{
    const UINT n = D3DFormatBytes(f);
    DWORD v = 0;
    // Bytes beyond the format's size stay zero, which is why the top field of the smaller formats
    // can be taken with a shift and no mask.
    for (UINT i = 0; i < n && i < 4; ++i)
        v |= DWORD(in[i]) << (8 * i);
    switch (f) {
    case D3DFMT_A8R8G8B8: return v;
    case D3DFMT_X8R8G8B8: return v | 0xFF000000u;
    case D3DFMT_R8G8B8: return 0xFF000000u | (v & 0xFFFFFF);
    case D3DFMT_R5G6B5: return Argb(0xFF, Up((v >> 11) & 31, 5), Up((v >> 5) & 63, 6), Up(v & 31, 5));
    case D3DFMT_X1R5G5B5: return Argb(0xFF, Up((v >> 10) & 31, 5), Up((v >> 5) & 31, 5), Up(v & 31, 5));
    case D3DFMT_A1R5G5B5:
        return Argb((v & 0x8000) ? 0xFF : 0, Up((v >> 10) & 31, 5), Up((v >> 5) & 31, 5), Up(v & 31, 5));
    case D3DFMT_A4R4G4B4:
        return Argb(Up(v >> 12, 4), Up((v >> 8) & 15, 4), Up((v >> 4) & 15, 4), Up(v & 15, 4));
    case D3DFMT_X4R4G4B4: return Argb(0xFF, Up((v >> 8) & 15, 4), Up((v >> 4) & 15, 4), Up(v & 15, 4));
    case D3DFMT_R3G3B2: return Argb(0xFF, Up(v >> 5, 3), Up((v >> 2) & 7, 3), Up(v & 3, 2));
    case D3DFMT_A8R3G3B2: return Argb(v >> 8, Up((v >> 5) & 7, 3), Up((v >> 2) & 7, 3), Up(v & 3, 2));
    // There is no colour to read, so the texel is black with the stored alpha.
    case D3DFMT_A8: return v << 24;
    case D3DFMT_L8: return Argb(0xFF, v, v, v);
    case D3DFMT_A8L8: return Argb(v >> 8, v & 0xFF, v & 0xFF, v & 0xFF);
    default: return 0;
    }
}

// Maps each target texel back onto the source, both axes on their own, so the picture may be
// stretched. The averaging filters do not blend between neighbours when enlarging: from 2 texels
// to 4, target texel 1 covers 0.5 to 1.0 and simply repeats source texel 0.
ArgbImage Resample(const ArgbImage& s, UINT width, UINT height, DWORD filter)
{
    if (s.width == width && s.height == height)
        return s;
    ArgbImage d;
    d.width = width;
    d.height = height;
    d.texels.resize(size_t(width) * height);
    // An empty source gives zeroed texels; going on would wrap width - 1 around to a huge index.
    if (s.width == 0 || s.height == 0)
        return d;
    for (UINT y = 0; y < height; ++y)
        for (UINT x = 0; x < width; ++x) {
            if ((filter & 0xFF) == D3DX_FILTER_POINT || (filter & 0xFF) == D3DX_FILTER_NONE) {
                // Samples at the centre of the target texel: from 4 texels to 2, x = 0 gives 0.5 *
                // 4 / 2 = 1 and x = 1 gives 3.
                UINT sx = std::min(s.width - 1, UINT((x + 0.5) * s.width / width));
                UINT sy = std::min(s.height - 1, UINT((y + 0.5) * s.height / height));
                d.texels[size_t(y) * width + x] = s.texels[size_t(sy) * s.width + sx];
                continue;
            }
            // Area average of the source rectangle the target texel covers.
            const double x0 = double(x) * s.width / width, x1 = double(x + 1) * s.width / width;
            const double y0 = double(y) * s.height / height, y1 = double(y + 1) * s.height / height;
            double sum[4] = {0, 0, 0, 0}, total = 0;
            // Starts at the first row the rectangle touches and stops once a row begins at or past
            // its end.
            for (UINT sy = UINT(y0); sy < s.height && sy < y1; ++sy) {
                // The weight is the part of the row inside the rectangle. From 3 rows to 2, target
                // row 0 spans 0 to 1.5: source row 0 counts 1 and row 1 counts 0.5.
                const double wy = std::min(y1, double(sy + 1)) - std::max(y0, double(sy));
                for (UINT sx = UINT(x0); sx < s.width && sx < x1; ++sx) {
                    const double w = wy * (std::min(x1, double(sx + 1)) - std::max(x0, double(sx)));
                    if (w <= 0)
                        continue;
                    const std::uint32_t t = s.texels[size_t(sy) * s.width + sx];
                    for (int c = 0; c < 4; ++c)
                        sum[c] += w * ((t >> (c * 8)) & 0xFF);
                    total += w;
                }
            }
            std::uint32_t out = 0;
            // Dividing by the weights really added keeps the average right despite rounding at the
            // edges. The 0.5 rounds to nearest, and the limit keeps a full channel at 255.
            for (int c = 0; c < 4; ++c)
                out |= std::uint32_t(std::min(255.0, sum[c] / total + 0.5)) << (c * 8);
            d.texels[size_t(y) * width + x] = out;
        }
    return d;
}

namespace {

// Level 0 written a row at a time straight into the locked level: the rows of 32-bit ARGB formats
// are filled in place, any other format's through one row of scratch.
HRESULT WriteRows(IDirect3DTexture8* texture, const ArgbRowSource& rows, UINT width, UINT height,
                  D3DFORMAT format)
{
    D3DLOCKED_RECT locked{};
    HRESULT hr = texture->LockRect(0, &locked, nullptr, 0);
    if (FAILED(hr))
        return hr;
    // The callback writes native 32-bit values, so it can fill the level directly only if those
    // have the format's byte order and every row is aligned for them. Otherwise each row goes
    // through EncodeRow.
    const bool inPlace = std::endian::native == std::endian::little &&
                         (format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8) &&
                         reinterpret_cast<std::uintptr_t>(locked.pBits) % alignof(std::uint32_t) == 0 &&
                         locked.Pitch % 4 == 0;
    std::vector<std::uint32_t> scratch(inPlace ? 0 : width);
    for (UINT y = 0; y < height; ++y) {
        BYTE* row = static_cast<BYTE*>(locked.pBits) + size_t(y) * locked.Pitch;
        if (!inPlace) {
            rows(y, scratch.data());
            EncodeRow(format, scratch.data(), width, row);
            continue;
        }
        auto* texels = reinterpret_cast<std::uint32_t*>(row);
        rows(y, texels);
        // The callback may leave any alpha; the unused byte is set to 0xFF to match what EncodeRow
        // writes for this format.
        if (format == D3DFMT_X8R8G8B8) {
            UINT x = 0;
            for (; x + 2 <= width; x += 2) {
                std::uint64_t pair;
                // Copied through memcpy because the rows are only known to be aligned to 4 bytes,
                // not to the 8 of the pair.
                std::memcpy(&pair, texels + x, 8);
                pair |= 0xFF000000FF000000u;
                std::memcpy(texels + x, &pair, 8);
            }
            // An odd width leaves one texel over: with 5, the pairs start at 0 and 2 and texel 4
            // is done here.
            if (x < width)
                texels[x] |= 0xFF000000u;
        }
    }
    return texture->UnlockRect(0);
}

// The texture of an image given whole or a row at a time (exactly one of the two).
HRESULT MakeTexture(IDirect3DDevice8* device, UINT sourceWidth, UINT sourceHeight, const ArgbRowSource* rows,
                    ArgbImage* whole, UINT width, UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format,
                    D3DPOOL pool, DWORD filter, IDirect3DTexture8** texture)
{
    if (width == 0 || width == D3DX_DEFAULT)
        width = sourceWidth;
    if (height == 0 || height == D3DX_DEFAULT)
        height = sourceHeight;
    if (format == D3DFMT_UNKNOWN)
        format = D3DFMT_A8R8G8B8;
    // Checked before the texture is made, since the encoders would silently write nothing for such
    // a format.
    if (!IsConvertibleFormat(format))
        return D3DERR_INVALIDCALL;
    const UINT chain = ChainLength(width, height);
    // A request beyond the chain is cut to it: 64 x 16 has 7 levels, so 10 becomes 7 while 3 stays
    // 3.
    UINT levels = (mipLevels == 0 || mipLevels == D3DX_DEFAULT) ? chain : std::min(mipLevels, chain);
    IDirect3DTexture8* made = nullptr;
    HRESULT hr = device->CreateTexture(width, height, levels, usage, format, pool, &made);
    if (FAILED(hr) || !made)
        return FAILED(hr) ? hr : E_FAIL;
    // The texture's own count decides how many levels are filled, in case it differs from the one
    // asked for.
    levels = made->GetLevelCount();
    // Further levels or another size need the whole image in memory, so only this case can stream
    // the rows.
    if (rows && levels == 1 && width == sourceWidth && height == sourceHeight) {
        hr = WriteRows(made, *rows, width, height, format);
    } else {
        ArgbImage gathered;
        // Gathers the rows into a local image, after which both kinds of source take the same
        // path.
        if (!whole) {
            gathered.width = sourceWidth;
            gathered.height = sourceHeight;
            gathered.texels.resize(size_t(sourceWidth) * sourceHeight);
            for (UINT y = 0; y < sourceHeight; ++y)
                (*rows)(y, gathered.texels.data() + size_t(y) * sourceWidth);
            whole = &gathered;
        }
        // Nothing to resample: the image itself is level 0.
        ArgbImage level = width == whole->width && height == whole->height
                              ? std::move(*whole)
                              : Resample(*whole, width, height, filter == D3DX_DEFAULT ? D3DX_FILTER_TRIANGLE : filter);
        for (UINT i = 0; i < levels && SUCCEEDED(hr); ++i) {
            // Each level is made from the 8-bit ARGB texels of the one before, not from the
            // encoded ones, so a low-depth format's rounding does not build up down the chain.
            if (i > 0)
                level = HalfSize(level);
            hr = WriteLevel(made, i, level, format);
        }
    }
    if (FAILED(hr)) {
        // A texture that could not be filled is not handed out; the caller's pointer keeps the
        // null set at the start.
        made->Release();
        return hr;
    }
    *texture = made;
    return D3D_OK;
}

} // namespace

HRESULT CreateTextureFromRows(IDirect3DDevice8* device, UINT sourceWidth, UINT sourceHeight, const ArgbRowSource& rows,
                              UINT width, UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              DWORD filter, IDirect3DTexture8** texture)
{
    // An empty function is refused here, as calling it later would throw.
    if (!device || !texture || !rows)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (sourceWidth == 0 || sourceHeight == 0)
        return D3DXERR_INVALIDDATA;
    return MakeTexture(device, sourceWidth, sourceHeight, &rows, nullptr, width, height, mipLevels, usage, format,
                       pool, filter, texture);
}

} // namespace platform::d3dx

using namespace platform::d3dx;

HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice8* device, const void* data, UINT size, UINT width,
                                            UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format,
                                            D3DPOOL pool, DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                            D3DXIMAGE_INFO* info, PALETTEENTRY* palette,
                                            IDirect3DTexture8** texture)
{
    (void)mipFilter;
    (void)palette;
    if (!device || !data || !texture)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    ArgbImage image;
    if (!DecodeTga(data, size, image))
        return D3DXERR_INVALIDDATA;
    // Filled before the texture is made, so it is set even if that fails. It gives the file's own
    // size and the decoded format, whatever depth the file had.
    if (info)
        *info = D3DXIMAGE_INFO{image.width, image.height, 1, 1, D3DFMT_A8R8G8B8};
    // Runs before any resampling, so only exact colours match and averaging then blends the
    // cleared texels into their neighbours. Alpha is compared too: texels from 24-bit data match
    // only a key with alpha 0xFF.
    if (colorKey != 0)
        for (auto& t : image.texels)
            if (t == colorKey)
                t = 0;
    return MakeTexture(device, image.width, image.height, nullptr, &image, width, height, mipLevels, usage, format,
                       pool, filter, texture);
}

HRESULT D3DXLoadSurfaceFromSurface(IDirect3DSurface8* dest, const PALETTEENTRY* destPalette, const RECT* destRect,
                                   IDirect3DSurface8* source, const PALETTEENTRY* sourcePalette,
                                   const RECT* sourceRect, DWORD filter, D3DCOLOR colorKey)
{
    (void)destPalette;
    (void)sourcePalette;
    if (!dest || !source)
        return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC sd{}, dd{};
    if (FAILED(source->GetDesc(&sd)) || FAILED(dest->GetDesc(&dd)))
        return D3DERR_INVALIDCALL;
    if (!IsConvertibleFormat(sd.Format) || !IsConvertibleFormat(dd.Format))
        return D3DERR_INVALIDCALL;
    const RECT sr = sourceRect ? *sourceRect : RECT{0, 0, LONG(sd.Width), LONG(sd.Height)};
    const RECT dr = destRect ? *destRect : RECT{0, 0, LONG(dd.Width), LONG(dd.Height)};
    // Empty, reversed or outlying rectangles are refused rather than clipped, which also keeps the
    // unsigned sizes below from wrapping.
    if (sr.left < 0 || sr.top < 0 || sr.right > LONG(sd.Width) || sr.bottom > LONG(sd.Height) ||
        sr.right <= sr.left || sr.bottom <= sr.top || dr.left < 0 || dr.top < 0 || dr.right > LONG(dd.Width) ||
        dr.bottom > LONG(dd.Height) || dr.right <= dr.left || dr.bottom <= dr.top)
        return D3DERR_INVALIDCALL;
    ArgbImage image;
    image.width = UINT(sr.right - sr.left);
    image.height = UINT(sr.bottom - sr.top);
    image.texels.resize(size_t(image.width) * image.height);
    D3DLOCKED_RECT locked{};
    // The lock is given the rectangle, so pBits points at its top left texel and the loops count
    // from 0.
    HRESULT hr = source->LockRect(&locked, &sr, D3DLOCK_READONLY);
    if (FAILED(hr))
        return hr;
    const UINT sb = D3DFormatBytes(sd.Format), db = D3DFormatBytes(dd.Format);
    for (UINT y = 0; y < image.height; ++y)
        for (UINT x = 0; x < image.width; ++x) {
            std::uint32_t t =
                DecodeTexel(sd.Format, static_cast<const BYTE*>(locked.pBits) + size_t(y) * locked.Pitch + x * sb);
            image.texels[size_t(y) * image.width + x] = (colorKey != 0 && t == colorKey) ? 0 : t;
        }
    // The texels are all in image by now, so the source is unlocked before the destination is
    // locked and the two locks are never held together.
    source->UnlockRect();
    ArgbImage out = Resample(image, UINT(dr.right - dr.left), UINT(dr.bottom - dr.top),
                             filter == D3DX_DEFAULT ? D3DX_FILTER_TRIANGLE : filter);
    // The same locked variable now describes the destination, and out has exactly the size of its
    // rectangle.
    hr = dest->LockRect(&locked, &dr, 0);
    if (FAILED(hr))
        return hr;
    for (UINT y = 0; y < out.height; ++y)
        for (UINT x = 0; x < out.width; ++x)
            EncodeTexel(dd.Format, out.texels[size_t(y) * out.width + x],
                        static_cast<BYTE*>(locked.pBits) + size_t(y) * locked.Pitch + x * db);
    return dest->UnlockRect();
}

HRESULT D3DXCheckTextureRequirements(IDirect3DDevice8* device, UINT* width, UINT* height, UINT* mipLevels,
                                     DWORD usage, D3DFORMAT* format, D3DPOOL pool)
{
    (void)usage;
    (void)pool;
    if (!device)
        return D3DERR_INVALIDCALL;
    D3DCAPS8 caps{};
    if (FAILED(device->GetDeviceCaps(&caps)))
        return D3DERR_INVALIDCALL;
    // Each pointer may be null. A missing side counts as 256, which still affects the chain length
    // computed below.
    UINT w = width ? *width : 256, h = height ? *height : 256;
    if (w == 0 || w == D3DX_DEFAULT)
        w = 256;
    if (h == 0 || h == D3DX_DEFAULT)
        h = 256;
    // A maximum of 0 in the caps is taken as no limit.
    if (caps.MaxTextureWidth)
        w = std::min(w, UINT(caps.MaxTextureWidth));
    if (caps.MaxTextureHeight)
        h = std::min(h, UINT(caps.MaxTextureHeight));
    if (width)
        *width = w;
    if (height)
        *height = h;
    // Uses the fitted size, not the one asked for: 1024 x 1024 on a device limited to 256 gives 9
    // levels instead of 11.
    if (mipLevels) {
        const UINT chain = ChainLength(w, h);
        *mipLevels = (*mipLevels == 0 || *mipLevels == D3DX_DEFAULT) ? chain : std::min(*mipLevels, chain);
    }
    if (format && !IsConvertibleFormat(*format))
        *format = D3DFMT_A8R8G8B8;
    return D3D_OK;
}
