#pragma once
// Stand-in: the scene's route search (issue 53) replaces this. Until it lands every place counts
// as reachable: the route is the destination alone, as one route point at the target position.
#include <cstdint>
#include <deque>

#include "game/world/map/map_points.h"
#include "platform/d3dx/d3dx_math.h"

namespace thv {

class CScene;

using RouteList = std::deque<MapPointRef>;

// The route points from one place (on its level) to another; empty when there is no route.
RouteList FindRouteBetween(CScene& scene, const D3DXVECTOR3& from, std::int32_t fromLevel, const D3DXVECTOR3& to,
                           std::int32_t toLevel);

} // namespace thv
