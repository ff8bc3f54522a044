// Building 2,000 action elements whose set-up scripts call the act library: each script in a
// fresh state that opens only "act" (what a definition node does), against the same scripts run
// one after another in one reused state. The counter "per_action" is the cost of one element.
#include <benchmark/benchmark.h>

#include <lua.hpp>
#include <string>
#include <vector>

#include "framework/script/script_state.h"
#include "game/script/act_library.h"
#include "game/world/action/acml.h"
#include "game/world/action/act_node.h"

namespace {

constexpr int kElements = 2000;

// Scripts like the sample's: an effect, a hit, two sounds, a position and a trigger.
const std::vector<thv::CActionDef>& Definitions()
{
    static const std::vector<thv::CActionDef> definitions = [] {
        std::vector<thv::CActionDef> list(kElements);
        for (int i = 0; i < kElements; ++i) {
            const std::string n = std::to_string(i);
            list[i].id = 5000 + i;
            list[i].script.SetSourceText("act.effect(" + std::to_string(100 + i % 16) + ", 1.2, 10, false, 30)\n"
                                         "act.hit(\"actFlare\")\n"
                                         "act.se(8)\n"
                                         "act.se(\"flare\")\n"
                                         "act.setpos(\"p" + n + "\", -2, 0, 1, " + n + ")\n"
                                         "act.trigger(\"B\", \"again" + n + "\", 20)\n");
        }
        return list;
    }();
    return definitions;
}

void SetCounters(benchmark::State& state)
{
    state.counters["per_action"] =
        benchmark::Counter(kElements, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void FreshStatePerAction(benchmark::State& state)
{
    const std::vector<thv::CActionDef>& definitions = Definitions();
    std::size_t nodes = 0;
    for (auto _ : state) {
        for (const thv::CActionDef& definition : definitions) {
            thv::CActNode node(definition);
            nodes += node.GetSequence().size();
        }
    }
    benchmark::DoNotOptimize(nodes);
    SetCounters(state);
}
BENCHMARK(FreshStatePerAction)->Unit(benchmark::kMillisecond);

void OneReusedState(benchmark::State& state)
{
    const std::vector<thv::CActionDef>& definitions = Definitions();
    std::size_t nodes = 0;
    for (auto _ : state) {
        bren::CScriptState shared;
        thv::OpenActLibrary(shared);
        for (const thv::CActionDef& definition : definitions) {
            thv::CActNode node(definition, false);
            shared.PushLightUserData(&node);
            lua_setfield(shared.GetState(), LUA_GLOBALSINDEX, "g_act");
            bren::CScriptChunk script = definition.script;
            shared.Run(script);
            nodes += node.GetSequence().size();
        }
    }
    benchmark::DoNotOptimize(nodes);
    SetCounters(state);
}
BENCHMARK(OneReusedState)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
