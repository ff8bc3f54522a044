/*
 * Follows a script from its text to a run. CScriptChunk takes its text as Lua source, as the name
 * of a .lua file or as Base64 bytecode; Load reads, compiles or reuses as needed and pushes a
 * function, which LoadAndRun calls before reading the global r. Files come from OpenTestFile,
 * which serves g_files and counts its calls, so reuse shows as an unchanged g_opens. Load answers
 * 0 on success, 3 when Lua refuses the code and 5 when a file is too short or cannot be read,
 * while a missing file throws. The opener is set globally, so it must be installed before a load
 * and taken out afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "framework/core/exception.h"
#include "framework/io/base64.h"
#include "framework/io/lua_chunk.h"
#include "framework/io/stream.h"
#include "framework/script/lua_state.h"
#include "framework/script/script_chunk.h"
#include "framework/script/script_file.h"
#include "script_test_support.h"

using namespace bren;

namespace {

// A stream that knows its size but whose reads fail.
class UnreadableStream : public CMemoryStream {
public:
    // Ten bytes are above the 4-byte minimum for files, so the load gets past the size check and
    // fails at the read.
    UnreadableStream() : CMemoryStream("0123456789", 10, STREAM_GENERIC_READ, GROWTH_FIXED) {}
    bool Read(void*, DWORD) override { return false; }
};

std::map<std::string, std::string> g_files;
int g_opens = 0;

// Counts the attempt before looking up the name, so missing files count too. A null reference
// means not found, which Load turns into an exception.
StreamRef OpenTestFile(const std::string& name)
{
    ++g_opens;
    if (name == "unreadable.lua")
        return StreamRef(new UnreadableStream());
    auto it = g_files.find(name);
    if (it == g_files.end())
        return StreamRef();
    return StreamRef(new CMemoryStream(it->second.data(), static_cast<DWORD>(it->second.size()),
                                       STREAM_GENERIC_READ, GROWTH_FIXED));
}

// Lowest byte first: 5 becomes 05 00 00 00. Building the string from a list of chars keeps the
// zero bytes, at which a C string would end.
std::string le32(std::uint32_t n)
{
    return std::string{char(n & 0xFF), char((n >> 8) & 0xFF), char((n >> 16) & 0xFF), char(n >> 24)};
}

// A chunk compiled natively with debug information, rewritten in another layout.
std::string CompiledChunk(const char* source, const LuaChunk::Layout& layout)
{
    std::string native;
    // EXPECT is used since ASSERT returns without a value and cannot stand in a function that
    // returns a string. The leading = in the chunk name makes Lua show the rest as it is.
    EXPECT_EQ(LuaChunk::CompileSource(source, std::strlen(source), "=x", native), 0);
    std::string out;
    EXPECT_EQ(LuaChunk::TranslateChunk(native.data(), native.size(), layout, out), LuaChunk::ChunkError::None);
    return out;
}

class ScriptChunkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        luaL_openlibs(lua.GetState());
        g_files.clear();
        g_opens = 0;
        SetScriptFileOpener(OpenTestFile);
    }
    void TearDown() override { SetScriptFileOpener(nullptr); }

    // Loads and calls the chunk; answers the load status and, on success, the global "r".
    int LoadAndRun(CScriptSource& chunk, std::string* r = nullptr)
    {
        int top = lua.GetTop();
        int status = chunk.Load(lua.GetState());
        if (status != 0) {
            // Some failed loads leave Lua's message and others leave nothing, so both are accepted
            // and SetTop clears either.
            EXPECT_LE(lua.GetTop(), top + 1);
            lua.SetTop(top);
            return status;
        }
        // Status 0 with nothing pushed is an empty chunk; calling now would take some other value
        // for the function.
        if (lua.GetTop() == top)
            return status;
        EXPECT_EQ(lua.Call(0, 0), 0);
        lua_getglobal(lua.GetState(), "r");
        // The global r persists in the state, so a script that does not set it reports the value
        // of an earlier run in the same test.
        if (r)
            *r = lua.ToString(-1) ? lua.ToString(-1) : "nil";
        lua.Pop(1);
        return status;
    }
    CLuaState lua;
};

TEST_F(ScriptChunkTest, SourceCompilesOnceToAStripped32BitChunk)
{
    CScriptChunk chunk("r = 'ran'");
    EXPECT_FALSE(chunk.IsEmpty());
    // Compilation waits for the first load, which then stores the bytecode and drops the text.
    EXPECT_TRUE(chunk.GetBytecode().empty());
    std::string r;
    EXPECT_EQ(LoadAndRun(chunk, &r), 0);
    EXPECT_EQ(r, "ran");
    EXPECT_EQ(chunk.GetText(), "");
    ASSERT_FALSE(chunk.GetBytecode().empty());
    const ByteArray& code = chunk.GetBytecode();
    LuaChunk::Chunk parsed;
    ASSERT_EQ(LuaChunk::ParseChunk(code.get(), code.size(), parsed), LuaChunk::ChunkError::None);
    // The stored form has the 32-bit layout whatever the host's own is, and the empty line and
    // local variable lists show that the debug data was stripped.
    EXPECT_EQ(parsed.layout, LuaChunk::Layout::Win32());
    EXPECT_TRUE(parsed.main.lineInfo.empty());
    EXPECT_TRUE(parsed.main.locVars.empty());

    // Later loads and copies reuse the bytecode.
    const std::uint8_t* before = code.get();
    CScriptChunk copy(chunk);
    // Equal addresses mean that the copy shares the buffer; equal contents alone would not show
    // that.
    EXPECT_EQ(copy.GetBytecode().get(), before);
    EXPECT_EQ(LoadAndRun(copy), 0);
    EXPECT_EQ(LoadAndRun(chunk), 0);
    EXPECT_EQ(chunk.GetBytecode().get(), before);
}

TEST_F(ScriptChunkTest, FileIsReadOnTheFirstLoadOnly)
{
    g_files["logo.lua"] = "r = 'logo'";
    g_files["CAPS.LUA"] = "r = 'caps'";
    CScriptChunk chunk("logo.lua");
    CScriptChunk early(chunk); // copied before its first load: compiles on its own
    std::string r;
    EXPECT_EQ(LoadAndRun(chunk, &r), 0);
    EXPECT_EQ(r, "logo");
    EXPECT_EQ(LoadAndRun(chunk), 0);
    EXPECT_EQ(g_opens, 1);
    EXPECT_EQ(LoadAndRun(early, &r), 0);
    // The early copy had no bytecode to share when it was made, so it opens the file a second
    // time.
    EXPECT_EQ(g_opens, 2);
    // The extension is recognised in capitals too.
    CScriptChunk caps("CAPS.LUA");
    EXPECT_EQ(LoadAndRun(caps, &r), 0);
    EXPECT_EQ(r, "caps");
}

TEST_F(ScriptChunkTest, CompiledFilesLoadWithoutCompiling)
{
    // Load must cope with both layouts, also where the Win32 one differs from that of the running
    // Lua.
    for (auto layout : {LuaChunk::Layout::Win32(), LuaChunk::Layout::Native()}) {
        SCOPED_TRACE(int(layout.sizeSizeT));
        std::string bytes = CompiledChunk("r = 'binary'", layout);
        g_files["bin.lua"] = bytes;
        CScriptChunk chunk("bin.lua");
        std::string r;
        EXPECT_EQ(LoadAndRun(chunk, &r), 0);
        EXPECT_EQ(r, "binary");
        // A compiled file leaves its bytes as the text, whereas compiled source leaves the text
        // empty.
        EXPECT_EQ(chunk.GetText(), bytes);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(chunk.GetBytecode().get()), chunk.GetBytecode().size()),
                  bytes);
        // A copy owns the bytes it runs even after the original is gone.
        auto* original = new CScriptChunk(chunk);
        CScriptChunk copy(*original);
        delete original;
        EXPECT_EQ(LoadAndRun(copy, &r), 0);
    }
}

TEST_F(ScriptChunkTest, Base64TextIsDecodedNotCompiled)
{
    std::string bytes = CompiledChunk("r = 'b64'", LuaChunk::Layout::Win32());
    std::string text = Base64EncodeToString(bytes.data(), static_cast<std::uint32_t>(bytes.size()), BASE64_NO_BREAKS);
    // Compiled chunks share their first bytes, so their Base64 shares its first four characters,
    // and these mark a text as encoded bytecode.
    ASSERT_EQ(text.compare(0, 4, "G0x1"), 0);
    CScriptChunk chunk(text);
    // Decoding happens in the constructor: the bytecode is there before any Load.
    EXPECT_EQ(chunk.GetText(), "");
    EXPECT_EQ(chunk.GetBytecode().size(), bytes.size());
    std::string r;
    EXPECT_EQ(LoadAndRun(chunk, &r), 0);
    EXPECT_EQ(r, "b64");

    CScriptChunk four("G0x1"); // exactly four characters: source
    EXPECT_EQ(four.GetText(), "G0x1");
    // As source this is a lone name, which is no complete statement, so compiling fails.
    EXPECT_EQ(LoadAndRun(four), 3);
}

TEST_F(ScriptChunkTest, StatusesOfFailedLoads)
{
    // This would compile, so the expected 5 can come only from the length: three bytes, one under
    // the minimum.
    g_files["short.lua"] = "r=1";
    g_files["empty.lua"] = "";
    struct Case {
        const char* text;
        int status;
    } cases[] = {
        {"this is not lua", 3},
        {".lua", 3},          // no name before the extension: source
        {"short.lua", 5},     // under 4 bytes
        {"empty.lua", 5},
        {"\x1bLua\x51", 3},   // bytecode as text is refused
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CScriptChunk chunk(c.text);
        int top = lua.GetTop();
        EXPECT_EQ(chunk.Load(lua.GetState()), c.status);
        EXPECT_EQ(lua.GetTop(), top) << "nothing is pushed";
        EXPECT_TRUE(chunk.GetBytecode().empty());
    }
}

TEST_F(ScriptChunkTest, MissingAndUnreadableFiles)
{
    CScriptChunk missing("nothere.lua");
    try {
        missing.Load(lua.GetState());
        ADD_FAILURE() << "no exception";
    } catch (const Common::CException& e) {
        // Only the end of the message is compared, so what the exception puts before it does not
        // matter.
        EXPECT_TRUE(thvtest::EndsWith(e.what(), "error:NotFound:nothere.lua")) << e.what();
    }

    CScriptChunk unreadable("unreadable.lua");
    thvtest::ScriptLogCapture log2;
    EXPECT_EQ(unreadable.Load(lua.GetState()), 5);
    EXPECT_EQ(log2.Text(), "Failed Read:unreadable.lua\n");
    EXPECT_EQ(unreadable.GetText(), "unreadable.lua"); // the next load tries the file again
}

TEST_F(ScriptChunkTest, EmptyChunkLoadsNothing)
{
    CScriptChunk chunk;
    EXPECT_TRUE(chunk.IsEmpty());
    int top = lua.GetTop();
    // Success alone does not mean that there is a function to call; a caller has to compare the
    // stack height as LoadAndRun does.
    EXPECT_EQ(chunk.Load(lua.GetState()), 0);
    EXPECT_EQ(lua.GetTop(), top);
    chunk.SetText("r = 1");
    EXPECT_EQ(LoadAndRun(chunk), 0);
    chunk.Clear();
    EXPECT_TRUE(chunk.IsEmpty());
}

TEST_F(ScriptChunkTest, SetTextDropsTheBytecode)
{
    CScriptChunk chunk("r = 'one'");
    std::string r;
    EXPECT_EQ(LoadAndRun(chunk, &r), 0);
    chunk.SetText("r = 'two'");
    // Bytecode kept from the first text would make the next load run 'one' again.
    EXPECT_TRUE(chunk.GetBytecode().empty());
    EXPECT_EQ(LoadAndRun(chunk, &r), 0);
    EXPECT_EQ(r, "two");
}

TEST_F(ScriptChunkTest, OutsideTextIsOnlyEverSource)
{
    std::string bytes = CompiledChunk("r = 'b64'", LuaChunk::Layout::Win32());
    // The file exists and would run, so status 3 for "logo.lua" shows that SetSourceText takes the
    // name as code; g_opens must stay 0.
    g_files["logo.lua"] = "r = 'file'";
    struct Case {
        std::string text;
        int status;
    } cases[] = {
        {Base64EncodeToString(bytes.data(), static_cast<std::uint32_t>(bytes.size()), BASE64_NO_BREAKS), 3},
        {bytes, 3},
        {"logo.lua", 3},
        {"r = 'source'", 0},
    };
    for (const Case& c : cases) {
        CScriptChunk chunk;
        chunk.SetSourceText(c.text);
        std::string r;
        EXPECT_EQ(LoadAndRun(chunk, &r), c.status) << c.text;
        if (c.status == 0) {
            EXPECT_EQ(r, "source");
        }
    }
    EXPECT_EQ(g_opens, 0);
}

// A record is a 4-byte length followed by that many bytes. "cut short" promises 5 but holds 3, and
// "no length" has only two of the four length bytes; both fail and also empty the old text. A
// length of zero succeeds and empties the chunk as well.
TEST_F(ScriptChunkTest, ReadFromRecords)
{
    std::string code = CompiledChunk("r = 'record'", LuaChunk::Layout::Win32());
    struct Case {
        const char* name;
        std::string bytes;
        bool ok;
        bool empty;
    } cases[] = {
        {"zero length", le32(0), true, true},
        {"cut short", le32(5) + "abc", false, true},
        {"no length", std::string("\x01\x00", 2), false, true},
        {"whole chunk", le32(static_cast<std::uint32_t>(code.size())) + code + "tail", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScriptChunk chunk("r = 'old'");
        CMemoryStream stream(c.bytes.data(), static_cast<DWORD>(c.bytes.size()), STREAM_GENERIC_READ, GROWTH_FIXED);
        EXPECT_EQ(chunk.ReadFrom(stream), c.ok);
        EXPECT_EQ(chunk.IsEmpty(), c.empty);
        if (!c.empty) {
            EXPECT_EQ(chunk.GetText(), "r = 'old'"); // the text is left as it was
            std::string r;
            EXPECT_EQ(LoadAndRun(chunk, &r), 0);
            EXPECT_EQ(r, "record");
            // Reading stops at the end of the record, so "tail" stays in the stream for the next
            // reader.
            EXPECT_EQ(stream.Tell(), 4 + code.size());
        }
    }
    // A length of 2^31 is not handled like a record cut short: ReadFrom throws instead of
    // answering false.
    std::string huge = le32(0x80000000u) + "abcd";
    CMemoryStream stream(huge.data(), static_cast<DWORD>(huge.size()), STREAM_GENERIC_READ, GROWTH_FIXED);
    CScriptChunk chunk;
    EXPECT_THROW(chunk.ReadFrom(stream), Common::CNullPointerException);
}

TEST_F(ScriptChunkTest, DamagedBytecodeIsRefusedWithLuasMessage)
{
    std::string code = CompiledChunk("r = 1", LuaChunk::Layout::Win32());
    code.resize(code.size() - 3);
    // The length is taken after the cut, so the record itself is whole and ReadFrom accepts it;
    // the damage shows only when Lua loads the code.
    std::string record = le32(static_cast<std::uint32_t>(code.size())) + code;
    CMemoryStream stream(record.data(), static_cast<DWORD>(record.size()), STREAM_GENERIC_READ, GROWTH_FIXED);
    CScriptChunk chunk;
    ASSERT_TRUE(chunk.ReadFrom(stream));
    int top = lua.GetTop();
    EXPECT_EQ(chunk.Load(lua.GetState()), 3);
    // Here Lua's message stays on the stack for the caller, unlike the failed loads that push
    // nothing.
    EXPECT_EQ(lua.GetTop(), top + 1);
    EXPECT_TRUE(thvtest::EndsWith(lua.ToString(-1), "in precompiled chunk")) << lua.ToString(-1);
    lua.Pop(1);
}

} // namespace
