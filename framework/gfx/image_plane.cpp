/*
 * Turns an image name into planes: a header with palette, a colour plane and, for some images, an
 * alpha plane. LoadImagePlanes picks the route by the name: a pack entry goes through OpenPtx and
 * FindPtxEntry, which leave the stream at the entry for ReadPtx, while a bitmap or solid-colour
 * name goes through LoadBmp and ReadBmpFile. Both routes end in the same layout, with unpadded
 * rows and the sizes kept in the header, which the getters and ExpandToRgb read back. Sizes
 * declared by a file are checked against limits and against the bytes left before planes are
 * allocated.
 */
#include "framework/gfx/image_plane.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/gfx/d3d8_device.h"
#include "framework/io/stream_util.h"
#include "platform/win32/files.h"

namespace bren {

// Builds the value from single bytes, so neither the host's byte order nor alignment matters. A
// header too short for the field reads as 0, which is why a cleared image reports width and height
// 0.
std::int32_t BitmapHeader::Get(const std::vector<BYTE>& h, std::uint32_t offset, std::uint32_t size)
{
    if (h.size() < offset + size)
        return 0;
    std::uint32_t v = 0;
    for (std::uint32_t i = 0; i < size; ++i)
        v |= std::uint32_t(h[offset + i]) << (8 * i);
    // Two-byte fields are sign-extended: bytes 18 00 (hex) give 24, FF FF gives -1.
    if (size == 2)
        return std::int32_t(std::int16_t(v));
    return std::int32_t(v);
}

// Writes the low byte first and grows a short header with zeros, so a field can be set in any
// order.
void BitmapHeader::Set(std::vector<BYTE>& h, std::uint32_t offset, std::int32_t value, std::uint32_t size)
{
    if (h.size() < offset + size)
        h.resize(offset + size, 0);
    for (std::uint32_t i = 0; i < size; ++i)
        h[offset + i] = BYTE(std::uint32_t(value) >> (8 * i));
}

namespace {

using H = BitmapHeader;

// A fresh 1064-byte header of an 8-bit, uncompressed image.
std::vector<BYTE> MakeHeader(std::int32_t width, std::int32_t height, std::int32_t bits)
{
    // The palette starts out all black and biSizeImage stays 0; callers fill in both.
    std::vector<BYTE> h(kImageHeaderSize, 0);
    H::Set(h, H::biSize, 40);
    H::Set(h, H::biWidth, width);
    H::Set(h, H::biHeight, height);
    H::Set(h, H::biPlanes, 1, 2);
    H::Set(h, H::biBitCount, bits, 2);
    H::Set(h, H::biCompression, 0);
    return h;
}

bool SaneSize(std::int32_t width, std::int32_t height)
{
    // The limit also keeps size arithmetic within 32 bits: 16384 x 16384 x 3 is 805306368.
    // Unsigned file values above 0x7FFFFFFF arrive here as negative numbers and are refused.
    return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide;
}

// Bytes the stream still holds, or the largest value when its size is unknown.
std::uint64_t Remaining(CStream& s)
{
    const DWORD size = s.GetSize();
    // An unknown size passes the callers' length checks, leaving a short stream to be caught by
    // the read itself. An unknown position, or one past the end, counts as nothing left.
    if (size == STREAM_UNKNOWN)
        return ~std::uint64_t(0);
    const DWORD at = s.Tell();
    return at == STREAM_UNKNOWN || at > size ? 0 : size - at;
}

bool ParseSolidName(const std::string& name, unsigned long& colour, unsigned long& width, unsigned long& height)
{
    const std::string tail = "].bmp";
    // The ending is compared separately because sscanf reports 3 once the numbers are read,
    // whether or not the text after them matches. "[FF0000:64:32].bmp" gives colour 0xFF0000,
    // width 64, height 32.
    if (name.size() < 1 + tail.size() || name[0] != '[' || name.compare(name.size() - tail.size(), tail.size(), tail))
        return false;
    return std::sscanf(name.c_str(), "[%lx:%lu:%lu].bmp", &colour, &width, &height) == 3;
}

// Text before the first "/", and after it; false when there is no "/".
bool SplitAtSlash(const std::string& name, std::string& head, std::string& tail)
{
    // Only the first slash divides the name: "a.ptx/b/c" becomes "a.ptx" and "b/c".
    const std::size_t slash = name.find('/');
    if (slash == std::string::npos)
        return false;
    head = name.substr(0, slash);
    tail = name.substr(slash + 1);
    return true;
}

} // namespace

void CImagePlanes::Clear()
{
    header.clear();
    colorPlane.clear();
    alphaPlane.clear();
}

// Reads in stored order: kind, width, height, 1024 palette bytes, colour plane, then perhaps alpha
// plane. The throws are local exits to the handler below, which logs, empties the planes and
// returns false, so no half-read image remains.
bool CImagePlanes::ReadPtx(CStream& stream)
{
    try {
        header = MakeHeader(0, 0, 8);
        DWORD kind = 0, w = 0, h = 0;
        if (!stream.ReadU32(kind) || !stream.ReadU32(w) || !stream.ReadU32(h) || !SaneSize(std::int32_t(w), std::int32_t(h)))
            throw Common::CException("Failed Read Dimension");
        alphaKind = BYTE(kind);
        H::Set(header, H::biWidth, std::int32_t(w));
        H::Set(header, H::biHeight, std::int32_t(h));
        // Cannot overflow, as SaneSize has limited both sides; one byte per pixel makes this the
        // plane size too.
        const std::uint32_t count = w * h;
        H::Set(header, H::biSizeImage, std::int32_t(count));
        if (!stream.Read(header.data() + kBitmapInfoHeaderSize, 1024))
            throw Common::CException("Failed Read Palette");
        // Checked before the resize, so a damaged size cannot cause a large allocation when the
        // stream's length is known.
        if (Remaining(stream) < count)
            throw Common::CException("Failed Read RGBPlane");
        colorPlane.resize(count);
        if (!stream.Read(colorPlane.data(), count))
            throw Common::CException("Failed Read RGBPlane");
        // Only these two kinds are followed by an alpha plane; for other values reading ends after
        // the colour plane.
        if (alphaKind == ALPHA_KIND_GRADED || alphaKind == ALPHA_KIND_COLOR_KEY) {
            if (Remaining(stream) < count)
                throw Common::CException("Failed Read APlane");
            alphaPlane.resize(count);
            if (!stream.Read(alphaPlane.data(), count))
                throw Common::CException("Failed Read APlane");
        }
        return true;
    } catch (...) {
        LogCaughtException();
        Clear();
        return false;
    }
}

namespace {

#if defined(__SSE2__)
// The 16-byte alignment is required by _mm_load_si128, which loads these tables.
struct alignas(16) SseMask : std::array<BYTE, 16> {};

// Sets 0xFF at the listed byte positions and 0 elsewhere, so an AND keeps just those bytes.
constexpr SseMask Bytes(std::initializer_list<int> at)
{
    SseMask m{};
    for (int i : at)
        m[std::size_t(i)] = 0xFF;
    return m;
}

// The bytes each of SwapRedBlue's words keeps, takes from two on, from two back, and from its
// neighbours.
constexpr SseMask kMasks[] = {
    Bytes({1, 4, 7, 10, 13}),     Bytes({0, 3, 6, 9, 12}), Bytes({2, 5, 8, 11, 14}),
    Bytes({0, 3, 6, 9, 12, 15}),  Bytes({2, 5, 8, 11}),    Bytes({4, 7, 10, 13}),
    Bytes({2, 5, 8, 11, 14}),     Bytes({1, 4, 7, 10, 13}), Bytes({3, 6, 9, 12, 15}),
    Bytes({15}),                  Bytes({14}),             Bytes({1}),
    Bytes({0}),
};
#endif

// B, G, R texels to R, G, B in place: sixteen texels at a time where SSE2 is there, then eight
// (three 64-bit words), the rest one by one.
void SwapRedBlue(BYTE* p, std::uint32_t count)
{
#if defined(__SSE2__)
    // Sixteen texels (three 16-byte words) at a time: within each word the bytes two apart trade
    // places, and the two texels that straddle words take their byte from the neighbour.
    const auto bytes = [](const SseMask& m) { return _mm_load_si128(reinterpret_cast<const __m128i*>(m.data())); };
    // Three-byte texels do not divide a 16-byte word evenly, so the pattern shifts from word to
    // word and each needs its own three masks. In the first word green sits at 1, 4, 7, 10 and 13,
    // in the second at 0, 3, 6 and so on.
    const __m128i keepA = bytes(kMasks[0]), downA = bytes(kMasks[1]), upA = bytes(kMasks[2]);
    const __m128i keepB = bytes(kMasks[3]), downB = bytes(kMasks[4]), upB = bytes(kMasks[5]);
    const __m128i keepC = bytes(kMasks[6]), downC = bytes(kMasks[7]), upC = bytes(kMasks[8]);
    const __m128i byte15 = bytes(kMasks[9]), byte14 = bytes(kMasks[10]), byte1 = bytes(kMasks[11]),
                  byte0 = bytes(kMasks[12]);
    for (; count >= 16; count -= 16, p += 48) {
        // All three words are loaded before any is stored, because each result needs original
        // bytes from a neighbour.
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
        // Byte 15 is the first byte of a texel whose third byte is byte 1 of the next word;
        // shifting that word up by 14 brings it to place 15.
        const __m128i na = _mm_or_si128(
            _mm_or_si128(_mm_and_si128(a, keepA), _mm_and_si128(_mm_srli_si128(a, 2), downA)),
            _mm_or_si128(_mm_and_si128(_mm_slli_si128(a, 2), upA), _mm_and_si128(_mm_slli_si128(b, 14), byte15)));
        // The middle word borrows from both sides: its byte 1 comes from byte 15 of the first word
        // and its byte 14 from byte 0 of the third.
        const __m128i nb = _mm_or_si128(
            _mm_or_si128(_mm_and_si128(b, keepB), _mm_and_si128(_mm_srli_si128(b, 2), downB)),
            _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_slli_si128(b, 2), upB), _mm_and_si128(_mm_srli_si128(a, 14), byte1)),
                         _mm_and_si128(_mm_slli_si128(c, 14), byte14)));
        const __m128i nc = _mm_or_si128(
            _mm_or_si128(_mm_and_si128(c, keepC), _mm_and_si128(_mm_srli_si128(c, 2), downC)),
            _mm_or_si128(_mm_and_si128(_mm_slli_si128(c, 2), upC), _mm_and_si128(_mm_srli_si128(b, 14), byte0)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), na);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), nb);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 32), nc);
    }
#endif
    // The masks count bytes from the low end of the word, so this loop runs on little-endian hosts
    // only; others fall through to the single-texel loop.
    for (; std::endian::native == std::endian::little && count >= 8; count -= 8, p += 24) {
        std::uint64_t a, b, c;
        std::memcpy(&a, p, 8);
        std::memcpy(&b, p + 8, 8);
        std::memcpy(&c, p + 16, 8);
        // Same scheme in 8-byte words: green stays, bytes two apart trade places by shifts of 16,
        // and shifts of 48 fetch the byte lying in the neighbouring word. Here byte 6 takes byte 0
        // of the second word.
        const std::uint64_t na = (a & 0xFF0000FF0000FF00u) | ((a >> 16) & 0x00000000FF0000FFu) |
                                 ((a << 16) & 0x0000FF0000FF0000u) | ((b << 48) & 0x00FF000000000000u);
        const std::uint64_t nb = (b & 0x0000FF0000FF0000u) | ((a >> 48) & 0x00000000000000FFu) |
                                 ((b >> 16) & 0x000000FF0000FF00u) | ((b << 16) & 0x00FF0000FF000000u) |
                                 ((c << 48) & 0xFF00000000000000u);
        const std::uint64_t nc = (c & 0x00FF0000FF0000FFu) | ((b >> 48) & 0x000000000000FF00u) |
                                 ((c >> 16) & 0x0000FF0000FF0000u) | ((c << 16) & 0xFF0000FF00000000u);
        std::memcpy(p, &na, 8);
        std::memcpy(p + 8, &nb, 8);
        std::memcpy(p + 16, &nc, 8);
    }
    for (; count != 0; --count, p += 3)
        std::swap(p[0], p[2]);
}

} // namespace

bool ReadBmpFile(const std::string& name, std::vector<BYTE>& header, std::vector<BYTE>& plane)
{
    // A solid-colour name opens no file. It becomes an 8-bit image whose pixels are all index 0,
    // with the colour in palette entry 0 in blue, green, red order: FF8000 is stored as 00, 80,
    // FF.
    unsigned long colour = 0, sw = 0, sh = 0;
    if (ParseSolidName(name, colour, sw, sh)) {
        if (sw == 0 || sh == 0 || sw > unsigned(kMaxImageSide) || sh > unsigned(kMaxImageSide))
            return false;
        header = MakeHeader(std::int32_t(sw), std::int32_t(sh), 8);
        header[kBitmapInfoHeaderSize + 0] = BYTE(colour);
        header[kBitmapInfoHeaderSize + 1] = BYTE(colour >> 8);
        header[kBitmapInfoHeaderSize + 2] = BYTE(colour >> 16);
        H::Set(header, H::biSizeImage, std::int32_t(sw * sh));
        plane.assign(sw * sh, 0);
        return true;
    }
    StreamRef stream = CD3D8::GetInstance().OpenFile(name);
    if (stream.empty())
        return false;
    CStream& s = *stream;
    // File header: "BM", file size, two reserved words, offset of the pixels.
    std::vector<BYTE> fileHeader(14);
    if (!s.Seek(0, STREAM_SEEK_BEGIN) || !s.Read(fileHeader.data(), 14))
        return false;
    // Kept unsigned so that a damaged offset shows up as a large number, which the range check
    // before the seek refuses.
    const std::uint32_t pixelsAt = std::uint32_t(H::Get(fileHeader, 10));
    // Zeroing the whole header first leaves palette entries the file does not supply black.
    header.assign(kImageHeaderSize, 0);
    if (!s.Read(header.data(), kBitmapInfoHeaderSize))
        return false;
    // The 40-byte info header and its longer versions (52, 56, 108, 124 bytes) begin alike;
    // the palette follows the header as long as it is.
    const std::uint32_t infoSize = std::uint32_t(H::Get(header, H::biSize));
    if (infoSize != 40 && infoSize != 52 && infoSize != 56 && infoSize != 108 && infoSize != 124)
        return false;
    // The stored header always has its palette right after 40 bytes, so the size field is
    // rewritten whatever the file's own header length was.
    H::Set(header, H::biSize, std::int32_t(kBitmapInfoHeaderSize));
    const std::int32_t width = H::Get(header, H::biWidth), height = H::Get(header, H::biHeight);
    const std::int32_t bits = H::Get(header, H::biBitCount, 2);
    const std::uint32_t used = std::uint32_t(H::Get(header, H::biClrUsed));
    // Only uncompressed bottom-up 8- and 24-bit images of a sane size are read.
    if ((bits != 8 && bits != 24) || H::Get(header, H::biCompression) != 0 || !SaneSize(width, height))
        return false;
    std::uint32_t paletteEnd = 14 + infoSize;
    if (bits == 8) {
        if (used > 256)
            return false;
        // A colour count of 0 means the full 256 entries in an 8-bit bitmap.
        const std::uint32_t entries = used == 0 ? 256 : used;
        // Seeking again skips the extra fields of longer headers: with 108 bytes the palette
        // starts at 122.
        if (!s.Seek(LONG(14 + infoSize), STREAM_SEEK_BEGIN) || !s.Read(header.data() + kBitmapInfoHeaderSize, entries * 4))
            return false;
        paletteEnd += entries * 4;
    }
    const std::uint32_t bpp = std::uint32_t(bits) / 8;
    const std::uint32_t row = std::uint32_t(width) * bpp;
    // File rows are padded to a multiple of four bytes: 5 pixels at 24 bits take 15 bytes, stored
    // as 16.
    const std::uint32_t stride = (row + 3) & ~3u;
    const std::uint64_t fileBytes = std::uint64_t(stride) * std::uint32_t(height);
    // The pixels start where the file header says, never inside the headers or the palette.
    if (pixelsAt < paletteEnd || pixelsAt > 0x7FFFFFFFu || !s.Seek(LONG(pixelsAt), STREAM_SEEK_BEGIN) ||
        Remaining(s) < fileBytes)
        return false;
    // The file's rows are read whole (not zero-filled first) and go into the plane bottom row first
    // in one pass, each copied row swapped to R, G, B while it is at hand.
    const std::unique_ptr<BYTE[]> rows(new BYTE[std::size_t(fileBytes)]);
    if (!s.Read(rows.get(), DWORD(fileBytes)))
        return false;
    plane.clear();
    plane.reserve(std::size_t(row) * std::uint32_t(height));
    // Bottom-up files store the lowest row first, so walking from the last row to the first yields
    // a top-first plane. Copying only row bytes drops the padding.
    for (std::int32_t y = height - 1; y >= 0; --y) {
        const BYTE* from = rows.get() + std::size_t(y) * stride;
        const std::size_t at = plane.size();
        plane.insert(plane.end(), from, from + row);
        // Only 24-bit rows are swapped; 8-bit rows hold palette indices, and the palette keeps its
        // blue, green, red order until ExpandToRgb.
        if (bits == 24)
            SwapRedBlue(plane.data() + at, std::uint32_t(width));
    }
    // Replaces the file's own value, which may be 0 or count padding, with the unpadded size the
    // rest of the class relies on.
    H::Set(header, H::biSizeImage, std::int32_t(plane.size()));
    return true;
}

// Loads the colour image first, as the alpha image is checked against its size. Without an alpha
// name the alpha plane and kind are left untouched. An alpha image that cannot be read fails the
// load only when alphaMust is set, but one of the wrong size always does.
bool CImagePlanes::LoadBmp(const std::string& colorName, const std::string& alphaName, bool alphaMust)
{
    try {
        if (!ReadBmpFile(colorName, header, colorPlane))
            return false;
    } catch (...) {
        LogCaughtException();
        WriteLog("Exception:" + colorName);
        return false;
    }
    if (alphaName.empty())
        return true;
    try {
        std::vector<BYTE> alphaHeader;
        if (!ReadBmpFile(alphaName, alphaHeader, alphaPlane)) {
            alphaPlane.clear();
            return !alphaMust;
        }
        // The alpha image must cover the colour image exactly.
        if (H::Get(alphaHeader, H::biWidth) != GetWidth() || H::Get(alphaHeader, H::biHeight) != GetHeight()) {
            alphaPlane.clear();
            return false;
        }
        if (H::Get(alphaHeader, H::biBitCount, 2) == 24) {
            // Keeps the red byte of each texel as alpha, packing in place; the write position i
            // never passes the read position 3i, so no unread value is lost.
            const std::size_t n = alphaPlane.size() / 3;
            for (std::size_t i = 0; i < n; ++i)
                alphaPlane[i] = alphaPlane[i * 3];
            alphaPlane.resize(n);
        } else {
            for (BYTE& b : alphaPlane)
                b = alphaHeader[kBitmapInfoHeaderSize + std::size_t(b) * 4 + 2];
        }
        // Chooses the kind from the values present: one value strictly between 0 and 255 makes it
        // graded and ends the scan, all 255 is opaque, and anything else, only zeros included, is
        // colour key. For example 0, 255, 255 gives colour key, while 0, 128 gives graded.
        bool hasZero = false, hasFull = false;
        alphaKind = ALPHA_KIND_OPAQUE;
        for (BYTE b : alphaPlane) {
            if (b == 0)
                hasZero = true;
            else if (b == 255)
                hasFull = true;
            else {
                alphaKind = ALPHA_KIND_GRADED;
                break;
            }
        }
        if (alphaKind == ALPHA_KIND_OPAQUE)
            alphaKind = (hasFull && !hasZero) ? ALPHA_KIND_OPAQUE : ALPHA_KIND_COLOR_KEY;
        return true;
    } catch (...) {
        LogCaughtException();
        WriteLog("Exception:" + alphaName);
        alphaPlane.clear();
        return false;
    }
}

ByteArray CImagePlanes::ExpandToRgb() const
{
    // The smaller of the declared and the actual size is used, so a header that claims too much
    // cannot cause reading past the plane. Planes that are not 8-bit are already red, green, blue
    // and are copied as they are.
    const std::uint32_t size = GetSizeImage();
    if (GetBitCount() != 8) {
        const std::uint32_t n = std::min<std::uint32_t>(size, std::uint32_t(colorPlane.size()));
        return MakeByteArray(colorPlane.data(), n);
    }
    const std::uint32_t n = std::min<std::uint32_t>(size, std::uint32_t(colorPlane.size()));
    ByteArray out = MakeByteArray(n * 3);
    for (std::uint32_t i = 0; i < n; ++i) {
        const BYTE* e = header.data() + kBitmapInfoHeaderSize + std::size_t(colorPlane[i]) * 4;
        BYTE* d = out.get(0) + std::size_t(i) * 3;
        // Palette entries are stored blue, green, red, so the order is reversed here: entry 10 20
        // 30 comes out as 30 20 10.
        d[0] = e[2];
        d[1] = e[1];
        d[2] = e[0];
    }
    return out;
}

// Searches the pack's directory, a count followed by pairs of name and 4-byte offset, from the
// stream's current position. On success the same stream comes back positioned at the entry, ready
// for ReadPtx; on failure an empty reference does, and the reason is logged.
StreamRef FindPtxEntry(const std::string& name, const StreamRef& stream)
{
    if (stream.empty())
        return StreamRef();
    try {
        std::string error, pack, entry;
        // The all-ones offset marks "not found" and survives the loop when no name matches.
        DWORD count = 0, offset = 0xFFFFFFFFu;
        if (!SplitAtSlash(name, pack, entry) || pack.empty() || entry.empty())
            error = "Invalid PTXInfo Format:";
        else if (!stream->ReadU32(count) || count == 0)
            error = "Invalid TextureFormat:";
        else {
            for (DWORD i = 0; i < count; ++i) {
                std::string entryName;
                if (!stream->ReadString32(entryName, 255)) {
                    error = "Failed Read Name:";
                    break;
                }
                // The first entry with an equal name wins, and the comparison is case-sensitive.
                if (entryName == entry) {
                    if (!stream->ReadU32(offset))
                        error = "Failed Read Offset:";
                    break;
                }
                // Steps over the offset of an entry that did not match, so the next read starts at
                // a name.
                if (!stream->Seek(4, STREAM_SEEK_CURRENT)) {
                    error = "Failed Seek Find:";
                    break;
                }
            }
        }
        if (!error.empty()) {
            WriteLog(error + name);
            return StreamRef();
        }
        if (offset == 0xFFFFFFFFu) {
            GetLogStream() << "NotFound:" << name << "\n";
            return StreamRef();
        }
        // The entry's fixed part must lie within the pack.
        const DWORD size = stream->GetSize();
        // The 12 bytes are the kind, width and height that ReadPtx reads first. The sum is done in
        // 64 bits so a huge offset cannot wrap round and pass, and the second limit keeps the cast
        // to LONG positive.
        if ((size != STREAM_UNKNOWN && std::uint64_t(offset) + 12 > size) || offset > 0x7FFFFFFFu ||
            !stream->Seek(LONG(offset), STREAM_SEEK_BEGIN)) {
            GetLogStream() << "Failed Seek Offset:" << name << "\n";
            return StreamRef();
        }
        return stream;
    } catch (...) {
        LogCaughtException();
        return StreamRef();
    }
}

StreamRef OpenPtx(const std::string& name)
{
    std::string pack, entry;
    if (!SplitAtSlash(name, pack, entry) || pack.empty()) {
        GetLogStream() << "OpenPTX InvalidParam:" << name << "\n";
        return StreamRef();
    }
    StreamRef stream = CD3D8::GetInstance().OpenFile(pack);
    // An exception raised here is caught neither in this function nor in LoadImagePlanes, so it
    // reaches the caller of LoadImagePlanes.
    ThrowIfNotFound(stream, pack);
    // The full name is passed on, as FindPtxEntry splits it again and rejects an empty entry part.
    return FindPtxEntry(name, stream);
}

// Returns an empty reference on failure. The log flag governs only the message written here; the
// functions below write their own regardless. The alpha arguments matter only for bitmaps, since a
// pack entry carries its own alpha.
ImagePlanesRef LoadImagePlanes(const std::string& name, bool log, const std::string& alphaName, bool alphaMust)
{
    ImagePlanesRef image(new CImagePlanes());
    std::string error;
    StreamRef pack;
    bool isPack = false;
    if (name.find(".ptx/") != std::string::npos) {
        isPack = true;
        pack = OpenPtx(name);
        if (pack.empty())
            error = "Failed OpenPTX:";
    } else {
        // The first ".bmp" must also end the name, so "a.bmp.bmp" is refused; solid-colour names
        // pass because they end the same way.
        const std::size_t at = name.find(".bmp");
        if (at == std::string::npos || at + 4 != name.size())
            error = "Unknown Format:";
    }
    if (error.empty()) {
        const bool ok = isPack ? image->ReadPtx(*pack) : image->LoadBmp(name, alphaName, alphaMust);
        if (!ok)
            error = "Failed Load:";
    }
    if (!error.empty()) {
        if (log)
            WriteLog(error + name);
        return ImagePlanesRef();
    }
    return image;
}

} // namespace bren
