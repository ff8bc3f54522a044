// The key-frame table tool: its files read back through the framework's readers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/wait.h>

#include "framework/scene/mta_table.h"
#include "tests/framework/scene/mta_test_support.h"

namespace {

using namespace bren;
using mtatest::Bytes;

// Reads the whole file in binary mode, so line ends and zero bytes arrive as stored. A file that
// cannot be opened yields an empty string rather than an error.
std::string Slurp(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs mtatool; the exit code, with stderr in err.
int Tool(const std::string& args, const thvtest::TempDir& dir, std::string* err = nullptr)
{
    const auto errFile = dir.path() / "stderr.txt";
    // The shell truncates stderr.txt on each run, so err holds just the output of the latest one.
    const std::string cmd = (thvtest::ToolsDir() / "mtatool").string() + " " + args + " 2>" + errFile.string();
    const int status = std::system(cmd.c_str());
    if (err)
        *err = Slurp(errFile);
    // std::system hands back a wait status, not an exit code, hence the macros. A shell that did
    // not exit normally gives -1, which matches neither the 0 nor the 1 the tests expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Row 3 has ten columns of numeric types; row 10 holds text, vectors and integer arrays. Several
// lines probe the parser: a # inside quotes, keys out of frame order (4 before 0), a hexadecimal
// number, an exponent, and an intarray key with no values.
const char* kSource = R"(# every value type
version 2
row 3 "fx" 12
column "s" short
key 0 -32768
column "s2" short2
key 1 7 -1
column "i" int
key 0 -1
column "is" intshort
key 2 -100000 2
column "f" float
key 0 0.1
column "f2" float2
key 0 1 2
column "f4" float4
key 0 1 2 3 4
column "f7" float7
key 0 1 2 3 4 5 6 7
column "f10" float10
key 0 1 2 3 4 5 6 7 8 9 9.5
column "b" byte
key 0 200
key 3 -1
row 10 "walk" 30
column "AnimationKey" string
key 4 "step"
key 0 "stand # kept"
column "Pos" vec3
key 0 1.5 -2 3.25e3
column "Ids" intarray
key 0 1 0x10 -3
key 1
)";

TEST(MtaTool, BuiltTablesReadBackExactly)
{
    thvtest::TempDir dir;
    const auto src = dir.path() / "t.mta.txt", out = dir.path() / "t.mta";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // tool opens it.
    std::ofstream(src) << kSource;
    std::string err;
    ASSERT_EQ(Tool("build " + src.string() + " " + out.string(), dir, &err), 0) << err;

    const std::string raw = Slurp(out);
    const Bytes bytes(raw.begin(), raw.end());
    auto s = mtatest::MemoryStream(bytes);
    // The constructor and the later column reads take this same stream, so it must live until the
    // last read.
    CMtaTable t(*s);
    ASSERT_TRUE(t.IsLoaded());
    EXPECT_EQ(t.GetVersion(), 2);
    ASSERT_EQ(t.GetRowCount(), 2u);
    const CMtaRow* fx = t.FindById(3);
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(fx->name, "fx");
    EXPECT_EQ(fx->length, 12);
    EXPECT_EQ(fx->columnCount, 10);

    CShort2KeyTable s2;
    ASSERT_TRUE(fx->ReadKeyTableInto(*s, "s2", s2));
    EXPECT_EQ(s2.Find(1)->v[1], -1);
    CIntShortKeyTable is;
    ASSERT_TRUE(fx->ReadKeyTableInto(*s, "is", is));
    EXPECT_EQ(is.Find(2)->i, -100000);
    CFloatKeyTable f;
    ASSERT_TRUE(fx->ReadKeyTableInto(*s, "f", f));
    // Compared exactly: the text 0.1 must end up as the same float as the literal 0.1f.
    EXPECT_EQ(f.Find(0)->v[0], 0.1f);
    CByteKeyTable b;
    ASSERT_TRUE(fx->ReadKeyTableInto(*s, "b", b));
    EXPECT_EQ(b.Find(0)->v[0], 200);
    // The source gives -1, which is stored as the byte 255.
    EXPECT_EQ(b.Find(3)->v[0], 255);
    CFloat10KeyTable f10;
    ASSERT_TRUE(fx->ReadKeyTableInto(*s, "f10", f10));
    // Ten values follow the frame number: 1 2 3, then 4 5 6 here, then 7 8 9 9.5 in rest, so
    // rest[3] is the last.
    EXPECT_EQ(f10.Find(0)->second, D3DXVECTOR3(4, 5, 6));
    EXPECT_EQ(f10.Find(0)->rest[3], 9.5f);

    auto anim = t.GetKeyTable(*s, "walk", "AnimationKey");
    ASSERT_TRUE(anim);
    EXPECT_EQ(anim->Find(0)->value, "stand # kept");
    CVec3KeyTable pos;
    ASSERT_TRUE(t.FindByName("walk")->ReadKeyTableInto(*s, "Pos", pos));
    EXPECT_EQ(pos.Find(0)->value, D3DXVECTOR3(1.5f, -2, 3250));
    CIntArrayKeyTable ids;
    ASSERT_TRUE(t.FindByName("walk")->ReadKeyTableInto(*s, "Ids", ids));
    EXPECT_EQ(ids.Find(0)->values, (std::vector<std::int32_t>{1, 16, -3}));
    // A key without values is still a key: Find must return it, with an empty list.
    EXPECT_TRUE(ids.Find(1)->values.empty());

    // The column's bytes are exactly what the framework's writer makes of the table read.
    const std::int64_t at = t.FindByName("walk")->ColumnOffset("Ids");
    const Bytes written = mtatest::TableBytes(ids, "");
    // Compares as many bytes as the writer produced, starting at the column's offset; whatever
    // follows in the file is not looked at.
    EXPECT_EQ(Bytes(bytes.begin() + at, bytes.begin() + at + written.size()), written);

    // Dumping and rebuilding gives the same file (rows are listed in ascending id order).
    const auto dump = dir.path() / "dump.txt", again = dir.path() / "again.mta";
    ASSERT_EQ(Tool("dump " + out.string() + " " + dump.string(), dir, &err), 0) << err;
    ASSERT_EQ(Tool("build " + dump.string() + " " + again.string(), dir, &err), 0) << err;
    // The binaries must match although the dump's text differs from kSource, for instance by
    // writing 0x10 as 16.
    EXPECT_EQ(Slurp(again), raw);
    EXPECT_NE(Slurp(dump).find("column \"Ids\" intarray\nkey 0 1 16 -3\nkey 1\n"), std::string::npos);
}

TEST(MtaTool, SourceErrorsNameTheirLine)
{
    struct Case {
        const char* source;
        const char* error;
    } cases[] = {
        {"row 1 a\n", "line 1: usage: row <id> <name> <length in frames>"},
        {"version 1\ncolumn a int\n", "line 2: column before any row"},
        {"row 1 a 0\nkey 0 1\n", "line 2: key before any column"},
        {"row 1 a 0\ncolumn c colour\n", "line 2: unknown type: colour"},
        {"row 1 a 0\ncolumn c short\nkey 0 70000\n", "line 3: not an integer in range: 70000"},
        {"row 1 a 0\ncolumn c byte\nkey 0 256\n", "line 3: not an integer in range: 256"},
        {"row 1 a 0\ncolumn c vec3\nkey 0 1 2\n", "line 3: this type takes 3 values per key"},
        {"row 1 a 0\ncolumn c float\nkey 65536 1\n", "line 3: usage: key <frame 0..65535> <values...>"},
        {"row 1 \"a 0\n", "line 1: unterminated quote"},
        {"frob\n", "line 1: unknown word: frob"},
    };
    thvtest::TempDir dir;
    const auto src = dir.path() / "bad.txt", out = dir.path() / "bad.mta";
    for (const Case& c : cases) {
        // Opening the stream again truncates bad.txt, so each case starts from its own text alone.
        std::ofstream(src) << c.source;
        std::string err;
        EXPECT_EQ(Tool("build " + src.string() + " " + out.string(), dir, &err), 1) << c.source;
        // The whole of stderr must be this one line, so a second message after the first error
        // would fail the case.
        EXPECT_EQ(err, src.string() + ": " + c.error + "\n");
        // The cases share one output path, so a file left by one would also fail those after it.
        EXPECT_FALSE(std::filesystem::exists(out)) << c.source;
    }

    // One byte over the limit of 254 that the message names.
    const std::string longText(255, 'x');
    std::ofstream(src) << "row 1 a 0\ncolumn c string\nkey 0 " << longText << "\n";
    std::string err;
    EXPECT_EQ(Tool("build " + src.string() + " " + out.string(), dir, &err), 1);
    EXPECT_EQ(err, src.string() + ": line 3: string value longer than 254 bytes\n");
}

TEST(MtaTool, SampleEffectTableIsAValidTable)
{
    const std::string raw = Slurp(thvtest::SampleMedia() / "korvas2.mta");
    auto s = mtatest::MemoryStream(Bytes(raw.begin(), raw.end()));
    CMtaTable t(*s);
    EXPECT_TRUE(t.IsLoaded());
    EXPECT_GE(t.GetRowCount(), 10u);
    EXPECT_NE(t.FindById(12), nullptr);
}

} // namespace
