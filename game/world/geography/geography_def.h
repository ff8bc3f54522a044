#pragma once
// One geography piece of a map as its definition gives it: the map reader fills one from each
// "geography" element (with its "chip" layout), map entities and breakables fill one for pieces
// of their own. A plain record, copied by value.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3dx/d3dx_math.h"

namespace thv {

enum GeographyCollisionType : std::uint8_t { GEO_FIXED = 0, GEO_STATIC = 1, GEO_DYNAMIC = 2 };

struct CGeographyDef {
    std::int32_t id = -1;
    std::int32_t parent = -1;
    std::uint32_t type = 0;
    D3DXVECTOR3 pos{0, 0, 0};
    D3DXVECTOR3 dir{0, 0, 1};
    D3DXVECTOR3 scale{1, 1, 1};
    std::string src;
    std::string texturesrc = "replace:GEOGRAPHY";
    // The char, camera, effect and ray models of an entity's collision; empty for map pieces.
    std::string layerModels[4];
    bool visual = false;
    bool collision = false;
    float cellX = 2.5f;
    float cellZ = 2.5f;
    std::uint8_t collisionType = GEO_FIXED;
    // Set for records built from an entity's collision: the layers are named, no fallback.
    bool explicitLayers = false;
    std::string chipPrefix;
    std::uint32_t chipWidth = 0;
    std::uint32_t chipHeight = 0;
    std::vector<std::uint16_t> chipCells;
};

} // namespace thv
