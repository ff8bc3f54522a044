/*
 * Pins down how saves are written, backed up, read, named and cleaned up, by working on real files
 * in the fixture's save folder. A test writes through CSaveFileWriter and then compares the folder
 * listing, the unpacked text and the log, so file names, contents and messages are all fixed by
 * it. The order of writes matters, because the backup made by one write holds the text of the
 * write before it. The tests of a stopped program fork a child that ends itself inside a write
 * through the step hook, and the parent then judges the files left behind.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "framework/core/exception.h"
#include "framework/core/module.h"
#include "framework/io/stream.h"
#include "framework/io/xml_writer.h"
#include "game/player/player.h"
#include "game/player/player_list.h"
#include "game/player/save_file.h"
#include "tests/game/player/player_fixture.h"

namespace {

using playertest::MemoryStream;
using playertest::UserDoc;
using thv::CSaveFileWriter;

class SaveFileTest : public playertest::PlayerTest {
protected:
    // The module directory must end in a separator, because "save\\" is joined straight onto it.
    std::string Target(const std::string& name = "alice.sav") const { return bren::GetModuleDirectory() + "save\\" + name; }

    bool WriteText(const std::string& text, const std::string& name = "alice.sav")
    {
        CSaveFileWriter writer(Target(name));
        return writer.Write(text.data(), static_cast<std::uint32_t>(text.size()));
    }

    // The document a save file reads back as, through the reader of every load.
    std::string ReadBack(const std::string& name)
    {
        // Takes the bare file name, not the full path that Target builds. The two marker strings
        // keep a save that can't be opened apart from one that opens but doesn't decode.
        bren::StreamRef stream = thv::OpenSaveStream(name);
        if (stream.empty())
            return "<none>";
        bren::ByteArray text = thv::ReadSaveData(*stream);
        return text.empty() ? "<empty>" : std::string(reinterpret_cast<const char*>(text.get(0)), text.size());
    }
};

// The save text is the document writer's output for the written tree, byte for byte, whether
// the body is small, runs over many blocks (one value longer than a block among many small
// elements), or needs converting to UTF-8.
TEST(SaveText, IsTheDocumentOfTheWrittenTree)
{
    // Builds a "user" root with the given name and a number of "item" children. Each note holds a
    // less-than sign, an ampersand and quotes, so escaping takes part in the comparison too.
    auto tree = [](const std::string& value, int children) {
        bren::XmlNodeRef root(new bren::CXmlElement("user"));
        root->AddAttribute("name", value);
        for (int i = 0; i < children; ++i) {
            bren::XmlNodeRef child(new bren::CXmlElement("item"));
            child->AddAttribute("id", std::to_string(i));
            child->AddAttribute("note", "a<b & \"c\"");
            root->AddChild(child);
        }
        return root;
    };
    struct Case {
        const char* name;
        bren::XmlNodeRef root;
    } cases[] = {
        {"small", tree("alice", 2)},
        {"many blocks", tree(std::string(150000, 'x'), 9000)},
        {"not ASCII", tree("\x82\xa0" + std::string(70000, 'y'), 10)},
    };
    for (const Case& c : cases) {
        std::ostringstream body;
        ASSERT_TRUE(c.root->Write(body, std::string()));
        const std::string text = body.str();
        bren::CMemoryStream document(64, GENERIC_READ | GENERIC_WRITE, bren::GROWTH_DOUBLE);
        ASSERT_TRUE(bren::WriteXmlDocument(text.data(), text.size(), document));
        // The stream starts at 64 bytes and grows by doubling, so the length comes from GetSize
        // and not from the buffer.
        const std::string want(reinterpret_cast<const char*>(document.GetBuffer().get(0)), document.GetSize());
        const bren::ByteArray got = thv::MakeSaveText(c.root);
        ASSERT_FALSE(got.empty()) << c.name;
        // Comparing with == inside EXPECT_TRUE keeps a mismatch from printing both texts, which
        // run past 150000 bytes in the second case.
        EXPECT_TRUE(std::string(reinterpret_cast<const char*>(got.get(0)), got.size()) == want) << c.name;
    }
    // A null root gives an empty array, not a document without content.
    EXPECT_TRUE(thv::MakeSaveText(bren::XmlNodeRef()).empty());
}

TEST_F(SaveFileTest, WritesPackedAndKeepsOneBackup)
{
    // There is no older save to keep yet, so the first write leaves no backup.
    ASSERT_TRUE(WriteText("one"));
    EXPECT_EQ(SaveFolder(), (std::vector<std::string>{"alice.sav"}));
    EXPECT_EQ(SaveText("alice.sav"), "one");

    // With bak0 taken, the second write puts the old save "one" into bak1, and bak0 is gone
    // afterwards. The third write finds number 0 free again, stores "two" there and drops bak1.
    // The number thus swaps between 0 and 1 while a single backup remains.
    WriteSave("alice.sav.bak0", "older");
    ASSERT_TRUE(WriteText("two"));
    EXPECT_EQ(SaveFolder(), (std::vector<std::string>{"alice.sav", "alice.sav.bak1"}));
    EXPECT_EQ(SaveText("alice.sav.bak1"), "one");
    ASSERT_TRUE(WriteText("three"));
    EXPECT_EQ(SaveFolder(), (std::vector<std::string>{"alice.sav", "alice.sav.bak0"}));
    EXPECT_EQ(SaveText("alice.sav.bak0"), "two");
    EXPECT_EQ(SaveText("alice.sav"), "three");
}

TEST_F(SaveFileTest, WithAllTenBackupsTheOldestGivesWay)
{
    // This text must end up in the backup, since it is the save in place when "next" is written.
    ASSERT_TRUE(WriteText("now"));
    for (int i = 0; i <= 9; ++i) {
        WriteSave("alice.sav.bak" + std::to_string(i), "b" + std::to_string(i));
        // bak6 is the oldest.
        const auto age = std::filesystem::file_time_type::clock::now() - std::chrono::hours(i == 6 ? 48 : 1);
        // The times are set by hand because files written moments apart would hardly differ in
        // age. bak6 becomes 48 hours old and the others 1 hour.
        std::filesystem::last_write_time(Path("save/alice.sav.bak" + std::to_string(i)), age);
    }
    ASSERT_TRUE(WriteText("next"));
    // Numbers 0 to 9 are all taken, so the write reuses the name of the oldest backup for "now".
    // The other nine are gone once the write has succeeded.
    EXPECT_EQ(SaveFolder(), (std::vector<std::string>{"alice.sav", "alice.sav.bak6"}));
    EXPECT_EQ(SaveText("alice.sav.bak6"), "now");
}

TEST_F(SaveFileTest, FailuresAreLoggedAndKeepEveryBackup)
{
    ASSERT_TRUE(WriteText("kept"));
    WriteSave("alice.sav.bak3", "b3");
    // Keeps the raw packed bytes, so the check at the end shows that the file itself was not
    // touched.
    const std::string kept = ReadFile("save/alice.sav");
    // 26 temporary names taken at this tick.
    const std::string tick = std::to_string(clock_.NowMs() % 10000);
    for (char c = 'A'; c <= 'Z'; ++c)
        WriteSave(tick + ".tmp" + c, "");
    EXPECT_FALSE(WriteText("lost"));
    // The names have to be free again, because the write to dir.sav below runs at the same tick
    // and must get as far as its final step.
    for (char c = 'A'; c <= 'Z'; ++c)
        std::filesystem::remove(Path("save/" + tick + ".tmp" + c));

    {
        CSaveFileWriter none("");
        EXPECT_FALSE(none.Write("x", 1));
        CSaveFileWriter noFolder("alice.sav");
        EXPECT_FALSE(noFolder.Write("x", 1));
        CSaveFileWriter missingFolder(Target("gone\\alice.sav"));
        EXPECT_FALSE(missingFolder.Write("x", 1));
    }
    // A folder where the save should be: the final step fails, nothing else changes.
    std::filesystem::create_directories(Path("save/dir.sav"));
    EXPECT_FALSE(WriteText("x", "dir.sav"));

    // One line for each failed write, in call order: 45 for the taken names, 33 for the empty
    // path, 39 for a path without a folder, 77 for a folder that doesn't exist and 134 for the
    // blocked final step.
    EXPECT_EQ(Log(), "save_err(45)\nsave_err(33)\nsave_err(39)\nsave_err(77)\nsave_err(134)\n");
    EXPECT_EQ(ReadFile("save/alice.sav"), kept);
    // bak3 is still there, and no failed write left a temporary file or a new backup behind.
    EXPECT_EQ(SaveFolder(), (std::vector<std::string>{"alice.sav", "alice.sav.bak3", "dir.sav"}));
}

TEST_F(SaveFileTest, PlainAndPackedSavesReadAlike)
{
    const std::string doc = UserDoc("alice");
    WriteSave("plain.sav", doc);
    WriteSave("packed.sav", playertest::Pack(doc));
    EXPECT_EQ(ReadBack("plain.sav"), doc);
    EXPECT_EQ(ReadBack("packed.sav"), doc);

    const struct {
        const char* name;
        std::string bytes;
        const char* log;
    } damaged[] = {
        {"empty.sav", "", "Failed DecodeA\n"},
        {"noise.sav", "\x78\x9c garbage", "Failed DecodeA\n"},
        {"blob.sav", playertest::Pack("x").substr(0, 6), "Failed DecodeA\n"},
    };
    for (const auto& d : damaged) {
        WriteSave(d.name, d.bytes);
        EXPECT_EQ(ReadBack(d.name), "<empty>") << d.name;
    }
    // Inflates fine but is no blob.
    bren::CZlib zlib(1024, 1024, -1);
    bren::ByteArray notBlob = zlib.Compress("abcdefgh", 8);
    WriteSave("notblob.sav", std::string(reinterpret_cast<const char*>(notBlob.get(0)), notBlob.size()));
    EXPECT_EQ(ReadBack("notblob.sav"), "<empty>");
    // The three damaged files fail at the first decoding stage. The fourth passes it, since its 8
    // bytes do inflate, and fails at the second, which logs a different letter.
    EXPECT_EQ(Log(), "Failed DecodeA\nFailed DecodeA\nFailed DecodeA\nFailed DecodeB\n");
}

TEST_F(SaveFileTest, ANewerProgramKeepsAVersionBackup)
{
    // Makes the running program version 7.02, which reads as the pair 7 and 2.
    ASSERT_TRUE(thv::detail::LoadVersionFrom("7.02"));
    // The document carries no version, so the user loads with -1 for both parts, and the backup
    // folder is named "backup-1.-1" after them.
    WriteSave("alice.sav", playertest::Doc("<userinfo name=\"alice\"/>"));
    bren::ref_object<thv::CPlayerList> list(new thv::CPlayerList());
    ASSERT_TRUE(list->LoadUser("alice.sav"));
    ASSERT_TRUE(list->GetAt(0)->WriteSave(false, nullptr));
    // The version backup is the old file as it was, still plain text, although the new save is
    // written packed. The write also moves the user to the running version, so the second write
    // below sees no difference.
    EXPECT_EQ(ReadFile("save/backup-1.-1/alice.sav.bak"), playertest::Doc("<userinfo name=\"alice\"/>"));
    EXPECT_EQ(list->GetAt(0)->GetVersion(), (std::pair<std::int32_t, std::int32_t>(7, 2)));
    // Written by this version now: no further version backup.
    std::filesystem::remove_all(Path("save/backup-1.-1"));
    ASSERT_TRUE(list->GetAt(0)->WriteSave(false, nullptr));
    EXPECT_FALSE(std::filesystem::exists(Path("save/backup-1.-1")));
    // Puts the version back, so that 7.02 does not carry over into later tests of the same
    // process.
    thv::detail::ResetVersion();
}

TEST_F(SaveFileTest, UserNamesStayOneFileOfTheSaveFolder)
{
    // "safe" asks whether a name can stand as one file name, and "usable" also turns away "system"
    // in any mix of capitals. The second byte of "\x83\x5c" equals a backslash, so the check has
    // to read byte pairs or it would refuse the name as a path. A blank is fine inside a name but
    // not at either end, and two dots in a row are refused.
    const struct {
        const char* name;
        bool safe;
        bool usable;
    } cases[] = {{"alice", true, true},      {"a.b", true, true},        {"\x83\x5c", true, true}, // a double-byte name
                 {"system", true, false},    {"System", true, false},    {"..", false, false},
                 {"a\\b", false, false},     {"a/b", false, false},      {"c:x", false, false},
                 {"a\nb", false, false},     {"", false, false},         {"a?", false, false},
                 {"\x83", true, true},      {".alice", false, false},   {"alice.", false, false},
                 {" alice", false, false},   {"alice ", false, false},   {"a\x81\x40", false, false},
                 {"a..b", false, false},     {"a b", true, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(thv::IsSafeSaveName(c.name), c.safe) << c.name;
        EXPECT_EQ(thv::IsUsableUserName(c.name), c.usable) << c.name;
    }
    // The limit counts bytes and is inclusive: 64 pass, 65 do not.
    EXPECT_FALSE(thv::IsSafeSaveName(std::string(65, 'a')));
    EXPECT_TRUE(thv::IsSafeSaveName(std::string(64, 'a')));
    EXPECT_TRUE(thv::OpenSaveStream("..\\setting.ini").empty());
    // Each refused character once, in order; the full-width blank counts at an edge.
    std::string refused;
    // The less-than sign occurs twice in the name but is reported once, giving "<>".
    EXPECT_EQ(thv::CheckSaveName("a<b>c<", &refused), thv::SaveNameFault::Characters);
    EXPECT_EQ(refused, "<>");
    refused.clear();
    // The literal is split because a, b and c are hex digits and would otherwise be read as part
    // of the \x40 escape. Both ends are at fault here, so the blank and the dot are both reported.
    EXPECT_EQ(thv::CheckSaveName("\x81\x40" "abc.", &refused), thv::SaveNameFault::Edge);
    EXPECT_EQ(refused, "\x81\x40.");
    // A refused name gives an empty path, and a writer made with an empty path fails its write.
    EXPECT_EQ(thv::UserSavePath("a/b"), "");
    EXPECT_EQ(thv::UserSavePath("alice"), thv::GetSaveFolder() + "alice.sav");
}

TEST_F(SaveFileTest, RemoveDeletesTheSaveAndItsBackups)
{
    ASSERT_TRUE(WriteText("a"));
    ASSERT_TRUE(WriteText("b"));
    WriteSave("alice.sav.bak9", "");
    WriteSave("bob.sav", "");
    {
        CSaveFileWriter writer(Target());
        // Takes bak0 from the second write and also bak9, so a gap in the numbers doesn't end the
        // search. The save of the other user stays.
        writer.Remove();
    }
    EXPECT_EQ(SaveFolder(), (std::vector<std::string>{"bob.sav"}));
}

// The program stops at each step of a write: the save reads back whole, old or new.
TEST_F(SaveFileTest, AStopAtAnyStepLeavesAWholeSave)
{
    const std::string before = UserDoc("alice", "<playtime time=\"1\"/>");
    const std::string after = UserDoc("alice", "<playtime time=\"2\"/>");
    for (int stopAt = 1; stopAt <= 11; ++stopAt) {
        // Every round starts from an empty folder with one finished save, so leftovers of the
        // previous stop can't affect the result.
        std::filesystem::remove_all(Path("save"));
        std::filesystem::create_directories(Path("save"));
        ASSERT_TRUE(WriteText(before));
        static int s_stopAt;
        // The hook lambda captures nothing and reads the step from a static. It is set before the
        // fork, so the child starts with the right value.
        s_stopAt = stopAt;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Installed in the child alone, so the parent's own writes run without a hook. _exit
            // ends the process at once, without destructors or exit handlers, much as a stopped
            // program would.
            CSaveFileWriter::SetStepHook([](int step) {
                if (step == s_stopAt)
                    _exit(0);
            });
            CSaveFileWriter writer(Target());
            writer.Write(after.data(), static_cast<std::uint32_t>(after.size()));
            // Keeps the child from returning into the test runner when the write ends without
            // meeting the chosen step.
            _exit(1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A child that crashed inside the writer, instead of leaving through _exit, is caught
        // here.
        ASSERT_TRUE(WIFEXITED(status));
        const std::string read = ReadBack("alice.sav");
        EXPECT_TRUE(read == before || read == after) << "stopped at " << stopAt << ": " << read;
        // And the next write goes through, leftovers or not.
        ASSERT_TRUE(WriteText(after)) << stopAt;
        EXPECT_EQ(ReadBack("alice.sav"), after);
    }
}

// A save killed after writing its temporary file leaves it behind; at start-up every such file
// goes, so the names are free again, and files of other makers stay.
TEST_F(SaveFileTest, StartUpRemovesTheTemporaryFilesOfKilledSaves)
{
    ASSERT_TRUE(WriteText("first"));
    const std::string next = UserDoc("alice", "<playtime time=\"2\"/>");
    for (int i = 0; i < 26; ++i) { // one clock tick: all 26 letters of its number
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // At step 8 the temporary file is written but has not replaced the save. SIGKILL can't
            // be handled, so the child gets no chance to tidy up.
            CSaveFileWriter::SetStepHook([](int step) {
                if (step == 8)
                    kill(getpid(), SIGKILL);
            });
            CSaveFileWriter writer(Target());
            writer.Write(next.data(), static_cast<std::uint32_t>(next.size()));
            _exit(1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // Proves that the child died at the hook: a write that ran to its end would have left
        // through _exit(1).
        ASSERT_TRUE(WIFSIGNALED(status));
    }
    // Three near misses: no number before ".tmp", five digits where the modulo allows four at
    // most, and no letter at the end.
    WriteSave("notes.tmpA", "not ours");
    WriteSave("12345.tmpA", "not ours");
    WriteSave("alice.sav.tmp", "not ours");
    // 26 temporary files, the three near misses and alice.sav. The killed writes made no backup.
    ASSERT_EQ(SaveFolder().size(), 26u + 4u);
    EXPECT_FALSE(WriteText("blocked")) << "every name of this tick is taken";

    EXPECT_EQ(thv::RemoveUnfinishedSaves(bren::GetModuleDirectory() + "save\\"), 26);
    EXPECT_NE(Log().find("Removed 26 unfinished save files\n"), std::string::npos) << Log();
    ASSERT_TRUE(WriteText(next));
    EXPECT_EQ(ReadBack("alice.sav"), next);
    // bak0 comes from the write just above and holds "first". The three near misses are untouched.
    EXPECT_EQ(SaveFolder(), (std::vector<std::string>{"12345.tmpA", "alice.sav", "alice.sav.bak0", "alice.sav.tmp",
                                                      "notes.tmpA"}));
    EXPECT_EQ(thv::RemoveUnfinishedSaves(bren::GetModuleDirectory() + "save\\"), 0);
}

} // namespace
