#pragma once
// Stand-in: the scene objects of the deferred-command issue (issue 53) and the AI brains (issue
// 56) replace these least bodies. They keep what the humanoid, the town NPC and the breakable
// hand over, so the callers run and tests can see what was asked for:
// - CSceneRemnant: the visual a humanoid leaves behind (its transform node and visual kept in
//   the scene until the map unloads);
// - CQuake: a shake posted at a point (strength, length, radius), alive for its length in frames;
//   it tells nobody yet;
// - CAfterImage: an after-image of a visual with a preset's colours, count and vectors, alive for
//   its count in frames; it draws nothing yet;
// - CreateAimlBrain: a brain that remembers its AI name and plans nothing.
#include <cstdint>
#include <string>

#include "framework/core/ref_object.h"
#include "framework/scene/transform_node.h"
#include "game/world/characters/brain_stand_in.h"
#include "game/world/combat/deferred_command.h"
#include "game/world/visual/visual.h"
#include "platform/d3dx/d3dx_math.h"

namespace thv {

class CCharacter;

class CSceneRemnant final : public CDeferredCommand {
public:
    CSceneRemnant(const bren::TransformNodeRef& node, const VisualRef& visual) : node_(node), visual_(visual) {}
    bool IsAlive() override { return true; }
    void Update(CScene&) override {}
    // The node leaves the scene graph with the object.
    void OnRemoved(CScene&) override;

    const bren::TransformNodeRef& GetNode() const { return node_; }
    const VisualRef& GetVisual() const { return visual_; }

private:
    bren::TransformNodeRef node_;
    VisualRef visual_;
};

class CQuake final : public CDeferredCommand {
public:
    CQuake(std::uint8_t strength, std::uint8_t length, float radius, const D3DXVECTOR3& centre)
        : strength(strength), length(length), radius(radius), centre(centre), frames_(length)
    {
    }
    bool IsAlive() override { return frames_ > 0; }
    void Update(CScene&) override { --frames_; }

    std::uint8_t strength;
    std::uint8_t length;
    float radius;
    D3DXVECTOR3 centre;

private:
    std::int32_t frames_;
};

struct CAfterImagePreset {
    std::uint32_t firstColour;
    std::uint32_t secondColour;
    std::int32_t count;
    D3DXVECTOR3 firstVector;
    D3DXVECTOR3 secondVector;
};

class CAfterImage final : public CDeferredCommand {
public:
    CAfterImage(const VisualRef& visual, const CAfterImagePreset& preset)
        : visual(visual), preset(preset), frames_(preset.count)
    {
    }
    bool IsAlive() override { return frames_ > 0; }
    void Update(CScene&) override { --frames_; }

    VisualRef visual;
    CAfterImagePreset preset;

private:
    std::int32_t frames_;
};

class CAimlBrain final : public CAiBrain {
public:
    CAimlBrain(CCharacter* owner, const std::string& name) : CAiBrain(owner), name_(name) {}
    const std::string& GetAimlName() const { return name_; }

private:
    std::string name_;
};

// A brain driven by the named AI definition.
BrainRef CreateAimlBrain(CCharacter* character, const std::string& name);

} // namespace thv
