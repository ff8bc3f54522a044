/*
 * Turns GDI fonts into ready-made texture cells, one glyph at a time. Setup opens a memory DC with
 * the font selected, picks the converter for the texture format and lets CCharTable number the
 * character set. GetGlyph then maps a code to its glyph number and, on first use, has RenderGlyph
 * fetch a grey bitmap from GDI, which PlaceGlyph clips and converts into the cell. Setup has to
 * run before the first GetGlyph, and its context must live on because glyphs are rendered long
 * after it returns.
 */
#include "framework/gfx/gdi_font.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "framework/core/exception.h"
#include "framework/core/log.h"

namespace bren {

namespace detail {
// The order of these ranges fixes the glyph numbers. They give 192 single bytes plus 60 lead bytes
// times 188 trail bytes, 11472 in all, which has to equal kGlyphCount because CCharTable::Setup
// writes codes_ by glyph number.
const ByteRange kSingleByteRange[1] = {{0x20, 0xDF}};
const ByteRange kLeadByteRanges[3] = {{0x81, 0x9F}, {0xE0, 0xEF}, {0xF0, 0xFC}};
const ByteRange kTrailByteRanges[2] = {{0x40, 0x7E}, {0x80, 0xFC}};
} // namespace detail

CFontHandleSlot::~CFontHandleSlot()
{
    if (handle)
        DeleteObject(handle);
}

// A width of 0 leaves CCharTable with empty cells and a null glyph for every code, so a font meant
// for a blitter needs an explicit width. The sign of either size is dropped there.
CGdiFont::CGdiFont(LONG width, LONG height, const char* faceName, LONG weight, BYTE pitchAndFamily, BYTE italic,
                   BYTE underline, BYTE strikeOut)
{
    logFont.lfHeight = height;
    logFont.lfWidth = width;
    logFont.lfEscapement = 0;
    logFont.lfOrientation = 0;
    logFont.lfWeight = weight;
    logFont.lfItalic = italic;
    logFont.lfUnderline = underline;
    logFont.lfStrikeOut = strikeOut;
    logFont.lfCharSet = DEFAULT_CHARSET;
    logFont.lfOutPrecision = OUT_DEFAULT_PRECIS;
    logFont.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    logFont.lfQuality = DEFAULT_QUALITY;
    logFont.lfPitchAndFamily = pitchAndFamily;
    // Bounded copy: a longer name is cut rather than written past the field.
    if (faceName) {
        std::strncpy(logFont.lfFaceName, faceName, LF_FACESIZE - 1);
        logFont.lfFaceName[LF_FACESIZE - 1] = 0;
    }
    CreateHandle();
}

void CGdiFont::CreateHandle()
{
    HFONT h = CreateFontIndirectA(&logFont);
    handle_.reset(new CFontHandleSlot(h));
}

// ---------------------------------------------------------------------------------------------

void CCharTable::Setup(const CGdiFont& font)
{
    const UINT w = UINT(std::abs(font.logFont.lfWidth));
    const UINT h = UINT(std::abs(font.logFont.lfHeight));
    charWidth_ = w;
    charHeight_ = h;
    // Room for a two-byte character; a single-byte one is drawn from the left half.
    cellWidth_ = 2 * w;
    cellHeight_ = h;
    // Depends on bytesPerTexel_, so the derived class must set that first. A 16-bit format with 8
    // x 16 characters gives 2 * 16 * 16 = 512 bytes.
    glyphStride_ = GetBytesPerTexel() * GetCellHeight() * GetCellWidth();
    // Reserved but untouched: the memory of a glyph is only used once it is rendered.
    glyphs_ = std::vector<BYTE>();
    glyphs_.reserve(std::size_t(glyphStride_) * kGlyphCount);
    // Covers codes 0 to 0xFFFE; GetGlyph checks the size, so 0xFFFF also ends up at glyph 0, the
    // space.
    index_.assign(65535, 0);
    codes_.assign(kGlyphCount, 0);
    places_.assign(kGlyphCount, 0);
    ForEachGlyphCode([&](UINT n, WORD code) {
        index_[code] = WORD(n);
        codes_[n] = code;
    });
}

const BYTE* CCharTable::GetGlyph(WORD code)
{
    if (glyphStride_ == 0 || codes_.empty())
        return nullptr;
    const WORD n = code < index_.size() ? index_[code] : 0;
    if (places_[n] == 0) {
        const std::size_t at = glyphs_.size();
        // Stays within the reserved capacity because a glyph number is appended at most once, so
        // pointers handed out earlier remain valid.
        glyphs_.resize(at + glyphStride_, 0);
        try {
            RenderGlyph(codes_[n], glyphs_.data() + at);
        } catch (...) {
            // With the cell taken back and places_ still 0, the next request renders the glyph
            // again.
            glyphs_.resize(at);
            throw;
        }
        // Places count from 1 because 0 means not rendered: with 512-byte cells the third glyph
        // starts at 1024 and gets place 3.
        places_[n] = WORD(at / glyphStride_ + 1);
    }
    return glyphs_.data() + std::size_t(places_[n] - 1) * glyphStride_;
}

// ---------------------------------------------------------------------------------------------

std::uint32_t g_greyTableT32a[65];
std::uint16_t g_greyTableT16a[65];
std::uint16_t g_greyTableT16b[65];
std::uint32_t g_greyTableT32b[65];

void BuildGreyTables()
{
    for (UINT g = 0; g <= 64; ++g) {
        // The factor is 255 / 64, so grey 64 becomes exactly 255 and grey 32 is cut from 127.5 to
        // 127.
        const UINT level = UINT(float(g) * 3.984375f);
        g_greyTableT32a[g] = (level << 24) | 0x00FFFFFFu;
        // The level's low nibble falls on the red bits, which are all ones anyway, leaving four
        // bits of alpha: grey 32 gives 0x7F00 | 0x0FFF = 0x7FFF.
        g_greyTableT16a[g] = std::uint16_t(((level << 8) | 0x0FFFu) & 0xFFFFu);
        g_greyTableT16b[g] = std::uint16_t((level << 8) | 0x00FFu);
        g_greyTableT32b[g] = level << 24;
    }
}

namespace {

UINT GreyLevel(BYTE g)
{
    return UINT(float(std::min<BYTE>(g, 64)) * 3.984375f);
}

template <class Texel, class Map>
class CTableConverter final : public CTexelConverter {
public:
    explicit CTableConverter(Map map) : map_(map) {}
    UINT GetBytesPerTexel() const override { return sizeof(Texel); }
    void Convert(UINT count, UINT rows, const BYTE* source, BYTE* destination, UINT sourcePadding,
                 UINT destinationPadding) const override
    {
        for (UINT r = 0; r < rows; ++r) {
            for (UINT i = 0; i < count; ++i) {
                const Texel t = map_(*source++);
                // Copied bytewise because the destination is a plain byte buffer that need not be
                // aligned for Texel.
                std::memcpy(destination, &t, sizeof(Texel));
                destination += sizeof(Texel);
            }
            source += sourcePadding;
            destination += destinationPadding;
        }
    }

private:
    Map map_;
};

template <class Texel, class Map>
ref_object<CTexelConverter> MakeConverter(Map map)
{
    return ref_object<CTexelConverter>(new CTableConverter<Texel, Map>(map));
}

} // namespace

ref_object<CTexelConverter> CreateTexelConverter(D3DFORMAT format)
{
    // The alpha converters read the tables: make sure they exist.
    static const bool tablesBuilt = [] {
        BuildGreyTables();
        return true;
    }();
    (void)tablesBuilt;
    switch (format) {
    case D3DFMT_A8R8G8B8:
        return MakeConverter<std::uint32_t>([](BYTE g) { return g_greyTableT32a[std::min<BYTE>(g, 64)]; });
    case D3DFMT_A4R4G4B4:
        return MakeConverter<std::uint16_t>([](BYTE g) { return g_greyTableT16a[std::min<BYTE>(g, 64)]; });
    case D3DFMT_A8R3G3B2:
        return MakeConverter<std::uint16_t>([](BYTE g) { return g_greyTableT16b[std::min<BYTE>(g, 64)]; });
    case D3DFMT_R5G6B5:
        // Without alpha the grey has to go into the colour: 32 scales to 127 and packs as 15, 31
        // and 15, or 0x7BEF.
        return MakeConverter<std::uint16_t>([](BYTE g) {
            const UINT l = GreyLevel(g);
            return std::uint16_t(((l >> 3) << 11) | ((l >> 2) << 5) | (l >> 3));
        });
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
        // The top bit is set whatever the grey, so coverage shows only in the colour: grey 32
        // gives 0xBDEF.
        return MakeConverter<std::uint16_t>([](BYTE g) {
            const UINT l = GreyLevel(g);
            return std::uint16_t(0x8000u | ((l >> 3) << 10) | ((l >> 3) << 5) | (l >> 3));
        });
    default:
        return {};
    }
}

// ---------------------------------------------------------------------------------------------

CGdiGlyphContext::CGdiGlyphContext(const CGdiFont& f, D3DFORMAT format) : font(f)
{
    dc = CreateCompatibleDC(nullptr);
    if (dc)
        previous = SelectObject(dc, font.GetHandle());
    // Selecting a null font handle fails, so a font that could not be created takes the failure
    // path below and leaves the converter empty.
    if (dc && previous && GetTextMetricsA(dc, &metrics)) {
        scratch.assign(std::size_t(std::abs(font.logFont.lfWidth)) * std::size_t(std::abs(font.logFont.lfHeight)) * 4,
                       0);
        converter = CreateTexelConverter(format);
        return;
    }
    if (dc) {
        if (previous)
            SelectObject(dc, previous);
        DeleteDC(dc);
    }
    dc = nullptr;
    previous = nullptr;
    std::memset(&metrics, 0, sizeof(metrics));
    WriteLog("Failed CDXCharBlitter setup GDI");
}

// The font is taken out of the DC here, and the font member is destroyed only after this body, so
// its HFONT is not deleted while still selected.
CGdiGlyphContext::~CGdiGlyphContext()
{
    if (dc) {
        if (previous)
            SelectObject(dc, previous);
        DeleteDC(dc);
    }
    std::memset(&metrics, 0, sizeof(metrics));
}

void CDXCharBlitter::Setup(const CGdiFont& font)
{
    static const bool tablesBuilt = [] {
        BuildGreyTables();
        return true;
    }();
    (void)tablesBuilt;
    context_.reset(new CGdiGlyphContext(font, format_));
    // No converter (failed GDI set-up or an unsupported format) raises the null-pointer exception.
    try {
        // Has to come before CCharTable::Setup, which computes the glyph stride from it.
        bytesPerTexel_ = context_->converter->GetBytesPerTexel();
        CCharTable::Setup(font);
    } catch (...) {
        context_.release();
        throw;
    }
    // The context stays: glyphs are rendered as they are first drawn.
}

void CDXCharBlitter::RenderGlyph(WORD code, BYTE* destination)
{
    if (context_.empty())
        return; // a failed set-up leaves blank glyphs
    CGdiGlyphContext& ctx = *context_;
    GLYPHMETRICS gm{};
    static const MAT2 identity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    const DWORD size = GetGlyphOutlineA(ctx.dc, code, GGO_GRAY8_BITMAP, &gm, DWORD(ctx.scratch.size()),
                                        ctx.scratch.data(), &identity);
    // A character without ink, such as a space, has no bitmap; its cell keeps the zeros GetGlyph
    // put there.
    if (size == 0 || size == GDI_ERROR)
        return;
    // GDI pads each row to four bytes: a box 13 wide has a pitch of 16.
    const UINT pitch = (gm.gmBlackBoxX + 3) & ~3u;
    if (pitch == 0)
        return;
    UINT rows = gm.gmBlackBoxY;
    LONG originY = gm.gmptGlyphOrigin.y;
    // When the byte count disagrees with the box, the count decides: 208 bytes at pitch 16 are 13
    // rows even if the box says 12, and the image then starts one row higher.
    if (size != gm.gmBlackBoxY * pitch) {
        rows = size / pitch;
        originY += 1;
    }
    // Never read past what the call wrote into the scratch buffer.
    rows = std::min<UINT>(rows, UINT(std::min<std::size_t>(size, ctx.scratch.size()) / pitch));

    // The origin is measured up from the baseline while cell rows count down from the top: an
    // ascent of 14 and an origin of 12 put the first row at 2.
    PlaceGlyph(ctx.scratch.data(), pitch, gm.gmBlackBoxX, rows, gm.gmptGlyphOrigin.x, ctx.metrics.tmAscent - originY,
               destination, cellWidth_, cellHeight_, *ctx.converter);
}

void PlaceGlyph(const BYTE* source, UINT sourcePitch, UINT width, UINT rows, LONG left, LONG top, BYTE* cell,
                UINT cellWidth, UINT cellHeight, const CTexelConverter& converter)
{
    // Clipped to the cell so a large black box writes nothing outside its own cell.
    const UINT bpt = converter.GetBytesPerTexel();
    const LONG x0 = std::max<LONG>(left, 0);
    const LONG y0 = std::max<LONG>(top, 0);
    const LONG x1 = std::min<LONG>(left + LONG(width), LONG(cellWidth));
    const LONG y1 = std::min<LONG>(top + LONG(rows), LONG(cellHeight));
    if (x1 <= x0 || y1 <= y0)
        return;
    const UINT count = UINT(x1 - x0);
    const UINT destPitch = cellWidth * bpt;
    // Skips the rows and columns cut off at the top and left. With left -1, width 10 and a
    // 16-texel cell, x0 is 0 and x1 is 9, so each row starts one byte in.
    const BYTE* src = source + std::size_t(y0 - top) * sourcePitch + std::size_t(x0 - left);
    BYTE* dst = cell + std::size_t(y0) * destPitch + std::size_t(x0) * bpt;
    // The paddings carry both pointers from the end of one run to the start of the next: 9 bytes
    // taken from a pitch of 12 leave 3 to skip.
    converter.Convert(count, UINT(y1 - y0), src, dst, sourcePitch - count, destPitch - count * bpt);
}

} // namespace bren
