// Deferred scene commands on the sample maps: pop points on the field spawning the sample slime,
// and a map change to the town reaching the map-change task.
#include <gtest/gtest.h>

#include "framework/app/task_manager.h"
#include "framework/core/random.h"
#include "game/data/enemy_spawn.h"
#include "game/data/enemy_tables.h"
#include "game/scenes/map_change_task.h"
#include "game/world/characters/enemy.h"
#include "game/world/map/scene_commands.h"
#include "tests/support/map_fixture/map_fixture.h"

namespace {

TEST(SampleMapCommands, APopPointOnTheFieldSpawnsTheSlimeWithinFiveSeconds)
{
    // Where in the nest the slime wells up is drawn: the draws of a fresh process, even when the
    // program runs other tests first.
    bren::SeedRandom(4357);
    thvtest::MapFixture fx;
    ASSERT_TRUE(fx.Started()) << fx.Log();
    thv::CScene& scene = fx.Enter("02_field.mpml");
    ASSERT_FALSE(scene.GetMap().empty());
    const bren::ref_object<thv::CEnemyRecord> slime = thv::FindEnemyRecord(1);
    ASSERT_FALSE(slime.empty());
    const D3DXVECTOR3 nest(-4, 0, 0);
    auto* point = new thv::CPopPoint(1, 2, 30, 3, nest, thv::SpawnEnemy(*slime, nullptr));
    scene.AddSceneObject(thv::DeferredCommandRef(point));
    // The field's own nest wells up at the same spot: wait for this point's slime.
    for (int frame = 0; frame < 150 && point->GetRemaining() == 3; ++frame)
        fx.Step(1);
    EXPECT_EQ(2, point->GetRemaining());
    thv::CEnemy* enemy = nullptr;
    for (const auto& [id, entity] : scene.GetEntities())
        if (auto* made = dynamic_cast<thv::CEnemy*>(entity.get()))
            enemy = made;
    ASSERT_NE(nullptr, enemy);
    EXPECT_EQ("slime00.viml", enemy->GetKindRecord()->visualName);
    ASSERT_NE(nullptr, enemy->GetVisual()->FindMainModel()) << fx.Log();
    // Let the fade-in finish, then look at the nest from the south-west.
    fx.Step(15);
    const std::vector<DWORD> frame = fx.Draw(nest + D3DXVECTOR3(-2.5f, 2.0f, -4.0f), nest + D3DXVECTOR3(0, 0.3f, 0));
    ASSERT_FALSE(frame.empty());
    // The slime's green fills the middle of the view.
    int green = 0;
    const int width = 640, height = 480;
    for (int y = height / 2 - 40; y < height / 2 + 40; ++y)
        for (int x = width / 2 - 40; x < width / 2 + 40; ++x) {
            const DWORD c = frame[static_cast<std::size_t>(y * width + x)];
            const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
            green += (g > r + 30 && g > b + 20) ? 1 : 0;
        }
    EXPECT_GT(green, 400) << "the slime is not in view";
    for (const char* complaint : {"Failed Load:", "CatchHandler", "NotFound:"})
        EXPECT_EQ(std::string::npos, fx.Log().find(complaint)) << fx.Log();
}

// The field's own nest (its bind script in props.etml): a slime within a second and a half, its
// behaviour file found, and it creeps when it walks.
TEST(SampleMapCommands, TheFieldsNestSpawnsASlimeThatFindsItsBehaviourFile)
{
    thvtest::MapFixture fx;
    ASSERT_TRUE(fx.Started()) << fx.Log();
    thv::CScene& scene = fx.Enter("02_field.mpml");
    thv::CEnemy* enemy = nullptr;
    for (int frame = 0; frame < 90 && !enemy; ++frame) {
        fx.Step(1);
        for (const auto& [id, entity] : scene.GetEntities())
            if (auto* made = dynamic_cast<thv::CEnemy*>(entity.get()))
                enemy = made;
    }
    ASSERT_NE(nullptr, enemy) << fx.Log();
    EXPECT_EQ("slime00.viml", enemy->GetKindRecord()->visualName);
    EXPECT_FALSE(enemy->GetBehaviorTracks().empty()) << fx.Log();
    fx.Step(60);
    for (const char* complaint : {"Failed Load:", "CatchHandler", "NotFound:", "Failedl:", "Failedg:"})
        EXPECT_EQ(std::string::npos, fx.Log().find(complaint)) << complaint << "\n" << fx.Log();
}

TEST(SampleMapCommands, AMapChangeToTheTownReachesTheMapChangeTask)
{
    thvtest::MapFixture fx;
    ASSERT_TRUE(fx.Started()) << fx.Log();
    bren::GetTaskManager().Clear();
    thv::CScene& scene = fx.Enter("02_field.mpml");
    scene.PostCommand(thv::DeferredCommandRef(new thv::CMapChangeCommand("01_town.mpml", "0", "", false, false)));
    fx.Step(1);
    auto* change = dynamic_cast<thv::CMapChangeTask*>(bren::GetTaskManager().Top().get());
    ASSERT_NE(nullptr, change);
    EXPECT_EQ("01_town.mpml", change->GetMapName());
    EXPECT_EQ("0", change->GetSpawn());
    EXPECT_EQ("black", change->GetStyle());
    EXPECT_FALSE(change->IsLocalOnly());
    bren::GetTaskManager().Clear();
}

} // namespace

namespace {

TEST(SampleMapCommands, RouteSearchAndGroundOnTheField)
{
    thvtest::MapFixture fx;
    ASSERT_TRUE(fx.Started()) << fx.Log();
    thv::CScene& scene = fx.Enter("02_field.mpml");
    // From the south begin point to the north one: along the field's route points, each seen
    // from the one before.
    thv::RouteList route;
    scene.FindRouteBetween(D3DXVECTOR3(-6, 0, -10), 0, D3DXVECTOR3(0, 0, 20), 0, route);
    ASSERT_GE(route.size(), 2u);
    EXPECT_EQ(90000, route.front()->GetId());
    EXPECT_EQ(90005, route.back()->GetId());
    // The level-1 point on the ramp is never the nearest for a level-0 position.
    EXPECT_EQ(1, scene.FindNearestRoutePoint(D3DXVECTOR3(10, 2, 4), 1)->GetLevel());
    EXPECT_NE(90003, scene.FindNearestRoutePoint(D3DXVECTOR3(10, 2, 4), 0)->GetId());

    D3DXVECTOR3 contact(0, 0, 0);
    EXPECT_TRUE(scene.FindGround(D3DXVECTOR3(-4, 0.2f, 0), contact));
    EXPECT_NEAR(0.0f, contact.y, 0.05f);
    // Off the map there is nothing underneath.
    EXPECT_FALSE(scene.FindGround(D3DXVECTOR3(500, 0.2f, 500), contact));
}

} // namespace
