/*
 * Checks how the version is loaded, parsed, formatted and compared, and how bytes survive the trip
 * through compressed text and back. The version half works on process-wide state, the loaded
 * numbers and a text fixed at first use, so the order of calls inside a test matters. The
 * compressed text half keeps no state between its calls in these tests.
 */
#include <gtest/gtest.h>

#include <string>

#include "framework/core/exception.h"
#include "game/app/compressed_text.h"
#include "game/app/version.h"

using namespace thv;

namespace {

// Resets before and after, so a test neither inherits loaded numbers or a fixed text nor leaves
// them behind.
class Version : public ::testing::Test {
protected:
    void SetUp() override { detail::ResetVersion(); }
    void TearDown() override { detail::ResetVersion(); }
};

TEST_F(Version, ProductVersionIsTheBuildConstant)
{
    EXPECT_EQ(GetProductVersion(), "1.05");
    ASSERT_TRUE(LoadVersion());
    EXPECT_EQ(GetVersionMajor(), 1);
    EXPECT_EQ(GetVersionMinor(), 5);
    // Asked for only after the load: the first call fixes the text.
    EXPECT_EQ(GetVersionString(), "1.05");
}

TEST_F(Version, ParseTable)
{
    // Exactly two readable parts are needed. Hex and quoted parts are read, so 0x10.0x2 gives 16
    // and 2, while one part, three parts or an unreadable half leave the current numbers.
    const struct {
        const char* text;
        std::int32_t major, minor; // (-1, -1): the current numbers, none loaded
    } table[] = {
        {"1.05", 1, 5},   {"1.5", 1, 5},      {"7.02", 7, 2},   {"0x10.0x2", 16, 2}, {"'1'.\"05\"", 1, 5},
        {"1.05.3", -1, -1}, {"1", -1, -1},    {"", -1, -1},     {"a.b", -1, -1},     {"1.x", -1, -1},
        {".", -1, -1},
    };
    for (const auto& t : table) {
        EXPECT_EQ(ParseVersion(t.text), std::make_pair(t.major, t.minor)) << t.text;
        EXPECT_EQ(detail::LoadVersionFrom(t.text), t.major != -1) << t.text;
        // Without this the numbers of a good row would stay loaded, and the next bad row would
        // answer them instead of (-1, -1).
        detail::ResetVersion();
    }
    // A failed parse answers the numbers already loaded.
    ASSERT_TRUE(detail::LoadVersionFrom("2.10"));
    EXPECT_EQ(ParseVersion("1.05.3"), std::make_pair(2, 10));
    EXPECT_TRUE(detail::LoadVersionFrom("junk")); // the current numbers are not (-1, -1)
}

TEST_F(Version, TextIsFixedAtFirstUse)
{
    EXPECT_EQ(FormatVersion(1, 5), "1.05");
    EXPECT_EQ(FormatVersion(7, 2), "7.02");
    // The minor number is padded to two digits but not cut: 5 gives 05, 123 stays.
    EXPECT_EQ(FormatVersion(1, 123), "1.123");
    EXPECT_EQ(GetVersionString(), "-1.-1");
    ASSERT_TRUE(LoadVersion());
    EXPECT_EQ(GetVersionString(), "-1.-1");
}

TEST_F(Version, Comparisons)
{
    ASSERT_TRUE(LoadVersion());
    EXPECT_EQ(CompareWithVersion("1.04"), -1);
    EXPECT_EQ(CompareWithVersion("1.05"), 0);
    EXPECT_EQ(CompareWithVersion("1.05a"), 1);
    // The comparison is one of texts, so 1.0 is smaller as a prefix of 1.05.
    EXPECT_EQ(CompareWithVersion("1.0"), -1);
    // 0x81 is 129 unsigned but -127 as a signed char, which would turn the answer round.
    EXPECT_EQ(CompareText("\x81", "\x7f"), 1); // unsigned bytes
    EXPECT_EQ(CompareText("", ""), 0);
}

TEST(CompressedText, RoundTrips)
{
    std::string big;
    // 7 and 256 share no factor, so the bytes run through all 256 values, zero included.
    for (int i = 0; i < 5000; ++i)
        big += static_cast<char>(i * 7 % 256);
    const std::string inputs[] = {std::string("a"), std::string("\0\0\0", 3), std::string("hello, hello, hello"), big,
                                  std::string()};
    for (const std::string& in : inputs) {
        for (std::int32_t lineLength : {-1, 76, 4}) {
            const std::string text = EncodeCompressedText(in.data(), static_cast<std::int32_t>(in.size()), lineLength);
            if (lineLength == -1) {
                EXPECT_EQ(text.find('\n'), std::string::npos);
            } else if (text.size() > static_cast<std::size_t>(lineLength) + 2) {
                // The size condition above makes sure both characters of the break exist.
                EXPECT_EQ(text.substr(static_cast<std::size_t>(lineLength), 2), "\r\n");
            }
            EXPECT_EQ(DecodeCompressedText(text.data(), static_cast<std::int32_t>(text.size())), in)
                << in.size() << " bytes, line " << lineLength;
        }
    }
    // Pins the exact text, which a round trip alone would not.
    EXPECT_EQ(EncodeCompressedText("", 0, -1), "eJwDAAAAAAE=");
    EXPECT_EQ(DecodeCompressedText("eJwDAAAAAAE=", 12), "");
    EXPECT_EQ(DecodeCompressedText("eNoBAAD//wAAAAE=", 16), ""); // a stored empty block
}

TEST(CompressedText, DamagedTextThrows)
{
    const std::string good = EncodeCompressedText("payload", 7, -1);
    const std::string cases[] = {
        "",                          // nothing
        "abc",                       // too short for Base64
        "aGVsbG8gd29ybGQ=",          // Base64, not zlib
        good.substr(0, good.size() - 4),
        "eJwDAAAAAAI=",              // empty stream with a wrong checksum
    };
    for (const std::string& c : cases)
        EXPECT_THROW(DecodeCompressedText(c.data(), static_cast<std::int32_t>(c.size())),
                     bren::Common::CNullPointerException)
            << c;
    // The loop above already requires the throw; this looks at the message.
    try {
        DecodeCompressedText("abc", 3);
    }
    catch (const bren::Common::CException& e) {
        EXPECT_NE(std::string(e.what()).find("CNullPointerException\r\nnull"), std::string::npos) << e.what();
    }
}

} // namespace
