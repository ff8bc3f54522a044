#pragma once
// Mission tests: the arena fixture's installation (mob cores of two enemy kinds), a few normal
// items, a string table with the mission texts, and mission files written into the folder the
// mount list serves.
#include <map>
#include <sstream>
#include <string>

#include "game/app/game_data.h"
#include "game/item/item.h"
#include "game/item/item_tables.h"
#include "tests/game/world/arena/arena_fixture.h"

namespace missiontest {

using tablestest::Row;

class MissionTest : public arenatest::ArenaTest {
protected:
    void SetUp() override
    {
        ArenaTest::SetUp();
        std::string items = "key u32\nrecord u32 str32 u8 chunk str32 str32 str32\nsort\ndata\n";
        for (const auto& [id, name] : {std::pair<int, const char*>{1, "Healing Herb"}, {7, "Ember Stone"},
                                       {8, "Frost Stone"}, {101, "Iron Ore"}, {102, "Silver Ore"},
                                       {103, "Gold Ore"}, {201, "Old Map"}})
            items += Row({std::to_string(id), "10", name, "0", "", "", "", "About it."});
        Build("n.tbl", items);
        thv::LoadNormalItemTable();
        Strings("");
    }
    void TearDown() override
    {
        thv::GetStringTable().Reset();
        thv::GetNormalItemTable().Reset();
        ArenaTest::TearDown();
    }

    // The string table with the mission texts; rows of "key\ttext\n" add to them or replace them.
    void Strings(const std::string& rows)
    {
        std::map<std::string, std::string> texts{
            {"rwd0", "Attack Tune"}, {"rwd1", "Guard Tune"}, {"rwd2", "Speed Tune"}, {"rwd3", "Luck Tune"},
            {"mis_o", "yes"}, {"mis_x", "no"}, {"_saved_chapter", "Continue: %s"},
            {"_mis_info", "Best %s  Time %d:%02d\\nEquip %s  Level %s  Partner %s  Items %s\\n"}};
        std::istringstream lines(rows);
        for (std::string line; std::getline(lines, line);)
            if (const std::size_t tab = line.find('\t'); tab != std::string::npos)
                texts[line.substr(0, tab)] = line.substr(tab + 1);
        std::string table = "key str8\nrecord str32\nsort\ndata\n";
        for (const auto& [key, text] : texts)
            table += key + "\t" + text + "\n";
        Build("string.tbl", table);
        thv::GetStringTable().Reset();
        thv::LoadTableResource("string.tbl", thv::GetStringTable());
    }

    // A file served by the mount list.
    void File(const std::string& name, const std::string& text) const { Write("tables/" + name, text); }

    static std::uint32_t Amount(const thv::ItemRef& item)
    {
        return item && item->AsMoney() != nullptr ? item->AsMoney()->amount : 0xFFFFFFFFu;
    }
};

} // namespace missiontest
