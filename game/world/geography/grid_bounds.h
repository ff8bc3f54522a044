#pragma once
// Whether a segment can be passed over without casting it through a collision grid.
#include <algorithm>
#include <cmath>

#include "framework/scene/collision.h"

namespace thv {

// Whether a line from a to b (in the grid's own space) stays off every cell the grid finds for a
// point on the ground plane, with room for the rounding of the pieces a long ray is cast in: a
// cast along it meets none of the grid's faces.
inline bool MissesGrid(const bren::CCollisionGrid& grid, const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    const auto misses = [](float from, float to, float low, float size, int count) {
        const float slack = 1.0f + 0.01f * (std::fabs(from) + std::fabs(to));
        return std::max(from, to) < low - 2.0f * size - slack ||
               std::min(from, to) > low + float(count + 1) * size + slack;
    };
    return misses(a.x, b.x, grid.boxMin.x, grid.cellSizeX, grid.nx) ||
           misses(a.z, b.z, grid.boxMin.z, grid.cellSizeZ, grid.nz);
}

} // namespace thv
