/*
 * Keeps compiled Lua functions on the stack of a private Lua state and turns them into one binary
 * chunk. Load pushes and counts the functions; Dump finds them again, has Lua dump them, parses
 * those bytes back into prototypes and writes the result in the chosen layout. Several functions
 * are placed under a small hand-built main that calls them in turn. Dump ends by resetting, so the
 * next batch starts from an empty stack.
 */
#include "framework/io/bytecode_combiner.h"

#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace bren {
namespace {

constexpr int kNothingToDump = 5;
constexpr std::uint32_t kOpCall = 28;
constexpr std::uint32_t kOpReturn = 30;
constexpr std::uint32_t kOpClosure = 36;

int AppendWriter(lua_State*, const void* p, std::size_t size, void* ud)
{
    static_cast<std::string*>(ud)->append(static_cast<const char*>(p), size);
    return 0;
}

// The prototype of the Lua function at the given stack index, read back from Lua's own dump.
bool ProtoAt(lua_State* L, int index, LuaChunk::Proto& proto)
{
    // lua_dump works on the function at the top of the stack, so a copy is pushed and popped
    // again, which keeps the indices gathered by Dump valid.
    std::string bytes;
    lua_pushvalue(L, index);
    const int status = lua_dump(L, AppendWriter, &bytes);
    lua_pop(L, 1);
    LuaChunk::Chunk chunk;
    if (status != 0 || LuaChunk::ParseChunk(bytes.data(), bytes.size(), chunk) != LuaChunk::ChunkError::None)
        return false;
    proto = std::move(chunk.main);
    return true;
}

} // namespace

CLuaDumper::CLuaDumper(int strip, const LuaChunk::Layout& layout)
    : state_(luaL_newstate()), strip_(strip), layout_(layout)
{
}

CLuaDumper::~CLuaDumper()
{
    if (state_)
        lua_close(state_);
}

void CLuaDumper::Reset()
{
    if (state_)
        lua_settop(state_, 0);
    chunkCount_ = 0;
}

int CLuaDumper::Load(const char* source, std::size_t size, const char* chunkName)
{
    if (!state_)
        return LuaChunk::kStatusMemory;
    const int status = LuaChunk::LoadBuffer(state_, source, size, chunkName);
    if (status == 0)
        ++chunkCount_;
    return status;
}

int CLuaDumper::Dump(std::string& target)
{
    if (chunkCount_ == 0 || !state_)
        return kNothingToDump;

    // The loaded functions, first loaded lowest; messages of failed loads between them are
    // passed over.
    std::vector<int> indices;
    // The search runs from the top down and stops once chunkCount_ functions are found; inserting
    // at the front turns that back into load order.
    for (int i = lua_gettop(state_); i > 0 && static_cast<int>(indices.size()) < chunkCount_; --i)
        if (lua_isfunction(state_, i))
            indices.insert(indices.begin(), i);

    LuaChunk::Proto main;
    bool ok = !indices.empty();
    if (indices.size() == 1) {
        ok = ProtoAt(state_, indices[0], main);
    }
    else if (ok) {
        const std::uint32_t n = static_cast<std::uint32_t>(indices.size());
        main.source = "=(brenDumper)";
        // One register is enough: each closure is built in register 0 and called there without
        // arguments or results. Two sources give CLOSURE 0, CALL, CLOSURE 1, CALL, RETURN.
        main.maxStackSize = 1;
        main.protos.resize(n);
        for (std::uint32_t i = 0; i < n && ok; ++i) {
            ok = ProtoAt(state_, indices[i], main.protos[i]);
            // A source equal to the enclosing one is stored as the null string.
            if (ok && main.protos[i].source == main.source)
                main.protos[i].source.reset();
            main.code.push_back(LuaChunk::MakeABx(kOpClosure, 0, i));
            main.code.push_back(LuaChunk::MakeABC(kOpCall, 0, 1, 1));
        }
        main.code.push_back(LuaChunk::MakeABC(kOpReturn, 0, 1, 0));
    }
    if (ok)
        target = LuaChunk::WriteChunk(main, layout_, strip_ != 0);
    Reset();
    return 0;
}

} // namespace bren
