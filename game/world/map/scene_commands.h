#pragma once
// The deferred scene commands and the scene objects of a map:
// - CMapChangeCommand and CTaskChangeCommand, posted to the command set: they leave the map or
//   the scene at the start of the next frame (a task change, ordered first, before a map change
//   of the same frame, and each stops the rest of the command pass);
// - CPopPoint: spawns enemies of one kind at a point, one alive at a time, and keeps its count
//   and delay in the map's saved state;
// - CQuake: tells the characters within its radius of a shake while the shake counts;
// - CSceneRemnant: the body a humanoid leaves behind, kept in the scene graph until the map goes.
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/scene/transform_node.h"
#include "game/world/combat/deferred_command.h"
#include "game/world/map/camera.h"
#include "game/world/map/map_state.h"
#include "game/world/visual/visual.h"
#include "platform/d3dx/d3dx_math.h"

namespace thv {

class CMapChangeCommand final : public CDeferredCommand {
public:
    static constexpr std::int32_t kOrder = static_cast<std::int32_t>(0x80000002u);

    // An empty fade means "black". `event`: the map is entered for an event (map.toEvent).
    CMapChangeCommand(const std::string& mapName, const std::string& point, const std::string& fade, bool keep,
                      bool event);
    bool IsAlive() override { return !mapName_.empty(); }
    // Notifies the entities and puts the map-change task in front of the owner's task.
    void Update(CScene& scene) override;
    // The scene stops its world passes until the change happens.
    void OnPosted(CScene& scene) override;
    bool StopsPass() override { return true; }
    std::int32_t GetOrder() override { return kOrder; }

    const std::string& GetMapName() const { return mapName_; }
    const std::string& GetPoint() const { return point_; }
    const std::string& GetFade() const { return fade_; }
    bool GetKeep() const { return keep_; }
    bool IsEvent() const { return event_; }

private:
    std::string mapName_;
    std::string point_;
    std::string fade_;
    bool keep_;
    bool event_;
};

// The point text of a numeric point: its whole part.
std::string MapPointText(double point);

class CTaskChangeCommand final : public CDeferredCommand {
public:
    static constexpr std::int32_t kOrder = static_cast<std::int32_t>(0x80000001u);

    explicit CTaskChangeCommand(const std::string& taskName) : taskName_(taskName) {}
    void AddArgument(const std::string& argument) { arguments_.push_back(argument); }
    bool IsAlive() override { return !taskName_.empty(); }
    // Fades the music out and puts a fade-out task carrying the task change in front of the
    // owner's task.
    void Update(CScene& scene) override;
    bool StopsPass() override { return true; }
    std::int32_t GetOrder() override { return kOrder; }

    const std::string& GetTaskName() const { return taskName_; }
    const std::vector<std::string>& GetArguments() const { return arguments_; }

private:
    std::string taskName_;
    std::vector<std::string> arguments_;
};

class CPopPoint final : public CDeferredCommand {
public:
    static constexpr std::int32_t kNoLimit = CMapState::kNoLimit;
    // The effect of the enemy's visual played as it appears.
    static constexpr std::uint32_t kAppearEffect = 261;

    // The first delay is drawn from 0 .. delayRange - 1 (none for a range of 1 or less).
    CPopPoint(std::int32_t enemyKind, std::uint8_t level, std::int32_t delayRange, std::int32_t remaining,
              const D3DXVECTOR3& position, const EnemySpecRef& spec);
    bool IsAlive() override { return true; }
    // Waits out the delay, then spawns an enemy whenever its last one is gone.
    void Update(CScene& scene) override;
    void SaveState(CScene& scene, CMapState& state) override;
    // A restore hands over the delay left and the enemy rebuilt from the one it had; that enemy
    // is led back to the point but is not counted as this point's own.
    void TakeRestored(CScene& scene, std::int32_t delay, const WorldObjectEntry& spawned);

    std::int32_t GetEnemyKind() const { return enemyKind_; }
    std::uint8_t GetLevel() const { return level_; }
    std::int32_t GetDelayRange() const { return delayRange_; }
    std::int32_t GetRemaining() const { return remaining_; }
    std::int32_t GetDelay() const { return delay_; }
    const D3DXVECTOR3& GetPosition() const { return position_; }
    const EnemySpecRef& GetSpec() const { return spec_; }
    const WorldObjectEntry& GetSpawned() const { return spawned_; }

private:
    std::int32_t enemyKind_;
    std::uint8_t level_;
    std::int32_t delayRange_;
    std::int32_t remaining_;
    D3DXVECTOR3 position_;
    EnemySpecRef spec_;
    std::int32_t delay_ = 0;
    WorldObjectEntry spawned_;
};

class CQuake final : public CDeferredCommand {
public:
    CQuake(std::int32_t strength, std::int32_t frames, float radius, const D3DXVECTOR3& centre);
    bool IsAlive() override { return shake_->IsActive(); }
    // Counts the shake down; while it still counts, every entity within the radius gets the
    // quake notice carrying the shake.
    void Update(CScene& scene) override;

    float GetRadiusSquared() const { return radiusSquared_; }
    const D3DXVECTOR3& GetCentre() const { return centre_; }
    const CameraShakeRef& GetShake() const { return shake_; }

private:
    float radiusSquared_;
    D3DXVECTOR3 centre_;
    CameraShakeRef shake_;
};

class CSceneRemnant final : public CDeferredCommand {
public:
    CSceneRemnant(const bren::TransformNodeRef& node, const VisualRef& visual) : node_(node), visual_(visual) {}
    bool IsAlive() override { return true; }
    void Update(CScene&) override {}
    // The node leaves the scene graph; the visual's held object is switched off.
    void OnRemoved(CScene& scene) override;

    const bren::TransformNodeRef& GetNode() const { return node_; }
    const VisualRef& GetVisual() const { return visual_; }

private:
    bren::TransformNodeRef node_;
    VisualRef visual_;
};

} // namespace thv
