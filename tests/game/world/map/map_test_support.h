#pragma once
// Map-format tests: map definitions and entity files written into the "tables" folder of a
// fresh installation, which the mount list serves through a folder provider; "mpml.tbl" built
// from rows with tbltool.
#include <gtest/gtest.h>

#include <string>

#include "framework/core/exception.h"
#include "game/data/map_table.h"
#include "game/world/map/map.h"
#include "tests/game/data/start_tables_fixture.h"

namespace maptest {

class MapTest : public tablestest::StartTablesTest {
protected:
    // Rows: name, type byte, tp byte, table byte, title, music, replacement list, area.
    struct MapRow {
        std::string name;
        int type = 0, tp = 0, tableByte = 0;
        std::string title, music, rpml;
        int area = 1;
    };
    void Table(const std::vector<MapRow>& rows)
    {
        std::string text = "key str8\nrecord u8 u8 u8 u8 u8 str32 str32 str32 str32 u8 u8 u8 str32 u32 u32 u32\n"
                           "sort\ndata\n";
        int inner = 0;
        for (const MapRow& r : rows)
            text += tablestest::Row({r.name, std::to_string(r.type), "0", std::to_string(r.tp),
                                     std::to_string(r.tableByte), "0", r.title, r.music, r.rpml, "",
                                     std::to_string(r.area), "0", std::to_string(inner++), "", "0", "0", "0"});
        Build("mpml.tbl", text);
        thv::LoadMapTable();
    }
    void File(const std::string& name, const std::string& text) { Write("tables/" + name, text); }
    // The exception's text of loading the map, empty when it loads.
    std::string LoadError(const std::string& name)
    {
        try {
            thv::CMap map(name);
        } catch (const bren::Common::CException& e) {
            return e.what();
        }
        return std::string();
    }
};

} // namespace maptest
