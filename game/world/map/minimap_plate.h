#pragma once
// Markers that scripts put on the radar (map.addplate, map.deleteplate): an icon of the minimap
// icon table at a world position. The scene keeps them by id.
#include <cstdint>
#include <string>

#include "framework/core/ref_object.h"
#include "platform/d3dx/d3dx_math.h"

namespace thv {

class CMinimapPlate {
public:
    // The icon of the name (icon 0 for a name outside the table); ids are never reused in a run.
    CMinimapPlate(const std::string& name, const D3DXVECTOR3& position);
    virtual ~CMinimapPlate() = default;

    virtual std::int32_t GetId() const { return id_; }
    virtual std::uint8_t GetIcon() const { return icon_; }
    virtual D3DXVECTOR3 GetPosition() const { return position_; }

private:
    std::int32_t id_;
    std::uint8_t icon_;
    D3DXVECTOR3 position_;
};

using MinimapPlateRef = bren::ref_object<CMinimapPlate>;

} // namespace thv
