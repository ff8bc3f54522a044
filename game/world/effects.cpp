/*
 * Spawns the game's effects from the pool or fresh, updates them with an optional ground probe,
 * and lets their key events play sounds and make hits. SpawnEffect gives an effect its scene; the
 * caller adds it to a manager and may bind it to a game object. Update ends an effect whose bound
 * object is gone, and otherwise advances it and sweeps the geometry if its record asks for that.
 * The two commands look their entries up in cached table sections, so CacheEffectEventTables has
 * to run before they find anything.
 */
#include "game/world/effects.h"

#include <string>

#include "framework/core/exception.h"
#include "framework/effect/effect_list.h"
#include "framework/gfx/texture_cache.h"
#include "framework/io/stream_util.h"
#include "framework/scene/maths.h"
#include "game/app/game_data.h"
#include "game/resource/media.h"
#include "game/world/combat/hit.h"
#include "game/world/combat/world_object.h"
#include "game/world/geography/geography_set.h"
#include "game/world/map/scene.h"

namespace thv {

namespace {

// The probe reaches this much further down with EFD_REACH_DOWN.
constexpr float kProbeReach = 10.0f;

bool g_textureFlagsOn = false;
std::set<std::uint32_t> g_texturesLoaded;

const AttackInnerMap<std::uint32_t> kNoSounds;
const AttackInnerMap<CAttackHitRecord> kNoHits;
// Starts at the empty map, as does the hit section below, so the commands can dereference it
// before the tables are cached.
const AttackInnerMap<std::uint32_t>* g_soundSection = &kNoSounds;
const AttackInnerMap<CAttackHitRecord>* g_hitSection = &kNoHits;

EffectSoundPlayer g_soundPlayer = nullptr;

std::uint32_t g_staggerCounter = 0;

D3DXVECTOR3 NodePosition(const bren::CTransformNode& node)
{
    const D3DXMATRIX& m = node.GetLocalMatrix();
    return D3DXVECTOR3(m._41, m._42, m._43);
}

// The entry of the effect's id and the slot in a cached section; null when absent.
template <class Value>
const Value* FindEventEntry(const AttackInnerMap<Value>& section, std::uint32_t effectId, std::uint8_t slot)
{
    if (section.empty())
        return nullptr;
    // The key is the id printed as a signed number, so id 4294967295 is looked up as "-1".
    return CAttackData::Find(section, std::to_string(static_cast<std::int32_t>(effectId)), slot);
}

} // namespace

// The order of the reads is the record's layout in the stream; the first read that fails stops the
// chain and gives false.
bool CEffectDataRecord::Parse(bren::CStream& stream)
{
    return stream.Read(&unused, 1) && stream.Read(&probeFlags, 1) && stream.Read(&probeRadius, 4) &&
           stream.Read(&contactEffectId, 4);
}

CEffectDataTable& GetEffectDataTable()
{
    static CEffectDataTable table;
    return table;
}

void LoadEffectDataTable()
{
    // Records are parsed on first use; a damaged one only loses its own probe.
    const std::string name = "efd.tbl";
    if (!OpenTableResource(name, GetEffectDataTable()))
        throw bren::Common::CException("Failed Load:" + name);
}

const CEffectDataRecord* FindEffectData(std::uint32_t id)
{
    return GetEffectDataTable().Find(id);
}

void ResetTextureLoadedFlags(bool on)
{
    g_textureFlagsOn = on;
    // Cleared whether switching on or off, so ids loaded earlier load their textures again after
    // the next switch on.
    g_texturesLoaded.clear();
}

bool AreTextureLoadedFlagsOn() { return g_textureFlagsOn; }

bool IsEffectTextureLoaded(std::uint32_t id) { return g_texturesLoaded.count(id) != 0; }

CEffectInstance::CEffectInstance(std::uint32_t id_, const bren::TransformNodeRef& followNode_, bren::CEffect* parent_,
                                 const D3DXMATRIX& placement_, float scale_, CScene* scene_)
    : CEffect(id_, followNode_, parent_, placement_, scale_), efdRecord(FindEffectData(id_)), scene(scene_)
{
}

CEffectInstance::~CEffectInstance()
{
    hit.release();
    boundObject.Unregister();
}

// efdRecord is not touched: the pool is asked by id, so a reused effect still has the right
// record.
void CEffectInstance::Restart(CScene* owner)
{
    scene = owner;
    Unbind();
    sceneHits = false;
    hit.release();
    keep = 0;
}

void CEffectInstance::Attach(CEffectManager* manager_)
{
    CEffect::Attach(manager_);
    if (!g_textureFlagsOn || !model || g_texturesLoaded.count(id) != 0)
        return;
    // The first attached effect of the id loads its definition's delayed textures.
    for (bren::CModelMaterial& material : model->materials)
        if (material.texture.GetRecord() != nullptr)
            bren::CommitTexture(material.texture);
    // Marked even if no material had a texture to commit, so later effects of the id skip the
    // walk.
    g_texturesLoaded.insert(id);
}

void CEffectInstance::Update(bren::CEffectView& view)
{
    // The handle is empty both for an effect never bound and for one whose object has died; the
    // bound flag tells them apart.
    if (bound && boundObject.empty()) {
        Finish();
        return;
    }
    // A finished hit ends its effect only when its definition names no impact effect; otherwise
    // the effect runs on.
    if (hit && hit->definition && hit->definition->GetImpactEffect() == 0 && hit->IsFinished()) {
        Finish();
        return;
    }
    if (!efdRecord || efdRecord->probeFlags == 0) {
        CEffect::Update(view);
        return;
    }
    if (!scene)
        return;

    // The start of the sweep must be read before the base update moves the node. On frame 0 it is
    // read afterwards instead, so the first sweep has no movement from the node.
    const std::uint16_t start = frame;
    D3DXVECTOR3 p0(0.0f, 0.0f, 0.0f);
    if (start != 0 && node)
        p0 = NodePosition(*node);
    CEffect::Update(view);
    if (IsFinished() || !node)
        return;
    if (start == 0)
        p0 = NodePosition(*node);

    // The sphere is raised by its radius so that its bottom sits at the effect's point, and q is
    // lowered by the same amount. With p0 at height 5, the node now at 4, radius 0.5 and
    // EFD_REACH_DOWN, the centre starts at 5.5 and moves by -11; if the sweep leaves that movement
    // unchanged, q is at -6.
    const float r = efdRecord->probeRadius;
    bren::CSphereSweep probe;
    probe.position = D3DXVECTOR3(p0.x, p0.y + r, p0.z);
    probe.movement = NodePosition(*node) - p0;
    if (efdRecord->probeFlags & EFD_REACH_DOWN)
        probe.movement.y -= kProbeReach;
    probe.radius = r;
    probe.flags = 0;
    ClearResults(probe);
    scene->GetGeography().SweepEffect(probe);
    D3DXVECTOR3 q = probe.position + probe.movement;
    q.y -= r;

    std::uint8_t touched = 0;
    if (probe.floorHit.IsSet())
        touched |= EFD_END_ON_FLOOR;
    if (probe.wallHit.IsSet())
        touched |= EFD_END_ON_WALL;
    if (probe.ceilingHit.IsSet())
        touched |= EFD_END_ON_CEIL;

    // Ends the effect only on a surface that is both touched and asked for: probeFlags 0x09 with a
    // floor hit (0x01) gives 0x01, but with only a wall hit (0x02) gives 0 and the effect goes on.
    if (efdRecord->probeFlags & touched & 0x07) {
        if (efdRecord->contactEffectId != 0 && manager->Knows(efdRecord->contactEffectId)) {
            D3DXVECTOR3 d;
            node->GetWorldAxis(&d, 2);
            d.y = 0.0f;
            bren::Vec3Normalize(&d, &d);
            // Spawned without parent or follow node, because this effect ends right after; the
            // direction has lost its height so that the new effect faces along the ground.
            bren::EffectRef child =
                SpawnEffectAt(efdRecord->contactEffectId, bren::TransformNodeRef(), nullptr, q, d, scale, scene);
            manager->Add(child);
            if (CGameObject* object = GetBoundObject())
                static_cast<CEffectInstance&>(*child).BindTo(*object);
        }
        // On contact a child effect finishes its parent instead of calling its own Finish.
        if (parent)
            parent->Finish();
        else
            Finish();
        return;
    }
    if (efdRecord->probeFlags & EFD_FOLLOW_GROUND)
        node->SetPositionIn(nullptr, q);
}

void CEffectInstance::Finish()
{
    // A repeated call stops here, so the kept hit is not finished twice.
    if (IsFinished())
        return;
    CEffect::Finish();
    if (hit) {
        hit->Finish();
        // The hit must not reach back into an effect that may be gone before it.
        if (hit->carrier == this)
            hit->carrier = nullptr;
        hit.release();
    }
}

bren::EffectRef CEffectInstance::CreateChild(std::uint32_t id_, const bren::TransformNodeRef& followNode_,
                                             bren::CEffect* parent_, const D3DXMATRIX& placement_, float scale_)
{
    bren::EffectRef child = SpawnEffect(id_, followNode_, parent_, placement_, scale_, scene);
    auto& game = static_cast<CEffectInstance&>(*child);
    // Copied even when the object is already dead; the child then holds an empty handle and ends
    // at its first update.
    if (bound) {
        game.bound = true;
        game.boundObject = boundObject;
    }
    game.sceneHits = false;
    return child;
}

// Unlike CreateChild, passes on the scene but not the bound object.
bren::EffectRef CEffectInstance::Spawn(std::uint32_t id_, const bren::TransformNodeRef& followNode_, bren::CEffect* parent_,
                                       const D3DXMATRIX& placement_, float scale_)
{
    return SpawnEffect(id_, followNode_, parent_, placement_, scale_, scene);
}

void CEffectInstance::BindTo(CGameObject& object)
{
    bound = true;
    boundObject.Unregister();
    boundObject = object.GetSelf();
}

void CEffectInstance::Unbind()
{
    bound = false;
    boundObject.Unregister();
    boundObject = bren::ref_entry<CGameObject>();
}

// Null both for an effect never bound and for one whose object has died.
CGameObject* CEffectInstance::GetBoundObject() const
{
    return boundObject.empty() ? nullptr : const_cast<CGameObject*>(boundObject.get());
}

void CEffectInstance::SetHit(const HitRef& kept) { hit = kept; }

bren::EffectRef SpawnEffect(std::uint32_t id, const bren::TransformNodeRef& followNode, bren::CEffect* parent,
                            const D3DXMATRIX& placement, float scale, CScene* scene)
{
    if (bren::EffectRef pooled = bren::GetEffectPool().Take(id)) {
        // On a pooled effect Init and Restart do the constructor's work: Init takes the base
        // arguments, Restart resets the game fields.
        pooled->Init(followNode, parent, placement, scale);
        // Only game effects are pooled by game code; a plain one is restarted as it is.
        if (auto* game = dynamic_cast<CEffectInstance*>(pooled.get()))
            game->Restart(scene);
        return pooled;
    }
    return bren::EffectRef(new CEffectInstance(id, followNode, parent, placement, scale, scene));
}

bren::EffectRef SpawnEffectAt(std::uint32_t id, const bren::TransformNodeRef& followNode, bren::CEffect* parent,
                              const D3DXVECTOR3& position, const D3DXVECTOR3& direction, float scale, CScene* scene)
{
    return SpawnEffect(id, followNode, parent, bren::BuildPlacement(position, direction), scale, scene);
}

void FinishEffectsFollowing(CEffectManager& manager, const bren::CTransformNode& root)
{
    for (const bren::EffectRef& effect : manager.effects.GetEntries()) {
        if (effect->IsFinished())
            continue;
        // Climbs from the followed node through its parents, so an effect two levels below root is
        // found as well as one on root itself.
        for (const bren::CTransformNode* n = effect->followNode; n; n = n->GetParent())
            if (n == &root) {
                effect->Finish();
                break;
            }
    }
}

void StaggerEffect(bren::CEffect& effect)
{
    static const int kSteps[4] = {0, 6, 2, 4};
    static bren::CNullEffectView view;
    // These are full updates against a null view, so four effects started in a row stand 0, 6, 2
    // and 4 updates in. The counter moves on only after the loop, because the loop's limit reads
    // it.
    for (int i = 0; i < kSteps[g_staggerCounter]; ++i)
        effect.Update(view);
    g_staggerCounter = (g_staggerCounter + 1) % 4;
}

void ResetStagger() { g_staggerCounter = 0; }

void CSeCommand::Apply(bren::CEffect& effect, const bren::CKeyByte& key)
{
    const std::uint32_t* number = FindEventEntry(*g_soundSection, effect.id, key.v[0]);
    if (!number)
        return;
    if (g_soundPlayer)
        g_soundPlayer(static_cast<std::int32_t>(*number));
    else
        PlaySe(static_cast<std::int32_t>(*number));
}

void CAddHitCommand::Apply(bren::CEffect& effect, const bren::CKeyByte& key)
{
    const CAttackHitRecord* record = FindEventEntry(*g_hitSection, effect.id, key.v[0]);
    if (!record)
        return;
    auto* game = dynamic_cast<CEffectInstance*>(&effect);
    if (!game)
        return;
    HitRef made;
    // Without sceneHits a living bound object is required, and it may still answer with an empty
    // handle.
    if (!game->sceneHits) {
        CGameObject* object = game->GetBoundObject();
        if (!object)
            return;
        made = object->CreateHit(*record);
    } else {
        if (!game->scene)
            return;
        made = game->scene->CreateAttackHit(*record, D3DXVECTOR3(0.0f, 0.0f, 0.0f), D3DXVECTOR3(0.0f, 0.0f, 1.0f), false);
    }
    if (!made)
        return;
    made->scale = effect.scale;
    // The cast brings a negative index into the byte range of the constants: -6 would become 250,
    // EFFECT_HIT_FOLLOW.
    const auto kind = static_cast<std::uint8_t>(record->GetAttachIndex());
    switch (kind) {
    case EFFECT_HIT_FOLLOW:
        made->attachNode = effect.node;
        made->referenceNode = bren::TransformNodeRef();
        break;
    // Links both ways: the effect holds a handle to the hit, and the hit a plain pointer back that
    // Finish clears.
    case EFFECT_HIT_KEEP:
        game->SetHit(made);
        made->carrier = game;
        break;
    // Finish ends this hit as well, but carrier is not set here.
    case EFFECT_HIT_FOLLOW_AND_KEEP:
        made->attachNode = effect.node;
        made->referenceNode = bren::TransformNodeRef();
        game->SetHit(made);
        break;
    default:
        break;
    }
}

void CacheEffectEventTables()
{
    auto sounds = g_attackSounds.find("ef");
    // Points into the global table, so reloading the tables needs another call. Without an "ef"
    // section it returns to the empty map instead of keeping an old pointer.
    g_soundSection = sounds != g_attackSounds.end() ? &sounds->second : &kNoSounds;
    auto hits = g_attackHits.find("ef");
    g_hitSection = hits != g_attackHits.end() ? &hits->second : &kNoHits;
}

const AttackInnerMap<std::uint32_t>& GetEffectSoundSection() { return *g_soundSection; }

void SetEffectSoundPlayer(EffectSoundPlayer player) { g_soundPlayer = player; }

void RegisterGameEffectCommands(bren::CEffectCommandRegistry& registry)
{
    // The command classes add no fields; Apply gets what it needs from the effect, the key and the
    // cached sections.
    registry.Register("AddHit", bren::EffectCommandRef(new CAddHitCommand()));
    registry.Register("Se", bren::EffectCommandRef(new CSeCommand()));
}

} // namespace thv
