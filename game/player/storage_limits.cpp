/*
 * Counts what sits on item shelves and compares each count with DepotShelfLimit, and picks out
 * heroes whose container 0x40, the depot, holds something. CheckStorageLimits stops at the first
 * shelf over its limit, combos first, then the hero's depot. Nothing here changes the player.
 */
#include "game/player/storage_limits.h"

#include <algorithm>

#include "game/item/item.h"
#include "game/item/item_list.h"
#include "game/player/hero.h"
#include "game/player/player.h"

namespace thv {

namespace {

// Entries on a container's shelf of the kind and type (0 without such a shelf).
std::int32_t ShelfCount(CItemListBase& container, std::uint8_t kind, std::uint8_t type)
{
    const CItemList* shelf = container.Shelf(kind, type);
    return shelf ? shelf->GetCount() : 0;
}

// The limit is inclusive: a count equal to it passes, one more fails.
bool WithinLimit(CItemListBase& container, std::uint8_t kind, std::uint8_t type)
{
    return ShelfCount(container, kind, type) <= DepotShelfLimit(kind, type);
}

} // namespace

bool CheckStorageLimits(CPlayer& player, std::int32_t heroId, bool combosOnly)
{
    const bool combosFit = WithinLimit(*player.GetItemStore("rgcmb", false), ITEM_RGCOMBO, 0xFF);
    // With combosOnly the hero id is never looked at, so an unknown hero does not matter then.
    if (combosOnly || !combosFit)
        return combosFit;

    const bren::ref_object<CHero> hero = heroId == kCurrentHeroId ? player.GetActiveHeroRef() : player.FindHero(heroId);
    if (hero.empty())
        return false;
    CItemListBase& depot = hero->GetContainer(0x40);
    for (const std::uint8_t kind : {ITEM_NORMAL, ITEM_TUNE, ITEM_SKILL, ITEM_MAGIC, ITEM_MOBCORE})
        if (!WithinLimit(depot, kind, 0xFF))
            return false;
    // Equipment is judged shelf by shelf, with no total across types; a type missing from this
    // list goes unchecked.
    for (const std::uint8_t type : {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 20, 21, 22, 30, 31, 32, 40, 41, 42})
        if (!WithinLimit(depot, ITEM_EQUIP, type))
            return false;
    return true;
}

std::vector<bren::ref_object<CHero>> CollectDepotHeroes(CPlayer& player, const std::vector<std::int32_t>& excluded)
{
    std::vector<bren::ref_object<CHero>> kept;
    for (const auto& [id, hero] : player.GetHeroTable()) {
        if (hero.empty() || std::find(excluded.begin(), excluded.end(), id) != excluded.end())
            continue;
        if (!hero->GetContainer(0x40).IsEmpty())
            kept.push_back(hero);
    }
    return kept;
}

} // namespace thv
