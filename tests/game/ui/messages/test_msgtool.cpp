// msgtool: a source built into a message file reads back through the game's reader key by key,
// a dump builds the same bytes again, and a bad source names its line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/game/ui/messages/msg_fixture.h"
#include "tests/support/test_support.h"
#include "tests/support/tool_run.h"

namespace {

namespace fs = std::filesystem;

// Runs the message tool on text sources in a temporary directory and checks its output files, exit
// code and error text. Built files are read back as raw bytes and put into the in-memory file set,
// so the game's own reader and markup parser judge the result. A dump is then built again and must
// match the first build byte for byte. Files are written and read in binary mode so that no line
// end changes on the way.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

thvtest::ToolRun RunMsgTool(const thvtest::TempDir& dir, const std::vector<std::string>& args)
{
    return thvtest::RunTool(dir, "msgtool", args);
}

class MsgToolTest : public msgtest::MessageTest {
protected:
    thvtest::TempDir dir_;
};

TEST_F(MsgToolTest, BuiltFilesReadBackThroughTheGameAndDumpsRebuildTheSameBytes)
{
    // The source is UTF-8 and its keys stand in the order z, あ, 12, so the build has to convert
    // and sort them. Two keys share one text, and lines starting with # or @# must not end up in a
    // text.
    const std::string source = "# the include comes first\n"
                               "@include base.msg\n"
                               "@key z\n"
                               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<m><page>こんにちは。\n二行目</page></m>\n"
                               "@# a comment between keys\n"
                               "@key あ\n"
                               "<m>same</m>\n"
                               "@key 12\n"
                               "<m>same</m>\n"
                               "\n";
    std::ofstream(dir_.path() / "top.txt", std::ios::binary) << source;
    std::ofstream(dir_.path() / "base.txt", std::ios::binary) << "@key only_base\nbase text\n";
    ASSERT_EQ(RunMsgTool(dir_, {"build", (dir_.path() / "top.txt").string(), (dir_.path() / "top.msg").string()}).code, 0);
    ASSERT_EQ(RunMsgTool(dir_, {"build", (dir_.path() / "base.txt").string(), (dir_.path() / "base.msg").string()}).code, 0);
    PutFile("top.msg", ReadFile(dir_.path() / "top.msg"));
    // Has to be in place before the Get below, since loading top.msg also loads the base.msg it
    // includes.
    PutFile("base.msg", ReadFile(dir_.path() / "base.msg"));

    thv::MsgRef file = thv::GetMsgCache().Get("top.msg");
    // Only the file's own keys count; only_base belongs to the include, though it can be looked up
    // through this file.
    ASSERT_EQ(file->GetKeyCount(), 3u);
    EXPECT_EQ(file->GetKey(0), "12");
    EXPECT_EQ(file->GetKey(1), "z");
    EXPECT_EQ(file->GetKey(2), "\x82\xA0") << "keys in CP932, sorted by unsigned bytes";
    // The encoding named in the XML declaration changes together with the bytes; left at UTF-8, it
    // would contradict the converted text. The line break before the next directive is not part of
    // the text.
    EXPECT_EQ(msgtest::Text(file->Get("z")),
              "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n<m><page>\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD\x81\x42\n"
              "\x93\xF1\x8D\x73\x96\xDA</page></m>");
    // The source has two line breaks after the markup. The build drops the last one and keeps the
    // other, so the stored text ends in a single break.
    EXPECT_EQ(msgtest::Text(file->Get("12")), "<m>same</m>\n") << "the blank line at the end is text";
    EXPECT_EQ(msgtest::Text(file->Get("only_base")), "base text");
    const std::string top = ReadFile(dir_.path() / "top.msg");
    EXPECT_EQ(top.find("<m>same"), std::string::npos) << "texts are stored packed";

    // The markup reads as the characters written.
    thv::CMessageParser parser;
    // Kept in a variable because the parser is given a pointer and a length, which need the string
    // to stay alive.
    const std::string z = msgtest::Text(file->Get("z"));
    ASSERT_TRUE(parser.Parse(nullptr, z.data(), static_cast<int>(z.size())));
    auto* text = dynamic_cast<thv::CMessageTextCommand*>(parser.GetCommands()[0].get());
    ASSERT_NE(text, nullptr);
    // The single line feed in the markup comes out of the parser as a carriage return and a line
    // feed.
    EXPECT_EQ(text->GetText(), "\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD\x81\x42\r\n\x93\xF1\x8D\x73\x96\xDA");

    const thvtest::ToolRun dump = RunMsgTool(dir_, {"dump", (dir_.path() / "top.msg").string()});
    ASSERT_EQ(dump.code, 0) << dump.err;
    EXPECT_NE(dump.out.find("@key あ\n<m>same</m>\n"), std::string::npos) << dump.out;
    std::ofstream(dir_.path() / "again.txt", std::ios::binary) << dump.out;
    ASSERT_EQ(RunMsgTool(dir_, {"build", (dir_.path() / "again.txt").string(), (dir_.path() / "again.msg").string()}).code, 0);
    // The dump may differ from the first source, whose keys stood in another order, so the built
    // bytes are compared and not the texts.
    EXPECT_EQ(ReadFile(dir_.path() / "again.msg"), top);
}

TEST_F(MsgToolTest, ABadSourceNamesItsLine)
{
    const struct {
        const char* source;
        const char* error;
    } cases[] = {
        {"@key a\nx\n@key a\ny\n", "in.txt:3: the key is already defined"},
        {"text\n", "in.txt:1: text before the first @key"},
        {"@keys a\n", "in.txt:1: unknown directive (@include, @key, @#)"},
        {"# nothing\n", "in.txt:0: a message file needs at least one key"},
        {"@key a\n\xF0\x9F\x98\x80\n", "in.txt:1: a character of the text has no Shift-JIS form"},
    };
    for (const auto& c : cases) {
        // The temporary stream closes at the end of this statement, so the tool finds the whole
        // source; opening it again replaces the previous case's text.
        std::ofstream(dir_.path() / "in.txt", std::ios::binary) << c.source;
        const thvtest::ToolRun r = RunMsgTool(dir_, {"build", (dir_.path() / "in.txt").string(), (dir_.path() / "out.msg").string()});
        EXPECT_EQ(r.code, 1) << c.source;
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    }
    // in.txt still holds the last case's source, which is text and not a message file, so the dump
    // must fail.
    EXPECT_EQ(RunMsgTool(dir_, {"dump", (dir_.path() / "in.txt").string()}).code, 1);
}

} // namespace
