#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <strings.h>
#include <thread>
#include <vector>

#include "framework/core/exception.h"
#include "framework/gfx/gdi_font.h"

namespace {

using namespace bren;

// A table that stamps each glyph with its code instead of asking GDI, and counts the renders.
class StampTable final : public CCharTable {
public:
    explicit StampTable(UINT bpt) { bytesPerTexel_ = bpt; }
    std::vector<WORD> order;

protected:
    void RenderGlyph(WORD code, BYTE* destination) override
    {
        order.push_back(code);
        std::memcpy(destination, &code, sizeof(code));
    }
};

WORD StampOf(const BYTE* glyph)
{
    WORD n;
    std::memcpy(&n, glyph, sizeof(n));
    return n;
}

TEST(GlyphTable, CharacterSetSizesAndLookup)
{
    UINT count = 0;
    ForEachGlyphCode([&](UINT n, WORD) { EXPECT_EQ(n, count++); });
    EXPECT_EQ(count, kGlyphCount);
    EXPECT_EQ(kGlyphCount, 11472u);

    CGdiFont font(6, 12, "MS Gothic", FW_NORMAL, FIXED_PITCH, 0, 0, 0);
    StampTable table(2);
    EXPECT_EQ(table.GetGlyph(0x41), nullptr); // before Setup
    table.Setup(font);
    EXPECT_TRUE(table.order.empty()); // nothing is rendered before it is asked for
    EXPECT_EQ(table.GetCellWidth(), 12u);
    EXPECT_EQ(table.GetCellHeight(), 12u);
    EXPECT_EQ(table.GetCharWidth(), 6u);
    EXPECT_EQ(table.GetCharHeight(), 12u);
    EXPECT_EQ(table.GetGlyphStride(), 288u);

    struct Case {
        WORD code;
        WORD drawn; // the space for codes outside the set
    };
    const Case cases[] = {
        {0x20, 0x20},     {0x41, 0x41},     {0xDF, 0xDF},     {0x8140, 0x8140}, {0x817E, 0x817E}, {0x8180, 0x8180},
        {0x81FC, 0x81FC}, {0x8240, 0x8240}, {0x9FFC, 0x9FFC}, {0xE040, 0xE040}, {0xFCFC, 0xFCFC}, {0xE07F, 0x20},
        {0x817F, 0x20},   {0x1F, 0x20},     {0xE0, 0x20},     {0xA040, 0x20},   {0xFD40, 0x20},   {0xFFFF, 0x20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const BYTE* glyph = table.GetGlyph(c.code);
        ASSERT_NE(glyph, nullptr);
        EXPECT_EQ(StampOf(glyph), c.drawn);
        // The rest of the cell is as the renderer left it: zero.
        EXPECT_TRUE(std::all_of(glyph + 2, glyph + 288, [](BYTE b) { return b == 0; }));
    }
    // Each glyph was rendered once, in the order first asked for; the earlier ones stayed put.
    const std::vector<WORD> rendered = {0x20, 0x41, 0xDF, 0x8140, 0x817E, 0x8180, 0x81FC, 0x8240, 0x9FFC, 0xE040, 0xFCFC};
    EXPECT_EQ(table.order, rendered);
    EXPECT_EQ(table.GetRenderedCount(), rendered.size());
    const BYTE* first = table.GetGlyph(0x20);
    for (WORD code = 0x8340; code < 0x8397; ++code)
        table.GetGlyph(code);
    EXPECT_EQ(table.GetGlyph(0x20), first);
    EXPECT_EQ(StampOf(table.GetGlyph(0x41)), 0x41);
}

TEST(GlyphTable, TexelsPerFormat)
{
    BuildGreyTables();
    struct Case {
        D3DFORMAT format;
        UINT bytes;
        BYTE grey;
        std::uint32_t texel;
    };
    const Case cases[] = {
        {D3DFMT_A8R8G8B8, 4, 64, 0xFFFFFFFFu}, {D3DFMT_A8R8G8B8, 4, 0, 0x00FFFFFFu},
        {D3DFMT_A8R8G8B8, 4, 32, 0x7FFFFFFFu}, {D3DFMT_A4R4G4B4, 2, 64, 0xFFFF},
        {D3DFMT_A4R4G4B4, 2, 32, 0x7FFF},      {D3DFMT_A4R4G4B4, 2, 0, 0x0FFF},
        {D3DFMT_A8R3G3B2, 2, 32, 0x7FFF},      {D3DFMT_A8R3G3B2, 2, 0, 0x00FF},
        {D3DFMT_R5G6B5, 2, 32, 0x7BEF},        {D3DFMT_R5G6B5, 2, 64, 0xFFFF},
        {D3DFMT_R5G6B5, 2, 0, 0x0000},         {D3DFMT_X1R5G5B5, 2, 32, 0xBDEF},
        {D3DFMT_A1R5G5B5, 2, 0, 0x8000},       {D3DFMT_A1R5G5B5, 2, 64, 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << " grey " << int(c.grey));
        ref_object<CTexelConverter> converter = CreateTexelConverter(c.format);
        ASSERT_FALSE(converter.empty());
        ASSERT_EQ(converter->GetBytesPerTexel(), c.bytes);
        BYTE out[4] = {};
        converter->Convert(1, 1, &c.grey, out, 0, 0);
        std::uint32_t texel = 0;
        std::memcpy(&texel, out, c.bytes);
        EXPECT_EQ(texel, c.texel);
    }
    EXPECT_TRUE(CreateTexelConverter(D3DFMT_X8R8G8B8).empty());
    EXPECT_EQ(g_greyTableT32b[64], 0xFF000000u);
    EXPECT_EQ(g_greyTableT32b[1], 3u << 24);
}

TEST(GlyphTable, ConvertSkipsPaddings)
{
    ref_object<CTexelConverter> converter = CreateTexelConverter(D3DFMT_R5G6B5);
    const BYTE source[] = {64, 64, 9, 9, 64, 0, 9, 9};
    std::uint16_t out[6];
    std::fill(std::begin(out), std::end(out), 0x1234);
    converter->Convert(2, 2, source, reinterpret_cast<BYTE*>(out), 2, 2);
    const std::uint16_t expected[6] = {0xFFFF, 0xFFFF, 0x1234, 0xFFFF, 0x0000, 0x1234};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(out[i], expected[i]) << i;
}

// Glyph placements that reach past the cell on each side keep every write inside it.
TEST(GlyphTable, PlacementIsClippedToTheCell)
{
    ref_object<CTexelConverter> converter = CreateTexelConverter(D3DFMT_A8R3G3B2);
    // A 3 x 3 image of full coverage, rows padded to 4.
    const BYTE image[12] = {64, 64, 64, 0, 64, 64, 64, 0, 64, 64, 64, 0};
    struct Case {
        LONG left, top;
        int inked; // texels written inside the 4 x 4 cell
    };
    const Case cases[] = {{0, 0, 9}, {1, 1, 9}, {-1, 0, 6}, {2, 0, 6}, {0, -2, 3}, {0, 3, 3}, {-3, 0, 0}, {4, 4, 0}, {-1, -1, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << "," << c.top);
        // The cell sits between guard texels that must stay untouched.
        std::vector<std::uint16_t> memory(16 + 32, 0);
        BYTE* cell = reinterpret_cast<BYTE*>(memory.data() + 16);
        PlaceGlyph(image, 4, 3, 3, c.left, c.top, cell, 4, 4, *converter);
        int inked = 0;
        for (std::size_t i = 0; i < memory.size(); ++i) {
            if (memory[i] == 0)
                continue;
            ASSERT_TRUE(i >= 16 && i < 32) << "write outside the cell at " << i;
            EXPECT_EQ(memory[i], 0xFFFF);
            ++inked;
        }
        EXPECT_EQ(inked, c.inked);
    }
}

TEST(GdiFont, UnknownFacesFallBackToTheGothicFace)
{
    const char* faces[] = {"MS Gothic", "\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e", "No Such Face 123", ""};
    for (const char* face : faces) {
        CGdiFont font(6, 12, face, FW_NORMAL, FIXED_PITCH, 0, 0, 0);
        ASSERT_NE(font.GetHandle(), nullptr) << face;
        EXPECT_STREQ(platform::GetFontFamilyName(font.GetHandle()), "IPAGothic") << face;
    }
    CGdiFont named(6, 12, "IPAGothic", FW_NORMAL, FIXED_PITCH, 0, 0, 0);
    EXPECT_STREQ(platform::GetFontFamilyName(named.GetHandle()), "IPAGothic");
    // Copies share the handle.
    CGdiFont copy = named;
    EXPECT_EQ(copy.GetHandle(), named.GetHandle());
    EXPECT_EQ(named.GetHandleUseCount(), 2);
}

// The file the system's whole font configuration picks for a family: the face asked for when
// its family is installed, else the gothic face, else whatever the configuration offers.
std::string SystemChoice(FcConfig* config, const std::string& family, bool bold, bool italic)
{
    const auto match = [&](const std::string& name, bool& exact) {
        FcPattern* pattern = FcPatternCreate();
        if (!name.empty())
            FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
        FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* found = FcFontMatch(config, pattern, &result);
        FcPatternDestroy(pattern);
        std::string file;
        exact = false;
        FcChar8* text = nullptr;
        if (found && FcPatternGetString(found, FC_FILE, 0, &text) == FcResultMatch)
            file = reinterpret_cast<const char*>(text);
        for (int i = 0; found && FcPatternGetString(found, FC_FAMILY, i, &text) == FcResultMatch; ++i)
            exact = exact || strcasecmp(reinterpret_cast<const char*>(text), name.c_str()) == 0;
        if (found)
            FcPatternDestroy(found);
        return file;
    };
    bool exact = false;
    const std::string asked = family.empty() ? std::string() : match(family, exact);
    if (!asked.empty() && exact)
        return asked;
    bool fallbackExact = false;
    const std::string fallback = match("IPAGothic", fallbackExact);
    return fallbackExact || asked.empty() ? fallback : asked;
}

// Fonts are matched against the font folders alone when that settles them; each face must still
// open the very file the whole system configuration would choose.
TEST(GdiFont, FacesOpenTheFileTheSystemConfigurationChooses)
{
    FcConfig* system = FcInitLoadConfigAndFonts();
    ASSERT_NE(system, nullptr);
    struct Face {
        const char* cp932;
        const char* utf8;
    };
    const Face faces[] = {
        {"\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e", "\xef\xbc\xad\xef\xbc\xb3 \xe3\x82\xb4\xe3\x82\xb7\xe3\x83\x83\xe3\x82\xaf"},
        {"MS Gothic", "MS Gothic"},
        {"IPAGothic", "IPAGothic"},
        {"ipagothic", "ipagothic"},
        {"IPAPGothic", "IPAPGothic"},
        {"IPAMincho", "IPAMincho"},
        {"DejaVu Sans", "DejaVu Sans"},
        {"DejaVu Sans Mono", "DejaVu Sans Mono"},
        {"sans-serif", "sans-serif"},
        {"No Such Face 123", "No Such Face 123"},
        {"", ""},
    };
    for (const Face& face : faces) {
        for (const LONG weight : {LONG(FW_NORMAL), LONG(FW_BOLD)}) {
            for (const BYTE italic : {BYTE(0), BYTE(1)}) {
                SCOPED_TRACE(testing::Message() << face.utf8 << " weight " << weight << " italic " << int(italic));
                CGdiFont font(6, 12, face.cp932, weight, FIXED_PITCH, italic, 0, 0);
                ASSERT_NE(font.GetHandle(), nullptr);
                EXPECT_EQ(platform::GetFontFileName(font.GetHandle()),
                          SystemChoice(system, face.utf8, weight >= FW_BOLD, italic != 0));
            }
        }
    }
    FcConfigDestroy(system);
}

// The configuration read on the preload's thread while fonts are made on two others: each font
// gets the face it would get without it, and the preload's end waits for its thread.
TEST(GdiFont, FontsMadeWhileThePreloadReadsTheConfigurationGetTheirFaces)
{
    for (int round = 0; round < 2; ++round) {
        const platform::FontPreload preload;
        std::string other;
        std::thread maker([&other] {
            CGdiFont font(6, 12, "No Such Face 123", FW_NORMAL, FIXED_PITCH, 0, 0, 0);
            other = font.GetHandle() ? platform::GetFontFamilyName(font.GetHandle()) : "(none)";
        });
        CGdiFont named(8, 16, "IPAGothic", FW_BOLD, FIXED_PITCH, 0, 0, 0);
        maker.join();
        ASSERT_NE(named.GetHandle(), nullptr);
        EXPECT_STREQ(platform::GetFontFamilyName(named.GetHandle()), "IPAGothic");
        EXPECT_EQ(other, "IPAGothic");
    }
}

TEST(GdiFont, GlyphOutlineShapesAndBlankCodes)
{
    CGdiFont font(6, 12, "MS Gothic", FW_NORMAL, FIXED_PITCH, 0, 0, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(SelectObject(dc, font.GetHandle()), nullptr);
    TEXTMETRICA tm{};
    ASSERT_TRUE(GetTextMetricsA(dc, &tm));
    EXPECT_EQ(tm.tmHeight, 12);
    EXPECT_GT(tm.tmAscent, 6);
    EXPECT_LE(tm.tmAscent, 12);
    const MAT2 identity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    GLYPHMETRICS gm{};
    const DWORD needed = GetGlyphOutlineA(dc, 0x81A1, GGO_GRAY8_BITMAP, &gm, 0, nullptr, &identity);
    ASSERT_NE(needed, GDI_ERROR);
    ASSERT_GT(needed, 0u);
    const UINT pitch = (gm.gmBlackBoxX + 3) & ~3u;
    EXPECT_EQ(needed, pitch * gm.gmBlackBoxY);
    std::vector<BYTE> buffer(needed);
    EXPECT_EQ(GetGlyphOutlineA(dc, 0x81A1, GGO_GRAY8_BITMAP, &gm, needed, buffer.data(), &identity), needed);
    BYTE most = 0;
    for (BYTE b : buffer)
        most = std::max(most, b);
    EXPECT_EQ(most, 64); // 65 levels: the black square is fully covered
    EXPECT_EQ(GetGlyphOutlineA(dc, 0x81A1, GGO_GRAY8_BITMAP, &gm, needed - 1, buffer.data(), &identity), GDI_ERROR);
    // Space, an unmapped double-byte code and a lone lead byte draw nothing.
    for (UINT code : {0x20u, 0x85A0u, 0x81u})
        EXPECT_EQ(GetGlyphOutlineA(dc, code, GGO_GRAY8_BITMAP, &gm, needed, buffer.data(), &identity), 0u) << code;
    EXPECT_EQ(GetGlyphOutlineA(dc, 0x81A1, 5, &gm, needed, buffer.data(), &identity), GDI_ERROR);
    SelectObject(dc, nullptr);
    DeleteDC(dc);
}

int InkIn(CCharBlitter& table, WORD code, UINT fromColumn, UINT toColumn)
{
    const BYTE* glyph = table.GetGlyph(code);
    int ink = 0;
    for (UINT r = 0; r < table.GetCellHeight(); ++r)
        for (UINT c = fromColumn; c < toColumn; ++c) {
            std::uint32_t t;
            std::memcpy(&t, glyph + (r * table.GetCellWidth() + c) * 4, 4);
            if (t != 0) {
                EXPECT_EQ(t & 0x00FFFFFFu, 0x00FFFFFFu);
                if ((t >> 24) != 0)
                    ++ink;
            }
        }
    return ink;
}

TEST(DXCharBlitter, RendersHalfAndFullWidthGlyphsIntoTheirCells)
{
    CGdiFont font(6, 12, "MS Gothic", FW_NORMAL, FIXED_PITCH, 0, 0, 0);
    CDXCharBlitter blitter(D3DFMT_A8R8G8B8);
    blitter.Setup(font);
    EXPECT_EQ(blitter.GetBytesPerTexel(), 4u);
    EXPECT_EQ(blitter.GetCellWidth(), 12u);
    EXPECT_GT(InkIn(blitter, 'A', 0, 6), 10);
    EXPECT_EQ(InkIn(blitter, 'A', 7, 12), 0); // a half-width glyph stays in the left half
    EXPECT_GT(InkIn(blitter, 0x8ABF, 0, 6), 5);  // kanji: both halves
    EXPECT_GT(InkIn(blitter, 0x8ABF, 6, 12), 5);
    EXPECT_EQ(InkIn(blitter, 0x20, 0, 12), 0);
    // Outside the set: the space glyph.
    EXPECT_EQ(blitter.GetGlyph(0xE07F), blitter.GetGlyph(0x20));
}

// A glyph rendered the first time it is drawn, after others in any order, has the texels it had
// when the whole set was rendered in order at start-up.
TEST(DXCharBlitter, FirstUseGlyphsMatchTheWholeSetRenderedInOrder)
{
    CGdiFont font(6, 12, "MS Gothic", FW_NORMAL, FIXED_PITCH, 0, 0, 0);
    CDXCharBlitter whole(D3DFMT_A4R4G4B4);
    whole.Setup(font);
    std::vector<WORD> codes;
    ForEachGlyphCode([&](UINT, WORD code) {
        whole.GetGlyph(code);
        codes.push_back(code);
    });
    CDXCharBlitter onDemand(D3DFMT_A4R4G4B4);
    onDemand.Setup(font);
    EXPECT_EQ(onDemand.GetRenderedCount(), 0u);
    // Backwards through every fifth code, after a few that come late in the set.
    std::vector<WORD> asked = {0x8ABF, 0x93FA, 0x41};
    for (std::size_t i = codes.size(); i-- > 0;)
        if (i % 5 == 0)
            asked.push_back(codes[i]);
    const std::size_t stride = whole.GetGlyphStride();
    int inked = 0;
    for (WORD code : asked) {
        const BYTE* a = whole.GetGlyph(code);
        const BYTE* b = onDemand.GetGlyph(code);
        ASSERT_EQ(std::memcmp(a, b, stride), 0) << std::hex << code;
        bool ink = false;
        for (std::size_t t = 1; t < stride; t += 2)
            ink = ink || (b[t] & 0xF0) != 0; // the alpha nibble of a little-endian A4R4G4B4 texel
        inked += ink;
    }
    EXPECT_GT(inked, 1500); // most of them are characters with ink, not blanks
    EXPECT_EQ(onDemand.GetRenderedCount(), std::set<WORD>(asked.begin(), asked.end()).size());
}

TEST(DXCharBlitter, UnsupportedFormatRaisesNull)
{
    CGdiFont font(6, 12, "MS Gothic", FW_NORMAL, FIXED_PITCH, 0, 0, 0);
    CDXCharBlitter wrongFormat(D3DFMT_X8R8G8B8);
    EXPECT_THROW(wrongFormat.Setup(font), Common::CNullPointerException);
    EXPECT_EQ(CreateFontIndirectA(nullptr), nullptr);
    // A context without a font cannot give metrics.
    HDC dc = CreateCompatibleDC(nullptr);
    TEXTMETRICA tm{};
    EXPECT_FALSE(GetTextMetricsA(dc, &tm));
    EXPECT_EQ(SelectObject(dc, nullptr), nullptr);
    DeleteDC(dc);
}

} // namespace
