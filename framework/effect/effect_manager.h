#pragma once
// The effect definitions by id, the command registry and the running top-level effects.
//
// Stand-in: the effect manager's issue (effect start-up) adds the table load, copies, drawing
// and the global manager; this holds what attaching and stepping an effect need.
#include <cstdint>
#include <map>

#include "framework/core/ref_object.h"
#include "framework/effect/effect_command.h"
#include "framework/effect/effect_definition.h"
#include "framework/effect/effect_list.h"
#include "framework/scene/transform_node.h"

namespace bren {

class CEffectManager {
public:
    CEffectManager();
    virtual ~CEffectManager();
    CEffectManager(const CEffectManager&) = delete;
    CEffectManager& operator=(const CEffectManager&) = delete;

    // The definition of the id; the null-reference error ("null") when there is none.
    CEffectDefinition& FindDefinition(std::uint32_t id) const;
    // Attaches an effect that has no manager yet, then appends it to the running effects.
    void Add(const EffectRef& effect);
    void Update(CEffectView& view) { effects.Update(view); }
    // Finishes the running effects, then Reset.
    void FinishAll();
    // Drops the running effects and the pool and replays the effect randomness.
    void Reset();

    // Set by the owner before it adds effects: top-level effect nodes hang under it.
    CTransformNode* rootNode = nullptr;
    ref_object<CEffectCommandRegistry> registry;
    std::map<std::uint32_t, ref_object<CEffectDefinition>> definitions;
    CEffectList effects;
};

} // namespace bren
