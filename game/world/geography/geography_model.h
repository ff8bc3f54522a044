#pragma once
// The models of geography pieces, found by naming rule: "<src>.msh" for the visual model,
// "<layer>_<src>.msh" for collision layer 0 to 3 (missing layers fall back to the one below),
// or chip grids merged from 4-unit tiles "<prefix>_<chip name>_<variant>.msh". Loaded models are
// shared through one process-wide cache keyed by load mode and name until it is cleared.
#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/io/stream.h"
#include "framework/scene/model.h"
#include "game/world/geography/geography_def.h"

namespace thv {

inline constexpr std::uint8_t GEO_LAYER_VISUAL = 255;

// Load modes: the model loader's memory pool, and the cache bucket.
inline constexpr std::int32_t GEO_MODE_VISUAL = 1;
inline constexpr std::int32_t GEO_MODE_COLLISION = 2;
inline constexpr std::int32_t GEO_MODE_CHIP = 0x7fffffff;

// The model of one layer (GEO_LAYER_VISUAL or 0 to 3); empty when there is none.
bren::ref_object<bren::CModel> BuildGeographyModel(const CGeographyDef& definition, std::uint8_t layer);
// Empty when a collision layer's file does not exist.
bren::ref_object<bren::CModel> LoadGeographyModel(const std::string& name, std::uint8_t layer, bool fromChip);
// A cached model is returned without reading the stream.
bren::ref_object<bren::CModel> LoadCachedGeographyModel(std::int32_t mode, const std::string& name,
                                                        const bren::StreamRef& stream);
// A chip tile of a collision layer ("<digit>_<tile>"), falling back to the layers below.
bren::ref_object<bren::CModel> LoadChipModel(const std::string& name);
void ClearGeographyModelCache();
// Models held by the cache over all modes (diagnostics, tests).
std::size_t CountCachedGeographyModels();

// "empty", "a0" ... "rd3": the tile name of chip kinds 0 to 36.
const char* ChipName(std::uint32_t kind);

} // namespace thv
