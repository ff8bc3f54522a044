#pragma once
// What a map keeps while the player is away: the enemies still standing (with their hit points,
// quests and leader links), the pop points with what is left of their spawn count, the
// breakables and the dropped treasures. The scene saves a map into its state when it leaves it
// and rebuilds the map from it (emptying it) when it enters it again; meanwhile the state counts
// the frames spent in battle maps elsewhere, so pop delays and treasure lives run on.
//
// The states live in a store per hero, one per game mode and map (area, floor, inner).
#include <climits>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "game/data/enemy_tables.h"
#include "game/world/combat/world_object.h"
#include "platform/d3dx/d3dx_math.h"

namespace thv {

class CScene;
class CItem;
struct CMapRecord;

// The spawned copy of an enemy kind's record an enemy is built from (SpawnEnemy's result).
using EnemySpecRef = bren::ref_object<CEnemyRecord>;

class CMapState {
public:
    static constexpr std::int32_t kNoQuest = INT_MIN;
    static constexpr std::int32_t kNoLimit = INT_MAX;

    struct Enemy {
        std::int32_t id = 0;
        std::int32_t level = 0;
        std::int32_t hitPoints = 0;
        EnemySpecRef spec;
        std::int32_t quest = kNoQuest;
        // The leader's id; 0 for none.
        std::int32_t linkId = 0;
        D3DXVECTOR3 position{0, 0, 0};
        // Where its brain's home was (when it had one).
        bool hasHome = false;
        D3DXVECTOR3 home{0, 0, 0};
    };
    struct PopPoint {
        std::int32_t enemyKind = 0;
        std::uint8_t level = 0;
        std::int32_t delayRange = 0;
        D3DXVECTOR3 position{0, 0, 0};
        EnemySpecRef spec;
        std::int32_t remaining = kNoLimit;
        std::int32_t delay = 0;
        // The id of its enemy that was alive when saved; 0 for none.
        std::int32_t spawnedId = 0;
        // Pointed at the rebuilt enemy while the state is restored.
        WorldObjectEntry spawned;
    };
    struct Breakable {
        bren::ref_object<CBreakableRecord> record;
        D3DXVECTOR3 position{0, 0, 0};
        D3DXVECTOR3 direction{0, 0, 1};
    };
    struct Treasure {
        bren::ref_object<CItem> contents;
        std::uint8_t kind = 0;
        // Frames left; negative never runs out.
        std::int32_t life = -1;
        // Spawn options of a mimic.
        bren::ref_object<std::map<std::string, std::string>> options;
        D3DXVECTOR3 position{0, 0, 0};
        D3DXVECTOR3 direction{0, 0, 1};
    };

    explicit CMapState(const CMapRecord* owner = nullptr) : owner_(owner) {}

    const CMapRecord* GetOwner() const { return owner_; }
    std::int32_t GetElapsed() const { return elapsed_; }
    // Saturates at the largest int32.
    void AddTime(std::int32_t frames);
    // Empties the four lists; the elapsed time stays.
    void Clear();
    // Drops the enemies that belong to a quest.
    void CancelQuestEnemies();

    void AddEnemy(const Enemy& record) { enemies_.push_back(record); }
    void AddPopPoint(const PopPoint& record) { popPoints_.push_back(record); }
    void AddBreakable(const Breakable& record) { breakables_.push_back(record); }
    void AddBreakable(const bren::ref_object<CBreakableRecord>& record, const D3DXVECTOR3& position,
                      const D3DXVECTOR3& direction)
    {
        breakables_.push_back({record, position, direction});
    }
    void AddTreasure(const Treasure& record) { treasures_.push_back(record); }

    // Leaving the map: the elapsed time restarts and every entity, breakable, treasure, command
    // and scene object of the scene adds what it keeps. The lists are emptied first, so a state
    // that was never restored is not saved twice over.
    bool Save(CScene& scene);
    // Entering the map: enemies (new ids, links through the saved ids), pop points (their delay
    // less the elapsed time), treasures still alive, breakables; then the lists are emptied.
    bool Restore(CScene& scene);

    const std::vector<Enemy>& GetEnemies() const { return enemies_; }
    const std::vector<PopPoint>& GetPopPoints() const { return popPoints_; }
    const std::vector<Breakable>& GetBreakables() const { return breakables_; }
    const std::vector<Treasure>& GetTreasures() const { return treasures_; }

private:
    const CMapRecord* owner_;
    std::int32_t elapsed_ = 0;
    std::vector<Enemy> enemies_;
    std::vector<PopPoint> popPoints_;
    std::vector<Breakable> breakables_;
    std::vector<Treasure> treasures_;
};

using MapStateRef = bren::ref_object<CMapState>;

// The saved states of one hero by game mode and map; a state is made on first request and kept.
class CMapStateStore {
public:
    MapStateRef Get(std::uint8_t gameMode, const CMapRecord& record);
    // Each runs over the states of the game mode only.
    void AddTime(std::uint8_t gameMode, std::int32_t frames);
    void Clear(std::uint8_t gameMode);
    void CancelQuestEnemies(std::uint8_t gameMode);
    std::size_t Count() const { return states_.size(); }

private:
    template <class F>
    void ForMode(std::uint8_t gameMode, F&& f);
    // Game mode, area, floor, inner, high byte first.
    std::map<std::uint32_t, MapStateRef> states_;
};

} // namespace thv
