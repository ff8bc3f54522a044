#pragma once
// GDI fonts and the glyph tables rendered from them: every Shift-JIS character in a cell twice the
// font's character width, already in the texel format of the text texture, rendered the first
// time it is asked for.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "platform/d3d8/d3d8.h"
#include "platform/gdi/gdi_font.h"

namespace bren {

// Owns one HFONT; DeleteObject when the last reference goes.
struct CFontHandleSlot {
    HFONT handle = nullptr;
    CFontHandleSlot() = default;
    explicit CFontHandleSlot(HFONT h) : handle(h) {}
    CFontHandleSlot(const CFontHandleSlot&) = delete;
    CFontHandleSlot& operator=(const CFontHandleSlot&) = delete;
    ~CFontHandleSlot();
};

class CGdiFont {
public:
    CGdiFont(LONG width, LONG height, const char* faceName, LONG weight, BYTE pitchAndFamily, BYTE italic,
             BYTE underline, BYTE strikeOut);
    // Makes a new HFONT from the LOGFONTA; a failure stores a null handle.
    void CreateHandle();

    HFONT GetHandle() const { return handle_.empty() ? nullptr : handle_->handle; }
    long GetHandleUseCount() const { return handle_.use_count(); }

    LOGFONTA logFont{};

private:
    ref_object<CFontHandleSlot> handle_;
};

class CCharBlitter {
public:
    virtual ~CCharBlitter() = default;
    virtual void Setup(const CGdiFont& font) = 0;
    // Null before Setup; the texels stay where they are for the blitter's life.
    virtual const BYTE* GetGlyph(WORD code) = 0;
    virtual UINT GetCellWidth() const = 0;
    virtual UINT GetCellHeight() const = 0;
    virtual UINT GetCharWidth() const = 0;
    virtual UINT GetCharHeight() const = 0;
    virtual UINT GetBytesPerTexel() const = 0;
};

// The Shift-JIS character set in glyph-number order.
inline constexpr UINT kGlyphCount = 11472;
// Calls f(glyph number, code) for every character of the set, in order.
template <class F>
void ForEachGlyphCode(F&& f);

class CCharTable : public CCharBlitter {
public:
    // Sizes the cells and indexes the set; no glyph is rendered yet.
    void Setup(const CGdiFont& font) override;
    // Renders the glyph on first use; a code outside the set gets the space's glyph.
    const BYTE* GetGlyph(WORD code) override;
    UINT GetCellWidth() const override { return cellWidth_; }
    UINT GetCellHeight() const override { return cellHeight_; }
    UINT GetCharWidth() const override { return charWidth_; }
    UINT GetCharHeight() const override { return charHeight_; }
    UINT GetBytesPerTexel() const override { return bytesPerTexel_; }

    UINT GetGlyphStride() const { return glyphStride_; }
    std::size_t GetRenderedCount() const { return glyphStride_ ? glyphs_.size() / glyphStride_ : 0; }

protected:
    // Into a zeroed cell.
    virtual void RenderGlyph(WORD code, BYTE* destination) = 0;

    // The rendered glyphs in the order of first use; reserved whole so that they never move.
    std::vector<BYTE> glyphs_;
    // Per code its glyph number (the space's, 0, outside the set); per glyph number its code and
    // 1 + its place in glyphs_ (0 until rendered).
    std::vector<WORD> index_;
    std::vector<WORD> codes_;
    std::vector<WORD> places_;
    UINT glyphStride_ = 0;
    UINT charWidth_ = 0;
    UINT charHeight_ = 0;
    UINT cellWidth_ = 0;
    UINT cellHeight_ = 0;
    UINT bytesPerTexel_ = 0;
};

class CTexelConverter {
public:
    virtual ~CTexelConverter() = default;
    virtual UINT GetBytesPerTexel() const = 0;
    // Per row: count grey bytes (0..64) to texels, then skip the paddings (bytes).
    virtual void Convert(UINT count, UINT rows, const BYTE* source, BYTE* destination, UINT sourcePadding,
                         UINT destinationPadding) const = 0;
};

// Empty for a format without a converter.
ref_object<CTexelConverter> CreateTexelConverter(D3DFORMAT format);

// Grey-level tables by grey 0..64, built by the first CDXCharBlitter::Setup (or BuildGreyTables).
extern std::uint32_t g_greyTableT32a[65];
extern std::uint16_t g_greyTableT16a[65];
extern std::uint16_t g_greyTableT16b[65];
extern std::uint32_t g_greyTableT32b[65];
void BuildGreyTables();

// Converts a rows x width grey image (rows `sourcePitch` bytes apart) into a cell with its
// top-left texel at (left, top); the parts outside the cell are cut off.
void PlaceGlyph(const BYTE* source, UINT sourcePitch, UINT width, UINT rows, LONG left, LONG top, BYTE* cell,
                UINT cellWidth, UINT cellHeight, const CTexelConverter& converter);

struct CGdiGlyphContext {
    explicit CGdiGlyphContext(const CGdiFont& font, D3DFORMAT format);
    ~CGdiGlyphContext();
    CGdiGlyphContext(const CGdiGlyphContext&) = delete;
    CGdiGlyphContext& operator=(const CGdiGlyphContext&) = delete;

    ref_object<CTexelConverter> converter;
    std::vector<BYTE> scratch;
    CGdiFont font;
    HDC dc = nullptr;
    HGDIOBJ previous = nullptr;
    TEXTMETRICA metrics{};
};

class CDXCharBlitter : public CCharTable {
public:
    explicit CDXCharBlitter(D3DFORMAT format) : format_(format) {}
    void Setup(const CGdiFont& font) override;
    D3DFORMAT GetFormat() const { return format_; }

protected:
    void RenderGlyph(WORD code, BYTE* destination) override;

private:
    D3DFORMAT format_;
    ref_object<CGdiGlyphContext> context_;
};

// ---------------------------------------------------------------------------------------------

namespace detail {
struct ByteRange {
    BYTE first, last;
};
extern const ByteRange kSingleByteRange[1];
extern const ByteRange kLeadByteRanges[3];
extern const ByteRange kTrailByteRanges[2];
} // namespace detail

template <class F>
void ForEachGlyphCode(F&& f)
{
    UINT n = 0;
    for (const auto& r : detail::kSingleByteRange)
        for (UINT c = r.first; c <= r.last; ++c)
            f(n++, WORD(c));
    for (const auto& lead : detail::kLeadByteRanges)
        for (UINT l = lead.first; l <= lead.last; ++l)
            for (const auto& trail : detail::kTrailByteRanges)
                for (UINT t = trail.first; t <= trail.last; ++t)
                    f(n++, WORD(l << 8 | t));
}

} // namespace bren
