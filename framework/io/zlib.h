#pragma once
// The one wrapper through which the framework uses zlib (zlib stream format, RFC 1950).
// Compressed input goes to zlib through a staging buffer, at most its size at a time; inflated
// input is read in place.
#include <cstdint>
#include <vector>

#include "framework/io/byte_array.h"

namespace bren {

inline constexpr std::int32_t ZLIB_OWN_LEVEL = 0x7FFFFFFF;

class CZlib {
public:
    // Every user builds it with (1024, 1024, -1): -1 is zlib's default level.
    CZlib(std::uint32_t inputSize, std::uint32_t outputSize, std::int32_t level);

    // Empty for a null pointer, no bytes or any zlib error. ZLIB_OWN_LEVEL uses the object's level.
    ByteArray Compress(const void* data, std::uint32_t length, std::int32_t level = ZLIB_OWN_LEVEL);
    // Empty for a null pointer, no bytes, damaged or truncated input, or a result longer than
    // the limit; bytes after the end of the zlib stream are ignored.
    ByteArray Decompress(const void* data, std::uint32_t length, std::uint32_t limit = 0xFFFFFFFFu);
    // The same into a buffer the caller reuses (grown, never shrunk): the byte count, 0 where
    // Decompress answers empty.
    std::uint32_t DecompressInto(const void* data, std::uint32_t length, std::vector<std::uint8_t>& out,
                                 std::uint32_t limit = 0xFFFFFFFFu);

    std::int32_t GetLevel() const { return level_; }

private:
    template <class Stream, class Step, class End>
    ByteArray Run(Stream& z, const void* data, std::uint32_t length, bool compressing, Step step,
                  End end, std::uint32_t limit = 0xFFFFFFFFu);

    ByteArray input_;
    ByteArray output_;
    std::int32_t level_;
    // One inflate stream for every Decompress of this object (reset, not made anew, per call):
    // a table inflates each of its records apart. A copy makes its own.
    struct Inflater;
    // The object's inflate stream, made or reset for a new input; null when zlib refuses.
    Inflater* StartInflate();
    struct InflaterHolder {
        InflaterHolder() = default;
        InflaterHolder(const InflaterHolder&) {}
        InflaterHolder& operator=(const InflaterHolder&) { return *this; }
        ~InflaterHolder();
        Inflater* inflater = nullptr;
    };
    InflaterHolder inflate_;
};

} // namespace bren
