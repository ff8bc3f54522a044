#pragma once
// Stream codecs: stored bytes to usable bytes and back. Each codec has a 32-bit id, the
// first character of its four-character name in the most significant byte.
#include <cstdint>

#include "framework/core/ref_object.h"
#include "framework/io/byte_array.h"
#include "framework/io/zlib.h"

namespace bren {

inline constexpr std::uint32_t CODEC_PLAIN = 0;
inline constexpr std::uint32_t CODEC_BREN = 0x4252454Eu; // 'BREN'
inline constexpr std::uint32_t CODEC_ZLIB = 0x5A4C4942u; // 'ZLIB'

// The checksummed, scrambled blob: CRC-32 of the rest, the payload length's low byte, then
// each byte complemented and rotated by (i + L) mod 8. Empty for a null pointer; decoding
// gives empty on a checksum mismatch or fewer than 5 bytes.
ByteArray EncodeBlob(const void* data, std::uint32_t length);
ByteArray DecodeBlob(const void* data, std::uint32_t size);

class CCodec {
public:
    CCodec() = default;
    CCodec(const CCodec&) = delete;
    CCodec& operator=(const CCodec&) = delete;
    virtual ~CCodec() = default;

    virtual std::uint32_t GetId() const = 0;
    virtual std::uint32_t GetKind() const { return GetId(); }
    virtual const char* GetName() const = 0;
    virtual bool IsPassThrough() const = 0;
    // A null input raises CNullPointerException, an input without elements
    // CIndexOutOfBoundsException; damaged input gives an empty result.
    virtual ByteArray Decode(const ByteArray& input) = 0;
    virtual ByteArray Encode(const ByteArray& input) = 0;
};

using CodecRef = ref_object<CCodec>;

class CPlainCodec : public CCodec {
public:
    std::uint32_t GetId() const override { return CODEC_PLAIN; }
    const char* GetName() const override { return "plain"; }
    bool IsPassThrough() const override { return true; }
    // The input array itself: the same bytes, not a copy.
    ByteArray Decode(const ByteArray& input) override { return input; }
    ByteArray Encode(const ByteArray& input) override { return input; }
};

class CBlobCodec : public CCodec {
public:
    std::uint32_t GetId() const override { return CODEC_BREN; }
    const char* GetName() const override { return "bren"; }
    bool IsPassThrough() const override { return false; }
    ByteArray Decode(const ByteArray& input) override;
    ByteArray Encode(const ByteArray& input) override;
};

class CZlibCodec : public CCodec {
public:
    // An empty handle makes the codec its own CZlib (1024, 1024, -1).
    explicit CZlibCodec(const ref_object<CZlib>& zlib = ref_object<CZlib>());

    std::uint32_t GetId() const override { return CODEC_ZLIB; }
    const char* GetName() const override { return "zlib"; }
    bool IsPassThrough() const override { return false; }
    ByteArray Decode(const ByteArray& input) override;
    ByteArray Encode(const ByteArray& input) override;

private:
    ref_object<CZlib> zlib_;
};

} // namespace bren
