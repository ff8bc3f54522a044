#pragma once
// The least bodies of what model descriptions and visuals by name use but later issues build:
// each is marked with the issue that replaces it.
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "game/world/visual/visual.h"
#include "game/world/visual/vmod.h"

namespace thv {

// Stand-in: the player's focus hero and `CPlayer::BuildHeroVisual` (issue 64) replace these. The
// focus hero is the player's active hero; the visual is the hero record's visual with its
// default equipment. A hero the player does not hold throws CNullPointerException ("null").
// Tests swap the functions for doubles.
std::function<std::int32_t()>& FocusHeroSource();
std::function<VisualRef(std::int32_t heroId, const VmodRef& vmod)>& HeroVisualMaker();

} // namespace thv
