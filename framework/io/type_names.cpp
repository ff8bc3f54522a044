/*
 * Translates type tags to names and back by scanning one shared table, so an entry added there
 * works in both directions; an unmatched name gives TYPE_NIL and an unmatched tag "nil".
 */
#include "framework/io/type_names.h"

namespace bren {
namespace {

struct TypeEntry {
    std::uint8_t tag;
    const char* name;
};
constexpr TypeEntry kTypes[] = {
    {TYPE_CHAR, "char"},   {TYPE_SHORT, "short"},   {TYPE_INT, "int"},     {TYPE_LONG, "long"},
    {TYPE_UCHAR, "uchar"}, {TYPE_USHORT, "ushort"}, {TYPE_UINT, "uint"},   {TYPE_ULONG, "ulong"},
    {TYPE_FLOAT, "float"}, {TYPE_DOUBLE, "double"}, {TYPE_BOOL, "bool"},   {TYPE_STRING, "string"},
    {TYPE_VEC3, "vec3"},
};

} // namespace

std::uint8_t TypeFromName(const std::string& name)
{
    for (const TypeEntry& t : kTypes)
        if (name == t.name)
            return t.tag;
    return TYPE_NIL;
}

const char* TypeName(std::uint32_t tag)
{
    // Higher bits are ignored: 0x0102 is looked up as 2 and gives "int".
    const std::uint8_t low = static_cast<std::uint8_t>(tag & 0xFFu);
    for (const TypeEntry& t : kTypes)
        if (t.tag == low)
            return t.name;
    return "nil";
}

} // namespace bren
