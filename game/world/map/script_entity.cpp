/*
 * Gives a definition-driven map object its visual, collision body, trigger and script states, and
 * runs them frame by frame. EnterScene runs the setup scripts, which may refuse entry, then
 * attaches the node and builds the visual from a cache shared between entities. Update then steps
 * animation, follows a bound character, continues waiting scripts and tests the scene's characters
 * against the trigger, starting the script for those that hit. A script that returns false
 * deactivates the entity. LeaveScene undoes the scene-side work, and scene_ must be set for
 * building a visual and for visits.
 */
#include "game/world/map/script_entity.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "framework/app/input_device.h"
#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/core/random.h"
#include "framework/core/text.h"
#include "framework/scene/model.h"
#include "game/app/game_state.h"
#include "game/data/enumerations.h"
#include "game/player/player.h"
#include "game/player/player_list.h"
#include "game/script/script_hosts.h"
#include "game/world/characters/character.h"
#include "game/world/characters/player_char.h"
#include "game/world/geography/geography_def.h"
#include "game/world/geography/geography_set.h"
#include "game/world/map/scene.h"
#include "game/world/visual/char_visual.h"
#include "game/world/visual/model_visual.h"
#include "game/world/visual/viml.h"
#include "game/world/visual/visual_by_name.h"
#include "game/world/visual/vmod.h"

namespace thv {

namespace {

constexpr float kEpsilon = 1.1920929e-07f;

// A dress that cannot be read is reported and left off: the entity shows in its own.
bool LoadEntityDress(CVmod& vmod, const std::string& name)
{
    try {
        return vmod.Load(name);
    } catch (const bren::Common::CException&) {
        bren::LogCaughtException();
        return false;
    }
}

// Plain visual sources (no "/") load once: the prototype and its collision record, by file name.
struct CachedVisual {
    VisualRef prototype;
    bren::ref_object<CGeographyDef> shapes;
};

// A function-local static is built on first call, so the map exists however early an entity asks
// for it.
std::map<std::string, CachedVisual>& VisualCache()
{
    static std::map<std::string, CachedVisual> cache;
    return cache;
}

// g_player and g_sprite of the active player; nil without one.
void SetPlayerGlobals(bren::CScriptState& state)
{
    if (CPlayer* player = FindActivePlayer())
        player->SetScriptGlobals(state);
    else
        SetLightGlobal(state, "g_player", nullptr);
}

// The camera of the player character in the field; null when the player has none in a map.
void* FieldCamera()
{
    CPlayer* player = FindActivePlayer();
    auto* character = player ? dynamic_cast<CPlayerChar*>(player->GetCharacter()) : nullptr;
    return character ? &character->GetCamera() : nullptr;
}

// Each component is tested alone, so a vector counts as zero only when all three lie within the
// epsilon.
bool IsZero(const D3DXVECTOR3& v)
{
    return std::fabs(v.x) <= kEpsilon && std::fabs(v.y) <= kEpsilon && std::fabs(v.z) <= kEpsilon;
}

D3DXVECTOR3 Normalize(const D3DXVECTOR3& v)
{
    D3DXVECTOR3 out;
    D3DXVec3Normalize(&out, &v);
    return out;
}

// The collision record of a .viml that names any collision layer model; empty otherwise.
bren::ref_object<CGeographyDef> CollisionShapes(const CViml& viml, const std::string& file)
{
    // The order here fixes the index in layerModels: 0 character, 1 camera, 2 effect, 3 ray.
    // Reordering the array would give models to the wrong layer.
    const std::string* layers[4] = {&viml.charLayerModel, &viml.cameraLayerModel, &viml.effectLayerModel,
                                    &viml.rayLayerModel};
    if (std::all_of(std::begin(layers), std::end(layers), [](const std::string* s) { return s->empty(); }))
        return {};
    bren::ref_object<CGeographyDef> def(new CGeographyDef());
    for (int i = 0; i < 4; ++i)
        def->layerModels[i] = *layers[i];
    def->src = file;
    def->collision = true;
    def->explicitLayers = true;
    def->collisionType = viml.collisionType;
    return def;
}

} // namespace

// The result has unit length: (0, 0, 2) gives (0, 0, 1). A zero input gets a random heading in the
// horizontal plane, since y stays 0.
D3DXVECTOR3 DirectionOrRandom(const D3DXVECTOR3& v)
{
    if (!IsZero(v))
        return Normalize(v);
    float x = 0.0f;
    float z = 0.0f;
    // Draws again when both values are near zero, because such a pair has no direction to
    // normalize.
    do {
        x = bren::GetRandom().RangeFloat(-1.0f, 1.0f);
        z = bren::GetRandom().RangeFloat(-1.0f, 1.0f);
    } while (std::fabs(x) <= kEpsilon && std::fabs(z) <= kEpsilon);
    return Normalize(D3DXVECTOR3(x, 0.0f, z));
}

std::size_t GetEntityVisualCacheSize() { return VisualCache().size(); }

// Only the cache's own references are dropped. Clearing one kind keeps the entries, so BuildVisual
// can reload a missing prototype and still reuse the shapes left beside it; the map is emptied
// only when both kinds go.
void ClearEntityCaches(bool visuals, bool extras)
{
    for (auto& [name, cached] : VisualCache()) {
        if (visuals)
            cached.prototype.release();
        if (extras)
            cached.shapes.release();
    }
    if (visuals && extras)
        VisualCache().clear();
}

CScriptEntity::CScriptEntity(std::int32_t id, const EntityDefRef& definition, const std::string& fileName,
                             const D3DXVECTOR3& position, const D3DXVECTOR3& direction, const D3DXVECTOR3& scale,
                             std::int32_t definitionNumber)
    : id_(id), definition_(definition), fileName_(fileName), definitionNumber_(definitionNumber), scale_(scale)
{
    // The definition must be set: GetDefinition throws on an empty one, and the constructor then
    // fails before any trigger exists.
    Place(position, DirectionOrRandom(direction));
    SetTriggerKind(GetDefinition()->triggerKind);
}

CScriptEntity::~CScriptEntity()
{
    // The script states close first: a finalizer that runs at the close may still call the
    // entity's bindings, which should find it whole.
    visitorStates_.clear();
    ownState_.release();
    trigger_.release();
    fades_.clear();
    bound_ = {};
    // The scene's geography is told to remove the body while the handle still refers to it; the
    // release comes after.
    if (!body_.empty() && scene_ && scene_->HasGeography())
        scene_->GetGeography().Remove(body_);
    body_.release();
}

const EntityDefRef& CScriptEntity::GetDefinition() const
{
    if (definition_.empty())
        throw bren::Common::CNullPointerException("null");
    return definition_;
}

// Replaces the current trigger object at once. Scripts can cause this in the middle of a visit,
// which is why Update works on its own reference.
void CScriptEntity::SetTriggerKind(std::int32_t kind) { trigger_ = CEntityTrigger::Create(*this, kind); }

// Takes the length of each of the first three matrix rows, so rotation does not affect the result:
// a row (0, 0, 2) gives 2. The sign is lost, and a mirrored axis of -2 also reads as 2.
D3DXVECTOR3 CScriptEntity::GetNodeScale() const
{
    const D3DXMATRIX& m = GetNode()->GetLocalMatrix();
    return D3DXVECTOR3(std::sqrt(m._11 * m._11 + m._12 * m._12 + m._13 * m._13),
                       std::sqrt(m._21 * m._21 + m._22 * m._22 + m._23 * m._23),
                       std::sqrt(m._31 * m._31 + m._32 * m._32 + m._33 * m._33));
}

void CScriptEntity::SetNodeScale(const D3DXVECTOR3& scale) { GetNode()->SetScale(scale.x, scale.y, scale.z); }

// Null ends the binding, and Update then leaves the entity where it last stood.
void CScriptEntity::BindCharacter(CCharacter* character)
{
    bound_ = character ? character->GetWorldSelf() : bren::ref_entry<CWorldObject>();
}

CCharacter* CScriptEntity::GetBoundCharacter() const { return dynamic_cast<CCharacter*>(bound_.get()); }

bren::ref_object<bren::CScriptState> CScriptEntity::CreateScriptState()
{
    bren::ref_object<bren::CScriptState> state(new bren::CScriptState());
    OpenHostLibraries(*state, ScriptHost::EntityEvent);
    // Light globals carry bare pointers that do not keep their targets alive, so the state must be
    // closed before the entity goes, as the destructor does.
    SetLightGlobal(*state, "g_entity", this);
    SetLightGlobal(*state, "g_map", scene_);
    SetPlayerGlobals(*state);
    SetLightGlobal(*state, "g_camera", FieldCamera());
    return state;
}

// Picks the state a script runs in. Normally one state serves all visitors and is made on first
// use; a definition whose name starts with "!!" gets a separate state per visitor, so one
// visitor's waiting script does not block another's.
bren::CScriptState& CScriptEntity::GetScriptState(CCharacter* visitor)
{
    if (!ownState_.empty())
        return *ownState_;
    // Searching backwards from position 0 can match only at the start: "!!door" qualifies,
    // "door!!" does not.
    if (GetDefinition()->name.rfind("!!", 0) == 0) {
        // Entries whose visitor is gone are dropped first, so the table does not grow with every
        // character that ever passed.
        for (auto it = visitorStates_.begin(); it != visitorStates_.end();)
            it = it->second.who.empty() ? visitorStates_.erase(it) : std::next(it);
        const std::uint32_t key = visitor ? visitor->GetId() : 0;
        VisitorState& entry = visitorStates_[key];
        const CWorldObject* who = visitor;
        // The id alone is not enough: if it now belongs to another object, the old state is
        // replaced instead of being handed to the newcomer.
        if (entry.state.empty() || entry.who.get() != who) {
            entry.who = visitor ? visitor->GetWorldSelf() : GetWorldSelf();
            entry.state = CreateScriptState();
        }
        return *entry.state;
    }
    ownState_ = CreateScriptState();
    return *ownState_;
}

void CScriptEntity::RunScriptFor(CCharacter* visitor)
{
    CEntityDef& definition = *GetDefinition();
    // Without a script nothing happens at all, and the visitor's input is left untouched.
    if (definition.script.IsEmpty())
        return;
    bren::CScriptState& state = GetScriptState(visitor);
    // A run that still waits is left to go on: pushing globals into its suspended stack would
    // pile up there, and a second run cannot start before it ends.
    if (state.IsIdle()) {
        // Set before each run, because a shared state may still hold the globals of the previous
        // visitor.
        if (visitor)
            visitor->SetScriptGlobals(state);
        state.Run(definition.script);
        if (!state.GetResult())
            Deactivate();
    }
    // The press that started the visit must not be seen again: the keys are cleared, and the pad
    // history reads as the current word held (zeros would turn a held button into a new press on
    // the next frame, firing the trigger again).
    if (visitor) {
        bren::CInputDevice& device = visitor->GetInputDevice();
        device.Fill(0, 0, device.GetPadWord());
    }
}

void CScriptEntity::UpdateScripts()
{
    if (!ownState_.empty()) {
        ownState_->Update();
        return;
    }
    // References are copied first because a script may change visitorStates_ while it runs; the
    // copies keep the loop valid and each state alive until its update ends.
    std::vector<bren::ref_object<bren::CScriptState>> states;
    for (const auto& [id, entry] : visitorStates_)
        states.push_back(entry.state);
    for (const auto& state : states)
        state->Update();
}

void CScriptEntity::EnterScene(CScene& scene)
{
    SetScene(&scene);
    SetReferenceNode(scene.GetRoot());
    std::string source = GetDefinition()->visual;
    CEntityDef& definition = *GetDefinition();
    if (!definition.bindscript.IsEmpty()) {
        bren::CScriptState state;
        OpenHostLibraries(state, ScriptHost::EntitySetup);
        // The script gets the address of the local string, so it can choose another visual for
        // this entity without altering the definition. The pointer is good only during this call.
        SetLightGlobal(state, "g_visualsrc", &source);
        SetLightGlobal(state, "g_entity", this);
        SetLightGlobal(state, "g_map", &scene);
        SetPlayerGlobals(state);
        state.Run(definition.bindscript);
        // On refusal the scene is cleared before the node was attached, so there is nothing to
        // detach.
        if (!state.GetResult()) {
            ClearScene();
            Deactivate();
            return;
        }
    }
    // Kind 1 starts the main script on entry, without a visitor. It runs before the node is
    // attached, and a false result keeps the entity out of the scene.
    if (definition.triggerKind == 1 && GetScriptState(nullptr).IsIdle()) {
        bren::CScriptState& state = GetScriptState(nullptr);
        SetPlayerGlobals(state);
        state.Run(definition.script);
        if (!state.GetResult()) {
            ClearScene();
            Deactivate();
            return;
        }
    }
    scene.GetRoot()->AddChild(GetNode());
    if (source.empty())
        return;
    hasVisual_ = true;
    BuildVisual(source);
}

// The source reads as file/dress/gender with the last two optional: "a.viml" is plain, while
// "a.viml/b/c" loads dress b and takes the gender from c.
void CScriptEntity::BuildVisual(const std::string& source)
{
    const std::vector<std::string> parts = bren::Tokenize(source, "/", "'\"");
    if (parts.empty())
        return;
    const std::string& file = parts[0];
    const bool plain = parts.size() < 2;
    const std::uint8_t gender = parts.size() > 2 ? GenderFromName(parts[2]) : 0;
    CachedVisual made;
    // Sources with a dress or gender skip the cache in both directions, since the key is the file
    // name alone and could not tell the variants apart.
    if (plain) {
        auto it = VisualCache().find(file);
        if (it != VisualCache().end())
            made = it->second;
    }
    // Also true for a cached entry without a prototype, after a failed load or a cleared cache, so
    // the load is tried again.
    if (made.prototype.empty()) {
        if (bren::HasSuffixNoCase(file, ".viml")) {
            VmodRef vmod;
            if (!plain) {
                vmod = VmodRef(new CVmod());
                if (!LoadEntityDress(*vmod, parts[1]))
                    vmod.release();
            }
            CViml viml(vmod);
            if (viml.Load(file, gender)) {
                made.prototype =
                    CreateCharacterVisual(viml, scene_->GetMap() ? scene_->GetMap()->GetReplaceList().get() : nullptr);
                // Shapes that survived in the cache are kept and not built again.
                if (made.shapes.empty())
                    made.shapes = CollisionShapes(viml, file);
            }
        } else {
            made.prototype = LoadVisualByName(file);
        }
        if (plain)
            VisualCache()[file] = made;
    }
    if (!made.shapes.empty() && scene_->HasGeography()) {
        // A copy takes the scale, because the record itself may be shared with other entities
        // through the cache.
        CGeographyDef body = *made.shapes;
        body.scale = scaleVisual_ ? scale_ : D3DXVECTOR3(1, 1, 1);
        body_ = scene_->GetGeography().Add(body, nullptr, GetNode().get(), GEO_AUTO_ID);
    }
    if (made.prototype.empty())
        return;
    // Read before SetVisual replaces the old visual, so an animation or frame chosen earlier
    // carries over to the new one.
    const std::int32_t animation = GetVisual()->GetAnimationIndex();
    const std::int32_t frame = GetVisual()->GetFrame();
    // Each entity gets its own clone, so its scale and animation do not reach the shared
    // prototype.
    SetVisual(made.prototype->Clone(false));
    if (scaleVisual_)
        GetVisual()->SetScale(scale_);
    if (animation != 0 || frame != 0)
        GetVisual()->SetAnimationAndFrame(animation, frame);
}

void CScriptEntity::LeaveScene(CScene& scene)
{
    // The visual is told of the detach while it is still the current one; the empty model visual
    // put in later keeps GetVisual usable outside a scene.
    GetVisual()->OnDetach(*this);
    GetNode()->Detach();
    if (!body_.empty()) {
        if (scene.HasGeography())
            scene.GetGeography().Remove(body_);
        body_.release();
    }
    SetVisual(VisualRef(new CModelVisual()));
    ClearScene();
}

void CScriptEntity::Update()
{
    if (!IsActive())
        return;
    if (hasVisual_)
        GetVisual()->StepFrame(true);
    // Following comes before the scripts and visits, so both see this frame's position.
    if (CCharacter* bound = GetBoundCharacter())
        Place(bound->GetNextFeet(), bound->GetDirection());
    UpdateScripts();
    // Tested after the scripts, which may have removed the trigger or taken the entity out of its
    // scene.
    if (trigger_.empty() || !scene_)
        return;
    const D3DXVECTOR3 foot = GetNextFeet();
    // Held: a visit may run scripts that change the scene's table.
    std::vector<ActorRef> visitors;
    for (const auto& [id, actor] : scene_->GetEntities())
        visitors.push_back(actor);
    // Keeps the trigger alive through the loop, even if a visitor's script replaces trigger_.
    const EntityTriggerRef trigger = trigger_;
    for (const ActorRef& actor : visitors) {
        auto* character = dynamic_cast<CCharacter*>(actor.get());
        if (!character || !character->Visit(foot, *trigger))
            continue;
        RunScriptFor(character);
        // Once a script has switched the entity off, the remaining characters are not tested this
        // frame.
        if (!IsActive())
            break;
    }
}

void CScriptEntity::UpdateCameraFade(const CFadeView& view)
{
    if (!hasVisual_ || !GetVisual()->FindMainModel())
        return;
    // Records of dead views go before the lookup, so a new view that reuses an id starts with a
    // fresh record.
    for (auto it = fades_.begin(); it != fades_.end();)
        it = it->second.alive.expired() ? fades_.erase(it) : std::next(it);
    auto [it, made] = fades_.try_emplace(view.GetFadeViewId());
    if (made)
        it->second.alive = view.GetAliveToken();
    it->second.record.Update(*this, view);
}

// Null until UpdateCameraFade has run for this view. The pointer leads into fades_, so it must not
// be kept past the next update, which may erase the record.
const CCameraFade* CScriptEntity::FindCameraFade(const CFadeView& view) const
{
    auto it = fades_.find(view.GetFadeViewId());
    return it == fades_.end() ? nullptr : &it->second.record;
}

bool CScriptEntity::CollideGeography(bren::CSphereSweep& query)
{
    if (!scene_ || !scene_->HasGeography())
        return false;
    return scene_->GetGeography().TestGround(query, body_.get());
}

CEffectManager* CScriptEntity::GetEffectManager()
{
    return scene_ ? scene_->GetEffectManager() : CWorldObject::GetEffectManager();
}

float CScriptEntity::GetInterruptFadeSquared() const
{
    auto* visual = dynamic_cast<const CCharVisual*>(GetVisual().get());
    // Without a character visual the limit is FLT_MAX, which no finite squared distance exceeds.
    return visual ? visual->interruptFadeSquared : FLT_MAX;
}

float CScriptEntity::GetFarHideSquared() const
{
    auto* visual = dynamic_cast<const CCharVisual*>(GetVisual().get());
    return visual ? visual->farHideSquared : FLT_MAX;
}

float CScriptEntity::GetNearHideSquared() const
{
    auto* visual = dynamic_cast<const CCharVisual*>(GetVisual().get());
    // The fallback is negative because this is a lower limit: no squared distance falls below
    // -FLT_MAX.
    return visual ? visual->nearHideSquared : -FLT_MAX;
}

// The centre goes through the entity node's world matrix, while the radius is scaled by the
// visual's own node. Without a main model the result is a zero sphere at the origin.
void CScriptEntity::GetWorldSphere(D3DXVECTOR3& centre, float& radius) const
{
    centre = D3DXVECTOR3(0, 0, 0);
    radius = 0.0f;
    const bren::CModel* model = GetVisual()->FindMainModelConst();
    if (!model)
        return;
    centre = model->sphereCentre;
    radius = model->sphereRadius;
    const D3DXMATRIX& world = GetNode()->GetWorldMatrix();
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    if (world != identity)
        D3DXVec3TransformCoord(&centre, &centre, &world);
    if (const bren::TransformNodeRef& node = GetVisual()->GetNode()) {
        const D3DXMATRIX& m = node->GetWorldMatrix();
        // Works on squared row lengths and takes one root at the end. Rows of squared length 1, 9
        // and 4 give 9, so a radius of 2 becomes 6; using the largest axis keeps the sphere big
        // enough under uneven scaling.
        float largest = 0.0f;
        for (int r = 0; r < 3; ++r)
            largest = std::max(largest, m.m[r][0] * m.m[r][0] + m.m[r][1] * m.m[r][1] + m.m[r][2] * m.m[r][2]);
        radius *= std::sqrt(largest);
    }
}

void CScriptEntity::SetFadeAlpha(float alpha) { GetVisual()->SetAlpha(alpha); }
void CScriptEntity::UseTranslucentOrders() { GetVisual()->MakeTranslucent(); }

void CScriptEntity::RestoreOrders()
{
    GetVisual()->RestoreMaterialCodes();
    GetVisual()->ApplyDefaultLighting();
}

// Only the material code changes: the visual stays attached, and Update goes on stepping its
// animation.
void CScriptEntity::HideParts() { GetVisual()->SetMaterialCode(0); }

} // namespace thv
