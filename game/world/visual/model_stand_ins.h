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

// Stand-in: the equipment list reader of the item list files (issue 62) replaces this. It reads
// the first `item` of an item list (a name ending ".itml", or the list's text itself): "equip"
// items put their `baseid` under the slot of its region record; ids without a record are ignored.
class CItmlEquipReader {
public:
    // False when the list does not parse; a missing file throws "NotFound:<name>", a missing
    // `category` or `baseid` "NotFound:%s(%d)".
    bool Load(const std::string& source, std::map<std::uint8_t, std::uint32_t>& equip);
};

// Stand-in: the player's focus hero and `CPlayer::BuildHeroVisual` (issue 64) replace these. The
// focus hero is the player's active hero; the visual is the hero record's visual with its
// default equipment. A hero the player does not hold throws CNullPointerException ("null").
// Tests swap the functions for doubles.
std::function<std::int32_t()>& FocusHeroSource();
std::function<VisualRef(std::int32_t heroId, const VmodRef& vmod)>& HeroVisualMaker();

} // namespace thv
