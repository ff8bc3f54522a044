/*
 * Gives each plate a number from one process-wide atomic counter and looks its icon up by name
 * once, when constructed.
 */
#include "game/world/map/minimap_plate.h"

#include <atomic>

#include "game/world/map/minimap.h"

namespace thv {

namespace {

std::int32_t NextPlateId()
{
    static std::atomic<std::int32_t> counter{0};
    return counter++;
}

} // namespace

CMinimapPlate::CMinimapPlate(const std::string& name, const D3DXVECTOR3& position)
    : id_(NextPlateId()), icon_(MinimapIconIndex(name)), position_(position)
{
}

} // namespace thv
