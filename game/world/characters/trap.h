#pragma once
// The breakable object of a map: a character without brain, motion step or humanoid body, made
// from its own copy of a "brk.tbl" record. Every hit that connects (and passes the record's hit
// script) costs exactly one hit point; at zero it is deactivated, and when the scene then takes
// it out it breaks: its break script runs, its break effects and sound play and, with the trap
// chance, it springs the attack "trap"/"brk"/id. The collision geometry its visual description
// lists is registered with the scene's scenery from entry to exit.
#include <cstdint>
#include <string>

#include "framework/core/ref_object.h"
#include "game/data/enemy_tables.h"
#include "game/world/characters/character.h"
#include "game/world/combat/damage_handler.h"
#include "game/world/geography/geography.h"

namespace thv {

class CTrap;
class CViml;

class CTrapDamageHandler : public CDamageHandler {
public:
    explicit CTrapDamageHandler(CTrap* owner);

    // A hit of hitMode -1 never touches a breakable; a hit script answering false refuses the
    // hit; then the character handler's test.
    bool QueueHit(const HitRef& hit) override;
    bool TurnsDownUnreachedHits() const override { return false; }
    // One hit point per queued hit, whatever its power; each plays its sound and effect.
    void ProcessHits() override;
    // Only drops the finished own hits.
    bool Update() override;
    bool InRecoveryMotion() override { return false; }
    bool AcceptsFacing() override { return false; }
    CGeography* GetOwnerGeometry() override;

private:
    CTrap* trap_;
};

class CTrap : public CCharacter {
public:
    CTrap(const bren::ref_object<CBreakableRecord>& record, std::int32_t side, std::uint32_t explicitId);
    ~CTrap() override;

    // Only the damage handler's step.
    void Step() override;
    // The scene's scenery below the probe, without the object's own geometry.
    bool ProbeGround(CMotionState& probe) override;
    void EnterScene(CScene* scene) override;
    // Breaks (when a lethal hit was recorded), then unregisters the geometry and leaves.
    void LeaveScene(CScene* scene) override;
    void SaveMapState(CMapState& store) override;
    const std::string& GetName() override;
    bool HasAttackEffects() override { return false; }
    bool HasAttackHits() override { return false; }
    bool HasAttackSounds() override { return false; }
    bool HasAttackVoices() override { return false; }
    // Only for a visual with motions.
    void SetMotion(const std::string& name, std::int32_t flags) override;
    void StepMotion() override {}
    // Hit points from the record; the argument is not used.
    void SetupStats(std::int32_t level) override;

    const CBreakableRecord& GetRecord() const { return *record_; }
    const bren::ref_object<CBreakableRecord>& GetRecordRef() const { return record_; }
    const GeographyRef& GetGeometry() const { return geometry_; }
    // Whether the last scene entry found the visual description.
    bool HasLoadedVisual() const { return visualLoaded_; }

private:
    void Break(CScene& scene);
    // The record's description: its visual and, when it lists collision models, its geometry.
    void LoadVisual(CScene& scene);
    void RegisterGeometry(CScene& scene, const CViml& description);

    bren::ref_object<CBreakableRecord> record_;
    GeographyRef geometry_;
    bool visualLoaded_ = false;
};

using TrapRef = bren::ref_object<CTrap>;

// A breakable of the record on side -2 with a new id.
TrapRef CreateTrap(const bren::ref_object<CBreakableRecord>& record);

} // namespace thv
