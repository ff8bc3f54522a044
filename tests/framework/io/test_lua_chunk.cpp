/*
 * Checks the handling of Lua 5.1 bytecode: parsing chunks, verifying them, writing them in the
 * native or the 32-bit Windows layout, and joining several sources into one chunk. Typically
 * source goes through Compile to native bytes, ParseOrFail turns these into a Proto tree,
 * WriteChunk writes it out again, and State loads and runs the result so that a global can be
 * compared. The refusal tests damage the tree or its bytes and expect Lua's own status and
 * message. The dumper tests load sources into CLuaDumper first and then take one chunk from Dump.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "framework/io/bytecode_combiner.h"
#include "framework/io/lua_chunk.h"

using namespace bren;
using namespace bren::LuaChunk;

namespace {

struct State {
    // Owned by this object and closed in the destructor. A copy would close the same state twice,
    // so tests keep State as a local and do not copy it.
    lua_State* L = luaL_newstate();
    State() { luaL_openlibs(L); }
    ~State() { lua_close(L); }
    // Loads the chunk and runs it; returns the load status, or -1 when running failed.
    int Run(const std::string& bytes, const char* name = "=test")
    {
        const int status = LoadBuffer(L, bytes.data(), bytes.size(), name);
        if (status != 0)
            return status;
        // -1 lies outside Lua's status codes, so a runtime failure cannot be mistaken for a load
        // failure. In both cases the message stays on the stack for Top.
        return lua_pcall(L, 0, 0, 0) == 0 ? 0 : -1;
    }
    std::string Global(const char* name)
    {
        lua_getglobal(L, name);
        std::size_t len = 0;
        const char* s = lua_tolstring(L, -1, &len);
        // Copied before the pop, because Lua may free the string once it is off the stack. Numbers
        // are converted, so 42 reads as "42"; nil, booleans and tables give "<nil>".
        std::string out = s ? std::string(s, len) : std::string("<nil>");
        lua_pop(L, 1);
        return out;
    }
    std::string Top()
    {
        // Leaves the value on the stack. An empty stack or a value that is not text gives an empty
        // string, so this can be streamed into a failure message at any time.
        const char* s = lua_tostring(L, -1);
        return s ? s : "";
    }
};

// Covers nested functions, upvalues, varargs, every constant kind and a SETLIST.
const char kRichSource[] =
    "local t = {1, 2, 3, 'four', true, false, nil, 2.5}\n"
    "local function outer(a, ...)\n"
    "  local n = select('#', ...)\n"
    "  return function(b) return a .. ':' .. b .. ':' .. n end\n"
    "end\n"
    "result = outer('x', 1, 2)('y') .. ':' .. #t .. ':' .. tostring(t[8])\n";

std::string Compile(const std::string& source, const char* name = "=src")
{
    std::string chunk;
    std::string error;
    // A failed compile is recorded but does not stop the caller, which goes on with whatever chunk
    // holds.
    EXPECT_EQ(CompileSource(source.data(), source.size(), name, chunk, &error), 0) << error;
    return chunk;
}

Proto ParseOrFail(const std::string& bytes)
{
    Chunk chunk;
    // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
    // function that returns one. After a failure the caller carries on with the chunk as it
    // stands.
    EXPECT_EQ(ParseChunk(bytes.data(), bytes.size(), chunk), ChunkError::None);
    return chunk.main;
}

} // namespace

TEST(LuaChunk, NativeRoundTripIsByteExactAndRuns)
{
    const std::string native = Compile(kRichSource);
    const Proto main = ParseOrFail(native);
    EXPECT_EQ(WriteChunk(main, Layout::Native(), false), native);

    State s;
    ASSERT_EQ(s.Run(native), 0) << s.Top();
    // n is 2 because 'x' goes to a and two arguments are left. #t is 8 despite the nil at index 7,
    // since the constructor sizes the array to 8 and its last slot is filled; t[8] is 2.5.
    EXPECT_EQ(s.Global("result"), "x:y:2:8:2.5");
}

TEST(LuaChunk, Win32LayoutChunkLoadsAndRunsHere)
{
    const std::string native = Compile(kRichSource);
    const std::string win32 = WriteChunk(ParseOrFail(native), Layout::Win32(), false);
    ASSERT_GE(win32.size(), 12u);
    // The 5.1 header: four signature bytes, version, format, little-endian flag, the sizes of int,
    // size_t, instruction and number, and the integral flag. The length 12 is explicit because the
    // header contains zero bytes.
    EXPECT_EQ(win32.substr(0, 12), std::string("\x1bLua\x51\x00\x01\x04\x04\x04\x08\x00", 12));
    // Stock Lua on a 64-bit machine refuses the 32-bit layout by itself.
    if (sizeof(std::size_t) == 8) {
        // Stock Lua compares the header with its own, so the refusal can only be expected where
        // size_t is not 4 bytes.
        State raw;
        EXPECT_EQ(luaL_loadbuffer(raw.L, win32.data(), win32.size(), "=w"), LUA_ERRSYNTAX);
    }

    State s;
    ASSERT_EQ(s.Run(win32), 0) << s.Top();
    EXPECT_EQ(s.Global("result"), "x:y:2:8:2.5");

    std::string back;
    // Going to the narrower layout and back must lose nothing, so the result has to match the
    // compiler's bytes exactly.
    ASSERT_EQ(TranslateChunk(win32.data(), win32.size(), Layout::Native(), back), ChunkError::None);
    EXPECT_EQ(back, native);
}

TEST(LuaChunk, StrippedChunkHasNoDebugInformationAndRuns)
{
    const std::string stripped = WriteChunk(ParseOrFail(Compile(kRichSource)), Layout::Win32(), true);
    const Proto main = ParseOrFail(stripped);
    EXPECT_FALSE(main.source.has_value());
    EXPECT_TRUE(main.lineInfo.empty());
    EXPECT_TRUE(main.locVars.empty());
    ASSERT_FALSE(main.protos.empty());
    // protos[0] is outer and its first child is the returned function, which uses the upvalues a
    // and n. Looking at both levels shows that stripping reaches nested functions.
    EXPECT_TRUE(main.protos[0].lineInfo.empty());
    EXPECT_TRUE(main.protos[0].protos.at(0).upvalues.empty());

    State s;
    ASSERT_EQ(s.Run(stripped), 0) << s.Top();
    EXPECT_EQ(s.Global("result"), "x:y:2:8:2.5");
}

TEST(LuaChunk, EveryTruncationIsRefused)
{
    const std::string win32 = WriteChunk(ParseOrFail(Compile(kRichSource)), Layout::Win32(), false);
    // Each proper prefix, from no bytes to one byte short, must give an error, so a partly read
    // file is never taken for a complete chunk.
    for (std::size_t n = 0; n < win32.size(); ++n) {
        Chunk chunk;
        EXPECT_NE(ParseChunk(win32.data(), n, chunk), ChunkError::None) << "length " << n;
    }
    State s;
    // 40 bytes end inside the first instruction: header 12, source size 4 and "=src\0" 5, line
    // numbers 8, four single bytes and the code count 4 put the code at 37.
    EXPECT_EQ(s.Run(win32.substr(0, 40), "=cut"), kStatusSyntax);
    EXPECT_EQ(s.Top(), "cut: unexpected end in precompiled chunk");
}

namespace {

// A small valid function: r0 = K0; return.
Proto SmallProto()
{
    Proto p;
    p.source = "=small";
    // Registers 0 and 1 are therefore valid, and the row that loads into register 2 is the first
    // one past the stack.
    p.maxStackSize = 2;
    p.constants.push_back(Constant{Constant::Number, false, 7.0, {}});
    p.code = {MakeABx(1, 0, 0), MakeABC(30, 0, 1, 0)};
    return p;
}

// Either the written bytes are patched (with Lua's message) or the proto is changed before
// writing (always "bad code").
struct BadCase {
    const char* name;
    // Exactly one of the two function pointers is set in a row; the other is null and skipped.
    void (*patchBytes)(std::string& bytes);
    void (*changeProto)(Proto& proto);
    // Only the middle of the message; the test adds the chunk name in front and "in precompiled
    // chunk" behind.
    const char* message;
};

// at() throws on a bad offset, so a wrong position fails the test instead of writing outside the
// string.
void SetByte(std::string& b, std::size_t at, char v) { b.at(at) = v; }

} // namespace

TEST(LuaChunk, InconsistentChunksAreRefusedWithLuasStatus)
{
    // Jump operands are stored with 131071 added and count from the next instruction. At position
    // 0, +5 leads to 6, past the two instructions, and -2 leads to -1. Byte 38 is the top byte of
    // the little-endian code count 2: 0x80 makes it negative, while 0x7F makes it 0x7F000002, far
    // more than the data holds.
    const BadCase cases[] = {
        {"signature", [](std::string& b) { SetByte(b, 1, 'X'); }, nullptr, "bad header"},
        {"version 5.2", [](std::string& b) { SetByte(b, 4, 0x52); }, nullptr, "bad header"},
        {"big endian", [](std::string& b) { SetByte(b, 6, 0); }, nullptr, "bad header"},
        {"2-byte size_t", [](std::string& b) { SetByte(b, 8, 2); }, nullptr, "bad header"},
        {"float numbers", [](std::string& b) { SetByte(b, 10, 4); }, nullptr, "bad header"},
        {"integral numbers", [](std::string& b) { SetByte(b, 11, 1); }, nullptr, "bad header"},
        // Header 12, source size 4 + "=small\0" 7, two line ints, four bytes: code count at 35.
        {"negative code count", [](std::string& b) { SetByte(b, 38, '\x80'); }, nullptr, "bad integer"},
        {"huge code count", [](std::string& b) { SetByte(b, 38, 0x7F); }, nullptr, "unexpected end"},
        // Code count 4 + two instructions 8 + constant count 4: constant type at 51.
        {"constant type 2", [](std::string& b) { SetByte(b, 51, 2); }, nullptr, "bad constant"},
        {"no final return", nullptr, [](Proto& p) { p.code.back() = MakeABC(0, 0, 0, 0); }, "bad code"},
        {"empty code", nullptr, [](Proto& p) { p.code.clear(); }, "bad code"},
        {"constant index", nullptr, [](Proto& p) { p.code[0] = MakeABx(1, 0, 1); }, "bad code"},
        {"register past stack", nullptr, [](Proto& p) { p.code[0] = MakeABx(1, 2, 0); }, "bad code"},
        {"unknown opcode", nullptr, [](Proto& p) { p.code[0] = MakeABC(38, 0, 0, 0); }, "bad code"},
        {"jump out of code", nullptr, [](Proto& p) { p.code[0] = MakeABx(22, 0, 131071 + 5); }, "bad code"},
        {"jump before code", nullptr, [](Proto& p) { p.code[0] = MakeABx(22, 0, 131071 - 2); }, "bad code"},
        {"closure index", nullptr, [](Proto& p) { p.code[0] = MakeABx(36, 0, 0); }, "bad code"},
        {"upvalue index", nullptr, [](Proto& p) { p.code[0] = MakeABC(4, 0, 0, 0); }, "bad code"},
        {"global name not text", nullptr, [](Proto& p) { p.code[0] = MakeABx(5, 0, 0); }, "bad code"},
        {"test without jump", nullptr, [](Proto& p) { p.code.insert(p.code.begin(), MakeABC(26, 0, 0, 0)); }, "bad code"},
        {"stack above limit", nullptr, [](Proto& p) { p.maxStackSize = 251; }, "bad code"},
        {"params above stack", nullptr, [](Proto& p) { p.numParams = 3; }, "bad code"},
        {"line info size", nullptr, [](Proto& p) { p.lineInfo = {1}; }, "bad code"},
        {"upvalue names", nullptr, [](Proto& p) { p.upvalues = {"u"}; }, "bad code"},
        {"vararg in fixed function", nullptr, [](Proto& p) { p.code[0] = MakeABC(37, 0, 1, 0); }, "bad code"},
        {"bad nested function", nullptr, [](Proto& p) {
             // The parent stays valid and only the child loses its return, so the check has to go
             // down into nested functions.
             Proto child = SmallProto();
             child.code.pop_back();
             p.protos.push_back(child);
         }, "bad code"},
    };
    // Proves the starting function valid, so each refusal below comes from the one change in its
    // row.
    ASSERT_EQ(CheckProto(SmallProto()), ChunkError::None);
    for (const BadCase& c : cases) {
        Proto proto = SmallProto();
        if (c.changeProto)
            c.changeProto(proto);
        // Written without stripping, because the patch offsets count on the 7-byte source name
        // being there.
        std::string bytes = WriteChunk(proto, Layout::Win32(), false);
        if (c.patchBytes)
            c.patchBytes(bytes);
        const std::string want = std::string("chunk: ") + c.message + " in precompiled chunk";
        State s;
        EXPECT_EQ(s.Run(bytes, "@chunk"), kStatusSyntax) << c.name;
        EXPECT_EQ(s.Top(), want) << c.name;
    }
}

TEST(LuaChunk, DeepNestingIsRefusedWithoutRecursingForever)
{
    Proto p = SmallProto();
    for (int i = 0; i < 300; ++i) {
        Proto outer = SmallProto();
        // Moved rather than copied; copying would duplicate the whole growing tree on each of the
        // 300 rounds. Each level is valid by itself, so depth is the only reason for the refusal.
        outer.protos.push_back(std::move(p));
        p = std::move(outer);
    }
    const std::string bytes = WriteChunk(p, Layout::Win32(), true);
    Chunk chunk;
    EXPECT_EQ(ParseChunk(bytes.data(), bytes.size(), chunk), ChunkError::TooDeep);
}

TEST(LuaChunk, CompileSourceReportsSyntaxErrors)
{
    std::string chunk = "untouched";
    std::string error;
    EXPECT_EQ(CompileSource("x = = 1", 7, "=bad", chunk, &error), kStatusSyntax);
    EXPECT_EQ(error, "bad:1: unexpected symbol near '='");
    // The output string is written only on success, so a caller's earlier chunk survives a syntax
    // error.
    EXPECT_EQ(chunk, "untouched");
}

TEST(LuaDumper, OneSourceDumpsWhatTheCompilerWrites)
{
    const std::string src = "local a = 40\nvalue = a + 2\n";
    for (int strip : {0, 1}) {
        CLuaDumper dumper(strip);
        ASSERT_EQ(dumper.Load(src.data(), src.size(), ""), 0);
        std::string out;
        ASSERT_EQ(dumper.Dump(out), 0);
        // A single source is dumped as its own main function, with no wrapper around it.
        EXPECT_EQ(out, WriteChunk(ParseOrFail(Compile(src, "")), Layout::Win32(), strip != 0)) << strip;
        // Dump uses up what was loaded: the count and the Lua stack are both back at zero, ready
        // for the next Load.
        EXPECT_EQ(dumper.GetChunkCount(), 0);
        EXPECT_EQ(lua_gettop(dumper.GetState()), 0);

        State s;
        ASSERT_EQ(s.Run(out), 0) << s.Top();
        EXPECT_EQ(s.Global("value"), "42");
    }
}

TEST(LuaDumper, TwoSourcesRunInLoadOrder)
{
    const std::string first = "order = (order or '') .. 'a'";
    const std::string second = "order = (order or '') .. 'b'";
    for (int strip : {0, 1}) {
        CLuaDumper dumper(strip);
        ASSERT_EQ(dumper.Load(first.data(), first.size(), "=one"), 0);
        ASSERT_EQ(dumper.Load(second.data(), second.size(), "=two"), 0);
        std::string out;
        ASSERT_EQ(dumper.Dump(out), 0);

        const Proto main = ParseOrFail(out);
        ASSERT_EQ(main.protos.size(), 2u);
        EXPECT_EQ(main.maxStackSize, 1);
        // For each source, closure n goes into register 0 and is called with no arguments and no
        // results, then a return without values ends the list. Bx starts at bit 14, so adding
        // 16384 selects closure 1. Register 0 is reused, which is why a stack size of 1 is enough.
        EXPECT_EQ(main.code, (std::vector<std::uint32_t>{36, 0x80401C, 36 + 16384, 0x80401C, 0x80001E}));
        if (strip == 0) {
            EXPECT_EQ(main.source, "=(brenDumper)");
            EXPECT_EQ(main.protos[1].source, "=two");
        }

        State s;
        ASSERT_EQ(s.Run(out), 0) << s.Top();
        EXPECT_EQ(s.Global("order"), "ab");
    }
}

TEST(LuaDumper, NothingLoadedAnswersFive)
{
    CLuaDumper dumper(1);
    // A preset text shows that a refused Dump leaves the output alone, both before any Load and
    // after Reset has discarded one.
    std::string out = "kept";
    EXPECT_EQ(dumper.Dump(out), 5);
    ASSERT_EQ(dumper.Load("x = 1", 5, ""), 0);
    dumper.Reset();
    EXPECT_EQ(dumper.Dump(out), 5);
    EXPECT_EQ(out, "kept");
}

TEST(LuaDumper, LoadReportsSyntaxErrorsAndRefusedChunks)
{
    CLuaDumper dumper(1);
    EXPECT_EQ(dumper.Load("if then", 7, "=s"), kStatusSyntax);
    // The message is left on top of the dumper's own Lua stack, and the failed source is not
    // counted as a chunk.
    EXPECT_EQ(std::string(lua_tostring(dumper.GetState(), -1)), "s:1: unexpected symbol near 'then'");
    EXPECT_EQ(dumper.GetChunkCount(), 0);
    dumper.Reset();

    const std::string bytes = WriteChunk(SmallProto(), Layout::Win32(), true);
    // Three bytes short cuts into the last 4-byte count of the stripped chunk.
    EXPECT_EQ(dumper.Load(bytes.data(), bytes.size() - 3, "=b"), kStatusSyntax);
    EXPECT_EQ(std::string(lua_tostring(dumper.GetState(), -1)), "b: unexpected end in precompiled chunk");
    dumper.Reset();

    // A compiled chunk of the game's own layout can be loaded again and re-dumped.
    ASSERT_EQ(dumper.Load(bytes.data(), bytes.size(), "=b"), 0);
    std::string out;
    ASSERT_EQ(dumper.Dump(out), 0);
    // Equal only because both sides are stripped and in the 32-bit layout; the name "=b" given to
    // Load leaves no trace.
    EXPECT_EQ(out, bytes);
}
