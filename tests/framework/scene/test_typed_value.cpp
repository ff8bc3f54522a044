/*
 * Checks how a typed value takes text or a native value, keeps it under a type tag, and gives it
 * back. Each test sets the value first, then reads it through the tag, the formatted text or the
 * raw data pointer. The later tests cover what copies share and how a value with no type behaves.
 */
#include "framework/scene/typed_value.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>

#include "framework/core/exception.h"

namespace {

using bren::CTypedValue;

TEST(TypedValue, SetFromTextTable)
{
    struct Case {
        std::uint8_t type;
        const char* text;
        // Text that comes back from ToText, so each row checks parsing and formatting together. A
        // number out of range for its type gives 0 and is not clamped: 128 as a char reads "0",
        // not "127".
        const char* expectedText;
    } cases[] = {
        {bren::TYPE_CHAR, "127", "127"},
        {bren::TYPE_CHAR, "128", "0"},
        {bren::TYPE_CHAR, "-128", "-128"},
        {bren::TYPE_CHAR, "-129", "0"},
        {bren::TYPE_CHAR, "0x7f", "127"},
        {bren::TYPE_CHAR, "abc", "0"},
        {bren::TYPE_SHORT, "-32768", "-32768"},
        {bren::TYPE_SHORT, "32768", "0"},
        {bren::TYPE_INT, "-5", "-5"},
        {bren::TYPE_INT, "0x10", "16"},
        {bren::TYPE_INT, "x", "0"},
        {bren::TYPE_LONG, "2147483647", "2147483647"},
        {bren::TYPE_UCHAR, "255", "255"},
        {bren::TYPE_UCHAR, "256", "0"},
        {bren::TYPE_USHORT, "65535", "65535"},
        {bren::TYPE_USHORT, "65536", "0"},
        {bren::TYPE_UINT, "4294967295", "4294967295"},
        {bren::TYPE_ULONG, "0xffffffff", "4294967295"},
        {bren::TYPE_FLOAT, "1.5", "1.500000f"},
        {bren::TYPE_FLOAT, "junk", "0.000000f"},
        {bren::TYPE_DOUBLE, "2.25", "2.250000"},
        {bren::TYPE_BOOL, "Yes", "true"},
        {bren::TYPE_BOOL, "no", "false"},
        {bren::TYPE_STRING, "some text", "some text"},
        {bren::TYPE_VEC3, "1,2,3", "1.000000f:2.000000f:3.000000f"},
        {bren::TYPE_VEC3, "1.5f:2f:3f", "1.500000f:2.000000f:3.000000f"},
        {bren::TYPE_VEC3, "1;2;3", "0.000000f:0.000000f:0.000000f"},
    };
    // The tag must take effect even when the text is rejected, so "abc" as a char still ends up
    // typed as a char. Vector parts may be split by commas or colons, with or without an f suffix,
    // while semicolons give the zero vector.
    for (const Case& c : cases) {
        CTypedValue v;
        v.SetFromText(c.type, c.text);
        EXPECT_EQ(v.GetType(), c.type) << c.text;
        EXPECT_EQ(v.ToText(), c.expectedText) << bren::TypeName(c.type) << " " << c.text;
    }
}

TEST(TypedValue, DoubleIsParsedInSinglePrecisionThenWidened)
{
    CTypedValue v;
    v.SetFromText(bren::TYPE_DOUBLE, "0.1");
    // The nearest float to 0.1 widens to 0.10000000149011612, so an exact comparison with the
    // double 0.1 would fail here.
    EXPECT_EQ(*static_cast<double*>(v.GetData()), 0.10000000149011612);
}

TEST(TypedValue, ValuesStoredWithTheirTypes)
{
    CTypedValue v;
    v.SetFromText(bren::TYPE_CHAR, "-7");
    // GetData returns an untyped pointer, so the cast has to match the tag set on the line before.
    EXPECT_EQ(*static_cast<std::int8_t*>(v.GetData()), -7);
    v.SetFromText(bren::TYPE_USHORT, "0xffff");
    EXPECT_EQ(*static_cast<std::uint16_t*>(v.GetData()), 0xFFFF);
    v.SetFromText(bren::TYPE_VEC3, "1:-2:3.5");
    EXPECT_EQ(*static_cast<D3DXVECTOR3*>(v.GetData()), D3DXVECTOR3(1, -2, 3.5f));
}

TEST(TypedValue, UnknownTagLeavesTheValue)
{
    CTypedValue v;
    v.SetInt(5);
    // None of these tags is accepted, so both the old type and the old value 5 must survive. That
    // differs from bad text under a known tag, which resets the value to zero.
    for (std::uint8_t tag : {std::uint8_t(bren::TYPE_NIL), std::uint8_t(4), std::uint8_t(99)}) {
        v.SetFromText(tag, "7");
        EXPECT_EQ(v.GetType(), bren::TYPE_INT);
        EXPECT_EQ(v.ToText(), "5");
    }
}

TEST(TypedValue, ToTextForms)
{
    CTypedValue v;
    EXPECT_EQ(v.ToText(), "");
    v.SetFloat(1.5f);
    EXPECT_EQ(v.ToText(), "1.500000f");
    v.SetVec3(D3DXVECTOR3(1, 2, 3));
    EXPECT_EQ(v.ToText(), "1.000000f:2.000000f:3.000000f");
    // Passing true changes the separator from colon to comma and keeps the f suffix.
    EXPECT_EQ(v.ToText(true), "1.000000f,2.000000f,3.000000f");
    v.SetBool(false);
    EXPECT_EQ(v.ToText(), "false");
    v.SetLong(-3);
    EXPECT_EQ(v.ToText(), "-3");
    // 3000000000 is above 2147483647, so formatting it as a signed 32-bit number would print a
    // negative value.
    v.SetULong(3000000000u);
    EXPECT_EQ(v.ToText(), "3000000000");
    v.SetNil();
    EXPECT_EQ(v.ToText(), "");
}

TEST(TypedValue, HugeVectorComponentsFormatInFull)
{
    CTypedValue v;
    v.SetVec3(D3DXVECTOR3(FLT_MAX, -FLT_MAX, FLT_MAX));
    const std::string text = v.ToText(true);
    // Each component prints 39 digits, a point, six decimals and an f, 47 characters in all. Three
    // of them, two commas and one minus sign make 144, so a 128-byte buffer would cut the text
    // short.
    EXPECT_GT(text.size(), 128u);
    char expected[256];
    std::snprintf(expected, sizeof expected, "%ff,%ff,%ff", double(FLT_MAX), -double(FLT_MAX), double(FLT_MAX));
    EXPECT_EQ(text, expected);
}

TEST(TypedValue, CopiesShareTheCellUntilTheTypeChanges)
{
    CTypedValue a;
    a.SetInt(1);
    CTypedValue b = a;
    // Setting the same type writes into the shared cell, so a sees 2 as well.
    b.SetInt(2);
    EXPECT_EQ(a.ToText(), "2");
    // A change of type gives b a cell of its own, and a keeps its int.
    b.SetFloat(3.0f);
    EXPECT_EQ(a.ToText(), "2");
    EXPECT_EQ(a.GetType(), bren::TYPE_INT);
    EXPECT_EQ(b.ToText(), "3.000000f");

    CTypedValue s;
    s.SetString("one");
    CTypedValue t = s;
    t.SetString("two");
    EXPECT_EQ(s.ToText(), "two");
    // Going to nil also counts as a type change: t lets go of the cell and s still reads "two".
    t.SetNil();
    EXPECT_EQ(s.ToText(), "two");
}

TEST(TypedValue, NilHasNoData)
{
    CTypedValue v;
    EXPECT_EQ(v.GetType(), bren::TYPE_NIL);
    try {
        v.GetData();
        FAIL() << "no exception";
    } catch (const bren::Common::CNullPointerException& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("error:CNullPointerException"), std::string::npos) << text;
        EXPECT_EQ(text.substr(text.size() - 4), "null") << text;
    }
}

} // namespace
