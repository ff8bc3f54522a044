// What a script binding pays to find its wrapper, and a whole call through the binding guard.
#include <benchmark/benchmark.h>

#include "framework/script/lua_state.h"
#include "framework/script/script_state.h"

namespace {

using bren::CLuaState;

void BM_FromState(benchmark::State& st)
{
    CLuaState lua;
    lua_State* L = lua.GetState();
    for (auto _ : st)
        benchmark::DoNotOptimize(CLuaState::FromState(L));
}
BENCHMARK(BM_FromState);

void BM_FromStateInCoroutine(benchmark::State& st)
{
    CLuaState lua;
    lua_State* thread = lua_newthread(lua.GetState());
    for (auto _ : st)
        benchmark::DoNotOptimize(CLuaState::FromState(thread));
}
BENCHMARK(BM_FromStateInCoroutine);

// A state made elsewhere and adopted: found through the registry.
void BM_FromStateAdopted(benchmark::State& st)
{
    CLuaState lua(luaL_newstate());
    lua_State* L = lua.GetState();
    for (auto _ : st)
        benchmark::DoNotOptimize(CLuaState::FromState(L));
}
BENCHMARK(BM_FromStateAdopted);

void BM_ScriptStateFromState(benchmark::State& st)
{
    bren::CScriptState state;
    lua_State* L = state.GetState();
    for (auto _ : st)
        benchmark::DoNotOptimize(bren::CScriptState::FromState(L));
}
BENCHMARK(BM_ScriptStateFromState);

int g_sink = 0;
int Plain(lua_State*)
{
    ++g_sink;
    return 0;
}
int WithLookup(lua_State* L)
{
    g_sink += CLuaState::FromState(L) != nullptr;
    return 0;
}

enum class Guard { None, AtRunTime, Own };

// Calls F 1000 times from a Lua loop; the per-item time is one call. Bindings registered from
// tables known at compile time get a guard of their own (Own); PushFunction with a pointer gets
// the guard that finds its target at run time.
template <lua_CFunction F>
void RunLoop(benchmark::State& st, Guard guard)
{
    CLuaState lua;
    lua_State* L = lua.GetState();
    if (guard == Guard::Own)
        lua.PushFunction<F>();
    else if (guard == Guard::AtRunTime)
        lua.PushFunction(F);
    else
        lua_pushcfunction(L, F);
    lua_setglobal(L, "f");
    luaL_loadstring(L, "for i = 1, 1000 do f() end");
    int chunk = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : st) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
        lua.Call(0, 0);
    }
    st.SetItemsProcessed(st.iterations() * 1000);
}

void BM_CallRawBinding(benchmark::State& st) { RunLoop<Plain>(st, Guard::None); }
void BM_CallGuardedBinding(benchmark::State& st) { RunLoop<Plain>(st, Guard::Own); }
void BM_CallRunTimeGuardedBinding(benchmark::State& st) { RunLoop<Plain>(st, Guard::AtRunTime); }
void BM_CallGuardedBindingWithFromState(benchmark::State& st) { RunLoop<WithLookup>(st, Guard::Own); }
BENCHMARK(BM_CallRawBinding);
BENCHMARK(BM_CallGuardedBinding);
BENCHMARK(BM_CallRunTimeGuardedBinding);
BENCHMARK(BM_CallGuardedBindingWithFromState);

} // namespace

BENCHMARK_MAIN();
