// One frame of 40 humanoids on a scene over the sample yard's collision scenery (sample/cr/map.cr):
// each steps its motion (the sample hero's behaviour tracks: the run with its steps and footstep
// sounds), its action list and charge, moves with a ground query under the next position and
// takes its landing step; each starts one attack hit per second (staggered over the frames), and
// the frame's live hits go through the hit pass of every character. The baseline, in the same
// process, is the same frame for 40 characters of the character base: the same tracks, frames and
// action lists, but the base answers the movement commands with nothing (so it neither moves nor
// queries the ground) and starts no hits. The goal is at most 1.5 ms of CPU per humanoid frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <vector>

#include "framework/core/random.h"
#include "framework/gfx/d3d8_device.h"
#include "framework/io/archive.h"
#include "game/app/game_data.h"
#include "game/resource/media.h"
#include "game/world/geography/geography_model.h"
#include "game/world/geography/geography_set.h"
#include "game/world/motion/behavior_file.h"
#include "platform/d3d8/d3d8_recording.h"
#include "platform/win32/module.h"
#include "tests/game/world/characters/humanoid_harness.h"
#include "tests/support/test_support.h"
#include "bench/sample_yard.h"

namespace {

using namespace bren;

class YardScene : public thv::CScene {
public:
    std::uint8_t GetMapType() const override { return 1; }
};

struct Yard {
    thvtest::TempDir dir;
    std::vector<std::int32_t> sounds;
    std::unique_ptr<YardScene> scene;
    std::vector<thv::CCharacter*> walkers;
    std::vector<humanoidtest::TestHumanoid*> humanoids;
    std::vector<thv::HitRef> live;
    std::vector<D3DXVECTOR3> starts;
    thv::CAttackHitRecord swing;
    int frame = 0;

    bool Start(bool humanoid)
    {
        if (!benchyard::StartRecordingDevice(dir))
            return false;
        auto* mounts = new CMountList();
        for (const char* name : {"map", "hro"}) {
            ref_object<CArchive> archive(new CArchive());
            if (!archive->Load((thvtest::SampleMedia() / "cr" / (std::string(name) + ".cr")).string()))
                return false;
            mounts->Add(ProviderRef(archive));
        }
        thv::GetMountList() = ref_object<CMountList>(mounts);
        CD3D8::GetInstance().fileSource = ProviderRef(thv::GetMountList());
        thv::RegisterBehaviorCommands();
        thv::InitHumanoidMotionHandlers();
        thv::SetSeRecorder(&sounds);
        GetRandom().Seed(4357);

        scene.reset(new YardScene());
        ref_object<thv::CGeographySet> set(new thv::CGeographySet(scene->GetRoot(), "yard", thv::GEO_ALL));
        benchyard::AddPiece(*set, 1, "yard_floor", thv::GEO_FIXED, {0, 0, 0});
        benchyard::AddPiece(*set, 2, "yard_walls", thv::GEO_FIXED, {0, 0, 0});
        benchyard::AddPiece(*set, 3, "yard_ramp", thv::GEO_STATIC, {2, 0, 2});
        set->Finish();
        scene->SetGeography(set);

        swing.timingKind = 0;
        swing.timingCount2 = 6;
        swing.rangeLow = swing.rangeHigh = 0.5f;
        swing.volumeStart = D3DXVECTOR3(0, 1, 0.5f);
        swing.volumeEnd = D3DXVECTOR3(0, 1, 1.5f);
        swing.powerFactor = 1.0f;
        swing.reactionKind = 8;
        swing.attackKind = thv::kAttackPhysical;
        swing.originNode = thv::kNodeSelf;
        swing.hitAttachNode = thv::kNodeNone;

        for (int i = 0; i < 40; ++i) {
            const D3DXVECTOR3 feet(-9.0f + static_cast<float>(i % 8) * 2.5f, 0, -8.0f + static_cast<float>(i / 8) * 4.0f);
            const std::int32_t side = 1 + i % 2;
            bren::ref_object<charharness::FakeVisual> visual;
            thv::CCharacter* c = nullptr;
            if (humanoid) {
                auto* h = new humanoidtest::TestHumanoid(side);
                visual = h->visual;
                visual->SetMotions(humanoidtest::SampleHeroMotions());
                c = h;
                humanoids.push_back(h);
            } else {
                auto* t = new charharness::TestCharacter(side);
                // The humanoid's centre height, so both probe the ground alike.
                t->SetRadius(thv::kHumanoidCentreHeight);
                visual = t->visual;
                visual->SetMotions(humanoidtest::SampleHeroMotions());
                c = t;
            }
            visual->motionList = "capsule_hero.mta";
            visual->hitCollisions.emplace_back(-2, 0.5f, D3DXVECTOR3(0, 1, 0));
            c->SetVisual(thv::VisualRef(visual));
            thv::CParamSlot& hp = c->GetParamBlock().GetSlot(thv::kStatHp);
            hp.base = 1000000;
            hp.current = 1000000;
            c->GetParamBlock().GetSlot(thv::kStatPhysicalAtk).base = 40;
            c->GetParamBlock().GetSlot(thv::kStatDex).base = 10;
            c->GetDamageHandler().SetBehaviorFlags(thv::kDmgMayFlinch);
            c->Place(feet, D3DXVECTOR3(static_cast<float>(i % 3) - 1.0f, 0, 1));
            scene->AddEntity(ref_object<thv::CActor>(c));
            visual->SetAnimationByName("run", 0);
            walkers.push_back(c);
            starts.push_back(c->GetPosition());
        }
        return true;
    }

    void Stop()
    {
        walkers.clear();
        starts.clear();
        humanoids.clear();
        live.clear();
        scene.reset();
        thv::SetSeRecorder(nullptr);
        thv::GetBehaviorCache().Clear();
        thv::ClearGeographyModelCache();
        CD3D8::GetInstance().fileSource.release();
        CD3D8::GetInstance().Terminate();
        platform::d3d::UninstallRecordingBackend();
        platform::SetInstallRoot("");
    }

    void Frame()
    {
        for (std::size_t i = 0; i < walkers.size(); ++i) {
            thv::CCharacter* c = walkers[i];
            const thv::VisualRef& visual = c->GetVisual();
            // The run loops; every two seconds a walker turns back.
            if (visual->GetFrame() >= 20) {
                if (frame % 60 == 0)
                    c->SetDirection(-c->GetDirection());
                c->Reset();
                visual->SetAnimationByName("run", 0);
            }
            c->Step();
            c->ApplyMove();
            c->UpdateFall();
            if (!humanoids.empty() && static_cast<int>(i) % 30 == frame % 30)
                live.push_back(humanoids[i]->StartHit(swing));
        }
        if (!humanoids.empty()) {
            for (const thv::HitRef& hit : live)
                for (thv::CCharacter* c : walkers)
                    c->GetDamageHandler().QueueHit(hit);
            for (thv::CCharacter* c : walkers)
                c->GetDamageHandler().ProcessHits();
            for (thv::CCharacter* c : walkers)
                c->GetDamageHandler().ProcessLandedHits();
            for (auto it = live.begin(); it != live.end();)
                it = (*it)->Step() ? it + 1 : live.erase(it);
        }
        sounds.clear();
        ++frame;
    }
};

void Run(benchmark::State& state, bool humanoid)
{
    Yard yard;
    if (!yard.Start(humanoid)) {
        state.SkipWithError("the sample yard did not start");
        yard.Stop();
        return;
    }
    for (int i = 0; i < 60; ++i)
        yard.Frame();
    for (auto _ : state)
        yard.Frame();
    state.counters["hits"] = static_cast<double>(yard.live.size());
    int tracked = 0;
    for (thv::CCharacter* c : yard.walkers)
        tracked += c->GetBehaviorTracks().empty() ? 0 : 1;
    state.counters["tracked"] = tracked;
    float travelled = 0.0f;
    for (std::size_t i = 0; i < yard.walkers.size(); ++i) {
        const D3DXVECTOR3 d = yard.walkers[i]->GetPosition() - yard.starts[i];
        travelled += std::sqrt(d.x * d.x + d.z * d.z);
    }
    state.counters["moved"] = travelled / static_cast<float>(yard.walkers.size());
    yard.Stop();
}

void BM_HumanoidFrame(benchmark::State& state) { Run(state, true); }
void BM_CharacterBaseFrame(benchmark::State& state) { Run(state, false); }

BENCHMARK(BM_CharacterBaseFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HumanoidFrame)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
