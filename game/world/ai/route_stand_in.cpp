/*
 * Ignores the scene and the start, so the one-point route it returns is never empty.
 */
#include "game/world/ai/route_stand_in.h"

namespace thv {

RouteList FindRouteBetween(CScene&, const D3DXVECTOR3&, std::int32_t, const D3DXVECTOR3& to, std::int32_t toLevel)
{
    RouteList route;
    route.push_back(MapPointRef(new CMapPoint(0, toLevel, to)));
    return route;
}

} // namespace thv
