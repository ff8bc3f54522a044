// The sample definitions on the sample field map: each loads through the cache and a character
// thinks with it for 60 frames next to a foe, without a loader's complaint in the log.
#include <algorithm>

#include "framework/scene/animation_list.h"
#include "framework/scene/mta_table.h"
#include "game/data/enemy_spawn.h"
#include "game/data/enemy_tables.h"
#include "game/resource/media.h"
#include "game/world/ai/route_commands.h"
#include "tests/game/world/ai/ai_fixture.h"
#include "tests/support/log_checks.h"
#include "tests/support/map_fixture/map_fixture.h"

namespace {

TEST(AiSampleDefinitions, EachThinksForSixtyFramesOnTheFieldMap)
{
    thvtest::MapFixture fx;
    ASSERT_TRUE(fx.Started()) << fx.Log();
    thv::CScene& scene = fx.Enter("02_field.mpml");
    ASSERT_FALSE(scene.GetMap().empty());
    D3DXVECTOR3 start(0, 0, 0);
    if (!scene.GetMap()->GetBeginPoints().empty())
        start = scene.GetMap()->GetBeginPoints().begin()->second->GetPosition();

    auto* player = charharness::AddCharacter(scene, start, 1);
    player->SetHp(100);
    std::vector<std::pair<std::string, aitest::TestBrain*>> brains;
    int n = 0;
    for (const char* name : {"act_base.aiml", "fighter_base.aiml", "_mob1.aiml", "practice.aiml", "decoy.aiml",
                             "partner.aiml", "townsfolk.aiml"}) {
        const thv::AimlRef definition = thv::GetAiDefinition(name);
        ASSERT_FALSE(definition.empty()) << name;
        ++n;
        auto* c = charharness::AddCharacter(scene, start + D3DXVECTOR3(1.5f * static_cast<float>(n), 0, 1), -2);
        c->SetHp(50);
        c->kindFlags = 0x80;
        auto* brain = new aitest::TestBrain(c, definition);
        c->SetBrain(thv::BrainRef(brain));
        brain->SetCalm(false);
        brains.emplace_back(name, brain);
    }
    // The monster as enemies get it: its kind's definition copied, then linked.
    const thv::AimlRef mob(new thv::CAiml(*thv::FindMobAiDefinition(*thv::FindEnemyRecord(1))));
    mob->SetupMoveMotions();
    EXPECT_FALSE(mob->FindAction("tackle").empty());
    EXPECT_FALSE(mob->FindAction("close").empty()) << "the template's alias of wa1";
    EXPECT_FALSE(mob->FindAction("spit").empty());
    EXPECT_EQ(mob->GetSchemeGroups().size(), 4u) << "the scripted scheme 3 among them";
    // Its patrol (the third row of scheme 3) names the route points as texts.
    const thv::DoTableRef& rows = mob->GetSchemeGroups().at(3).front()->GetDoTable();
    ASSERT_FALSE(rows.empty());
    ASSERT_EQ(rows->lists.size(), 3u);
    const thv::SchemeCommandList& patrol = *rows->lists[2];
    ASSERT_EQ(patrol.size(), 2u);
    auto* yard = dynamic_cast<thv::CRouteToCommand*>(patrol[0].get());
    auto* lane = dynamic_cast<thv::CTraceRouteCommand*>(patrol[1].get());
    ASSERT_TRUE(yard && lane);
    EXPECT_EQ(yard->GetPoints(), (std::vector<std::int32_t>{90001, 90004}));
    EXPECT_EQ(lane->GetPoints(), (std::vector<std::int32_t>{90000, 90002}));
    EXPECT_TRUE(thv::GetAiDefinition("fighter_base.aiml")->IsTemplate());

    int thought = 0;
    for (int frame = 0; frame < 60; ++frame) {
        fx.Step(1);
        for (auto& [name, brain] : brains) {
            brain->Update();
            thought += brain->GetCurrentTarget().empty() ? 0 : 1;
        }
    }
    EXPECT_GT(thought, 0) << "some scheme found the player";
    const std::string log = fx.Log();
    EXPECT_TRUE(thvtest::HasNoComplaints(log, {"Failed Parse:", "Failed Load:", "NotFound:", "Failed Read:"}));
    thv::ClearAiDefinitions();
    thv::ReleaseMobAiDefinitions();
}

// The feint's double and a partner hero wear the hero's motion table: the moves their definitions
// end with, over the base's, are motions of that table, or they stand where they should walk.
TEST(AiSampleDefinitions, TheHerosDoubleAndPartnerMoveWithMotionsOfHisTable)
{
    thvtest::MapFixture fx;
    ASSERT_TRUE(fx.Started()) << fx.Log();
    bren::StreamRef file = thv::OpenResource("capsule_hero.mta");
    ASSERT_TRUE(file);
    bren::CMtaTable table(*file);
    std::vector<std::string> motions;
    ASSERT_TRUE(bren::ReadAnimationNames(*file, table, motions));
    for (const char* name : {"decoy.aiml", "partner.aiml"}) {
        thv::CAiml definition("");
        ASSERT_TRUE(definition.LoadDefault());
        ASSERT_TRUE(definition.Load(name)) << name;
        definition.SetupMoveMotions();
        // Near (the slow move) and far (the fast one, beyond its range).
        for (const float distance : {1.0f, 100.0f}) {
            const thv::AimlActionRef move = definition.GetMoveAction(distance * distance);
            ASSERT_FALSE(move.empty()) << name;
            EXPECT_NE(std::find(motions.begin(), motions.end(), move->GetMotion()), motions.end())
                << name << " moves with \"" << move->GetMotion() << "\" at " << distance;
        }
    }
    thv::ClearAiDefinitions();
}

// The partner's rules as the sample save "rowan.sav" keeps them for its hero 1 (media/save/
// rowan.svml, element "ai"): the export of the sample's partner definition.
const char kRowanPartnerRules[] =
    "eJyNkc9qAkEMh88KfYchZ+vuKt5mlOLJs/gA6UzcHZg/y2QqCn34LmvZLVbUW0hCvo9f5ObsnThRYhuDgmpegqCgo7GhVnDYv3/s"
    "t7sdiM36bSrRereeTiTrhjwJGwydFZTQ9SbSHkW+tKSAM+YvBhFbBY6YvxNmApEx1ZQVtJhyoASiK9AraNrZsoSiv2Hi741PZKuH"
    "FdR5MXOR+y1ZXPH/RaobEWM7laBpVBktKJC/DIDVU371An/xkF8n6nJIo4IjNH9yWN466AaZhvG9AGTRf+QHcdKLLA==";

TEST(AiSampleDefinitions, TheSampleSavesPartnerRulesAreTheExportOfThePartnerDefinition)
{
    thvtest::MapFixture fx;
    ASSERT_TRUE(fx.Started()) << fx.Log();
    const thv::AimlRef partner = thv::GetAiDefinition("partner.aiml");
    bren::XmlNodeRef out;
    std::string text;
    partner->WriteXml(out, &text);
    EXPECT_EQ(text, kRowanPartnerRules);
    // Read back on top of the definition's actions, which its basic rules name.
    thv::CAiml back(*partner);
    back.SetRulePointCapacity(partner->CountRulePoints());
    ASSERT_TRUE(back.ImportRules(kRowanPartnerRules));
    ASSERT_EQ(back.GetSchemeGroups().size(), 3u);
    EXPECT_EQ(back.CountRulePoints(), partner->CountRulePoints());
    thv::ClearAiDefinitions();
}

} // namespace
