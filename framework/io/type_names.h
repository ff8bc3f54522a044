#pragma once
// Tags and names of the types a typed value can hold.
#include <cstdint>
#include <string>

namespace bren {

enum : std::uint8_t {
    TYPE_CHAR = 0,
    TYPE_SHORT = 1,
    TYPE_INT = 2,
    TYPE_LONG = 3,
    TYPE_UCHAR = 10,
    TYPE_USHORT = 11,
    TYPE_UINT = 12,
    TYPE_ULONG = 13,
    TYPE_FLOAT = 20,
    TYPE_DOUBLE = 21,
    TYPE_BOOL = 30,
    TYPE_STRING = 40,
    TYPE_VEC3 = 100,
    TYPE_NIL = 255,
};

// The tag named exactly so (case-sensitive); TYPE_NIL for anything else, "nil" included.
std::uint8_t TypeFromName(const std::string& name);
// The name of the tag's low byte; "nil" for a value without a type.
const char* TypeName(std::uint32_t tag);

} // namespace bren
