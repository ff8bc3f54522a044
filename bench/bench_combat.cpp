// One frame of hit resolution on the character harness: 20 victims take 5 hits each from one
// attacker in the same frame (the scene's whole hit pass: every hit queued on every character,
// every handler resolving its batch, the landed hits run). A quarter of the victims guard, a
// quarter may be frozen or shocked by chance, reaction levels run from flinches to slams. The
// resolution is measured alone too; the baseline is the queueing step alone (the hit volumes'
// geometry that the scene's pass runs before it), in the same process.
#include <benchmark/benchmark.h>

#include <deque>
#include <vector>

#include "tests/game/world/combat/damage/combat_fixture.h"

namespace {

struct Frame {
    combattest::CombatScene scene;
    charharness::TestCharacter* attacker = nullptr;
    std::vector<charharness::TestCharacter*> victims;
    std::deque<thv::CAttackDefinition> definitions;
    std::vector<thv::HitRef> hits;

    Frame()
    {
        thv::SetSeEnabled(false);
        scene.SetMapType(1);
        attacker = Add(D3DXVECTOR3(0, 0, -5), 2);
        const std::uint8_t levels[] = {8, 10, 13, 15, 16, 17, 19, 9};
        for (int i = 0; i < 20; ++i) {
            const D3DXVECTOR3 at(static_cast<float>(i % 5) * 3.0f, 0, static_cast<float>(i / 5) * 3.0f);
            charharness::TestCharacter* v = Add(at, 1);
            thv::CDamageHandler& h = v->GetDamageHandler();
            h.SetBehaviorFlags(thv::kDmgMayFlinch);
            if (i % 4 == 0) {
                h.SetBehaviorFlags(h.GetBehaviorFlags() | thv::kDmgGuardPhysical);
                v->SetDirection(D3DXVECTOR3(0, 0, -1));
            }
            if (i % 4 == 1)
                h.effectMask = 0x4 | 0x8 | 0x1;
            victims.push_back(v);
            for (int n = 0; n < 5; ++n) {
                thv::CAttackDefinition& d = definitions.emplace_back();
                d.timingKind = 0;
                d.timingCount2 = 1000000;
                d.rangeLow = d.rangeHigh = 0.1f;
                d.powerFactor = 1.0f;
                d.reactionKind = levels[(i + n) % 8];
                d.attackKind = thv::kAttackPhysical;
                d.hitFlags = (i % 4 == 1) ? (n % 2 ? 0x4u : 0x8u) : 0u;
                d.SetEffectChance(30.0f);
                d.SetStagger(false, 120);
                d.SetStagger(true, 80);
                d.SetKnockbackSpeed(false, 0.2f);
                d.SetLaunchSpeed(false, 0.3f);
                d.SetKnockbackDecay(false, 0.8f);
                thv::HitRef hit = thv::CreateHit(d, attacker->GetWorldSelf(), 1.0f, attacker->GetNode(),
                                                 bren::TransformNodeRef());
                hit->SetBoxShape(at + D3DXVECTOR3(0, 1, 0), D3DXVECTOR3(1, 1, 1));
                hit->attackValue = 60;
                hit->randomFactor = 1.0f;
                hit->extraFactor = 0.5f;
                hit->damageFactor = 1.0f;
                hit->attackerLevel = 10;
                hits.push_back(hit);
            }
        }
    }
    ~Frame() { thv::SetSeEnabled(true); }

    charharness::TestCharacter* Add(const D3DXVECTOR3& feet, std::int32_t side)
    {
        auto* c = charharness::AddCharacter(scene, feet, side);
        combattest::RigReactionMotions(c->Visual());
        c->Visual().hitCollisions.emplace_back(-2, 0.5f, D3DXVECTOR3(0, 1, 0));
        c->Visual().hitCollisions.emplace_back(-2, 0.3f, D3DXVECTOR3(0, 1.6f, 0));
        c->Rig();
        c->SetVisual(c->GetVisual());
        c->Place(feet, D3DXVECTOR3(0, 0, 1));
        c->GetParamBlock().GetSlot(thv::kStatHp).base = 100000;
        c->GetParamBlock().GetSlot(thv::kStatLevel).current = 10;
        return c;
    }

    // Puts every victim and hit back as they were before the frame.
    void Reset()
    {
        for (thv::HitRef& h : hits)
            h->victims.clear();
        for (charharness::TestCharacter* v : victims) {
            thv::CDamageHandler& h = v->GetDamageHandler();
            h.EndReaction();
            h.SetAbnormalState({});
            h.GetStunGauge() = {};
            h.guardGauge = 0;
            h.ClearHitRecords();
            v->GetParamBlock().GetSlot(thv::kStatHp).current = 100000;
            v->Visual().motions.clear();
            v->Visual().SetAnimationByName("stand", 0);
        }
        attacker->GetDamageHandler().ClearHitRecords();
        scene.GetDamageNumbers().clear();
    }
};

void BM_CombatFrame(benchmark::State& state)
{
    Frame frame;
    for (auto _ : state) {
        state.PauseTiming();
        frame.Reset();
        state.ResumeTiming();
        combattest::RunHitPass(frame.scene, frame.hits);
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_CombatFrame)->Unit(benchmark::kMicrosecond);

// The resolution alone: the hits are queued with the clock stopped.
void BM_CombatResolution(benchmark::State& state)
{
    Frame frame;
    const std::vector<thv::CCharacter*> characters = frame.scene.GetCharacters();
    for (auto _ : state) {
        state.PauseTiming();
        frame.Reset();
        for (const thv::HitRef& hit : frame.hits)
            for (thv::CCharacter* c : characters)
                c->GetDamageHandler().QueueHit(hit);
        state.ResumeTiming();
        for (thv::CCharacter* c : characters)
            c->GetDamageHandler().ProcessHits();
        for (thv::CCharacter* c : characters)
            c->GetDamageHandler().ProcessLandedHits();
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_CombatResolution)->Unit(benchmark::kMicrosecond);

void BM_QueueOnly(benchmark::State& state)
{
    Frame frame;
    const std::vector<thv::CCharacter*> characters = frame.scene.GetCharacters();
    for (auto _ : state) {
        state.PauseTiming();
        frame.Reset();
        state.ResumeTiming();
        int queued = 0;
        for (const thv::HitRef& hit : frame.hits)
            for (thv::CCharacter* c : characters)
                queued += c->GetDamageHandler().QueueHit(hit) ? 1 : 0;
        benchmark::DoNotOptimize(queued);
        state.PauseTiming();
        for (thv::CCharacter* c : characters)
            c->GetDamageHandler().ProcessHits();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_QueueOnly)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
