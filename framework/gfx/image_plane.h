#pragma once
// Decoded images held as planes (header with palette, colour plane, alpha plane, alpha kind),
// loaded by name from texture-pack entries, BMP files with an optional alpha BMP, or
// solid-colour names "[RRGGBB:W:H].bmp".
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/log.h"
#include "framework/core/ref_object.h"
#include "framework/io/byte_array.h"
#include "framework/io/stream.h"
#include "platform/win32/win_types.h"

namespace bren {

// BITMAPINFOHEADER (40 bytes) followed by 256 palette entries (blue, green, red, unused).
inline constexpr std::uint32_t kBitmapInfoHeaderSize = 40;
inline constexpr std::uint32_t kImageHeaderSize = 40 + 256 * 4;
// Largest width or height a file may declare; larger images are refused as damaged.
inline constexpr std::int32_t kMaxImageSide = 16384;

// Alpha kinds.
inline constexpr BYTE ALPHA_KIND_OPAQUE = 0;
inline constexpr BYTE ALPHA_KIND_GRADED = 1;
inline constexpr BYTE ALPHA_KIND_COLOR_KEY = 2;

// Little-endian header fields by their offsets in BITMAPINFOHEADER.
struct BitmapHeader {
    static std::int32_t Get(const std::vector<BYTE>& h, std::uint32_t offset, std::uint32_t size = 4);
    static void Set(std::vector<BYTE>& h, std::uint32_t offset, std::int32_t value, std::uint32_t size = 4);
    static constexpr std::uint32_t biSize = 0, biWidth = 4, biHeight = 8, biPlanes = 12, biBitCount = 14,
                                   biCompression = 16, biSizeImage = 20, biClrUsed = 32;
};

// Rows are top first and unpadded whatever the source: biSizeImage = width x height x bytes per
// pixel (BMP padding is stripped on load).
class CImagePlanes {
public:
    const BYTE* GetHeader() const { return header.empty() ? nullptr : header.data(); }
    const BYTE* GetColorPlane() const { return colorPlane.empty() ? nullptr : colorPlane.data(); }
    const BYTE* GetAlphaPlane() const { return alphaPlane.empty() ? nullptr : alphaPlane.data(); }
    void Clear();

    std::int32_t GetWidth() const { return BitmapHeader::Get(header, BitmapHeader::biWidth); }
    std::int32_t GetHeight() const { return BitmapHeader::Get(header, BitmapHeader::biHeight); }
    std::int32_t GetBitCount() const { return BitmapHeader::Get(header, BitmapHeader::biBitCount, 2); }
    std::uint32_t GetSizeImage() const { return std::uint32_t(BitmapHeader::Get(header, BitmapHeader::biSizeImage)); }

    // One texture-pack entry at the stream's position; read errors are logged and cleared.
    bool ReadPtx(CStream& stream);
    bool LoadBmp(const std::string& colorName, const std::string& alphaName, bool alphaMust);
    // Three bytes per pixel (red, green, blue); the array's element count is its byte size.
    ByteArray ExpandToRgb() const;

    std::vector<BYTE> header;
    std::vector<BYTE> colorPlane;
    std::vector<BYTE> alphaPlane;
    BYTE alphaKind = ALPHA_KIND_OPAQUE;
};

using ImagePlanesRef = ref_object<CImagePlanes>;

ImagePlanesRef LoadImagePlanes(const std::string& name, bool log, const std::string& alphaName, bool alphaMust);
StreamRef OpenPtx(const std::string& name);
StreamRef FindPtxEntry(const std::string& name, const StreamRef& stream);
// One BMP file (or solid-colour name) into a 1064-byte header and an unpadded, top-first plane.
bool ReadBmpFile(const std::string& name, std::vector<BYTE>& header, std::vector<BYTE>& plane);


} // namespace bren
