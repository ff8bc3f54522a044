// The deferred scene commands and scene objects: map and task changes into the task list, pop
// points spawning their enemies, quakes telling the characters near them, remnants leaving the
// scene graph.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/app/task_manager.h"
#include "framework/core/random.h"
#include "game/scenes/map_change_task.h"
#include "game/scenes/scene_tasks.h"
#include "game/world/action/simple_actions.h"
#include "game/world/characters/enemy.h"
#include "game/world/characters/fighter_damage_handler.h"
#include "game/world/map/scene_commands.h"
#include "tests/game/world/characters/harness/char_harness.h"

namespace {

// A task that only stands in the list.
class ListedTask : public bren::ITask {
public:
    DWORD Run() override { return 0; }
    bool IsPaused() override { return false; }
    void Pause() override {}
    void Resume() override {}
    float GetMeasuredFps() override { return 0.0f; }
};

// The owner of the scene: listed in the task list, sharing a scene of its own for kept maps.
class Owner : public thv::CSceneTask {
public:
    const thv::CViewerList& GetViewers() override { return viewers; }
    bren::CEffectView& GetEffectView() override { return view; }
    bren::ITask* GetListedTask() override { return task.get(); }
    bren::ref_object<thv::CScene> ShareScene() override { return shared; }

    thv::CViewerList viewers;
    bren::CNullEffectView view;
    // The fixture pushes this same handle into the task list, so a command that asks the owner for
    // its listed task finds the place to insert in front of.
    bren::ref_object<bren::ITask> task = bren::MakeTaskHandle(new ListedTask());
    bren::ref_object<thv::CScene> shared{new thv::CScene()};
};

// Counts scene notices and keeps the shakes it is handed.
class Watcher : public charharness::TestCharacter {
public:
    void OnSceneNotice(thv::CScene&) override { ++notices; }
    // Quakes measure from the focus sphere's centre: a unit above the feet here.
    D3DXVECTOR3& GetSecondSphereCentre(D3DXVECTOR3& out) override
    {
        // A character with feet at (5, 0, 0) is therefore measured from (5, 1, 0), and a quake at
        // height 1 sees a purely horizontal distance of 5.
        out = GetPosition() + D3DXVECTOR3(0, 1, 0);
        return out;
    }
    void ShakeEx(std::uint8_t, std::uint8_t, float, bren::ref_object<thv::CShakeRequest>& request) override
    {
        // Holding the reference keeps the request alive and lets a test compare its identity with
        // the quake's own shake.
        shakes.push_back(request);
    }
    int notices = 0;
    std::vector<bren::ref_object<thv::CShakeRequest>> shakes;
};

// Runs a scene against the global task list with one owner task in it, so every expected task
// count starts from 1. Tests post commands or add scene objects, step the scene with Update or
// UpdateCommands, then look at the list or the entities.
class SceneCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The task list is global and outlives each test, so it must be empty before the owner
        // goes in or the counts would be off.
        bren::GetTaskManager().Clear();
        bren::GetTaskManager().PushBack(owner.task);
        scene.SetOwner(&owner);
        // A fixed seed makes random draws, such as a pop point's delay, repeat from run to run.
        bren::SeedRandom(4357);
    }
    void TearDown() override { bren::GetTaskManager().Clear(); }

    template <class T>
    T* TopTask()
    {
        // The cast gives null when another kind of task is on top, so callers assert on it first.
        // The pointer is borrowed and holds only while the task stays listed.
        return dynamic_cast<T*>(bren::GetTaskManager().Top().get());
    }
    thv::EnemySpecRef Spec()
    {
        thv::EnemySpecRef spec(new thv::CEnemyRecord());
        spec->id = 1;
        spec->stats[0] = 10;
        return spec;
    }
    // Collects the enemies afresh from the scene's entities on each call. The pointers are
    // borrowed, so a list taken before an entity is removed must not be used afterwards.
    std::vector<thv::CEnemy*> Enemies()
    {
        std::vector<thv::CEnemy*> out;
        for (const auto& [id, entity] : scene.GetEntities())
            if (auto* enemy = dynamic_cast<thv::CEnemy*>(entity.get()))
                out.push_back(enemy);
        return out;
    }

    // Declared before the scene so that it is destroyed after it: the scene is given a plain
    // pointer to this owner.
    Owner owner;
    charharness::FakeScene scene;
};

TEST_F(SceneCommandTest, AMapChangeMakesTheSceneInactiveAndGoesInFrontOfTheOwner)
{
    auto* watcher = charharness::AddCharacter<Watcher>(scene, D3DXVECTOR3(0, 0, 0));
    scene.PostCommand(thv::DeferredCommandRef(
        new thv::CMapChangeCommand("01_town.mpml", thv::MapPointText(3.7), "", true, true)));
    // Posting alone already makes the scene inactive. The watcher's notice and the new task are
    // checked only after the update below.
    EXPECT_FALSE(scene.IsActive());
    scene.Update(nullptr);
    EXPECT_EQ(1, watcher->notices);
    ASSERT_EQ(2u, bren::GetTaskManager().Count());
    auto* change = TopTask<thv::CMapChangeTask>();
    ASSERT_NE(nullptr, change);
    EXPECT_EQ("01_town.mpml", change->GetMapName());
    EXPECT_EQ("3", change->GetSpawn());
    EXPECT_EQ("black", change->GetStyle());
    EXPECT_TRUE(change->IsLocalOnly());
    // The inherited scene is the one the owner shares, not the scene that ran the command.
    EXPECT_EQ(owner.shared.get(), change->GetInheritedScene().get());
    EXPECT_EQ(owner.task.get(), bren::GetTaskManager().Bottom().get());
    // Done once: the command is gone on the next pass.
    scene.Update(nullptr);
    EXPECT_TRUE(scene.GetCommands().empty());
    EXPECT_EQ(2u, bren::GetTaskManager().Count());
}

TEST_F(SceneCommandTest, MapPointTextsAndFades)
{
    EXPECT_EQ("3", thv::MapPointText(3.7));
    // The fraction is cut towards zero, so -2.9 gives -2 where rounding down would give -3. A
    // value too large for 32 bits, such as 1e12 below, stops at the largest signed integer.
    EXPECT_EQ("-2", thv::MapPointText(-2.9));
    EXPECT_EQ("0", thv::MapPointText(0.2));
    EXPECT_EQ("2147483647", thv::MapPointText(1e12));
    EXPECT_EQ("black", thv::CMapChangeCommand("a", "0", "", false, false).GetFade());
    EXPECT_EQ("white", thv::CMapChangeCommand("a", "0", "white", false, false).GetFade());
    thv::CMapChangeCommand unkept("a", "0", "", false, false);
    EXPECT_FALSE(unkept.GetKeep());
}

TEST_F(SceneCommandTest, ATaskChangeRunsBeforeAMapChangeOfTheSameFrameAndNeverBoth)
{
    // The map change is posted first on purpose: the order of running must come from the kind of
    // command, not from the order of posting.
    scene.PostCommand(thv::DeferredCommandRef(new thv::CMapChangeCommand("02_field.mpml", "0", "", false, false)));
    auto* task = new thv::CTaskChangeCommand("title");
    task->AddArgument("one");
    task->AddArgument("two");
    scene.PostCommand(thv::DeferredCommandRef(task));
    scene.Update(nullptr);
    // One update adds one task: the owner plus the fade-out make 2. The map change stays queued
    // until the next update, which brings the count to 3.
    ASSERT_EQ(2u, bren::GetTaskManager().Count());
    auto* fade = TopTask<thv::CFadeOutTask>();
    ASSERT_NE(nullptr, fade);
    auto* change = dynamic_cast<thv::CTaskChange*>(fade->GetAction().get());
    ASSERT_NE(nullptr, change);
    EXPECT_EQ(thv::TaskIdFromName("title"), change->GetTargetId());
    EXPECT_EQ((std::vector<std::string>{"one", "two"}), change->Arguments());

    scene.Update(nullptr);
    ASSERT_EQ(3u, bren::GetTaskManager().Count());
    // Also right in front of the owner, so below the fade-out.
    EXPECT_EQ(fade, TopTask<thv::CFadeOutTask>());
    bren::GetTaskManager().PopTop(2);
    // With the fade-out off the top, the map change shows up next, which proves it was inserted
    // between the fade-out and the owner.
    EXPECT_NE(nullptr, TopTask<thv::CMapChangeTask>());
}

TEST_F(SceneCommandTest, PopPointDelaysFollowTheRange)
{
    struct Case {
        std::int32_t range;
        std::int32_t waits;
    };
    // A second generator with the same seed foretells the delay: the point's first draw, reduced
    // modulo its range of 30, lies between 0 and 29.
    bren::CMersenneTwister replica(4357);
    const std::int32_t drawn = static_cast<std::int32_t>(replica.Next() % 30u);
    for (const Case& c : {Case{0, 0}, Case{1, 0}, Case{30, drawn}}) {
        SCOPED_TRACE(c.range);
        // The previous case's enemy and point have to go, or its enemy would be counted in this
        // case.
        scene.RemoveAllEntities();
        scene.ClearCommands();
        // Seeding again right before the point is made ensures that its delay comes from the first
        // draw, the one the replica took.
        bren::SeedRandom(4357);
        auto* point = new thv::CPopPoint(1, 3, c.range, 1, D3DXVECTOR3(1, 0, 2), Spec());
        EXPECT_EQ(c.waits, point->GetDelay());
        scene.AddSceneObject(thv::DeferredCommandRef(point));
        // A delay of n means n passes without an enemy, which then appears on pass n + 1; with a
        // delay of 0 the loop is skipped and the first pass makes it.
        for (int i = 0; i < c.waits; ++i)
            scene.UpdateCommands();
        EXPECT_TRUE(Enemies().empty());
        scene.UpdateCommands();
        EXPECT_EQ(1u, Enemies().size());
    }
    EXPECT_LT(drawn, 30);
}

TEST_F(SceneCommandTest, APopPointKeepsOneEnemyAliveUntilItsCountRunsOut)
{
    const D3DXVECTOR3 at(1, 0, 2);
    auto* point = new thv::CPopPoint(1, 3, 0, 3, at, Spec());
    scene.AddSceneObject(thv::DeferredCommandRef(point));
    int made = 0;
    // With no delay and each enemy removed as soon as it is seen, ten frames are enough for all
    // three and leave some over to show that no fourth one comes.
    for (int frame = 0; frame < 10; ++frame) {
        scene.UpdateCommands();
        const std::vector<thv::CEnemy*> enemies = Enemies();
        ASSERT_LE(enemies.size(), 1u);
        if (enemies.empty())
            continue;
        thv::CEnemy& enemy = *enemies.front();
        ASSERT_EQ(static_cast<thv::CWorldObject*>(&enemy), point->GetSpawned().get());
        {
            ++made;
            SCOPED_TRACE(made);
            // The count drops when an enemy is made, not when it is defeated: 2 remain after the
            // first, 0 after the third.
            EXPECT_EQ(3 - made, point->GetRemaining());
            EXPECT_FLOAT_EQ(at.y + 0.2f, enemy.GetNextFeet().y);
            EXPECT_FLOAT_EQ(at.x, enemy.GetNextFeet().x);
            const D3DXVECTOR3 facing = enemy.GetDirection();
            EXPECT_NEAR(0.0f, facing.y, 1e-6f);
            // The facing must be a unit vector lying flat on the ground; its angle is left open.
            EXPECT_NEAR(1.0f, facing.x * facing.x + facing.z * facing.z, 1e-5f);
            EXPECT_EQ(-2, enemy.GetSide());
            // The bitwise test binds tighter than the conditional, so the flag picks between the
            // rank-one weight and 128.
            EXPECT_EQ(enemy.GetKindRecord()->flags & thv::kFighterRank1 ? thv::kRankOnePushWeight : 128,
                      enemy.GetPushWeight());
            // The two actions: the appearing effect for 30 to 45 frames, then the fade-in.
            const auto& running = enemy.GetActionList().GetRunning();
            ASSERT_EQ(2u, running.size());
            auto* appear = dynamic_cast<thv::CActEffectCommand*>(running.front().get());
            ASSERT_NE(nullptr, appear);
            EXPECT_GE(appear->duration, 29); // started: counted once
            EXPECT_LE(appear->duration, 45);
            auto* fade = dynamic_cast<thv::CVisualFadeAction*>(running.back().get());
            ASSERT_NE(nullptr, fade);
            EXPECT_FLOAT_EQ(0.0f, fade->startValue);
            EXPECT_FLOAT_EQ(1.0f, fade->targetValue);
            EXPECT_EQ(10, fade->steps);
            bool effect = false;
            for (const auto& spawned : scene.GetSpawnedEffects())
                effect = effect || spawned.number == thv::CPopPoint::kAppearEffect;
            EXPECT_TRUE(effect);
            // Defeated: it leaves on the scene's next entity pass.
            enemy.Deactivate();
            // The enemy reference must not be used past this point. Once the enemy is gone, the
            // point may make the next one, and the list is collected again on the next frame.
            scene.RemoveEntity(enemy.GetId());
        }
    }
    EXPECT_EQ(3, made);
    EXPECT_EQ(0, point->GetRemaining());
    EXPECT_TRUE(Enemies().empty());

    // Without a limit the count never runs out.
    auto* endless = new thv::CPopPoint(1, 3, 0, thv::CPopPoint::kNoLimit, at, Spec());
    scene.AddSceneObject(thv::DeferredCommandRef(endless));
    scene.UpdateCommands();
    // An enemy has been due on this pass, yet the marker is unchanged: an unlimited point does not
    // count down.
    EXPECT_EQ(thv::CPopPoint::kNoLimit, endless->GetRemaining());
}

TEST_F(SceneCommandTest, ATwoFrameQuakeNotifiesOnThreeUpdatesAndGoesOnTheFifthPass)
{
    auto* near = charharness::AddCharacter<Watcher>(scene, D3DXVECTOR3(1, 0, 0));
    auto* far = charharness::AddCharacter<Watcher>(scene, D3DXVECTOR3(5, 0, 0));
    // It lasts 2 frames and reaches 3 units. The near watcher's centre is 1 unit away and inside,
    // the far one's is 5 units away and outside.
    auto* quake = new thv::CQuake(1, 2, 3.0f, D3DXVECTOR3(0, 1, 0));
    scene.AddSceneObject(thv::DeferredCommandRef(quake));
    // Taken before the passes because the scene drops the quake on the fifth, while the handed-out
    // requests are compared with this one.
    const bren::ref_object<thv::CCameraShake> shake = quake->GetShake();
    for (int pass = 1; pass <= 4; ++pass) {
        scene.UpdateCommands();
        EXPECT_EQ(1u, scene.GetSceneObjects().size()) << pass;
    }
    // The quake is still listed through four passes but hands out only three shakes, each time the
    // same request object.
    ASSERT_EQ(3u, near->shakes.size());
    for (const auto& handed : near->shakes)
        EXPECT_EQ(shake.get(), handed.get());
    EXPECT_TRUE(far->shakes.empty());
    scene.UpdateCommands();
    EXPECT_TRUE(scene.GetSceneObjects().empty());
}

TEST_F(SceneCommandTest, ARemnantLeavesTheSceneGraphWhenRemoved)
{
    bren::TransformNodeRef node = bren::CreateTransformNode("body", D3DXMATRIX());
    scene.GetRoot()->AddChild(node);
    scene.AddSceneObject(thv::DeferredCommandRef(new thv::CSceneRemnant(node, thv::VisualRef())));
    scene.UpdateCommands();
    // An ordinary pass leaves the node attached; only removing the remnant may detach it.
    EXPECT_EQ(scene.GetRoot().get(), node->GetParent());
    // This call drops scene objects as well as commands. The test's own reference keeps the node
    // alive, so its parent can still be read afterwards.
    scene.ClearCommands();
    EXPECT_EQ(nullptr, node->GetParent());
}

} // namespace
