#pragma once
// Lua 5.1 binary chunks as data: a bounded reader into a prototype tree, a writer in a chosen
// layout, and the loader that lets chunks made by a 32-bit build run on this machine.
//
// The game's data carries chunks dumped by a 32-bit little-endian Lua 5.1 (4-byte int and
// size_t, 4-byte instructions, 8-byte numbers). The stock library on this machine only loads
// its own layout, so every binary chunk goes through ParseChunk (which refuses malformed input
// before Lua sees it) and is rewritten in the native layout first.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct lua_State;

namespace bren {
namespace LuaChunk {

// Lua's load statuses, as lua_load answers them.
constexpr int kStatusOk = 0;
constexpr int kStatusSyntax = 3; // LUA_ERRSYNTAX: also every malformed binary chunk
constexpr int kStatusMemory = 4; // LUA_ERRMEM

// The header fields that vary between builds. Only little-endian chunks with 4-byte int,
// 4-byte instructions and 8-byte floating-point numbers are accepted; size_t may be 4 or 8.
struct Layout {
    std::uint8_t sizeInt = 4;
    std::uint8_t sizeSizeT = 4;
    std::uint8_t sizeInstruction = 4;
    std::uint8_t sizeNumber = 8;

    static Layout Win32() { return Layout{4, 4, 4, 8}; }
    static Layout Native() { return Layout{4, static_cast<std::uint8_t>(sizeof(std::size_t)), 4, 8}; }
    bool operator==(const Layout&) const = default;
};

struct Constant {
    enum Type : std::uint8_t { Nil = 0, Boolean = 1, Number = 3, String = 4 };
    Type type = Nil;
    bool boolean = false;
    double number = 0.0;
    std::string string; // bytes without the terminating zero
    bool operator==(const Constant&) const = default;
};

struct LocalVar {
    std::string name;
    std::int32_t startPc = 0;
    std::int32_t endPc = 0;
    bool operator==(const LocalVar&) const = default;
};

// One function prototype, as the dump stores it. A source of nullopt is written as the
// null string: the loader then takes the enclosing function's source (or "=?" for the main one).
struct Proto {
    std::optional<std::string> source;
    std::int32_t lineDefined = 0;
    std::int32_t lastLineDefined = 0;
    std::uint8_t nups = 0;
    std::uint8_t numParams = 0;
    std::uint8_t isVararg = 0;
    std::uint8_t maxStackSize = 0;
    std::vector<std::uint32_t> code;
    std::vector<Constant> constants;
    std::vector<Proto> protos;
    // Debug information; all three are empty in a stripped chunk.
    std::vector<std::int32_t> lineInfo;
    std::vector<LocalVar> locVars;
    std::vector<std::string> upvalues;
    bool operator==(const Proto&) const = default;
};

struct Chunk {
    Layout layout;
    Proto main;
};

// Why a chunk was refused. Texts (ErrorText) follow Lua's own words for the same faults.
enum class ChunkError {
    None,
    BadHeader,    // not "\x1bLua", not 5.1, or a layout we cannot read
    Truncated,    // a count or string runs past the end
    BadInteger,   // a negative count
    BadConstant,  // an unknown constant type
    BadCode,      // instructions or sizes that do not fit together
    TooDeep,      // nested prototypes beyond the parser's own limit
};
const char* ErrorText(ChunkError error);

// True when the bytes start as a binary chunk does (the escape byte that opens "\x1bLua"); Lua
// itself takes such input as binary, so it is checked as a chunk, never compiled as text.
bool IsBinaryChunk(const void* data, std::size_t size);

// Reads a whole chunk (bytes after the main function are ignored, as Lua ignores them). Never
// trusts a count: every size is checked against the bytes left
// before anything is allocated, and the prototypes are checked for consistency (operand ranges,
// jump targets, constant and prototype indices, the final RETURN).
ChunkError ParseChunk(const void* data, std::size_t size, Chunk& out);

// Checks one prototype tree for the consistency that ParseChunk requires.
ChunkError CheckProto(const Proto& proto);

// Writes a chunk in the given layout. With strip the debug information and every source name
// are left out, as a stripped dump does.
std::string WriteChunk(const Proto& main, const Layout& layout, bool strip);

// Rewrites a binary chunk in another layout (32-bit to native, or back). On failure out is
// untouched and the error tells why.
ChunkError TranslateChunk(const void* data, std::size_t size, const Layout& target, std::string& out);

// Compiles source text (luaL_loadbuffer, then lua_dump) into a native chunk with debug
// information. Returns Lua's status; on failure the error message goes to error (when given).
int CompileSource(const char* source, std::size_t size, const char* chunkName, std::string& chunk,
                  std::string* error = nullptr);

// lua_load for source text or a binary chunk of any accepted layout. A binary chunk is parsed,
// checked and rewritten natively before Lua sees it; a refused one answers kStatusSyntax with
// "<name>: <why> in precompiled chunk" on the stack, as Lua itself reports such chunks.
// Otherwise it behaves as luaL_loadbuffer.
int LoadBuffer(lua_State* state, const char* data, std::size_t size, const char* chunkName);

// Instruction fields of the 5.1 encoding (6-bit opcode, A 8, C 9, B 9, Bx 18 bits).
constexpr std::uint32_t GetOpcode(std::uint32_t i) { return i & 0x3Fu; }
constexpr std::uint32_t GetA(std::uint32_t i) { return (i >> 6) & 0xFFu; }
constexpr std::uint32_t GetC(std::uint32_t i) { return (i >> 14) & 0x1FFu; }
constexpr std::uint32_t GetB(std::uint32_t i) { return (i >> 23) & 0x1FFu; }
constexpr std::uint32_t GetBx(std::uint32_t i) { return i >> 14; }
constexpr std::int32_t GetSBx(std::uint32_t i) { return static_cast<std::int32_t>(i >> 14) - 131071; }
constexpr std::uint32_t MakeABC(std::uint32_t op, std::uint32_t a, std::uint32_t b, std::uint32_t c)
{
    return op | (a << 6) | (b << 23) | (c << 14);
}
constexpr std::uint32_t MakeABx(std::uint32_t op, std::uint32_t a, std::uint32_t bx)
{
    return op | (a << 6) | (bx << 14);
}

} // namespace LuaChunk
} // namespace bren
