/*
 * Checks how the game's media are mounted and how its data tables are loaded from them. MediaTest
 * packs small archives into the cr folder and lets thv::RegisterMedia mount them in order, run the
 * script from "enm" and go on to the sound effects and the music. TablesTest builds on it but
 * serves plain table files through the same mount list, from which thv::LoadGameTables reads. A
 * missing main archive or table stops the work, while a missing "se" or a faulty script is merely
 * logged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/core/exception.h"
#include "framework/io/archive.h"
#include "game/app/game_data.h"
#include "game/data/hero_tables.h"
#include "game/resource/media.h"
#include "tests/game/app/boot_fixture.h"

namespace {

class MediaTest : public boottest::BootTest {
protected:
    // Every media archive; "enm" holds media01.lua (which mounts "extra" when asked to).
    void MakeMedia(const std::vector<std::string>& skip, const std::string& script = "-- media\n")
    {
        Write("src/hello.txt", "hello");
        Write("src/media01.lua", script);
        for (const char* name : {"hro", "enm", "map", "eft", "a", "b", "c", "d", "se", "extra"}) {
            bool skipped = false;
            for (const auto& s : skip)
                skipped |= s == name;
            if (skipped)
                continue;
            std::vector<std::string> files{"src/hello.txt"};
            if (std::string(name) == "enm")
                files.push_back("src/media01.lua");
            // A text file named after its archive and holding that name lets Served tell whether
            // the archive is mounted.
            Write("src/" + std::string(name) + ".txt", name);
            files.push_back("src/" + std::string(name) + ".txt");
            Pack(std::string("cr/") + name + ".cr", files);
        }
    }
    // The archive name of the file that serves "<name>.txt".
    std::string Served(const std::string& name)
    {
        bren::StreamRef s = thv::OpenResource(name + ".txt");
        // An empty answer means that no mounted archive has the file.
        if (s.empty())
            return "";
        std::string text(s->GetSize(), '\0');
        s->Read(text.data(), static_cast<DWORD>(text.size()));
        return text;
    }
};

TEST_F(MediaTest, MountsInOrderRunsTheScriptThenSeAndMusic)
{
    MakeMedia({}, "sys.registresource(\"" + std::string("cr/") + "\", \"extra\", \"\")\n");
    Write("bgm/theme.ogg", "OggS");
    Write("bgm/theme.wav", "RIFF");
    // media01.lua names a folder relative to the current one.
    bren::CScopedDirectory here(bren::GetModuleDirectory());
    ASSERT_TRUE(thv::RegisterMedia());
    EXPECT_EQ(thv::GetMountList()->Count(), 11u); // eight, the script's, se, music
    EXPECT_EQ(Served("hello"), "hello");           // an entry several archives hold: the first one
    EXPECT_EQ(Served("extra"), "extra");
    EXPECT_EQ(Served("se"), "se");
    EXPECT_FALSE(thv::OpenResource("theme.ogg").empty());
    // The music folder serves .ogg files and passes over the .wav beside them.
    EXPECT_TRUE(thv::OpenResource("theme.wav").empty());
    EXPECT_EQ(Log().find("Failed Regist"), std::string::npos);
}

TEST_F(MediaTest, FirstMissingArchiveStopsWithItsName)
{
    // The count is the missing archive's place in the order hro, enm, map, eft, a, b, c, d: those
    // before it stay mounted, so without "d" there are 7.
    const struct {
        const char* missing;
        std::size_t mounted;
    } cases[] = {{"hro", 0}, {"enm", 1}, {"d", 7}};
    for (const auto& c : cases) {
        SetUp();
        MakeMedia({c.missing}, "sys.registresource(\"cr/\", \"extra\", \"\")\n");
        EXPECT_FALSE(thv::RegisterMedia()) << c.missing;
        EXPECT_EQ(thv::GetMountList()->Count(), c.mounted) << c.missing;
        std::string log = Log();
        EXPECT_NE(log.find("exception CatchHandler\n"), std::string::npos) << log;
        EXPECT_NE(log.find(std::string("Failed Regist ") + c.missing + "\n"), std::string::npos) << log;
        EXPECT_EQ(Served("extra"), "") << "the script ran";
        TearDown();
        // Otherwise an archive packed for this case could stand in for the one the next case
        // leaves out.
        std::filesystem::remove_all(Path("cr"));
    }
}

TEST_F(MediaTest, MissingSeIsOnlyLogged)
{
    MakeMedia({"se"});
    ASSERT_TRUE(thv::RegisterMedia());
    EXPECT_EQ(Log(), "Failed Regist SeResource\n");
    // The eight main archives and the music folder; the script here is just a Lua comment and
    // mounts nothing.
    EXPECT_EQ(thv::GetMountList()->Count(), 9u);
}

// The start-up script is the installation's own data: its mistakes end the script, not the start.
TEST_F(MediaTest, TheScriptsErrorsAndAMissingScriptAreLoggedAndTheMediaGoOn)
{
    // An error caught by pcall stays out of the log and the script runs on to mount "extra".
    // Uncaught, it ends the script before that call. Either way, and also without a script,
    // RegisterMedia succeeds and "se" is mounted afterwards.
    const struct {
        const char* script; // null: no media01.lua in the archive
        const char* log;
        const char* extra;
    } cases[] = {
        {"pcall(sys.itemname, 'x') sys.registresource('cr/', 'extra', '')", "", "extra"},
        {"sys.itemname('x') sys.registresource('cr/', 'extra', '')", "Failed Script:Failedl:itemname 1\n", ""},
        {nullptr, "NotFound:media01.lua\nFailed Load:media01.lua NotFound:media01.lua\n", ""},
    };
    bren::CScopedDirectory here(bren::GetModuleDirectory());
    for (const auto& c : cases) {
        SetUp();
        MakeMedia({}, c.script ? c.script : "");
        // Packs "enm" again without its script, since MakeMedia always puts one in.
        if (!c.script)
            Pack("cr/enm.cr", {"src/hello.txt", "src/enm.txt"});
        EXPECT_TRUE(thv::RegisterMedia()) << c.log;
        EXPECT_EQ(Log(), c.log);
        EXPECT_EQ(Served("extra"), c.extra) << c.log;
        EXPECT_EQ(Served("se"), "se") << c.log;
        TearDown();
        std::filesystem::remove_all(Path("cr"));
    }
}

TEST_F(MediaTest, RegisterArchiveRefusesMissingAndDamagedFiles)
{
    Write("cr/bad.cr", "not an archive");
    EXPECT_FALSE(thv::RegisterArchive(bren::GetModuleDirectory() + "cr\\", "none"));
    EXPECT_FALSE(thv::RegisterArchive(bren::GetModuleDirectory() + "cr\\", "bad"));
    MakeMedia({});
    EXPECT_TRUE(thv::RegisterArchive(bren::GetModuleDirectory() + "cr\\", "hro"));
    // The two refused files left nothing in the mount list.
    EXPECT_EQ(thv::GetMountList()->Count(), 1u);
}

TEST_F(MediaTest, VoiceArchivesComeFromTheInstallationOncePerSet)
{
    Write("src/line.txt", "v");
    // The set number is padded to three digits, so 12 asks for vo012.
    Pack("cr/vo012.cr", {"src/line.txt"});
    thvtest::TempDir elsewhere;
    bren::CScopedDirectory away(elsewhere.str()); // not the installation
    EXPECT_FALSE(thv::RegisterVoiceArchive(-1));
    EXPECT_TRUE(thv::RegisterVoiceArchive(12));
    // Asking again succeeds without a second mount, as the count below shows.
    EXPECT_TRUE(thv::RegisterVoiceArchive(12));
    EXPECT_EQ(thv::GetMountList()->Count(), 1u);
    EXPECT_FALSE(thv::RegisterVoiceArchive(7));
    EXPECT_FALSE(thv::RegisterVoiceArchive(7));
    // A missing set is logged at the first request only, and the negative number is refused
    // without a log line.
    EXPECT_EQ(Log(), "NotFound vo007\n");
}

TEST_F(MediaTest, SaveFolderIsOneStringUnderTheInstallation)
{
    const std::string& a = thv::GetSaveFolder();
    // The same address both times: callers get a reference to one lasting string, not a copy.
    EXPECT_EQ(&a, &thv::GetSaveFolder());
    EXPECT_EQ(a.substr(a.size() - 5), "save\\");
}

// The tables made without rows for each test; string.tbl is missing here because MakeTables writes
// it from the rows it is given. Index 24, used below, is the last entry.
const std::vector<std::string> kTableOrder = {
    "region.tbl", "n.tbl",   "i.tbl",  "t.tbl",  "equip.tbl", "s.tbl",     "m.tbl",    "trs.tbl", "name.tbl",
    "r.tbl",      "mpml.tbl", "hero.tbl", "eqmd.tbl", "job.tbl", "ps.tbl",  "js.tbl",   "enm.tbl", "shift.tbl",
    "brk.tbl",    "fcem.tbl", "wpt.tbl", "rpt.tbl", "quest.tbl", "a.tbl",  "efd.tbl"};

class TablesTest : public MediaTest {
protected:
    // The tables in a folder served through the mount list; string.tbl with the given rows.
    void MakeTables(const std::string& missing, const std::string& strings)
    {
        BuildTable("tables/string.tbl", "key str8\nrecord str32\ndata\n" + strings);
        for (const auto& t : kTableOrder) {
            if (t == missing)
                continue;
            // Without rows, as their records would not read from an empty body.
            BuildTable("tables/" + t, "key u32\ndata\n");
        }
        // The attack tables are keyed by owner; empty ones will do.
        for (const char* t : {"ra_ht.tbl", "ra_ef.tbl", "ra_se.tbl", "ra_vo.tbl"})
            BuildTable(std::string("tables/") + t, "key str8\ndata\n");
        bren::ref_object<bren::CArchive> folder(new bren::CArchive());
        folder->GetFallback().AddFolder(bren::GetModuleDirectory() + "tables\\", ".tbl");
        thv::GetMountList()->Add(bren::ProviderRef(folder));
    }
};

TEST_F(TablesTest, LoadsEveryTableInItsOrder)
{
    MakeTables("", "A\tone\n");
    // The sample's heroes: the header record (-1) is read during the start-up load.
    std::ifstream source(thvtest::SourceDir() / "media/boot/hero.tbl.txt", std::ios::binary);
    std::stringstream heroes;
    heroes << source.rdbuf();
    BuildTable("tables/hero.tbl", heroes.str());
    // The column ids are shared, so those of an earlier load must go before this one is judged.
    thv::HeroColumnIds().clear();
    thv::LoadGameTables();
    thv::CHeroTable& table = thv::GetHeroTable();
    ASSERT_EQ(table.IndexOf(-1), 0);
    EXPECT_TRUE(table.IsLoaded(0));
    // Of the hero records only the header is parsed at start-up, and the column ids come from it;
    // the others stay unread.
    EXPECT_EQ(table.GetLoadedCount(), 1);
    EXPECT_EQ(thv::HeroColumnIds(), (std::vector<std::int32_t>{1, 2, 16}));
    EXPECT_EQ(Log(), "");
}

TEST_F(TablesTest, StopsAtTheFirstMissingTable)
{
    for (std::size_t missing : {std::size_t(0), std::size_t(4), std::size_t(24)}) {
        SetUp();
        MakeTables(kTableOrder[missing], "A\tone\n");
        try {
            thv::LoadGameTables();
            ADD_FAILURE() << "no exception for " << kTableOrder[missing];
        } catch (const bren::Common::CException& e) {
            EXPECT_NE(std::string(e.what()).find("NotFound:" + kTableOrder[missing]), std::string::npos) << e.what();
        }
        // The whole log is this one line, so loading ended at the missing table.
        EXPECT_EQ(Log(), "NotFound:" + kTableOrder[missing] + "\n");
        TearDown();
        std::filesystem::remove_all(Path("tables"));
    }
}

TEST_F(TablesTest, MissingOrRefusedStringTable)
{
    MakeTables("", "");
    std::filesystem::remove(Path("tables/string.tbl"));
    EXPECT_THROW(thv::LoadGameTables(), bren::Common::CException);
    EXPECT_EQ(Log(), "NotFound:string.tbl\n");

    // This time the file is there but its content is refused, which gives a different message from
    // a missing one.
    Write("tables/string.tbl", "tbl");
    try {
        thv::LoadGameTables();
        ADD_FAILURE() << "no exception";
    } catch (const bren::Common::CException& e) {
        EXPECT_NE(std::string(e.what()).find("Failed Load:string.tbl"), std::string::npos) << e.what();
    }
}

TEST_F(TablesTest, LookupTextByKey)
{
    // Byte order: "ab" before "abc" before "b"; case makes another key.
    MakeTables("", "Key\tupper\nab\tAB\nabc\tABC\nb\tB\n");
    thv::LoadGameTables();
    thv::CStringTable& table = thv::GetStringTable();
    // A key without a row comes back as its own text. "a" shows that the start of a longer key is
    // no match, and "key" that case counts.
    const struct {
        const char* key;
        const char* text;
    } cases[] = {{"ab", "AB"}, {"abc", "ABC"}, {"b", "B"}, {"Key", "upper"}, {"key", "key"}, {"a", "a"}, {"zz", "zz"},
                 {"", ""}};
    for (const auto& c : cases) {
        std::string key = c.key;
        EXPECT_EQ(thv::LookupText(key), c.text) << c.key;
    }
    std::int32_t loaded = table.GetLoadedCount();
    std::string ab = "ab";
    EXPECT_EQ(thv::LookupText(ab), "AB");
    EXPECT_EQ(table.GetLoadedCount(), loaded); // parsed once
    std::string missing = "none";
    // The answer for an unknown key is a reference to the argument itself, so the key must outlive
    // the result.
    EXPECT_EQ(&thv::LookupText(missing), &missing);
}

} // namespace
