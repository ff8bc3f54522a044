// One frame of the scene's hit pass geometry: 64 live hits of mixed shapes (capsules,
// cylinders, growing and stepping swept points, points and boxes) are stepped, then tested
// against the 4 hit volumes of each of 40 characters (the volumes' world centres and radii
// worked out once per character for the pass, a character whose bounding sphere the hit cannot
// reach passed over, and the first intersecting volume taken, as the damage handlers do); and
// the same against 80 characters (the argument), which should cost twice as much. The baseline
// is the same number of plain sphere-against-sphere tests on precomputed centres, in the same
// process.
#include "tests/support/rigged_visual.h"
#include <benchmark/benchmark.h>

#include <cstddef>
#include <random>
#include <vector>

#include "bench/cold_caches.h"
#include "game/world/combat/hit.h"

namespace {

class Character final : public thv::CWorldObject {
public:
    void Step() override {}
};

D3DXMATRIX Identity()
{
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

struct Frame {
    std::vector<Character*> characters;
    std::vector<thv::CAttackDefinition> definitions;
    std::vector<thv::HitRef> hits;
    std::vector<bren::TransformNodeRef> nodes;

    explicit Frame(int count)
    {
        std::mt19937 random(99);
        std::uniform_real_distribution<float> place(-20.0f, 20.0f), turn(-1.0f, 1.0f);
        for (int i = 0; i < count; ++i) {
            auto* c = new Character();
            c->SetRadius(0.6f);
            c->Place(D3DXVECTOR3(place(random), 0, place(random)), D3DXVECTOR3(turn(random), 0, 1));
            thvtest::RiggedVisual& v = thvtest::Rig(*c);
            for (int n = 0; n < 3; ++n) {
                bren::TransformNodeRef node = bren::CreateTransformNode("bone", Identity());
                node->SetPosition(0.3f * float(n) - 0.3f, 0.8f + 0.4f * float(n), 0.1f);
                c->GetNode()->AddChild(node);
                v.nodes.push_back(node);
            }
            v.hitCollisions.emplace_back(-2, 0.5f, D3DXVECTOR3(0, 0.6f, 0));
            for (int n = 0; n < 3; ++n)
                v.hitCollisions.emplace_back(n, 0.3f, D3DXVECTOR3(0, 0, 0));
            characters.push_back(c);
        }
        definitions.resize(64);
        for (int i = 0; i < 64; ++i) {
            thv::CAttackDefinition& d = definitions[static_cast<std::size_t>(i)];
            d.timingKind = static_cast<std::uint8_t>(i % 3);
            d.timingCount1 = 1000000;
            d.SetRehitDelay(10);
            d.timingCount2 = 1000000;
            d.rangeLow = 0.4f;
            d.rangeHigh = 1.2f;
            d.volumeStart = D3DXVECTOR3(0, 0.8f, 0);
            d.volumeEnd = D3DXVECTOR3(0, 0.9f, 1.6f);
            d.volumeShape = static_cast<std::uint8_t>(i % 5); // 4: a point
            d.hitAttachNode = 1;
        }
        for (int i = 0; i < 64; ++i) {
            Character* attacker = characters[static_cast<std::size_t>(i) % characters.size()];
            const thv::CAttackDefinition& d = definitions[static_cast<std::size_t>(i)];
            thv::HitRef hit = thv::CreateHit(d, attacker->GetWorldSelf(), 1.0f, attacker->GetNode(),
                                             bren::TransformNodeRef());
            if (i % 8 == 7)
                hit->SetBoxShape(attacker->GetNextFeet(), D3DXVECTOR3(4, 2, 4));
            hits.push_back(hit);
        }
    }

    ~Frame()
    {
        hits.clear();
        for (Character* c : characters)
            delete c;
    }

    int Run()
    {
        int struck = 0;
        for (thv::HitRef& hit : hits)
            hit->Step();
        // As the damage handler in the scene's pass: the places once, at the first offered hit.
        places.resize(characters.size());
        for (std::size_t c = 0; c < characters.size(); ++c) {
            places[c].Clear();
            for (const thv::CHitCollisionSphere& volume : characters[c]->GetVisual()->GetHitCollisions())
                places[c].Add(volume.GetWorldPosition(*characters[c]), volume.GetRadius(characters[c]));
        }
        for (thv::HitRef& hit : hits) {
            // As the damage handler's queue test: the hit's radius read once, one call for all of
            // a target's volumes, and the first that intersects taken.
            thv::CHitVolume& shape = *hit->shape;
            const float hitRadius = hit->GetRadius();
            for (const thv::CPlacedHitVolumes& target : places)
                if (shape.FirstTouched(target, hitRadius) >= 0)
                    ++struck;
        }
        return struck;
    }

    std::vector<thv::CPlacedHitVolumes> places;
};

void BM_HitPassFrame(benchmark::State& state)
{
    Frame frame(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(frame.Run());
    state.SetItemsProcessed(state.iterations() * 64 * 4 * state.range(0));
}
BENCHMARK(BM_HitPassFrame)->Arg(40)->Arg(80)->Unit(benchmark::kMicrosecond);

// The same, each frame starting from cold caches (bench/cold_caches.h).
void BM_HitPassFrameCold(benchmark::State& state)
{
    Frame frame(int(state.range(0)));
    benchsupport::ColdCaches caches;
    for (auto _ : state)
        state.SetIterationTime(caches.Frame([&] { benchmark::DoNotOptimize(frame.Run()); }));
}
BENCHMARK(BM_HitPassFrameCold)->Arg(40)->Arg(80)->UseManualTime()->Iterations(1000)->Unit(benchmark::kMicrosecond);

void BM_PlainSphereTests(benchmark::State& state)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> place(-20.0f, 20.0f);
    std::vector<D3DXVECTOR3> targets(std::size_t(4 * state.range(0))), hits(64);
    for (auto& t : targets)
        t = D3DXVECTOR3(place(random), 1, place(random));
    for (auto& h : hits)
        h = D3DXVECTOR3(place(random), 1, place(random));
    for (auto _ : state) {
        int struck = 0;
        for (const D3DXVECTOR3& h : hits) {
            for (const D3DXVECTOR3& t : targets) {
                const D3DXVECTOR3 d = t - h;
                const volatile float reach = 0.5f + 0.8f;
                if (d.x * d.x + d.y * d.y + d.z * d.z < reach * reach)
                    ++struck;
            }
        }
        benchmark::DoNotOptimize(struck);
    }
    state.SetItemsProcessed(state.iterations() * 64 * 4 * state.range(0));
}
BENCHMARK(BM_PlainSphereTests)->Arg(40)->Arg(80)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
