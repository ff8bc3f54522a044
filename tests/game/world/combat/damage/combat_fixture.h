#pragma once
// Combat on the character harness: a victim and an attacker in a fake scene, hits made from
// definitions the test fills, the small hit pass (every live hit queued on every character,
// then every handler resolves, then every handler runs its landed hits) and a sound recorder.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "framework/core/random.h"
#include "game/app/game_data.h"
#include "game/data/attack_tables.h"
#include "game/world/combat/damage_handler.h"
#include "game/world/combat/hit.h"
#include "tests/game/world/characters/harness/char_harness.h"
#include "tests/game/world/world_fixture.h"
#include "tests/support/se_recorder.h"

namespace combattest {

// The harness scene with a map type and the damage numbers it was asked to show.
class CombatScene : public charharness::FakeScene {
public:
    struct DamageNumber {
        std::int32_t amount;
        D3DXVECTOR3 point;
        std::int32_t side;
    };
    std::uint8_t GetMapType() const override { return mapType; }
    void SetMapType(std::uint8_t type) { mapType = type; }
    void ShowDamageNumber(std::int32_t amount, const D3DXVECTOR3& point, std::int32_t side) override
    {
        damageNumbers.push_back({amount, point, side});
    }
    std::vector<DamageNumber>& GetDamageNumbers() { return damageNumbers; }

    std::uint8_t mapType = 1;
    std::vector<DamageNumber> damageNumbers;
};

inline std::vector<std::int32_t>& Sounds()
{
    static std::vector<std::int32_t> sounds;
    return sounds;
}

// The scene's hit pass for tests: QueueHit of every live hit on every character, then
// ProcessHits on every handler, then ProcessLandedHits.
inline void RunHitPass(thv::CScene& scene, const std::vector<thv::HitRef>& hits)
{
    const std::vector<thv::CCharacter*> characters = scene.GetCharacters();
    for (const thv::HitRef& hit : hits)
        for (thv::CCharacter* c : characters)
            c->GetDamageHandler().QueueHit(hit);
    for (thv::CCharacter* c : characters)
        c->GetDamageHandler().ProcessHits();
    for (thv::CCharacter* c : characters)
        c->GetDamageHandler().ProcessLandedHits();
}

// The motions every reaction may start, with frame counts for the two down timelines.
inline void RigReactionMotions(charharness::FakeVisual& v, std::int32_t lyingFrames = 20, std::int32_t launchFrames = 12)
{
    std::vector<std::string> names = {"stand", "guard", "land2", "jump", "dwnR_0a", "dwnR_0b", "dwnF_0", "dwnF_1",
                                      "dwnBl_0", "dwnBl_1", "dwnBl_2", "dwnBl_3", "dwnBx_0", "dwnBx_2", "dwnBz_0",
                                      "dwnBz_2", "dwnSl_0", "faint", "rcv"};
    for (const char* l : {"C", "S", "B"})
        for (const char* d : {"0", "1", "2"})
            names.push_back(std::string("dmg") + l + d);
    v.SetMotions(names);
    auto frames = [&v](const char* name, std::int32_t n) {
        bren::CAnimationEntry& e = v.list.entries[v.list.numbersByName.at(name)];
        e.frames.reset(new bren::AnimationFrame[static_cast<std::size_t>(n)](), true, static_cast<std::uint32_t>(n),
                       true);
    };
    frames("dwnF_0", lyingFrames);
    frames("dwnF_1", lyingFrames);
    frames("dwnBl_0", launchFrames);
    frames("dwnBl_1", launchFrames);
}

// A character whose attacks make plain scene hits (the harness character makes none); it notes
// the skill names of the records it attacked with.
class Striker : public charharness::TestCharacter {
public:
    using TestCharacter::TestCharacter;
    thv::HitRef StartHit(const thv::CAttackHitRecord& record) override
    {
        thv::HitRef hit = thv::CreateHit(record, GetWorldSelf(), 1.0f, GetNode(), bren::TransformNodeRef());
        hit->SetBoxShape(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1));
        started.push_back(record.skillName);
        hits.push_back(hit);
        return hit;
    }
    std::vector<std::string> started;
    std::vector<thv::HitRef> hits;
};

class CombatTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bren::GetRandom().Seed(4357);
        Sounds().clear();
        recording_.emplace(Sounds());
        thv::CAttackData::Clear();
        scene.SetMapType(1);
        victim = Add(D3DXVECTOR3(0, 0, 0), 1);
        attacker = Add(D3DXVECTOR3(0, 0, -3), 2);
        victim->GetDamageHandler().SetBehaviorFlags(thv::kDmgMayFlinch);
    }
    void TearDown() override
    {
        recording_.reset();
        thv::CAttackData::Clear();
    }

    template <class T = charharness::TestCharacter>
    T* Add(const D3DXVECTOR3& feet, std::int32_t side)
    {
        auto* c = charharness::AddCharacter<T>(scene, feet, side);
        RigReactionMotions(c->Visual());
        c->Visual().hitCollisions.emplace_back(-2, 0.5f, D3DXVECTOR3(0, 1, 0));
        c->Visual().GetPushSpheres().emplace_back(-2, 0.4f, D3DXVECTOR3(0, 1, 0));
        c->Rig();
        c->SetVisual(c->GetVisual()); // the timelines again, with the motions in place
        c->Place(feet, D3DXVECTOR3(0, 0, 1));
        thv::CParamSlot& hp = c->GetParamBlock().GetSlot(thv::kStatHp);
        hp.base = 1000;
        hp.current = 1000;
        c->GetParamBlock().GetSlot(thv::kStatLevel).base = 10;
        c->GetParamBlock().GetSlot(thv::kStatLevel).current = 10;
        c->GetParamBlock().GetSlot(thv::kStatPhysicalDef).base = 10;
        return c;
    }

    // A definition kept for the test's life (hits point at it).
    thv::CAttackDefinition& Def(std::uint8_t reaction = 8, std::uint32_t flags = thv::kAttackPhysical)
    {
        thv::CAttackDefinition& d = defs.emplace_back();
        d.timingKind = 0;
        d.timingCount2 = 100;
        d.rangeLow = d.rangeHigh = 0.1f;
        d.powerFactor = 1.0f;
        d.reactionKind = reaction;
        d.attackKind = flags;
        d.SetKnockbackSpeed(false, 0.2f);
        d.SetKnockbackSpeed(true, 0.1f);
        d.SetLaunchSpeed(false, 0.4f);
        d.SetLaunchSpeed(true, 0.3f);
        d.SetKnockbackDecay(false, 0.5f);
        d.SetKnockbackDecay(true, 0.5f);
        return d;
    }

    // A hit of the attacker (or none) covering the victim, with attack value a.
    thv::HitRef Hit(const thv::CAttackDefinition& d, std::int32_t a = 110, bool withAttacker = true)
    {
        thv::WorldObjectEntry from = withAttacker ? attacker->GetWorldSelf() : thv::WorldObjectEntry();
        thv::HitRef h = thv::CreateHit(d, from, 1.0f, worldtest::NewNode("attach"), bren::TransformNodeRef());
        h->SetBoxShape(D3DXVECTOR3(0, 1, 0), D3DXVECTOR3(3, 3, 3));
        h->attackValue = a;
        h->randomFactor = 1.0f;
        h->extraFactor = 1.0f;
        h->finalFactor = 1.0f;
        h->damageFactor = d.GetDamageFactor();
        h->attackerLevel = 10;
        h->serial = ++serial;
        return h;
    }

    thv::CDamageHandler& Handler() { return victim->GetDamageHandler(); }
    std::int32_t Hp() { return victim->GetParamBlock().GetSlot(thv::kStatHp).current; }
    void Pass(const std::vector<thv::HitRef>& hits) { RunHitPass(scene, hits); }
    std::vector<std::uint32_t> Effects() const
    {
        std::vector<std::uint32_t> out;
        for (const auto& e : scene.GetSpawnedEffects())
            out.push_back(e.number);
        return out;
    }
    // How often the scene was asked for the effect.
    std::size_t CountEffect(std::uint32_t number) const
    {
        const std::vector<std::uint32_t> all = Effects();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), number));
    }
    // Turns the victim towards the attacker (front) or away from it.
    void Face(bool front)
    {
        victim->SetDirection(D3DXVECTOR3(0, 0, front ? -1.0f : 1.0f));
    }
    std::string LastMotion() { return victim->Visual().motions.empty() ? "" : victim->Visual().motions.back(); }

    CombatScene scene;
    charharness::TestCharacter* victim = nullptr;
    charharness::TestCharacter* attacker = nullptr;
    std::deque<thv::CAttackDefinition> defs;
    std::optional<thvtest::SeRecorder> recording_; // into Sounds()
    std::int32_t serial = 0;
};

} // namespace combattest
