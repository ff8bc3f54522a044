#pragma once
// The storage checks shared by the "player" library and the character select: whether the
// registered combos and a hero's depot keep within their shelves' limits, and which heroes have
// something stored.
#include <cstdint>
#include <vector>

#include "framework/core/ref_object.h"

namespace thv {

class CHero;
class CPlayer;

// The hero id that means the current hero.
constexpr std::int32_t kCurrentHeroId = -2147483647 - 1;

// True while the registered combos keep within their shelf and, unless `combosOnly`, every
// shelf of the hero's depot within its limit too. A hero the player lacks answers false. Nothing
// is changed.
bool CheckStorageLimits(CPlayer& player, std::int32_t heroId, bool combosOnly);

// The player's heroes in hero-table order without those whose id is excluded and those whose
// depot is empty.
std::vector<bren::ref_object<CHero>> CollectDepotHeroes(CPlayer& player, const std::vector<std::int32_t>& excluded);

} // namespace thv
