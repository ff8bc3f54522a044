#include "game/app/compressed_text.h"

#include <cstring>

#include "framework/core/exception.h"
#include "framework/io/base64.h"
#include "framework/io/zlib.h"

namespace thv {
namespace {

// zlib's stream for no bytes at the default level: header 78 9C, an empty fixed block, Adler-32 1.
const std::uint8_t kEmptyStream[] = {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};

// CZlib answers no bytes both for damage and for an empty stream, so an empty stream is told
// apart here: a valid header, a deflate body that holds nothing (an empty fixed or stored final
// block) and the checksum of nothing.
bool IsEmptyZlibStream(const std::uint8_t* p, std::uint32_t n)
{
    if (n < 2 || (p[0] & 0x0F) != 8 || (p[0] >> 4) > 7 || (p[1] & 0x20) != 0 || ((p[0] << 8) | p[1]) % 31 != 0)
        return false;
    static const std::uint8_t fixed[] = {0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
    static const std::uint8_t stored[] = {0x01, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x01};
    return (n == 2 + sizeof fixed && std::memcmp(p + 2, fixed, sizeof fixed) == 0) ||
           (n == 2 + sizeof stored && std::memcmp(p + 2, stored, sizeof stored) == 0);
}

using bren::Common::ThrowNull;

} // namespace

std::string EncodeCompressedText(const void* data, std::int32_t length, std::int32_t lineLength)
{
    if (length < 0)
        throw bren::Common::CIndexOutOfBoundsException("out of Index");
    const std::uint32_t breaks = static_cast<std::uint32_t>(lineLength);
    if (length == 0)
        return bren::Base64EncodeToString(kEmptyStream, sizeof kEmptyStream, breaks);
    bren::CZlib zlib(1024, 1024, -1);
    const bren::ByteArray packed = zlib.Compress(data, static_cast<std::uint32_t>(length));
    if (packed.empty() || packed.size() == 0)
        ThrowNull();
    return bren::Base64EncodeToString(packed.get(0), packed.size(), breaks);
}

std::string DecodeCompressedText(const char* text, std::int32_t length)
{
    if (!text || length < 0)
        ThrowNull();
    const bren::ByteArray packed = bren::Base64Decode(text, static_cast<std::uint32_t>(length));
    if (packed.empty() || packed.size() == 0)
        ThrowNull();
    bren::CZlib zlib(1024, 1024, -1);
    const bren::ByteArray bytes = zlib.Decompress(packed.get(0), packed.size());
    if (bytes.empty() || bytes.size() == 0) {
        if (IsEmptyZlibStream(packed.get(0), packed.size()))
            return std::string();
        ThrowNull();
    }
    return std::string(reinterpret_cast<const char*>(bytes.get(0)), bytes.size());
}

bool DecodeCompressedTextLimited(const std::string& text, std::string& out, std::uint32_t limit)
{
    out.clear();
    const bren::ByteArray packed = bren::Base64Decode(text.data(), static_cast<std::uint32_t>(text.size()));
    if (packed.empty() || packed.size() == 0)
        return false;
    bren::CZlib zlib(1024, 1024, -1);
    const bren::ByteArray bytes = zlib.Decompress(packed.get(0), packed.size(), limit);
    if (bytes.empty() || bytes.size() == 0)
        return IsEmptyZlibStream(packed.get(0), packed.size());
    out.assign(reinterpret_cast<const char*>(bytes.get(0)), bytes.size());
    return true;
}

} // namespace thv
