#pragma once
// The map table "mpml.tbl": one record per map definition file (".mpml"), read whole at
// start-up, with an index of the maps by their place in the world (area, floor, inner).
#include <bit>
#include <cstdint>
#include <map>
#include <string>

#include "game/data/record_table.h"

namespace thv {

struct CMapRecord {
    std::string name; // the ".mpml" file name (key)
    std::uint8_t mapType = 0; // the map's "type"; the scene counts the time spent on maps of type 1
    std::uint8_t exdLevel = 0; // extra-dungeon level; kPlayerExdLevel = the player's
    std::uint8_t teleport = 0; // the map's "tp": not 0 when teleporting is allowed
    std::uint8_t fullyKnown = 0; // not 0: the whole map counts as explored
    std::uint8_t spareByte = 0; // read and kept; nothing asks for it
    std::string displayName; // the map's "name"
    std::string bgm; // the map's "bgm"
    std::string rpml; // the map's "rpml"; compared between the current and the target map by "mapChange"
    std::string areaTitle; // the title of the area map
    std::uint8_t area = 0;
    std::uint8_t floor = 0;
    std::uint8_t inner = 0;
    std::string minimapSource; // empty, an image list with ".bmp", or a chip-tile prefix
    std::uint32_t minimapScale = 0; // float bits
    std::uint32_t areaOffsetX = 0; // the area-map offsets (float bits, units of 8 pixels)
    std::uint32_t areaOffsetY = 0;

    bool Parse(bren::CStream& stream);

    const std::string& GetAreaTitle() const { return areaTitle; }
    const std::string& GetMinimapSource() const { return minimapSource; }
    float GetMinimapScale() const { return std::bit_cast<float>(minimapScale); }
    float GetAreaOffsetX() const { return std::bit_cast<float>(areaOffsetX); }
    float GetAreaOffsetY() const { return std::bit_cast<float>(areaOffsetY); }
};

class CMapTable : public CRecordTable<CMapRecord, &CMapRecord::name> {};

// area -> floor -> inner -> record
using CMapInnerIndex = std::map<std::uint8_t, CMapRecord*>;
using CMapFloorIndex = std::map<std::uint8_t, CMapInnerIndex>;
using CMapIndex = std::map<std::uint8_t, CMapFloorIndex>;

constexpr std::uint8_t kPlayerExdLevel = 255;

CMapTable& GetMapTable();

// Reads "mpml.tbl" whole ("NotFound:" thrown when missing; "Failed Load:" logged when its keys
// are refused) and builds the coordinate index; of records with the same coordinates the one
// with the smallest name wins. The file is released afterwards.
void LoadMapTable();

CMapRecord* FindMapRecord(const std::string& name);
// The record the map loader keeps for the named definition; cached per name, null included.
// An empty name loads nothing and answers null; a definition that cannot be loaded raises the
// loader's exception and caches nothing.
CMapRecord* LookupMapInfo(const std::string& name);

const CMapIndex& GetMapIndex();
// Null for an area (floor, inner) the index does not hold (coordinates come from save files).
const CMapFloorIndex* FindMapArea(std::uint8_t area);
const CMapInnerIndex* FindMapFloor(std::uint8_t area, std::uint8_t floor);
CMapRecord* FindMapByCoordinates(std::uint8_t area, std::uint8_t floor, std::uint8_t inner);

// The record's extra-dungeon level; for kPlayerExdLevel the first player's "rgExdLv" when it
// plays in mode "free" and that variable holds an integer, else kPlayerExdLevel.
std::uint8_t ResolveExdLevel(const CMapRecord& record);

} // namespace thv
