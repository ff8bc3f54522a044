#pragma once
// Text as sprites: a registered font owns a glyph cache, an atlas texture of equal cells filled
// on demand from the font's glyph table and recycled least-recently-used. A text sprite lays its
// Shift-JIS characters out on fixed-width columns and submits one stretched sprite per glyph.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/gfx/gdi_font.h"
#include "framework/gfx/sprite.h"
#include "framework/gfx/texture_cache.h"

namespace bren {

// One decoded character: double-byte flag in the low byte of `kind`, the code (byte, or
// lead << 8 | trail).
struct TextEntry {
    std::uint32_t kind;
    std::uint32_t code;
};
static_assert(sizeof(TextEntry) == 8);

struct GlyphCell {
    std::uint32_t column;
    std::uint32_t row;
    std::uint32_t code;  // 0 = none
    std::uint32_t stamp; // 0 = never used
};

class CGlyphCache {
public:
    // Throws when the atlas cannot be made or the glyph table cannot be set up.
    CGlyphCache(const CGdiFont& font, UINT textureWidth, UINT textureHeight);
    ~CGlyphCache();
    CGlyphCache(const CGlyphCache&) = delete;
    CGlyphCache& operator=(const CGlyphCache&) = delete;

    UINT GetCellWidth() const { return blitter_->GetCellWidth(); }
    UINT GetCellHeight() const { return blitter_->GetCellHeight(); }
    UINT GetCharWidth() const { return blitter_->GetCharWidth(); }
    UINT GetCharHeight() const { return blitter_->GetCharHeight(); }
    UINT GetBytesPerTexel() const { return blitter_->GetBytesPerTexel(); }

    GlyphCell& GetCell(const TextEntry& entry);
    bool LockTexture();
    HRESULT UnlockTexture();

    HRESULT DrawText(int x, int y, int lineHeight, const RECT* clip, const std::vector<TextEntry>& codes,
                     CSprite2D& sprite, bool scale);
    void MeasureText(SIZE& size, const std::vector<TextEntry>& codes, int lineHeight) const;

    void ResetFrameUse() { ++frameSerial_; }

    const CTextureHandle& GetTexture() const { return texture_; }
    const std::vector<GlyphCell>& GetCells() const { return cells_; }
    // The codes drawn since the last flush.
    std::set<std::uint32_t> GetFrameSet() const;
    std::uint32_t GetClock() const { return clock_; }
    void SetClock(std::uint32_t clock) { clock_ = clock; }

private:
    ref_object<CCharBlitter> blitter_;
    D3DLOCKED_RECT locked_{0, nullptr};
    CTextureHandle texture_;
    std::uint32_t clock_ = 0;
    std::vector<GlyphCell> cells_;
    std::map<std::uint32_t, std::size_t> cellMap_;
    // Per cell, the frame serial it was last drawn in: a cell marked with the current serial
    // holds a glyph this frame's queued sprites still show.
    std::vector<std::uint64_t> frameMarks_;
    std::uint64_t frameSerial_ = 1;
};

CGlyphCache* RegisterFont(const CGdiFont& font, const std::string& name, UINT textureWidth, UINT textureHeight);
bool UnregisterFont(CGlyphCache* cache);
// 0xFFFFFFFF (as a pointer) when the name is not registered.
CGlyphCache* FindFont(const std::string& name);
bool IsFontRegistered(const CGlyphCache* cache);
void ClearFonts();
void ResetGlyphFrameUse();
bool IsTextFormatAlpha();

inline CGlyphCache* const kNoFont = reinterpret_cast<CGlyphCache*>(std::uintptr_t(0xFFFFFFFFu));

void DecodeText(const std::string& bytes, std::vector<TextEntry>& out);
bool LayoutChar(std::uint32_t code, int charWidth, int lineStart, int lineHeight, int& x, int& y, int& column);

class CTextSprite : public CSprite2D {
public:
    // Throws the null-pointer exception for a cache that is not registered.
    CTextSprite(CGlyphCache* font, const std::string& text, int batchKey);
    ~CTextSprite() override = default;

    bool SetFont(CGlyphCache* font);
    void SetText(const std::string& text);
    void AppendText(const std::string& text);
    // A font no longer registered measures (0, 0).
    void GetTextSize(SIZE& size, int lineHeight) const;
    // A font no longer registered draws nothing and returns S_OK.
    int Draw(float x, float y, int lineHeight, const RECT* clip, bool scale);
    int DrawFaded(float x, float y, BYTE level, int lineHeight, const RECT* clip, bool scale);

    CGlyphCache* GetFont() const { return font_; }
    const std::string& GetText() const { return text_; }
    const std::vector<TextEntry>& GetCodes() const { return codes_; }

private:
    CGlyphCache* font_;
    std::string text_;
    std::vector<TextEntry> codes_;
};

// One text draw as the recording renderer of tests logs it: the text, where, its colour (low 24
// bits) and alpha as the sprite held them when it was drawn.
struct TextDrawRecord {
    std::string text;
    float x = 0.0f;
    float y = 0.0f;
    DWORD rgb = 0;
    BYTE alpha = 0;
};
// While set, every text sprite that draws appends its record (tests); null stops it.
void SetTextDrawLog(std::vector<TextDrawRecord>* log);

namespace detail {
// Forgets the kept answer of IsTextFormatAlpha (tests that change the text format).
void ForgetTextFormatAlpha();
} // namespace detail

} // namespace bren
