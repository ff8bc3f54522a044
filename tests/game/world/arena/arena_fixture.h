#pragma once
// Arena tests: a fresh installation whose "tables" folder (served by the mount list) holds an
// enemy table of two kinds, so that mob cores can be made, and the arena files a test writes.
#include <string>

#include "framework/script/handle_object.h"
#include "game/data/enemy_tables.h"
#include "game/item/mob_core.h"
#include "tests/game/data/start_tables_fixture.h"

namespace arenatest {

using tablestest::Row;

// The sample's enemy layout: id, file word, name, level, required version, mob kind, visual,
// second name, centre height, value 2, byte 3, shift id, flags, 14 stats, six drops.
inline std::string EnemyLayout()
{
    return "key u32\n"
           "record u32 char20 u8 u8 u8 str32 str32 f32 u32 u32 u32 u8 u8 u32 u32\n"
           "record i16 i16 i16 i16 i16 i16 i16 i16 i16 i16 i16 i16 i16 i16\n"
           "record i32 f32 u32 i32 f32 u32 i32 f32 u32 i32 f32 u32 i32 f32 u32 i32 f32 u32\n"
           "sort\ndata\n";
}

// One enemy row with the given level and required version.
inline std::string EnemyRow(int id, const std::string& name, int level, int version)
{
    std::vector<std::string> f = {std::to_string(id), std::to_string(id), name, std::to_string(level),
                                  std::to_string(version), "1", "slime00.viml", "", "0.5", "0", "0", "0", "0", "1",
                                  "96", "0"};
    for (int i = 0; i < 14; ++i)
        f.push_back(std::to_string(10 + i));
    for (int i = 0; i < 6; ++i) {
        f.push_back(i == 0 ? "-1" : "0");
        f.push_back(i == 0 ? "5.0" : "0");
        f.push_back("0");
    }
    return Row(f);
}

class ArenaTest : public tablestest::StartTablesTest {
protected:
    void SetUp() override
    {
        StartTablesTest::SetUp();
        Build("enm.tbl", EnemyLayout() + EnemyRow(1, "Green Slime", 2, 0) + EnemyRow(2, "Stone Golem", 8, 3));
        thv::LoadEnemyTable();
        bren::CTextHandleRegistry::Instance().Clear();
    }
    void TearDown() override
    {
        bren::CTextHandleRegistry::Instance().Clear();
        thv::GetEnemyTable().Reset();
        StartTablesTest::TearDown();
    }

    // A mob core of the enemy with its IP, HP, status and attribute texts.
    static thv::ItemRef Core(std::uint32_t enemy, int ip, int hp, const std::string& status = "0:0:0:0:0:0",
                             const std::string& attribute = "0:0:0:0:0:0")
    {
        return thv::MakeMobCore(thv::kMobCoreIdBase + enemy, "", 0, hp, ip, "0", "", status, attribute);
    }
};

} // namespace arenatest
