#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>

#include "framework/io/archive.h"

#include "game/app/game_data.h"
#include "game/data/attack_tables.h"
#include "game/data/enemy_spawn.h"
#include "game/data/enemy_tables.h"
#include "game/data/enumerations.h"
#include "game/data/equip_mod_tables.h"
#include "game/data/hero_tables.h"
#include "game/data/item_set_table.h"
#include "game/data/job_skill_tables.h"
#include "game/data/map_table.h"
#include "game/data/quest_table.h"
#include "game/data/refining_table.h"
#include "game/data/region_tables.h"
#include "game/data/rpt_tables.h"
#include "game/resource/media.h"
#include "game/world/action/acml.h"
#include "tests/game/data/start_tables_fixture.h"

namespace {

class StartTablesTest : public tablestest::StartTablesTest {};

// Every loader of these tables: a refused file is logged and the start-up goes on with an
// empty table; a missing one stops it.
const struct {
    const char* file;
    void (*load)();
    std::function<bool()> empty;
} kLoaders[] = {
    {"region.tbl", thv::LoadRegionTable, [] { return thv::GetRegionTable().Find(1) == nullptr; }},
    {"trs.tbl", thv::LoadItemSetTable, [] { return thv::PickMapItem(nullptr, 1, 0, 1) == 0; }},
    {"r.tbl", thv::LoadRefiningTable, [] { return thv::GetRefiningRecipes().empty(); }},
    {"mpml.tbl", thv::LoadMapTable, [] { return thv::GetMapIndex().empty(); }},
    {"eqmd.tbl", thv::LoadEquipModTable, [] { return thv::GetEquipModGroups()[0].empty(); }},
    {"ps.tbl", thv::LoadPassiveTable, [] { return thv::GetPassiveTable().Count() == 0; }},
    {"js.tbl", thv::LoadJobSkillTable, [] { return thv::GetJobSkillTable().Count() == 0; }},
    {"shift.tbl", thv::LoadShiftTable, [] { return thv::GetShiftTable().Find(1) == nullptr; }},
    {"fcem.tbl", thv::LoadFaceEmotionTable, [] { return thv::GetFaceEmotionTable().Count() == 0; }},
    {"wpt.tbl", thv::LoadWaypointTable, [] { return thv::GetWaypointTable().Find(1) == nullptr; }},
    {"rpt.tbl", thv::LoadRptTable, [] { return thv::GetRptTable().Find(1) == nullptr; }},
};

TEST_F(StartTablesTest, ARefusedFileIsLoggedAndTheStartUpGoesOn)
{
    for (const auto& loader : kLoaders) {
        SCOPED_TRACE(loader.file);
        SetUp();
        Write(std::string("tables/") + loader.file, "tbl");
        EXPECT_NO_THROW(loader.load());
        EXPECT_NE(Log().find(std::string("\nFailed Load:") + loader.file + "\n"), std::string::npos) << Log();
        EXPECT_TRUE(loader.empty());
        TearDown();
    }
}

TEST_F(StartTablesTest, AMissingFileStopsTheStartUp)
{
    for (const auto& loader : kLoaders) {
        SCOPED_TRACE(loader.file);
        SetUp();
        try {
            loader.load();
            ADD_FAILURE() << "no exception";
        } catch (const bren::Common::CException& e) {
            EXPECT_NE(std::string(e.what()).find(std::string("NotFound:") + loader.file), std::string::npos);
        }
        EXPECT_EQ(Log(), std::string("NotFound:") + loader.file + "\n");
        TearDown();
    }
}

} // namespace

namespace {

// The sample installation's own tables, read from its boot archive.
class SampleTablesTest : public tablestest::StartTablesTest {
protected:
    void SetUp() override
    {
        StartTablesTest::SetUp();
        thv::GetMountList() = bren::ref_object<bren::CMountList>(new bren::CMountList());
        bren::ref_object<bren::CArchive> archive(new bren::CArchive());
        ASSERT_TRUE(archive->Load((thvtest::SampleMedia() / "cr" / "boot.cr").string()));
        // boot.cr names mc00.acml, which the job-skill table loads.
        thv::GetMountList()->Add(bren::ProviderRef(archive));
    }
};

TEST_F(SampleTablesTest, EveryTableReadsWhole)
{
    thv::LoadRegionTable();
    thv::LoadItemSetTable();
    thv::LoadRefiningTable();
    thv::LoadMapTable();
    thv::LoadEquipModTable();
    thv::LoadPassiveTable();
    thv::LoadJobSkillTable();
    thv::LoadShiftTable();
    thv::LoadFaceEmotionTable();
    thv::LoadWaypointTable();
    thv::LoadRptTable();
    EXPECT_EQ(Log(), "");

    ASSERT_TRUE(thv::GetRegionTable().LoadAll());
    ASSERT_TRUE(thv::GetShiftTable().LoadAll());
    ASSERT_TRUE(thv::GetFaceEmotionTable().LoadAll());
    ASSERT_TRUE(thv::GetWaypointTable().LoadAll());
    ASSERT_TRUE(thv::GetRptTable().LoadAll());
    EXPECT_TRUE(thv::GetPassiveTable().IsComplete());
    EXPECT_TRUE(thv::GetJobSkillTable().IsComplete());
    EXPECT_EQ(thv::GetShiftTable().Count(), 3);
    EXPECT_NE(thv::GetFaceEmotionTable().Find("normal"), nullptr);

    for (std::uint32_t id : {1000u, 1001u, 1002u, 1003u, 1004u, 1005u, 1600u, 1610u})
        EXPECT_NE(thv::GetPassiveTable().Find(id), nullptr) << id;
    const thv::CJobSkillRecord* whirl = thv::GetJobSkillTable().Find(2001);
    ASSERT_NE(whirl, nullptr);
    ASSERT_FALSE(whirl->action.empty());
    EXPECT_EQ(whirl->action->GetName(), "whirl");

    thv::CMapRecord* town = thv::FindMapRecord("01_town.mpml");
    ASSERT_NE(town, nullptr);
    EXPECT_EQ(thv::FindMapByCoordinates(town->area, town->floor, town->inner), town);
    std::uint32_t levels255 = 0;
    for (const thv::CMapRecord& map : thv::GetMapTable().Records())
        levels255 += map.exdLevel == thv::kPlayerExdLevel;
    EXPECT_EQ(levels255, 1u);

    std::string destination;
    thv::CPlayer& player = UsePlayer(2);
    thv::GetWaypointTable().Find(1)->GetInfoText(destination, &player);
    EXPECT_EQ(destination, "01_town.mpml");

    for (int set = 1; set <= 7; ++set)
        EXPECT_FALSE(thv::GetItemSets()[static_cast<std::size_t>(set)].empty()) << set;
    for (const auto& group : thv::GetEquipModGroups())
        EXPECT_FALSE(group.empty());
    EXPECT_FALSE(thv::GetRefiningRecipes().empty());
}

// A ring's element is shown by the text of "atrib_" and its element's name: the plain rings,
// of no element, name "null".
TEST_F(SampleTablesTest, EveryRingElementHasItsText)
{
    bren::ref_object<bren::CArchive> strings(new bren::CArchive());
    ASSERT_TRUE(strings->Load((thvtest::SampleMedia() / "cr" / "a.cr").string()));
    thv::GetMountList()->Add(bren::ProviderRef(strings));
    thv::LoadTableResource("string.tbl", thv::GetStringTable());
    for (std::uint32_t flag : {0u, 0x100u, 0x200u, 0x400u, 0x800u, 0x1000u, 0x2000u}) {
        const std::string key = std::string("atrib_") + thv::ElementName(flag);
        EXPECT_NE(thv::LookupText(key), key) << key;
    }
}

TEST_F(SampleTablesTest, PassiveAmountsAreWhatTheirRulesRead)
{
    thv::LoadPassiveTable();
    // A parry or ward passive's amount is the share of a guarded hit's damage that still lands:
    // at or above the whole blow, guarding would hurt the hero more than taking the hit.
    for (std::uint32_t id = 1000; id <= 1005; ++id) {
        const thv::CPassiveRecord* p = thv::GetPassiveTable().Find(id);
        ASSERT_NE(p, nullptr) << id;
        EXPECT_GT(p->amount, 0.01f) << id << " " << p->text1;
        EXPECT_LT(p->amount, 1.0f) << id << " " << p->text1;
    }
    // The charge passives add their amount to a factor of 1.
    for (std::uint32_t id : {1600u, 1610u}) {
        const thv::CPassiveRecord* p = thv::GetPassiveTable().Find(id);
        ASSERT_NE(p, nullptr) << id;
        EXPECT_GT(p->amount, 0.0f) << id;
        EXPECT_LT(p->amount, 1.0f) << id;
    }
}

TEST_F(SampleTablesTest, TheMovePassivesFitBesideTheParryAtTheFirstLevelUp)
{
    thv::LoadPassiveTable();
    // Quick Landing and Sidestep, which the hero's motion handlers test for, come with Blade Parry
    // at the sword job's level 2, and all three fit in that level's points (level / 2 + 10).
    std::vector<std::uint32_t> learnt;
    thv::GetPassivesInRange(0, 1, 2, learnt);
    std::int32_t cost = 0;
    for (std::uint32_t id : {1000u, 2000u, 2001u}) {
        EXPECT_NE(std::find(learnt.begin(), learnt.end(), id), learnt.end()) << id;
        const thv::CPassiveRecord* p = thv::GetPassiveTable().Find(id);
        ASSERT_NE(p, nullptr) << id;
        cost += p->byte2;
    }
    EXPECT_LE(cost, 2 / 2 + 10);
}

TEST_F(SampleTablesTest, EveryBlowAsksForAReactionThereIs)
{
    thv::LoadAttackTables();
    // 0 is none; 7 to 19 the flinches, tumbles, knock-down, launch, blow-aways and slam. A level
    // below 7 leaves a character that can be made to react in a reaction state with no motion
    // ("dmgC*" for 1), and a foe's row strikes the hero as the hero's strike foes.
    for (const auto& [owner, attacks] : thv::g_attackHits)
        for (const auto& [name, hits] : attacks)
            for (const auto& [index, record] : hits) {
                const int r = record.GetReactionLevel();
                EXPECT_TRUE(r == 0 || (r >= 7 && r <= 19))
                    << owner << " " << name << " " << int(index) << ": " << r;
            }
    for (const char* owner : {"capsule", "slime00", "golem00", "sys", "trap", "ef"})
        EXPECT_FALSE(thv::CAttackData::HitsOf(owner).empty()) << owner;
    const auto level = [](const char* owner, const char* name, std::uint8_t index) {
        const auto* record = thv::CAttackData::Find(thv::CAttackData::HitsOf(owner), name, index);
        return record ? int(record->GetReactionLevel()) : -1;
    };
    // The finishing swing throws a light foe up; so does the Rising Edge.
    EXPECT_EQ(level("capsule", "swdA0_2", 0), 16);
    EXPECT_EQ(level("capsule", "swdA_ws1", 0), 16);
    // A slime's lunge is a small flinch, the golem's slam knocks down, a burst crate blows away.
    EXPECT_EQ(level("slime00", "swdA0_0", 0), 7);
    EXPECT_EQ(level("golem00", "swdA0_0", 0), 15);
    EXPECT_EQ(level("trap", "brk", 1), 17);
    thv::CAttackData::Clear();
}

TEST_F(SampleTablesTest, HeroesJobsEnemiesBreakablesAndQuests)
{
    thv::HeroColumnIds().clear();
    thv::LoadRegionTable();
    thv::LoadHeroTable();
    thv::LoadJobTable();
    thv::LoadEnemyTable();
    thv::LoadBreakableTable();
    thv::LoadQuestTable();
    EXPECT_TRUE(thv::GetHeroTable().LoadAll());
    EXPECT_TRUE(thv::GetJobTable().LoadAll());
    EXPECT_EQ(thv::GetJobTable().Count(), 30);
    EXPECT_TRUE(thv::GetBreakableTable().LoadAll());
    std::string name;
    EXPECT_EQ(thv::GetHeroName(*thv::GetHeroTable().Find(1), name, &UsePlayer(0)), "Kail");
    EXPECT_EQ(thv::GetHeroTable().Find(1)->defaultWeapon, 3001);
    EXPECT_EQ(thv::GetHeroTable().Find(1)->startingJob, 0);
    // Every job can loose ring magic (the ring's kind 10 reads the "every other kind" column),
    // a fighter a level or two, a caster up to all five.
    for (std::uint8_t job = 0; job < 30; ++job) {
        const std::uint8_t ring = thv::GetJobTable().Find(job)->GetEquipKindValue(10);
        EXPECT_GE(ring, 1) << int(job);
        EXPECT_LE(ring, 5) << int(job);
    }
    EXPECT_GT(thv::GetJobTable().Find(14)->GetEquipKindValue(10), thv::GetJobTable().Find(0)->GetEquipKindValue(10))
        << "the mage's ring goes further than the soldier's";
    EXPECT_EQ(thv::GetHeroTable().Find(2)->GetColumnByte(16), 3);
    for (std::uint32_t id : {1u, 2u, 3u})
        ASSERT_FALSE(thv::FindEnemyRecord(id).empty()) << id;
    EXPECT_EQ(thv::GetEnemyName(*thv::FindEnemyRecord(3)), "Ashen Wyrm Valdrak");
    EXPECT_EQ(thv::GetEnemyHpMultiplier(thv::FindEnemyRecord(2)->flags), 2.0f);
    EXPECT_EQ(thv::GetEnemyHpMultiplier(thv::FindEnemyRecord(3)->flags), 3.0f);
    EXPECT_EQ(thv::FindMobCoreDropSlot(*thv::FindEnemyRecord(1)).first, 1);
    EXPECT_EQ(thv::GetBreakableTable().Find(1)->trapChance, 50);
    EXPECT_EQ(thv::GetBreakableTable().Find(1)->hitPoints, 3);
    std::string script;
    EXPECT_EQ(thv::FindQuestRecord(1)->GetKillScript(script), "_qst_kill.lua");
    EXPECT_EQ(thv::FindQuestRecord(1)->DescribeRewards(script, {}), std::string(18, '?') + "  " + std::string(18, '?') + "\n");
    // The AI definitions enemies start from and the quest kill script ship with the sample.
    EXPECT_FALSE(thv::FindMobAiDefinition(*thv::FindEnemyRecord(1))->FindAction("tackle").empty());
    EXPECT_TRUE(thv::FindMobAiDefinition(*thv::FindEnemyRecord(2))->FindAction("tackle").empty());
    EXPECT_FALSE(thv::FindMobAiDefinition(*thv::FindEnemyRecord(2))->FindAction("stay").empty());
    thv::ReleaseMobAiDefinitions();
    for (const char* file : {"act_base.aiml", "practice.aiml", "_qst_kill.lua"})
        EXPECT_TRUE(thv::OpenResource(file)) << file;
    EXPECT_EQ(Log(), "");
}

} // namespace
