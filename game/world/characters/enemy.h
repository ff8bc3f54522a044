#pragma once
// The enemy: the computer-controlled fighter built from a spawned enemy record, which it keeps
// for its whole life. The record gives it its visual, stats for its level, AI definition and
// ranges, behaviour flags (guard, counter, step, boss), drops, death script and dead action. It
// counters and steps at random frames with chances by rank, drops an item or its mob core
// through its killer on defeat, saves itself into the map's state, plays the record's music in
// its scene while alert, may carry a quest's kill script and publishes "g_enemyid".
#include <cstdint>
#include <vector>

#include "framework/core/ref_object.h"
#include "game/ui/arena/arena_bar.h"
#include "game/world/characters/npc_fighter.h"
#include "game/world/map/map_state.h"
#include "game/world/map/scene.h"

namespace thv {

using ArenaBarRef = bren::ref_object<CArenaBar>;

// The enemy kind with its own persistent effect, its effects and sound.
inline constexpr std::uint32_t kHaouEnemyKind = 3175;
inline constexpr std::uint32_t kHaouAuraEffect = 2100;
inline constexpr std::uint32_t kHaouFlashEffect = 1321;
// A dropped item's life on the ground, in frames.
inline constexpr std::int32_t kDropLife = 7200;
// The kind byte of a dropped mob core.
inline constexpr std::uint8_t kMobCoreDropKind = 16;
// The quest kill script when the quest names none.
inline constexpr const char* kDefaultQuestKillScript = "_qst_kill.lua";

class CEnemy : public CNpcFighter {
public:
    // explicitId 0 draws an id. An empty record throws CNullPointerException ("null").
    CEnemy(const EnemySpecRef& record, std::uint8_t level, std::int32_t side = -2, std::uint32_t explicitId = 0);
    ~CEnemy() override;

    // An empty handle when the record names no AI file (the enemy keeps its passive brain).
    BrainRef CreateBrain();
    // The quest's kill script (or "_qst_kill.lua") becomes the death script.
    void SetQuestId(std::int32_t quest);
    std::int32_t GetQuestId() const { return quest_; }
    const ArenaBarRef& GetArenaBar() const { return arenaBar_; }
    void SetArenaBar(const ArenaBarRef& bar) { arenaBar_ = bar; }
    const EffectRef& GetSpecialEffect() const { return special_; }
    const MusicEntryRef& GetMusicRequest() const { return music_; }
    // Base plus bonus of the level stat.
    std::int32_t GetLevel();

    // ---- world object
    // Drops and the kill notice when the killer is known, then the death script.
    void Deactivate() override;
    // Kind 3175's effect, then the fighter's step.
    void Step() override;
    // ---- actor
    void LeaveScene(CScene* scene) override;
    // ---- character
    void SaveMapState(CMapState& store) override;
    void ReleaseMusic(CScene* scene) override;
    void AdvanceAlongRoute(std::int32_t distance) override;
    void RequestMusic(std::int32_t flag) override;
    const CEnemyRecord* GetKindRecord() override { return record_.get(); }
    std::string GetDeathScript() override;
    void SetLeader(const WorldObjectEntry& link) override;
    void SetupStats(std::int32_t level) override;
    void SetScriptGlobals(bren::CScriptState& state) override;
    // ---- fighter
    std::int32_t GetCounterFrame() override { return counterFrame_; }
    std::int32_t GetStepFrame() override { return stepFrame_; }
    std::int32_t GetGuardStepFrame() override { return stepFrame_; }
    bool TryCounter() override;
    std::uint16_t TryStep() override;
    // An enemy's hits deal half damage before every other factor.
    bren::ref_object<CHit> StartHit(const CAttackHitRecord& record) override;

private:
    // The column of a chance row by rank: rank 2, boss, else the first.
    std::int32_t Chance(std::int32_t first, std::int32_t second, std::int32_t third);
    std::int32_t DrawStepFrame();
    void LeaveDrop();

    EnemySpecRef record_;
    MusicEntryRef music_;
    std::int32_t quest_ = CMapState::kNoQuest;
    ArenaBarRef arenaBar_;
    std::int32_t counterFrame_ = 1;
    std::int32_t stepFrame_ = 1;
    EffectRef special_;
};

using EnemyRef = bren::ref_object<CEnemy>;

// Walks the distance (tenths of a unit) from the position along the points; the facing is the
// last step's level direction, (0, 0, 1) for a short one. Answers how many points were reached.
std::size_t WalkRoute(const std::vector<D3DXVECTOR3>& points, std::int32_t distance, D3DXVECTOR3& position,
                      D3DXVECTOR3& facing);
// A random value from a to b of the process-wide generator (next % (b - a + 1) + a).
std::int32_t RandomBetween(std::int32_t a, std::int32_t b);

} // namespace thv
