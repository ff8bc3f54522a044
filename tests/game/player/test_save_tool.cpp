/*
 * Runs the savetool program as a separate process and checks its exit codes, its output and the
 * files it writes. Each test sets up files in the fixture's folder, starts a command through Tool
 * and compares the result. Packed saves are also opened with the game's own reader, so the tool
 * and the game have to agree on the format.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "game/player/save_file.h"
#include "tests/game/player/player_fixture.h"

namespace {

class SaveToolTest : public playertest::PlayerTest {
protected:
    // savetool with the arguments; its exit code, standard output in out_.
    int Tool(const std::string& args)
    {
        // Both outputs go to files in the test folder, and standard output is read back from there
        // once the command has ended.
        const std::string command = (thvtest::ToolsDir() / "savetool").string() + " " + args + " >" +
                                    Path("out.txt").string() + " 2>" + Path("err.txt").string();
        const int status = std::system(command.c_str());
        out_ = ReadFile("out.txt");
        // std::system returns a wait status, from which the exit code has to be extracted.
        return WEXITSTATUS(status);
    }
    std::string out_;
};

TEST_F(SaveToolTest, PackedSavesReadBackByteExact)
{
    // Mixes bare and CR LF line ends, a tab and an escaped ampersand, so a tool that tidied up the
    // text would fail the comparison.
    const std::string doc = playertest::UserDoc("alice", "\n\t<variable name=\"global\">\r\n"
                                                         "<var name=\"g_x\" type=\"string\" value=\"a &amp; b\"/></variable>\n");
    Write("src/alice.svml", doc);
    ASSERT_EQ(Tool("pack " + Path("src/alice.svml").string() + " " + Path("save/alice.sav").string()), 0);
    bren::StreamRef stream = thv::OpenSaveStream("alice.sav");
    ASSERT_FALSE(stream.empty());
    bren::ByteArray text = thv::ReadSaveData(*stream);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.get(0)), text.size()), doc);

    ASSERT_EQ(Tool("dump " + Path("save/alice.sav").string()), 0);
    EXPECT_EQ(out_, doc);
    ASSERT_EQ(Tool("unpack " + Path("save/alice.sav").string() + " " + Path("back.svml").string()), 0);
    EXPECT_EQ(ReadFile("back.svml"), doc);
}

TEST_F(SaveToolTest, RefusesWhatIsNoSaveAndListsBackups)
{
    // Well-formed XML, but its root is not svml, so pack refuses it just as it refuses the
    // unclosed document below.
    Write("src/bad.svml", "<?xml version=\"1.0\"?><other/>");
    EXPECT_EQ(Tool("pack " + Path("src/bad.svml").string() + " " + Path("x.sav").string()), 1);
    Write("src/broken.svml", "<?xml version=\"1.0\"?><svml>");
    EXPECT_EQ(Tool("pack " + Path("src/broken.svml").string() + " " + Path("x.sav").string()), 1);
    WriteSave("noise.sav", "noise");
    EXPECT_EQ(Tool("dump " + Path("save/noise.sav").string()), 1);
    // An unknown command gives 2, which sets wrong usage apart from the 1 of a bad file.
    EXPECT_EQ(Tool("frobnicate x"), 2);

    WriteSave("alice.sav", "a");
    // Each file has its own length, so the number after the tab can be matched to it: "1234" is
    // listed with 4. The save itself is not listed, but the copy in the version folder is.
    WriteSave("alice.sav.bak4", "1234");
    WriteSave("alice.sav.rn.bak", "12");
    Write("save/backup1.04/alice.sav.bak", "123");
    ASSERT_EQ(Tool("backups " + Path("save/alice.sav").string()), 0);
    const std::string folder = Path("save").string();
    EXPECT_EQ(out_, folder + "/alice.sav.bak4\t4\n" + folder + "/alice.sav.rn.bak\t2\n" + folder +
                        "/backup1.04/alice.sav.bak\t3\n");
}

} // namespace
