/*
 * Checks the glyph cache and the text sprites built on it, with expected numbers worked out by
 * hand for a 6 by 12 font. Text is decoded into codes, each code is laid out and given a cell in
 * an atlas texture, and the resulting sprites wait in a batch that the tests read back before it
 * is flushed. The cache also keeps the set of codes used since the last flush, so a cell still
 * needed by a waiting sprite is not overwritten. Several tests change shared state such as the
 * font registry, the scripted device or the remembered text format, so the order of their steps
 * matters.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>

#include "framework/core/exception.h"
#include "framework/core/text.h"
#include "tests/framework/gfx/sprite_fixture.h"

namespace {

using namespace bren;
using gfxtest::SpriteTest;

// Gives each test one fixed font and small helpers. Tests go through Register and check its result
// before using the cache, because a failed registration yields null.
class GlyphCacheTest : public SpriteTest {
protected:
    CGlyphCache* Register(const std::string& name, UINT w = 256, UINT h = 256)
    {
        return RegisterFont(font_, name, w, h);
    }
    // The left x and top y of the sprites waiting in batch 0 (without the half-texel shift).
    std::vector<std::pair<float, float>> Positions()
    {
        // Sprite vertices sit half a unit up and left of the pixel grid. Adding 0.5 back gives
        // whole numbers, so the tests can compare positions exactly instead of within a tolerance.
        std::vector<std::pair<float, float>> out;
        for (const CSprite2D& s : Batch(0))
            out.emplace_back(s.vertices[0].x + 0.5f, s.vertices[0].y + 0.5f);
        return out;
    }
    // MeasureText takes decoded entries rather than a string, so the tests decode first, through
    // the same DecodeText that is tested on its own below.
    static std::vector<TextEntry> Codes(const std::string& text)
    {
        std::vector<TextEntry> codes;
        DecodeText(text, codes);
        return codes;
    }
    // Counts matches instead of stopping at the first, so a code wrongly stored in two cells shows
    // up as 2, and an evicted one as 0.
    static int CellsHolding(const CGlyphCache& cache, std::uint32_t code)
    {
        return int(std::count_if(cache.GetCells().begin(), cache.GetCells().end(),
                                 [&](const GlyphCell& c) { return c.code == code; }));
    }

    // The numbers throughout rest on this size: a single byte advances 6, a double byte 12, and a
    // tab stop is 24 wide. Changing it invalidates nearly every expected value here.
    CGdiFont font_{6, 12, "MS Gothic", FW_NORMAL, FIXED_PITCH, 0, 0, 0};
};

TEST_F(GlyphCacheTest, RegistryNamesAndCellLayout)
{
    std::size_t log = Mark();
    CGlyphCache* a = Register("main");
    ASSERT_NE(a, nullptr) << Log();
    EXPECT_EQ(LogSince(log).find("cash buffer"), std::string::npos);
    EXPECT_EQ(a->GetCellWidth(), 12u);
    EXPECT_EQ(a->GetCellHeight(), 12u);
    EXPECT_EQ(a->GetCharWidth(), 6u);
    EXPECT_EQ(a->GetCharHeight(), 12u);
    // Cells are 12 wide to fit a double byte character, so a 256 texel side holds 21 whole cells
    // and the atlas 21 * 21 = 441. Cells run row by row: index 22 is 1 * 21 + 1, hence column 1,
    // row 1.
    ASSERT_EQ(a->GetCells().size(), 441u);
    EXPECT_EQ(a->GetCells()[22].column, 1u);
    EXPECT_EQ(a->GetCells()[22].row, 1u);
    EXPECT_EQ(a->GetCells()[440].column, 20u);
    EXPECT_EQ(FindFont("main"), a);
    EXPECT_EQ(FindFont("other"), kNoFont);

    // Registering a name again moves the name to the new cache, while the old one stays
    // registered. Removing the old one later must not take the name away from its new owner.
    CGlyphCache* b = Register("main");
    CGlyphCache* unnamed = Register("");
    EXPECT_EQ(FindFont("main"), b);
    // A cache registered with an empty name can be found by its own address written in decimal.
    EXPECT_EQ(FindFont(FormatString("%lu", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(unnamed)))),
              unnamed);
    EXPECT_TRUE(UnregisterFont(a)); // still registered by pointer after losing its name
    EXPECT_EQ(FindFont("main"), b);
    EXPECT_TRUE(UnregisterFont(b));
    EXPECT_EQ(FindFont("main"), kNoFont);
    EXPECT_FALSE(UnregisterFont(b));
    EXPECT_TRUE(IsFontRegistered(unnamed));
    ClearFonts();
    EXPECT_FALSE(IsFontRegistered(unnamed));

    log = Mark();
    // A 64 texel side holds 5 cells, so the capacity is 25 and the low capacity message appears.
    // The 441 cells above stay clear of the limit of 100.
    CGlyphCache* small = Register("small", 64, 64);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->GetCells().size(), 25u);
    EXPECT_EQ(LogSince(log), "The generation of the cash buffer of 100 characters or less is detected. capacity:25\n");
}

TEST_F(GlyphCacheTest, AtlasFailureIsReportedAndGivesNull)
{
    // The failure has to be scripted before Register, which creates the atlas. The error ends up
    // in the log and as a null result instead of leaving Register as an exception, and the name is
    // not kept.
    Script().Fail("CreateTexture", E_OUTOFMEMORY);
    const std::size_t log = Mark();
    EXPECT_EQ(Register("broken"), nullptr);
    EXPECT_THAT(LogSince(log), testing::HasSubstr("exception CatchHandler"));
    EXPECT_THAT(LogSince(log), testing::HasSubstr("Failed CreateTexture"));
    EXPECT_EQ(FindFont("broken"), kNoFont);
}

TEST(TextDecoding, DecodeTextAndLayoutChar)
{
    std::vector<TextEntry> codes;
    // The length is given explicitly so that all 8 bytes count. 0x82, 0xE0 and 0xFC are lead bytes
    // and take the byte after them; 0xDF stands alone as a single byte. The final 0xFC has no
    // partner left and pairs with the terminating zero, giving 0xFC00.
    DecodeText(std::string("A\x82\xA0\t\xE0\x40\xDF\xFC", 8), codes);
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected = {
        {0, 'A'}, {1, 0x82A0}, {0, 9}, {1, 0xE040}, {0, 0xDF}, {1, 0xFC00}};
    ASSERT_EQ(codes.size(), expected.size());
    for (std::size_t i = 0; i < codes.size(); ++i) {
        EXPECT_EQ(codes[i].kind, expected[i].first) << i;
        EXPECT_EQ(codes[i].code, expected[i].second) << i;
    }

    // The last three fields are the pen and column expected after the call. A tab advances to the
    // next multiple of four columns: from column 1 or 5 that is 3 * 6 = 18, so x goes from 130 to
    // 148, and from column 0 a full 24. For a drawn character the pen stays put, leaving the
    // advance to the caller.
    struct Case {
        std::uint32_t code;
        int column;
        bool drawn;
        int x, y, newColumn;
    };
    // w = 6, line start 100, line height 20, from x 130, y 40.
    const Case cases[] = {
        {9, 0, false, 154, 40, 0},     {9, 1, false, 148, 40, 0},   {9, 5, false, 148, 40, 0},
        {10, 3, false, 100, 60, 0},    {32, 2, false, 136, 40, 3},  {0x8140, 1, false, 142, 40, 3},
        {'A', 2, true, 130, 40, 2},    {0x7F, 2, false, 130, 40, 2}, {0x1F, 2, false, 130, 40, 2},
        {0x827F, 2, false, 130, 40, 2}, {0x8141, 2, true, 130, 40, 2},
    };
    for (const Case& c : cases) {
        // The pen and column are passed by reference and changed by the call, so each case starts
        // from fresh values.
        int x = 130, y = 40, column = c.column;
        EXPECT_EQ(LayoutChar(c.code, 6, 100, 20, x, y, column), c.drawn) << c.code;
        EXPECT_EQ(x, c.x) << c.code;
        EXPECT_EQ(y, c.y) << c.code;
        EXPECT_EQ(column, c.newColumn) << c.code;
    }
}

TEST_F(GlyphCacheTest, MeasureTextUsesTheDrawingTabRule)
{
    CGlyphCache* cache = Register("m");
    ASSERT_NE(cache, nullptr);
    struct Case {
        const char* text;
        int lineHeight;
        LONG cx, cy;
    };
    // Width is that of the widest line and height is the number of lines times the line height, so
    // empty text still measures one line. A line height of -1 stands for the cell height, 12. In
    // "a\tb\tc" the pen goes 6, 24, 30, 48, 54. The split literal keeps the letter a from being
    // read as part of the hex escape.
    const Case cases[] = {
        {"", 12, 0, 12},       {"ab\nc", 12, 12, 24},    {"A\t", 12, 24, 12}, {"\t", -1, 24, 12},
        {"\x82\xA0" "a", 16, 18, 16}, {"abc\n\nx", 10, 18, 30}, {"a\tb\tc", 12, 54, 12},
    };
    for (const Case& c : cases) {
        SIZE size{};
        cache->MeasureText(size, Codes(c.text), c.lineHeight);
        EXPECT_EQ(size.cx, c.cx) << c.text;
        EXPECT_EQ(size.cy, c.cy) << c.text;
    }
}

TEST_F(GlyphCacheTest, DrawTextLaysOutTabsLinesAndCells)
{
    CGlyphCache* cache = Register("d");
    ASSERT_NE(cache, nullptr);
    CTextSprite text(cache, "A\tB\n\x82\xA0" "A\tC", 0);
    EXPECT_EQ(text.Draw(10.9f, 20.2f, 14, nullptr, false), S_OK);
    // The start point is cut to whole pixels, 10 and 20. In the second line the double byte
    // character counts as two columns and A as one, so the tab at column 3 adds just 6 and C lands
    // at 34, directly under B.
    const std::vector<std::pair<float, float>> expected = {{10, 20}, {34, 20}, {10, 34}, {22, 34}, {34, 34}};
    EXPECT_EQ(Positions(), expected);
    // A appears twice in the frame and holds one cell.
    EXPECT_EQ(CellsHolding(*cache, 'A'), 1);
    // Widths, heights and texture coordinates: half a cell for a single byte, a whole cell for a double byte.
    const float texW = 256.0f;
    for (std::size_t i = 0; i < Batch(0).size(); ++i) {
        const CSprite2D& s = Batch(0)[i];
        const bool wide = i == 2;
        EXPECT_FLOAT_EQ(s.vertices[3].x - s.vertices[0].x, wide ? 12.0f : 6.0f) << i;
        EXPECT_FLOAT_EQ(s.vertices[3].y - s.vertices[0].y, 12.0f) << i;
        EXPECT_FLOAT_EQ((s.vertices[3].u - s.vertices[0].u) * texW, wide ? 12.0f : 6.0f) << i;
        EXPECT_EQ(s.mode, 1);
        EXPECT_EQ(s.texture.GetTexture(), cache->GetTexture().GetTexture());
    }
    const std::set<std::uint32_t> frame = {'A', 'B', 'C', 0x82A0};
    EXPECT_EQ(cache->GetFrameSet(), frame);
    // Flushing empties the batch as well as the frame set, so the positions compared below come
    // from the clipped draw alone.
    FlushSprites();
    EXPECT_TRUE(cache->GetFrameSet().empty());

    // Lines above and below the clip are skipped whole; characters left of it are only laid out.
    const RECT clip{16, 14, 640, 27};
    // At line height 12 the lines start at y 0, 12, 24 and 36, against a clip from 14 to 27.
    // Characters start at x 10, 16 and 22, against a left edge of 16.
    text.SetText("a\nbb\ncde\nf");
    text.Draw(10, 0, 12, &clip, false);
    // "a" lies above; the first glyph of each later line ends exactly at the clip's left edge and
    // is cut away by the sprite; "f" lies below; "bb" is cut at the clip's top.
    const std::vector<std::pair<float, float>> clipped = {{16, 14}, {16, 24}, {22, 24}};
    EXPECT_EQ(Positions(), clipped);
    // The last visible line is cut at the clip's bottom.
    EXPECT_FLOAT_EQ(Batch(0).back().vertices[3].y, 27 - 0.5f);
}

TEST_F(GlyphCacheTest, UnmappedCodesDrawAsBlankCells)
{
    CGlyphCache* cache = Register("u");
    ASSERT_NE(cache, nullptr);
    // An atlas cell filled with 0xE07F (outside the character set) holds the space's texels.
    const TextEntry outside{1, 0xE07F};
    const GlyphCell& cell = cache->GetCell(outside);
    ASSERT_TRUE(cache->LockTexture());
    D3DLOCKED_RECT r{};
    cache->UnlockTexture();
    ASSERT_EQ(cache->GetTexture().LockRect(0, &r, nullptr, 0), D3D_OK);
    const UINT bpt = cache->GetBytesPerTexel();
    int ink = 0;
    // Rows are stepped by the locked pitch, which may be larger than the texels of a row need. Any
    // nonzero byte inside the 12 by 12 cell counts as ink.
    for (UINT y = 0; y < 12; ++y)
        for (UINT x = 0; x < 12 * bpt; ++x)
            ink += static_cast<BYTE*>(r.pBits)[(cell.row * 12 + y) * UINT(r.Pitch) + cell.column * 12 * bpt + x] != 0;
    cache->GetTexture().UnlockRect(0);
    EXPECT_EQ(ink, 0);
}

TEST_F(GlyphCacheTest, LeastRecentlyUsedCellsAreRecycled)
{
    CGlyphCache* cache = Register("lru", 64, 64); // 25 cells
    ASSERT_NE(cache, nullptr);
    // Fills all 25 cells with A to Y, in that order, so A is the oldest until it is asked for
    // again below.
    for (std::uint32_t c = 'A'; c < 'A' + 25; ++c)
        cache->GetCell(TextEntry{0, c});
    EXPECT_EQ(CellsHolding(*cache, 'A'), 1);
    cache->GetCell(TextEntry{0, 'A'}); // A is now the most recent
    const GlyphCell& fresh = cache->GetCell(TextEntry{0, 'z'});
    EXPECT_EQ(fresh.code, std::uint32_t('z'));
    EXPECT_EQ(CellsHolding(*cache, 'B'), 0); // B was the least recent
    EXPECT_EQ(CellsHolding(*cache, 'A'), 1);

    // The stamp clock wraps by setting every stamp to 1.
    cache->SetClock(0xFFFFFFFFu);
    // C is already cached, so this is a hit that has to advance the clock past its largest value.
    // Every cell is first levelled to 1 and then C gets 2, which keeps it newer than the rest; the
    // earlier order among the others is lost.
    const GlyphCell& hit = cache->GetCell(TextEntry{0, 'C'});
    EXPECT_EQ(hit.stamp, 2u);
    EXPECT_EQ(cache->GetClock(), 2u);
    for (const GlyphCell& c : cache->GetCells())
        EXPECT_EQ(c.stamp, c.code == 'C' ? 2u : 1u);
}

TEST_F(GlyphCacheTest, VictimInThisFrameForcesAFlush)
{
    CGlyphCache* cache = Register("flush", 64, 64); // 25 cells
    ASSERT_NE(cache, nullptr);
    std::string text;
    for (char c = 'A'; c < 'A' + 26; ++c)
        text.push_back(c);
    CTextSprite sprite(cache, text, 0);
    // Marks the transcript before drawing, so the draw call found below can only come from the
    // flush inside Draw.
    const std::size_t mark = Script().transcript.size();
    sprite.Draw(0, 0, -1, nullptr, false);
    // The 26th glyph needed the cell of the first: the 25 sprites before it were drawn first.
    const auto draws = Calls(mark, {"DrawPrimitive"});
    ASSERT_EQ(draws.size(), 1u);
    // 25 sprites of two triangles each make 50 primitives, and 4 is the triangle list type.
    // Overwriting A's cell before this call would have shown Z where A was queued. Z then waits
    // alone at x 25 * 6 = 150.
    EXPECT_EQ(draws[0], "DrawPrimitive(4,50)");
    ASSERT_EQ(Batch(0).size(), 1u);
    EXPECT_FLOAT_EQ(Batch(0)[0].vertices[0].x, 150 - 0.5f);
    EXPECT_EQ(cache->GetFrameSet(), std::set<std::uint32_t>{'Z'});
}

TEST_F(GlyphCacheTest, TextSpriteModesByTextFormat)
{
    // A format without alpha: the coverage is grey and the blending follows the colour.
    CD3D8::GetInstance().textFormats = {D3DFMT_R5G6B5};
    // The answer about alpha is remembered between calls, so it must be dropped whenever the
    // format list changes and before the next query.
    detail::ForgetTextFormatAlpha();
    CGlyphCache* cache = Register("grey");
    ASSERT_NE(cache, nullptr);
    EXPECT_FALSE(IsTextFormatAlpha());
    EXPECT_EQ(cache->GetBytesPerTexel(), 2u);
    CTextSprite black(cache, "x", 0);
    black.SetRgb(0, -1);
    black.Draw(0, 0, -1, nullptr, false);
    ASSERT_EQ(Batch(0).size(), 1u);
    EXPECT_EQ(Batch(0)[0].mode, 4);
    // The colour change for black is made on the queued sprite; the text sprite keeps its own
    // black vertices, so a later draw starts from the right colour.
    EXPECT_EQ(Batch(0)[0].vertices[0].diffuse, 0xFFFFFFFFu);
    EXPECT_EQ(black.vertices[0].diffuse, 0xFF000000u);
    CTextSprite red(cache, "x", 0);
    red.SetRgb(0xFF0000, 2);
    red.Draw(0, 0, -1, nullptr, false);
    EXPECT_EQ(Batch(0)[1].mode, 3);
    // Fading scales the grey level; with an alpha format it sets the alpha instead.
    red.DrawFaded(0, 0, 0x40, -1, nullptr, false);
    EXPECT_EQ(Batch(0)[2].vertices[1].diffuse, 0xFF404040u);
    detail::ForgetTextFormatAlpha();
    CD3D8::GetInstance().textFormats = {D3DFMT_A4R4G4B4};
    EXPECT_TRUE(IsTextFormatAlpha());
    // The same sprite and atlas now give mode 1, so the mode is chosen at each draw from the
    // current format. The batch was not flushed in between, which is why the indices keep counting
    // up.
    red.DrawFaded(0, 0, 0x40, -1, nullptr, false);
    EXPECT_EQ(Batch(0)[3].mode, 1);
    EXPECT_EQ(Batch(0)[3].vertices[0].diffuse, 0x40404040u);
}

TEST_F(GlyphCacheTest, TextSpritesOfAGoneFontDrawNothing)
{
    CGlyphCache* cache = Register("gone");
    ASSERT_NE(cache, nullptr);
    CTextSprite text(cache, "abc", 0);
    SIZE size{};
    text.GetTextSize(size, -1);
    EXPECT_EQ(size.cx, 18);
    // From here on the text sprite still refers to a font the registry no longer holds. Drawing
    // and measuring treat that as empty text and still report success, SetFont refuses the
    // pointer, and the constructor throws.
    ASSERT_TRUE(UnregisterFont(cache));
    EXPECT_EQ(text.Draw(0, 0, -1, nullptr, false), S_OK);
    EXPECT_TRUE(Batch(0).empty());
    text.GetTextSize(size, -1);
    EXPECT_EQ(size.cx, 0);
    EXPECT_FALSE(text.SetFont(cache));
    EXPECT_THROW(CTextSprite(cache, "x", 0), Common::CNullPointerException);

    CGlyphCache* other = Register("other");
    // The text outlives its font: "abc" is still there, and after the append all four characters
    // draw with the new one.
    EXPECT_TRUE(text.SetFont(other));
    text.AppendText("d");
    EXPECT_EQ(text.GetText(), "abcd");
    text.Draw(0, 0, -1, nullptr, false);
    EXPECT_EQ(Batch(0).size(), 4u);
    ClearFonts();
    // Drops the four sprites still waiting, so an empty batch afterwards proves that the last draw
    // added none.
    Batch(0).clear();
    text.Draw(0, 0, -1, nullptr, false);
    EXPECT_TRUE(Batch(0).empty());
}

} // namespace

namespace {

using namespace bren;

// Each appended piece is decoded alone, so a double byte character split across two calls does not
// join up, although the stored bytes do. Callers must append whole characters.
TEST_F(GlyphCacheTest, AppendKeepsEachPieceDecodedOnItsOwn)
{
    CGlyphCache* cache = Register("append");
    ASSERT_NE(cache, nullptr);
    CTextSprite text(cache, "", 3);
    EXPECT_EQ(text.GetBatchKey(), 3);
    EXPECT_EQ(text.mode, 1);
    text.AppendText("a\x82");
    text.AppendText("\xA0");
    EXPECT_EQ(text.GetText(), "a\x82\xA0");
    ASSERT_EQ(text.GetCodes().size(), 3u);
    EXPECT_EQ(text.GetCodes()[1].code, 0x8200u); // the lead byte took the terminating zero
    EXPECT_EQ(text.GetCodes()[2].code, 0xA0u);
    // Setting the same bytes keeps the codes as they are; other bytes decode afresh.
    text.SetText("a\x82\xA0");
    EXPECT_EQ(text.GetCodes().size(), 3u);
    text.SetText("b\x82\xA0");
    ASSERT_EQ(text.GetCodes().size(), 2u);
    EXPECT_EQ(text.GetCodes()[1].code, 0x82A0u);
}

} // namespace
