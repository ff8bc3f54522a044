#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "framework/core/text.h"

namespace {

using namespace bren;
using Strings = std::vector<std::string>;

TEST(FormatTo, FitsAndGrowsAtTheBoundary)
{
    for (std::size_t n : {0u, 1u, 255u, 256u, 511u, 512u, 5000u}) {
        const std::string s(n, 'a');
        std::string out = "old";
        FormatTo(out, "%s", s.c_str());
        EXPECT_EQ(out, s) << n;
    }
}

TEST(FormatTo, RetriesReuseTheArguments)
{
    // A long text forces retries; every argument must still come out right.
    const std::string big(1000, 'x');
    std::string out;
    FormatTo(out, "%d|%s|%d|%s", 7, big.c_str(), -3, "end");
    EXPECT_EQ(out, "7|" + big + "|-3|end");
    EXPECT_EQ(FormatString("%s-%u", big.c_str(), 4000000000u), big + "-4000000000");
}

TEST(TextNumbers, ToString)
{
    EXPECT_EQ(IntToString(-2147483647 - 1), "-2147483648");
    EXPECT_EQ(UIntToString(4294967295u), "4294967295");
    EXPECT_EQ(UInt64ToString(18446744073709551615ull, 10), "18446744073709551615");
    EXPECT_EQ(UInt64ToString(255, 16), "ff");
    EXPECT_EQ(UInt64ToString(0, 10), "0");
}

struct IntCase {
    const char* text;
    bool ok;
    std::int32_t value;
};

TEST(ParseInt, Table)
{
    const IntCase cases[] = {
        {"0x10", true, 16}, {"0x1F", true, 31}, {"0X1F", true, 0}, {"10x5", true, 10},
        {"-5", true, -5},   {"  42", true, 42}, {"12abc", true, 12}, {"abc", false, 99},
        {"", false, 99},    {"x0x1", false, 99}, {"0x", true, 0},
        // Out of range and bare signs as sscanf reads them.
        {"+3", true, 3},    {"-", false, 99},   {"0xg", true, 0},   {"99999999999", true, 1215752191},
        {"2147483648", true, -2147483647 - 1},  {"-2147483649", true, 2147483647}, {"0xFFFFFFFFF", true, -1},
        {"99999999999999999999", true, -1},     {"-99999999999999999999", true, 0},
    };
    for (const IntCase& c : cases) {
        std::int32_t out = 99;
        EXPECT_EQ(ParseInt(c.text, out), c.ok) << c.text;
        EXPECT_EQ(out, c.value) << c.text;
    }
    std::int32_t out = 99;
    EXPECT_FALSE(ParseInt(nullptr, out));
    EXPECT_EQ(out, 99);
}

TEST(ParseUInt, ReadsLikeScanf)
{
    std::uint32_t out = 0;
    EXPECT_TRUE(ParseUInt("-1", out));
    EXPECT_EQ(out, 4294967295u);
    EXPECT_TRUE(ParseUInt("0xffffffff", out));
    EXPECT_EQ(out, 4294967295u);
    EXPECT_TRUE(ParseUInt("4294967296", out));
    EXPECT_EQ(out, 0u);
    EXPECT_TRUE(ParseUInt("99999999999999999999", out));
    EXPECT_EQ(out, 4294967295u);
    out = 5;
    EXPECT_FALSE(ParseUInt(nullptr, out));
    EXPECT_FALSE(ParseUInt("z", out));
    EXPECT_EQ(out, 5u);
}

TEST(ParseFloat, Table)
{
    float f = 0;
    EXPECT_TRUE(ParseFloat("1.5", f));
    EXPECT_EQ(f, 1.5f);
    EXPECT_TRUE(ParseFloat("-2e1x", f));
    EXPECT_EQ(f, -20.0f);
    EXPECT_FALSE(ParseFloat("x", f));
    EXPECT_FALSE(ParseFloat(nullptr, f));
}

TEST(ParseBool, WordsInAnyCase)
{
    for (const char* yes : {"1", "on", "ON", "Yes", "TRUE", "vAlId", "Enable"})
        EXPECT_TRUE(ParseBool(yes)) << yes;
    for (const char* no : {"0", "off", "no", "false", "2", "", "yes ", "enabled"})
        EXPECT_FALSE(ParseBool(no)) << no;
    EXPECT_FALSE(ParseBool(nullptr));
    EXPECT_FALSE(ParseBoolString(""));
    EXPECT_TRUE(ParseBoolString("On"));
}

TEST(CompareNoCase, FoldsSingleByteLettersOnly)
{
    const struct {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"Main.LUA", "main.lua", 0},
        {"abc", "ABD", -1},
        {"ab", "abc", -1},
        {"[", "a", -1}, // '[' sits between the cases: folding to lower case puts it before 'a'
        // Katakana a (83 41) and di (83 61): the trail bytes are compared as they are.
        {"\x83\x41", "\x83\x61", -1},
        {"\x83\x61", "\x83\x41", 1},
        {"x\x83\x41Y", "X\x83\x41y", 0},
        // A lone 0x83 at the end, and a single-byte katakana (0xB1) that leads nothing.
        {"a\x83", "A\x83", 0},
        {"\xB1" "A", "\xB1" "a", 0},
    };
    for (const auto& c : cases) {
        const int r = CompareNoCase(c.a, c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " " << c.b;
    }
}

TEST(HasSuffixNoCase, StrictlyLongerAndFolded)
{
    EXPECT_FALSE(HasSuffixNoCase(".lua", ".lua"));
    EXPECT_TRUE(HasSuffixNoCase("main.LUA", ".lua"));
    EXPECT_TRUE(HasSuffixNoCase("a.Tml", ".tml"));
    EXPECT_FALSE(HasSuffixNoCase("a.tmlx", ".tml"));
    EXPECT_FALSE(HasSuffixNoCase("", ""));
    EXPECT_TRUE(HasSuffixNoCase("a", ""));
}

TEST(DateTimeText, Layouts)
{
    EXPECT_TRUE(std::regex_match(DateTimeText(false), std::regex(R"(\d{4}/\d{2}/\d{2})")));
    EXPECT_TRUE(std::regex_match(DateTimeText(true), std::regex(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2})")));
    EXPECT_TRUE(std::regex_match(DateTimeText(false, "%ld-%ld-%ld"), std::regex(R"(\d{4}-\d{1,2}-\d{1,2})")));
}

TEST(ReplaceAll, Table)
{
    struct Case {
        const char* text;
        const char* from;
        const char* to;
        const char* result;
    } cases[] = {
        {"a\r\nb\r\n", "\r\n", "\n", "a\nb\n"},
        {"\r\r\n\n", "\r\n", "\n", "\r\n\n"}, // lone CR and LF stay
        {"aaa", "aa", "b", "ba"},             // no overlap
        {"ab", "a", "aa", "aab"},             // inserted text is not searched again
        {"", "x", "y", ""},
        {"xyz", "q", "r", "xyz"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplaceAll(c.text, c.from, c.to), c.result) << c.text;
}

// "表" is 0x95 0x5C in CP932: its trail byte is a backslash.
const std::string kHyou = "\x95\x5C";
// "ア" is 0x83 0x41; its trail byte is 'A'.
const std::string kA = "\x83\x41";

TEST(SplitChars, KeepsPairsWhole)
{
    EXPECT_EQ(SplitChars("a" + kHyou + "b"), (Strings{"a", kHyou, "b"}));
    EXPECT_TRUE(SplitChars("").empty());
    EXPECT_EQ(SplitChars("a\x95"), (Strings{"a", "\x95"})); // lone lead byte at the end
    Strings out{"x"};
    SplitCharsInto("yz", out);
    EXPECT_EQ(out, (Strings{"x", "y", "z"}));
}

struct TokenCase {
    std::string text;
    std::string separators;
    bool keepEmpty;
    Strings fields;
};

TEST(TokenizeString, Table)
{
    const TokenCase cases[] = {
        {"a,,b", ",", false, {"a", "b"}},
        {"a,,b", ",", true, {"a", "", "b"}},
        {"a,", ",", false, {"a"}},
        {"a,", ",", true, {"a", ""}},
        {"", ",", false, {}},
        {"", ",", true, {""}},
        {"'a,b',c", ",", false, {"a,b", "c"}},
        {"x\"y,z", ",", false, {"xy,z"}}, // unclosed quote: the rest is one field
        {"p" + kA + "q", "A", false, {"p" + kA + "q"}}, // trail byte equal to a separator
        {"a:b|c", ":|", false, {"a", "b", "c"}},
        {"a" + kHyou + "b", kHyou, false, {"a", "b"}}, // a double-byte separator
    };
    for (const TokenCase& c : cases) {
        Strings out;
        TokenizeString(c.text, out, SplitChars(c.separators), SplitChars("'\""), c.keepEmpty);
        EXPECT_EQ(out, c.fields) << c.text;
    }
    Strings out{"keep"};
    TokenizeString("b", out, SplitChars(","), {}, false);
    EXPECT_EQ(out, (Strings{"keep", "b"}));
    // A character in both sets acts as a quote.
    out.clear();
    TokenizeString("a'b'c", out, SplitChars("'"), SplitChars("'"), false);
    EXPECT_EQ(out, (Strings{"abc"}));
    EXPECT_EQ(Tokenize("x / y/z", "/", "'\""), (Strings{"x ", " y", "z"}));
}

struct WrapCase {
    std::string text;
    std::int32_t width;
    std::string result;
};

TEST(WrapText, Table)
{
    const WrapCase cases[] = {
        {"abcdefghijkl", 10, "abcdefghij|kl"},
        {"abcdefghij\nxy", 10, "abcdefghij|xy"},     // exactly full then own break: one break
        {"abcdefghij\r\nxy", 10, "abcdefghij|xy"},   // CR LF counts as one break
        {"abcdefghij", 10, "abcdefghij"},             // no trailing break
        {"", 10, ""},
        {"abc" + kA + "d", 4, "abc|" + kA + "d"},     // the pair moves whole, width restarts at 2
        {"abc" + kA + "de", 4, "abc|" + kA + "de"},
        {"abc" + kA + "def", 4, "abc|" + kA + "de|f"},
        {"a\n\nb", 10, "a||b"},
        {"ab", 1, "a|b"},
    };
    for (const WrapCase& c : cases)
        EXPECT_EQ(WrapText(c.text, c.width, "|"), c.result) << c.text << " / " << c.width;
    EXPECT_EQ(WrapText("abcd", 2, "\r\n"), "ab\r\ncd");
}

} // namespace
