/*
 * Pins down how INI text becomes sections and keys, first in the parser and the profile functions,
 * then in CIni. Parser rows feed raw bytes to ParseIniText and compare a flattened Dump; the other
 * tests mostly put a file in a temporary folder with WriteFile and hand its path to the reader
 * under test. CIni takes its path at construction, reads the file in Load and answers lookups from
 * what Load kept. The profile functions match names without regard to ASCII case, while CIni
 * lookups need the exact case.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "framework/io/ini.h"
#include "platform/win32/ini.h"
#include "tests/support/test_support.h"

using namespace bren;

namespace {

// Flattens a profile in stored order, so one string comparison checks names, values and order
// together. The angle brackets make blanks and empty values visible: an empty k gives k=<>.
std::string Dump(const platform::IniProfile& p)
{
    std::string out;
    for (const auto& s : p.sections) {
        out += "[" + s.name + "]";
        for (const auto& kv : s.keys)
            out += kv.first + "=<" + kv.second + ">";
    }
    return out;
}

std::string WriteFile(const thvtest::TempDir& dir, const std::string& name, const std::string& text)
{
    const std::filesystem::path path = dir.path() / name;
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a caller opens the path. Binary mode keeps \r\n exactly as the test wrote it.
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

} // namespace

TEST(IniProfile, ParsingRules)
{
    const struct {
        const char* name;
        // A std::string, not a char pointer, because one row holds a zero byte: its 12 bytes are
        // given with an explicit length, where a C string would end after k=1. Some rows split a
        // literal after \x41 because a hex escape swallows following hex digits, including the
        // letter a.
        std::string text;
        const char* expected;
    } cases[] = {
        {"trim lines and pairs", "  [ A ]  \r\n\t key \t=  v 1  \r\n", "[A]key=<v 1>"},
        {"double quotes", "[s]\nk=\" spaced \"\n", "[s]k=< spaced >"},
        {"single quotes", "[s]\nk='x'\n", "[s]k=<x>"},
        {"only one pair dropped", "[s]\nk=\"\"x\"\"\n", "[s]k=<\"x\">"},
        {"mismatched quotes kept", "[s]\nk=\"x'\n", "[s]k=<\"x'>"},
        {"lone quote kept", "[s]\nk=\"\n", "[s]k=<\">"},
        {"empty value", "[s]\nk=\n", "[s]k=<>"},
        {"inline semicolon kept", "[s]\nk=1 ; note\n", "[s]k=<1 ; note>"},
        {"split at first equals", "[s]\nk=a=b\n", "[s]k=<a=b>"},
        {"comment lines", "; [x]\n[s]\n;k=1\n  ; j=2\n", "[s]"},
        {"lines without equals", "[s]\njunk\nk=1\n", "[s]k=<1>"},
        {"keys before any section", "k=1\n[s]\n", "[s]"},
        {"empty key name", "[s]\n=1\n", "[s]"},
        {"empty section name and its keys", "[]\nk=1\n[s]\n", "[s]"},
        {"unclosed section header", "[s]\n[broken\nk=1\n", "[s]k=<1>"},
        {"text after the bracket", "[s] tail\nk=1\n", "[s]k=<1>"},
        {"repeated key: first wins", "[s]\nk=1\nK=2\n", "[s]k=<1>"},
        {"repeated section: first wins", "[s]\nk=1\n[S]\nj=2\n", "[s]k=<1>"},
        {"no final line break", "[s]\nk=1", "[s]k=<1>"},
        {"empty section kept", "[a]\n[b]\nk=1\n", "[a][b]k=<1>"},
        {"zero byte ends a line", std::string("[s]\nk=1\0j=2\n", 12), "[s]k=<1>j=<2>"},
        // Katakana a (83 41) and di (83 61): their trail bytes are not letters to fold.
        {"double-byte sections differ in the trail byte", "[\x83\x41]\nk=1\n[\x83\x61]\nk=2\n",
         "[\x83\x41]k=<1>[\x83\x61]k=<2>"},
        {"double-byte keys differ in the trail byte", "[s]\n\x83\x41=1\n\x83\x61=2\n", "[s]\x83\x41=<1>\x83\x61=<2>"},
        {"letters after a double-byte character still fold", "[\x83\x41" "a]\nk=1\n[\x83\x41" "A]\nk=2\n",
         "[\x83\x41" "a]k=<1>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Dump(platform::ParseIniText(c.text.data(), c.text.size())), c.expected) << c.name;
}

TEST(IniProfile, ProfileFunctionAnswers)
{
    thvtest::TempDir dir;
    const std::string path = WriteFile(dir, "p.ini", "[Sec]\nkey=0123456789\nother=1\n[Two]\n");
    char buf[64];

    // The return value counts the characters copied without the closing zero, here 10. Section and
    // key are found although their case differs from the file.
    EXPECT_EQ(GetPrivateProfileStringA("sec", "KEY", "d", buf, sizeof buf, path.c_str()), 10u);
    EXPECT_STREQ(buf, "0123456789");
    EXPECT_EQ(GetPrivateProfileStringA("Sec", "key", "d", buf, 5, path.c_str()), 4u); // too small: size - 1
    EXPECT_STREQ(buf, "0123");
    EXPECT_EQ(GetPrivateProfileStringA("Sec", "missing", "dflt", buf, sizeof buf, path.c_str()), 4u);
    EXPECT_STREQ(buf, "dflt");

    // The name list puts a zero after each name and one more at its end. "Sec\0Two\0" makes 8; the
    // final zero is written but not counted.
    EXPECT_EQ(GetPrivateProfileSectionNamesA(buf, sizeof buf, path.c_str()), 8u);
    // Comparing a counted std::string covers the zeros between the names; a C string comparison
    // would stop after "Sec".
    EXPECT_EQ(std::string(buf, 9), std::string("Sec\0Two\0\0", 9));
    // The full list needs 9 bytes. With 6, the last two must both be zeros, so nothing of "Two"
    // remains and 4 is returned.
    EXPECT_EQ(GetPrivateProfileSectionNamesA(buf, 6, path.c_str()), 4u); // too small: size - 2
    EXPECT_EQ(std::string(buf, 6), std::string("Sec\0\0\0", 6));
    // "Sec" with both closing zeros fills the 5 bytes exactly, yet "Two" is still lost, so the
    // answer is again size - 2.
    EXPECT_EQ(GetPrivateProfileSectionNamesA(buf, 5, path.c_str()), 3u); // full up to the last name
    EXPECT_EQ(std::string(buf, 5), std::string("Sec\0\0", 5));
    // A null key asks for the key names of the section in the same list form: "key\0other\0"
    // counts 10. A section without keys answers 0 and ignores the default, and a null section
    // lists the section names.
    EXPECT_EQ(GetPrivateProfileStringA("Sec", nullptr, "d", buf, sizeof buf, path.c_str()), 10u);
    EXPECT_EQ(std::string(buf, 11), std::string("key\0other\0\0", 11));
    EXPECT_EQ(GetPrivateProfileStringA("Two", nullptr, "d", buf, sizeof buf, path.c_str()), 0u);
    EXPECT_EQ(GetPrivateProfileStringA(nullptr, nullptr, "d", buf, sizeof buf, path.c_str()), 8u);

    const std::string missing = (dir.path() / "none.ini").string();
    EXPECT_EQ(GetPrivateProfileSectionNamesA(buf, sizeof buf, missing.c_str()), 0u);
    EXPECT_EQ(GetPrivateProfileStringA("Sec", "key", "dflt", buf, sizeof buf, missing.c_str()), 4u);
    EXPECT_STREQ(buf, "dflt");
}

TEST(Ini, LoadKeepsFileOrderAndExactCaseLookups)
{
    thvtest::TempDir dir;
    CIni ini(WriteFile(dir, "setting.ini",
                       "[CurrentSetting]\r\nWidth = 640\r\nwidth=1\r\nName=\"A B\"\r\nEmpty=\r\n"
                       "[Nothing]\r\n[GlobalSetting]\r\nMediaRootPath=.\\media\r\n"));
    ASSERT_TRUE(ini.Load());
    ASSERT_EQ(ini.GetSections().size(), 3u);
    EXPECT_EQ(ini.GetSections()[0].GetName(), "CurrentSetting");
    EXPECT_EQ(ini.GetSections()[1].GetName(), "Nothing");
    EXPECT_TRUE(ini.GetSections()[1].GetKeys().empty());
    EXPECT_EQ(ini.GetSections()[2].GetName(), "GlobalSetting");
    const auto& keys = ini.GetSections()[0].GetKeys();
    ASSERT_EQ(keys.size(), 3u); // "width" repeats "Width" for the profile reader
    EXPECT_EQ(keys[0], CIniSection::Pair("Width", "640"));
    EXPECT_EQ(keys[1], CIniSection::Pair("Name", "A B"));
    EXPECT_EQ(keys[2], CIniSection::Pair("Empty", ""));

    // The exact-case rule shows here: the key was stored as "Width", so "WIDTH" is not found,
    // although the profile functions above would match it.
    EXPECT_TRUE(ini.HasKey("CurrentSetting", "Width"));
    EXPECT_FALSE(ini.HasKey("CurrentSetting", "WIDTH"));
    EXPECT_FALSE(ini.HasKey("currentsetting", "Width"));
    EXPECT_EQ(ini.FindSection("GlobalSetting")->FindKey("MediaRootPath")->second, ".\\media");

    // Loading again replaces, never appends.
    ASSERT_TRUE(ini.Load());
    EXPECT_EQ(ini.GetSections().size(), 3u);
}

TEST(Ini, TypedReaders)
{
    thvtest::TempDir dir;
    CIni ini(WriteFile(dir, "t.ini",
                       "[s]\ndec=42\nhex=0x10\nneg=-7\nbig=70000\nmax=65535\ntext=abc\nempty=\n"
                       "f=2.5\nyes=Yes\nno=No\non=ON\nvalid=valid\n"));
    ASSERT_TRUE(ini.Load());

    // Starting from -1 shows whether a failed read wrote anything. Text, an empty value and a
    // missing key must all leave the variable alone.
    const struct {
        const char* key;
        bool ok;
        std::int32_t value; // the variable after the call, starting from -1
    } ints[] = {{"dec", true, 42}, {"hex", true, 16}, {"neg", true, -7}, {"text", false, -1},
                {"empty", false, -1}, {"missing", false, -1}};
    for (const auto& c : ints) {
        std::int32_t v = -1;
        EXPECT_EQ(ini.GetInt("s", c.key, v), c.ok) << c.key;
        EXPECT_EQ(v, c.value) << c.key;
        // The overload with a default still returns false on failure, but stores the default, so a
        // false result does not mean the variable is unchanged.
        std::int32_t d = -1;
        EXPECT_EQ(ini.GetInt("s", c.key, d, 99), c.ok) << c.key;
        EXPECT_EQ(d, c.ok ? c.value : 99) << c.key;
    }

    // 65535 is the largest value that fits. 70000 must be refused, not wrapped to 4464 (70000 -
    // 65536), and the variable keeps its 7.
    const struct {
        const char* key;
        bool ok;
        std::uint16_t value;
    } shorts[] = {{"hex", true, 16}, {"max", true, 65535}, {"big", false, 7}, {"text", false, 7}, {"missing", false, 7}};
    for (const auto& c : shorts) {
        std::uint16_t v = 7;
        EXPECT_EQ(ini.GetUShort("s", c.key, v), c.ok) << c.key;
        EXPECT_EQ(v, c.value) << c.key;
    }
    std::uint32_t u = 1;
    EXPECT_TRUE(ini.GetUInt("s", "big", u));
    EXPECT_EQ(u, 70000u);

    float f = 0.f;
    EXPECT_TRUE(ini.GetFloat("s", "f", f));
    // 2.5 is exact in binary floating point, so plain equality is enough.
    EXPECT_EQ(f, 2.5f);
    f = 1.f;
    EXPECT_FALSE(ini.GetFloat("s", "text", f));
    EXPECT_EQ(f, 1.f);

    // For a present key the return value is true whatever its text; the text only picks the
    // result. "Yes", "ON" and "valid" read as true, while "No", 42 and an empty value read as
    // false.
    const struct {
        const char* key;
        bool ok;
        bool value; // starting from the opposite of the expected truth for present keys
    } bools[] = {{"yes", true, true}, {"no", true, false}, {"on", true, true}, {"valid", true, true},
                 {"dec", true, false}, {"empty", true, false}};
    for (const auto& c : bools) {
        bool v = !c.value;
        EXPECT_EQ(ini.GetBool("s", c.key, v), c.ok) << c.key;
        EXPECT_EQ(v, c.value) << c.key;
    }
    bool untouched = true;
    EXPECT_FALSE(ini.GetBool("s", "missing", untouched));
    EXPECT_TRUE(untouched);

    // An empty value counts as present and overwrites the caller's string. Only a missing key
    // leaves the string alone, or stores the default if one is given, and both of those return
    // false.
    std::string s = "caller";
    EXPECT_TRUE(ini.GetString("s", "empty", s));
    EXPECT_EQ(s, "");
    s = "caller";
    EXPECT_FALSE(ini.GetString("s", "missing", s));
    EXPECT_EQ(s, "caller");
    EXPECT_FALSE(ini.GetString("s", "missing", s, "default"));
    EXPECT_EQ(s, "default");
}

TEST(Ini, LoadFailuresLeaveNothing)
{
    thvtest::TempDir dir;
    const struct {
        const char* name;
        std::string text;
        bool ok;
    } cases[] = {
        {"no sections", "k=1\n; only a comment\n", false},
        {"empty file", "", false},
        {"only an empty section", "[a]\n", true},
        {"section list too long", [] {
             std::string t;
             // The 3000 names hold 70890 characters, or 73890 bytes with a zero after each, so the
             // list cannot fit in 65536 bytes.
             for (int i = 0; i < 3000; ++i)
                 t += "[section_name_" + std::to_string(i) + "_padded]\n"; // > 65536 bytes of names
             return t;
         }(), false},
    };
    for (const auto& c : cases) {
        CIni ini(WriteFile(dir, "f.ini", c.text));
        // This section exists only in memory. It must be gone after Load whether loading succeeds
        // or fails, so old contents never pass for the file's.
        ini.GetOrAddSection("stale");
        EXPECT_EQ(ini.Load(), c.ok) << c.name;
        EXPECT_EQ(ini.FindSection("stale"), nullptr) << c.name;
        if (!c.ok) {
            EXPECT_TRUE(ini.GetSections().empty()) << c.name;
        }
    }
    CIni missing((dir.path() / "absent.ini").string());
    EXPECT_FALSE(missing.Load());
}

TEST(Ini, LongValuesStopAtTheLargestBuffer)
{
    thvtest::TempDir dir;
    // One character separates the two values: 65534 is kept whole, while 65535 becomes empty
    // instead of being cut short. In a 65536-byte buffer a length of 65535 would equal size - 1,
    // the same answer a cut value gives. The key itself stays, and the keys after it still load.
    const std::string fits(65534, 'x');
    const std::string tooLong(65535, 'y');
    CIni ini(WriteFile(dir, "l.ini", "[s]\na=" + fits + "\nb=" + tooLong + "\nc=1\n"));
    ASSERT_TRUE(ini.Load());
    EXPECT_EQ(ini.FindKey("s", "a")->second, fits);
    EXPECT_EQ(ini.FindKey("s", "b")->second, "");
    EXPECT_EQ(ini.FindKey("s", "c")->second, "1");
}

TEST(Ini, BareNameResolvesInTheCurrentFolder)
{
    thvtest::TempDir dir;
    WriteFile(dir, "setting.ini", "[s]\nk=here\n");
    // The current folder belongs to the whole process, so it is saved here and put back for the
    // other tests.
    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    CIni ini("setting.ini");
    // Restoring the folder before Load proves that the bare name was resolved in the constructor;
    // resolved later, it would point into the old folder.
    std::filesystem::current_path(old);
    EXPECT_NE(ini.GetPath(), "setting.ini");
    // 12 is the length of "\setting.ini", so this checks that the name is joined on with a
    // backslash.
    EXPECT_EQ(ini.GetPath().substr(ini.GetPath().size() - 12), "\\setting.ini");
    ASSERT_TRUE(ini.Load());
    EXPECT_EQ(ini.FindKey("s", "k")->second, "here");

    // A name that already has a folder part stays as given, even when it is relative.
    EXPECT_EQ(CIni("C:\\game\\setting.ini").GetPath(), "C:\\game\\setting.ini");
    EXPECT_EQ(CIni("sub\\setting.ini").GetPath(), "sub\\setting.ini");
}
