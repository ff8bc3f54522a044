// One performance of the act library's "calllua": a fresh script state with the sys, map and var
// libraries, the runner's globals, "g_map" and the placement, a run of the already compiled
// chunk, and the state's teardown. Against it, the same chunk run in one state that stays open
// (the least a call could cost). Goal: eight performances in one frame within 2 ms CPU.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include "framework/script/script_state.h"
#include "game/script/act_nodes_world.h"
#include "game/script/script_hosts.h"
#include "tests/game/world/characters/harness/char_harness.h"

namespace {

// A script like a sample splash: a few globals read, a little arithmetic, one library call.
const char kScript[] = "local d = math.sqrt(dx * dx + dz * dz)\n"
                       "local x = px + dx * 2 / d\n"
                       "local z = pz + dz * 2 / d\n"
                       "if g_map ~= nil and g_visitor ~= nil then t = sys.getTickCount() + x + z end\n";

struct Stage {
    Stage() : performer(charharness::AddCharacter<charharness::TestCharacter>(scene, D3DXVECTOR3(0, 0, 0)))
    {
        performer->Rig();
        chunk.reset(new bren::CScriptChunk());
        chunk->SetSourceText(kScript);
    }
    charharness::FakeScene scene;
    charharness::TestCharacter* performer;
    bren::ref_object<bren::CScriptChunk> chunk;
};

void CallLuaPerformance(benchmark::State& state)
{
    Stage stage;
    const thv::CActCallLua prototype(kScript, false, stage.chunk);
    for (auto _ : state) {
        thv::CActCallLua node(prototype);
        node.Step(stage.performer, nullptr);
        benchmark::DoNotOptimize(node.script);
    }
}
BENCHMARK(CallLuaPerformance)->Unit(benchmark::kMicrosecond);

void ReusedStateRun(benchmark::State& state)
{
    Stage stage;
    bren::CScriptState lua;
    thv::OpenHostLibraries(lua, thv::ScriptHost::ActionLua);
    stage.performer->SetScriptGlobals(lua);
    thv::SetLightGlobal(lua, "g_map", &stage.scene);
    lua_State* L = lua.GetState();
    for (const char* name : {"px", "py", "pz", "dx", "dy", "dz"}) {
        lua_pushnumber(L, 1.0);
        lua_setfield(L, LUA_GLOBALSINDEX, name);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(lua.Run(*stage.chunk));
}
BENCHMARK(ReusedStateRun)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
