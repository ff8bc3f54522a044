#pragma once
// The level between the world object and everything that acts in a map (characters, skill
// cursors, treasure objects): a process-unique id held through an id holder, and the link to
// the scene the actor is in.
#include <cstdint>

#include "framework/core/ref_object.h"
#include "game/world/characters/uniqueid.h"
#include "game/world/combat/world_object.h"

namespace thv {

class CScene;
class CMapState;

class CActor : public CWorldObject {
public:
    // An id of the kind (0, 1 or 2; others throw "Invalid Type"): explicitId 0 draws one,
    // another value is reserved and kept even when refused (see CreateUniqueId).
    CActor(std::uint8_t idKind, std::uint32_t explicitId);
    // Kinds with a generator of their own bring their holder.
    explicit CActor(const bren::ref_object<uniqueid>& holder);
    // Gives the id back before the world object's members go.
    ~CActor() override;

    virtual std::uint32_t GetId() const;
    // Draws a new id (the old one becomes free) and answers it.
    virtual std::uint32_t RenewId(std::uint32_t argument);
    // Each kind joins or leaves the scene; its own implementation sets or clears the link.
    virtual void EnterScene(CScene* scene) = 0;
    virtual void LeaveScene(CScene* scene) = 0;
    // One link read through the accessors of the interfaces that need it (entities, hits,
    // scripts, effects); all four answer the same pointer, null outside a scene.
    virtual CScene* GetScene() const { return scene_; }
    virtual CScene* GetEntityScene() const { return scene_; }
    virtual CScene* GetHitScene() const { return scene_; }
    virtual CScene* GetScriptScene() const { return scene_; }
    virtual void SetScene(CScene* scene) { scene_ = scene; }
    virtual void ClearScene() { scene_ = nullptr; }
    // The scene finished attaching its map (geography, map entities) with this actor in it.
    virtual void OnMapReady(CScene& /*scene*/) {}
    // After the scene collided this frame's moves with the map, before anything moves.
    virtual void LateStep(CScene& /*scene*/) {}
    // The scene is about to hand over to a map change.
    virtual void OnSceneNotice(CScene& /*scene*/) {}
    // Leaving a map: what the actor keeps across visits goes into the map's state (nothing
    // here).
    virtual void SaveMapState(CMapState& /*state*/) {}
    // The map was entered again after `frames` frames spent in other maps.
    virtual void CatchUp(std::int32_t /*frames*/) {}

private:
    bren::ref_object<uniqueid> id_;
    CScene* scene_ = nullptr;
};

using ActorRef = bren::ref_object<CActor>;

} // namespace thv
