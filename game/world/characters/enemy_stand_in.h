#pragma once
// Stand-in: the enemy character (issue 48) replaces this least body. It is what pop points and
// the saved map state build: a character of side -2 and push type 135 made from a spawned enemy
// record and a level, wearing the record's visual (a plain visual when it does not load), with
// the level as its level stat, the record's hit-point coefficient times (level + 1) as its hit
// points, a quest and a leader link. Its AI set-up builds the enemy brain of the record's AI
// definition; its step runs the brain, then its motion and action list; leaving a map it saves
// itself into the map's state.
#include <cstdint>

#include "framework/core/ref_object.h"
#include "game/world/characters/character.h"
#include "game/world/map/map_state.h"

namespace thv {

inline constexpr std::uint8_t kEnemyPushType = 135;

class CEnemy : public CCharacter {
public:
    // `value` and `record` are what the character base takes from the spawner (-2 and none for
    // pop points and restored enemies).
    CEnemy(const EnemySpecRef& spec, std::uint8_t level, std::int32_t value = -2, const void* record = nullptr);

    // Hangs its node under the scene's root while it is in the scene.
    void EnterScene(CScene* scene) override;
    void LeaveScene(CScene* scene) override;
    void Step() override;
    void StepMotion() override;
    bool HasAttackEffects() override { return false; }
    bool HasAttackHits() override { return false; }
    bool HasAttackSounds() override { return false; }
    bool HasAttackVoices() override { return false; }
    const CEnemyRecord* GetKindRecord() override { return spec_.get(); }
    // Id, level, hit points, specification, quest, leader's id and position.
    void SaveMapState(CMapState& state) override;
    void SetLeader(const WorldObjectEntry& link) override { leader_ = link; }
    WorldObjectEntry GetLeader() override { return leader_; }

    const EnemySpecRef& GetSpec() const { return spec_; }
    std::int32_t GetQuest() const { return quest_; }
    void SetQuest(std::int32_t quest) { quest_ = quest; }
    // Base plus bonus of the level stat.
    std::int32_t GetLevel();

private:
    EnemySpecRef spec_;
    std::int32_t quest_ = CMapState::kNoQuest;
    WorldObjectEntry leader_;
};

using EnemyRef = bren::ref_object<CEnemy>;

} // namespace thv
