#pragma once
// Stand-in: the map scene (issue 51) replaces these. The scene here keeps the effects spawned
// into it, its hits, and its two containers of scene objects and deferred commands with their
// once-per-frame pass; a viewer gives an id, its transform and its reference point, as the
// scene's viewing objects will.
#include <cstdint>
#include <list>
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

class CScene {
public:
    struct SpawnedEffect {
        std::uint32_t number;
        D3DXVECTOR3 position;
        D3DXVECTOR3 direction;
        float scale;
    };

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

private:
    void UpdateContainer(std::list<DeferredCommandRef>& container);

    std::vector<SpawnedEffect> spawned_;
    std::vector<HitRef> hits_;
    std::list<DeferredCommandRef> commands_;
    std::list<DeferredCommandRef> objects_;
};

} // namespace thv
