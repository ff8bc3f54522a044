#pragma once
// Texture tests: image files built in memory and served by name through the device's file
// source, the recording device, and a cache emptied after every test.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "framework/gfx/texture_cache.h"
#include "framework/io/mount_list.h"
#include "tests/framework/gfx/gfx_fixture.h"
#include "tests/support/memory_provider.h"

namespace gfxtest {

using Bytes = std::vector<unsigned char>;

using MemoryProvider = thvtest::MemoryProvider;

inline void Put32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

inline void Append32(Bytes& b, std::uint32_t v)
{
    b.resize(b.size() + 4);
    Put32(b, b.size() - 4, v);
}

// A BMP file; pixels top row first without padding (8-bit indices or red, green, blue).
// palette holds blue, green, red, unused per entry; paletteEntries is what biClrUsed says.
// infoSize is the info header's length (40, or 108 and 124 as image tools write by default).
inline Bytes MakeBmp(std::int32_t width, std::int32_t height, int bits, const Bytes& pixels, const Bytes& palette = {},
                     std::uint32_t clrUsed = 0, std::uint32_t infoSize = 40)
{
    Bytes b(14 + infoSize, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 14, infoSize);
    Put32(b, 18, std::uint32_t(width));
    Put32(b, 22, std::uint32_t(height));
    b[26] = 1;
    b[28] = static_cast<unsigned char>(bits);
    Put32(b, 46, clrUsed);
    if (bits == 8) {
        Bytes pal = palette;
        pal.resize((clrUsed == 0 ? 256 : clrUsed) * 4, 0);
        b.insert(b.end(), pal.begin(), pal.end());
    }
    Put32(b, 10, std::uint32_t(b.size())); // the pixels follow
    const int bpp = bits / 8;
    const std::size_t row = std::size_t(width > 0 ? width : 0) * bpp, stride = (row + 3) & ~std::size_t(3);
    const std::int32_t rows = height > 0 ? height : -height;
    for (std::int32_t y = rows - 1; y >= 0; --y) {
        for (std::size_t x = 0; x < row; ++x) {
            std::size_t i = std::size_t(y) * row + x;
            unsigned char v = i < pixels.size() ? pixels[i] : 0;
            if (bits == 24) // files hold blue, green, red
                v = pixels[std::size_t(y) * row + (x / 3) * 3 + (2 - x % 3)];
            b.push_back(v);
        }
        b.insert(b.end(), stride - row, 0xEE);
    }
    Put32(b, 2, std::uint32_t(b.size()));
    return b;
}

struct PtxEntry {
    std::string name;
    std::uint32_t kind;
    std::int32_t width, height;
    Bytes palette; // 1024 bytes
    Bytes color;
    Bytes alpha;
};

// A texture pack; every entry's data follows the index in order.
inline Bytes MakePtx(const std::vector<PtxEntry>& entries)
{
    Bytes index;
    Append32(index, std::uint32_t(entries.size()));
    std::size_t indexSize = 4;
    for (const auto& e : entries)
        indexSize += 4 + e.name.size() + 1 + 4;
    Bytes data;
    for (const auto& e : entries) {
        Append32(index, std::uint32_t(e.name.size() + 1));
        index.insert(index.end(), e.name.begin(), e.name.end());
        index.push_back(0);
        Append32(index, std::uint32_t(indexSize + data.size()));
        Append32(data, e.kind);
        Append32(data, std::uint32_t(e.width));
        Append32(data, std::uint32_t(e.height));
        Bytes pal = e.palette;
        pal.resize(1024, 0);
        data.insert(data.end(), pal.begin(), pal.end());
        data.insert(data.end(), e.color.begin(), e.color.end());
        data.insert(data.end(), e.alpha.begin(), e.alpha.end());
    }
    index.insert(index.end(), data.begin(), data.end());
    return index;
}

inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

class TextureTest : public GfxTest {
protected:
    void SetUp() override
    {
        GfxTest::SetUp();
        bren::SetMessageBoxHook(&QuietBox);
        provider_ = new MemoryProvider();
        bren::CD3D8::GetInstance().fileSource = bren::ProviderRef(provider_);
    }
    void TearDown() override
    {
        bren::CollectTextures(1);
        bren::CollectTextures(2);
        while (!bren::PopTextureHook().empty()) {
        }
        bren::CD3D8::GetInstance().fileSource.release();
        GfxTest::TearDown();
    }

    MemoryProvider* provider_ = nullptr;
};

} // namespace gfxtest
