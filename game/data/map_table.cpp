/*
 * Keeps the map records and finds them by name or by their area, floor and inner numbers. The
 * table owns the records; the coordinate index only points at them, so it is built after the whole
 * table is read and emptied whenever the table is loaded again or cleared. A separate cache
 * remembers, per name, the record that a map's outline reports. Coordinate lookups go down one
 * level at a time and give null at the first number not found.
 */
#include "game/data/map_table.h"

#include "framework/scene/typed_value.h"
#include "game/app/game_state.h"
#include "game/app/unload_tables.h"
#include "game/data/record_fields.h"
#include "game/resource/media.h"
#include "game/world/map/map.h"

namespace thv {

namespace {

CMapIndex& MapIndex()
{
    static CMapIndex index;
    return index;
}

std::map<std::string, CMapRecord*>& MapInfoCache()
{
    static std::map<std::string, CMapRecord*> cache;
    return cache;
}

} // namespace

// The order of the reads is the file's layout, and a failed read stops the rest. The key, name, is
// not read here. The scale and offsets are read as raw 32-bit values and turned into floats only
// by their getters.
bool CMapRecord::Parse(bren::CStream& stream)
{
    using namespace fields;
    return Read(stream, mapType) && Read(stream, exdLevel) && Read(stream, teleport) && Read(stream, fullyKnown) &&
           Read(stream, spareByte) && ReadText(stream, displayName) && ReadText(stream, bgm) &&
           ReadText(stream, rpml) && ReadText(stream, areaTitle) && Read(stream, area) && Read(stream, floor) &&
           Read(stream, inner) && ReadText(stream, minimapSource) && Read(stream, minimapScale) &&
           Read(stream, areaOffsetX) && Read(stream, areaOffsetY);
}

CMapTable& GetMapTable()
{
    static CMapTable table;
    return table;
}

void LoadMapTable()
{
    // A second load (tests) starts over: the old records are gone with the table's contents.
    MapIndex().clear();
    MapInfoCache().clear();
    CMapTable& table = GetMapTable();
    ReadTableResource("mpml.tbl", table);
    // Entries are in ascending name order, so the first to claim a place keeps it.
    CMapIndex& index = MapIndex();
    // The index stores the addresses of the table's own records, so records must not be added or
    // removed while it is in use. Since emplace keeps an existing entry, "a.mpml" and "b.mpml"
    // both at 1, 0, 0 leave "a.mpml" there.
    for (CMapRecord& record : table.Records())
        index[record.area][record.floor].emplace(record.inner, &record);
    table.Close();
}

void UnloadMapTable()
{
    // The pointers go before the records, so neither map is left holding addresses of cleared
    // records.
    MapIndex().clear();
    MapInfoCache().clear();
    GetMapTable().Clear();
}

CMapRecord* FindMapRecord(const std::string& name) { return GetMapTable().Find(name); }

CMapRecord* LookupMapInfo(const std::string& name)
{
    std::map<std::string, CMapRecord*>& cache = MapInfoCache();
    auto it = cache.find(name);
    // The iterator is tested, not the pointer, because a cached null is a valid answer and must
    // not cause another load.
    if (it != cache.end())
        return it->second;
    CMapRecord* record = nullptr;
    {
        // The outline lives only for this block; the record pointer is used and cached after it is
        // gone. An exception here skips the emplace, so the next call tries again.
        CMapOutline outline(name);
        record = outline.GetRecord();
    }
    cache.emplace(name, record);
    return record;
}

const CMapIndex& GetMapIndex() { return MapIndex(); }

const CMapFloorIndex* FindMapArea(std::uint8_t area)
{
    const CMapIndex& index = MapIndex();
    auto it = index.find(area);
    return it != index.end() ? &it->second : nullptr;
}

const CMapInnerIndex* FindMapFloor(std::uint8_t area, std::uint8_t floor)
{
    const CMapFloorIndex* floors = FindMapArea(area);
    if (floors == nullptr)
        return nullptr;
    auto it = floors->find(floor);
    return it != floors->end() ? &it->second : nullptr;
}

CMapRecord* FindMapByCoordinates(std::uint8_t area, std::uint8_t floor, std::uint8_t inner)
{
    const CMapInnerIndex* inners = FindMapFloor(area, floor);
    if (inners == nullptr)
        return nullptr;
    auto it = inners->find(inner);
    return it != inners->end() ? it->second : nullptr;
}

// A level other than 255 is returned as it stands. Each check below that fails gives 255 back, so
// callers must be ready for it as a result.
std::uint8_t ResolveExdLevel(const CMapRecord& record)
{
    if (record.exdLevel != kPlayerExdLevel)
        return record.exdLevel;
    const bren::ref_object<CPlayerList>& players = CGameState::GetInstance().currentPlayers;
    if (players.empty() || players->Count() == 0)
        return kPlayerExdLevel;
    bren::ref_object<CPlayer> player = players->GetAt(0);
    if (player.empty() || player->GetGameMode() != 2) // "free"
        return kPlayerExdLevel;
    const bren::CTypedValue& value = player->GetVariable("rgExdLv", CPlayer::kActiveHero);
    if (value.GetType() != bren::TYPE_INT)
        return kPlayerExdLevel;
    // Only the low byte is kept: 12 stays 12, 300 becomes 44, and -1 becomes 255, the same as
    // kPlayerExdLevel.
    return static_cast<std::uint8_t>(*static_cast<const std::int32_t*>(value.GetData()));
}

} // namespace thv
