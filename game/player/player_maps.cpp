// The explored maps of a user: one record per map entered or filled by a script, found by the
// map's area, floor and inner number.
#include "framework/core/log.h"
#include "framework/core/text.h"
#include "game/player/player.h"
#include "game/world/map/maptrod.h"
#include "game/world/map/minimap.h"

namespace thv {

bren::ref_object<CMaptrod> FindOrMakeExploredRecord(CPlayerBase::ExploredMaps& maps, const CMapRecord& map,
                                                    bool fullyKnown)
{
    // Indexing creates the missing area and floor levels and an empty reference for the map. The
    // variable is bound to that slot, so the reset below stores the new record in the player's own
    // table.
    bren::ref_object<CMaptrod>& entry = maps[map.area][map.floor][map.inner];
    if (entry.empty()) {
        entry.reset(new CMaptrod(&map, nullptr));
        if (fullyKnown)
            entry->Fill(2);
    }
    return entry;
}

namespace {

// Every map of the table is raised; records are made as needed, without the fully-known rule.
void RaiseMaps(CPlayerBase::ExploredMaps& maps, const CMapInnerIndex& inners, std::uint8_t value)
{
    // The table may hold null maps; they are skipped, as a record cannot be made without its map.
    for (const auto& [inner, record] : inners) {
        if (record != nullptr)
            FindOrMakeExploredRecord(maps, *record, false)->Fill(value);
    }
}

} // namespace

bren::ref_object<CMaptrod> CPlayer::GetExploredRecord(const CMapRecord& map, bool fullyKnown)
{
    return FindOrMakeExploredRecord(exploredMaps_, map, fullyKnown);
}

// 255 stands for all floors or all inner maps, but area 255 does nothing. Area 3 with floor 255
// raises the whole area whatever the inner number is; area 3, floor 2, inner 255 raises floor 2
// only.
void CPlayer::FillExplored(std::uint8_t area, std::uint8_t floor, std::uint8_t inner, std::uint8_t value)
{
    if (area == 255)
        return;
    const CMapFloorIndex* floors = FindMapArea(area);
    if (floors == nullptr)
        return;
    if (floor == 255) {
        for (const auto& entry : *floors)
            RaiseMaps(exploredMaps_, entry.second, value);
        return;
    }
    auto inners = floors->find(floor);
    if (inners == floors->end()) {
        bren::WriteLog(bren::FormatString("NotFound A:%d F:%d", area, floor), "");
        return;
    }
    if (inner == 255) {
        RaiseMaps(exploredMaps_, inners->second, value);
        return;
    }
    auto map = inners->second.find(inner);
    if (map == inners->second.end() || map->second == nullptr) {
        bren::WriteLog(bren::FormatString("NotFound A:%d F:%d I:%d", area, floor, inner), "");
        return;
    }
    // A table of one entry takes the single map through the same path as a whole floor.
    CMapInnerIndex one{{inner, map->second}};
    RaiseMaps(exploredMaps_, one, value);
}

const CPlayer::ExploredMaps::mapped_type* CPlayer::FindExploredArea(std::uint8_t area) const
{
    // Looked up with find, not by indexing, so that asking about an unvisited area adds no empty
    // entry to the records.
    auto found = exploredMaps_.find(area);
    return found == exploredMaps_.end() ? nullptr : &found->second;
}

const CPlayer::ExploredMaps::mapped_type::mapped_type* CPlayer::FindExploredFloor(std::uint8_t area,
                                                                                std::uint8_t floor) const
{
    const ExploredMaps::mapped_type* floors = FindExploredArea(area);
    if (floors == nullptr)
        return nullptr;
    auto found = floors->find(floor);
    return found == floors->end() ? nullptr : &found->second;
}

const CMapFloorIndex* CPlayer::GetKnownAreaFloors(std::uint8_t area) const
{
    const ExploredMaps::mapped_type* floors = FindExploredArea(area);
    // The player's records only decide whether the area is known; the result is the definition
    // table, which can list floors the player has no record of.
    return floors == nullptr || floors->empty() ? nullptr : FindMapArea(area);
}

const CMapInnerIndex* CPlayer::GetKnownFloorInners(std::uint8_t area, std::uint8_t floor) const
{
    const ExploredMaps::mapped_type::mapped_type* inners = FindExploredFloor(area, floor);
    // As with areas, one entry on the floor is enough to hand out its whole definition table.
    return inners == nullptr || inners->empty() ? nullptr : FindMapFloor(area, floor);
}

bren::ref_object<CAreaMinimap> CPlayer::BuildAreaMap(std::uint8_t area, std::uint8_t floor)
{
    const ExploredMaps::mapped_type::mapped_type* inners = FindExploredFloor(area, floor);
    bren::ref_object<CAreaMinimap> drawing;
    if (inners == nullptr)
        return drawing;
    for (const auto& [inner, record] : *inners) {
        if (record.empty())
            continue;
        // The drawing is made at the first record that is not empty, so a floor without one gives
        // an empty reference. Its title comes from the first map of the definition table, which
        // need not be one the player has explored.
        if (drawing.empty()) {
            const CMapInnerIndex* maps = FindMapFloor(area, floor);
            const CMapRecord* first = maps && !maps->empty() ? maps->begin()->second : nullptr;
            drawing.reset(new CAreaMinimap(first ? first->GetAreaTitle() : std::string()));
        }
        drawing->AddMap(record);
    }
    return drawing;
}

} // namespace thv
