/*
 * Pins the byte format of effect key rows and the behaviour of the tables that hold them. A row is
 * a length-prefixed name, a type descriptor, a key count and then a frame number and value for
 * each key, all little-endian. The tests build such rows by hand or with helpers, read them into a
 * typed table, look keys up by frame and often write the table back to compare bytes. Broken rows
 * and streams that are too small check that an error names the step that failed.
 */
#include "framework/effect/effect_keys.h"

#include <gtest/gtest.h>

#include "tests/framework/effect/effect_test_support.h"

namespace {

using namespace bren;
using effecttest::Bytes;
using effecttest::ErrorOf;

// An empty expected name accepts a row of any name; otherwise the name in the row must match or
// Read throws.
template <class V>
typed_key_table<V> ReadRow(const Bytes& bytes, const std::string& expected = std::string())
{
    auto s = mtatest::MemoryStream(bytes);
    typed_key_table<V> t;
    t.Read(*s, expected);
    return t;
}

// Success comes back as the text "no error", so good and broken rows can share one case table.
template <class V>
std::string ReadError(const Bytes& bytes, const std::string& expected)
{
    try {
        ReadRow<V>(bytes, expected);
    } catch (const Common::CException& e) {
        return ErrorOf(e);
    }
    return "no error";
}

// The stream cannot grow, so the capacity decides which step fails: the first one whose bytes no
// longer fit.
std::string WriteError(const CKeyTable& t, const std::string& name, std::uint32_t capacity)
{
    CMemoryStream s(capacity, STREAM_GENERIC_READ | STREAM_GENERIC_WRITE, GROWTH_FIXED);
    try {
        t.Write(s, name);
    } catch (const Common::CException& e) {
        return ErrorOf(e);
    }
    return "no error";
}

TEST(EffectKeys, TheSetVelocityRowReadsAndWritesByteForByte)
{
    // Length 0x0c is 11 letters plus the closing zero. Then come descriptor 00 03 05 05 05, one
    // key, frame 10 and the floats 1, 0 and -2.5, which makes 14 + 5 + 2 + 2 + 12 = 35 bytes.
    const Bytes row = {0x0c, 0x00, 'S', 'e', 't', 'V', 'e', 'l', 'o', 'c', 'i', 't', 'y', 0x00, 0x00, 0x03, 0x05, 0x05,
                       0x05, 0x01, 0x00, 0x0a, 0x00, 0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20,
                       0xc0};
    ASSERT_EQ(row.size(), 35u);
    auto t = ReadRow<CKeyVec3>(row, "SetVelocity");
    EXPECT_EQ(t.GetName(), "SetVelocity");
    ASSERT_EQ(t.GetKeyCount(), 1u);
    EXPECT_EQ(t.Find(10)->value, D3DXVECTOR3(1.0f, 0.0f, -2.5f));
    EXPECT_TRUE(t.HasKey(10));
    EXPECT_FALSE(t.HasKey(9));
    EXPECT_FALSE(t.HasKey(11));
    EXPECT_EQ(t.Find(11), nullptr);
    EXPECT_EQ(mtatest::TableBytes(t, ""), row);
}

TEST(EffectKeys, ReaderFailuresNameTheirStep)
{
    const Bytes good = effecttest::Vec3Row("SetAxis", {{1, {1, 2, 3}}, {2, {4, 5, 6}}});
    // Offsets in a "SetAxis" row: the name ends at byte 10, TypeInfo at 12, TypeArray at 15 and
    // KeyNum at 17. Each key then takes 14 bytes, 2 for the frame and 12 for the vector, so the
    // second key starts at 31.
    auto cut = [&](std::size_t n) { return Bytes(good.begin(), good.begin() + std::ptrdiff_t(n)); };
    Bytes tooLong = {0x00, 0x01}; // 256
    // All 256 bytes are present, so the read fails on the length itself and not on missing data.
    tooLong.resize(2 + 256, 'a');
    struct Case {
        const char* what;
        Bytes bytes;
        std::string expected;
        std::string error;
    } cases[] = {
        {"name length 256", tooLong, "SetAxis", "SetAxis Read Row name"},
        {"name cut short", cut(5), "SetAxis", "SetAxis Read Row name"},
        {"other name", effecttest::Vec3Row("SetAxisL", {}), "SetAxis", "SetAxis Row name is different"},
        {"no TypeInfo", cut(10), "SetAxis", "SetAxis Read TypeInfo"},
        {"half TypeInfo", cut(11), "SetAxis", "SetAxis Read TypeInfo"},
        {"TypeArray cut", cut(13), "SetAxis", "SetAxis Read TypeArray"},
        {"no KeyNum", cut(15), "SetAxis", "SetAxis Read KeyNum"},
        {"first FrameNo cut", cut(18), "SetAxis", "SetAxis Read FrameNo"},
        {"second FrameNo missing", cut(17 + 14), "SetAxis", "SetAxis Read FrameNo"},
        {"no name expected: leading blank", cut(15), "", " Read KeyNum"},
        {"no name expected, long name", tooLong, "", " Read Row name"},
        {"whole row", good, "SetAxis", "no error"},
        {"any name accepted", effecttest::Vec3Row("SetAxisL", {}), "", "no error"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadError<CKeyVec3>(c.bytes, c.expected), c.error) << c.what;
}

TEST(EffectKeys, AFailedReadKeepsWhatWasRead)
{
    const Bytes good = effecttest::Vec3Row("SetAxis", {{1, {1, 2, 3}}, {2, {4, 5, 6}}});
    // 32 bytes hold the first key in full and one byte of the second frame number. Read does not
    // roll back, so a caller that catches the exception still has a partly filled table.
    auto s = mtatest::MemoryStream(Bytes(good.begin(), good.begin() + 17 + 14 + 1));
    typed_key_table<CKeyVec3> t;
    EXPECT_THROW(t.Read(*s, ""), Common::CException);
    EXPECT_EQ(t.GetName(), "SetAxis");
    EXPECT_EQ(t.GetKeyCount(), 1u);
}

TEST(EffectKeys, WriterFailuresNameTheirStep)
{
    typed_key_table<CKeyVec3> t;
    CKeyVec3 v;
    v.value = D3DXVECTOR3(1, 2, 3);
    t.Set(4, v);
    // "SetAxis": name 10 bytes, TypeInfo 2, TypeArray 3, KeyNum 2, frame 2, value 12.
    struct Case {
        std::uint32_t capacity;
        std::string error;
    } cases[] = {
        {9, "SetAxis Write RowName"},
        {11, "Write RowType"},
        {14, "SetAxis Write TypeArray"},
        {16, "SetAxis Write KeyNum"},
        {18, "SetAxis Write FrameNo"},
        {30, "SetAxis Write Value"},
        {31, "no error"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WriteError(t, "SetAxis", c.capacity), c.error) << c.capacity;
    // The stream has ample room for this name. With its closing zero it would need 256 bytes, one
    // above the longest length the format takes here, so length alone makes it fail.
    EXPECT_EQ(WriteError(t, std::string(255, 'n'), 1024), std::string(255, 'n') + " Write RowName");
}

TEST(EffectKeys, RepeatedFramesCollapseAndComeOutAscending)
{
    // For a repeated frame the last key wins, so frame 5 ends as (3,3,3). The written key count is
    // the number of distinct frames, 2, not the 3 that were read.
    const Bytes row = effecttest::Vec3Row("Translation", {{5, {1, 1, 1}}, {2, {2, 2, 2}}, {5, {3, 3, 3}}});
    auto t = ReadRow<CKeyVec3>(row);
    ASSERT_EQ(t.GetKeyCount(), 2u);
    EXPECT_EQ(t.Find(2)->value, D3DXVECTOR3(2, 2, 2));
    EXPECT_EQ(t.Find(5)->value, D3DXVECTOR3(3, 3, 3));
    EXPECT_EQ(mtatest::TableBytes(t, ""), effecttest::Vec3Row("Translation", {{2, {2, 2, 2}}, {5, {3, 3, 3}}}));
}

TEST(EffectKeys, ADescriptorOfAnotherClassIsReadAsThisClass)
{
    // 00 01 03 declares one 16-bit field; the vector table reads three floats anyway.
    Bytes row;
    mtatest::PutString(row, "SetScale");
    row.insert(row.end(), {0, 1, 3});
    mtatest::Put16(row, 1);
    mtatest::Put16(row, 7);
    effecttest::PutFloat(row, 0.5f);
    effecttest::PutFloat(row, 1.5f);
    effecttest::PutFloat(row, 2.5f);
    auto t = ReadRow<CKeyVec3>(row, "SetScale");
    ASSERT_EQ(t.GetKeyCount(), 1u);
    EXPECT_EQ(t.Find(7)->value, D3DXVECTOR3(0.5f, 1.5f, 2.5f));
    // The class's own descriptor is written back.
    const Bytes back = mtatest::TableBytes(t, "");
    // The name takes 2 + 9 = 11 bytes, so bytes 11 to 15 are the descriptor.
    EXPECT_EQ(Bytes(back.begin() + 11, back.begin() + 16), (Bytes{0, 3, 5, 5, 5}));
}

TEST(EffectKeys, FramesAreUnsignedUpTo65535)
{
    typed_key_table<CKeyShort> t;
    // Read as a signed 16-bit number this frame would be -1; the value -2, in contrast, has to
    // keep its sign.
    t.Set(65535, CKeyShort{{-2}});
    t.Set(0, CKeyShort{{1}});
    auto back = ReadRow<CKeyShort>(mtatest::TableBytes(t, "SetTime"));
    ASSERT_NE(back.Find(65535), nullptr);
    EXPECT_EQ(back.Find(65535)->v[0], -2);
    EXPECT_TRUE(back.HasKey(65535));
    EXPECT_FALSE(back.HasKey(65534));
}

TEST(EffectKeys, TheRowNameWrittenIsTheGivenOneOrTheOneRead)
{
    auto t = ReadRow<CKeyVec3>(effecttest::Vec3Row("SetAxisL", {{0, {0, 1, 0}}}));
    EXPECT_EQ(mtatest::TableBytes(t, ""), effecttest::Vec3Row("SetAxisL", {{0, {0, 1, 0}}}));
    // A given name replaces the stored one in the output; an empty argument falls back to the name
    // that was read.
    EXPECT_EQ(mtatest::TableBytes(t, "SetAxis"), effecttest::Vec3Row("SetAxis", {{0, {0, 1, 0}}}));
}

TEST(EffectKeys, AnEmptyRowHasNoKeys)
{
    // The row carries the three-field vector descriptor but is read as a single float. The reader
    // has to skip as many type bytes as the row declares: skipping just one would take the next
    // two, 05 05, as a key count of 1285.
    auto t = ReadRow<CKeyFloat>(effecttest::Vec3Row("Clippable", {}));
    EXPECT_EQ(t.GetKeyCount(), 0u);
    for (int f : {0, 1, 65535})
        EXPECT_FALSE(t.HasKey(std::uint16_t(f)));
    Bytes expected;
    mtatest::PutString(expected, "Clippable");
    expected.insert(expected.end(), {0, 1, 5, 0, 0});
    EXPECT_EQ(mtatest::TableBytes(t, ""), expected);
}

TEST(EffectKeys, IntListsEmptyAndCutShort)
{
    Bytes row;
    mtatest::PutString(row, "AddEffect");
    row.insert(row.end(), {1, 1, 4});
    mtatest::Put16(row, 2);
    mtatest::Put16(row, 3); // frame 3: no elements
    mtatest::Put16(row, 0);
    // Unlike a missing frame number, a missing element count does not throw. The key stays in the
    // table with a single zero element, which differs from the empty list at frame 3.
    mtatest::Put16(row, 9); // frame 9: the data ends before the element count
    auto t = ReadRow<CKeyIntList>(row, "AddEffect");
    ASSERT_EQ(t.GetKeyCount(), 2u);
    EXPECT_TRUE(t.Find(3)->values.empty());
    EXPECT_EQ(t.Find(9)->values, std::vector<std::int32_t>{0});

    typed_key_table<CKeyIntList> empty;
    empty.Set(3, CKeyIntList());
    const Bytes b = mtatest::TableBytes(empty, "AddEffect");
    // Key count 1, frame 3, element count 0: an empty list still writes its count.
    EXPECT_EQ(Bytes(b.end() - 6, b.end()), (Bytes{1, 0, 3, 0, 0, 0}));
}

TEST(EffectKeys, ByteKeysAreOneUnsignedByte)
{
    typed_key_table<CKeyByte> t;
    // 200 does not fit a signed byte, where it would come back as -56.
    t.Set(5, CKeyByte{{200}});
    const Bytes b = mtatest::TableBytes(t, "Se");
    EXPECT_EQ(b, (Bytes{3, 0, 'S', 'e', 0, 0, 1, 2, 1, 0, 5, 0, 200}));
    auto back = ReadRow<CKeyByte>(b, "Se");
    EXPECT_EQ(back.Find(5)->v[0], 200);
    EXPECT_EQ(mtatest::TableBytes(back, ""), b);
}

} // namespace
