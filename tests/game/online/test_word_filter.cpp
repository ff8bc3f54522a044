#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/io/archive.h"
#include "game/app/game_data.h"
#include "game/online/word_filter.h"
#include "tests/game/app/boot_fixture.h"

namespace {

// The name lists and a string table served from a folder of the installation.
class WordFilterTest : public boottest::BootTest {
protected:
    void SetUp() override
    {
        BootTest::SetUp();
        std::filesystem::create_directories(Path("data"));
        bren::ref_object<bren::CArchive> folder(new bren::CArchive());
        folder->GetFallback().AddFolder(bren::GetModuleDirectory() + "data\\", "*");
        thv::GetMountList()->Add(bren::ProviderRef(folder));
        Strings("ne_char\tchar:%s\n");
    }
    void TearDown() override
    {
        thv::GetStringTable().Reset();
        thv::LoadWordFilter(); // no lists mounted: all empty again
        BootTest::TearDown();
    }

    // The string table with these rows (the other message keys answer as themselves).
    void Strings(const std::string& rows)
    {
        Write("src/string.tbl.txt", "key str8\nrecord str32\nsort\ndata\n" + rows);
        Run("tbltool build " + Path("src/string.tbl.txt").string() + " " + Path("data/string.tbl").string());
        thv::GetStringTable().Reset();
        thv::LoadTableResource("string.tbl", thv::GetStringTable());
    }

    // The three lists as written ("" leaves a file out).
    void Lists(const std::string& chars, const std::string& names, const std::string& words)
    {
        const std::pair<const char*, const std::string*> files[] = {
            {"PRH_Char.txt", &chars}, {"PRH_Name.txt", &names}, {"PRH_Word.txt", &words}};
        for (const auto& f : files) {
            std::filesystem::remove(Path(std::string("data/") + f.first));
            if (!f.second->empty())
                Write(std::string("data/") + f.first, *f.second);
        }
        thv::LoadWordFilter();
    }
};

// '#', '$' and the full-width at sign; the word "Abc" also matches from the trail byte of
// 0x83 0x41 (a katakana letter).
const char kChars[] = "$\r\n#\r\n\x81\x97\r\n";
const char kNames[] = "admin\n";
const char kWords[] = "bad\nAbc\n";

TEST_F(WordFilterTest, RulesApplyInOrder)
{
    Lists(kChars, kNames, kWords);
    const struct {
        const char* name;
        const char* answer;
    } cases[] = {
        {"", "ne_empty"},
        {"abc", "ne_length"},
        {"abcdefghijklmnopqrs", "ne_length"},
        {"abcdefghijklmnopqr", ""},
        {"\x83\x41\x83\x41\x83\x41\x83\x41\x83\x43\x83\x43\x83\x43\x83\x43\x83\x43", ""}, // 9 double-byte
        {"xxbadxx", "ne_word"},
        {"bad#x", "ne_word"},           // words before characters
        {"\x83\x41" "bcde", "ne_word"}, // "Abc" from the second byte of a double-byte character
        {"myadmin1", "ne_word"},
        {"ab\tc#$", "ne_control"}, // control before forbidden characters
        {"abc\x7F", "ne_control"},
        {"x$y#z$", "char:#$"},
        {"x\x81\x97y#\x81\x97", "char:#\x81\x97"},
        {"    ", "ne_space"},
        {"\x81\x40\x81\x40", "ne_space"},
        {" abc", ""},
        {"\x81\x40xy", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(thv::CheckUserName(c.name), c.answer) << c.name;
}

TEST_F(WordFilterTest, PartialRulesAnswerAlone)
{
    Lists(kChars, kNames, kWords);
    EXPECT_EQ(thv::CheckWordList("admin"), "");
    EXPECT_EQ(thv::CheckWordList("a bad"), "ne_word");
    EXPECT_EQ(thv::CheckNameChars("ab"), "");
    EXPECT_EQ(thv::CheckNameChars("#"), "char:#");
    EXPECT_EQ(thv::CheckNameChars("\x1F"), "ne_control");
    // A lead byte at the end is a character of its own, not a control character.
    EXPECT_EQ(thv::CheckNameChars("ab\x81"), "");
}

TEST_F(WordFilterTest, MissingFilesSwitchOffOnlyTheirRule)
{
    Lists(kChars, kNames, "");
    EXPECT_EQ(thv::CheckUserName("xxbadxx"), "");
    EXPECT_EQ(thv::CheckUserName("myadmin1"), "ne_word");
    EXPECT_EQ(thv::CheckUserName("ab#cd"), "char:#");

    Lists("", "", "");
    EXPECT_EQ(thv::CheckUserName("myadmin1"), "");
    EXPECT_EQ(thv::CheckUserName("ab#cd"), "");
    EXPECT_EQ(thv::CheckUserName("ab\tcd"), "ne_control");
    EXPECT_EQ(Log(), "");
}

TEST_F(WordFilterTest, TheCharacterMessageIsNeverAPrintfFormat)
{
    Strings("ne_char\t%n%d 100%% [%s] %s\n");
    Lists(kChars, "", "");
    EXPECT_EQ(thv::CheckUserName("ab#cd"), "%n%d 100% [#] %s");
}

TEST_F(WordFilterTest, LineListsSplitAtCrAndLfAndStopAtAZeroByte)
{
    Write("data/list.txt", std::string("a b\r\n\r\n\x83\n\rc\rd\n\n e \0f\ng", 22));
    std::vector<std::string> list{"kept"};
    thv::ReadLineList("list.txt", list);
    EXPECT_EQ(list, (std::vector<std::string>{"kept", "a b", "\x83\n", "c", "d", " e "}));
    thv::ReadLineList("missing.txt", list);
    EXPECT_EQ(list.size(), 6u);

    Lists("#\n#\n$\n", "", "");
    EXPECT_EQ(thv::GetForbiddenChars(), (std::set<std::string>{"#", "$"}));
}

} // namespace
