// One frame of 200 script entities: each steps its (idle) scripts and offers its trigger to the
// one visiting character (kinds 2 to 11 in turn, the visitor standing among them), and updates
// its camera-fade record for the one view. Figures are CPU per frame; the baseline is the same
// frame without the visitor and the fade, so the ratio shows what triggers and fades add.
#include <benchmark/benchmark.h>

#include <vector>

#include "framework/app/input_device.h"
#include "game/world/characters/character.h"
#include "game/world/map/camera_fade.h"
#include "game/world/map/scene.h"
#include "game/world/map/script_entity.h"
#include "tests/support/rigged_visual.h"

namespace {

// A visitor that answers offers as the player character does.
class Visitor final : public thv::CCharacter {
public:
    Visitor() : CCharacter(1) {}
    void Step() override {}
    void StepMotion() override {}
    bool HasAttackEffects() override { return false; }
    bool HasAttackHits() override { return false; }
    bool HasAttackSounds() override { return false; }
    bool HasAttackVoices() override { return false; }
    bool Visit(const D3DXVECTOR3&, thv::CVisitTarget& target) override { return target.Check(*this); }
};

struct View final : thv::CFadeView {
    D3DXVECTOR3 GetEye() const override { return D3DXVECTOR3(0, 4, -20); }
    D3DXVECTOR3 GetViewDirection() const override { return D3DXVECTOR3(0, 0, 1); }
    D3DXVECTOR3 GetTarget() const override { return D3DXVECTOR3(0, 1, 0); }
    bool TestSphere(const D3DXVECTOR3&, float) const override { return true; }
    std::uint8_t GetViewMode() const override { return 1; }
    float GetFadeScale() const override { return 1.0f; }
};

struct World {
    thv::CScene scene;
    std::vector<thv::ScriptEntityRef> entities;
    std::vector<thv::CCameraFade> fades;
    View view;

    explicit World(bool visitor)
    {
        thv::BuildFadeTable();
        scene.SetEffectManager(nullptr);
        if (visitor) {
            auto* v = new Visitor();
            v->SetVisual(thv::VisualRef(new thvtest::RiggedVisual()));
            v->Place(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1));
            scene.AddEntity(bren::ref_object<thv::CActor>(v));
        }
        for (int i = 0; i < 200; ++i) {
            thv::EntityDefRef def(new thv::CEntityDef());
            def->name = "prop";
            def->triggerKind = visitor ? 2 + i % 10 : 0;
            def->script.SetText("return true");
            const D3DXVECTOR3 at(float(i % 20) - 10.0f, 0, float(i / 20) - 5.0f);
            thv::ScriptEntityRef e(
                new thv::CScriptEntity(i, def, "bench.etml", at, D3DXVECTOR3(0, 0, 1), D3DXVECTOR3(1, 1, 1)));
            e->EnterScene(scene);
            entities.push_back(e);
        }
        fades.resize(visitor ? entities.size() : 0);
    }
    void Frame()
    {
        for (const thv::ScriptEntityRef& e : entities)
            e->Update();
        for (std::size_t i = 0; i < fades.size(); ++i)
            fades[i].Update(*entities[i], view);
    }
};

void BM_200EntitiesIdle(benchmark::State& state)
{
    World world(false);
    for (auto _ : state)
        world.Frame();
}
BENCHMARK(BM_200EntitiesIdle);

void BM_200EntitiesWithTriggersFadesAndAVisitor(benchmark::State& state)
{
    World world(true);
    for (auto _ : state)
        world.Frame();
}
BENCHMARK(BM_200EntitiesWithTriggersFadesAndAVisitor);

} // namespace

BENCHMARK_MAIN();
