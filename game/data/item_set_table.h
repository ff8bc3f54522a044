#pragma once
// The item sets "trs.tbl": eight lists of items with the levels and contexts (flag bits) in
// which each may appear, a weight for map items and a condition script. Read once at start-up
// into g_itemSets; map items are drawn by weight, shop stock uniformly with a random quality.
#include <array>
#include <cstdint>
#include <vector>

#include "framework/script/script_chunk.h"
#include "game/data/record_table.h"

namespace thv {

class CPlayer;
class CItemList;

// Flag bits ("cheap" ... "shop_free", as ShopFlagFromName).
enum : std::uint8_t {
    kItemSetCheap = 0x01,
    kItemSetRed = 0x02,
    kItemSetBlue = 0x04,
    kItemSetYellow = 0x08,
    kItemSetMobcore = 0x10, // never set from the file
    kItemSetExdungeon = 0x20,
    kItemSetShopScenario = 0x40,
    kItemSetShopFree = 0x80,
};
// Sets 0 "empty", 1 "normal", 2 "tune", 3 "weapon", 4 "ring", 5 "protector", 6 "skill", 7 "magic".
constexpr std::size_t kItemSetCount = 8;

struct CItemSetEntry {
    std::uint8_t set = 0; // key
    std::uint32_t item = 0;
    std::uint8_t levelMin = 0;
    std::uint8_t levelMax = 0;
    std::uint8_t flags = 0;
    std::uint16_t weight = 0; // 0 = never a map item
    bren::CScriptChunk condition;

    bool Parse(bren::CStream& stream);
    bool IsAvailable(CPlayer* player);
};

class CItemSetTable : public CRecordTable<CItemSetEntry, &CItemSetEntry::set> {};

// Index = set; each list in file order.
std::vector<std::vector<CItemSetEntry>>& GetItemSets();

// Reads "trs.tbl" whole ("NotFound:" thrown when missing, "Failed Load:" logged when refused);
// rows of a set of 8 or more are skipped and logged ("Bad Item Set:" + number).
void LoadItemSetTable();

// One item of the set for the map by weight, from the process-wide generator; 0 when none
// qualifies or the set is not 0..7.
std::uint32_t PickMapItem(CPlayer* player, std::int32_t set, std::uint8_t requested, std::uint8_t level);
// Adds to the stock count items drawn uniformly from the set's entries of the mode whose lowest level lies in
// levelLow..levelHigh, each with a quality rate in rateLow..rateHigh; the generator is reseeded
// from the millisecond clock on every call. False (nothing added) when none qualifies.
bool FillShopFromItemSet(CPlayer* player, CItemList& stock, std::int32_t set, std::uint8_t modeMask,
                         std::int32_t count, std::uint8_t levelLow, std::uint8_t levelHigh, float rateLow,
                         float rateHigh);

} // namespace thv
