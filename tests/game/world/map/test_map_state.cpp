// The saved map state: leaving a map and entering it again, the time spent in battle maps, the
// store's operations per game mode, and the save that must not double what it keeps.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/data/enumerations.h"
#include "game/data/map_table.h"
#include "game/item/item.h"
#include "game/world/characters/enemy.h"
#include "game/world/map/map.h"
#include "game/world/map/map_state.h"
#include "game/world/map/scene.h"
#include "game/world/map/scene_commands.h"
#include "game/world/map/treasure.h"

namespace {

using thv::CMapState;

constexpr std::uint8_t kMode = 2; // "free"

// The records and the store are members so that they outlive the scenes, which tests make as
// locals and which are handed the addresses of both. A scene saves its map when it is destroyed,
// so a test closes a block to leave a map and calls Enter to come back.
class MapStateTest : public ::testing::Test {
protected:
    MapStateTest()
    {
        field.name = "02_field.mpml";
        // Type 1 makes the field a battle map, type 0 keeps the town from being one; the test of
        // elapsed time relies on that difference.
        field.mapType = 1;
        field.area = 1;
        field.floor = 1;
        town.name = "01_town.mpml";
        town.mapType = 0;
        town.area = 1;
    }
    // A scene of a map made in memory with the record, saving into the test's store.
    std::unique_ptr<thv::CScene> Enter(thv::CMapRecord& record)
    {
        auto scene = std::make_unique<thv::CScene>();
        // The store and the mode go in before SetMap, because setting the map is what restores its
        // saved state: tests find the enemies in place as soon as Enter returns.
        scene->SetMapStateStore(&store, kMode);
        thv::MapRef map(new thv::CMap(""));
        map->SetRecord(&record);
        // An EXPECT, since the ASSERT macros return without a value and cannot stand in a function
        // that returns one.
        EXPECT_TRUE(scene->SetMap(map));
        return scene;
    }
    thv::EnemySpecRef Spec()
    {
        thv::EnemySpecRef spec(new thv::CEnemyRecord());
        // Tests compare with the slot's effective value and not with this 10, but the clamping
        // test needs the full value at level 1 to be at least 13.
        spec->stats[0] = 10;
        return spec;
    }
    // The scene holds the enemy once it is added, so the returned pointer is good only while the
    // scene keeps that entity.
    thv::CEnemy* AddEnemy(thv::CScene& scene, const D3DXVECTOR3& feet, std::uint8_t level = 1)
    {
        thv::EnemyRef enemy(new thv::CEnemy(Spec(), level));
        enemy->Place(feet, D3DXVECTOR3(0, 0, 1));
        scene.AddEntity(thv::ActorRef(enemy));
        return enemy.get();
    }
    // Lists the enemies in the order in which the scene walks its entities. Tests index the
    // result, so they rely on rebuilt enemies being walked in the order in which they were saved.
    static std::vector<thv::CEnemy*> Enemies(thv::CScene& scene)
    {
        std::vector<thv::CEnemy*> out;
        for (const auto& [id, entity] : scene.GetEntities())
            if (auto* enemy = dynamic_cast<thv::CEnemy*>(entity.get()))
                out.push_back(enemy);
        return out;
    }
    static std::int32_t& Hp(thv::CCharacter& c) { return c.GetParamBlock().GetSlot(thv::kStatHp).current; }

    thv::CMapRecord field;
    thv::CMapRecord town;
    thv::CMapStateStore store;
};

TEST_F(MapStateTest, LeavingAndEnteringAgainRebuildsEnemiesWithNewIdsAndTheirLinks)
{
    // Plain numbers are kept, since both enemies are gone with their scene by the time the ids are
    // compared.
    std::uint32_t oldLeader = 0, oldFollower = 0;
    {
        auto scene = Enter(field);
        thv::CEnemy* leader = AddEnemy(*scene, D3DXVECTOR3(1, 0, 2), 4);
        thv::CEnemy* follower = AddEnemy(*scene, D3DXVECTOR3(3, 0, 4));
        follower->SetLeader(leader->GetWorldSelf());
        follower->SetQuestId(12);
        Hp(*follower) = 7;
        oldLeader = leader->GetId();
        oldFollower = follower->GetId();
    } // leaving saves
    // Looked at before the map is entered again, because restoring takes the enemies out of the
    // state.
    ASSERT_EQ(2u, store.Get(kMode, field)->GetEnemies().size());

    auto again = Enter(field);
    const std::vector<thv::CEnemy*> enemies = Enemies(*again);
    ASSERT_EQ(2u, enemies.size());
    thv::CEnemy* leader = enemies[0];
    thv::CEnemy* follower = enemies[1];
    EXPECT_NE(oldLeader, leader->GetId());
    EXPECT_NE(oldFollower, follower->GetId());
    EXPECT_EQ(4, leader->GetLevel());
    EXPECT_EQ(leader->GetParamBlock().GetSlot(thv::kStatHp).GetEffective(), Hp(*leader)); // full
    EXPECT_EQ(7, Hp(*follower));
    EXPECT_EQ(12, follower->GetQuestId());
    EXPECT_EQ(CMapState::kNoQuest, leader->GetQuestId());
    // Ids change on rebuilding, so the saved leader id has to be matched to the new enemy.
    // Comparing the objects shows that the link leads to the rebuilt leader.
    EXPECT_EQ(static_cast<thv::CWorldObject*>(leader), follower->GetLeader().get());
    EXPECT_TRUE(leader->GetLeader().empty());
    EXPECT_EQ(D3DXVECTOR3(3, 0, 4), follower->GetNextFeet());
    // Restoring empties the state.
    EXPECT_TRUE(store.Get(kMode, field)->GetEnemies().empty());
}

TEST_F(MapStateTest, AnEnemyStillDyingWhenTheMapIsLeftIsNotKept)
{
    thv::ActorRef fallen;
    {
        auto scene = Enter(field);
        AddEnemy(*scene, D3DXVECTOR3(1, 0, 2));
        thv::CEnemy* dying = AddEnemy(*scene, D3DXVECTOR3(3, 0, 4));
        // This reference keeps the enemy alive after its scene is gone, so that its activity can
        // still be read below.
        fallen = scene->GetEntities().at(dying->GetId());
        // At 0 hit points, its dead action not played out yet.
        Hp(*dying) = 0;
        // The enemy is still active here, so it must be left out for its 0 hit points and not for
        // being inactive.
        ASSERT_TRUE(dying->IsActive());
    } // leaving saves
    const auto& saved = store.Get(kMode, field)->GetEnemies();
    ASSERT_EQ(1u, saved.size());
    EXPECT_EQ(D3DXVECTOR3(1, 0, 2), saved[0].position);
    EXPECT_FALSE(fallen->IsActive()) << "its dying step ran";
}

TEST_F(MapStateTest, HitPointsComeBackClampedAndLinksToEnemiesNotRebuiltAreDropped)
{
    CMapState state;
    // The ids become 1100, 95, 100 and 113: all different, and none is the 999 that every record
    // names as its link.
    for (std::int32_t hp : {1000, -5, 0, 13}) {
        CMapState::Enemy record;
        record.id = 100 + hp;
        record.level = 1;
        record.hitPoints = hp;
        record.spec = Spec();
        record.linkId = 999;
        state.AddEnemy(record);
    }
    thv::CScene scene;
    state.Restore(scene);
    const std::vector<thv::CEnemy*> enemies = Enemies(scene);
    ASSERT_EQ(4u, enemies.size());
    EXPECT_EQ(enemies[0]->GetParamBlock().GetSlot(thv::kStatHp).GetEffective(), Hp(*enemies[0])); // at most full
    EXPECT_EQ(0, Hp(*enemies[1]));
    // A record with 0 hit points is still rebuilt, at 0. Dying enemies are kept out when the map
    // is saved, not when it is restored.
    EXPECT_EQ(0, Hp(*enemies[2]));
    EXPECT_EQ(13, Hp(*enemies[3]));
    for (thv::CEnemy* enemy : enemies)
        EXPECT_TRUE(enemy->GetLeader().empty());
}

TEST_F(MapStateTest, TimeInBattleMapsRunsPopDelaysAndTreasureLivesOn)
{
    // The field is left with a pop point waiting 100 frames and four treasures.
    {
        auto scene = Enter(field);
        auto* point = new thv::CPopPoint(1, 2, 0, 5, D3DXVECTOR3(1, 0, 1), Spec());
        scene->AddSceneObject(thv::DeferredCommandRef(point));
        // Puts the point straight into its waiting state: 100 frames to go, with the 5 from the
        // constructor still to be made.
        point->TakeRestored(*scene, 100, {});
        for (std::int32_t life : {100, -1, 0, 150})
            scene->AddTreasure(thv::ItemRef(new thv::CMoneyItem(5)), 3, life, thv::MapItemOptionsRef());
        // The frame count at leaving is the time spent in the map, so 0 lets the field start its
        // absence with nothing elapsed.
        scene->SetFrameCount(0);
    }
    ASSERT_EQ(0, store.Get(kMode, field)->GetElapsed());
    // 40 frames in the town (not a battle map) count for nothing.
    {
        auto scene = Enter(town);
        scene->SetFrameCount(40);
    }
    EXPECT_EQ(0, store.Get(kMode, field)->GetElapsed());
    // 40 frames in another battle map do; that map's own state restarts at 0.
    thv::CMapRecord depths = field;
    // Only the floor differs from the field, so the two must be kept as separate states on the
    // strength of the floor.
    depths.floor = 2;
    {
        auto scene = Enter(depths);
        scene->SetFrameCount(40);
    }
    EXPECT_EQ(40, store.Get(kMode, field)->GetElapsed());
    EXPECT_EQ(0, store.Get(kMode, depths)->GetElapsed());

    auto again = Enter(field);
    ASSERT_EQ(1u, again->GetSceneObjects().size());
    auto* point = dynamic_cast<thv::CPopPoint*>(again->GetSceneObjects().front().get());
    ASSERT_NE(nullptr, point);
    // 100 less the 40 frames in the depths; had the town's 40 counted too, 20 would be left.
    EXPECT_EQ(60, point->GetDelay());
    EXPECT_EQ(5, point->GetRemaining());
    std::vector<std::int32_t> lives;
    for (const auto& [id, treasure] : again->GetTreasures())
        lives.push_back(static_cast<thv::CTreasure&>(*treasure).GetLifetime());
    // 40 frames off each life; life 0 is never rebuilt, -1 never runs out.
    EXPECT_EQ((std::vector<std::int32_t>{60, -1, 110}), lives);
}

TEST_F(MapStateTest, ALongAbsenceLeavesNoPopDelayAndEndsTreasureLives)
{
    CMapState state;
    CMapState::PopPoint record;
    record.delay = 100;
    record.remaining = 2;
    record.spec = Spec();
    state.AddPopPoint(record);
    // Lives around the 200 frames added below: 100 and 200 are used up, and reaching exactly 0
    // counts as ended. 201 keeps 1, and -1 stays as it is.
    for (std::int32_t life : {100, 200, 201, -1}) {
        CMapState::Treasure treasure;
        treasure.life = life;
        state.AddTreasure(treasure);
    }
    state.AddTime(200);
    thv::CScene scene;
    state.Restore(scene);
    auto* point = dynamic_cast<thv::CPopPoint*>(scene.GetSceneObjects().front().get());
    ASSERT_NE(nullptr, point);
    EXPECT_EQ(0, point->GetDelay());
    std::vector<std::int32_t> lives;
    for (const auto& [id, treasure] : scene.GetTreasures())
        lives.push_back(static_cast<thv::CTreasure&>(*treasure).GetLifetime());
    EXPECT_EQ((std::vector<std::int32_t>{1, -1}), lives);
    // The largest 32-bit count must come out unchanged. A total that wrapped to a negative number
    // would lengthen delays and lives instead of shortening them.
    state.AddTime(2147483647);
    EXPECT_EQ(2147483647, state.GetElapsed());
}

TEST_F(MapStateTest, AnEnemyAPopPointMadeComesBackFollowingThePoint)
{
    {
        auto scene = Enter(field);
        auto* point = new thv::CPopPoint(1, 2, 0, 3, D3DXVECTOR3(4, 0, 4), Spec());
        scene->AddSceneObject(thv::DeferredCommandRef(point));
        scene->UpdateCommands();
        ASSERT_EQ(1u, Enemies(*scene).size());
    }
    // A reference into the store and not a copy, so these checks have to come before the field is
    // entered again and the state is emptied.
    const CMapState& saved = *store.Get(kMode, field);
    ASSERT_EQ(1u, saved.GetPopPoints().size());
    // One of the 3 was made by the update. The point is saved with the id of that enemy, which is
    // how the two find each other again after the ids have changed.
    EXPECT_EQ(2, saved.GetPopPoints()[0].remaining);
    EXPECT_NE(0, saved.GetPopPoints()[0].spawnedId);
    EXPECT_EQ(saved.GetEnemies()[0].id, saved.GetPopPoints()[0].spawnedId);

    auto again = Enter(field);
    const std::vector<thv::CEnemy*> enemies = Enemies(*again);
    ASSERT_EQ(1u, enemies.size());
    ASSERT_FALSE(enemies[0]->GetBrain().GetFollowTarget().empty());
    // The rebuilt enemy is not the point's own: the point makes another once its delay is out.
    again->UpdateCommands();
    EXPECT_EQ(2u, Enemies(*again).size());
}

TEST_F(MapStateTest, QuestCancelAndClearTouchOnlyTheirGameMode)
{
    auto fill = [this](CMapState& state) {
        CMapState::Enemy quest;
        quest.quest = 5;
        // The default record carries no quest, so of the two enemies only the first can be
        // cancelled.
        CMapState::Enemy plain;
        state.AddEnemy(quest);
        state.AddEnemy(plain);
        state.AddPopPoint({});
        state.AddTreasure({});
        state.AddBreakable({});
    };
    fill(*store.Get(kMode, field));
    fill(*store.Get(kMode, town));
    fill(*store.Get(1, field));
    // Works on the states of both maps in the mode, but takes out quest enemies alone: pop points,
    // treasures and breakables stay.
    store.CancelQuestEnemies(kMode);
    EXPECT_EQ(1u, store.Get(kMode, field)->GetEnemies().size());
    EXPECT_EQ(CMapState::kNoQuest, store.Get(kMode, field)->GetEnemies()[0].quest);
    EXPECT_EQ(1u, store.Get(kMode, town)->GetPopPoints().size());
    EXPECT_EQ(1u, store.Get(kMode, town)->GetTreasures().size());
    EXPECT_EQ(1u, store.Get(kMode, town)->GetBreakables().size());
    EXPECT_EQ(2u, store.Get(1, field)->GetEnemies().size());

    store.AddTime(kMode, 30);
    // Clear empties the lists but leaves the elapsed time, so the 30 frames are still there
    // afterwards.
    store.Clear(kMode);
    EXPECT_TRUE(store.Get(kMode, field)->GetEnemies().empty());
    EXPECT_TRUE(store.Get(kMode, town)->GetPopPoints().empty());
    EXPECT_EQ(30, store.Get(kMode, town)->GetElapsed());
    EXPECT_EQ(2u, store.Get(1, field)->GetEnemies().size());
    EXPECT_EQ(0, store.Get(1, field)->GetElapsed());
    // The field and the town in this mode and the field in mode 1: clearing empties states without
    // removing them from the store.
    EXPECT_EQ(3u, store.Count());
}

TEST_F(MapStateTest, ASaveWithoutARestoreBetweenDoesNotDoubleTheState)
{
    auto scene = Enter(field);
    AddEnemy(*scene, D3DXVECTOR3(0, 0, 0));
    scene->AddSceneObject(thv::DeferredCommandRef(new thv::CPopPoint(1, 2, 0, 3, D3DXVECTOR3(), Spec())));
    scene->SaveMapState();
    // The second save has to replace what the first one wrote. If it appended, each list would
    // hold two entries.
    scene->SaveMapState();
    const CMapState& saved = *store.Get(kMode, field);
    EXPECT_EQ(1u, saved.GetEnemies().size());
    EXPECT_EQ(1u, saved.GetPopPoints().size());
}

TEST_F(MapStateTest, NothingIsKeptForAMapThatIsNotSerializedOrWithoutAStore)
{
    {
        auto scene = std::make_unique<thv::CScene>();
        scene->SetMapStateStore(&store, kMode);
        thv::MapRef map(new thv::CMap(""));
        map->SetRecord(&field);
        // Attributes are name and value pairs ended by a null pointer. The temporary vector lives
        // until the call is over.
        map->OnStartElement("serialize", std::vector<const char*>{"type", "false", nullptr}.data());
        ASSERT_TRUE(scene->SetMap(map));
        AddEnemy(*scene, D3DXVECTOR3(0, 0, 0));
    }
    // Not even an empty state may be made, which is why the count is checked and not a state: Get
    // could create the very entry looked for.
    EXPECT_EQ(0u, store.Count());
    // No store given and no party: the hero's table is not there to save into.
    thv::CScene scene;
    thv::MapRef map(new thv::CMap(""));
    map->SetRecord(&field);
    ASSERT_TRUE(scene.SetMap(map));
    AddEnemy(scene, D3DXVECTOR3(0, 0, 0));
    scene.SaveMapState();
    EXPECT_EQ(0u, store.Count());
}

} // namespace
