#pragma once
// The compiled form of one effect record: its commands in column order, the per-frame lists
// of the commands that act at each frame, and what the load-time commands set (model, scale,
// view radius, cell sheet). Shared by every effect made from it and never changed after load.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/io/stream.h"
#include "framework/scene/key_table.h"
#include "framework/scene/model.h"
#include "framework/scene/model_mesh.h"

namespace bren {

class CEffect;
class CEffectCommand;
class CEffectCommandRegistry;
class CMaterialLighting;
class CMtaRow;

// What the effects of a definition show.
enum : std::uint32_t {
    EFFECT_MODEL_NONE = 0,
    EFFECT_MODEL_MSH = 1,
    EFFECT_MODEL_TOB = 2,
    EFFECT_MODEL_MSH_ANI = 3,
};

inline constexpr std::uint16_t kRandomStartCell = 0xFFFF;

using EffectFrameLists = std::vector<std::vector<std::uint16_t>>;

// The model files one table load has read, by file and animation list: many records show the
// same few files, and reading each once is most of the load's time. Every caller gets a model
// of its own with its own copy of the mesh: the draw queue ranks meshes by identity, so effects
// of two records must not come to share one, and a writer copies a shared mesh anyway.
class CEffectModelFiles {
public:
    // As CModel::Create (compact, managed pool). A damaged file is read again each time, so its
    // failure is logged for each record as before; a missing one throws.
    CModel Take(const std::string& file, const std::string& animationList);

private:
    std::map<std::pair<std::string, std::string>, CModel> read_;
};

class CEffectDefinition {
public:
    CEffectDefinition() = default;
    CEffectDefinition(const CEffectDefinition&) = delete;
    CEffectDefinition& operator=(const CEffectDefinition&) = delete;
    virtual ~CEffectDefinition();

    virtual float GetViewRadius() const { return viewRadius; }
    virtual void SetViewRadius(float radius) { viewRadius = radius; }

    // Reads the record's columns through the registry: unregistered names are skipped, commands
    // whose Attach answers false are dropped, the rest kept in column order; then the per-frame
    // lists. False for a missing column offset, a failed seek or an unreadable row name (the
    // commands kept so far stay, without per-frame lists). Command read errors throw.
    bool Load(const CMtaRow& record, CStream& stream, const CEffectCommandRegistry& registry);
    // The model of a "TypeInfo" column: key 0 the type word ("msh", "tob", "msh_ani", "null",
    // compared exactly), the following keys its parameters. A missing model file throws.
    // The model file is read through modelFiles while a table load sets it.
    void SetupModel(const CStringKeyTable& parameters);

    // Appends a kept command; one that is not shared is marked for a copy per effect.
    void AddCommand(const ref_object<CEffectCommand>& command);
    // One list per frame below frameCount of the commands whose HasKeyAt is true there.
    void BuildFrameLists();
    // Gives a new effect the shared commands, its own copies of the others and the lists.
    void Instantiate(CEffect& effect) const;

    std::vector<ref_object<CEffectCommand>> commands;
    // Per command: whether it reads or moves the effect's node, which a polygon piece of a
    // smashed effect does not have (those skip it).
    std::vector<bool> nodeCommands;
    std::vector<std::uint16_t> perEffectIndices;
    std::vector<CEffectCommand*> sharedCommands;
    EffectFrameLists frameLists;
    std::uint32_t id = 0;
    std::string name;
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
    // Set once a polygon has skipped this definition's node commands and said so in the log.
    mutable bool nodeCommandsReported = false;
    // The files the table load in progress has read; null outside CEffectManager::LoadTable.
    CEffectModelFiles* modelFiles = nullptr;
};

// Whether the column's command needs the effect's transform node: it moves, turns, scales or
// billboards the node, takes vectors in the node's axes ("L"), starts effects from it, or
// replaces the model ("Smash"). Polygon pieces, which have no node, skip these.
bool NeedsEffectNode(const std::string& commandName);

// "0x" hexadecimal or decimal, at most 0xFFFF; nothing stored on failure.
bool ParseU16(const std::string& text, std::uint16_t& out);

// The lighting shared by the effect models: "tob" models get the flagged emissive object
// (flags 0x80000000), "msh" and "msh_ani" models the plain one. Made on first use.
const ref_object<CMaterialLighting>& GetEffectModelLighting(bool tob);

} // namespace bren
