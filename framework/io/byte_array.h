#pragma once
// Byte arrays: a heap block of bytes held by a counted handle whose shared block records the
// count (MakeByteArray of ref_object.h). An empty handle is the empty result of every codec
// and reader.
#include <cstdint>
#include <cstring>

#include "framework/core/ref_object.h"

namespace bren {

using ByteArray = ref_object<std::uint8_t>;

// A new array holding a copy of count bytes; empty for count 0.
inline ByteArray MakeByteArray(const void* bytes, std::uint32_t count) {
    ByteArray a = MakeByteArray(count);
    if (count != 0 && bytes != nullptr)
        std::memcpy(a.get(0), bytes, count);
    return a;
}

// An array of count bytes whose contents the caller fills at once (no zero-filling); empty for 0.
inline ByteArray MakeUnfilledByteArray(std::uint32_t count) {
    ByteArray a;
    if (count != 0)
        a.reset(new std::uint8_t[count], true, count, true);
    return a;
}

} // namespace bren
