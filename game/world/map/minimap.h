#pragma once
// The minimap of a map: the cells its explored-map record marks, drawn as the full map of a
// floor (the pause menu's area map) or as the radar around the player (the head-up display),
// and the player's movement turned into explored cells. Three kinds by the map's minimap
// source: none, one image of the whole map, or tiles made from the map's chip grid.
#include <climits>
#include <cfloat>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/gfx/sprite.h"
#include "game/world/map/maptrod.h"
#include "platform/d3dx/d3dx_math.h"

namespace thv {

class CPlayerBase;
class CCharacter;
class CScene;
struct CMapRecord;

// A point in virtual-screen pixels.
struct CMinimapPoint {
    float x = 0.0f;
    float y = 0.0f;
};

class CMinimap {
public:
    virtual ~CMinimap() = default;
    // The pixel offset of a world position from the map's drawing origin.
    virtual CMinimapPoint ToMapPixel(const D3DXVECTOR3& position);
    // Marks the cells around the player's foot position.
    virtual void Explore(const D3DXVECTOR3& /*position*/) {}
    // The full map with its top-left cell at (x, y).
    virtual void DrawMap(float /*x*/, float /*y*/, CPlayerBase& /*player*/) {}
    // The radar centred at (x, y): the visited cells around the player and the markers.
    virtual void DrawRadar(std::int32_t /*x*/, std::int32_t /*y*/, std::int32_t /*width*/, std::int32_t /*height*/,
                           float /*zoom*/, std::int32_t /*alpha*/, CPlayerBase& /*player*/, CScene& /*scene*/)
    {
    }
};

using MinimapRef = bren::ref_object<CMinimap>;

// A map without a minimap source: nothing to draw or explore.
class CEmptyMinimap : public CMinimap {};

class CExploredMinimap : public CMinimap {
public:
    struct Cell {
        std::int32_t i;
        std::int32_t j;
        std::uint8_t value;
    };

    explicit CExploredMinimap(const MaptrodRef& record);

    CMinimapPoint ToMapPixel(const D3DXVECTOR3& position) override;
    void Explore(const D3DXVECTOR3& position) override;
    void DrawMap(float x, float y, CPlayerBase& player) override;
    void DrawRadar(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, float zoom,
                   std::int32_t alpha, CPlayerBase& player, CScene& scene) override;

    // The position in the minimap's plane, whose x and z index the cells.
    virtual D3DXVECTOR3 ToMapPlane(const D3DXVECTOR3& position) const = 0;
    // Where cell (0, 0) starts relative to the drawing point, for cells of that many pixels.
    virtual CMinimapPoint MapOrigin(float cellPixels) const = 0;
    // Cell (i, j) as a size x size square at (x, y), or centred, transformed and moved by (x, y)
    // when a transform is given; the first with the alpha on white, the second in the sprite's
    // current colour.
    virtual void DrawCellBlended(float x, float y, float size, std::int32_t i, std::int32_t j, std::int32_t alpha,
                                 const D3DXMATRIX* transform) = 0;
    virtual void DrawCell(float x, float y, float size, std::int32_t i, std::int32_t j,
                          const D3DXMATRIX* transform) = 0;

    const MaptrodRef& GetRecord() const { return record_; }
    bren::CSprite2D& GetSprite() { return sprite_; }
    const std::vector<Cell>& GetCellList() const { return cells_; }

protected:
    // Draws the sprite over the rectangle of texture coordinates (left, top, right, bottom).
    void DrawSquare(float x, float y, float size, const float (&uv)[4], const D3DXMATRIX* transform);

    MaptrodRef record_;
    bren::CSprite2D sprite_;
    std::vector<Cell> cells_;
    std::int32_t lastX_ = INT_MIN;
    std::int32_t lastZ_ = INT_MIN;
    float lastZoom_ = -FLT_MAX;

private:
    void RebuildRadarCells(std::int32_t cx, std::int32_t cz, std::int32_t width, std::int32_t height, float m);
    // DrawRadar's steps; the cells' step sets the view's turn the later steps use.
    struct RadarView;
    void DrawRadarCells(RadarView& view, CCharacter& self, std::int32_t alpha);
    void DrawRadarFov(const RadarView& view, CCharacter& self);
    void DrawRadarMarkers(const RadarView& view, CCharacter& self, CScene& scene, float markerScale);
    void DrawRadarPlayer(const RadarView& view, CCharacter& self);
};

// One image of the whole map; cell (i, j) is its 16 x 16 piece at (16 i, 16 j).
class CBitmapMinimap : public CExploredMinimap {
public:
    explicit CBitmapMinimap(const MaptrodRef& record);

    D3DXVECTOR3 ToMapPlane(const D3DXVECTOR3& position) const override;
    CMinimapPoint MapOrigin(float cellPixels) const override;
    void DrawCellBlended(float x, float y, float size, std::int32_t i, std::int32_t j, std::int32_t alpha,
                         const D3DXMATRIX* transform) override;
    void DrawCell(float x, float y, float size, std::int32_t i, std::int32_t j, const D3DXMATRIX* transform) override;

private:
    // The image piece of the cell; false when the texture has no size.
    bool CellRect(std::int32_t i, std::int32_t j, float (&uv)[4]) const;
};

// The area map of one floor: every map's minimap at the map's offset within the area.
class CAreaMinimap : public CMinimap {
public:
    struct Entry {
        const CMapRecord* record;
        MinimapRef minimap;
    };

    explicit CAreaMinimap(const std::string& title) : title_(title) {}

    void AddMap(const MaptrodRef& record);
    void DrawMap(float x, float y, CPlayerBase& player) override;
    // Where to draw the area map so that the world position of the map lands at (a, b); (0, 0)
    // for a map the area map does not hold.
    void GetOrigin(std::int32_t a, std::int32_t b, const CMapRecord* record, const D3DXVECTOR3& position,
                   std::int32_t& outX, std::int32_t& outY);

    const std::string& GetTitle() const { return title_; }
    const std::vector<Entry>& GetEntries() const { return entries_; }

private:
    std::string title_;
    std::vector<Entry> entries_;
};

// The minimap of the map whose record it is.
MinimapRef CreateMinimap(const MaptrodRef& record);

// The 17 minimap icons, "player" (0) to "weapon" (16); loaded by the first explored minimap.
inline constexpr std::int32_t kMinimapIconCount = 17;
const char* MinimapIconName(std::int32_t index);
// The icon of the index; the index is clamped to the table.
bren::CSprite2D& GetMinimapIcon(std::int32_t index);
// The icon index of a name; 0 for any name outside the table.
std::uint8_t MinimapIconIndex(const std::string& name);
// Releases the icons and empties the tile-atlas cache (shut-down).
void ReleaseMinimapResources();

} // namespace thv
