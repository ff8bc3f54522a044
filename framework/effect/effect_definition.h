#pragma once
// The compiled form of one effect record: its commands in column order, the per-frame lists
// of the commands that act at each frame, and what the load-time commands set (model, scale,
// view radius, cell sheet). Shared by every effect made from it and never changed after load.
//
// Stand-in: the definitions' issue (effect start-up) adds the record load and the model types;
// until then definitions are filled in code with AddCommand and BuildFrameLists.
#include <cstdint>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/scene/model.h"
#include "framework/scene/model_mesh.h"

namespace bren {

class CEffect;
class CEffectCommand;

// What the effects of a definition show.
enum : std::uint32_t {
    EFFECT_MODEL_NONE = 0,
    EFFECT_MODEL_MSH = 1,
    EFFECT_MODEL_TOB = 2,
    EFFECT_MODEL_MSH_ANI = 3,
};

inline constexpr std::uint16_t kRandomStartCell = 0xFFFF;

using EffectFrameLists = std::vector<std::vector<std::uint16_t>>;

class CEffectDefinition {
public:
    CEffectDefinition() = default;
    CEffectDefinition(const CEffectDefinition&) = delete;
    CEffectDefinition& operator=(const CEffectDefinition&) = delete;
    virtual ~CEffectDefinition();

    virtual float GetViewRadius() const { return viewRadius; }
    virtual void SetViewRadius(float radius) { viewRadius = radius; }

    // Appends a kept command; one that is not shared is marked for a copy per effect.
    void AddCommand(const ref_object<CEffectCommand>& command);
    // One list per frame below frameCount of the commands whose HasKeyAt is true there.
    void BuildFrameLists();
    // Gives a new effect the shared commands, its own copies of the others and the lists.
    void Instantiate(CEffect& effect) const;

    std::vector<ref_object<CEffectCommand>> commands;
    std::vector<std::uint16_t> perEffectIndices;
    std::vector<CEffectCommand*> sharedCommands;
    EffectFrameLists frameLists;
    std::uint32_t id = 0;
    std::uint16_t frameCount = 0;
    std::uint32_t modelKind = EFFECT_MODEL_NONE;
    CModel model;
    float scale = 1.0f;
    std::vector<ModelVertex> vertexCopy;
    std::uint16_t sheetLayout = 0;
    std::uint16_t cellCount = 0;
    std::uint16_t startCell = kRandomStartCell;
    float viewRadius = 0.0f;
    bool scaleUsed = false;
    bool axisFromZUsed = false;
};

} // namespace bren
