#pragma once
// The script library "map": event and story scripts build and steer the running map through it.
#include <cstdint>
#include <string>

#include "platform/d3dx/d3dx_math.h"

namespace bren {
class CLuaState;
}

namespace thv {

class CScene;
class CWorldObject;

// Hits the map makes (traps, damage floors) carry this owner side.
inline constexpr std::int32_t kMapHitOwner = -2;
inline constexpr std::int32_t kUnknownGroup = -1;

// "normal" (0), "battle" (1), "unknown".
const char* MapTypeName(std::uint8_t type);
// "player" and "partner" 1, "npc" 2, "enemy" -2, anything else kUnknownGroup.
std::int32_t GroupIdFromName(const std::string& name);
// The frame rate of the task that runs the scene; nothing outside a task.
void SetSceneFps(CScene& scene, std::int32_t rate);
// The size of a damage floor without one given: the entity's sphere as a cube.
D3DXVECTOR3 EntityExtent(CWorldObject& entity);

bool OpenMapLibrary(bren::CLuaState& state);

} // namespace thv
