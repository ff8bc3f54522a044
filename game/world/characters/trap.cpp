/*
 * Runs a breakable map object from scene entry to destruction. Entry fills its hit points and
 * loads its visual and collision geometry. Hits pass QueueHit, and ProcessHits later turns them
 * into lost points, remembers the killing hit and deactivates the object. The breaking itself
 * waits for LeaveScene, which uses that remembered hit to tell destruction from plain removal.
 */
#include "game/world/characters/trap.h"

#include <algorithm>

#include <lua.hpp>

#include "framework/core/log.h"
#include "framework/core/text.h"
#include "framework/script/script_chunk.h"
#include "framework/script/script_state.h"
#include "game/app/game_data.h"
#include "game/data/attack_tables.h"
#include "game/resource/media.h"
#include "game/script/script_hosts.h"
#include "game/world/geography/geography_set.h"
#include "game/world/map/map_state.h"
#include "game/world/map/scene.h"
#include "game/world/visual/char_visual.h"
#include "game/world/visual/viml.h"

namespace thv {

namespace {

void SetPointer(bren::CLuaState& state, const char* name, void* pointer)
{
    bren::SetContextGlobal(state.GetState(), name, pointer);
}

// One non-empty list is enough; a description with none gets a visual but no geometry.
bool HasCollisionLists(const CViml& description)
{
    return !description.charLayerModel.empty() || !description.cameraLayerModel.empty() ||
           !description.effectLayerModel.empty() || !description.rayLayerModel.empty();
}

} // namespace

// ---- damage handler

CTrapDamageHandler::CTrapDamageHandler(CTrap* owner) : CDamageHandler(owner), trap_(owner) {}

bool CTrapDamageHandler::QueueHit(const HitRef& hit)
{
    // The empty test must come first, since the definition is read through the hit.
    if (hit.empty() || hit->definition->hitMode == 0xFFFFFFFFu)
        return false;
    const CBreakableRecord& record = trap_->GetRecord();
    if (!record.hitScript.IsEmpty()) {
        bren::CScriptState state;
        OpenHostLibraries(state, ScriptHost::TrapHit);
        SetPointer(state, "g_hit", hit.get());
        bren::CScriptChunk script = record.hitScript;
        state.Run(script);
        // A refused hit ends here, so it is never queued and costs no hit point.
        if (!state.GetResult())
            return false;
    }
    return CDamageHandler::QueueHit(hit);
}

void CTrapDamageHandler::ProcessHits()
{
    if (GetPendingHits().empty())
        return;
    // The loop works on its own list, so a hit queued while these are handled cannot disturb the
    // iteration.
    const std::vector<PendingHit> hits = TakePendingHits();
    std::int32_t n = CurrentHp();
    CScene* scene = trap_->GetScene();
    for (const PendingHit& entry : hits) {
        CHit& hit = *entry.hit;
        hit.Register(static_cast<std::int32_t>(trap_->GetId()));
        const CAttackDefinition& definition = *hit.definition;
        // The attacker's handler hears of the hit only with a non-zero grade, a positive param4
        // and an attacker that is a character.
        if (definition.gradeValue != 0 && definition.param4 > 0)
            if (CCharacter* attacker = AttackerOf(hit))
                attacker->GetDamageHandler().AcceptHitLanded(hit);
        --n;
        // Only the first lethal hit becomes the killer. With 2 points and three hits, n runs 1, 0,
        // -1: the second hit is recorded, the third still plays its sound and effect, and the
        // stored value ends at 0.
        if (n <= 0 && GetKillingHit().empty())
            SetKiller(entry);
        if (hit.impactSound != 0)
            PlaySe(hit.impactSound);
        if (hit.impactEffect > 0 && scene)
            scene->AddEffect(static_cast<std::uint32_t>(hit.impactEffect), {}, entry.point, D3DXVECTOR3(0, 0, 1),
                             1.0f, nullptr);
    }
    const std::int32_t total = MaxHp();
    if (n > 0) {
        SetCurrentHp(std::min(n, total));
    } else {
        SetCurrentHp(std::min(0, total));
        // Deactivating does not break the object yet; that happens in LeaveScene, while the scene
        // is still at hand.
        trap_->Deactivate();
    }
}

// Queued hits are not applied here; they wait for ProcessHits.
bool CTrapDamageHandler::Update()
{
    PruneFinishedHits();
    return true;
}

CGeography* CTrapDamageHandler::GetOwnerGeometry() { return trap_->GetGeometry().get(); }

// ---- breakable

CTrap::CTrap(const bren::ref_object<CBreakableRecord>& record, std::int32_t side, std::uint32_t explicitId)
    : CCharacter(2, explicitId, side), record_(record)
{
    // Later methods read the record without testing it, so an empty reference is rejected at
    // construction.
    if (record_.empty())
        throw bren::Common::CNullPointerException("null");
    SetPushWeight(0);
    SetDamageHandler(DamageHandlerRef(new CTrapDamageHandler(this)));
}

CTrap::~CTrap()
{
    geometry_.release();
    record_.release();
}

void CTrap::Step() { GetDamageHandler().Update(); }

bool CTrap::ProbeGround(CMotionState& probe)
{
    CScene* scene = GetScene();
    if (!scene)
        return false;
    if (!scene->HasGeography())
        return scene->QueryGround(probe);
    // The own geometry is passed along to be left out; otherwise the object could find its own
    // collision pieces under its feet and rest on them. The pointer is null when none was
    // registered.
    return scene->GetGeography().TestGround(probe, geometry_.get());
}

void CTrap::EnterScene(CScene* scene)
{
    CCharacter::EnterScene(scene);
    // Runs on each entry, so an object entering again starts with full hit points.
    SetupStats(0);
    visualLoaded_ = false;
    if (!scene)
        return;
    SetReferenceNode(scene->GetRoot());
    // The node is taken off its current parent before it is hung under the scene's root.
    GetNode()->Detach();
    scene->GetRoot()->AddChild(GetNode());
    LoadVisual(*scene);
}

void CTrap::LoadVisual(CScene& scene)
{
    const std::string& name = record_->name;
    // A name that is no description (a hidden plate) shows nothing by design.
    if (!bren::HasSuffixNoCase(name, ".viml"))
        return;
    // A missing or broken description leaves the breakable without a visual: logged, never an
    // error box or an exception out of a map script.
    try {
        // Tested before loading so that a missing file leaves a log line naming the record.
        if (OpenResource(name).empty()) {
            bren::WriteLog("NotFound:" + name + " (breakable " + std::to_string(record_->id) + " shows nothing)");
            return;
        }
        CViml description;
        if (!description.Load(name))
            return;
        // Geometry comes before the visual. If creating the visual throws, the geometry stays
        // registered, and LeaveScene still removes it because it tests the handle, not
        // visualLoaded_.
        if (HasCollisionLists(description))
            RegisterGeometry(scene, description);
        SetVisual(CreateCharacterVisual(description));
        visualLoaded_ = true;
    } catch (...) {
        bren::LogCaughtException();
    }
}

void CTrap::RegisterGeometry(CScene& scene, const CViml& description)
{
    if (!scene.HasGeography())
        return;
    CGeographyDef def;
    def.layerModels[0] = description.charLayerModel;
    def.layerModels[1] = description.cameraLayerModel;
    def.layerModels[2] = description.effectLayerModel;
    def.layerModels[3] = description.rayLayerModel;
    def.explicitLayers = true;
    def.collision = true;
    def.visual = false;
    def.pos = GetNextFeet();
    def.dir = GetDirection();
    def.scale = D3DXVECTOR3(1, 1, 1);
    // Fixed pieces are merged for good when the map is finished; a breakable must be removable.
    def.collisionType = description.collisionType == GEO_DYNAMIC ? GEO_DYNAMIC : GEO_STATIC;
    // The handle is kept for two uses: ProbeGround excludes this piece, and LeaveScene removes it.
    geometry_ = scene.GetGeography().Add(def, nullptr, nullptr, GEO_AUTO_ID);
}

void CTrap::LeaveScene(CScene* scene)
{
    // Must run before the geometry and scene are given up, as breaking needs both position and
    // scene. Without a killing hit the object goes quietly, with no script, effects or trap.
    if (scene && !GetDamageHandler().GetKillingHit().empty())
        Break(*scene);
    if (!geometry_.empty()) {
        if (scene && scene->HasGeography())
            scene->GetGeography().Remove(geometry_);
        // Released even without a scene or scenery, so no stale handle survives into the next
        // entry.
        geometry_.release();
    }
    GetNode()->Detach();
    CCharacter::LeaveScene(scene);
}

void CTrap::Break(CScene& scene)
{
    const CBreakableRecord& record = *record_;
    // Read below without a test; the caller has already made sure it is set.
    const HitRef& lethal = GetDamageHandler().GetKillingHit();
    auto* attacker = dynamic_cast<CCharacter*>(lethal->attacker.get());
    if (!record.breakScript.IsEmpty()) {
        bren::CScriptState state;
        OpenHostLibraries(state, ScriptHost::TrapScript);
        SetPointer(state, "g_map", &scene);
        SetPointer(state, "g_entity", this);
        // With -1 the global is not set, so the script reads g_parentid as nil.
        if (record.parentId != -1) {
            state.PushNumber(record.parentId);
            lua_setfield(state.GetState(), LUA_GLOBALSINDEX, "g_parentid");
        }
        // Mended: a scene-owned trap attack has no attacker to be the visitor.
        if (attacker)
            attacker->SetScriptGlobals(state);
        bren::CScriptChunk script = record.breakScript;
        state.Run(script);
    }
    SphereRef anchor = GetVisual()->GetFocusSphere();
    const D3DXVECTOR3 position = anchor ? anchor->GetWorldPosition(*this) : GetPosition();
    // Effects are scaled by the sphere's diameter: a radius of 1.2 gives 2.4, and without a sphere
    // 0.5 gives 1.0.
    const float scale = (anchor ? anchor->radius : 0.5f) * 2.0f;
    const D3DXVECTOR3 direction = GetDirection();
    for (std::uint32_t effect : {record.breakEffect1, record.breakEffect2})
        if (effect != 0)
            scene.AddEffect(effect, {}, position, direction, scale, nullptr);
    if (record.breakSound != 0)
        PlaySe(static_cast<std::int32_t>(record.breakSound));
    // Everything below belongs to the sprung trap; if the chance fails, the object has merely
    // broken.
    if (!record.TestTrapChance())
        return;
    if (record.trapEffect != 0)
        scene.AddEffect(record.trapEffect, {}, position, direction, scale, nullptr);
    if (record.trapSound != 0)
        PlaySe(static_cast<std::int32_t>(record.trapSound));
    // A record id without an entry in the table springs no attack, though the trap effect and
    // sound have already played.
    if (const CAttackHitRecord* attack = CAttackData::Find(CAttackData::HitsOf("trap"), "brk", record.id))
        scene.CreateAttackHit(*attack, position, D3DXVECTOR3(0, 0, 1), true);
}

void CTrap::SaveMapState(CMapState& store) { store.AddBreakable(record_, GetNextFeet(), GetDirection()); }

const std::string& CTrap::GetName() { return record_->name; }

void CTrap::SetMotion(const std::string& name, std::int32_t flags)
{
    // Stays false when the lookup throws, so the motion request is dropped.
    bool hasMotions = false;
    try {
        hasMotions = !GetVisual()->GetAnimationNameMap().empty();
    } catch (const bren::Common::CException&) {
        // A visual without a motion list.
    }
    if (hasMotions)
        CCharacter::SetMotion(name, flags);
}

void CTrap::SetupStats(std::int32_t)
{
    CParamSlot& hp = GetParamBlock().GetSlot(kStatHp);
    hp.base = record_->hitPoints;
    hp.current = hp.GetEffective();
}

TrapRef CreateTrap(const bren::ref_object<CBreakableRecord>& record) { return TrapRef(new CTrap(record, -2, 0)); }

} // namespace thv
