#pragma once
// Stand-in: the map scene (issue 51) replaces these. The scene here keeps the effects spawned
// into it, its hits, and its two containers of scene objects and deferred commands with their
// once-per-frame pass; a viewer gives an id, its transform and its reference point, as the
// scene's viewing objects will.
#include <cstdint>
#include <list>
#include <map>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/scene/transform_node.h"
#include "game/world/combat/deferred_command.h"
#include "game/world/combat/hit.h"
#include "platform/d3dx/d3dx_math.h"

namespace bren {
class CEffect;
}

namespace thv {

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
class CGeographySet;
class CActor;
class CCharacter;
class CMotionState;

class CScene {
public:
    struct SpawnedEffect {
        std::uint32_t number;
        D3DXVECTOR3 position;
        D3DXVECTOR3 direction;
        float scale;
        // Stand-in: the node and owner given (issue 51's scene keeps them on the effect).
        bren::CTransformNode* node = nullptr;
        CWorldObject* owner = nullptr;
    };

    CScene() = default;
    CScene(const CScene&) = delete;
    CScene& operator=(const CScene&) = delete;
    virtual ~CScene();

    // An effect with no node and no owner.
    void AddEffect(std::uint32_t number, const D3DXVECTOR3& position, const D3DXVECTOR3& direction, float scale)
    {
        spawned_.push_back({number, position, direction, scale});
    }
    // An effect at a point, optionally under a node and bound to an owner. The stand-in makes
    // the effect with its own node but attaches it to no manager.
    bren::ref_object<bren::CEffect> AddEffect(std::uint32_t number, bren::CTransformNode* node,
                                              const D3DXVECTOR3& position, const D3DXVECTOR3& direction, float scale,
                                              CWorldObject* owner);
    const std::vector<SpawnedEffect>& GetSpawnedEffects() const { return spawned_; }

    void AddHit(const HitRef& hit) { hits_.push_back(hit); }
    // A hit of the map itself made from the record at the position and direction; empty when
    // none is made. Stand-in: the map scene (issue 51) builds the scene's own hits; this one
    // makes an attacker-less hit at the position and keeps it.
    HitRef AddHit(const CAttackDefinition& record, const D3DXVECTOR3& position, const D3DXVECTOR3& direction,
                  std::uint32_t flags);
    // The map's scenery (checked access: empty until a map sets it).
    CGeographySet& GetGeography() const { return geography_[0]; }
    void SetGeography(const bren::ref_object<CGeographySet>& geography) { geography_ = geography; }
    const std::vector<HitRef>& GetHits() const { return hits_; }

    // Into the ordered command set (ascending GetOrder, after equal keys), then OnPosted.
    void PostCommand(const DeferredCommandRef& command);
    // Appended to the object list, then OnPosted.
    void AddSceneObject(const DeferredCommandRef& object);
    // Wraps a new object in an owning handle first.
    void AddSceneObjectRaw(CDeferredCommand* object);
    // The once-per-frame pass: the command set, then the object list.
    void UpdateCommands();
    // Map unload: OnRemoved on every command and object, both containers emptied.
    void ClearCommands();
    // Map save: SaveState on every command, then every object.
    void SaveCommands(CMapState& state);
    const std::list<DeferredCommandRef>& GetCommands() const { return commands_; }
    const std::list<DeferredCommandRef>& GetSceneObjects() const { return objects_; }

    // Stand-in: the map scene's entity map (issue 51). Entities by id, each with a registered
    // entry: copies taken from it are emptied when the entity's registry is cleared (a character
    // does so on leaving). AddEntity calls EnterScene, RemoveEntity LeaveScene.
    void AddEntity(const bren::ref_object<CActor>& actor);
    void RemoveEntity(std::uint32_t id);
    // A registered copy of the entity's entry; empty for an id the scene does not hold.
    bren::ref_entry<CActor> FindEntityEntry(std::uint32_t id) const;
    // The characters among the entities, by id.
    std::vector<CCharacter*> GetCharacters() const;
    // Stand-in: the scene's geography queries (issue 51): the ground under the record's next
    // position (false without ground or geography), and whether the segment from `from` along
    // `direction` is blocked (false without geography).
    virtual bool QueryGround(CMotionState& record);
    // Stand-in: the map scene (issue 51) keeps the map's type byte (0 "normal", 1 "battle",
    // 255 unknown) and shows damage numbers; here the type is set by its user and the numbers
    // are recorded.
    struct DamageNumber {
        std::int32_t amount;
        D3DXVECTOR3 point;
        std::int32_t side;
    };
    std::uint8_t GetMapType() const { return mapType_; }
    void SetMapType(std::uint8_t type) { mapType_ = type; }
    void ShowDamageNumber(std::int32_t amount, const D3DXVECTOR3& point, std::int32_t side)
    {
        damageNumbers_.push_back({amount, point, side});
    }
    std::vector<DamageNumber>& GetDamageNumbers() { return damageNumbers_; }
    virtual bool IsLineBlocked(const D3DXVECTOR3& from, const D3DXVECTOR3& direction);

private:
    struct EntitySlot {
        bren::ref_object<CActor> actor;
        bren::ref_object<CActor> hold;
        bren::ref_entry<CActor> entry;
    };

    void UpdateContainer(std::list<DeferredCommandRef>& container);

    std::vector<SpawnedEffect> spawned_;
    std::vector<HitRef> hits_;
    bren::ref_object<CGeographySet> geography_;
    std::list<DeferredCommandRef> commands_;
    std::list<DeferredCommandRef> objects_;
    std::map<std::uint32_t, EntitySlot> entities_;
    std::uint8_t mapType_ = 255;
    std::vector<DamageNumber> damageNumbers_;
};

} // namespace thv
