/*
 * Computes CRC-32 through zlib and SHA-1 over data that may arrive in pieces. Update gathers bytes
 * in a 64-byte block and runs Transform whenever it fills; Final sends its padding through Update
 * as well. The digest readers return the current state words, so they give the finished hash after
 * Final, and Reset must come before the next message.
 */
#include "framework/io/checksum.h"

#include <cstdio>
#include <zlib.h>

namespace bren {

std::uint32_t CalcCrc32(const void* data, std::uint32_t length) {
    if (data == nullptr || length == 0)
        return 0;
    // zlib's CRC-32 is the same reflected 0xEDB88320 code with the same start and complement.
    return static_cast<std::uint32_t>(
        crc32(0L, static_cast<const Bytef*>(data), static_cast<uInt>(length)));
}

void CSha1::Reset() {
    state_[0] = 0x67452301u;
    state_[1] = 0xEFCDAB89u;
    state_[2] = 0x98BADCFEu;
    state_[3] = 0x10325476u;
    state_[4] = 0xC3D2E1F0u;
    countLow_ = 0;
    countHigh_ = 0;
    fill_ = 0;
}

void CSha1::Update(const void* data, std::uint32_t length) {
    if (length == 0 || data == nullptr)
        return;
    // The bit count spans two words. A low word smaller than before means it wrapped, and length
    // >> 29 restores the three bits that << 3 pushes out: 0x20000000 bytes add 0 to the low word
    // and 1 to the high one.
    const std::uint32_t before = countLow_;
    countLow_ += length << 3;
    if (countLow_ < before)
        ++countHigh_;
    countHigh_ += length >> 29;
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (std::uint32_t i = 0; i < length; ++i) {
        block_[fill_++] = p[i];
        if (fill_ == 64) {
            Transform();
            fill_ = 0;
        }
    }
}

void CSha1::Final() {
    // The count is copied first because the padding below goes through Update, which would add its
    // own bits.
    const std::uint32_t high = countHigh_;
    const std::uint32_t low = countLow_;
    const std::uint8_t pad = 0x80;
    Update(&pad, 1);
    const std::uint8_t zero = 0;
    // Stopping at 56 leaves eight bytes for the count. With 60 bytes in the block, the 0x80 makes
    // 61, three zeros complete that block and 56 more fill the next one.
    while (fill_ != 56)
        Update(&zero, 1);
    std::uint8_t bits[8];
    for (int i = 0; i < 4; ++i) {
        bits[i] = static_cast<std::uint8_t>(high >> (24 - 8 * i));
        bits[4 + i] = static_cast<std::uint8_t>(low >> (24 - 8 * i));
    }
    Update(bits, 8);
}

static inline std::uint32_t Rol(std::uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

void CSha1::Transform() {
    std::uint32_t w[80];
    // SHA-1 reads its words with the most significant byte first, whatever the machine's byte
    // order.
    for (int i = 0; i < 16; ++i)
        w[i] = (std::uint32_t(block_[4 * i]) << 24) | (std::uint32_t(block_[4 * i + 1]) << 16) |
               (std::uint32_t(block_[4 * i + 2]) << 8) | std::uint32_t(block_[4 * i + 3]);
    for (int i = 16; i < 80; ++i)
        w[i] = Rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3], e = state_[4];
    for (int i = 0; i < 80; ++i) {
        std::uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999u;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1u;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDCu;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6u;
        }
        const std::uint32_t t = Rol(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = Rol(b, 30);
        b = a;
        a = t;
    }
    // Adding to the old state, not replacing it, chains this block to the ones before it.
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
}

std::string CSha1::GetHexDigest() const {
    char text[41];
    std::snprintf(text, sizeof text, "%08x%08x%08x%08x%08x", state_[0], state_[1], state_[2],
                  state_[3], state_[4]);
    return text;
}

ByteArray CSha1::GetDigestBytes() const {
    ByteArray out = MakeByteArray(20);
    std::uint8_t* p = out.get(0);
    // The low byte of each word goes first, so 0x67452301 is stored as 01 23 45 67.
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j)
            p[4 * i + j] = static_cast<std::uint8_t>(state_[i] >> (8 * j));
    return out;
}

} // namespace bren
