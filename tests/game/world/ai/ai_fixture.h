#pragma once
// AI tests: definitions from document text or from files in the mounted "tables" folder (the log
// belongs to the test), characters of the headless harness on a fake scene, and a brain double
// with the answers the definitions' choice reads (calm, alert, partner, senses, assigned target,
// action keys).
#include <gtest/gtest.h>

#include <string>

#include "game/world/ai/ai_brain.h"
#include "game/world/ai/ai_character.h"
#include "game/world/ai/aiml.h"
#include "tests/game/data/tables_fixture.h"
#include "tests/game/world/characters/harness/char_harness.h"

namespace aitest {

inline std::string Doc(const std::string& body) { return "<?xml version=\"1.0\"?>\n" + body; }

class TestBrain : public thv::CAiBrain {
public:
    TestBrain(thv::CCharacter* owner, const thv::AimlRef& definition) : CAiBrain(owner), definition(definition) {}

    bool IsAlert() override { return !IsCalm(); }
    bool IsPartner() override { return partner; }
    bool ShowsNotice() override { return !partner; }
    void SetAssignedTarget(const thv::AiTargetRef& target) override { assigned = target; }
    const thv::AiTargetRef& GetAssignedTarget() override { return assigned; }
    std::int32_t GetActionKey(const std::string& name) override
    {
        if (name == "*")
            return -1;
        thv::AimlActionRef action = definition.empty() ? thv::AimlActionRef() : definition->FindAction(name);
        return action.empty() ? 0 : action->GetIdentity();
    }
    float GetNearSense() override { return nearSense; }
    float GetSightRange() override { return sightRange; }
    float GetSightCos() override { return sightCos; }
    float GetRange() override { return 5.0f; }
    bool CanRethink() override { return true; }
    void Think() override
    {
        ClearScheme(1);
        if (!definition.empty() && definition->Think(*this))
            ResetMotion();
    }
    void ClearScheme(std::int32_t notify) override
    {
        if (notify == 0 && !GetQueue().empty())
            return;
        Queue().clear();
        SetCurrentTarget(thv::AiTargetRef());
    }

    thv::AimlRef definition;
    bool partner = false;
    thv::AiTargetRef assigned;
    float nearSense = 0.0f;
    float sightRange = 0.0f;
    float sightCos = -100.0f;
};

using charharness::TestCharacter;

// One update of the command; the motion-changed value it wrote goes to changed when given.
inline std::uint8_t RunCommand(thv::CSchemeCommand& command, thv::CAiBrain& brain, std::int32_t* changed = nullptr)
{
    std::int32_t out = 0;
    const std::uint8_t status = command.Update(brain, out);
    if (changed)
        *changed = out;
    return status;
}

class AiTest : public tablestest::TablesTest {
protected:
    // A character of the side at the feet position with a brain on the definition (calm unless
    // told otherwise).
    TestCharacter* Add(std::int32_t side, const D3DXVECTOR3& feet, const thv::AimlRef& definition = thv::AimlRef(),
                       bool calm = true)
    {
        TestCharacter* c = charharness::AddCharacter(scene, feet, side);
        c->SetRadius(0.5f);
        c->Place(feet, D3DXVECTOR3(0, 0, 1));
        c->SetHp(100);
        c->GetParamBlock().GetSlot(thv::kStatHp).base = 100;
        auto* brain = new TestBrain(c, definition);
        c->SetBrain(thv::BrainRef(brain));
        brain->SetCalm(calm);
        return c;
    }
    static TestBrain& Brain(thv::CCharacter* c) { return static_cast<TestBrain&>(c->GetBrain()); }
    using TablesTest::Run;
    static std::uint8_t Run(thv::CSchemeCommand& command, thv::CAiBrain& brain, std::int32_t* changed = nullptr)
    {
        return RunCommand(command, brain, changed);
    }

    charharness::FakeScene scene;
};

} // namespace aitest
