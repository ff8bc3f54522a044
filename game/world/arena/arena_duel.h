#pragma once
// The fighters of a duel on an ordinary map (the map library's setupduel): the first group of
// an arena definition's entry, each member built as an arena fighter of side 1 around (0, 0, 10).
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "game/data/enemy_spawn.h"

namespace thv {

class CCharacter;

// The definition is an "arml:" handle or a file name (".arml" added when missing). A definition
// that does not load, an entry out of range or an empty one makes none; members that are no
// mob core are left out (logged by the builder).
std::vector<bren::ref_object<CCharacter>> BuildArenaDuel(const std::string& definition, std::int32_t entry,
                                                         const CSpawnSpec& options);

} // namespace thv
