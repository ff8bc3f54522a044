#pragma once
// Fighters on the character harness: a concrete fighter whose counter and step answers the test
// sets and whose motion changes are recorded, a brain whose variables, busy state and input keys
// the test sets, enemy records made in memory, and a battle scene of the combat fixture.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "framework/io/type_names.h"
#include "game/data/enemy_tables.h"
#include "game/world/characters/enemy.h"
#include "game/world/characters/fighter_damage_handler.h"
#include "game/world/characters/npc_fighter.h"
#include "game/world/motion/behavior_key.h"
#include "tests/game/world/characters/humanoid_harness.h"

namespace fightertest {

using charharness::FakeVisual;

// A brain with variables by name, a hold the test switches and the AI's enabled answer.
class VarBrain : public thv::CAiBrain {
public:
    using CAiBrain::CAiBrain;
    bren::CTypedValue& GetVariable(const std::string& name) override { return vars[name]; }
    bool IsEnabled() override { return enabled; }
    void SetInt(const std::string& name, std::int32_t value) { vars[name].SetInt(value); }
    std::map<std::string, bren::CTypedValue> vars;
    bool enabled = true;
};

// Installs a fake visual with the motions (the first current) on any character.
inline FakeVisual& Rig(thv::CCharacter& c, const std::vector<std::string>& motions)
{
    auto* visual = new FakeVisual();
    visual->SetMotions(motions);
    c.SetVisual(thv::VisualRef(visual));
    return *visual;
}

class TestFighter : public thv::CNpcFighter {
public:
    explicit TestFighter(std::int32_t side = -2) : CNpcFighter(side, 0), brain(new VarBrain(this))
    {
        SetBrain(thv::BrainRef(brain));
        SetDamageHandler(thv::DamageHandlerRef(new thv::CFighterDamageHandler(this)));
    }
    bool TryCounter() override { return counter; }
    std::uint16_t TryStep() override { return step; }
    std::int32_t ChangeMotionTo(std::uint8_t flags, const thv::NameListEntry& entry, std::int32_t number,
                                thv::CMotionCondition* condition) override
    {
        changes.emplace_back(flags, entry.name);
        return CNpcFighter::ChangeMotionTo(flags, entry, number, condition);
    }
    FakeVisual& Visual() { return dynamic_cast<FakeVisual&>(*GetVisual()); }
    void SetHp(std::int32_t hp)
    {
        thv::CParamSlot& slot = GetParamBlock().GetSlot(thv::kStatHp);
        slot.base = std::max(slot.base, hp);
        slot.current = hp;
    }

    VarBrain* brain;
    bool counter = true;
    std::uint16_t step = 8;
    std::vector<std::pair<std::uint8_t, std::string>> changes;
};

// A fighter at the origin in the scene playing the behaviour file written from the rows.
inline TestFighter* AddPlayingFighter(thv::CScene& scene, charharness::BehaviorFiles& files, const std::string& file,
                                      const std::vector<std::string>& motions, const std::string& rows,
                                      std::int32_t side = -2)
{
    EXPECT_TRUE(files.Write(file, motions, rows));
    auto* f = new TestFighter(side);
    Rig(*f, motions).motionList = file;
    f->SetVisual(f->GetVisual());
    f->Place(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1));
    scene.AddEntity(bren::ref_object<thv::CActor>(f));
    return f;
}

// A name-list key of one motion (or "CB_" callback) entry.
inline thv::CNameListKeyValue Key(const std::string& text)
{
    thv::CNameListKeyValue key;
    key.SetText(text);
    return key;
}

// An enemy record in memory: name "slime", stats that give hit points, no AI file.
inline thv::EnemySpecRef MakeRecord(std::uint32_t id = 7, std::uint32_t flags = 0)
{
    thv::EnemySpecRef record(new thv::CEnemyRecord());
    record->id = id;
    record->flags = flags;
    const char name[] = "slime";
    std::copy(std::begin(name), std::end(name), record->name.begin());
    record->stats[0] = 10;
    return record;
}

class FighterTest : public humanoidtest::HumanoidTest {
protected:
    void SetUp() override
    {
        HumanoidTest::SetUp();
        thv::CNpcFighter::RegisterMotionCallbacks();
    }
    void TearDown() override
    {
        thv::CNpcFighter::ReleaseStepCamera();
        HumanoidTest::TearDown();
    }
    TestFighter* AddFighter(const std::vector<std::string>& motions = {"stand"}, std::int32_t side = -2,
                            const D3DXVECTOR3& feet = D3DXVECTOR3(0, 0, 0))
    {
        auto* f = new TestFighter(side);
        Rig(*f, motions);
        f->Place(feet, D3DXVECTOR3(0, 0, 1));
        scene.AddEntity(bren::ref_object<thv::CActor>(f));
        return f;
    }
    thv::CEnemy* AddEnemy(const thv::EnemySpecRef& record, const std::vector<std::string>& motions = {"stand"},
                          const D3DXVECTOR3& feet = D3DXVECTOR3(0, 0, 0), std::uint8_t level = 5)
    {
        auto* e = new thv::CEnemy(record, level);
        Rig(*e, motions);
        e->Place(feet, D3DXVECTOR3(0, 0, 1));
        scene.AddEntity(bren::ref_object<thv::CActor>(e));
        return e;
    }
};

} // namespace fightertest
