/*
 * Checks the conversions between Direct3D 8 constants and their names in both directions, plus the
 * words that select windowed mode. The tests are plain table checks and start no device. An
 * unrecognised name or value gives a fixed fallback instead of an error. Format and swap effect
 * names must match in case, while window mode words may be in either case.
 */
#include <gtest/gtest.h>

#include "framework/gfx/d3d_names.h"

namespace {

using namespace bren;

TEST(D3DNames, TextToValue)
{
    // Each text goes through all four lookups, so a row also pins the fallback of the three it
    // does not belong to: format 0, swap effect 1 (D3DSWAPEFFECT_DISCARD), filter 0 and
    // multisample 0. The trailing space after D3DFMT_D24S8 is enough to miss.
    struct Case {
        const char* text;
        DWORD format, swap, filter, multiSample;
    } cases[] = {
        {"D3DFMT_A8R8G8B8", D3DFMT_A8R8G8B8, 1, 0, 0},
        {"D3DFMT_a8r8g8b8", D3DFMT_UNKNOWN, 1, 0, 0},
        {"D3DFMT_DXT1", D3DFMT_DXT1, 1, 0, 0},
        {"D3DFMT_INDEX32", D3DFMT_INDEX32, 1, 0, 0},
        {"D3DFMT_D24S8 ", D3DFMT_UNKNOWN, 1, 0, 0},
        {"D3DSWAPEFFECT_FLIP", 0, D3DSWAPEFFECT_FLIP, 0, 0},
        {"D3DSWAPEFFECT_COPY", 0, D3DSWAPEFFECT_COPY, 0, 0},
        {"D3DSWAPEFFECT_COPY_VSYNC", 0, D3DSWAPEFFECT_COPY_VSYNC, 0, 0},
        {"D3DSWAPEFFECT_DISCARD", 0, D3DSWAPEFFECT_DISCARD, 0, 0},
        {"d3dswapeffect_flip", 0, D3DSWAPEFFECT_DISCARD, 0, 0},
        {"D3DTEXF_POINT", 0, 1, D3DTEXF_POINT, 0},
        {"D3DTEXF_GAUSSIANCUBIC", 0, 1, D3DTEXF_GAUSSIANCUBIC, 0},
        {"D3DTEXF_NONE", 0, 1, D3DTEXF_NONE, 0},
        {"D3DMULTISAMPLE_2_SAMPLES", 0, 1, 0, 2},
        {"D3DMULTISAMPLE_16_SAMPLES", 0, 1, 0, 16},
        {"D3DMULTISAMPLE_1_SAMPLES", 0, 1, 0, 0},
        {"D3DMULTISAMPLE_17_SAMPLES", 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatFromName(c.text), c.format) << c.text;
        EXPECT_EQ(SwapEffectFromName(c.text), c.swap) << c.text;
        EXPECT_EQ(TextureFilterFromName(c.text), c.filter) << c.text;
        EXPECT_EQ(MultiSampleFromName(c.text), c.multiSample) << c.text;
    }
}

TEST(D3DNames, EveryFormatNameRoundTrips)
{
    const DWORD values[] = {20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 34, 40, 41, 50, 51, 52, 60, 61, 62,
                            63, 64, 65, 67, D3DFMT_UYVY, D3DFMT_YUY2, D3DFMT_DXT1, D3DFMT_DXT2, D3DFMT_DXT3,
                            D3DFMT_DXT4, D3DFMT_DXT5, 70, 71, 73, 75, 80, 77, 79, 100, 101, 102};
    EXPECT_EQ(std::size(values), 42u);
    // A format missing from the names would come back as D3DFMT_UNKNOWN and then as 0, so a gap in
    // either direction breaks the trip.
    for (DWORD v : values)
        EXPECT_EQ(FormatFromName(FormatName(v)), v) << v;
    EXPECT_STREQ(FormatName(0x31545844), "D3DFMT_DXT1");
    EXPECT_STREQ(FormatName(32), "D3DFMT_UNKNOWN");
    EXPECT_STREQ(FormatName(0), "D3DFMT_UNKNOWN");
}

TEST(D3DNames, ValueToText)
{
    EXPECT_STREQ(TextureFilterName(2), "D3DTEXF_LINEAR");
    EXPECT_STREQ(TextureFilterName(0), "D3DTEXF_NONE");
    // 6 is one past D3DTEXF_GAUSSIANCUBIC, the last filter. Filters fall back to a valid name,
    // pools to a separate unknown one.
    EXPECT_STREQ(TextureFilterName(6), "D3DTEXF_NONE");
    EXPECT_STREQ(PoolName(D3DPOOL_DEFAULT), "D3DPOOL_DEFAULT");
    EXPECT_STREQ(PoolName(D3DPOOL_MANAGED), "D3DPOOL_MANAGED");
    EXPECT_STREQ(PoolName(D3DPOOL_SYSTEMMEM), "D3DPOOL_SYSTEMMEM");
    EXPECT_STREQ(PoolName(3), "D3DPOOL_UNKNOWN");
}

TEST(D3DNames, WindowModeWords)
{
    for (const char* yes : {"w", "WIN", "window", "WINDOW", "Windows"})
        EXPECT_TRUE(IsWindowModeWord(yes)) << yes;
    // Whole words are compared: "windowed" fails although it begins with "window", and a leading
    // space is not trimmed.
    for (const char* no : {"", "wi", "windowed", "full", " w"})
        EXPECT_FALSE(IsWindowModeWord(no)) << no;
    EXPECT_FALSE(IsWindowModeWord(nullptr));
}

} // namespace
