#pragma once
// The effect definitions by id, the command registry and the running top-level effects.
// One manager is made at start-up and loads the effect table; owners that need their own
// running effects over the same definitions work on a Clone.
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/effect/effect_command.h"
#include "framework/effect/effect_definition.h"
#include "framework/effect/effect_list.h"
#include "framework/io/stream.h"
#include "framework/scene/transform_node.h"

namespace bren {

// What CEffectManager::Render hands to the renderers of its draw list.
class CEffectRenderContext {
public:
    virtual ~CEffectRenderContext() = default;
};

class CEffectRenderer {
public:
    virtual ~CEffectRenderer() = default;
    virtual void Render(CEffect& effect, CEffectRenderContext& context) = 0;
};

// Sentinel of CEffectManager::LoadTable's failed id: the table itself was refused.
inline constexpr std::int64_t kNoFailedRecord = -1;

class CEffectManager {
public:
    CEffectManager();
    virtual ~CEffectManager();
    CEffectManager(const CEffectManager&) = delete;
    CEffectManager& operator=(const CEffectManager&) = delete;

    // A manager with its own running effects and no root node, sharing the registry and the
    // definitions (a later load into either leaves the other's map as it is). Owned by the
    // caller.
    virtual CEffectManager* Clone() const;

    // Drops every running effect and the definitions, then makes one definition per record in
    // ascending id order. False when the table is refused or a record fails; the definitions
    // made so far stay (the failed one without per-frame lists) and later records get none.
    // `failedId`, when given, receives the failing record's id (kNoFailedRecord on success and
    // when the table itself was refused); exceptions of the commands' column reads and model
    // loads leave with it set to the record being read.
    bool LoadTable(CStream& stream, std::int64_t* failedId = nullptr);
    // The definition of the id; the null-reference error ("null") when there is none.
    CEffectDefinition& FindDefinition(std::uint32_t id) const;
    // Whether the table holds the id. Ids come from data: a missing one is logged as
    // "NotFound:effect N" the first time this manager is asked for it.
    bool Knows(std::uint32_t id);
    // Logs "Loop:effect N in M" the first time an effect M would start N, one of its own makers.
    void ReportLoop(std::uint32_t maker, std::uint32_t id);
    // Attaches an effect that has no manager yet, then appends it to the running effects.
    void Add(const EffectRef& effect);
    // Empties the draw list, then steps the running effects.
    void Update(CEffectView& view);
    // The draw list's renderers, for the effects not finished.
    void Render(CEffectRenderContext& context);
    // Finishes the running effects, then Reset.
    void FinishAll();
    // Drops the running effects (without Release), the draw list and the pool, and replays the
    // effect randomness.
    void Reset();

    // Set by the owner before it adds effects: top-level effect nodes hang under it.
    CTransformNode* rootNode = nullptr;
    ref_object<CEffectCommandRegistry> registry;
    std::map<std::uint32_t, ref_object<CEffectDefinition>> definitions;
    CEffectList effects;
    std::vector<std::pair<CEffect*, CEffectRenderer*>> drawList;

private:
    std::set<std::uint32_t> reportedMissing_;
    std::set<std::pair<std::uint32_t, std::uint32_t>> reportedLoops_;
};

} // namespace bren
