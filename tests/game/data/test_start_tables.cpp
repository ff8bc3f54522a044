#include <gtest/gtest.h>

#include <functional>

#include "game/data/equip_mod_tables.h"
#include "game/data/item_set_table.h"
#include "game/data/job_skill_tables.h"
#include "game/data/map_table.h"
#include "game/data/refining_table.h"
#include "game/data/region_tables.h"
#include "game/data/rpt_tables.h"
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
