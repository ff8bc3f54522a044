// One frame of thinking: each character chooses a scheme of a definition with three groups of
// four schemes (typed conditions over the scene's characters, chase rules as commands) on a
// battle map with route points (the sample yard's, as a map gives them), so every evaluation
// also asks the route search whether a candidate is reachable. The argument is the world's size:
// 40 characters, half of each side, all alert, in a ring about the middle of one walled yard
// with 300 route points; 80 are twice that world (a second yard joined through the gateway,
// with its own 300 route points and the same ring of 40), not twice the crowd on one ground, so
// 80 should cost about twice 40.
// Baseline in the same process: one plain walk per character over the scene's characters
// collecting candidate references (the least a think has to do).
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/world/ai/ai_brain.h"
#include "game/world/ai/ai_character.h"
#include "game/world/ai/aiml.h"
#include "game/world/map/scene.h"
#include "bench/bench_main.h"
#include "bench/cold_caches.h"
#include "bench/yard_map.h"
#include "tests/game/world/characters/harness/char_harness.h"

namespace {

class BattleScene : public charharness::FakeScene {
public:
    std::uint8_t GetMapType() const override { return 1; }
};

class Brain : public thv::CAiBrain {
public:
    using CAiBrain::CAiBrain;
    bool IsAlert() override { return !IsCalm(); }
    void ClearScheme(std::int32_t) override
    {
        Queue().clear();
        SetCurrentTarget(thv::AiTargetRef());
    }
};

std::string Definition()
{
    const char* const firsts[] = {"<if type='distance' op='less' target='enemy' param='4'/>",
                                  "<if type='distance' op='worst' target='enemy'/>",
                                  "<if type='status' op='less|rate' target='partner' param='hp,40'/>",
                                  "<if type='distance' op='top' target='enemy|small'/>"};
    const char* const seconds[] = {"<if type='relation' op='on'/>", "<if type='status' op='greater' param='hp,1'/>",
                                   "<if type='rate' op='and' param='50'/>", "<if type='invinsible' op='off'/>"};
    std::string text = "<?xml version='1.0'?><aiml>";
    for (int g = 0; g < 3; ++g)
        for (int s = 0; s < 4; ++s)
            text += "<scheme index='" + std::to_string(g) + "' rate='" + std::to_string(s + 1) + "'>" +
                    firsts[(g + s) % 4] + seconds[s] + "<do type='chase' param='" + std::to_string(s + 1) +
                    ",los'/></scheme>";
    return text + "</aiml>";
}

struct World {
    BattleScene scene;
    thv::AimlRef definition{new thv::CAiml()};
    std::vector<thv::CCharacter*> thinkers;

    explicit World(int count)
    {
        if (count % kPerYard != 0 || count / kPerYard < 1 || count / kPerYard > 2)
            throw std::invalid_argument("40 or 80 characters: one yard or two");
        const std::string name = "bench" + std::to_string(count / kPerYard) + ".mpml";
        if (!scene.SetMap(thv::MapRef(new thv::CMap(name))))
            throw std::runtime_error("the bench map did not attach (see the log)");
        thv::RouteList across;
        scene.FindRouteBetween(D3DXVECTOR3(0, 0.5f, 0), 0, D3DXVECTOR3(0, 0.5f, 25), 0, across);
        if (count > kPerYard && across.empty())
            throw std::runtime_error("no route leads from one yard to the other");
        definition->Load(Definition());
        definition->SetupMoveMotions();
        for (int i = 0; i < count; ++i) {
            // The second yard's ring is the first one's turned half round with its yard.
            const int k = i % kPerYard;
            const float a = static_cast<float>(k) * 0.61f;
            const float r = 2.0f + static_cast<float>(k % 7);
            const D3DXVECTOR3 at = i < kPerYard ? D3DXVECTOR3(std::sin(a) * r, 0, std::cos(a) * r)
                                                : D3DXVECTOR3(-std::sin(a) * r, 0, 25.0f - std::cos(a) * r);
            auto* c = charharness::AddCharacter(scene, at, i % 2 == 0 ? -2 : 1);
            c->SetRadius(0.5f);
            c->GetParamBlock().GetSlot(2).base = 100;
            c->SetHp(20 + (i * 13) % 80);
            auto* brain = new Brain(c);
            c->SetBrain(thv::BrainRef(brain));
            brain->SetCalm(false);
            thinkers.push_back(c);
        }
    }

    static constexpr int kPerYard = 40;
};

// The yard's mount and the worlds on it, ended before main returns (the worlds first).
struct Worlds {
    thvtest::TempDir dir;
    thvtest::MemoryProvider* memory = new thvtest::MemoryProvider();
    std::map<int, std::unique_ptr<World>> worlds;
    Worlds()
    {
        benchsupport::MountYard(dir, memory);
        for (int yards = 1; yards <= 2; ++yards)
            memory->files["bench" + std::to_string(yards) + ".mpml"] =
                benchsupport::YardMapText(300, "<type type=\"battle\"/>", yards);
    }
    ~Worlds() { worlds.clear(); }
};

World& TheWorld(int count)
{
    std::unique_ptr<World>& world = benchsupport::RunFixture<Worlds>::Get().worlds[count];
    if (!world)
        world = std::make_unique<World>(count);
    return *world;
}

// One frame of thinking: the schemes adopted.
std::int64_t ThinkFrame(World& w)
{
    std::int64_t adopted = 0;
    for (thv::CCharacter* c : w.thinkers) {
        thv::CAiBrain& brain = c->GetBrain();
        brain.ClearScheme(1);
        adopted += w.definition->Think(brain) ? 1 : 0;
    }
    return adopted;
}

void BM_Thinks(benchmark::State& state)
{
    World& w = TheWorld(int(state.range(0)));
    std::int64_t adopted = 0;
    for (auto _ : state)
        adopted += ThinkFrame(w);
    benchmark::DoNotOptimize(adopted);
    state.counters["adopted/frame"] =
        benchmark::Counter(static_cast<double>(adopted) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_Thinks)->Arg(40)->Arg(80)->Unit(benchmark::kMicrosecond);

// The same, each frame starting from cold caches (bench/cold_caches.h).
void BM_ThinksCold(benchmark::State& state)
{
    World& w = TheWorld(int(state.range(0)));
    benchsupport::ColdCaches caches;
    std::int64_t adopted = 0;
    for (auto _ : state)
        state.SetIterationTime(caches.Frame([&] { adopted += ThinkFrame(w); }));
    benchmark::DoNotOptimize(adopted);
}
BENCHMARK(BM_ThinksCold)->Arg(40)->Arg(80)->UseManualTime()->Iterations(1000)->Unit(benchmark::kMicrosecond);

void BM_CandidateWalks(benchmark::State& state)
{
    World& w = TheWorld(int(state.range(0)));
    std::size_t total = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < w.thinkers.size(); ++i) {
            thv::CandidateList candidates;
            for (thv::CCharacter* c : w.scene.GetCharacters())
                candidates.push_back(c->GetCharacterSelf());
            total += candidates.size();
        }
    }
    benchmark::DoNotOptimize(total);
}
BENCHMARK(BM_CandidateWalks)->Arg(40)->Arg(80)->Unit(benchmark::kMicrosecond);

} // namespace

THV_BENCHMARK_MAIN(benchsupport::RunFixture<Worlds>::Stop);
