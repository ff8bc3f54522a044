// What a script scene pays per script: a fresh state with the scene's libraries (sys with Lua's
// base, math, string and table, vec3, task) and globals, and one run of a cached chunk; against
// a stock Lua state (luaL_newstate + luaL_openlibs) running the same compiled chunk.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <lua.hpp>

#include "framework/script/script_chunk.h"
#include "game/app/game_data.h"
#include "game/scenes/script_task.h"

namespace {

const char kScript[] = "local t = {} for i = 1, 20 do t[i] = i * i end\n"
                       "local s = 0 for _, v in ipairs(t) do s = s + v end\n"
                       "return s == 2870";

// The chunk compiled once, as the loadfile cache keeps it; copies share its bytecode.
bren::CScriptChunk& CachedChunk()
{
    static bren::CScriptChunk chunk = [] {
        bren::CScriptChunk c;
        c.SetSourceText(kScript);
        lua_State* L = luaL_newstate();
        c.Load(L); // compiles and keeps the bytecode
        lua_close(L);
        return c;
    }();
    return chunk;
}

thv::CScriptTask& Task()
{
    static thv::CScriptTask* task = [] {
        thv::InitInputDevices();
        return new thv::CScriptTask(std::vector<std::string>{});
    }();
    return *task;
}

void BM_ScriptTaskStateAndRun(benchmark::State& st)
{
    thv::CScriptTask& task = Task();
    for (auto _ : st) {
        bren::ref_object<bren::CScriptState> state = task.CreateScriptState();
        bren::CScriptChunk chunk = CachedChunk();
        benchmark::DoNotOptimize(state->Run(chunk));
        benchmark::DoNotOptimize(state->GetResult());
    }
}
BENCHMARK(BM_ScriptTaskStateAndRun);

// The baseline: the same compiled chunk in a stock state.
void BM_StockStateAndRun(benchmark::State& st)
{
    std::string bytecode;
    {
        lua_State* L = luaL_newstate();
        luaL_loadstring(L, kScript);
        lua_dump(L, [](lua_State*, const void* p, size_t n, void* ud) {
            static_cast<std::string*>(ud)->append(static_cast<const char*>(p), n);
            return 0;
        }, &bytecode);
        lua_close(L);
    }
    for (auto _ : st) {
        lua_State* L = luaL_newstate();
        luaL_openlibs(L);
        luaL_loadbuffer(L, bytecode.data(), bytecode.size(), "");
        lua_pcall(L, 0, 1, 0);
        benchmark::DoNotOptimize(lua_toboolean(L, -1));
        lua_close(L);
    }
}
BENCHMARK(BM_StockStateAndRun);

} // namespace

BENCHMARK_MAIN();
