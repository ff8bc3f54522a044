/*
 * Turns a piece definition into the model of one layer: a grid merged from chip tiles, a model
 * named for that layer, or a file found from the source name. BuildGeographyModel picks the way,
 * and the loaders under it end in one cache, so pieces naming the same file share one model. A
 * shared model must not be changed by whoever gets it; the chip grid moves copies for that reason.
 * Merged grids are not cached, so asking again builds another.
 */
#include "game/world/geography/geography_model.h"

#include <algorithm>
#include <map>
#include <vector>

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/core/text.h"
#include "game/resource/media.h"

namespace thv {

namespace {

using ModelRef = bren::ref_object<bren::CModel>;
using ModelCache = std::map<std::int32_t, std::map<std::string, ModelRef>>;

constexpr std::uint32_t kChipKinds = 37;
constexpr float kChipSize = 4.0f;

// Chip tiles have a bucket of their own because they are stored under the layer asked for, which
// may not be the layer of the file that was read.
ModelCache& Cache()
{
    static ModelCache cache;
    return cache;
}

bool IsGroundOnlyChip(std::uint32_t kind) { return kind >= 21 && kind <= 24; }

// A model counts for placing and collision with a mesh of at least two triangles.
bool HasSurface(const ModelRef& model)
{
    return model && model->mesh && model->subsets && model->subsets->GetFaceCount() >= 2;
}

ModelRef ReadModel(bren::CStream& stream, D3DPOOL pool)
{
    ModelRef model(new bren::CModel());
    model->CreateFromStream(stream, std::string(), true, pool);
    return model;
}

ModelRef BuildChipGrid(const CGeographyDef& def, std::uint8_t layer)
{
    const std::string base = def.chipPrefix + "_";
    std::map<std::uint16_t, ModelRef> tiles;
    std::vector<ModelRef> placed;
    bool reported = false;
    // Row by row over the cells there are; a grid larger than its cells stops at their end.
    const std::size_t count = std::min(def.chipCells.size(), std::size_t(def.chipWidth) * def.chipHeight);
    for (std::size_t at = 0; at < count; ++at) {
        // A width of 0 makes the count 0, so this division is not reached.
        const std::uint32_t r = std::uint32_t(at / def.chipWidth), c = std::uint32_t(at % def.chipWidth);
        const std::uint16_t v = def.chipCells[at];
        // The low byte is the kind, the high byte the variant: with prefix "hill", cell 0x0305 is
        // kind 5, variant 3, file "hill_b0_03.msh".
        const std::uint32_t kind = v & 0xffu, variant = v >> 8;
        if (kind == 0 || (layer != GEO_LAYER_VISUAL && IsGroundOnlyChip(kind)))
            continue;
        if (kind >= kChipKinds) {
            if (!reported)
                bren::WriteLog(bren::FormatString("Unknown chip kind:%u in %s", kind, def.chipPrefix.c_str()));
            reported = true;
            continue;
        }
        auto found = tiles.find(v);
        if (found == tiles.end()) {
            const std::string name = base + bren::FormatString("%s_%02u.msh", ChipName(kind), variant);
            found = tiles.emplace(v, LoadGeographyModel(name, layer, true)).first;
        }
        if (!HasSurface(found->second))
            continue;
        ModelRef copy(new bren::CModel(*found->second));
        // Columns run along +x and rows along -z: cell 7 of a grid 5 wide is row 1, column 2, and
        // lands at (8, 0, -4).
        copy->Translate(D3DXVECTOR3(kChipSize * float(c), 0, -kChipSize * float(r)));
        placed.push_back(copy);
    }
    if (placed.empty())
        return ModelRef();
    // Merge takes bare pointers; placed keeps the copies alive until it is done.
    std::vector<bren::CModel*> models;
    for (const ModelRef& m : placed)
        models.push_back(m.get());
    ModelRef merged(new bren::CModel());
    bren::CModel::Merge(*merged, def.chipPrefix, models, 0, D3DPOOL(GEO_MODE_COLLISION));
    return merged;
}

} // namespace

const char* ChipName(std::uint32_t kind)
{
    static const char* const names[kChipKinds] = {
        "empty", "a0",  "a1",  "a2",  "a3",  "b0",  "b1",  "b2",  "b3",  "c0",  "c1",  "c2",  "c3",
        "d0",    "d0",  "d0",  "d0",  "f0",  "f1",  "f2",  "f3",  "g0",  "g0",  "g0",  "g0",  "up0",
        "up1",   "up2", "up3", "dn0", "dn1", "dn2", "dn3", "rd0", "rd1", "rd2", "rd3"};
    return kind < kChipKinds ? names[kind] : "";
}

ModelRef BuildGeographyModel(const CGeographyDef& def, std::uint8_t layer)
{
    if (!def.chipCells.empty())
        return BuildChipGrid(def, layer);
    if (def.explicitLayers) {
        // The bound also turns away GEO_LAYER_VISUAL (255), which would index far past the four
        // names.
        if (layer > 3 || def.layerModels[layer].empty())
            return ModelRef();
        return LoadCachedGeographyModel(GEO_MODE_COLLISION, def.layerModels[layer], bren::StreamRef());
    }
    return LoadGeographyModel(def.src + ".msh", layer, false);
}

ModelRef LoadGeographyModel(const std::string& name, std::uint8_t layer, bool fromChip)
{
    if (layer == GEO_LAYER_VISUAL)
        return LoadCachedGeographyModel(GEO_MODE_VISUAL, name, bren::StreamRef());
    // Built as a string: a long source name must not overflow a fixed buffer.
    const std::string layered = std::string(1, char('0' + layer)) + "_" + name;
    if (fromChip)
        return LoadChipModel(layered);
    // The file is opened before the cache is asked, so that a missing layer gives an empty
    // reference instead of a load by name.
    bren::StreamRef stream = OpenResource(layered);
    if (!stream)
        return ModelRef();
    return LoadCachedGeographyModel(GEO_MODE_COLLISION, layered, stream);
}

ModelRef LoadCachedGeographyModel(std::int32_t mode, const std::string& name, const bren::StreamRef& stream)
{
    // The mode is both the cache bucket and the Direct3D pool of the load, so GEO_MODE_CHIP, which
    // is no pool, must not be passed here.
    std::map<std::string, ModelRef>& bucket = Cache()[mode];
    auto found = bucket.find(name);
    if (found != bucket.end())
        return found->second;
    ModelRef model;
    if (stream) {
        model = ReadModel(*stream, D3DPOOL(mode));
    } else {
        model = ModelRef(new bren::CModel());
        model->Create(name, std::string(), true, D3DPOOL(mode));
    }
    // Stored only once loaded: a load that throws leaves no entry, and the next call tries again.
    bucket[name] = model;
    return model;
}

ModelRef LoadChipModel(const std::string& name)
{
    std::map<std::string, ModelRef>& bucket = Cache()[GEO_MODE_CHIP];
    auto found = bucket.find(name);
    if (found != bucket.end())
        return found->second;
    std::string tried = name;
    bren::StreamRef stream;
    // Walks the leading digit down: "2_x.msh", then "1_x.msh", then "0_x.msh", ending at the first
    // that opens.
    while (!tried.empty() && tried[0] >= '0') {
        stream = OpenResource(tried);
        if (stream || tried[0] == '0')
            break;
        --tried[0];
    }
    // A tile in no layer: the empty-reference failure.
    if (!stream)
        throw bren::Common::CNullPointerException("null");
    ModelRef model = ReadModel(*stream, D3DPOOL(GEO_MODE_COLLISION));
    // Kept under the name asked for, not the one found, so the walk is not repeated.
    bucket[name] = model;
    return model;
}

void ClearGeographyModelCache() { Cache().clear(); }

std::size_t CountCachedGeographyModels()
{
    std::size_t count = 0;
    for (const auto& [mode, bucket] : Cache())
        count += bucket.size();
    return count;
}

} // namespace thv
