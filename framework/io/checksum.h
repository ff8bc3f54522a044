#pragma once
// CRC-32 (ISO-HDLC, as zlib and PNG) and a SHA-1 context.
#include <cstdint>
#include <string>

#include "framework/io/byte_array.h"

namespace bren {

// 0 for a null pointer or no bytes.
std::uint32_t CalcCrc32(const void* data, std::uint32_t length);

class CSha1 {
public:
    CSha1() { Reset(); }

    void Reset();
    void Update(const void* data, std::uint32_t length);
    // Pads and adds the bit count; the state is left as it ends.
    void Final();
    void Transform();

    // 40 lower-case hex digits, the standard digest.
    std::string GetHexDigest() const;
    // The five state words as they lie in memory, each little-endian: a key, not the standard
    // digest byte order.
    ByteArray GetDigestBytes() const;

private:
    std::uint32_t state_[5];
    std::uint32_t countLow_ = 0;
    std::uint32_t countHigh_ = 0;
    std::uint8_t block_[64];
    std::uint32_t fill_ = 0;
};

} // namespace bren
