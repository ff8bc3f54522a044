#pragma once
// The map, entity and msg library tests: the char library harness with a script state of a map
// entity's event script, whose scene holds an empty map of a given table record.
#include <vector>

#include "game/app/game_data.h"
#include "game/data/map_table.h"
#include "game/world/map/map.h"
#include "tests/game/script/libraries/char_lib_test.h"
#include "tests/support/se_recorder.h"

namespace maplibtest {

class MapLibTest : public charlibtest::CharLibTest {
public:
    thv::ScriptHost Host() const override { return thv::ScriptHost::EntityEvent; }

    void SetUp() override
    {
        CharLibTest::SetUp();
        record.name = "test.mpml";
        record.area = 3;
        record.floor = 1;
        record.inner = 0;
        record.exdLevel = 10;
        map = thv::MapRef(new thv::CMap(""));
        map->SetRecord(&record);
        scene.SetMap(map);
        recording_.emplace(sounds);
    }
    void TearDown() override { recording_.reset(); }

    // The numbers of the effects the scene made, in order.
    std::vector<std::uint32_t> Effects() const
    {
        std::vector<std::uint32_t> out;
        for (const auto& e : scene.GetSpawnedEffects())
            out.push_back(e.number);
        return out;
    }

    thv::CMapRecord record;
    thv::MapRef map;
    std::vector<std::int32_t> sounds;
    std::optional<thvtest::SeRecorder> recording_; // records into sounds, so declared after it
};

} // namespace maplibtest
