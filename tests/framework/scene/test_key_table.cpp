/*
 * Checks the byte layout of key tables, named columns that map 16-bit frame numbers to typed
 * values, and how they fail. Tables are filled in code, written through a memory stream and
 * compared with literal bytes or read back into a fresh table. The failure tests cut or cap the
 * stream at a chosen byte and compare the error part of the exception text, which pins both the
 * field order and the message wording.
 */
#include "framework/scene/key_table.h"

#include <gtest/gtest.h>

#include "framework/core/exception.h"
#include "tests/framework/scene/mta_test_support.h"

namespace {

using namespace bren;
using mtatest::Bytes;

// The error part of a framework exception's text.
std::string ErrorOf(const Common::CException& e)
{
    // The marker is seven characters counting the newline, so at + 7 is the first character after
    // the colon; a text without the marker comes back whole.
    const std::string text = e.what();
    const std::size_t at = text.find("\nerror:");
    return at == std::string::npos ? text : text.substr(at + 7);
}

// Feeds the bytes to a fresh table and turns the outcome into a string. Other exception types are
// not caught and fail the calling test.
template <class Table>
std::string ReadError(const Bytes& bytes, const std::string& expected)
{
    auto s = mtatest::MemoryStream(bytes);
    Table t;
    try {
        t.Read(*s, expected);
    } catch (const Common::CException& e) {
        return ErrorOf(e);
    }
    return "no error";
}

// Zero capacity gives a stream that grows as needed, leaving refusals to the table's own checks;
// any other capacity is fixed, and a write past it becomes the error.
template <class Table>
std::string WriteError(const Table& t, const std::string& name, std::uint32_t capacity = 0)
{
    CMemoryStream s(capacity, STREAM_GENERIC_READ | STREAM_GENERIC_WRITE, capacity ? GROWTH_FIXED : GROWTH_DOUBLE);
    try {
        t.Write(s, name);
    } catch (const Common::CException& e) {
        return ErrorOf(e);
    }
    return "no error";
}

template <class Table>
Table ReadBack(const Bytes& bytes, const std::string& expected = std::string())
{
    auto s = mtatest::MemoryStream(bytes);
    Table t;
    t.Read(*s, expected);
    return t;
}

TEST(KeyTable, StringTableHasTheDocumentedBytes)
{
    CStringKeyTable t;
    t.SetName("own");
    t.Set(3, CStringKeyValue("ab"));
    t.Set(1, CStringKeyValue(""));
    // Lengths are little-endian 16-bit numbers that count the terminating zero: "col" gives 4,
    // "ab" gives 3 and the empty string gives 1. Frame 3 was set before frame 1, yet frame 1 is
    // written first.
    const Bytes expected = {4, 0, 'c', 'o', 'l', 0, // name
                            0, 1, 6,                // form 0, one string field
                            2, 0,                   // two keys, ascending frames
                            1, 0, 1, 0, 0,          // frame 1: ""
                            3, 0, 3, 0, 'a', 'b', 0};
    EXPECT_EQ(mtatest::TableBytes(t, "col"), expected);
    // An empty name argument makes the table write its own name; the two bytes skipped are the
    // length.
    Bytes own = mtatest::TableBytes(t, "");
    EXPECT_EQ(std::string(own.begin() + 2, own.begin() + 5), "own");
}

TEST(KeyTable, EveryValueTypeRoundTrips)
{
    // Comparing the rewritten bytes with the first ones covers all that was written, including
    // fields the callers do not look at. The fresh table is returned so that single values can be
    // checked too.
    auto roundTrip = [](const CKeyTable& original, auto fresh) {
        const Bytes first = mtatest::TableBytes(original, "");
        auto s = mtatest::MemoryStream(first);
        fresh.Read(*s, original.GetName());
        EXPECT_EQ(fresh.GetKeyCount(), original.GetKeyCount());
        EXPECT_EQ(mtatest::TableBytes(fresh, ""), first) << original.GetName();
        return fresh;
    };

    CStringKeyTable str;
    str.SetName("string");
    str.Set(0, CStringKeyValue("pose_a"));
    // 254 characters and the terminator give a stored length of 255; one character more is refused
    // on writing.
    str.Set(9, CStringKeyValue(std::string(254, 'x')));
    auto strBack = roundTrip(str, CStringKeyTable());
    EXPECT_EQ(strBack.Find(9)->value, std::string(254, 'x'));

    CFloatKeyTable f1;
    f1.SetName("f1");
    f1.Set(2, CFloatKeyValue{{-1.5f}});
    EXPECT_EQ(roundTrip(f1, CFloatKeyTable()).Find(2)->v[0], -1.5f);

    CFloat2KeyTable f2;
    f2.SetName("f2");
    f2.Set(1, CFloat2KeyValue{{1, 2}});
    EXPECT_EQ(roundTrip(f2, CFloat2KeyTable()).Find(1)->v[1], 2.0f);

    CVec3KeyTable v3;
    v3.SetName("v3");
    CVec3KeyValue vv;
    vv.value = D3DXVECTOR3(1, -2, 3.25f);
    v3.Set(7, vv);
    EXPECT_EQ(roundTrip(v3, CVec3KeyTable()).Find(7)->value, vv.value);

    CFloat4KeyTable f4;
    f4.SetName("f4");
    f4.Set(0, CFloat4KeyValue{{1, 2, 3, 4}});
    EXPECT_EQ(roundTrip(f4, CFloat4KeyTable()).Find(0)->v[3], 4.0f);

    CFloat7KeyTable f7;
    f7.SetName("f7");
    f7.Set(0, CFloat7KeyValue{{1, 2, 3, 4, 5, 6, 7}});
    EXPECT_EQ(roundTrip(f7, CFloat7KeyTable()).Find(0)->v[6], 7.0f);

    CFloat10KeyTable f10;
    f10.SetName("f10");
    CFloat10KeyValue ten;
    ten.first = D3DXVECTOR3(1, 2, 3);
    ten.second = D3DXVECTOR3(4, 5, 6);
    ten.rest[0] = 7;
    ten.rest[3] = 10;
    f10.Set(4, ten);
    auto tenBack = roundTrip(f10, CFloat10KeyTable());
    EXPECT_EQ(tenBack.Find(4)->second, D3DXVECTOR3(4, 5, 6));
    EXPECT_EQ(tenBack.Find(4)->rest[3], 10.0f);

    CShortKeyTable s1;
    s1.SetName("s1");
    // The largest frame number and the smallest value that 16 bits hold.
    s1.Set(65535, CShortKeyValue{{-32768}});
    EXPECT_EQ(roundTrip(s1, CShortKeyTable()).Find(65535)->v[0], -32768);

    CShort2KeyTable s2;
    s2.SetName("s2");
    s2.Set(3, CShort2KeyValue{{7, -7}});
    EXPECT_EQ(roundTrip(s2, CShort2KeyTable()).Find(3)->v[1], -7);

    CIntKeyTable i1;
    i1.SetName("i1");
    i1.Set(3, CIntKeyValue{{-100000}});
    EXPECT_EQ(roundTrip(i1, CIntKeyTable()).Find(3)->v[0], -100000);

    CIntShortKeyTable is;
    is.SetName("is");
    CIntShortKeyValue isv;
    isv.i = 123456789;
    isv.s = -2;
    is.Set(5, isv);
    auto isBack = roundTrip(is, CIntShortKeyTable());
    EXPECT_EQ(isBack.Find(5)->i, 123456789);
    EXPECT_EQ(isBack.Find(5)->s, -2);

    CIntArrayKeyTable ia;
    ia.SetName("ia");
    CIntArrayKeyValue arr;
    arr.values = {1, -2, 3};
    ia.Set(0, arr);
    ia.Set(1, CIntArrayKeyValue());
    auto iaBack = roundTrip(ia, CIntArrayKeyTable());
    EXPECT_EQ(iaBack.Find(0)->values, (std::vector<std::int32_t>{1, -2, 3}));
    EXPECT_TRUE(iaBack.Find(1)->values.empty());

    // The declarations each class writes.
    struct Decl {
        const CKeyTable* table;
        std::uint8_t form;
        std::vector<std::uint8_t> codes;
    } decls[] = {
        {&str, 0, {6}},
        {&f1, 0, {5}},
        {&f2, 0, {5, 5}},
        {&v3, 0, {5, 5, 5}},
        {&f4, 0, {5, 5, 5, 5}},
        {&f7, 0, std::vector<std::uint8_t>(7, 5)},
        {&f10, 0, std::vector<std::uint8_t>(10, 5)},
        {&s1, 0, {3}},
        {&s2, 0, {3, 3}},
        {&i1, 0, {4}},
        {&is, 0, {4, 3}},
        {&ia, 1, {4}},
    };
    for (const Decl& d : decls) {
        const Bytes b = mtatest::TableBytes(*d.table, "");
        // The form byte follows the two length bytes, the name and its zero. For "f2" that is
        // index 5, the field count is at 6 and the codes {5, 5} start at 7.
        const std::size_t at = 2 + d.table->GetName().size() + 1;
        EXPECT_EQ(b[at], d.form) << d.table->GetName();
        EXPECT_EQ(Bytes(b.begin() + at + 2, b.begin() + at + 2 + b[at + 1]), d.codes) << d.table->GetName();
    }
}

TEST(KeyTable, KeysOutOfOrderAndRepeatedFramesSettle)
{
    const Bytes file = mtatest::StringColumn("col", {{5, "b"}, {1, "a"}, {5, "c"}});
    // Three entries settle into two keys: the later entry for frame 5 replaces "b" with "c", and
    // writing sorts by frame.
    auto t = ReadBack<CStringKeyTable>(file, "col");
    ASSERT_EQ(t.GetKeyCount(), 2u);
    EXPECT_EQ(t.Find(1)->value, "a");
    EXPECT_EQ(t.Find(5)->value, "c");
    EXPECT_EQ(mtatest::TableBytes(t, ""), mtatest::StringColumn("col", {{1, "a"}, {5, "c"}}));
}

TEST(KeyTable, NoKeysAndAnyNameWhenNoneIsExpected)
{
    auto t = ReadBack<CStringKeyTable>(mtatest::StringColumn("whatever", {}), "");
    EXPECT_EQ(t.GetName(), "whatever");
    EXPECT_EQ(t.GetKeyCount(), 0u);
}

TEST(KeyTable, ReadFailuresNameTheirField)
{
    const Bytes good = mtatest::StringColumn("col", {{1, "a"}, {2, "b"}});
    // Offsets in the whole column: name 0 to 5, form 6, field count 7, code 8, key count 9 and 10,
    // first frame 11 and 12, its value 13 to 16. Cutting at 17 therefore ends just before the
    // second frame number.
    auto cut = [&](std::size_t n) { return Bytes(good.begin(), good.begin() + n); };
    Bytes twoCodes = cut(6);
    twoCodes.insert(twoCodes.end(), {0, 2, 6});
    struct Case {
        const char* what;
        Bytes bytes;
        // Error texts start with this name, not with the one read from the bytes, so an empty one
        // leaves a leading space.
        std::string expectedName;
        std::string error;
    } cases[] = {
        {"half a length", {4}, "col", "col Read Row name"},
        {"cut name, none expected", {4, 0, 99}, "", " Read Row name"},
        {"other name", mtatest::StringColumn("cox", {}), "col", "col Row name is different"},
        {"no TypeInfo", cut(6), "col", "col Read TypeInfo"},
        {"half TypeInfo", cut(7), "col", "col Read TypeInfo"},
        {"cut TypeArray", twoCodes, "col", "col Read TypeArray"},
        {"no KeyNum", cut(9), "col", "col Read KeyNum"},
        {"second frame missing", cut(11 + 2 + 4), "col", "col Read FrameNo"},
        {"no name expected", cut(9), "", " Read KeyNum"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadError<CStringKeyTable>(c.bytes, c.expectedName), c.error) << c.what;
}

TEST(KeyTable, ADeclaredTypeIsNotChecked)
{
    // The column declares code 5 while string tables write 6, and the reader accepts it. With a
    // single key, no later key can be shifted by a value of another size.
    CFloatKeyTable floats;
    floats.SetName("col");
    floats.Set(0, CFloatKeyValue{{0.0f}}); // four zero bytes: an empty string of length 0
    const Bytes b = mtatest::TableBytes(floats, "");
    auto s = mtatest::MemoryStream(b);
    CStringKeyTable t;
    t.Read(*s, "col");
    ASSERT_EQ(t.GetKeyCount(), 1u);
    EXPECT_EQ(t.Find(0)->value, "");
}

TEST(KeyTable, WriteRefusesWhatTheFormatCannotHold)
{
    CStringKeyTable longValue;
    longValue.SetName("col");
    longValue.Set(0, CStringKeyValue(std::string(255, 'x')));
    EXPECT_EQ(WriteError(longValue, ""), "col Write Value");

    CStringKeyTable ok;
    ok.Set(0, CStringKeyValue("v"));
    const std::string longName(255, 'n');
    EXPECT_EQ(WriteError(ok, longName), longName + " Write RowName");

    CIntKeyTable full;
    // 65536 keys are one more than the 16-bit count can state. The counter is 32 bits wide because
    // a 16-bit one could never exceed 0xFFFF and end the loop.
    for (std::uint32_t f = 0; f <= 0xFFFF; ++f)
        full.Set(std::uint16_t(f), CIntKeyValue{{1}});
    EXPECT_EQ(WriteError(full, "col"), "col Write KeyNum");

    CIntArrayKeyTable bigArray;
    CIntArrayKeyValue arr;
    arr.values.resize(0x10000);
    bigArray.Set(0, arr);
    EXPECT_EQ(WriteError(bigArray, "col"), "col Write Value");
}

TEST(KeyTable, WriteFailuresOfAFullStream)
{
    CStringKeyTable t;
    t.Set(0, CStringKeyValue("v"));
    // "col": name 6 bytes, TypeInfo 2, code 1, KeyNum 2, frame 2, value 4.
    struct Case {
        // The fields end at bytes 6, 8, 9, 11, 13 and 17, so each smaller capacity stops inside a
        // different field and 17 is an exact fit. Capacity 10, for instance, holds the code and
        // half of the key count.
        std::uint32_t capacity;
        std::string error;
    } cases[] = {
        {5, "col Write RowName"},
        {7, "Write RowType"},
        {10, "col Write KeyNum"},
        {12, "col Write FrameNo"},
        {15, "col Write Value"},
        {17, "no error"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WriteError(t, "col", c.capacity), c.error) << c.capacity;
}

} // namespace
