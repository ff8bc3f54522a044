#pragma once
// Game script tests: a fresh installation folder (log, mount list), script files served from
// memory, the random generator at its seed and an empty chunk cache.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include <lua.hpp>

#include "framework/core/random.h"
#include "framework/io/stream.h"
#include "framework/script/script_chunk.h"
#include "framework/script/script_file.h"
#include "framework/script/script_state.h"
#include "game/script/script_chunk_cache.h"
#include "tests/framework/script/script_test_support.h"
#include "tests/game/app/boot_fixture.h"

namespace scripttest {

inline std::map<std::string, std::string> g_files;
inline int g_opens = 0;

inline bren::StreamRef OpenTestFile(const std::string& name)
{
    ++g_opens;
    auto it = g_files.find(name);
    if (it == g_files.end())
        return bren::StreamRef();
    return bren::StreamRef(new bren::CMemoryStream(it->second.data(), static_cast<DWORD>(it->second.size()),
                                                   bren::STREAM_GENERIC_READ, bren::GROWTH_FIXED));
}

class ScriptTest : public boottest::BootTest {
protected:
    void SetUp() override
    {
        BootTest::SetUp();
        g_files.clear();
        g_opens = 0;
        bren::SetScriptFileOpener(&OpenTestFile);
        bren::SeedRandom(4357);
        thv::CScriptChunkCache::Instance().Clear();
    }
    void TearDown() override
    {
        bren::SetScriptFileOpener(nullptr);
        thv::CScriptChunkCache::Instance().Clear();
        BootTest::TearDown();
    }

    // Runs source text in the state; the Lua status.
    static int Run(bren::CScriptState& state, const std::string& source)
    {
        bren::CScriptChunk chunk;
        chunk.SetSourceText(source);
        return state.Run(chunk);
    }

    // The message of the error that ends a run of the source, a binding's error included
    // ("" when it ends without one).
    static std::string Thrown(bren::CScriptState& state, const std::string& source)
    {
        Run(state, source);
        return state.GetLastError();
    }

    // A global of the state as text ("nil" for nil, "true"/"false" for booleans).
    static std::string Global(bren::CScriptState& state, const char* name)
    {
        lua_State* L = state.GetState();
        lua_getglobal(L, name);
        std::string text;
        switch (lua_type(L, -1)) {
        case LUA_TNIL: text = "nil"; break;
        case LUA_TBOOLEAN: text = lua_toboolean(L, -1) ? "true" : "false"; break;
        case LUA_TNUMBER:
        case LUA_TSTRING: text = lua_tostring(L, -1); break;
        default: text = lua_typename(L, lua_type(L, -1)); break;
        }
        lua_pop(L, 1);
        return text;
    }
};

} // namespace scripttest
