// Textures made a row at a time (straight from the planes into the locked level) hold the very
// bytes the TGA path made: every level, every format, at the image's size and resampled.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/image_plane.h"
#include "framework/gfx/texture_cache.h"
#include "platform/d3dx/d3dx_tex.h"
#include "tests/framework/gfx/texture_fixture.h"

namespace {

using namespace bren;
using gfxtest::Bytes;
using gfxtest::TextureTest;

// A linear congruential step that relies on unsigned arithmetic wrapping at 32 bits. The state is
// updated in place, so equal seeds repeat the same run: seed 8 gives 8 * 1664525 + 1013904223 =
// 1027220423 first. The low bits of such a sequence have short periods, so callers that need
// single bytes take the top eight bits.
std::uint32_t Noise(std::uint32_t& x)
{
    x = x * 1664525u + 1013904223u;
    return x;
}

// Every level's rows, without the pitch's padding.
std::vector<Bytes> LevelBytes(IDirect3DTexture8* texture)
{
    std::vector<Bytes> levels;
    for (UINT i = 0; i < texture->GetLevelCount(); ++i) {
        D3DSURFACE_DESC desc{};
        D3DLOCKED_RECT r{};
        // One level that can't be described or locked empties the whole result. Two failed
        // textures would then compare equal, so a caller has to check for an empty result as well.
        if (FAILED(texture->GetLevelDesc(i, &desc)) || FAILED(texture->LockRect(i, &r, nullptr, D3DLOCK_READONLY)))
            return {};
        Bytes level;
        // Only texel bytes are kept, so textures whose pitches differ can still be compared: 17
        // texels of R5G6B5 count as 34 bytes however long the locked row is.
        const UINT row = desc.Width * D3DFormatBytes(desc.Format);
        for (UINT y = 0; y < desc.Height; ++y) {
            const BYTE* from = static_cast<const BYTE*>(r.pBits) + std::size_t(y) * r.Pitch;
            level.insert(level.end(), from, from + row);
        }
        texture->UnlockRect(i);
        levels.push_back(level);
    }
    return levels;
}

// The TGA image of 32-bit texels, top row first.
Bytes Tga32(UINT w, UINT h, const std::vector<std::uint32_t>& texels)
{
    // The fixed 18-byte TGA header. Fields that aren't set stay zero, which means no image id and
    // no colour map, so the texels follow directly.
    Bytes out(18, 0);
    out[2] = 2;
    // Width and height are stored as 16 bits, low byte first, so neither may exceed 65535.
    out[12] = BYTE(w);
    out[13] = BYTE(w >> 8);
    out[14] = BYTE(h);
    out[15] = BYTE(h >> 8);
    // Bit 5 of the descriptor puts the first row at the top, and the low four bits announce 8
    // alpha bits. Without bit 5 the image would be read upside down.
    out[16] = 32;
    out[17] = 0x28;
    // Writing the low byte first turns 0xAARRGGBB into blue, green, red, alpha, the order TGA
    // uses.
    for (std::uint32_t t : texels)
        out.insert(out.end(), {BYTE(t), BYTE(t >> 8), BYTE(t >> 16), BYTE(t >> 24)});
    return out;
}

// Each level's bytes past its rows (the pitch's padding) are still the zeros a fresh level holds.
bool PaddingUntouched(IDirect3DTexture8* texture)
{
    for (UINT i = 0; i < texture->GetLevelCount(); ++i) {
        D3DSURFACE_DESC desc{};
        D3DLOCKED_RECT r{};
        if (FAILED(texture->GetLevelDesc(i, &desc)) || FAILED(texture->LockRect(i, &r, nullptr, D3DLOCK_READONLY)))
            return false;
        const UINT row = desc.Width * D3DFormatBytes(desc.Format);
        // The result is gathered in a flag instead of returned from inside the loops, so that the
        // level is unlocked on every path. When the pitch equals the row length the inner loop
        // doesn't run and the level passes.
        bool clean = true;
        for (UINT y = 0; y < desc.Height; ++y)
            for (UINT x = row; x < UINT(r.Pitch); ++x)
                clean = clean && static_cast<const BYTE*>(r.pBits)[std::size_t(y) * r.Pitch + x] == 0;
        texture->UnlockRect(i);
        if (!clean)
            return false;
    }
    return true;
}

// The lock's pitch: as wide as a row, wider by a multiple of four bytes, and wider by an odd count
// (32-bit rows then go through the scratch row, not in place).
class TexturePitchTest : public TextureTest, public testing::WithParamInterface<UINT> {};

// For each width, noise texels are made into a texture twice, through a TGA image in memory and
// through the row callback, and the levels are compared byte for byte. Five widths, three shapes
// and thirteen formats make 195 combinations per pitch.
TEST_P(TexturePitchTest, RowsMakeTheTgaPathsTexelsInEveryFormat)
{
    // The padding belongs to the device's profile, so it is set before Start.
    setup_.profile.lockPitchPadding = GetParam();
    ASSERT_TRUE(Start());
    IDirect3DDevice8* device = CD3D8::GetInstance().GetDevice();
    const D3DFORMAT formats[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R8G8B8,   D3DFMT_R5G6B5, D3DFMT_X1R5G5B5,
                                 D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_X4R4G4B4, D3DFMT_R3G3B2, D3DFMT_A8R3G3B2,
                                 D3DFMT_A8,       D3DFMT_L8,       D3DFMT_A8L8};
    const UINT h = 5;
    // Widths around the pairs the X8R8G8B8 rows are filled by.
    for (const UINT w : {1u, 3u, 5u, 17u, 19u}) {
        std::vector<std::uint32_t> texels(w * h);
        // The seed depends on the width, so each width gets its own texels, random alpha included.
        std::uint32_t x = 7 + w;
        for (auto& t : texels)
            t = Noise(x);
        const Bytes tga = Tga32(w, h, texels);
        // The callback captures the texels and the width by reference, so it is valid only within
        // this pass of the loop. It writes exactly w texels to out.
        const platform::d3dx::ArgbRowSource rows = [&](UINT y, std::uint32_t* out) {
            std::copy_n(texels.data() + std::size_t(y) * w, w, out);
        };
        // One level at the image's size (straight into the level), a full chain, and another size.
        const struct {
            // A level count of 0 asks for the full mip chain. The 10x4 shape shrinks the five
            // rows, and it widens the images of 1, 3 and 5 texels but narrows those of 17 and 19.
            UINT width, height, levels;
        } shapes[] = {{w, h, 1}, {w, h, 0}, {10, 4, 1}};
        for (D3DFORMAT format : formats)
            for (const auto& s : shapes) {
                SCOPED_TRACE(testing::Message() << "width " << w << " format " << format << " " << s.width << "x"
                                                << s.height << " " << s.levels);
                IDirect3DTexture8* fromRows = nullptr;
                IDirect3DTexture8* fromTga = nullptr;
                // A format the device refuses is refused alike.
                const HRESULT made = D3DXCreateTextureFromFileInMemoryEx(
                    device, tga.data(), UINT(tga.size()), s.width, s.height, s.levels, 0, format, D3DPOOL_MANAGED,
                    D3DX_FILTER_TRIANGLE, D3DX_DEFAULT, 0, nullptr, nullptr, &fromTga);
                ASSERT_EQ(platform::d3dx::CreateTextureFromRows(device, w, h, rows, s.width, s.height, s.levels, 0,
                                                                format, D3DPOOL_MANAGED, D3DX_FILTER_TRIANGLE,
                                                                &fromRows),
                          made);
                // These five formats have to succeed; otherwise a device that refused everything
                // would pass through the skip below without comparing a texel.
                const bool common = format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8 ||
                                    format == D3DFMT_R5G6B5 || format == D3DFMT_A4R4G4B4 || format == D3DFMT_A1R5G5B5;
                EXPECT_TRUE(SUCCEEDED(made) || !common);
                if (FAILED(made))
                    continue;
                const std::vector<Bytes> expected = LevelBytes(fromTga);
                // LevelBytes reports failure as an empty list, so this keeps two failures from
                // counting as a match.
                EXPECT_FALSE(expected.empty());
                EXPECT_EQ(LevelBytes(fromRows), expected);
                EXPECT_TRUE(PaddingUntouched(fromRows));
                fromRows->Release();
                fromTga->Release();
            }
    }
    // A width of zero must give an error code and leave the output pointer null.
    IDirect3DTexture8* none = nullptr;
    const platform::d3dx::ArgbRowSource nothing = [](UINT, std::uint32_t*) {};
    EXPECT_EQ(platform::d3dx::CreateTextureFromRows(device, 0, h, nothing, 0, 0, 1, 0, D3DFMT_A8R8G8B8,
                                                    D3DPOOL_MANAGED, D3DX_FILTER_TRIANGLE, &none),
              D3DXERR_INVALIDDATA);
    EXPECT_EQ(none, nullptr);
}

// For 32-bit texels a padding of 12 keeps the pitch a multiple of four bytes, and 6 does not.
INSTANTIATE_TEST_SUITE_P(Pitches, TexturePitchTest, testing::Values(0u, 12u, 6u));

// The same planes go through CreateTextureFromPlanes and through BuildTgaImage with the D3DX
// loader, and the levels of both textures must match. The planes are 24-bit or palette-indexed
// colour, with or without alpha.
TEST_F(TextureTest, PlanesMakeTheTexelsOfTheirTgaImage)
{
    ASSERT_TRUE(Start());
    CD3D8& d3d = CD3D8::GetInstance();
    const std::int32_t h = 6;
    int n = 0;
    // Exactly sized planes, so a read past a row's last texel shows; widths with and without a rest
    // after the texels read four bytes at a time.
    for (const std::int32_t w : {1, 2, 5, 21}) {
        // Of the info header only width and height are filled in. Whether the colour plane holds
        // indices is told by the eightBit argument, not by the header.
        std::vector<BYTE> header(kImageHeaderSize, 0);
        BitmapHeader::Set(header, BitmapHeader::biWidth, w);
        BitmapHeader::Set(header, BitmapHeader::biHeight, h);
        std::uint32_t x = 3;
        // The bytes after the info header are the palette; noise there makes an index looked up in
        // the wrong entry show as a wrong colour.
        for (std::size_t i = kBitmapInfoHeaderSize; i < header.size(); ++i)
            header[i] = BYTE(Noise(x) >> 24);
        Bytes rgb(std::size_t(w) * h * 3), indices(std::size_t(w) * h), alpha(std::size_t(w) * h);
        for (BYTE& b : rgb)
            b = BYTE(Noise(x) >> 24);
        for (std::size_t i = 0; i < indices.size(); ++i) {
            indices[i] = BYTE(Noise(x) >> 24);
            // Every third alpha is exactly 0, which random bytes would seldom give: the six texels
            // of width 1 have it at 0 and 3.
            alpha[i] = BYTE(i % 3 == 0 ? 0 : Noise(x) >> 24);
        }
        const struct {
            bool eightBit;
            BYTE kind;
            DWORD flags;
            UINT levels;
        } cases[] = {{false, ALPHA_KIND_OPAQUE, 1, 1},      {false, ALPHA_KIND_OPAQUE, 2, 0},
                     {false, ALPHA_KIND_GRADED, 1, 1},      {false, ALPHA_KIND_COLOR_KEY, 0x82, 1},
                     {true, ALPHA_KIND_OPAQUE, 1, 1},       {true, ALPHA_KIND_OPAQUE, 0x82, 0},
                     {true, ALPHA_KIND_GRADED, 2, 1},       {true, ALPHA_KIND_COLOR_KEY, 1, 0}};
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "width " << w << " " << c.eightBit << " " << int(c.kind) << " "
                                            << c.flags << " " << c.levels);
            const Bytes& color = c.eightBit ? indices : rgb;
            // An opaque case passes no alpha plane at all, a null pointer with size 0, to both
            // paths.
            const BYTE* a = c.kind == ALPHA_KIND_OPAQUE ? nullptr : alpha.data();
            // The running number gives every texture its own name, rows0 to rows31 for four widths
            // of eight cases, so no two ask for the same record.
            TextureRecordRef record =
                CreateTextureFromPlanes("rows" + std::to_string(n++), header, color.data(), color.size(), c.eightBit,
                                        a, a ? alpha.size() : 0, c.kind, c.flags, D3DPOOL_MANAGED, c.levels, 0);
            ASSERT_FALSE(record.empty()) << Log();
            D3DSURFACE_DESC desc{};
            // The format is read back from the finished texture and requested for the TGA one, so
            // the comparison is about texels and not about which format gets picked.
            ASSERT_EQ(record->texture->GetLevelDesc(0, &desc), D3D_OK);
            const std::vector<BYTE> tga =
                BuildTgaImage(header, color.data(), color.size(), c.eightBit, a, a ? alpha.size() : 0, c.kind);
            IDirect3DTexture8* fromTga = nullptr;
            ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(d3d.GetDevice(), tga.data(), UINT(tga.size()), UINT(w),
                                                          UINT(h), c.levels, 0, desc.Format, D3DPOOL_MANAGED,
                                                          D3DX_FILTER_TRIANGLE, D3DX_DEFAULT, 0, nullptr, nullptr,
                                                          &fromTga),
                      D3D_OK);
            CTextureHandle handle(record.get());
            EXPECT_EQ(LevelBytes(handle.GetTexture()), LevelBytes(fromTga));
            // This texture is a plain COM pointer and is released by hand; the other one belongs
            // to its record.
            fromTga->Release();
        }
    }
}

} // namespace
