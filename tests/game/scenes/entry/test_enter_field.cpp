// A player entering a map: the hero's character stands at the entry with its partners, the seat's
// view draws the field and the map's title waits first among the seat's notices. A program of its
// own: after a hero has entered a field here, the map change tests of the scenes program no longer
// see their music fade end (state left behind that those tests do not reset).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/data/enemy_spawn.h"
#include "game/data/enemy_tables.h"
#include "game/world/characters/enemy.h"
#include "game/world/combat/hit.h"
#include "game/world/combat/damage_handler.h"
#include "game/player/player.h"
#include "game/player/player_list.h"
#include "game/scenes/field_task.h"
#include "game/ui/hud/hud.h"
#include "game/ui/hud/notice_queue.h"
#include "game/ui/views/player_view.h"
#include "game/world/characters/character.h"
#include "game/world/characters/player_char.h"
#include "game/world/map/camera.h"
#include "game/world/map/map_points.h"
#include "tests/game/scenes/front_scene_fixture.h"

namespace {

using thv::CFieldTask;

class EnterFieldTest : public frontscene::FrontSceneTest {
protected:
    thv::CPlayer& Hero()
    {
        // Hero 2 is the partner the sample hero takes along in the free mode.
        thv::CPlayer& player = UseSampleUser({2});
        player.SetGameMode(2);
        EXPECT_FALSE(player.GetHeroTable().empty());
        EXPECT_TRUE(player.SelectHero(1));
        return player;
    }
    // A further seat of the sample user at seat 1, playing Mira (hero 2) as in the lobby; the
    // user plays Kail (hero 1). The list keeps the seat.
    bren::ref_object<thv::CPlayerBase> Seat(thv::CPlayer& user)
    {
        bren::ref_object<thv::CPlayerBase> seat(user.AddSeat(bren::ref_object<thv::CPlayer>(&user, false), 1));
        EXPECT_TRUE(seat->SelectHero(2));
        thv::CGameState::GetInstance().currentPlayers->AppendSeat(seat);
        return seat;
    }
    static D3DXVECTOR3 Feet(const thv::CCharacter& c)
    {
        return c.GetPosition() - D3DXVECTOR3(0, c.GetRadius(), 0);
    }
};

TEST_F(EnterFieldTest, TheHeroStandsAtTheBeginPointWithItsPartnerOnBattleMapsAndTheSeatsViewDraws)
{
    thv::CPlayer& player = Hero();
    const struct {
        const char* map;
        float x, z;
        const char* title;
        bool partnerPlaced; // partners walk along on battle maps only
    } cases[] = {{"01_town.mpml", 0.0f, -8.0f, "Riverside", false}, {"02_field.mpml", -6.0f, -10.0f, "Ford Meadows", true}};
    for (const auto& c : cases) {
        CFieldTask field;
        field.Begin(c.map, "0", "", false);
        const thv::CScene* scene = field.GetScene().get();
        thv::CCharacter* hero = player.GetCharacter();
        ASSERT_NE(hero, nullptr) << c.map;
        EXPECT_EQ(hero->GetScene(), scene) << c.map;
        const D3DXVECTOR3 feet = Feet(*hero);
        EXPECT_NEAR(feet.x, c.x, 1e-3f) << c.map;
        EXPECT_NEAR(feet.z, c.z, 1e-3f) << c.map;
        D3DXVECTOR3 direction;
        hero->GetDirection(direction);
        EXPECT_NEAR(direction.z, 1.0f, 1e-3f) << c.map;

        const thv::PartnerSet& partners = player.GetActiveHero().GetPartnerList();
        // Mira walks first; the slime is hidden by the sample's partner limit.
        ASSERT_EQ(partners.size(), 2u) << c.map;
        thv::CCharacter* partner = partners[0]->FindCharacter();
        EXPECT_EQ(partner && partner->GetScene() == scene, c.partnerPlaced) << c.map << "\n" << fx_->Log();
        if (c.partnerPlaced && partner) {
            const D3DXVECTOR3 apart = Feet(*partner) - feet;
            EXPECT_LT(D3DXVec3Length(&apart), 2.0f) << "beside the hero";
        }

        ASSERT_EQ(field.GetViews().size(), 1u) << c.map;
        EXPECT_EQ(field.GetViews()[0].first, player.GetSeatIndex());
        EXPECT_EQ(field.GetViews()[0].second->GetPlayerView(), player.GetView().get());
        EXPECT_EQ(field.GetViewSet().Count(), 1u);
        EXPECT_EQ(field.GetGaugePanel(player.GetSeatIndex()).get(), player.GetGaugePanel().get());
        ASSERT_FALSE(player.GetHud()->GetNotices().GetNotices().empty()) << c.map;
        const thv::CNoticeQueue::Notice& notice = player.GetHud()->GetNotices().GetNotices().front();
        EXPECT_EQ(notice.text, c.title);
        EXPECT_EQ(notice.flags, thv::CNoticeQueue::kFirst);
        EXPECT_TRUE(field.Update()) << "the seat's view draws the field";
    }
}

// The meadow's "snowfall" sets a snow of effect 130 (a flake), 8 at a time every 30 frames, 4
// above the viewer and 2 to 10 ahead of it: the entered hero is its viewer. Each burst is measured
// from where the hero stood and faced on its frame: the meadow's slimes may come at him between.
TEST_F(EnterFieldTest, TheMeadowsSnowFallsAroundTheHero)
{
    thv::CPlayer& player = Hero();
    CFieldTask field;
    field.Begin("02_field.mpml", "0", "", false);
    field.GetScene()->KeepEffectJournal(true);
    thv::CCharacter& hero = *player.GetCharacter();
    // Where the hero stood and faced on each burst's frame; the burst takes him somewhere within
    // that frame's step, so the bounds widen by how far the step moved him.
    struct Stand {
        D3DXVECTOR3 at, forward;
        float slack;
    };
    std::vector<Stand> stands;
    for (int i = 0; i < 31; ++i) {
        const D3DXVECTOR3 before = hero.GetPosition();
        field.Step();
        const D3DXVECTOR3 moved = hero.GetPosition() - before;
        if (i == 0 || i == 30)
            stands.push_back({hero.GetPosition(), hero.GetDirection(), 0.05f + D3DXVec3Length(&moved)});
    }
    std::vector<thv::CScene::SpawnedEffect> snow;
    for (const thv::CScene::SpawnedEffect& e : field.GetScene()->GetSpawnedEffects())
        if (e.number == 130)
            snow.push_back(e);
    ASSERT_EQ(snow.size(), 16u) << "a burst on the first frame and on the 31st";
    for (std::size_t i = 0; i < snow.size(); ++i) {
        const thv::CScene::SpawnedEffect& e = snow[i];
        const Stand& stand = stands[i / 8];
        EXPECT_NEAR(e.position.y, stand.at.y + 4.0f, stand.slack) << i;
        const float dx = e.position.x - stand.at.x, dz = e.position.z - stand.at.z;
        const float d = std::sqrt(dx * dx + dz * dz);
        EXPECT_GE(d, 2.0f - stand.slack) << i;
        EXPECT_LE(d, 10.0f + stand.slack) << i;
        EXPECT_GT(dx * stand.forward.x + dz * stand.forward.z, 0.0f) << "ahead of the hero, flake " << i;
    }
}

// The hero arrives facing the entry's way with the camera behind him, whichever way he faced
// where he was before.
TEST_F(EnterFieldTest, TheHeroArrivesFacingTheEntrysWayWithTheCameraBehindHim)
{
    thv::CPlayer& player = Hero();
    const struct {
        const char* spawn;
        D3DXVECTOR3 facing;
    } cases[] = {{"0", D3DXVECTOR3(0, 0, 1)}, {"2,0,-4,0,0,-1", D3DXVECTOR3(0, 0, -1)}, {"2,0,-4,1,0,0", D3DXVECTOR3(1, 0, 0)}};
    for (const auto& c : cases) {
        // Before, he faced away from the entry's way.
        player.GetCharacter()->Place(D3DXVECTOR3(1, 0, 1), -c.facing);
        CFieldTask field;
        field.Begin("01_town.mpml", c.spawn, "", false);
        auto* hero = dynamic_cast<thv::CPlayerChar*>(player.GetCharacter());
        ASSERT_NE(hero, nullptr);
        D3DXVECTOR3 facing;
        hero->GetDirection(facing);
        EXPECT_NEAR(D3DXVec3Dot(&facing, &c.facing), 1.0f, 1e-3f) << c.spawn;
        field.Step();
        D3DXVECTOR3 eye;
        hero->GetCamera().GetEyeNode()->GetWorldPosition(&eye);
        D3DXVECTOR3 back = eye - hero->GetPosition();
        back.y = 0.0f;
        D3DXVec3Normalize(&back, &back);
        EXPECT_LT(D3DXVec3Dot(&back, &c.facing), -0.9f) << c.spawn << ": the camera stands behind the hero";
    }
}

TEST_F(EnterFieldTest, AnEntryAtXTenThousandOrMoreLeavesTheCharacterWhereItWas)
{
    thv::CPlayer& player = Hero();
    const struct {
        const char* spawn;
        float x, z;
    } cases[] = {{"3,0,4", 3.0f, 4.0f}, {"9999,0,4", 9999.0f, 4.0f}, {"10000,0,4", 1.0f, 1.0f}, {"20000,0,0", 1.0f, 1.0f}};
    for (const auto& c : cases) {
        player.GetCharacter()->Place(D3DXVECTOR3(1, 0, 1), D3DXVECTOR3(0, 0, 1));
        CFieldTask field;
        field.Begin("01_town.mpml", c.spawn, "", false);
        thv::CCharacter* hero = player.GetCharacter();
        EXPECT_EQ(hero->GetScene(), field.GetScene().get()) << c.spawn;
        EXPECT_NEAR(Feet(*hero).x, c.x, 1e-3f) << c.spawn;
        EXPECT_NEAR(Feet(*hero).z, c.z, 1e-3f) << c.spawn;
    }
}

TEST_F(EnterFieldTest, ASeatWithoutAHeroSeesTheMapFromTheBeginPoint)
{
    thv::CPlayer& player = UseSampleUser({});
    CFieldTask field;
    field.Begin("02_field.mpml", "0", "", false);
    EXPECT_EQ(player.GetCharacter(), nullptr);
    ASSERT_EQ(field.GetViews().size(), 1u);
    EXPECT_EQ(field.GetViews()[0].second->GetPlayerView(), nullptr);
    EXPECT_TRUE(player.GetHud()->GetNotices().IsEmpty()) << "nobody entered";
    EXPECT_TRUE(field.Update());
}

// A further seat of a user enters like a user: its hero stands in the scene, it hands over its
// own gauge panel and draws its own half of the split screen.
TEST_F(EnterFieldTest, AFurtherSeatEntersWithItsOwnViewAndGaugePanel)
{
    thv::CPlayer& player = Hero();
    bren::ref_object<thv::CPlayerBase> seat = Seat(player);
    // No scene target: the frame is read straight from the back buffer.
    bool& bloom = thv::CGameState::GetInstance().bloom;
    const bool wasBloom = bloom;
    bloom = false;
    CFieldTask field;
    field.Begin("01_town.mpml", "0", "", false);
    bloom = wasBloom;
    const thv::CScene* scene = field.GetScene().get();
    ASSERT_NE(seat->GetCharacter(), nullptr);
    EXPECT_EQ(seat->GetCharacter()->GetScene(), scene);
    EXPECT_EQ(player.GetCharacter()->GetScene(), scene);
    // Side by side: the user on the begin point (0, -8, facing +z), the seat a step to its right.
    EXPECT_NEAR(Feet(*player.GetCharacter()).x, 0.0f, 1e-3f);
    EXPECT_NEAR(Feet(*seat->GetCharacter()).x, thv::CEntryPlacement::kSpacing, 1e-3f);
    EXPECT_NEAR(Feet(*seat->GetCharacter()).z, -8.0f, 1e-3f);
    ASSERT_EQ(field.GetViews().size(), 2u);
    auto& core = dynamic_cast<thv::CPlayerCore&>(*seat);
    EXPECT_EQ(field.GetViews()[0].second->GetPlayerView(), player.GetView().get());
    EXPECT_EQ(field.GetViews()[1].first, 1);
    EXPECT_EQ(field.GetViews()[1].second->GetPlayerView(), core.GetView().get());
    EXPECT_EQ(field.GetViewSet().Count(), 2u);
    ASSERT_FALSE(seat->GetGaugePanel().empty());
    EXPECT_EQ(field.GetGaugePanel(1).get(), seat->GetGaugePanel().get());
    EXPECT_NE(field.GetGaugePanel(1).get(), field.GetGaugePanel(0).get());
    EXPECT_FALSE(seat->GetHud()->GetNotices().IsEmpty()) << "the map's title on the seat's display too";

    // Two playing, both out in the map: the top half and the bottom half.
    const thv::CPlayerList* players = thv::CGameState::GetInstance().currentPlayers.get();
    EXPECT_EQ(thv::CountViews(0, players), 2);
    EXPECT_EQ(thv::CountViews(1, players), 2);
    const D3DVIEWPORT8 top = player.GetView()->GetViewport(), bottom = core.GetView()->GetViewport();
    EXPECT_EQ(top.Y, 0u);
    EXPECT_EQ(bottom.Y, top.Height);
    EXPECT_EQ(bottom.Height, top.Height);
    // Past the entry's fade: the town in both halves.
    for (int i = 0; i < 30; ++i) {
        field.Step();
        ASSERT_TRUE(field.Update());
    }
    const std::vector<std::uint32_t> frame = Screen();
    const auto lit = [](int r, int g, int b) { return r + g + b > 60; };
    EXPECT_GT(thvtest::CountPixels(frame, 0, 0, 640, 240, lit), 20000);
    EXPECT_GT(thvtest::CountPixels(frame, 0, 240, 640, 240, lit), 20000);
}

TEST_F(EnterFieldTest, ALocalOnlyEntryLeavesTheFurtherSeatsOut)
{
    thv::CPlayer& player = Hero();
    bren::ref_object<thv::CPlayerBase> seat = Seat(player);
    CFieldTask field;
    field.Begin("01_town.mpml", "0", "", true);
    EXPECT_EQ(player.GetCharacter()->GetScene(), field.GetScene().get());
    ASSERT_NE(seat->GetCharacter(), nullptr);
    EXPECT_EQ(seat->GetCharacter()->GetScene(), nullptr);
    ASSERT_EQ(field.GetViews().size(), 1u);
    EXPECT_EQ(field.GetViews()[0].first, 0);
    EXPECT_TRUE(field.GetGaugePanel(1).empty());
    ASSERT_EQ(field.GetEnteredPlayers().size(), 1u);
    EXPECT_EQ(field.GetEnteredPlayers()[0].get(), static_cast<thv::CPlayerBase*>(&player));
    EXPECT_EQ(thv::CountViews(0, thv::CGameState::GetInstance().currentPlayers.get()), 1) << "only one out";
}

// Back to the mode select drops the seat from the list while the field still draws its view,
// whose player is a plain reference: the field keeps the seat until it ends.
TEST_F(EnterFieldTest, ASeatDroppedFromTheListLivesUntilTheFieldEnds)
{
    thv::CPlayer& player = Hero();
    bren::ref_object<thv::CPlayerBase> seat = Seat(player);
    thv::CPlayerBase* entered = seat.get();
    auto field = std::make_unique<CFieldTask>();
    field->Begin("01_town.mpml", "0", "", false);
    ASSERT_EQ(field->GetViews().size(), 2u);
    seat.release();
    thv::CGameState::GetInstance().currentPlayers->KeepFirstSeat();
    EXPECT_EQ(thv::CGameState::GetInstance().currentPlayers->CountPlaying(), 1u);
    // Checked without stopping: the frames below are what a sanitizer build catches.
    EXPECT_EQ(player.GetSeats(), std::vector<thv::CPlayerBase*>{entered})
        << "the field holds the seat";
    for (int i = 0; i < 3; ++i) {
        field->Step();
        EXPECT_TRUE(field->Update()) << "the dropped seat's view still draws";
    }
    field.reset();
    EXPECT_TRUE(player.GetSeats().empty()) << "gone with the field";
}

// Free play with the sample user starts on the meadow, where the save puts him: Mira walks along,
// her partner rules imported from the save, and a slime he slays runs the bounty script his save
// names.
TEST_F(EnterFieldTest, OnTheMeadowMiraWalksAlongAndASlainSlimeRunsTheKillCallback)
{
    thv::CPlayer& player = Hero();
    CFieldTask field;
    field.Begin(player.GetActiveHero().GetBeginMpml(), player.GetActiveHero().GetBeginState(), "", false);
    thv::CScene& scene = *field.GetScene();
    ASSERT_EQ(scene.GetMap()->GetName(), "02_field.mpml") << "the save's start point";
    for (int i = 0; i < 5; ++i) {
        field.Step();
        EXPECT_TRUE(field.Update());
    }
    EXPECT_EQ(fx_->Log().find("Failed Import:"), std::string::npos) << fx_->Log();
    thv::CCharacter* mira = player.GetActiveHero().GetPartnerList().at(0)->FindCharacter();
    ASSERT_NE(mira, nullptr);
    EXPECT_EQ(mira->GetScene(), &scene);

    const thv::EnemySpecRef spec = thv::SpawnEnemy(*thv::FindEnemyRecord(1), nullptr);
    auto* slime = new thv::CEnemy(spec, 2);
    slime->Place(D3DXVECTOR3(-6, 0, -7), D3DXVECTOR3(0, 0, -1));
    scene.AddEntity(bren::ref_object<thv::CActor>(slime));
    thv::CAttackDefinition sword;
    thv::PendingHit blow;
    blow.hit = thv::CreateHit(sword, player.GetCharacter()->GetWorldSelf(), 1.0f, player.GetCharacter()->GetNode(),
                              bren::TransformNodeRef());
    slime->GetDamageHandler().SetKiller(blow);
    slime->Deactivate();
    EXPECT_NE(fx_->Log().find("slime bounty"), std::string::npos) << fx_->Log();
    EXPECT_EQ(player.GetVariable("frSlimeBounty").ToText(), "4");
    EXPECT_EQ(player.GetActiveHero().GetVariable("hrKillCB1").ToText(), "slime_bounty.lua") << "kept below ten";
}

} // namespace
