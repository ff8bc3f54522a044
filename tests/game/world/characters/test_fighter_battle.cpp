// A headless battle on the character harness: the player and two hero partners against two
// enemies of the sample, beside a breakable crate and a town NPC, 600 frames of scripted input
// from a fixed seed. An enemy dies and leaves its mob core, the player picks it up, the player's
// hero hears of the kill, an engaged partner alerts the other, the crate breaks, and two runs end
// in the same state.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/random.h"
#include "framework/gfx/d3d8_device.h"
#include "framework/io/mount_list.h"
#include "game/resource/media.h"
#include "framework/sound/dsound8.h"
#include "game/data/enemy_tables.h"
#include "game/data/hero_tables.h"
#include "game/world/characters/partner.h"
#include "game/world/characters/town_npc.h"
#include "game/world/characters/trap.h"
#include "game/world/geography/geography_set.h"
#include "game/world/map/treasure.h"
#include "tests/game/world/characters/fighter_harness.h"
#include "tests/game/world/characters/player_harness.h"
#include "tests/game/world/world_fixture.h"
#include "tests/support/map_fixture/map_fixture.h"

namespace {

struct Outcome {
    std::uint64_t hash = 1469598103934665603ull;
    bool enemyDied = false;
    bool dropSeen = false;
    bool pickedUp = false;
    bool crateBroke = false;
    bool alertSpread = false;
    std::size_t kills = 0;
};

void Mix(Outcome& o, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i)
        o.hash = (o.hash ^ bytes[i]) * 1099511628211ull;
}

class BattleTest : public playertest::PlayerTest {
protected:
    void SetUp() override
    {
        // The crate's model needs the device.
        fx = std::make_unique<thvtest::MapFixture>();
        ASSERT_TRUE(fx->Started()) << fx->Log();
        // The crate's visual definition is read from the sample's media folder, through the
        // device's file source as at start-up.
        auto* folder = new bren::CFolderProvider('/');
        folder->AddFolder(thvtest::SampleMedia().string(), "*");
        thv::GetMountList()->Add(bren::ProviderRef(folder));
        previousSource_ = bren::CD3D8::GetInstance().fileSource;
        bren::CD3D8::GetInstance().fileSource = bren::ProviderRef(thv::GetMountList());
        // The fixture read the sample's hero table anew: the harness hero takes its record from
        // it, and ids 0 to 7 are put now so that the partners' records never move.
        thvtest::PutIdRange(thv::GetHeroTable(), 8);
        playertest::PutHeroRecord();
        hero = bren::ref_object<thv::CHero>(new thv::CHero(player, 1));
        PlayerTest::SetUp();
        // A loaded hero has its bag slots; this one is made fresh.
        hero->ApplyBagCapacity();
        thv::CNpcFighter::RegisterMotionCallbacks();
    }
    void TearDown() override
    {
        scene.RemoveAllEntities();
        scene.RemoveAllTreasures();
        pc = nullptr;
        PlayerTest::TearDown();
        bren::CD3D8::GetInstance().fileSource = previousSource_;
        bren::CDSound8::GetInstance().ClearThreads();
        fx.reset();
    }

    // Hit spheres and reaction motions on a character's fake visual.
    static void Body(thv::CCharacter& c)
    {
        auto* v = new charharness::FakeVisual();
        combattest::RigReactionMotions(*v);
        v->hitCollisions.emplace_back(-2, 0.5f, D3DXVECTOR3(0, 1, 0));
        c.SetVisual(thv::VisualRef(v));
    }
    thv::HitRef Strike(thv::CCharacter& from, thv::CWorldObject& at, std::int32_t power)
    {
        thv::HitRef h = thv::CreateHit(definition, from.GetWorldSelf(), 1.0f, worldtest::NewNode("attach"),
                                       bren::TransformNodeRef());
        D3DXVECTOR3 centre = at.GetNextFeet();
        centre.y += 0.5f;
        h->SetBoxShape(centre, D3DXVECTOR3(1.5f, 1.5f, 1.5f));
        h->attackValue = power;
        h->randomFactor = 1.0f;
        h->damageFactor = 1.0f;
        h->attackerLevel = 10;
        h->serial = ++serial;
        return h;
    }

    Outcome Run()
    {
        Outcome o;
        bren::GetRandom().Seed(4357);
        definition = thv::CAttackDefinition();
        definition.timingKind = 0;
        definition.timingCount2 = 100;
        definition.rangeLow = definition.rangeHigh = 0.1f;
        definition.powerFactor = 1.0f;
        definition.attackKind = thv::kAttackPhysical;
        // A launching hit: only a character knocked down can be defeated.
        definition.reactionKind = 8;
        definition.SetKnockbackSpeed(false, 0.2f);
        definition.SetKnockbackSpeed(true, 0.1f);
        definition.SetLaunchSpeed(false, 0.4f);
        definition.SetLaunchSpeed(true, 0.3f);
        definition.SetKnockbackDecay(false, 0.5f);
        definition.SetKnockbackDecay(true, 0.5f);

        scene.SetGeography(bren::ref_object<thv::CGeographySet>(
            new thv::CGeographySet(scene.GetRoot(), "default", thv::GEO_ALL)));
        thv::CPlayerChar& player = Enter(1);
        Body(player);
        player.Place(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1));
        PassLock();

        heroRecord.valueC = 0;
        heroRecord.sightRange = 5.0f;
        heroRecord.hearingRange = 6.0f;
        std::vector<thv::CPartner*> partners;
        for (std::int32_t id : {2, 3}) {
            if (!this->player.FindHero(id)) {
                thv::CHeroRecord& r = thv::GetHeroTable().Put(id);
                r = heroRecord;
                r.id = id;
                bren::ref_object<thv::CHero> h(new thv::CHero(this->player, id));
                playertest::SetJobLevel(*h, 10);
                this->player.AddHero(h);
            }
            fields.push_back(std::make_unique<thv::CPartnerSourceFields>());
            fields.back()->kindFlags = thv::kPartnerHero;
            fields.back()->sourceText = std::to_string(id);
            fields.back()->level = 10;
            auto* p = new thv::CPartner(&this->player, fields.back().get(), 10);
            Body(*p);
            p->Place(D3DXVECTOR3(static_cast<float>(id) - 4.0f, 0, 0), D3DXVECTOR3(0, 0, 1));
            p->SetLeader(player.GetWorldSelf());
            scene.AddEntity(thv::ActorRef(p));
            partners.push_back(p);
        }

        std::vector<thv::CEnemy*> enemies;
        for (float x : {0.0f, 3.0f}) {
            thv::EnemySpecRef record(new thv::CEnemyRecord(*thv::FindEnemyRecord(1)));
            record->drops = {};
            record->drops[0] = {-1, 100.0f, 0};
            record->flags |= thv::kDmgMayFlinch;
            auto* e = new thv::CEnemy(record, 1);
            Body(*e);
            e->Place(D3DXVECTOR3(x, 0, 2), D3DXVECTOR3(0, 0, -1));
            scene.AddEntity(thv::ActorRef(e));
            enemies.push_back(e);
        }
        bren::ref_object<thv::CBreakableRecord> crateRecord = thv::CloneBreakableRecord(*thv::GetBreakableTable().Find(1));
        crateRecord->trapChance = 0;
        thv::TrapRef crate = thv::CreateTrap(crateRecord);
        crate->Place(D3DXVECTOR3(-3, 0, 3), D3DXVECTOR3(1, 0, 0));
        scene.AddEntity(crate);
        auto* npc = new thv::CTownNpc(2, 0);
        Body(*npc);
        npc->Place(D3DXVECTOR3(5, 0, -3), D3DXVECTOR3(0, 0, 1));
        scene.AddEntity(thv::ActorRef(npc));

        for (int frame = 0; frame < 600; ++frame) {
            // The scripted input: the player strikes the first enemy still standing every 10
            // frames and the crate every 40; the first partner's foe comes close at frame 60.
            std::vector<thv::HitRef> hits;
            if (frame % 10 == 0)
                for (thv::CEnemy* e : enemies)
                    if (e->IsActive() && e->GetParamBlock().GetSlot(thv::kStatHp).current > 0) {
                        hits.push_back(Strike(player, *e, 400));
                        break;
                    }
            if (frame % 40 == 0 && crate->IsActive())
                hits.push_back(Strike(player, *crate, 10));
            if (frame == 60) {
                partners[0]->GetBrain().ClearScheme(2);
                o.alertSpread = !partners[1]->GetBrain().IsCalm();
            }
            if (!hits.empty())
                combattest::RunHitPass(scene, hits);
            // The down motions' "DeadCheck" key (their behaviour files are not in the harness).
            for (thv::CEnemy* e : enemies)
                if (e->IsActive() && e->GetParamBlock().GetSlot(thv::kStatHp).current <= 0)
                    thv::GotoListedMotion(fightertest::Key("CB_DeadCheck"), 1, *e);
            Frame();
            for (thv::CPartner* p : partners)
                p->Step();
            for (thv::CEnemy* e : enemies)
                if (e->IsActive())
                    e->Step();
            npc->Step();
            // The scene's movement pass: the frame's moves (gravity's too) meet the map and land.
            scene.CollideEntities();
            for (thv::CCharacter* c : scene.GetCharacters())
                c->ApplyMove();
            for (const auto& [id, t] : scene.GetTreasures()) {
                auto* drop = dynamic_cast<thv::CTreasure*>(t.get());
                if (!drop || !drop->CanOpen())
                    continue;
                o.dropSeen = true;
                // The player walks over and presses C.
                player.Place(drop->GetNextFeet(), D3DXVECTOR3(0, 0, 1));
                Frame(0x40);
                Frame();
                o.pickedUp = o.pickedUp || !drop->CanOpen();
                break;
            }
            for (thv::CEnemy* e : enemies)
                o.enemyDied = o.enemyDied || !e->IsActive();
            o.crateBroke = o.crateBroke || !crate->IsActive();
            for (thv::CCharacter* c : scene.GetCharacters()) {
                const std::int32_t hp = c->GetParamBlock().GetSlot(thv::kStatHp).current;
                const D3DXVECTOR3 p = c->GetNextFeet();
                const std::string motion = c->GetCurrentMotionName();
                Mix(o, &hp, sizeof hp);
                Mix(o, &p, sizeof p);
                Mix(o, motion.data(), motion.size());
            }
        }
        // The kills the hero heard of, through the player's enemy log.
        this->player.FlushKills();
        for (const auto& [id, entry] : this->player.GetEnemyLog())
            o.kills += static_cast<std::size_t>(entry->GetKills());
        scene.RemoveAllEntities();
        scene.RemoveAllTreasures();
        pc = nullptr;
        this->player.GetEnemyLog().clear();
        return o;
    }

    std::unique_ptr<thvtest::MapFixture> fx;
    bren::ProviderRef previousSource_;
    thv::CHeroRecord heroRecord;
    std::vector<std::unique_ptr<thv::CPartnerSourceFields>> fields;
    thv::CAttackDefinition definition;
    std::int32_t serial = 0;
};

TEST_F(BattleTest, SixHundredScriptedFramesEndTheSameTwice)
{
    const Outcome first = Run();
    EXPECT_TRUE(first.enemyDied);
    EXPECT_TRUE(first.dropSeen) << "the mob core lies in the scene";
    EXPECT_TRUE(first.pickedUp);
    EXPECT_GE(first.kills, 1u) << "the player's hero heard of the kill";
    EXPECT_TRUE(first.alertSpread);
    EXPECT_TRUE(first.crateBroke);
    serial = 0;
    const Outcome second = Run();
    EXPECT_EQ(first.hash, second.hash);
    EXPECT_EQ(first.kills, second.kills);
}

} // namespace
