#pragma once
// The GDI font calls the glyph tables use, on FreeType and fontconfig. A face name is matched
// through fontconfig; a name it does not know falls back to the installed Japanese gothic face.
// Glyph images come back as 65-level coverage (0..64) in rows padded to four bytes, like GDI's
// GGO_GRAY8_BITMAP. Codes are Shift-JIS (CP932) and are mapped to Unicode through iconv.
#include <cstdint>
#include <thread>

#include "platform/win32/win_types.h"

struct GdiFontRecord;
struct GdiDcRecord;
using HFONT = GdiFontRecord*;
using HDC = GdiDcRecord*;
using HGDIOBJ = void*;

constexpr int LF_FACESIZE = 32;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE SHIFTJIS_CHARSET = 128;
constexpr BYTE OUT_DEFAULT_PRECIS = 0;
constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
constexpr BYTE DEFAULT_QUALITY = 0;
constexpr BYTE DEFAULT_PITCH = 0;
constexpr BYTE FIXED_PITCH = 1;
constexpr BYTE FF_DONTCARE = 0;
constexpr BYTE FF_MODERN = 0x30;
constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_BOLD = 700;

constexpr UINT GGO_METRICS = 0;
constexpr UINT GGO_GRAY8_BITMAP = 6;
constexpr DWORD GDI_ERROR = 0xFFFFFFFFu;

struct LOGFONTA {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    char lfFaceName[LF_FACESIZE];
};

struct TEXTMETRICA {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};

struct GLYPHMETRICS {
    UINT gmBlackBoxX;
    UINT gmBlackBoxY;
    POINT gmptGlyphOrigin;
    short gmCellIncX;
    short gmCellIncY;
};

struct FIXED {
    WORD fract;
    short value;
};

struct MAT2 {
    FIXED eM11;
    FIXED eM12;
    FIXED eM21;
    FIXED eM22;
};

// Null when no face file can be found or opened.
HFONT CreateFontIndirectA(const LOGFONTA* font);
// Fonts only; false for null.
BOOL DeleteObject(HGDIOBJ object);
// A memory context holding a stock font until another is selected.
HDC CreateCompatibleDC(HDC reference);
BOOL DeleteDC(HDC dc);
// Selects a font; returns the object it replaced, null on failure (null dc or object).
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// Metrics of the selected font; false when the stock font is selected.
BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics);
// GGO_METRICS and GGO_GRAY8_BITMAP only (the matrix is taken as identity). Returns the bytes the
// image needs (0 for a blank glyph or an unmapped code) or GDI_ERROR.
DWORD GetGlyphOutlineA(HDC dc, UINT code, UINT format, GLYPHMETRICS* metrics, DWORD bufferSize, void* buffer,
                       const MAT2* matrix);

namespace platform {
// The family fontconfig chose for the font (UTF-8); empty for null.
const char* GetFontFamilyName(HFONT font);
// The face file the font was opened from; empty for null.
const char* GetFontFileName(HFONT font);

// Reads the font configuration on a thread of its own while the program starts (a program's
// first font would otherwise wait for it); a font made meanwhile waits for it, or reads it
// itself. Joined when destroyed.
class FontPreload {
public:
    FontPreload();
    ~FontPreload();
    FontPreload(const FontPreload&) = delete;
    FontPreload& operator=(const FontPreload&) = delete;

private:
    std::thread thread_;
};
} // namespace platform
