/*
 * Checks that type tags and type names convert into each other, that names must match exactly in
 * case and length, and that unknown ones fall back to nil.
 */
#include <gtest/gtest.h>

#include "framework/io/type_names.h"

using namespace bren;

TEST(TypeNames, EveryNamedTagConvertsBothWays)
{
    const struct {
        std::uint8_t tag;
        const char* name;
    } table[] = {
        {0, "char"},    {1, "short"},   {2, "int"},    {3, "long"},    {10, "uchar"},
        {11, "ushort"}, {12, "uint"},   {13, "ulong"}, {20, "float"},  {21, "double"},
        {30, "bool"},   {40, "string"}, {100, "vec3"},
    };
    for (const auto& t : table) {
        EXPECT_EQ(TypeFromName(t.name), t.tag) << t.name;
        EXPECT_STREQ(TypeName(t.tag), t.name) << int(t.tag);
    }
}

TEST(TypeNames, UnknownNamesAndTags)
{
    for (const char* name : {"Int", "nil", "", "vec3 ", "integer"})
        EXPECT_EQ(TypeFromName(name), TYPE_NIL) << name;
    for (std::uint32_t tag : {255u, 4u, 99u, 0x1FFu})
        EXPECT_STREQ(TypeName(tag), "nil") << tag;
    // The low byte alone decides: 0x128 leaves 0x28, which is 40, and 0x164 leaves 0x64, which is
    // 100.
    EXPECT_STREQ(TypeName(0x128), "string");
    EXPECT_STREQ(TypeName(0x164), "vec3");
}
