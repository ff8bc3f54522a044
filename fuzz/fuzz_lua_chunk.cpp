// The binary chunk reader over any bytes. What it accepts must survive a write and re-read
// unchanged in both layouts, and must load in Lua without harm.
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "framework/io/lua_chunk.h"

using namespace bren::LuaChunk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Start from a valid header often, so the fuzzer spends its time past it.
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (!bytes.empty() && bytes[0] != '\x1b' && (bytes[0] & 1))
        bytes = std::string("\x1bLua\x51\x00\x01\x04\x04\x04\x08\x00", 12) + bytes.substr(1);

    Chunk chunk;
    if (ParseChunk(bytes.data(), bytes.size(), chunk) != ChunkError::None)
        return 0;
    for (const Layout& layout : {Layout::Win32(), Layout::Native()}) {
        for (bool strip : {false, true}) {
            const std::string written = WriteChunk(chunk.main, layout, strip);
            Chunk again;
            if (ParseChunk(written.data(), written.size(), again) != ChunkError::None)
                __builtin_trap();
            // Byte comparison: numbers may be NaN.
            if (WriteChunk(again.main, layout, strip) != written)
                __builtin_trap();
        }
    }
    lua_State* L = luaL_newstate();
    if (L) {
        LoadBuffer(L, bytes.data(), bytes.size(), "=fuzz");
        lua_close(L);
    }
    return 0;
}
