/*
 * Turns stored bytes into usable bytes and back, either as a checksummed, scrambled blob or
 * through zlib. A blob is a four-byte little-endian CRC, one length byte and the scrambled
 * payload; decoding verifies the CRC before it unscrambles anything. The codec classes are thin
 * adapters that hand an array's bytes and size to the blob functions or to a CZlib handle.
 */
#include "framework/io/codec.h"

#include "framework/core/exception.h"
#include "framework/io/checksum.h"

namespace bren {

namespace {

inline std::uint8_t Rotl8(std::uint8_t v, unsigned n) {
    n &= 7;
    return n == 0 ? v : static_cast<std::uint8_t>((v << n) | (v >> (8 - n)));
}

inline std::uint8_t Rotr8(std::uint8_t v, unsigned n) {
    n &= 7;
    return n == 0 ? v : static_cast<std::uint8_t>((v >> n) | (v << (8 - n)));
}

} // namespace

ByteArray EncodeBlob(const void* data, std::uint32_t length) {
    // The second test keeps length + 5 from wrapping round to a tiny allocation.
    if (data == nullptr || length > 0xFFFFFFFFu - 5)
        return ByteArray();
    ByteArray blob = MakeByteArray(length + 5);
    std::uint8_t* out = blob.get(0);
    const auto* in = static_cast<const std::uint8_t*>(data);
    const std::uint8_t l = static_cast<std::uint8_t>(length);
    out[4] = l;
    // With length 3 and a first byte of 0x0F, the complement 0xF0 rotated left by 3 is stored as
    // 0x87; decoding rotates right by 3 and complements back to 0x0F.
    for (std::uint32_t i = 0; i < length; ++i)
        out[5 + i] = Rotl8(static_cast<std::uint8_t>(~in[i]), (i + l) & 7);
    // The checksum covers the length byte and the scrambled payload, so it has to follow the loop.
    const std::uint32_t crc = CalcCrc32(out + 4, length + 1);
    out[0] = static_cast<std::uint8_t>(crc);
    out[1] = static_cast<std::uint8_t>(crc >> 8);
    out[2] = static_cast<std::uint8_t>(crc >> 16);
    out[3] = static_cast<std::uint8_t>(crc >> 24);
    return blob;
}

ByteArray DecodeBlob(const void* data, std::uint32_t size) {
    if (data == nullptr || size < 5)
        return ByteArray();
    const auto* in = static_cast<const std::uint8_t*>(data);
    // The top byte is widened before its shift, since a value of 0x80 or more would overflow a
    // signed int.
    const std::uint32_t stored = static_cast<std::uint32_t>(in[0]) | (in[1] << 8) | (in[2] << 16) |
                                 (static_cast<std::uint32_t>(in[3]) << 24);
    if (CalcCrc32(in + 4, size - 4) != stored)
        return ByteArray();
    const std::uint8_t l = in[4];
    const std::uint32_t n = size - 5;
    ByteArray out = MakeByteArray(n);
    std::uint8_t* o = &out[0]; // an empty payload has no array to write into: "null"
    for (std::uint32_t i = 0; i < n; ++i)
        o[i] = static_cast<std::uint8_t>(~Rotr8(in[5 + i], (i + l) & 7));
    return out;
}

ByteArray CBlobCodec::Decode(const ByteArray& input) {
    return DecodeBlob(&input[0], input.size());
}

ByteArray CBlobCodec::Encode(const ByteArray& input) {
    return EncodeBlob(&input[0], input.size());
}

// Filling in an empty handle here lets Decode and Encode use zlib_ without testing it.
CZlibCodec::CZlibCodec(const ref_object<CZlib>& zlib) : zlib_(zlib) {
    if (!zlib_)
        zlib_.reset(new CZlib(1024, 1024, -1));
}

ByteArray CZlibCodec::Decode(const ByteArray& input) {
    return zlib_->Decompress(&input[0], input.size());
}

ByteArray CZlibCodec::Encode(const ByteArray& input) {
    return zlib_->Compress(&input[0], input.size(), ZLIB_OWN_LEVEL);
}

} // namespace bren
