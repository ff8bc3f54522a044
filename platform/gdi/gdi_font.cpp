#include "platform/gdi/gdi_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <strings.h>
#include <system_error>

#include "platform/win32/encoding.h"

struct GdiFontRecord {
    LOGFONTA logFont{};
    FT_Face face = nullptr;
    std::string family;
    std::string file;
    LONG ascent = 0;
    LONG descent = 0;
};

struct GdiDcRecord {
    HGDIOBJ selected = nullptr;
};

#if defined(__SANITIZE_ADDRESS__)
// fontconfig keeps its configuration until FcFini, which nothing may call while another font user
// could still be alive: every program that opens fonts here (the tools too, not only the tests
// that get tests/lsan.supp) would otherwise fail its leak check on that. Linked in with the font
// code that makes the allocation; our own code is never suppressed.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

namespace {

// The stock object a new context starts with; it is no font of ours.
int g_stockFont = 0;

// FreeType faces are not thread-safe; one lock guards the library and every face.
std::mutex& FontLock()
{
    static std::mutex lock;
    return lock;
}

FT_Library Library()
{
    static FT_Library library = [] {
        FT_Library lib = nullptr;
        if (FT_Init_FreeType(&lib) != 0)
            return FT_Library(nullptr);
        return lib;
    }();
    return library;
}

constexpr const char* kFallbackFamily = "IPAGothic";

// The file fontconfig matches for a family; false when it finds nothing. `exact` says whether
// the matched family is the one asked for.
// The standard font folders and their caches, without the system's rules: reading those rules
// costs ten times as much as the folders' caches, and with an installed face of the family
// asked for (or the gothic fallback) they choose the same file. Null when it cannot be read.
FcConfig* FolderConfig()
{
    static FcConfig* config = [] {
        static const char kFolders[] = "<fontconfig>"
                                       "<dir>/usr/share/fonts</dir><dir>/usr/local/share/fonts</dir>"
                                       "<dir prefix=\"xdg\">fonts</dir><dir>~/.fonts</dir>"
                                       "<cachedir>/var/cache/fontconfig</cachedir>"
                                       "<cachedir prefix=\"xdg\">fontconfig</cachedir><cachedir>~/.fontconfig</cachedir>"
                                       "</fontconfig>";
        FcConfig* folders = FcConfigCreate();
        if (folders && (!FcConfigParseAndLoadFromMemory(folders, reinterpret_cast<const FcChar8*>(kFolders), FcFalse) ||
                        !FcConfigBuildFonts(folders))) {
            FcConfigDestroy(folders);
            folders = nullptr;
        }
        return folders;
    }();
    return config;
}

// The file fontconfig matches for a family in a configuration (null: the system's); false when it
// finds nothing. `exact` says whether the matched family is the one asked for; with the folder
// configuration only an outline face counts as one (the system's rules leave bitmap faces out).
bool MatchFace(FcConfig* config, const std::string& family, bool bold, bool italic, std::string& file, int& index,
               std::string& matchedFamily, bool& exact)
{
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return false;
    if (!family.empty())
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return false;
    FcChar8* path = nullptr;
    FcChar8* name = nullptr;
    bool ok = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path;
    if (ok) {
        file = reinterpret_cast<const char*>(path);
        index = 0;
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        matchedFamily.clear();
        exact = false;
        for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
            if (i == 0)
                matchedFamily = reinterpret_cast<const char*>(name);
            if (strcasecmp(reinterpret_cast<const char*>(name), family.c_str()) == 0) {
                matchedFamily = reinterpret_cast<const char*>(name);
                exact = true;
            }
        }
        FcBool outline = FcFalse;
        if (config && exact && (FcPatternGetBool(match, FC_OUTLINE, 0, &outline) != FcResultMatch || !outline))
            exact = false;
    }
    FcPatternDestroy(match);
    return ok;
}

// The Unicode code point of a Shift-JIS code; 0 when CP932 has none.
std::uint32_t CodeToUnicode(UINT code)
{
    std::string bytes;
    if (code > 0xFF) {
        bytes.push_back(char((code >> 8) & 0xFF));
        bytes.push_back(char(code & 0xFF));
    } else {
        if (code == 0)
            return 0;
        bytes.push_back(char(code));
    }
    const std::string utf8 = platform::Cp932ToUtf8(bytes);
    if (utf8.empty())
        return 0;
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    std::uint32_t cp = 0;
    std::size_t n = 0;
    if (s[0] < 0x80) {
        cp = s[0];
        n = 1;
    } else if ((s[0] & 0xE0) == 0xC0) {
        cp = s[0] & 0x1F;
        n = 2;
    } else if ((s[0] & 0xF0) == 0xE0) {
        cp = s[0] & 0x0F;
        n = 3;
    } else if ((s[0] & 0xF8) == 0xF0) {
        cp = s[0] & 0x07;
        n = 4;
    } else {
        return 0;
    }
    if (utf8.size() != n)
        return 0; // more than one character: the converter replaced something
    for (std::size_t i = 1; i < n; ++i)
        cp = (cp << 6) | (s[i] & 0x3F);
    // The converter's replacement for an unmappable sequence is '?'.
    if (cp == '?' && code != '?')
        return 0;
    return cp;
}

GdiFontRecord* AsFont(HGDIOBJ object)
{
    if (!object || object == &g_stockFont)
        return nullptr;
    return static_cast<GdiFontRecord*>(object);
}

} // namespace

HFONT CreateFontIndirectA(const LOGFONTA* font)
{
    if (!font)
        return nullptr;
    std::lock_guard<std::mutex> guard(FontLock());
    FT_Library library = Library();
    if (!library)
        return nullptr;
    char face[LF_FACESIZE + 1] = {};
    std::memcpy(face, font->lfFaceName, LF_FACESIZE);
    const std::string family = platform::Cp932ToUtf8(face);
    const bool bold = font->lfWeight >= FW_BOLD;
    const bool italic = font->lfItalic != 0;

    std::string file, matched;
    int index = 0;
    bool exact = false;
    // The folders alone settle an installed face of the family or of the fallback; anything else
    // (a lookalike, a bitmap face) is the system configuration's to choose.
    FcConfig* folders = FolderConfig();
    bool found = folders && !family.empty() && MatchFace(folders, family, bold, italic, file, index, matched, exact) &&
                 exact;
    if (!found && folders)
        found = MatchFace(folders, kFallbackFamily, bold, italic, file, index, matched, exact) && exact;
    if (!found) {
        if (!FcInit())
            return nullptr;
        found = !family.empty() && MatchFace(nullptr, family, bold, italic, file, index, matched, exact);
        if (!found || !exact) {
            std::string fbFile, fbMatched;
            int fbIndex = 0;
            bool fbExact = false;
            if (MatchFace(nullptr, kFallbackFamily, bold, italic, fbFile, fbIndex, fbMatched, fbExact) &&
                (fbExact || !found)) {
                file = fbFile;
                index = fbIndex;
                matched = fbMatched;
                found = true;
            }
        }
    }
    if (!found)
        return nullptr;
    FT_Face ftFace = nullptr;
    if (FT_New_Face(library, file.c_str(), index, &ftFace) != 0)
        return nullptr;
    const LONG height = std::abs(font->lfHeight);
    const LONG width = std::abs(font->lfWidth);
    // The full-width em is two half-width cells; the line is the logical height.
    if (FT_Set_Pixel_Sizes(ftFace, FT_UInt(2 * width), FT_UInt(height)) != 0) {
        FT_Done_Face(ftFace);
        return nullptr;
    }
    auto* record = new GdiFontRecord;
    record->logFont = *font;
    record->face = ftFace;
    record->family = matched;
    record->file = file;
    // Ascent and descent scaled to the logical height so that a glyph sits inside its line.
    const FT_Short asc = ftFace->ascender;
    const FT_Short desc = FT_Short(-ftFace->descender);
    const long total = long(asc) + long(desc);
    if (total > 0) {
        record->ascent = LONG((long(height) * asc + total / 2) / total);
        record->descent = height - record->ascent;
    } else {
        record->ascent = height;
    }
    return record;
}

BOOL DeleteObject(HGDIOBJ object)
{
    GdiFontRecord* font = AsFont(object);
    if (!font)
        return FALSE;
    std::lock_guard<std::mutex> guard(FontLock());
    FT_Done_Face(font->face);
    delete font;
    return TRUE;
}

HDC CreateCompatibleDC(HDC)
{
    auto* dc = new GdiDcRecord;
    dc->selected = &g_stockFont;
    return dc;
}

BOOL DeleteDC(HDC dc)
{
    if (!dc)
        return FALSE;
    delete dc;
    return TRUE;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object)
{
    if (!dc || !object)
        return nullptr;
    HGDIOBJ old = dc->selected;
    dc->selected = object;
    return old;
}

BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics)
{
    if (!dc || !metrics)
        return FALSE;
    GdiFontRecord* font = AsFont(dc->selected);
    if (!font)
        return FALSE;
    std::memset(metrics, 0, sizeof(*metrics));
    const LOGFONTA& lf = font->logFont;
    metrics->tmHeight = std::abs(lf.lfHeight);
    metrics->tmAscent = font->ascent;
    metrics->tmDescent = font->descent;
    metrics->tmAveCharWidth = std::abs(lf.lfWidth);
    metrics->tmMaxCharWidth = 2 * std::abs(lf.lfWidth);
    metrics->tmWeight = lf.lfWeight;
    metrics->tmDigitizedAspectX = 96;
    metrics->tmDigitizedAspectY = 96;
    metrics->tmFirstChar = 0x20;
    metrics->tmLastChar = 0xFC;
    metrics->tmDefaultChar = 0x1F;
    metrics->tmBreakChar = 0x20;
    metrics->tmItalic = lf.lfItalic;
    metrics->tmUnderlined = lf.lfUnderline;
    metrics->tmStruckOut = lf.lfStrikeOut;
    metrics->tmPitchAndFamily = lf.lfPitchAndFamily;
    metrics->tmCharSet = SHIFTJIS_CHARSET;
    return TRUE;
}

DWORD GetGlyphOutlineA(HDC dc, UINT code, UINT format, GLYPHMETRICS* metrics, DWORD bufferSize, void* buffer,
                       const MAT2*)
{
    if (!dc || !metrics || (format != GGO_GRAY8_BITMAP && format != GGO_METRICS))
        return GDI_ERROR;
    GdiFontRecord* font = AsFont(dc->selected);
    if (!font)
        return GDI_ERROR;
    std::memset(metrics, 0, sizeof(*metrics));
    const std::uint32_t cp = CodeToUnicode(code);
    if (cp == 0)
        return 0;
    std::lock_guard<std::mutex> guard(FontLock());
    FT_Face face = font->face;
    const FT_UInt glyph = FT_Get_Char_Index(face, cp);
    if (glyph == 0)
        return 0;
    if (FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT) != 0 || FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
        return GDI_ERROR;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    metrics->gmCellIncX = short(slot->advance.x >> 6);
    metrics->gmBlackBoxX = bitmap.width ? bitmap.width : 1;
    metrics->gmBlackBoxY = bitmap.rows ? bitmap.rows : 1;
    metrics->gmptGlyphOrigin.x = slot->bitmap_left;
    metrics->gmptGlyphOrigin.y = slot->bitmap_top;
    if (format == GGO_METRICS || bitmap.width == 0 || bitmap.rows == 0 || bitmap.pixel_mode != FT_PIXEL_MODE_GRAY)
        return 0;
    const DWORD pitch = (bitmap.width + 3) & ~3u;
    const DWORD size = pitch * bitmap.rows;
    if (!buffer || bufferSize == 0)
        return size;
    if (bufferSize < size)
        return GDI_ERROR;
    auto* out = static_cast<BYTE*>(buffer);
    std::memset(out, 0, size);
    const int levels = bitmap.num_grays > 1 ? int(bitmap.num_grays) - 1 : 255;
    for (unsigned r = 0; r < bitmap.rows; ++r) {
        const unsigned char* src = bitmap.buffer + std::ptrdiff_t(r) * bitmap.pitch;
        for (unsigned c = 0; c < bitmap.width; ++c)
            out[r * pitch + c] = BYTE((unsigned(src[c]) * 64u + unsigned(levels) / 2u) / unsigned(levels));
    }
    return size;
}

namespace platform {

FontPreload::FontPreload()
{
    try {
        thread_ = std::thread([] {
            std::lock_guard<std::mutex> guard(FontLock());
            if (Library())
                FolderConfig();
        });
    } catch (const std::system_error&) {
        // No thread to spare: the first font reads the configuration itself.
    }
}

FontPreload::~FontPreload()
{
    if (thread_.joinable())
        thread_.join();
}

const char* GetFontFamilyName(HFONT font)
{
    return font ? font->family.c_str() : "";
}

const char* GetFontFileName(HFONT font)
{
    return font ? font->file.c_str() : "";
}

} // namespace platform
