// The enemy: what it takes from its record, its counter and step rolls, its drops and kill
// notices, its music, quest, saved state and route walk, the kind with its own effect, and its
// half-strength hits.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/core/random.h"
#include "game/item/item.h"
#include "game/world/action/simple_actions.h"
#include "game/world/ai/ai_character.h"
#include "game/world/ai/aiml.h"
#include "game/world/ai/aiml_brain.h"
#include "game/world/combat/hit.h"
#include "game/world/map/map_state.h"
#include "game/world/map/treasure.h"
#include "framework/sound/dsound8.h"
#include "tests/game/world/characters/fighter_harness.h"
#include "tests/game/world/world_fixture.h"
#include "tests/support/map_fixture/map_fixture.h"

namespace {

using fightertest::FighterTest;
using fightertest::MakeRecord;

// One number from the shared generator, reduced to 0 to n - 1. It takes exactly one draw, which
// lets the tests replay an enemy's rolls step by step; n must not be 0.
std::int32_t Draw(std::uint32_t n) { return static_cast<std::int32_t>(bren::GetRandom().Next() % n); }

TEST_F(FighterTest, WhatTheEnemyTakesFromItsRecord)
{
    struct Case {
        const char* what;
        std::uint32_t flags;
        std::uint8_t push;
        std::int32_t stepLow;
        std::int32_t stepHigh;
    };
    // Rank 1 alone changes the push weight. A boss rolls its step frame from 1 to 3, but rank 2
    // raises the low end to 2 and wins over the boss range when both flags are set.
    const Case cases[] = {
        {"plain", 0, 128, 1, 6},
        {"rank 1", thv::kFighterRank1, 135, 1, 6},
        {"rank 2", thv::kFighterRank2, 128, 2, 6},
        {"boss", thv::kFighterBoss, 128, 1, 3},
        {"rank 2 and boss", thv::kFighterRank2 | thv::kFighterBoss, 128, 2, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The starting values lie outside the expected ranges, so the first enemy replaces all
        // four.
        std::int32_t lowCounter = 99, highCounter = -1, lowStep = 99, highStep = -1;
        // The frames are rolled anew for each enemy. Sixty enemies make it very likely that both
        // ends of a range turn up, which the checks after the loop need.
        for (int i = 0; i < 60; ++i) {
            thv::EnemySpecRef record = MakeRecord(7, c.flags);
            // The three numbers are read in order as effect, fade and hold, so 0, 1, 1 must give a
            // dead action with no effect that fades and holds.
            record->deathActions = {0, 1, 1};
            thv::CEnemy enemy(record, 5);
            EXPECT_EQ(c.push, enemy.GetPushWeight());
            EXPECT_EQ("slime", enemy.GetName());
            EXPECT_EQ(c.flags, enemy.GetDamageHandler().GetBehaviorFlags());
            thv::CParamSlot& hp = enemy.GetParamBlock().GetSlot(thv::kStatHp);
            EXPECT_GT(hp.current, 0);
            // A new enemy starts with full hit points: the current value equals the effective one.
            EXPECT_EQ(hp.GetEffective(), hp.current);
            auto* dead = dynamic_cast<thv::CDeadAction*>(enemy.GetDeadAction().get());
            ASSERT_NE(nullptr, dead);
            EXPECT_FALSE(dead->withEffect);
            EXPECT_TRUE(dead->fade);
            EXPECT_TRUE(dead->hold);
            lowCounter = std::min(lowCounter, enemy.GetCounterFrame());
            highCounter = std::max(highCounter, enemy.GetCounterFrame());
            lowStep = std::min(lowStep, enemy.GetStepFrame());
            highStep = std::max(highStep, enemy.GetStepFrame());
            EXPECT_EQ(enemy.GetStepFrame(), enemy.GetGuardStepFrame());
        }
        EXPECT_EQ(1, lowCounter);
        EXPECT_EQ(3, highCounter);
        EXPECT_EQ(c.stepLow, lowStep);
        EXPECT_EQ(c.stepHigh, highStep);
    }
    // An empty record is refused with an exception in the constructor, so no enemy exists without
    // one.
    EXPECT_THROW(thv::CEnemy(thv::EnemySpecRef(), 1), bren::Common::CNullPointerException);
}

TEST_F(FighterTest, CounterAndStepRollsByRankAndMotion)
{
    struct Case {
        const char* what;
        std::uint32_t flags;
        const char* motion;
        std::int32_t counter; // percent, -1 never
        std::int32_t step;
    };
    const std::uint32_t both = thv::kFighterCounter | thv::kFighterStep;
    // The motion changes only the step rate: a plain enemy goes from 10 to 20 in guard and 25 in
    // rc, while its counter stays at 20. With rank 2 and boss together the counter is rank 2's 50,
    // not the boss's 70, and the step in rc is 50, not 75.
    const Case cases[] = {
        {"neither flag", 0, "stand", -1, -1},
        {"plain", both, "stand", 20, 10},
        {"plain in guard", both, "guard", 20, 20},
        {"plain in rc", both, "rc0", 20, 25},
        {"rank 2", both | thv::kFighterRank2, "stand", 50, 20},
        {"rank 2 in guard", both | thv::kFighterRank2, "guard", 50, 30},
        {"boss in rc", both | thv::kFighterBoss, "rc0", 70, 75},
        {"rank 2 and boss in rc", both | thv::kFighterRank2 | thv::kFighterBoss, "rc0", 50, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        thv::CEnemy* e = AddEnemy(MakeRecord(7, c.flags), {"stand", "guard", "rc0"});
        e->SetMotion(c.motion, 0);
        for (std::uint32_t seed = 1; seed <= 40; ++seed) {
            // The same draws replayed decide what each roll must answer.
            bren::GetRandom().Seed(seed);
            // A rate of 20 counters on draws 0 to 19 and not on 20 to 99. Without the flag the
            // roll cannot succeed.
            const bool counters = c.counter >= 0 && Draw(100) < c.counter;
            // A successful counter draws again for a new frame from 1 to 3, and a failed one keeps
            // the old frame. The old value has to be read here, before TryCounter can change it.
            const std::int32_t frame = counters ? Draw(3) + 1 : e->GetCounterFrame();
            // The prediction used up draws, so the generator is set back for the enemy to get the
            // same numbers.
            bren::GetRandom().Seed(seed);
            EXPECT_EQ(counters, e->TryCounter());
            EXPECT_EQ(frame, e->GetCounterFrame());

            bren::GetRandom().Seed(seed);
            const bool steps = c.step >= 0 && Draw(100) < c.step;
            std::uint16_t code = 0;
            if (steps) {
                // The value is thrown away; the draw is made only to bring the generator to the
                // one that picks the direction.
                Draw(7); // the new step frame
                // The third draw chooses between the codes 8 and 4, and a code of 0 means that no
                // step was taken.
                code = Draw(2) == 0 ? 8 : 4;
            }
            bren::GetRandom().Seed(seed);
            EXPECT_EQ(code, e->TryStep());
        }
        // Each case adds its own enemy, so the scene is emptied before the next one; e must not be
        // used after this.
        scene.RemoveAllEntities();
    }
}

// A killer whose handler records what it is told, in order.
class KillerHandler : public thv::CDamageHandler {
public:
    using CDamageHandler::CDamageHandler;
    void OnDefeated(thv::CDamageHandler& victim) override
    {
        // Both callbacks write into one list, so a test can check their order as well as their
        // content.
        told.push_back("kill");
        victimHandler = &victim;
    }
    void OnKillRecord(std::uint32_t enemyKey, std::int32_t dropIndex) override
    {
        told.push_back("record " + std::to_string(enemyKey) + " " + std::to_string(dropIndex));
    }
    // The factor lets a test push the drop rate down to zero from the killer's side.
    float ScaleDefeatRate(float rate) override { return rate * factor; }
    std::vector<std::string> told;
    thv::CDamageHandler* victimHandler = nullptr;
    float factor = 1.0f;
};

// Sets a killer with a recording handler against enemies whose drops the test chooses. The map
// fixture supplies the sample enemy records that Kill copies from.
class EnemyDropTest : public FighterTest {
protected:
    void SetUp() override
    {
        FighterTest::SetUp();
        thvtest::MapFixture::Options options;
        options.device = false;
        fx = std::make_unique<thvtest::MapFixture>(options);
        ASSERT_TRUE(fx->Started()) << fx->Log();
        killer = charharness::AddCharacter(scene, D3DXVECTOR3(0, 0, -2), 1);
        // The raw pointer is kept for the checks, while the reference on the next line takes
        // ownership. It is valid only as long as the killer keeps this handler.
        handler = new KillerHandler(killer);
        killer->SetDamageHandler(thv::DamageHandlerRef(handler));
    }
    void TearDown() override
    {
        // Entities and treasures leave the scene before the map fixture is reset, so none of them
        // is left while its data goes away.
        scene.RemoveAllEntities();
        scene.RemoveAllTreasures();
        bren::CDSound8::GetInstance().ClearThreads();
        fx.reset();
        FighterTest::TearDown();
    }
    // The sample's first enemy with the drops given, killed by the killer (or by nobody).
    thv::CEnemy* Kill(const std::array<thv::CEnemyDrop, 6>& drops, bool byKiller = true, std::uint32_t flags2 = 0)
    {
        // Works on a copy, so the drops and flags written here do not change the shared record for
        // later tests. Its key is 1, the number in the expected kill records.
        thv::EnemySpecRef record(new thv::CEnemyRecord(*thv::FindEnemyRecord(1)));
        record->drops = drops;
        record->flags2 = flags2;
        thv::CEnemy* e = AddEnemy(record, {"stand"}, D3DXVECTOR3(1, 0, 2));
        // The killer is known only through the pending hit. Without it the enemy dies with nobody
        // to credit, as in a kill by a trap.
        if (byKiller) {
            thv::PendingHit pending;
            pending.hit = thv::CreateHit(definition, killer->GetWorldSelf(), 1.0f, worldtest::NewNode("a"),
                                         bren::TransformNodeRef());
            e->GetDamageHandler().SetKiller(pending);
        }
        // Deactivating is what ends the enemy and sets off drops and notices, so drops and killer
        // must be in place by now. The enemy can still be read afterwards.
        e->Deactivate();
        return e;
    }
    std::vector<thv::CTreasure*> Drops()
    {
        std::vector<thv::CTreasure*> out;
        for (const auto& [id, t] : scene.GetTreasures())
            out.push_back(dynamic_cast<thv::CTreasure*>(t.get()));
        return out;
    }

    std::unique_ptr<thvtest::MapFixture> fx;
    charharness::TestCharacter* killer = nullptr;
    KillerHandler* handler = nullptr;
    thv::CAttackDefinition definition;
};

TEST_F(EnemyDropTest, AMobCoreDropsOnTheGroundFacingAwayAndTheKillerIsToldInOrder)
{
    std::array<thv::CEnemyDrop, 6> drops{};
    // An id of -1 marks the mob core entry and a rate of 100 makes it certain. It sits at index 2,
    // which is the drop index the killer must be told.
    drops[2] = {-1, 100.0f, 0};
    thv::CEnemy* e = Kill(drops);
    EXPECT_FALSE(e->IsActive());
    EXPECT_EQ((std::vector<std::string>{"kill", "record 1 2"}), handler->told);
    EXPECT_EQ(&e->GetDamageHandler(), handler->victimHandler);
    const std::vector<thv::CTreasure*> dropped = Drops();
    ASSERT_EQ(1u, dropped.size());
    EXPECT_EQ(thv::kMobCoreDropKind, dropped[0]->GetFlags());
    EXPECT_EQ(thv::kDropLife, dropped[0]->GetLifetime());
    ASSERT_FALSE(dropped[0]->GetItem().empty());
    // The core's item id is the enemy's key plus 1000000, and its source is the same key with the
    // top bit set.
    EXPECT_EQ(1u + 1000000u, dropped[0]->GetItem()->GetBaseId());
    EXPECT_EQ(1u | 0x80000000u, dropped[0]->GetItem()->GetSrc());
    // The treasure lies where the enemy stood, at x 1 and z 2.
    EXPECT_NEAR(1.0f, dropped[0]->GetNextFeet().x, 1e-5f);
    EXPECT_NEAR(2.0f, dropped[0]->GetNextFeet().z, 1e-5f);
    const D3DXVECTOR3 facing = dropped[0]->GetDirection();
    EXPECT_NEAR(-1.0f, facing.z, 1e-5f) << "it faces away from where the enemy faced";
}

TEST_F(EnemyDropTest, NothingDroppedStillReportsTheKill)
{
    thv::CEnemy* e = Kill({});
    EXPECT_FALSE(e->IsActive());
    EXPECT_TRUE(Drops().empty());
    // The kill is recorded even when nothing falls, with -1 as the drop index.
    EXPECT_EQ((std::vector<std::string>{"kill", "record 1 -1"}), handler->told);
}

TEST_F(EnemyDropTest, TheMobCoreCheckTakesTheCoreEntryWhateverTheRate)
{
    std::array<thv::CEnemyDrop, 6> drops{};
    drops[4] = {-1, 0.0001f, 0};
    // A rate of 0.0001 scaled by 0 could not win a roll, so the drop can only come from the mob
    // core flag.
    handler->factor = 0.0f;
    Kill(drops, true, thv::kFighter2MobCore);
    ASSERT_EQ(1u, Drops().size());
    EXPECT_EQ(thv::kMobCoreDropKind, Drops()[0]->GetFlags());
    EXPECT_EQ("record 1 4", handler->told.back());
}

TEST_F(EnemyDropTest, AnEnemyWithoutAKnownKillerStillDies)
{
    // The rate is certain, so the empty result shows that the missing killer holds back the drop
    // and not a lost roll.
    std::array<thv::CEnemyDrop, 6> drops{};
    drops[0] = {-1, 100.0f, 0};
    thv::CEnemy* e = Kill(drops, false);
    EXPECT_FALSE(e->IsActive()) << "a trap's or a script's kill ends it too";
    EXPECT_TRUE(Drops().empty());
    EXPECT_TRUE(handler->told.empty());
}

TEST_F(FighterTest, MusicWhileAlertQuestScriptAndSavedState)
{
    thv::EnemySpecRef record = MakeRecord(7);
    record->music = "bgm_fight";
    record->deathScript = "own_dead.lua";
    thv::CEnemy* e = AddEnemy(record, {"stand"}, D3DXVECTOR3(2, 0, 3), 4);
    EXPECT_TRUE(scene.GetMusicStack().empty());
    // Leaving the calm state puts the record's music on the scene's stack, and becoming calm takes
    // it off again.
    e->GetBrain().SetCalm(false);
    ASSERT_EQ(1u, scene.GetMusicStack().size());
    EXPECT_EQ("bgm_fight", scene.GetMusicStack().front()->name);
    e->GetBrain().SetCalm(false);
    EXPECT_EQ(1u, scene.GetMusicStack().size()) << "one request while it holds one";
    e->GetBrain().SetCalm(true);
    EXPECT_TRUE(scene.GetMusicStack().empty());
    // Asks for the music directly, so the enemy holds a request at the moment it is removed.
    e->RequestMusic(0);
    scene.RemoveEntity(e->GetId());
    EXPECT_TRUE(scene.GetMusicStack().empty()) << "leaving hands the music back";

    thv::CEnemy* q = AddEnemy(record, {"stand"}, D3DXVECTOR3(2, 0, 3), 4);
    EXPECT_EQ("own_dead.lua", q->GetDeathScript()) << "the record's";
    // Once a quest id is set, the death script no longer comes from the record but from the quest,
    // and this id belongs to no known quest.
    q->SetQuestId(987654);
    EXPECT_EQ(987654, q->GetQuestId());
    EXPECT_EQ("_qst_kill.lua", q->GetDeathScript()) << "an unknown quest's default";

    thv::CMapState state;
    // A value below full shows that the saved state takes the current hit points and not the
    // maximum.
    q->GetParamBlock().GetSlot(thv::kStatHp).current = 9;
    q->SaveMapState(state);
    ASSERT_EQ(1u, state.GetEnemies().size());
    const thv::CMapState::Enemy& saved = state.GetEnemies().front();
    EXPECT_EQ(static_cast<std::int32_t>(q->GetId()), saved.id);
    EXPECT_EQ(4, saved.level);
    EXPECT_EQ(9, saved.hitPoints);
    // The state shares the enemy's record instead of copying it, so the pointers must be equal.
    EXPECT_EQ(record.get(), saved.spec.get());
    EXPECT_EQ(987654, saved.quest);
    EXPECT_EQ(0, saved.linkId);
    EXPECT_EQ(D3DXVECTOR3(2, 0, 3), saved.position);
    EXPECT_TRUE(saved.hasHome);
}

TEST(EnemyRoute, WalkingAlongARouteInTenths)
{
    struct Case {
        std::int32_t distance;
        D3DXVECTOR3 point;
        D3DXVECTOR3 end;
        D3DXVECTOR3 facing;
        std::size_t reached;
    };
    // Ten units of distance cover one unit of space. A distance of 15 therefore passes the point
    // at 1 after 10, and the position stops there because the route has no further point.
    const Case cases[] = {
        {15, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, 1},     // reaches the point with 5 left over
        {5, {0, 0, 1}, {0, 0, 0.5f}, {0, 0, 1}, 0},   // half-way
        {30, {2, 0, 0}, {2, 0, 0}, {1, 0, 0}, 1},     // the facing follows the last step
        {1, {2, 0, 0}, {0.1f, 0, 0}, {0, 0, 1}, 0},   // a short step keeps the default facing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        // The facing starts as zero, so the (0, 0, 1) expected after a very short step must have
        // been written by WalkRoute.
        D3DXVECTOR3 position(0, 0, 0), facing(0, 0, 0);
        // The result is the number of route points reached, and the position and facing are
        // changed in place.
        EXPECT_EQ(c.reached, thv::WalkRoute({c.point}, c.distance, position, facing));
        EXPECT_NEAR(c.end.x, position.x, 1e-5f);
        EXPECT_NEAR(c.end.z, position.z, 1e-5f);
        EXPECT_NEAR(c.facing.x, facing.x, 1e-5f);
        EXPECT_NEAR(c.facing.z, facing.z, 1e-5f);
    }
}

TEST_F(FighterTest, TheHaouKindShowsItsEffectUnlessHaouRuns)
{
    thv::CEnemy* e = AddEnemy(MakeRecord(thv::kHaouEnemyKind), {"stand"});
    // Counts what the scene has spawned so far. Ending an effect does not lower the number, so a
    // second showing reads as 2.
    auto count = [&](std::uint32_t number) {
        return std::count_if(scene.GetSpawnedEffects().begin(), scene.GetSpawnedEffects().end(),
                             [&](const thv::CScene::SpawnedEffect& s) { return s.number == number; });
    };
    e->Step();
    EXPECT_EQ(1, count(thv::kHaouAuraEffect));
    EXPECT_EQ(1, count(thv::kHaouFlashEffect));
    EXPECT_EQ(1, std::count(sounds.begin(), sounds.end(), thv::kSeSkill));
    // With this state running, the next step drops the effect that the enemy already shows.
    humanoidtest::ExtraState* haou = humanoidtest::AddExtraState(*e, thv::kActHaou);
    e->Step();
    EXPECT_TRUE(e->GetSpecialEffect().empty());
    // Ending the state brings the effect back on the next step. The second step after it checks
    // that an effect already showing is not spawned again.
    haou->alive = false;
    e->Step();
    e->Step();
    EXPECT_EQ(2, count(thv::kHaouAuraEffect)) << "shown again once haou ends, once";
    // Other kinds never show it.
    thv::CEnemy* other = AddEnemy(MakeRecord(3176), {"stand"});
    other->Step();
    EXPECT_EQ(2, count(thv::kHaouAuraEffect));
}

TEST_F(FighterTest, EnemyHitsDealHalfDamage)
{
    thv::CEnemy* e = AddEnemy(MakeRecord(7), {"stand"});
    thv::CAttackHitRecord record;
    record.originNode = -2;
    record.hitAttachNode = -3;
    const thv::HitRef hit = e->StartHit(record);
    ASSERT_FALSE(hit.empty());
    auto* plain = new humanoidtest::TestHumanoid(-2);
    plain->Rig();
    scene.AddEntity(bren::ref_object<thv::CActor>(plain));
    // The qualified call goes straight to the base version, giving the full factor for the same
    // record to compare against.
    const thv::HitRef full = plain->CHumanoid::StartHit(record);
    EXPECT_FLOAT_EQ(full->damageFactor * 0.5f, hit->damageFactor);
}

} // namespace

namespace {

// A wary enemy ("avoidc") walking up to a fighter of the other side steps aside while that
// fighter's blow is in flight, and walks on past a fighter whose blow has ended.
TEST_F(FighterTest, AWaryEnemyStepsAsideOnlyFromABlowInFlight)
{
    // One blow record serves both rounds, so the rounds differ only in whether the hit is still
    // running.
    thv::CAttackHitRecord blow;
    blow.originNode = -2;
    blow.hitAttachNode = -3;
    for (const bool inFlight : {true, false}) {
        SCOPED_TRACE(inFlight ? "in flight" : "ended");
        thv::EnemySpecRef record = MakeRecord(7, thv::KIND_AVOIDS);
        thv::CEnemy* e = AddEnemy(record, {"stand", "walk", "dodge0", "dodge1_R", "dodge1_L", "dodge1_B"});
        // The scripted brain is built with an empty AIML and the record's own flags, so the wary
        // flag reaches it. SetBrain takes the reference, and the raw pointer stays for the direct
        // update below.
        auto* brain = new thv::CEnemyBrain(e, thv::AimlRef(new thv::CAiml()), 6.0f, 5.0f, 60.0f, 8.0f, record->flags);
        e->SetBrain(thv::BrainRef(brain));
        brain->SetCalm(false);
        e->SetMotion("walk", 0);
        // The striker stands on the other side only 0.4 away, near enough for its blow to matter
        // to the enemy.
        fightertest::TestFighter* striker = AddFighter({"stand"}, 1, D3DXVECTOR3(0.4f, 0, 0));
        const thv::HitRef hit = striker->CNpcFighter::StartHit(blow);
        ASSERT_FALSE(hit.empty());
        EXPECT_EQ(striker->HasActiveAttack(), true);
        if (!inFlight) {
            // Finishing the hit leaves the striker where it stands, so a different answer from the
            // brain can come only from the blow.
            hit->Finish();
            EXPECT_EQ(striker->HasActiveAttack(), false);
        }
        auto& motions = dynamic_cast<thvtest::RiggedVisual&>(*e->GetVisual()).motions;
        // Setting up has already played motions such as the walk. Clearing them leaves only what
        // the single brain update starts.
        motions.clear();
        brain->Update();
        // Any motion whose name begins with "dodge" counts, since the side the enemy picks is not
        // fixed here.
        const bool stepped = std::any_of(motions.begin(), motions.end(),
                                         [](const std::string& m) { return m.rfind("dodge", 0) == 0; });
        EXPECT_EQ(stepped, inFlight) << ::testing::PrintToString(motions);
        scene.RemoveAllEntities();
    }
}

} // namespace
