// The sample monster on the sample field map: spawned at its spawn place with the "agr" and
// "sence" keys, it notices the player character at the begin point and approaches along the
// route points until it stands beside it; a seeded run is repeatable. On the Ember Trail and in the
// Ember Hollow a slime that was struck goes for the sample hero and strikes.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "framework/core/random.h"
#include "game/app/game_data.h"
#include "game/data/enemy_spawn.h"
#include "game/data/enemy_tables.h"
#include "game/world/ai/aiml_brain.h"
#include "game/world/ai/approach_command.h"
#include "game/world/motion/behavior_track.h"
#include "game/world/characters/enemy.h"
#include "game/world/characters/town_npc.h"
#include "game/world/combat/abnormal_state.h"
#include "game/world/visual/visual_by_name.h"
#include "tests/game/ui/hud/field_hero.h"
#include "tests/game/world/ai/ai_fixture.h"
#include "tests/support/log_checks.h"
#include "tests/support/map_fixture/map_fixture.h"
#include "tests/support/se_recorder.h"

namespace {

using charharness::BodyVisual;

struct Outcome {
    std::uint64_t hash = 1469598103934665603ull;
    std::vector<DWORD> frame;
    float distance = 0.0f;
    bool alerted = false;
    bool noticed = false;
    D3DXVECTOR3 start{0, 0, 0};
    D3DXVECTOR3 end{0, 0, 0};
};

void Mix(Outcome& o, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i)
        o.hash = (o.hash ^ bytes[i]) * 1099511628211ull;
}

Outcome RunField(int frames)
{
    Outcome o;
    std::vector<std::int32_t> sounds;
    std::optional<thvtest::SeRecorder> recording(std::in_place, sounds);
    bren::GetRandom().Seed(4357);
    thvtest::MapFixture fx;
    EXPECT_TRUE(fx.Started()) << fx.Log();
    // The slime's behaviour file carries its steps: its commands as the program registers them.
    thv::RegisterBehaviorCommands();
    thv::CScene& scene = fx.Enter("02_field.mpml");
    EXPECT_FALSE(scene.GetMap().empty());
    const D3DXVECTOR3 begin = scene.GetMap()->GetBeginPoints().at(0)->GetPosition();
    const D3DXVECTOR3 pop = scene.GetMap()->GetPoint(20)->GetPosition();

    auto* player = charharness::AddCharacter(scene, begin, 1);
    player->SetVisual(thv::VisualRef(new BodyVisual()));
    player->SetRadius(0.5f);
    player->Place(begin, D3DXVECTOR3(0, 0, 1));
    player->SetHp(100);

    const thv::CSpawnSpec keys = {{"agr", "true"}, {"sence", "true"}};
    const thv::EnemySpecRef spec = thv::SpawnEnemy(*thv::FindEnemyRecord(1), &keys);
    auto* slime = new thv::CEnemy(spec, 2);
    slime->Place(pop, D3DXVECTOR3(0, 0, 1));
    scene.AddEntity(bren::ref_object<thv::CActor>(slime));
    EXPECT_NE(dynamic_cast<thv::CEnemyBrain*>(&slime->GetBrain()), nullptr);
    o.start = slime->GetPosition();

    for (int i = 0; i < frames; ++i) {
        fx.Step(1);
        o.alerted = o.alerted || !slime->GetBrain().IsCalm();
        const D3DXVECTOR3 p = slime->GetPosition();
        D3DXVECTOR3 f;
        slime->GetDirection(f);
        Mix(o, &p, sizeof p);
        Mix(o, &f, sizeof f);
        const std::string motion = slime->GetCurrentMotionName();
        Mix(o, motion.data(), motion.size());
    }
    o.end = slime->GetPosition();
    const D3DXVECTOR3 gap = o.end - player->GetPosition();
    o.distance = std::sqrt(gap.x * gap.x + gap.z * gap.z);
    D3DXVECTOR3 eye = player->GetPosition() + D3DXVECTOR3(3.0f, 5.0f, -6.0f);
    o.frame = fx.Draw(eye, (player->GetPosition() + slime->GetPosition()) * 0.5f);
    const std::string log = fx.Log();
    // Its behaviour file is its visual's motion file: found, it walks and runs by its tracks.
    EXPECT_TRUE(thvtest::HasNoComplaints(log, {"Failed Parse:", "Failed Load:", "NotFound:", "CatchHandler"}));
    thv::ClearAiDefinitions();
    thv::ReleaseMobAiDefinitions();
    recording.reset();
    o.noticed = !sounds.empty() && sounds.front() == 22;
    return o;
}

TEST(AiInMap, TheSlimeApproachesThePlayerAlongTheRoutesRepeatably)
{
    const Outcome first = RunField(240);
    EXPECT_TRUE(first.alerted) << "it noticed the player";
    EXPECT_TRUE(first.noticed) << "with the notice sound";
    EXPECT_LT(first.distance, 3.0f) << "it ends within its tackling distance of the player (" << first.end.x << ", " << first.end.z << ")";
    const Outcome second = RunField(240);
    EXPECT_EQ(first.hash, second.hash);
    EXPECT_TRUE(first.frame == second.frame);
}

// An enemy caught up after time away walks its route home by the distance and hands the rest of
// the route to its brain.
TEST(AiInMap, ACaughtUpEnemyKeepsTheRestOfItsRouteHome)
{
    thvtest::MapFixture fx;
    ASSERT_TRUE(fx.Started()) << fx.Log();
    thv::CScene& scene = fx.Enter("02_field.mpml");
    const D3DXVECTOR3 home = scene.GetMap()->GetBeginPoints().at(0)->GetPosition();
    const D3DXVECTOR3 pop = scene.GetMap()->GetPoint(20)->GetPosition();
    const thv::EnemySpecRef spec = thv::SpawnEnemy(*thv::FindEnemyRecord(1), nullptr);
    auto* slime = new thv::CEnemy(spec, 2);
    slime->Place(pop, D3DXVECTOR3(0, 0, 1));
    scene.AddEntity(bren::ref_object<thv::CActor>(slime));
    slime->GetBrain().SetFollowTarget(thv::MakePointTarget(home, &scene));
    thv::RouteList planned;
    scene.FindRouteBetween(slime->GetNextFeet(), slime->GetRouteLevel(), home,
                           slime->GetBrain().GetFollowTarget()->GetLevel(), planned);
    ASSERT_FALSE(planned.empty());

    // Short of the first point: the whole route is left; then past it: the rest.
    const D3DXVECTOR3 first = planned[0]->GetPosition() - slime->GetNextFeet();
    const std::int32_t tenths = static_cast<std::int32_t>(D3DXVec3Length(&first) * 10.0f);
    ASSERT_GT(tenths, 4);
    const D3DXVECTOR3 start = slime->GetNextFeet();
    slime->AdvanceAlongRoute(tenths / 2);
    const D3DXVECTOR3 walked = slime->GetNextFeet() - start;
    EXPECT_NEAR(D3DXVec3Length(&walked), float(tenths / 2) * 0.1f, 0.05f);
    ASSERT_EQ(slime->GetBrain().GetKeptRoute().size(), planned.size());
    EXPECT_EQ(slime->GetBrain().GetKeptRoute().front().get(), planned[0].get());

    slime->AdvanceAlongRoute(tenths + 2);
    EXPECT_EQ(slime->GetBrain().GetKeptRoute().size(), planned.size() - 1);
}

// A character that keeps its leader.
class Follower : public charharness::TestCharacter {
public:
    using TestCharacter::TestCharacter;
    void SetLeader(const thv::WorldObjectEntry& link) override { leader = link; }
    thv::WorldObjectEntry GetLeader() override { return leader; }
    thv::WorldObjectEntry leader;
};

TEST(AiInMap, SearchCadenceLeaderFollowingAndTheApproachLimit)
{
    std::vector<std::int32_t> sounds;
    std::optional<thvtest::SeRecorder> recording(std::in_place, sounds);
    bren::GetRandom().Seed(4357);
    thvtest::MapFixture fx;
    ASSERT_TRUE(fx.Started()) << fx.Log();
    thv::CScene& scene = fx.Enter("02_field.mpml");
    const D3DXVECTOR3 begin = scene.GetMap()->GetBeginPoints().at(0)->GetPosition();
    const D3DXVECTOR3 pop = scene.GetMap()->GetPoint(20)->GetPosition();
    auto* player = charharness::AddCharacter(scene, begin, 1);
    player->SetVisual(thv::VisualRef(new BodyVisual()));
    player->SetHp(100);

    // The search runs on the 11th update of a calm brain with 0x80, and notices the player.
    const thv::AimlRef mob(new thv::CAiml(*thv::FindMobAiDefinition(*thv::FindEnemyRecord(1))));
    mob->SetupMoveMotions();
    auto* watcher = charharness::AddCharacter(scene, pop, -2);
    watcher->SetVisual(thv::VisualRef(new BodyVisual()));
    watcher->kindFlags = 0xe0; // "agr": calm candidates count
    auto* brain = new thv::CEnemyBrain(watcher, mob, 10000.0f, 10000.0f, 180.0f, 10000.0f, 0xe0);
    watcher->SetBrain(thv::BrainRef(brain));
    for (int i = 0; i < 10; ++i)
        brain->Update();
    EXPECT_TRUE(brain->IsCalm());
    brain->Update();
    EXPECT_FALSE(brain->IsCalm()) << "noticed on the 11th";
    EXPECT_EQ(sounds, std::vector<std::int32_t>{22});

    // A follower far from its leader approaches it along the routes with factor 2 and "los".
    auto* follower = charharness::AddCharacter<Follower>(scene, pop + D3DXVECTOR3(1, 0, 0), 1);
    follower->SetVisual(thv::VisualRef(new BodyVisual()));
    follower->leader = player->GetWorldSelf();
    auto* own = new thv::CAimlBrain(follower, mob);
    follower->SetBrain(thv::BrainRef(own));
    own->SetFollowTarget(thv::MakeCharacterTarget(player->GetCharacterSelf()));
    own->Think();
    ASSERT_EQ(own->GetQueue().size(), 1u);
    auto* approach = dynamic_cast<const thv::CApproachCommand*>(own->GetQueue().front().get());
    ASSERT_NE(approach, nullptr);
    EXPECT_FLOAT_EQ(approach->GetState().factor, 2.0f);
    EXPECT_EQ(approach->GetState().lead, 0);
    EXPECT_EQ(own->GetCurrentTarget()->GetCharacter().get(), player);

    // A body that never moves gives up after 900 updates, standing.
    thv::SchemeCommandRef run = approach->Clone();
    std::uint8_t status = 1;
    int updates = 0;
    while (status == 1 && updates < 1000) {
        std::int32_t changed = 0;
        status = run->Update(*own, changed);
        ++updates;
    }
    EXPECT_EQ(status, thv::SCHEME_FAILED);
    EXPECT_EQ(updates, 901);
    EXPECT_EQ(follower->GetCurrentMotionName(), "stand");
    recording.reset();
    thv::ClearAiDefinitions();
    thv::ReleaseMobAiDefinitions();
}

// The Riverside townsperson of this test steps its brain itself; its walk carries it. (The
// town's map script makes it with char.load once the char library, issue 75, is there.)
class Townsperson : public thv::CTownNpc {
public:
    Townsperson() : CTownNpc(2, 0) {}
    void Step() override
    {
        CTownNpc::Step();
        GetBrain().Update();
    }
};

struct Stroll {
    std::vector<DWORD> frame;
    D3DXVECTOR3 at60{0, 0, 0};
    D3DXVECTOR3 at180{0, 0, 0};
    std::string motion;
    std::string log;
};

Stroll RunTown()
{
    Stroll out;
    bren::GetRandom().Seed(4357);
    thvtest::MapFixture fx;
    EXPECT_TRUE(fx.Started()) << fx.Log();
    // The entities' cached visuals hold textures of the device they were made on.
    thv::ClearEntityCaches(true, true);
    thv::CScene& scene = fx.Enter("01_town.mpml");
    auto* npc = new Townsperson();
    npc->SetVisual(thv::LoadVisualByName("stroller.viml"));
    npc->SetBrain(thv::CreateAimlBrain(npc, "townsfolk.aiml"));
    npc->SetMotion("stand", 0);
    npc->Place(D3DXVECTOR3(-8, 0, -8), D3DXVECTOR3(1, 0, 0));
    scene.AddEntity(bren::ref_object<thv::CActor>(npc));
    for (int i = 1; i <= 180; ++i) {
        fx.Step(1);
        if (i == 60)
            out.at60 = npc->GetPosition();
    }
    out.at180 = npc->GetPosition();
    out.motion = npc->GetCurrentMotionName();
    D3DXVECTOR3 eye;
    D3DXVECTOR3 at;
    fx.BeginPointView(&eye, &at);
    out.frame = fx.Draw(eye, at);
    out.log = fx.Log();
    thv::ClearAiDefinitions();
    thv::ClearEntityCaches(true, true);
    return out;
}

TEST(AiInMap, TheTownspersonStrollsItsRouteRepeatably)
{
    const Stroll first = RunTown();
    EXPECT_TRUE(thvtest::HasNoComplaints(first.log, {"Failed Parse:", "Failed Load:", "NotFound:stroll",
                                                     "NotFound:townsfolk", "NotFound:model", "Failedl:"}));
    EXPECT_EQ(first.motion, "walk");
    const D3DXVECTOR3 walked = first.at180 - first.at60;
    EXPECT_GT(std::sqrt(walked.x * walked.x + walked.z * walked.z), 3.0f)
        << "from (" << first.at60.x << ", " << first.at60.z << ") to (" << first.at180.x << ", " << first.at180.z << ")";
    EXPECT_NEAR(first.at180.z, -8.0f, 0.5f) << "along the south row";
    const Stroll second = RunTown();
    EXPECT_TRUE(first.frame == second.frame);
    EXPECT_EQ(first.at180, second.at180);
}

} // namespace

// A slime of the two ember maps as their missions play them, with the sample's own hero near it:
// struck, it turns on him, comes up along the map's route and starts its strike, whose ailment
// takes hold of him.
TEST(AiInMap, AStruckEmberSlimeComesUpStrikesAndItsAilmentTakesHold)
{
    struct Case {
        const char* map;
        std::uint32_t kind;
        D3DXVECTOR3 hero; // a few steps down the track from the slime
        const char* strike;
        std::uint32_t ailment;
    };
    const Case cases[] = {
        {"ember_trail.mpml", 41, {0.0f, 0, -20.0f}, "bite_0", thv::kAbnormalBurn},
        {"ember_trail.mpml", 42, {-1.0f, 0, -24.5f}, "spray_0", thv::kAbnormalPoison},
        {"ember_trail.mpml", 43, {1.0f, 0, -27.5f}, "spray_0", thv::kAbnormalFreeze},
        {"ember_hollow.mpml", 44, {-0.5f, 0, -14.0f}, "bite_0", thv::kAbnormalBurn},
        {"ember_hollow.mpml", 46, {0.0f, 0, -16.0f}, "spray_0", thv::kAbnormalFreeze},
    };
    std::vector<std::int32_t> sounds;
    std::optional<thvtest::SeRecorder> recording(std::in_place, sounds);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.map) + " kind " + std::to_string(c.kind));
        bren::GetRandom().Seed(4357);
        thvtest::MapFixture fx;
        ASSERT_TRUE(fx.Started()) << fx.Log();
        thv::RegisterBehaviorCommands();
        thv::CScene& scene = fx.Enter(c.map);
        hudtest::FieldHero kail;
        ASSERT_TRUE(kail.Place(fx, scene));
        kail.hero->Place(c.hero, D3DXVECTOR3(0, 0, -1));
        thv::CEnemy* slime = nullptr;
        for (thv::CCharacter* character : scene.GetCharacters())
            if (auto* enemy = dynamic_cast<thv::CEnemy*>(character); enemy && enemy->GetKindRecord()->id == c.kind)
                slime = enemy;
        ASSERT_NE(slime, nullptr) << fx.Log();

        slime->GetBrain().ClearScheme(2); // the blow wakes it
        bool struck = false, ailing = false;
        for (int frame = 0; frame < 600 && !ailing; ++frame) {
            fx.Step(1);
            struck = struck || slime->GetCurrentMotionName() == c.strike;
            ailing = (kail.hero->GetDamageHandler().GetAbnormalKind() & c.ailment) != 0;
        }
        const D3DXVECTOR3 apart = slime->GetPosition() - kail.hero->GetPosition();
        EXPECT_TRUE(struck) << "the slime stands " << D3DXVec3Length(&apart) << " from the hero, "
                            << (slime->GetBrain().IsCalm() ? "calm" : "alert") << ", playing "
                            << slime->GetCurrentMotionName();
        EXPECT_TRUE(ailing) << "the hero's ailment: " << kail.hero->GetDamageHandler().GetAbnormalKind();
        thv::ClearAiDefinitions();
        thv::ReleaseMobAiDefinitions();
    }
    recording.reset();
}
