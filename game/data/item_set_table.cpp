/*
 * Draws items from lists loaded from "trs.tbl", one at a time for the map or in bulk for a shop.
 * Loading copies each valid row into the list of its set, and both draws read those shared lists.
 * A draw filters one list, then fills a weight table and a candidate vector in step, so the index
 * picked from the first names the item in the second. Before the table is loaded there are no
 * lists, and both draws report that nothing qualifies.
 */
#include "game/data/item_set_table.h"

#include <string>

#include "framework/core/log.h"
#include "framework/core/random.h"
#include "framework/scene/weight_table.h"
#include "game/resource/media.h"
#include "game/data/record_fields.h"
#include "game/player/player.h"
#include "game/item/item_list.h"
#include "platform/win32/clock.h"

namespace thv {

namespace {

std::vector<CItemSetEntry>* SetList(std::int32_t set)
{
    auto& sets = GetItemSets();
    if (set < 0 || static_cast<std::size_t>(set) >= sets.size())
        return nullptr;
    return &sets[static_cast<std::size_t>(set)];
}

// Asking for the exdungeon shuts out items 1 to 9 and 999, while not asking shuts out entries
// flagged for it. An entry must carry all the requested colour bits: a request of 0x06 (red and
// blue) refuses flags 0x02 but takes 0x0E. With no colour bit requested, the colours do not
// matter.
bool PassesMapRules(const CItemSetEntry& entry, std::uint8_t requested, std::uint8_t level)
{
    if (requested & kItemSetExdungeon) {
        if (entry.item == 999 || (entry.item >= 1 && entry.item <= 9))
            return false;
    } else if (entry.flags & kItemSetExdungeon) {
        return false;
    }
    const std::uint8_t colours = requested & (kItemSetYellow | kItemSetBlue | kItemSetRed | kItemSetCheap);
    if ((entry.flags & colours) != colours)
        return false;
    return entry.levelMin <= level && level <= entry.levelMax;
}

} // namespace

bool CItemSetEntry::Parse(bren::CStream& stream)
{
    // One file byte per bit, in this order; 0x10 has no byte. Bytes 1,0,0,0,1,0,0 give flags 0x21.
    static const std::uint8_t bits[7] = {0x01, 0x02, 0x04, 0x08, 0x20, 0x40, 0x80};
    if (!(fields::Read(stream, item) && fields::Read(stream, levelMin) && fields::Read(stream, levelMax)))
        return false;
    flags = 0;
    for (std::uint8_t bit : bits) {
        std::uint8_t b = 0;
        if (!fields::Read(stream, b))
            return false;
        if (b != 0)
            flags |= bit;
    }
    return fields::Read(stream, weight) && condition.ReadFrom(stream);
}

bool CItemSetEntry::IsAvailable(CPlayer* player) { return condition.IsEmpty() || player->RunScript(condition); }

std::vector<std::vector<CItemSetEntry>>& GetItemSets()
{
    static std::vector<std::vector<CItemSetEntry>> sets;
    return sets;
}

void LoadItemSetTable()
{
    auto& sets = GetItemSets();
    sets.clear(); // loaded once in the game; a second load (tests) starts over
    CItemSetTable table;
    sets.resize(kItemSetCount);
    ReadTableResource("trs.tbl", table);
    // The walk stops at a record that does not parse.
    for (std::int32_t i = 0; i < table.Count() && table.IsLoaded(i); ++i) {
        const CItemSetEntry& row = table.Records()[static_cast<std::size_t>(i)];
        if (row.set >= kItemSetCount) {
            bren::WriteLog("Bad Item Set:" + std::to_string(row.set), "");
            continue;
        }
        // The row is copied because the table is local and ends with this function.
        sets[row.set].push_back(row);
    }
}

std::uint32_t PickMapItem(CPlayer* player, std::int32_t set, std::uint8_t requested, std::uint8_t level)
{
    std::vector<CItemSetEntry>* list = SetList(set);
    if (list == nullptr)
        return 0;
    bren::CWeightTable weights;
    std::vector<std::uint32_t> candidates;
    for (CItemSetEntry& entry : *list) {
        if (!PassesMapRules(entry, requested, level))
            continue;
        // The condition script runs only for entries that passed the cheaper rules. An entry the
        // weight table refuses must not become a candidate, or the two would fall out of step.
        if (!entry.IsAvailable(player) || !weights.Add(entry.weight))
            continue;
        candidates.push_back(entry.item);
    }
    if (candidates.empty())
        return 0;
    const int index = weights.Pick(bren::GetRandom().Next());
    return candidates[static_cast<std::size_t>(index)];
}

bool FillShopFromItemSet(CPlayer* player, CItemList& stock, std::int32_t set, std::uint8_t modeMask,
                         std::int32_t count, std::uint8_t levelLow, std::uint8_t levelHigh, float rateLow,
                         float rateHigh)
{
    static bren::CMersenneTwister generator(4357);
    // The generator is shared between calls, but reseeding makes each stock depend only on the
    // clock and the arguments.
    generator.Seed(timeGetTime());
    std::vector<CItemSetEntry>* list = SetList(set);
    if (list == nullptr)
        return false;
    bren::CWeightTable weights;
    std::vector<std::uint32_t> candidates;
    for (CItemSetEntry& entry : *list) {
        // One shared bit with modeMask is enough here, unlike the map's colours. Only levelMin is
        // compared: for 5..10, an entry of levels 3 to 20 is left out and one of 10 to 99 is
        // taken.
        if ((entry.flags & modeMask) == 0 || entry.levelMin < levelLow || entry.levelMin > levelHigh)
            continue;
        if (!entry.IsAvailable(player))
            continue;
        // Equal weights make the draw uniform; the file's weight is ignored, so an entry of weight
        // 0 can still be sold.
        weights.Add(1);
        candidates.push_back(entry.item);
    }
    if (candidates.empty())
        return false;
    // Candidates are not used up, so an item can come up more than once. An item that cannot be
    // created is not drawn again, so the stock may grow by fewer than count.
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint32_t u1 = generator.Next();
        const std::uint32_t u2 = generator.Next();
        const std::uint32_t item = candidates[static_cast<std::size_t>(weights.Pick(u2))];
        bren::ref_object<CItem> created;
        CreateItemWithRate(created, item, bren::CMersenneTwister::ScaleToRange(u1, rateLow, rateHigh));
        // An id whose table holds no record makes no item; the shop never shows an empty slot.
        if (!created.empty())
            stock.Append(created);
    }
    return true;
}

} // namespace thv
