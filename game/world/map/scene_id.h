#pragma once
// The process-unique numbers of scenes: one generator over 1..4294967295 reserved for scenes,
// and the holder a scene keeps, which gives its number back when the scene dies.
#include <cstdint>

#include "framework/core/ref_object.h"
#include "framework/core/uniqueid.h"
#include "game/world/characters/uniqueid.h"

namespace thv {

// The id kind of scenes.
inline constexpr std::uint8_t kSceneIdKind = 2;

bren::uniqueid_generator& GetSceneIdGenerator();
// Id 0 draws a fresh number (scenes always do); another id is reserved and held.
bren::ref_object<uniqueid> CreateSceneId(std::uint32_t id);

} // namespace thv
