#pragma once
// The game's side of the effects: effects that belong to a scene, bind to a game object, keep
// the hit they made and probe the ground ("efd.tbl"); their start-up helpers; and the game's
// two effect commands, "Se" and "AddHit", which look their sound or hit up by effect id and
// slot in the "ef" sections of the attack tables.
#include <cstdint>
#include <set>
#include <string>

#include "framework/core/ref_object.h"
#include "framework/effect/effect.h"
#include "framework/effect/effect_command.h"
#include "framework/effect/effect_manager.h"
#include "game/data/attack_tables.h"
#include "game/data/record_table.h"

namespace thv {

class CScene;
class CGameObject;
class CHit;

using bren::CEffectManager;

// Bits of CEffectDataRecord::probeFlags.
enum : std::uint8_t {
    EFD_END_ON_FLOOR = 0x01, // the sweep's second result slot
    EFD_END_ON_WALL = 0x02,  // its first
    EFD_END_ON_CEIL = 0x04,  // its third
    EFD_REACH_DOWN = 0x08,   // the probe reaches 10 further down
    EFD_FOLLOW_GROUND = 0x10,
};

// One effect's ground probe from "efd.tbl" (a u32 key, then 10 bytes).
struct CEffectDataRecord {
    std::uint32_t id = 0;
    std::uint8_t unused = 0;
    std::uint8_t probeFlags = 0;
    float probeRadius = 0.0f;
    std::uint32_t contactEffectId = 0;

    bool Parse(bren::CStream& stream);
};

class CEffectDataTable : public CRecordTable<CEffectDataRecord, &CEffectDataRecord::id> {};

CEffectDataTable& GetEffectDataTable();
// Opens "efd.tbl" into the table ("NotFound:" thrown when missing, "Failed Load:" when its
// header or keys are refused); records are parsed on first use.
void LoadEffectDataTable();
// The record of the id, parsed now if needed; null when absent or unreadable.
const CEffectDataRecord* FindEffectData(std::uint32_t id);

// The delayed texture load of effect models ("TextureDelayLoad"): on, the first attached effect
// of each id loads its model's textures. Flags are kept by id, so any id is safe.
void ResetTextureLoadedFlags(bool on);
bool AreTextureLoadedFlagsOn();
bool IsEffectTextureLoaded(std::uint32_t id);

class CEffectInstance : public bren::CEffect {
public:
    CEffectInstance(std::uint32_t id, const bren::TransformNodeRef& followNode, bren::CEffect* parent,
                    const D3DXMATRIX& placement, float scale, CScene* scene);
    ~CEffectInstance() override;

    void Attach(CEffectManager* manager) override;
    void Update(bren::CEffectView& view) override;
    // Also ends the kept hit.
    void Finish() override;
    // A game effect of the same scene, bound to the same object.
    bren::EffectRef CreateChild(std::uint32_t id, const bren::TransformNodeRef& followNode, bren::CEffect* parent,
                                const D3DXMATRIX& placement, float scale) override;
    virtual bren::EffectRef Spawn(std::uint32_t id, const bren::TransformNodeRef& followNode, bren::CEffect* parent,
                                  const D3DXMATRIX& placement, float scale);

    // The effect ends at its first update after the object dies.
    void BindTo(CGameObject& object);
    void Unbind();
    CGameObject* GetBoundObject() const;
    void SetHit(const bren::ref_object<CHit>& kept);
    // A pooled effect taken again: the game fields as a new effect has them.
    void Restart(CScene* owner);

    const CEffectDataRecord* efdRecord = nullptr;
    CScene* scene = nullptr;
    bool bound = false;
    bren::ref_entry<CGameObject> boundObject;
    bool sceneHits = false;
    bren::ref_object<CHit> hit;
    // 1: a motion effect that keeps running past its motion.
    std::uint8_t keep = 0;
};

using EffectInstanceRef = bren::ref_object<CEffectInstance>;

// A game effect of the id (from the pool when one is there), neither attached nor added.
bren::EffectRef SpawnEffect(std::uint32_t id, const bren::TransformNodeRef& followNode, bren::CEffect* parent,
                            const D3DXMATRIX& placement, float scale, CScene* scene);
bren::EffectRef SpawnEffectAt(std::uint32_t id, const bren::TransformNodeRef& followNode, bren::CEffect* parent,
                              const D3DXVECTOR3& position, const D3DXVECTOR3& direction, float scale, CScene* scene);
// Finishes the manager's running effects that follow the node or a node under it (the nodes of
// a visual its object lets go).
void FinishEffectsFollowing(CEffectManager& manager, const bren::CTransformNode& root);
// Advances the effect 0, 6, 2, 4, 0, ... frames on successive calls, so effects started
// together do not run in step.
void StaggerEffect(bren::CEffect& effect);
// The stagger sequence back to its start (tests).
void ResetStagger();

// The game's keyed effect commands over one-byte slots.
template <class Derived>
class CEffectEventCommand : public bren::keyed_command<Derived, bren::CKeyByte> {
};

// "Se": plays the sound of the slot from the "ef" section of "ra_se.tbl".
class CSeCommand final : public CEffectEventCommand<CSeCommand> {
public:
    void Apply(bren::CEffect& effect, const bren::CKeyByte& key) override;
};

// "AddHit": makes the hit of the slot from the "ef" section of "ra_ht.tbl", through the bound
// object, or through the scene for effects set to make scene hits.
class CAddHitCommand final : public CEffectEventCommand<CAddHitCommand> {
public:
    void Apply(bren::CEffect& effect, const bren::CKeyByte& key) override;
};

// The attach kinds of an "ef" hit record.
enum : std::uint8_t {
    EFFECT_HIT_FOLLOW_AND_KEEP = 248,
    EFFECT_HIT_KEEP = 249,
    EFFECT_HIT_FOLLOW = 250,
};

// Keeps the "ef" sections of the sound and hit tables (an empty section for a table without
// one). Run after the attack tables load.
void CacheEffectEventTables();
const AttackInnerMap<std::uint32_t>& GetEffectSoundSection();

// Where "Se" plays its sounds: PlaySe unless a test puts a recorder in.
using EffectSoundPlayer = void (*)(std::int32_t number);
void SetEffectSoundPlayer(EffectSoundPlayer player);

// Registers "AddHit", then "Se".
void RegisterGameEffectCommands(bren::CEffectCommandRegistry& registry);

} // namespace thv
