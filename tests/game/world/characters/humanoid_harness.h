/*
 * Gives tests a concrete humanoid that can stand in a combat scene and be stepped frame by frame.
 * The fixture's Add builds the humanoid, attaches its visual with the wanted motions, places it
 * and hands it to the scene, then returns a plain pointer for the test to work with. The
 * humanoid's overrides note adjusted hits, the latest scaled effect and releases, so a test can
 * read them after stepping. Sounds land in the fixture's vector for as long as its recorder
 * exists.
 */
#pragma once
// Humanoids on the character harness: a concrete humanoid wearing the fake visual, extra states
// as plain running actions of their number, and a scene of the combat fixture whose map type the
// test sets (1 battle).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/random.h"
#include "game/app/game_data.h"
#include "game/world/action/action.h"
#include "game/world/characters/humanoid.h"
#include "game/world/world_services.h"
#include "tests/game/world/characters/harness/char_harness.h"
#include "tests/game/world/combat/damage/combat_fixture.h"
#include "tests/support/se_recorder.h"

namespace humanoidtest {

using charharness::FakeVisual;

class TestHumanoid : public thv::CHumanoid {
public:
    // The visual is made here but attached only by Rig, so call Rig before anything that needs a
    // motion.
    explicit TestHumanoid(std::int32_t side = 1) : CHumanoid(0, side), visual(new FakeVisual()) {}

    FakeVisual& Rig(const std::vector<std::string>& motions = {"stand"})
    {
        // The motions go in before the visual is attached, so whatever SetVisual reads already
        // finds them.
        visual->SetMotions(motions);
        SetVisual(thv::VisualRef(visual));
        return *visual;
    }
    FakeVisual& Visual() { return *visual; }
    void Step() override
    {
        CHumanoid::Step();
        StepMotion();
    }
    // Keeps only the address and leaves the hit as it is; an entry can be followed only while that
    // hit exists.
    void AdjustHit(thv::CHit& hit) override { adjusted.push_back(&hit); }
    thv::EffectRef AddScaledEffect(std::uint32_t number, const bren::TransformNodeRef& node, std::int32_t mode,
                                   const D3DXVECTOR3& position, const D3DXVECTOR3& direction, float scale,
                                   thv::CWorldObject* owner) override
    {
        lastEffect = CHumanoid::AddScaledEffect(number, node, mode, position, direction, scale, owner);
        return lastEffect;
    }
    void OnHeldReleased() override { ++released; }
    void SetStat(std::uint32_t flag, std::int32_t value)
    {
        // Base and current are both written, so a reader of either gets the value without a
        // recalculation.
        thv::CParamSlot& slot = GetParamBlock().GetSlot(flag);
        slot.base = value;
        slot.current = value;
    }

    bren::ref_object<FakeVisual> visual;
    std::vector<thv::CHit*> adjusted;
    thv::EffectRef lastEffect;
    int released = 0;
};

// An extra state: a running action found by its number until it is used up.
class ExtraState : public thv::CAction {
public:
    explicit ExtraState(std::int32_t number) : CAction(number), number_(number) {}
    std::int32_t GetId() const override { return number_; }
    bool IsAlive() const override { return alive; }
    // Cancelling only lowers the flag; the object stays in whatever list holds it until that list
    // drops it.
    void Cancel(thv::CCharacter*) override { alive = false; }
    bool alive = true;

private:
    std::int32_t number_;
};

// The motions of the sample hero's behaviour file (capsule_hero.mta), in its order.
inline const std::vector<std::string>& SampleHeroMotions()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n = {"stand", "run", "swdA0_0", "swdA0_1", "swdA0_2", "guard", "faint"};
        for (const char* l : {"C", "S", "B"})
            for (const char* d : {"0", "1", "2"})
                n.push_back(std::string("dmg") + l + d);
        for (const char* m : {"dwnR_0a", "dwnR_0b", "dwnF_0", "dwnF_1", "dwnBl_0", "dwnBl_1", "dwnBl_2", "dwnBl_3",
                              "dwnBx_0", "dwnBx_2", "dwnBz_0", "dwnBz_2", "dwnSl_0", "run2", "walkF", "jump0",
                              "jump1", "jump2", "land", "land_run", "dodge0", "dead"})
            n.push_back(m);
        return n;
    }();
    return names;
}

inline ExtraState* AddExtraState(thv::CCharacter& character, std::int32_t number)
{
    auto* state = new ExtraState(number);
    // The list receives the reference, so the returned pointer is borrowed and must not be
    // deleted.
    character.GetActionList().Add(thv::ActionRef(state));
    return state;
}

class HumanoidTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        thv::CHumanoid::RegisterMotionCallbacks();
        // A fixed seed makes the random draws repeat from run to run.
        bren::GetRandom().Seed(4357);
        recording_.emplace(sounds);
        scene.SetMapType(1);
    }
    void TearDown() override { recording_.reset(); }

    TestHumanoid* Add(const D3DXVECTOR3& feet, std::int32_t side = 1,
                      const std::vector<std::string>& motions = {"stand"})
    {
        auto* h = new TestHumanoid(side);
        h->Rig(motions);
        h->Place(feet, D3DXVECTOR3(0, 0, 1));
        scene.AddEntity(bren::ref_object<thv::CActor>(h));
        return h;
    }

    combattest::CombatScene scene;
    std::vector<std::int32_t> sounds;
    std::optional<thvtest::SeRecorder> recording_; // records into sounds, so declared after it
};

} // namespace humanoidtest
