#pragma once
// Little-endian field readers for table records: numbers of their own width (floats as IEEE
// single); each answers false at a short read and leaves its target unchanged then.
#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <string>

#include "framework/io/stream.h"
#include "framework/io/table_file.h"

namespace thv::fields {

template <typename T>
inline bool Read(bren::CStream& stream, T& out)
{
    static_assert(std::is_arithmetic_v<T> && sizeof(T) <= 4);
    // The stream's own field reads: over a record's bytes they take them without a virtual call.
    std::uint32_t bits = 0;
    if constexpr (sizeof(T) == 1) {
        BYTE b = 0;
        if (!stream.ReadU8(b))
            return false;
        bits = b;
    } else if constexpr (sizeof(T) == 2) {
        WORD w = 0;
        if (!stream.ReadU16(w))
            return false;
        bits = w;
    } else {
        DWORD d = 0;
        if (!stream.ReadU32(d))
            return false;
        bits = d;
    }
    if constexpr (std::is_same_v<T, float>) {
        std::memcpy(&out, &bits, sizeof(float));
    } else {
        out = static_cast<T>(bits);
    }
    return true;
}

// Every element in order; false at the first short read.
template <typename T, std::size_t N>
inline bool ReadArray(bren::CStream& stream, std::array<T, N>& values)
{
    for (T& value : values)
        if (!Read(stream, value))
            return false;
    return true;
}

// A record text: 4-byte length (counting a terminating zero) and the bytes.
inline bool ReadText(bren::CStream& stream, std::string& out) { return bren::CTableFile::ReadString(stream, out); }

} // namespace thv::fields
