#pragma once
// Scene objects and deferred commands: what a scene keeps and steps besides its entities. The
// scene holds them in an ordered command set (PostCommand, by GetOrder, equal orders in posting
// order) and an object list (AddSceneObject); once per frame it walks the command set, then the
// object list: a live element is updated and asked StopsPass (true skips the rest of that
// container this frame), a dead one gets OnRemoved and is dropped. Unloading a map calls
// OnRemoved on all; saving a map calls SaveState on all.
#include <cstdint>

#include "framework/core/ref_object.h"
#include "game/world/combat/world_object.h"

namespace bren {
class CEffect;
}

namespace thv {

class CScene;
class CMapState;

class CDeferredCommand {
public:
    virtual ~CDeferredCommand() = default;
    // False makes the scene call OnRemoved and drop the object.
    virtual bool IsAlive() = 0;
    // Once per frame while alive.
    virtual void Update(CScene& scene) = 0;
    // The object entered a scene container.
    virtual void OnPosted(CScene& scene);
    // The scene drops the object (not alive any more, or the map is unloaded).
    virtual void OnRemoved(CScene& scene);
    // Saving the map: the object adds what it keeps across visits.
    virtual void SaveState(CScene& scene, CMapState& state);
    // Never called by the scene.
    virtual void Unused(CScene& scene, std::int32_t value);
    // Asked right after Update: true skips the rest of this container for this frame.
    virtual bool StopsPass();
    // Sort key of the ordered command set.
    virtual std::int32_t GetOrder();
};

using DeferredCommandRef = bren::ref_object<CDeferredCommand>;

// Effect 366 carrying a stoned character's body while it breaks apart; made by the stone
// state's break and added to the character's scene. Alive while its effect runs.
class CStoneShatter final : public CDeferredCommand {
public:
    static constexpr std::uint32_t kEffectNumber = 366;

    explicit CStoneShatter(CWorldObject& character);
    ~CStoneShatter() override;

    bool IsAlive() override;
    // Stops the effect once fewer than three of its elements are left.
    void Update(CScene& scene) override;
    // Starts the effect at the character's feet with its body attached (nothing once the
    // character has gone).
    void OnPosted(CScene& scene) override;
    void OnRemoved(CScene& scene) override;

    const bren::ref_object<bren::CEffect>& GetEffect() const { return effect_; }

private:
    WorldObjectEntry character_;
    bren::ref_object<bren::CEffect> effect_;
};

} // namespace thv
