/*
 * Carries a map's contents across the player's absence. On leaving, the scene finds the host of
 * its states, adds the frames of a battle map to them and has the map's own state collect what its
 * objects keep. On entering, the state rebuilds those objects, shortens delays and lives by the
 * elapsed frames and empties its lists, after which the scene lets its entities catch up. A store
 * finds the states by a key packed from game mode and map position.
 */
#include "game/world/map/map_state.h"

#include <algorithm>
#include <map>
#include <utility>

#include "game/app/game_state.h"
#include "game/data/enumerations.h"
#include "game/data/map_table.h"
#include "game/player/player_list.h"
#include "game/world/ai/ai_target.h"
#include "game/world/characters/enemy.h"
#include "game/world/characters/trap.h"
#include "game/world/map/scene.h"
#include "game/world/map/scene_commands.h"

namespace thv {

void CMapState::AddTime(std::int32_t frames)
{
    // The sum is made in 64 bits because two large int32 values would overflow before the cap
    // could apply.
    const std::int64_t sum = std::int64_t(elapsed_) + frames;
    elapsed_ = static_cast<std::int32_t>(std::min<std::int64_t>(sum, INT_MAX));
}

void CMapState::Clear()
{
    enemies_.clear();
    popPoints_.clear();
    breakables_.clear();
    treasures_.clear();
}

void CMapState::CancelQuestEnemies()
{
    // Pop point records stay, even those whose spawnedId names a dropped enemy; Restore then finds
    // no match for that id.
    std::erase_if(enemies_, [](const Enemy& enemy) { return enemy.quest != kNoQuest; });
}

bool CMapState::Save(CScene& scene)
{
    Clear();
    elapsed_ = 0;
    for (const auto& [id, entity] : scene.GetEntities())
        entity->SaveMapState(*this);
    for (const auto& [id, breakable] : scene.GetBreakables())
        breakable->SaveMapState(*this);
    for (const auto& [id, treasure] : scene.GetTreasures())
        treasure->SaveMapState(*this);
    scene.SaveCommands(*this);
    return true;
}

bool CMapState::Restore(CScene& scene)
{
    // Maps saved ids to the new enemies. Leader links wait for a second pass, since a leader may
    // come later in the list than its follower.
    std::map<std::int32_t, EnemyRef> rebuilt;
    std::vector<std::pair<EnemyRef, std::int32_t>> links;
    for (const Enemy& record : enemies_) {
        EnemyRef enemy(new CEnemy(record.spec, static_cast<std::uint8_t>(record.level)));
        enemy->Place(record.position, D3DXVECTOR3(0.0f, 0.0f, 1.0f));
        CParamSlot& hp = enemy->GetParamBlock().GetSlot(kStatHp);
        // The inner max keeps the upper bound from falling below 0, which std::clamp does not
        // allow. A saved 500 with base 300 and bonus 50 becomes 350.
        hp.current = std::clamp(record.hitPoints, 0, std::max(0, hp.base + hp.bonus));
        scene.AddEntity(ActorRef(enemy));
        rebuilt[record.id] = enemy;
        if (record.quest != kNoQuest)
            enemy->SetQuestId(record.quest);
        // Its home stays where it was, not where it stood when the map was left.
        if (record.linkId == 0 && record.hasHome)
            enemy->GetBrain().SetFollowTarget(MakePointTarget(record.home, &scene));
        if (record.linkId != 0)
            links.emplace_back(enemy, record.linkId);
        auto pop = std::find_if(popPoints_.begin(), popPoints_.end(),
                                [&](const PopPoint& p) { return p.spawnedId == record.id; });
        // Written back into the record, because the pop point loop below hands it on; enemies must
        // therefore be rebuilt first.
        if (pop != popPoints_.end())
            pop->spawned = enemy->GetWorldSelf();
    }
    for (auto& [enemy, linkId] : links) {
        auto leader = rebuilt.find(linkId);
        // A follower whose leader was not saved gets no leader.
        if (leader != rebuilt.end())
            enemy->SetLeader(leader->second->GetWorldSelf());
    }
    for (const PopPoint& record : popPoints_) {
        bren::ref_object<CPopPoint> point(new CPopPoint(record.enemyKind, record.level, record.delayRange,
                                                        record.remaining, record.position, record.spec));
        scene.AddSceneObject(DeferredCommandRef(point));
        // A saved delay of 300 after 120 elapsed frames leaves 180; after 400 it is 0, not
        // negative.
        point->TakeRestored(scene, std::max(0, record.delay - elapsed_), record.spawned);
    }
    for (const Treasure& record : treasures_) {
        std::int32_t life = record.life;
        // A negative life skips the countdown and is passed on as it is. With 100 frames elapsed,
        // a life of 250 comes back as 150, while a life of 100 has run out and is not placed.
        if (life >= 0) {
            if (life <= elapsed_)
                continue;
            life -= elapsed_;
        }
        ActorRef treasure = scene.AddTreasure(record.contents, record.kind, life, record.options);
        treasure->Place(record.position, record.direction);
    }
    for (const Breakable& record : breakables_) {
        ActorRef trap = CreateTrap(record.record);
        trap->Place(record.position, record.direction);
        scene.AddBreakable(trap);
    }
    // Prevents a second Restore without a Save between from placing everything twice.
    Clear();
    return true;
}

// ---- store

namespace {

std::uint32_t StateKey(std::uint8_t gameMode, const CMapRecord& record)
{
    // Mode 1, area 2, floor 3, inner 4 give 0x01020304. Maps stay apart only while each part fits
    // in its byte, and ForMode reads the mode back from the top one.
    return (std::uint32_t(gameMode) << 24) | (std::uint32_t(record.area) << 16) | (std::uint32_t(record.floor) << 8) |
           record.inner;
}

} // namespace

MapStateRef CMapStateStore::Get(std::uint8_t gameMode, const CMapRecord& record)
{
    // The lookup inserts an empty reference for a new key, filled just below. The record of the
    // first request becomes the owner and is held by plain pointer, so it must outlive the state.
    MapStateRef& slot = states_[StateKey(gameMode, record)];
    if (!slot)
        slot = MapStateRef(new CMapState(&record));
    return slot;
}

template <class F>
void CMapStateStore::ForMode(std::uint8_t gameMode, F&& f)
{
    for (auto& [key, state] : states_)
        if ((key >> 24) == gameMode)
            f(*state);
}

void CMapStateStore::AddTime(std::uint8_t gameMode, std::int32_t frames)
{
    ForMode(gameMode, [frames](CMapState& state) { state.AddTime(frames); });
}

void CMapStateStore::Clear(std::uint8_t gameMode)
{
    ForMode(gameMode, [](CMapState& state) { state.Clear(); });
}

void CMapStateStore::CancelQuestEnemies(std::uint8_t gameMode)
{
    ForMode(gameMode, [](CMapState& state) { state.CancelQuestEnemies(); });
}

// ---- the scene's side

namespace {

// Where a scene's map state goes: the store the scene was given, else the active hero's map
// states (through the hero, in the player's game mode).
struct StateHost {
    CMapStateStore* store = nullptr;
    std::uint8_t mode = 0;
    bren::ref_object<CHero> hero;

    // Test this before calling the methods below: without a store they go straight to the hero.
    explicit operator bool() const { return store != nullptr || !hero.empty(); }
    void AddTime(std::int32_t frames) const
    {
        if (store)
            store->AddTime(mode, frames);
        else
            hero->AdvanceMapStates(frames);
    }
    MapStateRef Get(CScene& scene) const
    {
        return store ? store->Get(mode, *scene.GetMap()->GetRecord()) : hero->GetMapState(scene);
    }
};

// The active hero; none while the party is empty.
bren::ref_object<CHero> FindActiveHero()
{
    CGameState* game = CGameState::GetInstanceIfAny();
    if (!game || game->currentPlayers.empty() || game->currentPlayers->Count() == 0)
        return {};
    return game->currentPlayers->GetAt(0)->GetActiveHeroRef();
}

// None for a map that keeps no state.
StateHost FindStateHost(const MapRef& map, CMapStateStore* given, std::uint8_t mode)
{
    // The record check also covers the later uses of GetRecord, which dereference it without a
    // test.
    if (!map || !map->IsSerialized() || !map->GetRecord())
        return {};
    if (given)
        return {given, mode, {}};
    return {nullptr, 0, FindActiveHero()};
}

} // namespace

void CScene::SaveMapState()
{
    const StateHost host = FindStateHost(map_, mapStateStore_, mapStateMode_);
    if (!host)
        return;
    // The time goes in before the save, so with a store it also reaches this map's own state if
    // that exists; Save then sets that one back to 0. The unsigned frame count is capped to fit an
    // int32.
    if (map_->GetRecord()->mapType == 1)
        host.AddTime(static_cast<std::int32_t>(std::min<std::uint32_t>(frameCount_, INT_MAX)));
    host.Get(*this)->Save(*this);
}

void CScene::RestoreMapState()
{
    const StateHost host = FindStateHost(map_, mapStateStore_, mapStateMode_);
    if (!host)
        return;
    MapStateRef state = host.Get(*this);
    const std::int32_t elapsed = state->GetElapsed();
    state->Restore(*this);
    // Holding references in a copy keeps the loop valid and the entities alive even if CatchUp
    // changes entities_.
    std::vector<ActorRef> held;
    for (const auto& [id, entity] : entities_)
        held.push_back(entity);
    for (const ActorRef& entity : held)
        entity->CatchUp(elapsed);
}

} // namespace thv
