#pragma once
// Compiles Lua sources once to bytecode: one or more sources joined into one main function that
// runs each of them in load order, dumped as a binary chunk.
#include <cstddef>
#include <string>

#include "framework/io/lua_chunk.h"

struct lua_State;

namespace bren {

class CLuaDumper {
public:
    // strip 1 leaves the debug information out. The dump is written in the given layout; the
    // game's own files use the 32-bit one, which LuaChunk::LoadBuffer reads on any machine.
    explicit CLuaDumper(int strip, const LuaChunk::Layout& layout = LuaChunk::Layout::Win32());
    virtual ~CLuaDumper();
    CLuaDumper(const CLuaDumper&) = delete;
    CLuaDumper& operator=(const CLuaDumper&) = delete;

    lua_State* GetState() const { return state_; }
    int GetChunkCount() const { return chunkCount_; }

    void Reset();
    // Compiles source text or loads a binary chunk (either layout). 0 leaves the function on the
    // stack; otherwise Lua's status (3 syntax, 4 memory) with the message on the stack.
    int Load(const char* source, std::size_t size, const char* chunkName);
    // 5 when nothing is loaded (target untouched); otherwise 0, the target holds the chunk and
    // the dumper is reset.
    int Dump(std::string& target);

private:
    lua_State* state_;
    int strip_;
    int chunkCount_ = 0;
    LuaChunk::Layout layout_;
};

} // namespace bren
