/*
 * Runs a scene frame by frame: it steps the characters, treasures, breakables and map entities,
 * and runs the posted commands, the pending request, the effects and the environment around them.
 * Actors come in through Place, which registers them before they enter, and go out by LeaveScene
 * followed by Erase. A step may run a script that adds or removes actors, so passes walk a held
 * copy and ask the registry again before they touch each one. The character and side views are
 * built from entities_ on demand and are stale after a change there. SetMap attaches a map and
 * then restores its saved state, which the destructor saves before it takes the scene apart.
 */
#include "game/world/map/scene.h"

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/effect/effect_manager.h"
#include "framework/script/handle_object.h"
#include "game/app/game_data.h"
#include "game/data/map_table.h"
#include "game/player/player.h"
#include "game/ui/hud/damage_numbers.h"
#include "game/ui/hud/hud.h"
#include "game/world/characters/character.h"
#include "game/world/characters/player_char.h"
#include "game/world/effects.h"
#include "game/world/env_effect.h"
#include "game/world/geography/geography_set.h"
#include "game/world/map/scene_id.h"
#include "game/world/map/treasure.h"
#include "game/world/visual/shadow.h"

namespace thv {

namespace {

using Registry = std::map<std::uint32_t, ActorRef>;

// The entries of a registry, held for a pass whose calls may add or remove entries (a death
// script that deletes a character).
std::vector<std::pair<std::uint32_t, ActorRef>> HoldEntries(const Registry& registry)
{
    return {registry.begin(), registry.end()};
}

// Whether the registry still holds the actor under the key: an earlier call of the pass may
// have removed it.
bool StillHolds(const Registry& registry, std::uint32_t key, const ActorRef& actor)
{
    auto it = registry.find(key);
    // The pointer is compared as well as the key, so a different actor placed under the same id
    // during the pass does not count as the held one.
    return it != registry.end() && it->second.get() == actor.get();
}

// Copies the handles, so an entity whose update removes entries from the map neither breaks the
// walk nor destroys an entity still to be visited.
std::vector<ScriptEntityRef> HoldMapEntities(const CMap& map)
{
    std::vector<ScriptEntityRef> held;
    for (const auto& [id, entity] : map.GetEntities())
        held.push_back(entity);
    return held;
}

// The same test as StillHolds, for the map's own entities: id and object must both match.
bool MapStillHolds(const CMap& map, const ScriptEntityRef& entity)
{
    auto it = map.GetEntities().find(entity->GetId());
    return it != map.GetEntities().end() && it->second.get() == entity.get();
}

// An inactive actor the registry still holds leaves; true when its entry is then to be dropped
// (the leave may have removed it already).
bool LeftInactive(CScene* scene, const Registry& registry, std::uint32_t key, const ActorRef& actor)
{
    if (actor->IsActive() || !StillHolds(registry, key, actor))
        return false;
    actor->LeaveScene(scene);
    // Asked again because leaving may have removed the entry or put another actor under the key;
    // erasing without asking would drop the newcomer.
    return StillHolds(registry, key, actor);
}

} // namespace

CScene::CScene() : stats_(new CParamBlock()), environment_(new CNoEnvEffect())
{
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    root_ = bren::CreateTransformNode("Scene", identity);
    // There may be no manager at all, so later uses of effectManager_ test it for null.
    effectManager_ = GetEffectManagerIfAny();
    bren::CTextHandleRegistry::Instance().OnSceneBuilt();
    id_ = CreateSceneId(0);
    FillSceneStats();
}

// The scene owns the manager from here on and uses it through effectManager_ in place of the one
// found at construction. Passing null leaves the scene without a manager.
void CScene::SetOwnEffectManager(std::unique_ptr<bren::CEffectManager> manager)
{
    ownEffectManager_ = std::move(manager);
    effectManager_ = ownEffectManager_.get();
}

CScene::~CScene()
{
    // The save runs scripts and may throw. An exception that left a destructor would end the
    // program, so it is logged and the teardown goes on.
    try {
        CMapRecord* record = map_ ? map_->GetRecord() : nullptr;
        // Only a serialized map with a record whose area is not 255 is saved. The save comes
        // before the removals below, while the actors are still in their registries.
        if (record && record->area != 255 && map_->IsSerialized()) {
            // The fallen die before the save, so they are not kept.
            FinishFallen(entities_);
            FinishFallen(breakables_);
            for (const auto& [key, treasure] : HoldEntries(treasures_))
                if (LeftInactive(this, treasures_, key, treasure))
                    Erase(treasures_, key);
            SaveMapState();
        }
    } catch (...) {
        bren::LogCaughtException();
    }
    RemoveAllEntities();
    // Entities a throwing leave kept: nobody may reach them through the scene's entries now.
    while (!entityEntries_.empty())
        DropEntityEntry(entityEntries_.begin()->first);
    RemoveAllTreasures();
    RemoveAllBreakables();
    // The manager may be shared, and AttachMap of another scene points its rootNode elsewhere. Its
    // effects are finished only while it still draws under this scene's root.
    if (effectManager_ && map_ && effectManager_->rootNode == root_.get()) {
        effectManager_->FinishAll();
        effectManager_->rootNode = nullptr;
    }
    if (map_) {
        // The map can outlive the scene and its entities may belong to another scene by now, so
        // only those still in this one are told to leave.
        for (const auto& [id, entity] : map_->GetEntities())
            if (entity->GetScene() == this)
                entity->LeaveScene(*this);
    }
    // Commands and objects may still hold effects under the root.
    std::list<DeferredCommandRef> commands;
    std::list<DeferredCommandRef> objects;
    // The members are emptied before anything is released, so a destructor that looks at the scene
    // finds empty lists. OnRemoved is not called here, unlike in ClearCommands.
    commands.swap(commands_);
    objects.swap(objects_);
    commands.clear();
    objects.clear();
    if (environment_) {
        try {
            environment_->Detach(*this);
        } catch (...) {
            bren::LogCaughtException();
        }
    }
    root_->DetachAllChildren();
}

// The pass is made at the first request. Update skips shadows for a scene that was not asked for
// one.
CShadowPass& CScene::GetShadowPass()
{
    if (!shadowPass_)
        shadowPass_ = std::make_unique<CShadowPass>(root_);
    return *shadowPass_;
}

// Gives each dead character its OnDefeated call and takes it out if that leaves it inactive. One
// that stays active after its defeat keeps its entry, and actors that are not characters are
// passed over.
void CScene::FinishFallen(Registry& registry)
{
    for (const auto& [key, actor] : HoldEntries(registry)) {
        if (!StillHolds(registry, key, actor))
            continue;
        auto* character = dynamic_cast<CCharacter*>(actor.get());
        if (!character || character->IsAlive())
            continue;
        character->OnDefeated();
        if (LeftInactive(this, registry, key, actor))
            Erase(registry, key);
    }
}

// Keeps commands_ in ascending order, with equal orders in the sequence they were posted. With
// orders 1, 3, 3, 5 in the list, a new 3 stops at the 5 and is inserted before it. The command is
// in the list before OnPosted runs.
void CScene::PostCommand(const DeferredCommandRef& command)
{
    const std::int32_t order = command->GetOrder();
    auto it = commands_.begin();
    while (it != commands_.end() && (*it)->GetOrder() <= order)
        ++it;
    commands_.insert(it, command);
    command->OnPosted(*this);
}

// Unlike commands, objects have no order of their own and run in the sequence they were added.
void CScene::AddSceneObject(const DeferredCommandRef& object)
{
    objects_.push_back(object);
    object->OnPosted(*this);
}

// A null pointer throws here instead of being ignored, so the caller learns of it before anything
// is added.
void CScene::AddSceneObjectRaw(CDeferredCommand* object)
{
    if (!object)
        throw bren::Common::CNullPointerException("null", "na", 0);
    AddSceneObject(DeferredCommandRef(object));
}

// Walks the live list, so a command posted during an update may run in the same pass. If an order
// 3 command posts another 3, it lands behind the current one and is reached; a posted 1 lands in
// front and waits for the next frame. One that dies in its own update is removed by the next pass
// that reaches it.
void CScene::UpdateContainer(std::list<DeferredCommandRef>& container)
{
    for (auto it = container.begin(); it != container.end();) {
        // Held across the calls: an object may drop the last other reference to itself.
        DeferredCommandRef object = *it;
        if (!object->IsAlive()) {
            object->OnRemoved(*this);
            it = container.erase(it);
            continue;
        }
        object->Update(*this);
        // An object that stops the pass keeps those behind it waiting until a later frame. This
        // ends only the present list, so a command that stops commands_ does not hold up objects_.
        if (object->StopsPass())
            return;
        ++it;
    }
}

void CScene::UpdateCommands()
{
    UpdateContainer(commands_);
    UpdateContainer(objects_);
}

// Both lists are swapped out first, so whatever an OnRemoved call posts goes into the emptied
// members and survives the clearing.
void CScene::ClearCommands()
{
    std::list<DeferredCommandRef> commands;
    std::list<DeferredCommandRef> objects;
    commands.swap(commands_);
    objects.swap(objects_);
    for (auto& command : commands)
        command->OnRemoved(*this);
    for (auto& object : objects)
        object->OnRemoved(*this);
}

void CScene::SaveCommands(CMapState& state)
{
    for (auto& command : commands_)
        command->SaveState(*this, state);
    for (auto& object : objects_)
        object->SaveState(*this, state);
}

// The registry is recognised by its address: only entities_ feeds the character view and the entry
// table, so treasures and breakables skip that work. An empty handle is ignored.
void CScene::Place(std::map<std::uint32_t, ActorRef>& registry, const ActorRef& actor)
{
    if (!actor)
        return;
    registry[actor->GetId()] = actor;
    // The entry is there before the entity enters: a character takes its self reference from it.
    if (&registry == &entities_) {
        characterViewStale_ = true;
        MakeEntityEntry(actor);
    }
    actor->EnterScene(this);
}

void CScene::MakeEntityEntry(const ActorRef& entity)
{
    const std::uint32_t id = entity->GetId();
    // A replaced entity is not told to leave, but its old entries go with its slot.
    DropEntityEntry(id);
    EntityEntry& slot = entityEntries_[id];
    // This registry is given to the hold as its deleter, and DropEntityEntry gets it back by
    // casting hold.deleter(). The two functions must agree on that type.
    bren::ref_registry* registry = bren::ref_registry::Create(entity.get());
    slot.hold.reset(entity.get(), true, 1, false, registry);
    slot.entry = bren::ref_entry<CActor>(slot.hold, registry);
}

// An id without a slot is passed over, which MakeEntityEntry relies on when an entity is placed
// for the first time.
void CScene::DropEntityEntry(std::uint32_t id)
{
    auto it = entityEntries_.find(id);
    if (it == entityEntries_.end())
        return;
    // Empties every copy (a character that left has done so already; doing it again is harmless).
    if (auto* registry = static_cast<bren::ref_registry*>(it->second.hold.deleter()))
        registry->Destroy();
    entityEntries_.erase(it);
}

// Drops the entry without telling the actor, so callers run LeaveScene first. The view holds plain
// pointers and must be marked stale here, or it would keep pointing at an actor that may be gone.
void CScene::Erase(std::map<std::uint32_t, ActorRef>& registry, std::uint32_t id)
{
    registry.erase(id);
    if (&registry == &entities_) {
        characterViewStale_ = true;
        DropEntityEntry(id);
    }
}

void CScene::AddEntity(const ActorRef& entity) { Place(entities_, entity); }

ActorRef CScene::AddTreasure(const bren::ref_object<CItem>& contents, std::uint8_t kind, std::int32_t life,
                             const bren::ref_object<std::map<std::string, std::string>>& options)
{
    ActorRef treasure(new CTreasure(contents, kind, life, options));
    AddTreasure(treasure);
    return treasure;
}
void CScene::AddTreasure(const ActorRef& treasure) { Place(treasures_, treasure); }
void CScene::AddBreakable(const ActorRef& breakable) { Place(breakables_, breakable); }

// A plate with an id already present replaces the older one.
void CScene::AddPlate(const MinimapPlateRef& plate)
{
    if (plate)
        plates_[plate->GetId()] = plate;
}

void CScene::RemovePlates(std::uint8_t icon)
{
    std::erase_if(plates_, [icon](const auto& entry) { return entry.second->GetIcon() == icon; });
}

// Goes by id alone: the entity now held under that id is the one that leaves.
void CScene::RemoveEntity(const ActorRef& entity)
{
    if (entity)
        RemoveEntity(entity->GetId());
}

void CScene::RemoveEntity(std::uint32_t id)
{
    auto it = entities_.find(id);
    if (it == entities_.end())
        return;
    // Keeps the entity alive through its own leave. The erase below goes by id and not by the
    // iterator, since leaving may already have changed the registry.
    ActorRef held = it->second;
    held->LeaveScene(this);
    Erase(entities_, id);
}

bren::ref_entry<CActor> CScene::FindEntityEntry(std::uint32_t id) const
{
    auto it = entityEntries_.find(id);
    if (it == entityEntries_.end())
        return {};
    return it->second.entry;
}

// Returns a copy, for callers that may add or remove entities while they walk it. The reference
// from CharacterView is refilled at the first call after such a change.
std::vector<CCharacter*> CScene::GetCharacters() const { return CharacterView(); }

// Rebuilds the list in ascending id order if entities_ changed since the last call. The side views
// and their grids hold the same plain pointers, so they are thrown away with it.
const std::vector<CCharacter*>& CScene::CharacterView() const
{
    if (characterViewStale_) {
        characterView_.clear();
        for (const auto& [id, entity] : entities_)
            if (auto* character = dynamic_cast<CCharacter*>(entity.get()))
                characterView_.push_back(character);
        characterViewStale_ = false;
        sideViews_.clear();
    }
    return characterView_;
}

const std::vector<CCharacter*>& CScene::SideView(std::int32_t side, bool others) const
{
    // Must come before the lookup below, since refreshing the view may clear sideViews_.
    const std::vector<CCharacter*>& all = CharacterView();
    auto [it, made] = sideViews_.try_emplace({side, others});
    if (made)
        for (CCharacter* c : all)
            if ((c->GetSide() == side) != others)
                it->second.members.push_back(c);
    return it->second.members;
}

// Returns a grid over the side view, or null when the grid is not usable, so callers need another
// way for that case. Building is costly, so an existing grid is kept until its members have moved.
const CCharacterGrid* CScene::SideGrid(std::int32_t side, bool others) const
{
    // Called for its effect: it makes sure the entry exists, so the find on the next line
    // succeeds.
    SideView(side, others);
    SideEntry& entry = sideViews_.find({side, others})->second;
    // Inside a QueryScope the members are tested for movement only once per grid, so characters
    // must not move while a scope is open or the grid lags behind them. Outside a scope every call
    // tests again.
    const bool checked = queryDepth_ > 0 && entry.checkedIn == queryScope_;
    if (!checked) {
        if (!entry.gridMade || entry.grid.Moved(entry.members))
            entry.grid.Build(entry.members);
        entry.gridMade = true;
        entry.checkedIn = queryDepth_ > 0 ? queryScope_ : 0;
    }
    return entry.grid.IsUsable() ? &entry.grid : nullptr;
}

// Only the outermost scope takes a new number. Depth going from 0 to 1 raises queryScope_, while a
// nested scope going from 1 to 2 shares the number and the checks already made. A null scene makes
// the scope do nothing.
CScene::QueryScope::QueryScope(const CScene* scene) : scene_(scene)
{
    if (scene_ && scene_->queryDepth_++ == 0)
        ++scene_->queryScope_;
}

CScene::QueryScope::~QueryScope()
{
    if (scene_)
        --scene_->queryDepth_;
}

// Starts from the beginning of the registry each round, because a leave may remove other entries
// too. If a leave throws, the error is logged and the loop ends with that actor and the rest still
// registered.
void CScene::RemoveAll(std::map<std::uint32_t, ActorRef>& registry)
{
    try {
        while (!registry.empty()) {
            ActorRef first = registry.begin()->second;
            auto it = registry.find(first->GetId());
            // An actor whose present id is not a key is taken by position instead, so each
            // completed round still removes an entry.
            if (it == registry.end())
                it = registry.begin();
            ActorRef held = it->second;
            const std::uint32_t key = it->first;
            held->LeaveScene(this);
            Erase(registry, key);
        }
    } catch (...) {
        bren::LogCaughtException();
    }
}

void CScene::RemoveAllEntities() { RemoveAll(entities_); }
void CScene::RemoveAllTreasures() { RemoveAll(treasures_); }
void CScene::RemoveAllBreakables() { RemoveAll(breakables_); }

void CScene::StepRegistry(Registry& registry)
{
    // What a step adds waits for the next frame; what it removes is not stepped again.
    for (const auto& [key, actor] : HoldEntries(registry)) {
        if (!StillHolds(registry, key, actor))
            continue;
        actor->Step();
        if (LeftInactive(this, registry, key, actor))
            Erase(registry, key);
    }
}

// True means the frame may go on. While the suspension's Step returns true the answer is false;
// once it returns false the suspension is released and the same frame continues.
bool CScene::StepSuspension()
{
    if (!suspension_)
        return true;
    SceneSuspensionRef held = suspension_;
    if (held->Step(*this))
        return false;
    suspension_.release();
    return true;
}

// Stops at the highest value instead of wrapping to 0, the value a newly attached map starts from.
// The first update after attaching counts 1.
std::uint32_t CScene::CountFrame()
{
    if (frameCount_ != 0xFFFFFFFFu)
        ++frameCount_;
    return frameCount_;
}

// Only a scene with an owner can be held back by a suspension or by being inactive; one without an
// owner runs the whole frame.
DWORD CScene::Update(CSceneTask* task)
{
    if (owner_ && !StepSuspension())
        return owner_->GetResultWord();
    CountFrame();
    UpdateCommands();
    RunPendingRequest();
    // Tested after the commands and the request have run, because these go on in an inactive scene
    // and a request that loads a map can make it active again.
    if (owner_ && !active_)
        return owner_->GetResultWord();

    StepRegistry(entities_);
    // Hits, root motion and collisions come after every character has stepped, so they work on the
    // characters' state of this frame and not on a mix of old and new.
    ResolveHits();
    ApplyRootMotion();
    PushApart();
    CollideEntities();
    StepRegistry(treasures_);
    if (map_) {
        // map_ is held: a script may change the scene's map.
        const MapRef map = map_;
        for (const ScriptEntityRef& entity : HoldMapEntities(*map)) {
            if (!MapStillHolds(*map, entity))
                continue;
            entity->Update();
            if (!entity->IsActive() && MapStillHolds(*map, entity)) {
                entity->LeaveScene(*this);
                map->RemoveEntity(entity->GetId());
            }
        }
        // Runs once the map's entities have updated and the inactive ones are out, so the links
        // are worked out against what remains this frame.
        map->UpdateRouteLinks(*this);
    }
    StepRegistry(breakables_);
    // Moves are applied in a pass of their own, after all stepping and collision work. Breakables
    // are not part of it.
    for (Registry* registry : {&entities_, &treasures_})
        for (const auto& [key, actor] : HoldEntries(*registry))
            if (StillHolds(*registry, key, actor))
                actor->ApplyMove();
    if (map_) {
        const MapRef map = map_;
        for (const ScriptEntityRef& entity : HoldMapEntities(*map))
            if (MapStillHolds(*map, entity))
                entity->ApplyMove();
    }
    // Shadows of visuals that left (disabled) are dropped from the pass.
    if (shadowPass_)
        shadowPass_->Update();
    // Without a task there are no viewers and no effect view, so the environment and the effects
    // stand still for this frame.
    if (task) {
        environment_->Step(*this, task->GetViewers());
        if (effectManager_)
            effectManager_->Update(task->GetEffectView());
    }
    return owner_ ? owner_->GetResultWord() : 0;
}

// Builds the scene around the map in a fixed order: effect root, geography, map entities, then
// OnMapReady for the actors, and route links last. Any failure other than a single geography piece
// is logged and gives false, with map_ already changed.
bool CScene::AttachMap(const MapRef& map)
{
    try {
        frameCount_ = 0;
        active_ = true;
        map_ = map;
        if (effectManager_)
            effectManager_->rootNode = root_.get();
        bren::ref_object<CGeographySet> geography(new CGeographySet(root_, map->GetTerrainMode(), GEO_ALL));
        // Set before the pieces are added, so entities entering below can already query the
        // geography.
        geography_ = geography;
        CTextureReplaceSet* replacer = map->GetReplaceList().get();
        for (const auto& [id, def] : map->GetGeography()) {
            try {
                geography->Add(def, replacer, nullptr, id);
            } catch (const bren::Common::CException& e) {
                // A piece whose model does not load is left out; the map is entered without it.
                bren::WriteLog(e.Text() + ": geography " + std::to_string(id) + " of " + map->GetName() + " left out",
                               "");
            }
        }
        if (replacer && geography->GetBatch() && geography->GetBatch()->texture &&
            replacer->GetTextures().count("GEOGRAPHY") != 0)
            replacer->ReplaceTexture(*geography->GetBatch()->texture, "replace:GEOGRAPHY");
        // Copied because EnterMapEntities removes from the map those that turn inactive, which
        // would disturb a walk over the map's own container.
        std::vector<ScriptEntityRef> entities;
        for (const auto& [id, entity] : map->GetEntities())
            entities.push_back(entity);
        EnterMapEntities(entities);
        geography->Finish();
        // Includes actors that the map entities added while entering. The copy keeps them alive
        // even if an earlier OnMapReady removes one from the scene.
        std::vector<ActorRef> ready;
        for (const auto& [id, entity] : entities_)
            ready.push_back(entity);
        for (const ActorRef& entity : ready)
            entity->OnMapReady(*this);
        map->BuildRouteLinks(*this);
        return true;
    } catch (...) {
        bren::LogCaughtException();
        bren::WriteLog(map ? map->GetName() : std::string(), "");
        return false;
    }
}

void CScene::EnterMapEntities(const std::vector<ScriptEntityRef>& entities)
{
    for (const ScriptEntityRef& entity : entities) {
        entity->EnterScene(*this);
        // An entity may turn itself off while entering; it is then dropped from the map without a
        // LeaveScene call.
        if (!entity->IsActive())
            map_->RemoveEntity(entity->GetId());
    }
}

// A null map is refused before anything changes. The saved state is restored only after a
// successful attach, when geography, entities and route links are in place.
bool CScene::SetMap(const MapRef& map)
{
    if (!map)
        return false;
    map_ = map;
    FillSceneStats();
    if (!AttachMap(map))
        return false;
    RestoreMapState();
    return true;
}

// Loads new entities into the present map object and puts only those into the scene. The old
// characters and commands are cleared after the load has succeeded, so a load that returns false
// leaves them in place. Treasures and breakables are not cleared here.
bool CScene::LoadMap(const std::string& name)
{
    if (!map_)
        return false;
    try {
        CMap::EntityList made;
        if (!map_->LoadWithEntities(name, &made))
            return false;
        RemoveAllEntities();
        ClearCommands();
        frameCount_ = 0;
        active_ = true;
        EnterMapEntities(made);
    } catch (...) {
        bren::LogCaughtException();
        bren::WriteLog(name, "");
        return false;
    }
    RestoreMapState();
    return true;
}

void CScene::RunPendingRequest()
{
    if (request_.empty())
        return;
    // Held here: the request may set a new one while it runs.
    SceneRequestRef running = request_;
    // A request that returns true stays and runs again next frame. One that returns false is
    // released, but only if it is still the current one; a request it set while running is kept.
    if (!running->Run(*this) && request_.get(0) == running.get(0))
        request_.release();
}

void CScene::SpawnTeleportEntity(std::int32_t id, const D3DXVECTOR3& position)
{
    if (!map_)
        return;
    // The file must be loaded first, since the definition looked up below comes from it.
    map_->LoadEntityFile("tp.etml");
    ScriptEntityRef entity = map_->AddEntity(id, map_->FindEntityDef("tp.etml", 0), "tp.etml", position,
                                             D3DXVECTOR3(0, 0, 1), D3DXVECTOR3(1, 1, 1));
    if (entity)
        entity->EnterScene(*this);
}

void CScene::UpdateCameraFades(const CFadeView& view)
{
    if (!map_)
        return;
    for (const auto& [id, entity] : map_->GetEntities())
        entity->UpdateCameraFade(view);
}

// Each player character in the scene gets the number on its own HUD; a player without a HUD is
// skipped.
void CScene::ShowDamageNumber(std::int32_t amount, const D3DXVECTOR3& point, std::int32_t side)
{
    for (const auto& [id, entity] : entities_) {
        auto* player = dynamic_cast<CPlayerChar*>(entity.get());
        if (!player)
            continue;
        if (const bren::ref_object<CHud> hud = player->GetPlayer().GetHud())
            hud->GetDamageNumbers().Add(amount, point, side);
    }
}

void CScene::RemoveMapEntity(std::int32_t id)
{
    if (!map_)
        return;
    auto it = map_->GetEntities().find(id);
    if (it == map_->GetEntities().end())
        return;
    // Keeps the entity alive while it leaves and its map entry is removed.
    ScriptEntityRef held = it->second;
    held->LeaveScene(*this);
    map_->RemoveEntity(id);
}

bren::EffectRef CScene::AddEffect(std::uint32_t number, CWorldObject* owner, std::int32_t,
                                  const D3DXVECTOR3& position, const D3DXVECTOR3& direction, float extra,
                                  const bren::TransformNodeRef& follow)
{
    // Written before the number is checked, so the journal also lists effects that are not shown.
    // It stores plain pointers to the node and the owner and does not keep either alive.
    if (journalOn_)
        journal_.push_back({number, position, direction, extra, follow.get(), owner});
    // A number the effect table lacks (a record naming a missing impact effect) shows nothing,
    // logged once by the manager; the pass that asked for it goes on.
    if (effectManager_ && !effectManager_->Knows(number))
        return {};
    bren::EffectRef effect = SpawnEffectAt(number, follow, nullptr, position, direction, extra, this);
    if (owner)
        if (auto* instance = dynamic_cast<CEffectInstance*>(effect.get()))
            instance->BindTo(*owner);
    // Without a manager the effect is still made and returned, but the scene does not keep it.
    if (effectManager_)
        effectManager_->Add(effect);
    return effect;
}

void CScene::AddEffect(std::uint32_t number, const D3DXVECTOR3& position, const D3DXVECTOR3& direction, float scale)
{
    AddEffect(number, nullptr, 0, position, direction, scale, bren::TransformNodeRef());
}

bren::EffectRef CScene::AddEffect(std::uint32_t number, const bren::TransformNodeRef& follow, const D3DXVECTOR3& position,
                                  const D3DXVECTOR3& direction, float scale, CWorldObject* owner)
{
    return AddEffect(number, owner, 0, position, direction, scale, follow);
}

// The counter goes up before use and is not lowered by a deletion, so a number given out earlier
// does not come to mean a newer effect.
std::int32_t CScene::AddManagedEffect(const bren::EffectRef& effect)
{
    ++managedCounter_;
    managed_[managedCounter_] = effect;
    return managedCounter_;
}

void CScene::DeleteManagedEffect(std::int32_t number)
{
    auto it = managed_.find(number);
    if (it == managed_.end())
        return;
    bren::EffectRef effect = it->second;
    // Erased before Finish, so a call for the same number made while it finishes finds nothing.
    // Unknown numbers are ignored.
    managed_.erase(it);
    if (effect)
        effect->Finish();
}

// Null selects the do-nothing effect, so environment_ is not left empty and Update can step it
// without a test. The new effect is in place before the old one detaches.
void CScene::SetEnvironmentEffect(CEnvEffect* effect)
{
    // The empty text parses to the do-nothing object; made directly, so no settings are read.
    bren::ref_object<CEnvEffect> next(effect ? effect : new CNoEnvEffect());
    bren::ref_object<CEnvEffect> old = environment_;
    environment_ = next;
    if (old)
        old->Detach(*this);
}

bool CScene::QueryGround(CMotionState& record)
{
    // Before a map is attached there is no ground to find, so the answer is false and the record
    // stays as it was.
    if (geography_.empty())
        return false;
    return geography_->TestGround(record, nullptr);
}

// The length of direction is the range of the test, since the end point is from + direction. From
// (0, 0, 0) with (0, 0, 5) the line ends at (0, 0, 5); a unit vector would test a single unit.
// Without geography nothing blocks.
bool CScene::IsLineBlocked(const D3DXVECTOR3& from, const D3DXVECTOR3& direction, const CGeography* own)
{
    if (geography_.empty())
        return false;
    return !geography_->IsSightClear(from, from + direction, false, own);
}

} // namespace thv
