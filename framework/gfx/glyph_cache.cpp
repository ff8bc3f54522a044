/*
 * Draws Shift-JIS text as sprites cut from an atlas texture that serves as a least-recently-used
 * cache of glyph cells. DecodeText splits a string into entries, DrawText lays them out, and
 * GetCell finds or fills the cell each one is drawn from. The atlas is locked on the first miss
 * and stays locked for later ones, so it has to be unlocked before pending sprites are flushed and
 * when DrawText ends. A registry owns the caches; text sprites keep plain pointers and look them
 * up there before use.
 */
#include "framework/gfx/glyph_cache.h"

#include <algorithm>
#include <cstring>
#include <ostream>

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/core/text.h"
#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/render_mode.h"

namespace bren {

namespace {

// The owners map holds the references and names only points into it, so a cache has to leave both
// together. Registering a name again redirects it, while the earlier cache stays owned and
// reachable by pointer.
struct FontRegistry {
    std::map<CGlyphCache*, ref_object<CGlyphCache>> owners;
    std::map<std::string, CGlyphCache*> names;
};

FontRegistry& Registry()
{
    static FontRegistry registry;
    return registry;
}

constexpr D3DFORMAT kNoFormat = 0;

// With no text format listed, the blitter finds no converter for kNoFormat and its Setup throws,
// so no cache can be built.
D3DFORMAT TextFormat()
{
    const auto& formats = CD3D8::GetInstance().textFormats;
    return formats.empty() ? kNoFormat : formats.front();
}

// -1 until first asked for, then 0 or 1.
int g_textFormatAlpha = -1;

} // namespace

// ---------------------------------------------------------------------------------------------

CGlyphCache::CGlyphCache(const CGdiFont& font, UINT width, UINT height)
{
    const D3DFORMAT format = TextFormat();
    blitter_.reset(new CDXCharBlitter(format));
    // Comes first because the capacity below needs the cell size, and because a failure here
    // throws before a texture is created.
    blitter_->Setup(font);
    const std::string name = FormatString(">tXtCh%lx", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(this)));
    ref_object<CTexture> atlas = CreateFittedTextureResource(&width, &height, format, D3DPOOL_MANAGED, 1, 0);
    if (atlas.empty())
        throw Common::CException("Failed CreateTexture");
    // The device may have fitted the size.
    D3DSURFACE_DESC desc{};
    if (SUCCEEDED(atlas->GetLevelDesc(0, &desc))) {
        width = desc.Width;
        height = desc.Height;
    }
    // Only whole cells count: a 256 x 256 atlas with 16 x 16 cells holds 16 * 16 = 256. A zero
    // cell size gives no cells instead of a division by zero.
    const UINT columns = GetCellWidth() ? width / GetCellWidth() : 0;
    const UINT rows = GetCellHeight() ? height / GetCellHeight() : 0;
    const UINT capacity = columns * rows;
    if (capacity < 100) {
        std::ostream& log = GetLogStream();
        log << "The generation of the cash buffer of 100 characters or less is detected. capacity:" << capacity
            << "\n";
        log.flush();
    }
    texture_ = RegisterTexture(name, atlas);
    cells_.resize(capacity);
    frameMarks_.assign(capacity, 0);
    // Cells are numbered row by row, so with 16 columns cell 17 is column 1, row 1. A stamp of 0
    // marks a cell never filled.
    for (UINT i = 0; i < capacity; ++i)
        cells_[i] = GlyphCell{i % columns, i / columns, 0, 0};
}

CGlyphCache::~CGlyphCache()
{
    UnlockTexture();
    frameMarks_.clear();
    cellMap_.clear();
    cells_.clear();
}

bool CGlyphCache::LockTexture()
{
    // A non-null pBits means the lock is still open, so a run of misses shares one lock.
    if (locked_.pBits)
        return true;
    D3DLOCKED_RECT rect{0, nullptr};
    if (FAILED(texture_.LockRect(0, &rect, nullptr, 0)) || !rect.pBits)
        return false;
    locked_ = rect;
    return true;
}

HRESULT CGlyphCache::UnlockTexture()
{
    if (!locked_.pBits)
        return 0;
    // Cleared before the call so that the old pointer cannot be used again, even if the unlock
    // fails.
    locked_ = D3DLOCKED_RECT{0, nullptr};
    return texture_.UnlockRect(0);
}

// A hit only renews the stamp; a miss evicts the cell with the lowest stamp and copies the glyph
// in. The returned reference stays good because cells_ keeps its size after construction, but the
// next call may give the cell to another code.
GlyphCell& CGlyphCache::GetCell(const TextEntry& entry)
{
    if (cells_.empty())
        throw Common::CIndexOutOfBoundsException("out of Index");
    // Without this the next increment would wrap to 0, the mark of an unfilled cell. The order of
    // use is lost once, and equal stamps are then evicted from the lowest index up.
    if (clock_ == 0xFFFFFFFFu) {
        for (GlyphCell& c : cells_)
            c.stamp = 1;
        clock_ = 1;
    }
    auto found = cellMap_.find(entry.code);
    if (found != cellMap_.end()) {
        GlyphCell& cell = cells_[found->second];
        cell.stamp = ++clock_;
        return cell;
    }
    std::size_t victim = 0;
    // Unfilled cells win with stamp 0, and ties go to the lower index: stamps 5, 3, 0, 0 pick cell
    // 2. Each miss scans the whole array.
    for (std::size_t i = 1; i < cells_.size(); ++i)
        if (cells_[i].stamp < cells_[victim].stamp)
            victim = i;
    GlyphCell& cell = cells_[victim];
    if (cell.stamp != 0 && frameMarks_[victim] == frameSerial_) {
        // Its glyph is still wanted by this frame's sprites: draw them before overwriting it.
        UnlockTexture();
        FlushSprites();
    }
    // Otherwise the old code would still lead to this cell and draw the new glyph.
    if (cell.stamp != 0)
        cellMap_.erase(cell.code);
    cellMap_[entry.code] = victim;
    cell.code = entry.code;
    cell.stamp = ++clock_;
    if (LockTexture()) {
        const BYTE* glyph = blitter_->GetGlyph(WORD(entry.code));
        const std::size_t rowBytes = std::size_t(GetCellWidth()) * GetBytesPerTexel();
        // Rows are stepped by the lock's pitch, which may exceed the texel width. With 32-byte
        // cell rows 16 high and a pitch of 512, column 3, row 2 starts at 96 + 16384 = 16480.
        BYTE* dst = static_cast<BYTE*>(locked_.pBits) + cell.column * rowBytes +
                    std::size_t(cell.row) * GetCellHeight() * std::size_t(locked_.Pitch);
        for (UINT r = 0; glyph && r < GetCellHeight(); ++r) {
            std::memcpy(dst, glyph, rowBytes);
            glyph += rowBytes;
            dst += locked_.Pitch;
        }
    }
    return cell;
}

std::set<std::uint32_t> CGlyphCache::GetFrameSet() const
{
    std::set<std::uint32_t> codes;
    for (std::size_t i = 0; i < cells_.size(); ++i)
        if (frameMarks_[i] == frameSerial_)
            codes.insert(cells_[i].code);
    return codes;
}

// Moves the pen for tabs, line feeds and spaces and returns true only for a character to be drawn,
// whose advance is left to the caller. DrawText and MeasureText share it so that measured and
// drawn layouts agree.
bool LayoutChar(std::uint32_t code, int w, int lineStart, int lineHeight, int& x, int& y, int& column)
{
    switch (code) {
    case 9:
        // At column 6 with w 8 this adds 2 * 8 = 16. The pen is then on a tab stop, so counting
        // can restart from 0.
        x += (4 - (column % 4)) * w;
        column = 0;
        return false;
    case 10:
        x = lineStart;
        y += lineHeight;
        column = 0;
        return false;
    case 32:
        x += w;
        column += 1;
        return false;
    case 0x8140:
        x += 2 * w;
        column += 2;
        return false;
    default:
        break;
    }
    // Only the low byte is tested, so a two-byte code with a trail such as 0 is dropped along with
    // control characters, without moving the pen.
    const std::uint32_t low = code & 0xFF;
    return !(low == 127 || low <= 31);
}

HRESULT CGlyphCache::DrawText(int x, int y, int lineHeight, const RECT* clip, const std::vector<TextEntry>& codes,
                              CSprite2D& sprite, bool scale)
{
    const int w = int(GetCharWidth());
    const int h = int(GetCharHeight());
    if (lineHeight < 0)
        lineHeight = h;
    const int lineStart = x;
    int column = 0;
    const float cellW = float(GetCellWidth());
    const float cellH = float(GetCellHeight());

    auto draw = [&](const TextEntry& e, int advance) {
        if (cells_.empty())
            return; // an atlas too small for one cell has nothing to show
        const GlyphCell& cell = GetCell(e);
        // A narrow character shows just the left half of its double-width cell.
        const bool wide = (e.kind & 0xFF) != 0;
        sprite.DrawStretched(float(x), float(y), float(advance), float(h), float(cell.column) * cellW,
                             float(cell.row) * cellH, wide ? cellW : float(GetCellWidth() / 2), cellH, clip, false,
                             false, scale);
        // From here on GetCell flushes the sprites before it gives this cell away within the same
        // frame.
        frameMarks_[std::size_t(&cell - cells_.data())] = frameSerial_;
    };

    if (!clip) {
        for (const TextEntry& e : codes) {
            if (!LayoutChar(e.code, w, lineStart, lineHeight, x, y, column))
                continue;
            const bool wide = (e.kind & 0xFF) != 0;
            const int advance = wide ? 2 * w : w;
            column += wide ? 2 : 1;
            draw(e, advance);
            x += advance;
        }
        return UnlockTexture();
    }

    bool open = false;
    std::size_t i = 0;
    const std::size_t n = codes.size();
    while (i < n) {
        // The vertical tests run once at the start of each line; open records that the current
        // line has passed them.
        if (!open) {
            if (y > clip->bottom)
                break;
            // Jumps over lines wholly above the clip without looking up a glyph. With y 0, h and
            // lineHeight 16 and a top of 40, two line feeds bring y to 32, where 48 reaches the
            // clip.
            if (y + h < clip->top) {
                bool found = false;
                for (; i < n; ++i) {
                    if (codes[i].code != 10)
                        continue;
                    y += lineHeight;
                    if (y + h >= clip->top) {
                        ++i;
                        found = true;
                        break;
                    }
                }
                if (!found)
                    break;
                x = lineStart;
                column = 0;
                continue;
            }
            open = true;
        }
        // Nothing further on this line can show, so the rest is skipped up to the next line feed,
        // or the loop ends if there is none.
        if (x > clip->right) {
            std::size_t j = i;
            while (j < n && codes[j].code != 10)
                ++j;
            if (j >= n)
                break;
            x = lineStart;
            y += lineHeight;
            column = 0;
            open = false;
            i = j + 1;
            continue;
        }
        const TextEntry& e = codes[i++];
        if (!LayoutChar(e.code, w, lineStart, lineHeight, x, y, column)) {
            if (e.code == 10)
                open = false;
            continue;
        }
        const bool wide = (e.kind & 0xFF) != 0;
        const int advance = wide ? 2 * w : w;
        column += wide ? 2 : 1;
        // Left of the clip the pen still advances, but no cell is spent.
        if (x + advance < clip->left) {
            x += advance;
            continue;
        }
        draw(e, advance);
        x += advance;
    }
    return UnlockTexture();
}

void CGlyphCache::MeasureText(SIZE& size, const std::vector<TextEntry>& codes, int lineHeight) const
{
    const int w = int(GetCharWidth());
    if (lineHeight < 0)
        lineHeight = int(GetCharHeight());
    int x = 0, y = lineHeight, column = 0, widest = -1;
    for (const TextEntry& e : codes) {
        // Taken before LayoutChar resets x. With w 8 and lineHeight 16, "AB", a line feed and "C"
        // give widest 16 and a last x of 8, so the size is 16 x 32. Empty text is 0 wide and one
        // line high.
        if (e.code == 10)
            widest = std::max(widest, x);
        if (!LayoutChar(e.code, w, 0, lineHeight, x, y, column))
            continue;
        // Drawn characters count towards the tab column, as when drawing.
        const bool wide = (e.kind & 0xFF) != 0;
        x += wide ? 2 * w : w;
        column += wide ? 2 : 1;
    }
    size.cx = std::max(x, widest);
    size.cy = y;
}

// ---------------------------------------------------------------------------------------------

CGlyphCache* RegisterFont(const CGdiFont& font, const std::string& name, UINT width, UINT height)
{
    try {
        ref_object<CGlyphCache> cache(new CGlyphCache(font, width, height));
        CGlyphCache* key = cache.get();
        FontRegistry& reg = Registry();
        reg.owners[key] = cache;
        const std::string registered =
            name.empty() ? FormatString("%lu", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(key)))
                         : name;
        reg.names[registered] = key;
        // The registry keeps the reference; the caller gets a plain pointer to hand to
        // UnregisterFont.
        return key;
    } catch (const std::exception& e) {
        WriteLog(e.what(), "exception CatchHandler");
    } catch (const std::string& s) {
        WriteLog(s, "_STL::string CatchHandler");
    } catch (const char* s) {
        WriteLog(s ? s : "", "char* CatchHandler");
    } catch (...) {
        WriteLog(GetErrorText(0), "unknown CatchHandler");
    }
    return nullptr;
}

bool UnregisterFont(CGlyphCache* cache)
{
    FontRegistry& reg = Registry();
    auto it = reg.owners.find(cache);
    if (it == reg.owners.end())
        return false;
    // One match is enough because a cache is registered under a single name; it may have none left
    // if a later font took that name.
    for (auto n = reg.names.begin(); n != reg.names.end(); ++n)
        if (n->second == cache) {
            reg.names.erase(n);
            break;
        }
    // Keeps the cache alive until the function returns, so its destructor runs after both maps
    // have let go of it.
    ref_object<CGlyphCache> owner = it->second;
    reg.owners.erase(it);
    return true;
}

CGlyphCache* FindFont(const std::string& name)
{
    FontRegistry& reg = Registry();
    auto it = reg.names.find(name);
    return it == reg.names.end() ? kNoFont : it->second;
}

bool IsFontRegistered(const CGlyphCache* cache)
{
    // Compares addresses without touching the object, so a pointer to a destroyed cache can be
    // tested. The cast only matches the key type.
    return cache && Registry().owners.count(const_cast<CGlyphCache*>(cache)) != 0;
}

void ClearFonts()
{
    FontRegistry& reg = Registry();
    reg.names.clear();
    // Moved out first so that the caches are destroyed at the end of the function, when the
    // registry is already empty.
    auto owners = std::move(reg.owners);
    reg.owners.clear();
}

void ResetGlyphFrameUse()
{
    for (auto& [key, cache] : Registry().owners)
        cache->ResetFrameUse();
}

bool IsTextFormatAlpha()
{
    if (g_textFormatAlpha < 0) {
        const D3DFORMAT f = TextFormat();
        // A1R5G5B5 does not count, since its converter puts the coverage into the colour bits.
        g_textFormatAlpha = (f == D3DFMT_A4R4G4B4 || f == D3DFMT_A8R3G3B2 || f == D3DFMT_A8R8G8B8) ? 1 : 0;
    }
    return g_textFormatAlpha == 1;
}

namespace detail {
void ForgetTextFormatAlpha() { g_textFormatAlpha = -1; }
} // namespace detail

// Appends to out without clearing it. Bytes 0x41 0x82 0xA0 become {0, 0x41} and {1, 0x82A0}; the
// trail byte is taken whatever its value.
void DecodeText(const std::string& bytes, std::vector<TextEntry>& out)
{
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        // One compare for both lead ranges: in byte arithmetic 0x81..0x9F map to 0..0x1E and
        // 0xE0..0xFC to 0x1F..0x3B, while 0x41 gives 0xC0 and 0xA0 gives 0xDF.
        if (std::uint8_t((b ^ 0x20) + 0x5F) < 0x3C) {
            // A lead byte at the end pairs with the terminating zero.
            const std::uint8_t trail = i + 1 < n ? static_cast<std::uint8_t>(bytes[i + 1]) : 0;
            out.push_back(TextEntry{1, std::uint32_t(b) << 8 | trail});
            ++i;
        } else {
            out.push_back(TextEntry{0, b});
        }
    }
}

// ---------------------------------------------------------------------------------------------

namespace {

// Runs in the sprite's base initializer, so an unregistered font throws before anything is built.
const CTextureHandle& AtlasOf(CGlyphCache* font)
{
    auto& owners = Registry().owners;
    auto it = owners.find(font);
    if (it == owners.end())
        throw Common::CNullPointerException("null");
    return it->second->GetTexture();
}

} // namespace

CTextSprite::CTextSprite(CGlyphCache* font, const std::string& text, int batchKey)
    : CSprite2D(AtlasOf(font), 1, batchKey), font_(font)
{
    if (!text.empty())
        SetText(text);
}

bool CTextSprite::SetFont(CGlyphCache* font)
{
    if (!IsFontRegistered(font))
        return false;
    // The decoded entries do not depend on the font, so only the pointer and the atlas texture
    // change.
    font_ = font;
    texture = font->GetTexture();
    return true;
}

void CTextSprite::SetText(const std::string& text)
{
    if (text == text_)
        return;
    text_ = text;
    codes_.clear();
    DecodeText(text_, codes_);
}

// Decodes just the added piece, so a two-byte character has to arrive whole in one call.
void CTextSprite::AppendText(const std::string& text)
{
    text_ += text;
    DecodeText(text, codes_);
}

void CTextSprite::GetTextSize(SIZE& size, int lineHeight) const
{
    if (!IsFontRegistered(font_)) {
        size = SIZE{0, 0};
        return;
    }
    font_->MeasureText(size, codes_, lineHeight);
}

namespace {
std::vector<TextDrawRecord>* g_textDrawLog = nullptr;
} // namespace

// The list is borrowed: it must outlive the recording, and null turns recording off.
void SetTextDrawLog(std::vector<TextDrawRecord>* log) { g_textDrawLog = log; }

// Overwrites mode on each visible draw, so apart from kHiddenRenderMode a mode set by the caller
// does not last. Positions are cut to whole pixels.
int CTextSprite::Draw(float x, float y, int lineHeight, const RECT* clip, bool scale)
{
    if (mode == kHiddenRenderMode)
        return S_OK;
    // A font that was unregistered (or cleared with the device) is gone: draw nothing.
    if (!IsFontRegistered(font_))
        return S_OK;
    // Recorded before the black case below changes the vertices, so the entry holds the colour the
    // caller set.
    if (g_textDrawLog != nullptr)
        g_textDrawLog->push_back({text_, x, y, vertices[0].diffuse & 0x00FFFFFFu, BYTE(vertices[0].diffuse >> 24)});
    if (IsTextFormatAlpha()) {
        mode = 1;
        return font_->DrawText(int(x), int(y), lineHeight, clip, codes_, *this, scale);
    }
    bool coloured = false;
    for (const SpriteVertex& v : vertices)
        coloured = coloured || (v.diffuse & 0x00FFFFFFu) != 0;
    if (coloured) {
        mode = 3;
        return font_->DrawText(int(x), int(y), lineHeight, clip, codes_, *this, scale);
    }
    // Reached only when all vertices are black. They are white just for this draw, and setting 0
    // afterwards restores the colour that was there.
    SetRgb(0xFFFFFF, -1);
    mode = 4;
    const int result = font_->DrawText(int(x), int(y), lineHeight, clip, codes_, *this, scale);
    SetRgb(0, -1);
    return result;
}

// The level goes into alpha if the atlas has it, otherwise into an equal grey: 0x80 becomes
// 0x808080. The change stays on the sprite after the call.
int CTextSprite::DrawFaded(float x, float y, BYTE level, int lineHeight, const RECT* clip, bool scale)
{
    if (IsTextFormatAlpha())
        SetAlpha(level, -1);
    else
        SetRgb(DWORD(level) * 0x010101u, -1);
    return Draw(x, y, lineHeight, clip, scale);
}

} // namespace bren
