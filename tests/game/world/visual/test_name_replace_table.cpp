// The name replacement table over tables built in memory: exact keys found by halving, long
// names, the empty key and records that cannot be read.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/io/stream.h"
#include "game/world/visual/name_replace_table.h"
#include "tests/framework/io/table_test_util.h"

namespace {

// Keys in file order with their record bodies (as stored, before compression).
using Rows = std::vector<std::pair<std::string, std::string>>;

// The length byte counts the closing zero too: "ab" becomes 3, 'a', 'b', 0. A text of 254
// characters gives 255, the largest value the byte can hold.
std::string Key8(const std::string& text)
{
    std::string out(1, static_cast<char>(text.size() + 1));
    return out + text + std::string(1, '\0');
}

std::string Record32(const std::string& text)
{
    std::string out;
    iotest::PutString32(out, text);
    return out;
}

class NameReplaceTest : public ::testing::Test {
protected:
    // The table is shared by the whole process, so each test must leave it closed; the test of an
    // unopened table relies on this.
    void TearDown() override { thv::GetNameReplaceTable().Clear(); }

    // Writes the rows in the order given, without sorting. Since the lookup halves the key range,
    // callers must list keys in ascending byte order: "Capsule", "ab", "abc", then the long run of
    // 'k'.
    void Open(const Rows& rows)
    {
        std::string keys;
        std::vector<std::string> records;
        for (const auto& [key, record] : rows) {
            keys += Key8(key);
            records.push_back(record);
        }
        // Held in a member because the stream is built over this memory; it then lives until after
        // TearDown has cleared the table.
        bytes_ = iotest::BuildTable(1, static_cast<std::int32_t>(rows.size()), keys, records);
        bren::StreamRef stream(new bren::CMemoryStream(bytes_.data(), static_cast<DWORD>(bytes_.size()),
                                                       bren::STREAM_GENERIC_READ, bren::GROWTH_FIXED));
        ASSERT_TRUE(thv::GetNameReplaceTable().Open(stream));
    }

    iotest::LogCapture log_;
    std::string bytes_;
};

TEST_F(NameReplaceTest, OnlyTheExactNameIsFound)
{
    const std::string longest(254, 'k');
    Open({{"Capsule", Record32("upper")},
          {"ab", Record32("first")},
          {"abc", Record32("second")},
          {longest, Record32("longest")}});
    // Besides the hits, the cases try other letter case, a prefix, an extension and a same-length
    // neighbour of stored keys, and names of 255 and 300 characters, too long for a one-byte
    // length that counts the zero.
    const struct {
        std::string name;
        std::optional<std::string> found;
    } cases[] = {
        {"Capsule", "upper"},  {"capsule", std::nullopt}, {"CAPSULE", std::nullopt},
        {"abc", "second"},     {"abd", std::nullopt},     {"ab", "first"},
        {"a", std::nullopt},   {"abcd", std::nullopt},    {"", std::nullopt},
        {longest, "longest"},  {longest + "k", std::nullopt}, {std::string(300, 'k'), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(thv::GetNameReplaceTable().Lookup(c.name), c.found) << c.name.size() << " " << c.name.substr(0, 8);
}

TEST_F(NameReplaceTest, AnimationFileNamesAreReducedBeforeTheLookup)
{
    Open({{"ab", Record32("first")}, {"abc", Record32("second")}});
    // The folder goes, with either slash, and then only the last extension: "deep\\er\\ab.x.mta"
    // becomes "ab.x". A reduced name without a row is returned as it is, its letter case kept.
    const std::pair<std::string, std::string> cases[] = {
        {"chr\\ab.mta", "first"},      {"model/abc.mta", "second"}, {"abc", "second"},
        {"chr\\abd.mta", "abd"},       {"chr\\ABC.mta", "ABC"},     {"", ""},
        {"deep\\er\\ab.x.mta", "ab.x"},
    };
    for (const auto& [file, resolved] : cases)
        EXPECT_EQ(thv::ResolveReplacedName(file), resolved) << file;
}

TEST_F(NameReplaceTest, AnEmptyKeyNamesWhatAMissingAnimationResolvesTo)
{
    Open({{"", Record32("default")}, {"ab", Record32("first")}});
    EXPECT_EQ(thv::ResolveReplacedName(""), "default");
    EXPECT_EQ(thv::ResolveReplacedName("ab.mta"), "first");
}

TEST_F(NameReplaceTest, AnUnreadableRecordGivesTheReducedName)
{
    // The length prefix promises 1000 bytes but only two follow, so the key is found while its
    // record cannot be read.
    std::string cut;
    iotest::PutU32(cut, 1000);
    cut += "xy";
    Open({{"ab", cut}, {"abc", Record32("second")}});
    // Asked twice to show that a failed read leaves nothing behind that changes the next answer.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(thv::GetNameReplaceTable().Lookup("ab"), std::nullopt);
        EXPECT_EQ(thv::ResolveReplacedName("chr\\ab.mta"), "ab");
    }
    EXPECT_EQ(thv::ResolveReplacedName("chr\\abc.mta"), "second");
}

TEST_F(NameReplaceTest, AnUnopenedTableFindsNothing)
{
    EXPECT_EQ(thv::GetNameReplaceTable().Lookup("ab"), std::nullopt);
    EXPECT_EQ(thv::ResolveReplacedName("chr\\ab.mta"), "ab");
}

} // namespace
