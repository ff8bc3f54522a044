#pragma once
// The container of one played map: the map definition and its geography, the characters,
// treasures and breakables by id, the deferred commands and scene objects, the pending hits,
// the effects of the map and the scene graph root. The frame step runs them in a fixed order:
// commands and scene objects, characters, hits, root motion, push-apart, placement and
// collision, treasures, map entities with 30 route links, breakables, movement and effects.
//
// An owned scene (a field task set itself with SetOwner) freezes while a suspension object runs
// and skips the world passes while inactive; an unowned one (tests, the arena simulation)
// ignores both.
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/effect/effect.h"
#include "framework/sound/sound_handle.h"
#include "framework/effect/effect_list.h"
#include "framework/scene/transform_node.h"
#include "game/world/characters/actor.h"
#include "game/world/characters/uniqueid.h"
#include "game/world/combat/deferred_command.h"
#include "game/world/combat/hit.h"
#include "game/world/combat/param_block.h"
#include "game/world/map/character_grid.h"
#include "game/world/map/map.h"
#include "game/world/map/minimap_plate.h"
#include "platform/d3dx/d3dx_math.h"

namespace bren {
class CEffectManager;
class CSoundManager;
class ITask;
} // namespace bren

namespace thv {

class CShadowPass;

// An object a scene update sees from: an id, its transform and its reference point.
class CViewer {
public:
    virtual ~CViewer() = default;
    // Unique while the object lives.
    virtual std::uint32_t GetViewerId() const = 0;
    virtual void GetTransform(D3DXVECTOR3& position, D3DXVECTOR3& facing) const = 0;
    virtual D3DXVECTOR3 GetReferencePoint() const = 0;
};

using CViewerList = std::vector<bren::ref_object<CViewer>>;

class CRenderer;
class CFadeView;
class CGeography;
class CGeographySet;
class CEnvEffect;
class CCharacter;
class CMotionState;

// What the frame step needs of the task that steps the scene (the field task, the fixture).
class CSceneTask {
public:
    virtual ~CSceneTask() = default;
    // The viewing objects the environment effect spawns around.
    virtual const CViewerList& GetViewers() = 0;
    // Which effects the effect manager steps this frame.
    virtual bren::CEffectView& GetEffectView() = 0;
    // The owner's result word, which an owned scene's frame step returns.
    virtual DWORD GetResultWord() { return 0; }
    // The task in the task list that a map or task change goes in front of; null when the
    // owner is not in the list (the change then goes on top).
    virtual bren::ITask* GetListedTask() { return nullptr; }
    // A counted reference to the scene the owner plays, for a map change that keeps it; empty
    // when the owner cannot hand it on.
    virtual bren::ref_object<CScene> ShareScene() { return {}; }
};

class CMapState;
class CMapStateStore;
class CItem;

// One entry of the scene's music stack: the name pushed and the music current after the push.
struct CMusicEntry {
    std::string name;
    bren::SoundHandle music;
};
using MusicEntryRef = bren::ref_object<CMusicEntry>;

// The route points of a route, first to last.
using RouteList = std::deque<MapPointRef>;

// A suspension object freezes an owned scene while its step answers true (still running).
class CSceneSuspension {
public:
    virtual ~CSceneSuspension() = default;
    virtual bool Step(CScene& scene) = 0;
};

using SceneSuspensionRef = bren::ref_object<CSceneSuspension>;

// A request the scene runs once per frame while it answers true (the pause menu's, a map
// change's); answering false drops it.
class CSceneRequest {
public:
    virtual ~CSceneRequest() = default;
    virtual bool Run(CScene& scene) = 0;
};

using SceneRequestRef = bren::ref_object<CSceneRequest>;

class CScene {
public:
    // Placements seen by a scene whose journal is on (KeepEffectJournal), for checks.
    struct SpawnedEffect {
        std::uint32_t number;
        D3DXVECTOR3 position;
        D3DXVECTOR3 direction;
        float scale;
        // The follow node and the owner given, null when none.
        bren::CTransformNode* node = nullptr;
        CWorldObject* owner = nullptr;
    };

    CScene();
    virtual ~CScene();
    CScene(const CScene&) = delete;
    CScene& operator=(const CScene&) = delete;

    virtual std::uint32_t GetId() const { return id_ ? id_->GetId() : 0; }
    virtual CSceneTask* GetOwner() const { return owner_; }
    virtual void SetOwner(CSceneTask* owner) { owner_ = owner; }
    // The frame step; the owner's result word, 0 without an owner.
    virtual DWORD Update(CSceneTask* task);
    // Attaches a newly made map: geography, map entities, route links. False (logged) when a
    // step throws.
    virtual bool SetMap(const MapRef& map);
    // Reads a further file into the attached map and lets its entities in. False (logged) when
    // the file does not read; the scene is then untouched.
    virtual bool LoadMap(const std::string& name);
    // The map's saved state in the store (the active hero's, unless one is given): leaving
    // saves it, entering rebuilds it. Both do nothing for a map that is not serialized or
    // without a store (no party).
    virtual void SaveMapState();
    virtual void RestoreMapState();
    // Tests and tools: the store and game mode the map state goes to instead of the hero's
    // (null: the hero's again).
    void SetMapStateStore(CMapStateStore* store, std::uint8_t gameMode)
    {
        mapStateStore_ = store;
        mapStateMode_ = gameMode;
    }
    virtual void SpawnTeleportEntity(std::int32_t id, const D3DXVECTOR3& position);
    // Every script entity of the map fades for the view that draws the scene (once a frame per
    // view).
    void UpdateCameraFades(const CFadeView& view);
    virtual void RemoveMapEntity(std::int32_t id);
    virtual bool StepSuspension();
    virtual std::uint32_t CountFrame();
    // The attached map's type byte (0 "normal", 1 "battle"); 255 without a map.
    virtual std::uint8_t GetMapType() const { return map_.empty() ? 255 : map_->GetType(); }
    // Every player's character in the scene shows the amount on its head-up display's damage
    // numbers, at the point, in the side's colour.
    virtual void ShowDamageNumber(std::int32_t amount, const D3DXVECTOR3& point, std::int32_t side);
    // Offers every live hit to every character, then to every breakable, and lets each settle
    // what it took; on a map that is not a battle map every hit is finished and dropped.
    virtual void ResolveHits();
    // Moves each character by its visual's root motion of the frame, turned into its own frame.
    virtual void ApplyRootMotion();
    // Separates the characters' push spheres horizontally, sharing each push by push type.
    virtual void PushApart();
    // Each entity's pending move collided against the map geometry (recorded as its last move
    // first); then each entity's late step.
    virtual void CollideEntities();
    // Every entity gets its scene notice (a map change is about to happen).
    void NotifyEntities();

    // Music: the map's music, a stack of music pushed over it (newest first), through the sound
    // manager (the game's unless one is given).
    virtual void PlayMapMusic();
    virtual void StopMusic();
    virtual const bren::SoundHandle& GetMusic() const { return music_; }
    virtual MusicEntryRef PushMusic(const std::string& name);
    virtual void PopMusic(const MusicEntryRef& entry);
    virtual void DropMusicStack();
    const std::list<MusicEntryRef>& GetMusicStack() const { return musicStack_; }
    void SetSoundManager(bren::CSoundManager* manager) { soundManager_ = manager; }
    bren::CSoundManager* GetSoundManager() const;

    // Route search over the map's route points (ids from 90000) and their links.
    // The nearest route point of the level seen from the position (raised by 0.1); empty when
    // none.
    MapPointRef FindNearestRoutePoint(const D3DXVECTOR3& position, std::int32_t level);
    // Puts the route start .. goal in front of `route`; leaves it as it was without a route.
    void FindRoute(std::int32_t startId, std::int32_t goalId, RouteList& route);
    void FindRouteBetween(const D3DXVECTOR3& from, std::int32_t fromLevel, const D3DXVECTOR3& to,
                          std::int32_t toLevel, RouteList& route);
    // Whether FindRouteBetween would find a route; most answers come from the map's classes of
    // route points, without a search.
    bool HasRouteBetween(const D3DXVECTOR3& from, std::int32_t fromLevel, const D3DXVECTOR3& to,
                         std::int32_t toLevel);
    // A route to the listed point nearest to where the character is, then on along the list (a
    // list whose first and last ids are equal is a loop; an open list is walked back from its end).
    void FindRouteAlong(const D3DXVECTOR3& position, std::int32_t level, const std::vector<std::int32_t>& ids,
                        RouteList& route);
    // The ground under the position (a probe of size 0.5); false without ground.
    bool FindGround(const D3DXVECTOR3& position, D3DXVECTOR3& contact);

    // Into the ordered command set (ascending GetOrder, after equal keys), then OnPosted.
    void PostCommand(const DeferredCommandRef& command);
    // Appended to the object list, then OnPosted.
    void AddSceneObject(const DeferredCommandRef& object);
    // Wraps a new object in an owning handle first; the pointer must not be null.
    void AddSceneObjectRaw(CDeferredCommand* object);
    // The command set, then the object list (the frame step's first pass).
    void UpdateCommands();
    // Map unload: OnRemoved on every command and object, both containers emptied.
    void ClearCommands();
    // Map save: SaveState on every command, then every object.
    void SaveCommands(CMapState& state);
    const std::list<DeferredCommandRef>& GetCommands() const { return commands_; }
    const std::list<DeferredCommandRef>& GetSceneObjects() const { return objects_; }

    // Characters, treasures and breakables by id; adding calls EnterScene, removing LeaveScene.
    // Each entity also gets a registered entry before it enters: copies taken from it
    // (FindEntityEntry) are emptied when the entity's slot goes, whichever way it goes.
    void AddEntity(const ActorRef& entity);
    void RemoveEntity(const ActorRef& entity);
    // The entity with the id leaves and is dropped; nothing happens for an id not held.
    void RemoveEntity(std::uint32_t id);
    // A registered copy of the entity's entry; empty for an id the scene does not hold.
    bren::ref_entry<CActor> FindEntityEntry(std::uint32_t id) const;
    // The characters among the entities, in ascending id.
    std::vector<CCharacter*> GetCharacters() const;
    // The same list kept by the scene, made again after an entity comes or goes: the thinking
    // walks read it many times a frame. It stays as it is only while no entity comes or goes.
    const std::vector<CCharacter*>& CharacterView() const;
    // The characters of the view on the side (others false) or on any other side (others true),
    // in the view's order: a walk for partners or for foes passes over the rest. Made again after
    // an entity comes or goes or a character changes side.
    const std::vector<CCharacter*>& SideView(std::int32_t side, bool others) const;
    void MarkSidesStale() { sideViews_.clear(); }
    // The same side view in cells of the ground plane, for distance questions about an asker's
    // neighbourhood; null when its members cannot be counted in cells. Made again when a member
    // has moved: outside a query scope every call looks, inside one only the first.
    const CCharacterGrid* SideGrid(std::int32_t side, bool others) const;
    // Room for the member indices a grid question hands back, kept from one question to the next.
    std::vector<std::uint32_t>& GridScratch() const { return gridScratch_; }
    // Held while the characters stand still (a think's conditions read the scene, never move
    // anything): the side grids look for moves once in the scope, not at every question.
    class QueryScope {
    public:
        explicit QueryScope(const CScene* scene);
        ~QueryScope();
        QueryScope(const QueryScope&) = delete;
        QueryScope& operator=(const QueryScope&) = delete;

    private:
        const CScene* scene_;
    };
    void AddTreasure(const ActorRef& treasure);
    // A map item made from its contents, flags, life (negative: it never runs out) and mimic
    // options (empty: the shared defaults), added as above.
    ActorRef AddTreasure(const bren::ref_object<CItem>& contents, std::uint8_t kind, std::int32_t life,
                         const bren::ref_object<std::map<std::string, std::string>>& options);
    void AddBreakable(const ActorRef& breakable);
    // Each leaves in ascending id; a leave that throws is logged and ends the removal there.
    void RemoveAllEntities();
    void RemoveAllTreasures();
    void RemoveAllBreakables();
    const std::map<std::uint32_t, ActorRef>& GetEntities() const { return entities_; }
    const std::map<std::uint32_t, ActorRef>& GetTreasures() const { return treasures_; }
    const std::map<std::uint32_t, ActorRef>& GetBreakables() const { return breakables_; }

    // The radar's plates by id: a plate of a held id replaces it; removal goes by icon.
    void AddPlate(const MinimapPlateRef& plate);
    void RemovePlates(std::uint8_t icon);
    const std::map<std::int32_t, MinimapPlateRef>& GetPlates() const { return plates_; }

    // An effect of the map: made (SpawnEffect) at the position facing the direction, added to
    // the effect manager and, with a follow node, following it. The handle of the instance.
    bren::EffectRef AddEffect(std::uint32_t number, CWorldObject* owner, std::int32_t ownerLink,
                              const D3DXVECTOR3& position, const D3DXVECTOR3& direction, float extra,
                              const bren::TransformNodeRef& follow);
    // The same without owner and follow node (environment effects).
    void AddEffect(std::uint32_t number, const D3DXVECTOR3& position, const D3DXVECTOR3& direction, float scale);
    // The same following a node, for an owner.
    bren::EffectRef AddEffect(std::uint32_t number, const bren::TransformNodeRef& follow, const D3DXVECTOR3& position,
                              const D3DXVECTOR3& direction, float scale, CWorldObject* owner);
    // A fading copy of the visual at the source node's pose, from one ARGB colour (and scale,
    // when scaleFrom.x > 0) to the other over the frames; nothing while "VisualAF" is off.
    void AddVisualAfterImage(bren::CTransformNode& source, const VisualRef& visual, std::uint32_t colourFrom,
                             std::uint32_t colourTo, std::int32_t frames, const D3DXVECTOR3& scaleFrom,
                             const D3DXVECTOR3& scaleTo);
    std::int32_t AddManagedEffect(const bren::EffectRef& effect);
    void DeleteManagedEffect(std::int32_t number);
    // The new environment effect (null: one that does nothing); the old one is told first.
    void SetEnvironmentEffect(CEnvEffect* effect);
    CEnvEffect& GetEnvironmentEffect() const { return *environment_; }
    // Null: the scene adds effects to no manager (the handle is still returned).
    void SetEffectManager(bren::CEffectManager* manager) { effectManager_ = manager; }
    // A manager of the scene's own, kept until the scene's end (its effects finish with it).
    void SetOwnEffectManager(std::unique_ptr<bren::CEffectManager> manager);
    bren::CEffectManager* GetEffectManager() const { return effectManager_; }
    void KeepEffectJournal(bool on) { journalOn_ = on; }
    const std::vector<SpawnedEffect>& GetSpawnedEffects() const { return journal_; }

    void AddHit(const HitRef& hit) { hits_.push_back(hit); }
    // The scene as attacker (traps, damage floors): a hit of the attack without owner, hung under
    // the root, whose level, attack value and blend come from the scene's stats; with
    // placeVolume its volume spans position + the attack's two points turned to the direction.
    HitRef CreateAttackHit(const CAttackDefinition& attack, const D3DXVECTOR3& position, const D3DXVECTOR3& direction,
                           bool placeVolume);
    // The same for variant 0 of the named attack of the "trap" group; an empty handle (logged
    // once a scene) when the group or the name is missing.
    HitRef CreateTrapHit(const std::string& name, const D3DXVECTOR3& position, const D3DXVECTOR3& direction,
                         bool placeVolume);
    // The scene's stats as attacker, made again for every map from its level.
    CParamBlock& GetSceneStats() { return *stats_; }
    // The attached map's level (its record's, through the hero's for the default); 0 without one.
    std::uint8_t GetMapLevel() const;
    const std::vector<HitRef>& GetHits() const { return hits_; }

    // The map's scenery (checked access: empty until a map is attached or a set is given).
    CGeographySet& GetGeography() const { return geography_[0]; }
    bool HasGeography() const { return !geography_.empty(); }
    void SetGeography(const bren::ref_object<CGeographySet>& geography) { geography_ = geography; }
    // The ground under the record's next position, filled into the record; false without
    // ground there or without geography.
    virtual bool QueryGround(CMotionState& record);
    // Whether the segment from `from` along `direction` is blocked; false without geography. The
    // walls of `own` are not asked: a breakable's collision stands around its own middle, which
    // every line to it ends in.
    virtual bool IsLineBlocked(const D3DXVECTOR3& from, const D3DXVECTOR3& direction,
                               const CGeography* own = nullptr);

    void Suspend(const SceneSuspensionRef& suspension) { suspension_ = suspension; }
    void Resume() { suspension_.release(); }
    bool IsSuspended() const { return !suspension_.empty(); }
    bool IsActive() const { return active_; }
    void SetActive(bool active) { active_ = active; }
    std::uint32_t GetFrameCount() const { return frameCount_; }
    void SetFrameCount(std::uint32_t count) { frameCount_ = count; }
    const MapRef& GetMap() const { return map_; }
    const bren::TransformNodeRef& GetRoot() const { return root_; }
    // The shadow pass over the root: ground shadows laid in the scene hang their nodes there.
    CShadowPass& GetShadowPass();
    // The one pending request; a new one replaces it. Run (and dropped when done) after the
    // scene's commands each frame.
    void SetPendingRequest(const SceneRequestRef& request) { request_ = request; }
    bool HasPendingRequest() const { return !request_.empty(); }
    const SceneRequestRef& GetPendingRequest() const { return request_; }
    void RunPendingRequest();
    // The state byte characters read: 2, running. A scene here is built loaded and runs until it
    // is deleted, so it has no other state.
    std::uint8_t GetState() const { return 2; }

private:
    // An entity's registered entry. `hold` binds the entity to a registry block that does not
    // own it, so the entity's lifetime stays with the entity map.
    struct EntityEntry {
        ActorRef hold;
        bren::ref_entry<CActor> entry;
    };

    void UpdateContainer(std::list<DeferredCommandRef>& container);
    void MakeEntityEntry(const ActorRef& entity);
    void DropEntityEntry(std::uint32_t id);
    void Erase(std::map<std::uint32_t, ActorRef>& registry, std::uint32_t id);
    void RemoveAll(std::map<std::uint32_t, ActorRef>& registry);
    void Place(std::map<std::uint32_t, ActorRef>& registry, const ActorRef& actor);
    void StepRegistry(std::map<std::uint32_t, ActorRef>& registry);
    // Characters without hit points run their dying step; those it takes out leave.
    void FinishFallen(std::map<std::uint32_t, ActorRef>& registry);
    bool AttachMap(const MapRef& map);
    void FillSceneStats();
    void EnterMapEntities(const std::vector<ScriptEntityRef>& entities);

    // First, so released last: the scene's teardown still finishes its effects.
    std::unique_ptr<bren::CEffectManager> ownEffectManager_;
    bren::ref_object<uniqueid> id_;
    bool active_ = true;
    std::uint32_t frameCount_ = 0;
    SceneSuspensionRef suspension_;
    MapRef map_;
    SceneRequestRef request_;
    bren::CEffectManager* effectManager_ = nullptr;
    bren::TransformNodeRef root_;
    // Made on first use; it outlives the entities, which may leave it as they go.
    std::unique_ptr<CShadowPass> shadowPass_;
    std::list<DeferredCommandRef> commands_;
    std::list<DeferredCommandRef> objects_;
    std::map<std::uint32_t, ActorRef> entities_;
    std::map<std::uint32_t, EntityEntry> entityEntries_;
    mutable std::vector<CCharacter*> characterView_;
    mutable bool characterViewStale_ = true;
    struct SideEntry {
        std::vector<CCharacter*> members;
        CCharacterGrid grid;
        bool gridMade = false;
        // The query scope in which the grid was last found current (0: none).
        std::uint64_t checkedIn = 0;
    };
    mutable std::map<std::pair<std::int32_t, bool>, SideEntry> sideViews_;
    mutable std::vector<std::uint32_t> gridScratch_;
    // Push-apart's working arrays, kept from frame to frame: once grown to the crowd, a pass
    // allocates nothing.
    struct PushScratch;
    struct PushScratchDeleter {
        void operator()(PushScratch* scratch) const;
    };
    std::unique_ptr<PushScratch, PushScratchDeleter> pushScratch_;
    // The hit pass's ground grid of the characters, kept from frame to frame likewise.
    struct HitScratch;
    struct HitScratchDeleter {
        void operator()(HitScratch* scratch) const;
    };
    std::unique_ptr<HitScratch, HitScratchDeleter> hitScratch_;
    mutable std::uint32_t queryDepth_ = 0;
    mutable std::uint64_t queryScope_ = 0;
    std::map<std::uint32_t, ActorRef> treasures_;
    std::map<std::uint32_t, ActorRef> breakables_;
    std::map<std::int32_t, MinimapPlateRef> plates_;
    bren::ref_object<CGeographySet> geography_;
    std::vector<HitRef> hits_;
    // Trap names already reported missing: each is logged once a scene.
    std::set<std::string> missingTraps_;
    bren::ref_object<CParamBlock> stats_;
    std::int32_t managedCounter_ = 0;
    std::map<std::int32_t, bren::EffectRef> managed_;
    bren::ref_object<CEnvEffect> environment_;
    CSceneTask* owner_ = nullptr;
    bool journalOn_ = false;
    std::vector<SpawnedEffect> journal_;
    bren::CSoundManager* soundManager_ = nullptr;
    bren::SoundHandle music_;
    std::list<MusicEntryRef> musicStack_;
    CMapStateStore* mapStateStore_ = nullptr;
    std::uint8_t mapStateMode_ = 0;
};

// The number of search nodes the route search's process-wide pool holds (0 before the first
// search).
std::size_t GetRouteNodePoolSize();

// Empties the map entities' process-wide caches of plain visual sources: the prototype visuals,
// the collision records, or both.
void ClearEntityCaches(bool visuals, bool extras);

} // namespace thv
