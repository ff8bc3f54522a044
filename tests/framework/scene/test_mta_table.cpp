/*
 * Checks the reading of a binary table whose header leads to rows and whose rows lead to named
 * columns. The tests build the bytes in memory, wrap them in a stream and construct a CMtaTable,
 * which reads the directory and leaves the stream at zero. Column contents are read later on
 * request, so the key table calls take the stream again. Damage to the directory shows as an
 * unloaded, empty table.
 */
#include "framework/scene/mta_table.h"

#include <gtest/gtest.h>

#include "tests/framework/scene/mta_test_support.h"

namespace {

using namespace bren;
using mtatest::Bytes;
using mtatest::Row;

Bytes Col(const std::string& name) { return mtatest::StringColumn(name, {{0, "v"}}); }

TEST(MtaTable, EmptyTableLoads)
{
    auto s = mtatest::MemoryStream(mtatest::BuildMta({}, 7));
    CMtaTable t(*s);
    EXPECT_TRUE(t.IsLoaded());
    EXPECT_EQ(t.GetVersion(), 7);
    EXPECT_EQ(t.GetRowCount(), 0u);
    EXPECT_EQ(t.GetRowAt(0), nullptr);
}

TEST(MtaTable, DirectoryOfRowsAndColumns)
{
    const Bytes file = mtatest::BuildMta({{20, "walk", 30, {Col("AnimationKey"), Col("Extra")}},
                                          {5, "run", 12, {Col("AnimationKey")}}},
                                         3);
    auto s = mtatest::MemoryStream(file);
    // Moved off zero on purpose: loading has to start at the beginning wherever the stream stands.
    s->Seek(11, STREAM_SEEK_BEGIN);
    CMtaTable t(*s);
    ASSERT_TRUE(t.IsLoaded());
    EXPECT_EQ(s->Tell(), 0u);
    EXPECT_EQ(t.GetVersion(), 3);
    EXPECT_EQ(t.GetRowCount(), 2u);

    const CMtaRow* walk = t.FindByName("walk");
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(walk, t.FindById(20));
    EXPECT_EQ(walk->length, 30);
    EXPECT_EQ(walk->columnCount, 2);
    // The 10-byte header and two 4-byte row offsets come first, so the first row written starts at
    // 10 + 2 * 4 = 18, although its id sorts last.
    EXPECT_EQ(walk->offset, 18u);
    // Rows by position follow ascending ids.
    EXPECT_EQ(t.GetRowAt(0)->name, "run");
    EXPECT_EQ(t.GetRowAt(1)->name, "walk");
    EXPECT_EQ(t.GetRowAt(2), nullptr);

    ASSERT_GE(walk->ColumnOffsetAt(1), 0);
    EXPECT_EQ(walk->ColumnOffsetAt(1), walk->ColumnOffset("Extra"));
    // A column begins with a 2-byte name length, so its first letter is two bytes in.
    EXPECT_EQ(file[walk->ColumnOffset("Extra") + 2], 'E');
    EXPECT_EQ(walk->ColumnOffsetAt(2), -1);
    EXPECT_EQ(walk->ColumnOffset("Missing"), -1);
    EXPECT_EQ(t.FindByName("fly"), nullptr);
    EXPECT_EQ(t.FindById(6), nullptr);
}

TEST(MtaTable, RepeatedIdsAndNamesKeepTheLaterRow)
{
    // Four rows leave three, because the second row with id 1 replaces the first. The name "first"
    // still leads to id 1 and so finds the row now called "second", with length 20.
    auto s = mtatest::MemoryStream(mtatest::BuildMta(
        {{1, "first", 10, {}}, {1, "second", 20, {}}, {2, "dup", 1, {}}, {3, "dup", 2, {}}}));
    CMtaTable t(*s);
    ASSERT_TRUE(t.IsLoaded());
    EXPECT_EQ(t.GetRowCount(), 3u);
    EXPECT_EQ(t.FindById(1)->name, "second");
    EXPECT_EQ(t.FindByName("first"), t.FindById(1));
    EXPECT_EQ(t.FindByName("first")->length, 20);
    EXPECT_EQ(t.FindByName("dup")->id, 3u);
}

TEST(MtaTable, DamageLeavesTheTableUnloadedAndTheStreamAtZero)
{
    const Bytes good = mtatest::BuildMta({{1, "row", 5, {Col("c")}}});
    auto with = [&](std::size_t at, std::initializer_list<std::uint8_t> bytes) {
        Bytes b = good;
        for (std::uint8_t v : bytes)
            b.at(at++) = v;
        return b;
    };
    auto cut = [&](std::size_t n) { return Bytes(good.begin(), good.begin() + n); };
    // In good, the one row offset is at 10 and the row at 14: a 4-byte id, the name in 2 + 4 bytes
    // with its closing zero, a 2-byte length and a 2-byte column count. So 14 + 4 + 6 + 2 hits the
    // column count, and a cut one byte later splits it. The name length bytes {0, 1} are
    // little-endian 256, one over the limit.
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"wrong magic", with(0, {'m', 't', 'b'})},
        {"cut header", cut(8)},
        {"cut offset table", cut(12)},
        {"row count past the data", with(6, {0xFF, 0xFF, 0xFF, 0x3F})},
        {"row offset past the data", with(10, {0xFF, 0xFF, 0, 0})},
        {"cut row name", cut(14 + 4 + 3)},
        {"cut column count", cut(14 + 4 + 6 + 3)},
        {"column count past the data", with(14 + 4 + 6 + 2, {0xFF, 0xFF})},
        {"column offset past the data", with(14 + 4 + 6 + 4, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"name longer than 255", with(14 + 4, {0, 1})},
    };
    for (const Case& c : cases) {
        auto s = mtatest::MemoryStream(c.bytes);
        CMtaTable t(*s);
        EXPECT_FALSE(t.IsLoaded()) << c.what;
        EXPECT_EQ(t.GetRowCount(), 0u) << c.what;
        EXPECT_EQ(t.GetVersion(), 0) << c.what;
        EXPECT_EQ(s->Tell(), 0u) << c.what;
    }
}

TEST(MtaTable, SharedColumnTablesCannotInflateTheDirectory)
{
    // Many rows pointing at one header whose column table points many times at one column.
    Bytes b;
    mtatest::Put32(b, 0x0061746D);
    mtatest::Put16(b, 1);
    const std::uint32_t rows = 200, cols = 200;
    mtatest::Put32(b, rows);
    const std::uint32_t header = 10 + 4 * rows;
    for (std::uint32_t i = 0; i < rows; ++i)
        mtatest::Put32(b, header);
    mtatest::Put32(b, 9);
    mtatest::PutString(b, "r");
    mtatest::Put16(b, 0);
    mtatest::Put16(b, cols);
    // This offset is 810 + 12 + 800 = 1622 in a file of 1626 bytes, so every offset is in range
    // and bounds checks alone would pass. Expanded, though, the directory would hold 200 * 200 =
    // 40000 column entries.
    const std::uint32_t column = header + 4 + 4 + 4 + 4 * cols;
    for (std::uint32_t j = 0; j < cols; ++j)
        mtatest::Put32(b, column);
    mtatest::PutString(b, "c");
    auto s = mtatest::MemoryStream(b);
    CMtaTable t(*s);
    EXPECT_FALSE(t.IsLoaded());
}

TEST(MtaTable, KeyTablesByRowAndColumn)
{
    const Bytes broken = {4, 0, 'k', 'e', 'y', 0, 0, 1, 6}; // KeyNum missing
    auto s = mtatest::MemoryStream(mtatest::BuildMta(
        {{1, "walk", 0, {mtatest::StringColumn("AnimationKey", {{0, "a"}, {4, "b"}}), broken}}}));
    CMtaTable t(*s);
    ASSERT_TRUE(t.IsLoaded());
    mtatest::LogCapture log;

    auto keys = t.GetKeyTable(*s, "walk", "AnimationKey");
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->GetName(), "AnimationKey");
    EXPECT_EQ(keys->Find(4)->value, "b");

    // A missing column gives an empty result and logs nothing, while the missing row below is
    // logged.
    EXPECT_FALSE(t.GetKeyTable(*s, "walk", "Nothing"));
    EXPECT_EQ(log.Text(), "");

    EXPECT_FALSE(t.GetKeyTable(*s, "fly", "AnimationKey"));
    EXPECT_EQ(log.Text(), "flyrow:AnimationKey NotFound\n");

    // The broken column did not stop the table from loading; it fails only now, when its keys are
    // read.
    EXPECT_FALSE(t.FindByName("walk")->ReadKeyTable(*s, "key"));
    const std::string text = log.Text();
    EXPECT_NE(text.find("exception CatchHandler\nmodule:"), std::string::npos) << text;
    const std::string tail = "error:key Read KeyNum\nwalkrow:key LoadFailed\n";
    // Without this check a shorter text would wrap the subtraction below and make substr throw.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

} // namespace
