#pragma once
// The act library's tests: a performer of the character harness that records what the nodes
// ask of it (effects, hits, named sounds, turns, charge holds) in a fake scene, definitions
// built from document text, and performances stepped frame by frame.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "framework/effect/effect.h"
#include "game/app/game_data.h"
#include "game/script/act_nodes.h"
#include "game/world/action/acml.h"
#include "game/world/combat/hit.h"
#include "tests/game/world/action/action_fixture.h"
#include "tests/game/world/characters/harness/char_harness.h"
#include "tests/support/se_recorder.h"

namespace acttest {

struct SpawnCall {
    std::uint32_t number;
    bren::CTransformNode* node;
    D3DXVECTOR3 position;
    D3DXVECTOR3 direction;
    float scale;
    thv::CWorldObject* owner;
    thv::EffectRef effect;
};

// Anchor 7 is one the performer has no node for; anchor 9 one that throws the index error.
inline constexpr std::int32_t kMissingAnchor = 7;
inline constexpr std::int32_t kBrokenAnchor = 9;

class RecordingPerformer : public charharness::TestCharacter {
public:
    RecordingPerformer() { Rig(); }

    thv::EffectRef AddScaledEffect(std::uint32_t number, const bren::TransformNodeRef& node, std::int32_t,
                                   const D3DXVECTOR3& position, const D3DXVECTOR3& direction, float scale,
                                   thv::CWorldObject* owner) override
    {
        thv::EffectRef effect(new bren::CEffect());
        spawns.push_back({number, node.get(), position, direction, scale, owner, effect});
        return effect;
    }
    const thv::CAttackHitRecord* FindHitDefinition(const bren::CAnimationEntry* motion, std::uint8_t index) override
    {
        auto it = hitTable.find({motion->name, index});
        return it == hitTable.end() ? nullptr : &it->second;
    }
    bren::ref_object<thv::CHit> StartHit(const thv::CAttackHitRecord& record) override
    {
        if (!makesHits)
            return {};
        thv::HitRef hit = thv::CreateHit(record, GetWorldSelf(), 1.0f, GetNode(), bren::TransformNodeRef());
        hits.push_back(hit);
        return hit;
    }
    void PlayMotionSound(const bren::CAnimationEntry* motion, std::uint8_t index) override
    {
        namedSounds.emplace_back(motion->name, index);
    }
    void LookAtAttacker(std::uint8_t mode) override { lookModes.push_back(mode); }
    void ExtendActionWait(std::int32_t amount) override { waits.push_back(amount); }
    bren::CInputDevice& GetInputDevice() override { return device; }
    void SetScriptGlobals(bren::CScriptState& state) override
    {
        ++scriptGlobals;
        TestCharacter::SetScriptGlobals(state);
    }
    bren::TransformNodeRef GetAttachNode(std::int32_t index) override
    {
        if (index == kMissingAnchor)
            return bren::TransformNodeRef();
        if (index == kBrokenAnchor)
            throw bren::Common::CIndexOutOfBoundsException("out of Index");
        return CCharacter::GetAttachNode(index);
    }

    // A hit definition of the table: placed by its creator (kind 0xFD) or at the performer.
    void AddHit(const std::string& name, std::uint8_t set, bool placedByCreator)
    {
        thv::CAttackHitRecord record;
        record.originNode = placedByCreator ? thv::kNodeNone : thv::kNodeSelf;
        record.timingCount1 = 100;
        record.volumeStart = D3DXVECTOR3(0, 0, 0);
        record.volumeEnd = D3DXVECTOR3(0, 0, 0);
        hitTable[{name, set}] = record;
    }

    std::vector<SpawnCall> spawns;
    std::map<std::pair<std::string, std::uint8_t>, thv::CAttackHitRecord> hitTable;
    bool makesHits = true;
    std::vector<thv::HitRef> hits;
    std::vector<std::pair<std::string, std::uint8_t>> namedSounds;
    std::vector<std::uint8_t> lookModes;
    std::vector<std::int32_t> waits;
    int scriptGlobals = 0;
};

inline std::string Doc(const std::string& body)
{
    return "<?xml version=\"1.0\"?>\n<acml name=\"t\">\n" + body + "</acml>\n";
}

// One "action" element with the script as its text.
inline std::string Action(const std::string& script, const std::string& attributes = "")
{
    return "<action" + (attributes.empty() ? std::string() : " " + attributes) + ">" + script + "</action>\n";
}

class ActTest : public actiontest::ActionTest {
protected:
    void SetUp() override
    {
        ActionTest::SetUp();
        recording_.emplace(seIds);
        performer = charharness::AddCharacter<RecordingPerformer>(scene, D3DXVECTOR3(0, 0, 0));
    }
    void TearDown() override
    {
        recording_.reset();
        ActionTest::TearDown();
    }

    // Performs the definition's actions on the performer with the given variables (a fresh table
    // when empty); answers the table.
    thv::ActionVariablesRef Perform(const thv::CAcml& acml, thv::ActionVariablesRef vars = {})
    {
        if (vars.empty())
            vars.reset(new thv::CActionVariables());
        performer->GetActionList().AddClones(acml.GetActNodes(), {}, vars, {});
        return vars;
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            performer->GetActionList().Update();
    }
    std::size_t Running() const { return performer->GetActionList().GetRunning().size(); }
    // The only node of the first action of a definition (its prototype).
    template <class T>
    static T& Prototype(const thv::CAcml& acml, std::size_t index = 0)
    {
        auto* node = static_cast<thv::CActNode*>(acml.GetActNodes().front().get());
        auto it = node->GetSequence().begin();
        std::advance(it, index);
        return dynamic_cast<T&>(**it);
    }

    charharness::FakeScene scene;
    RecordingPerformer* performer = nullptr;
    std::vector<std::int32_t> seIds;
    std::optional<thvtest::SeRecorder> recording_; // records into seIds, so declared after it
};

} // namespace acttest
