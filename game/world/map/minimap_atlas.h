#pragma once
// Chip-tiled minimaps: one small tile image per chip cell of the map's chip grid, packed into
// shared 256 x 256 atlas textures kept in a process-wide cache, so that maps with the same
// minimap source share one atlas and load each tile once.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/gfx/image_plane.h"
#include "framework/gfx/texture_cache.h"
#include "game/world/map/minimap.h"

namespace thv {

// Texture co-ordinates of a tile's edges.
struct CTileRect {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};

class CMinimapAtlas {
public:
    CMinimapAtlas(const std::string& key, std::int32_t textureWidth, std::int32_t textureHeight, D3DFORMAT format,
                  std::int32_t tileWidth, std::int32_t tileHeight, std::int32_t marginX, std::int32_t marginY);

    // The registered rectangle of the tile, null when the atlas has none of that name.
    const CTileRect* Find(const std::string& name) const;
    // The slot's rectangle as laid out (not inset).
    CTileRect TileRect(std::int32_t slot) const;
    // Stores the rectangle moved inward by half a texel of a 256-texel texture on every side;
    // the stored rectangle keeps its address while the atlas lives.
    const CTileRect* Register(const std::string& name, const CTileRect& rect);
    // Writes the palette image into the slot of the locked level in the atlas's format; false
    // (nothing written) for a format it cannot write or a slot or image outside the texture.
    bool Blit(std::int32_t slot, const bren::CImagePlanes& image, const D3DLOCKED_RECT& locked) const;

    const bren::CTextureHandle& GetTexture() const { return texture_; }
    D3DFORMAT GetFormat() const { return format_; }
    std::int32_t GetSlotCount() const { return columns_ * rows_; }
    std::int32_t GetUsedTiles() const { return usedTiles_; }
    void SetUsedTiles(std::int32_t count) { usedTiles_ = count; }
    std::size_t CountTiles() const { return tiles_.size(); }
    // Whether the atlas has said once that it is full or met an unknown tile kind.
    bool& FullReported() { return fullReported_; }
    bool& KindReported() { return kindReported_; }

private:
    std::map<std::string, CTileRect> tiles_;
    std::int32_t textureWidth_;
    std::int32_t textureHeight_;
    D3DFORMAT format_;
    bren::CTextureHandle texture_;
    std::int32_t usedTiles_ = 0;
    std::int32_t columns_;
    std::int32_t rows_;
    std::int32_t strideX_;
    std::int32_t strideY_;
    std::int32_t marginX_;
    std::int32_t marginY_;
    bool fullReported_ = false;
    bool kindReported_ = false;
};

using MinimapAtlasRef = bren::ref_object<CMinimapAtlas>;

// The cached atlas of the key, made when missing; making one while more than 5 are cached
// first drops those no minimap holds.
MinimapAtlasRef GetMinimapAtlas(const std::string& key);
// The cache (tests and shut-down).
std::map<std::string, MinimapAtlasRef>& MinimapAtlasCache();

// The tile-kind name of a chip cell's low byte; null for kinds above 36.
const char* MinimapTileKindName(std::uint32_t kind);

class CChipMinimap : public CExploredMinimap {
public:
    explicit CChipMinimap(const MaptrodRef& record);

    D3DXVECTOR3 ToMapPlane(const D3DXVECTOR3& position) const override;
    CMinimapPoint MapOrigin(float cellPixels) const override;
    void DrawCellBlended(float x, float y, float size, std::int32_t i, std::int32_t j, std::int32_t alpha,
                         const D3DXMATRIX* transform) override;
    void DrawCell(float x, float y, float size, std::int32_t i, std::int32_t j, const D3DXMATRIX* transform) override;

    const std::vector<const CTileRect*>& GetTiles() const { return tiles_; }
    const MinimapAtlasRef& GetAtlas() const { return atlas_; }

private:
    void BuildTiles(const std::vector<std::uint16_t>& chips, const std::string& source);
    const CTileRect* TileAt(std::int32_t i, std::int32_t j) const;

    std::vector<const CTileRect*> tiles_;
    MinimapAtlasRef atlas_;
};

} // namespace thv
