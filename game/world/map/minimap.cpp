/*
 * Turns world positions into explored cells and minimap pixels, and draws one map or a whole floor
 * as a full map. CreateMinimap picks the kind of minimap from the map's source. Explore sends
 * positions through the kind's ToMapPlane into the shared CMaptrod record; DrawMap takes the
 * marked cells from that record once and draws them through the kind's MapOrigin and DrawCell.
 * CAreaMinimap places several such minimaps by their area offsets. The icon sprites are shared by
 * all minimaps and last until ReleaseMinimapResources.
 */
#include "game/world/map/minimap.h"

#include <algorithm>
#include <cmath>

#include "framework/core/text.h"
#include "framework/gfx/tml.h"
#include "framework/scene/maths.h"
#include "framework/scene/transform_node.h"
#include "game/data/map_table.h"
#include "game/player/player.h"
#include "game/world/characters/character.h"
#include "game/world/map/minimap_atlas.h"
#include "game/world/map/scene.h"

namespace thv {

namespace {

constexpr float kPi = 3.1415927f;
// Pixels of a cell on the full map and on the radar, per unit of the map's minimap scale.
constexpr float kMapCellPixels = 8.0f;

// The position in this table is the icon index, and the name is also the stem of the .tml file, so
// reordering changes what every stored index draws.
const char* const kIconNames[kMinimapIconCount] = {"player", "fov",      "partner", "enemy", "npc", "item",
                                                   "box",    "bar",      "inn",     "practice", "smith",
                                                   "tpb",    "tpr",      "tpp",     "tpm", "way", "weapon"};

std::vector<bren::CSprite2D>& Icons()
{
    static std::vector<bren::CSprite2D> icons;
    return icons;
}

// Loads the whole set or nothing: a filled vector means the work is done, and an emptied one makes
// the next call load again.
void LoadIcons()
{
    std::vector<bren::CSprite2D>& icons = Icons();
    if (!icons.empty())
        return;
    for (std::int32_t i = 0; i < kMinimapIconCount; ++i)
        icons.push_back(bren::CSprite2D::Load(std::string(kIconNames[i]) + ".tml", i == 1 ? 0x81 : 0x82, 1, 0,
                                              static_cast<D3DPOOL>(1), 1));
}

} // namespace

// ---- CMinimap

CMinimapPoint CMinimap::ToMapPixel(const D3DXVECTOR3&) { return {}; }

const char* MinimapIconName(std::int32_t index)
{
    return index >= 0 && index < kMinimapIconCount ? kIconNames[index] : "";
}

bren::CSprite2D& GetMinimapIcon(std::int32_t index)
{
    // Loading on demand here lets an icon be fetched before any explored minimap exists, and again
    // after a release.
    LoadIcons();
    return Icons()[std::size_t(std::clamp(index, 0, kMinimapIconCount - 1))];
}

std::uint8_t MinimapIconIndex(const std::string& name)
{
    for (std::int32_t i = 0; i < kMinimapIconCount; ++i)
        if (name == kIconNames[i])
            return std::uint8_t(i);
    // 0 is also the index of "player", so a caller cannot tell an unknown name from that icon.
    return 0;
}

void ReleaseMinimapResources()
{
    // References handed out by GetMinimapIcon end here, so none may be kept across this call.
    Icons().clear();
    MinimapAtlasCache().clear();
}

// ---- CExploredMinimap

CExploredMinimap::CExploredMinimap(const MaptrodRef& record) : record_(record), sprite_(1, 0) { LoadIcons(); }

CMinimapPoint CExploredMinimap::ToMapPixel(const D3DXVECTOR3& position)
{
    const float c = record_->GetCellSize();
    // Written as a negated test so that a NaN size is turned away along with zero, before the
    // divisions below.
    if (!(c > 0.0f))
        return {};
    const float scale = record_->GetRecord() ? record_->GetRecord()->GetMinimapScale() : 0.0f;
    const D3DXVECTOR3 p = ToMapPlane(position);
    // With a scale of 2 a cell is 8 world units and 16 pixels, so a plane x of 20 is 2.5 cells and
    // gives 40 pixels.
    return {p.x / c * kMapCellPixels * scale, p.z / c * kMapCellPixels * scale};
}

void CExploredMinimap::Explore(const D3DXVECTOR3& position)
{
    const D3DXVECTOR3 p = ToMapPlane(position);
    // With a cell size of 8 this is 3.2: a plane x of 4 reaches 0.8 to 7.2 and stays in column 0,
    // while 7 reaches 3.8 to 10.2 and marks columns 0 and 1.
    const float d = 0.4f * record_->GetCellSize();
    // The point and the corners of a square of half a cell less a tenth around it.
    const float offsets[5][2] = {{0, 0}, {d, d}, {d, -d}, {-d, d}, {-d, -d}};
    for (const auto& o : offsets)
        record_->VisitAt(D3DXVECTOR3(p.x + o[0], 0.0f, p.z + o[1]));
}

void CExploredMinimap::DrawMap(float x, float y, CPlayerBase& player)
{
    const CMapRecord* map = record_->GetRecord();
    const float s = kMapCellPixels * (map ? map->GetMinimapScale() : 0.0f);
    // The cells known when this object first draws; a later map page makes a new object.
    if (cells_.empty() && lastX_ == INT_MIN && lastZ_ == INT_MIN) {
        for (std::int32_t i = 0; i < record_->GetWidth(); ++i)
            for (std::int32_t j = 0; j < record_->GetHeight(); ++j)
                if (const std::uint8_t value = record_->GetCell(i, j))
                    cells_.push_back({i, j, value});
        // Replacing INT_MIN marks the scan as done, so a record without known cells is not scanned
        // again at each draw.
        lastX_ = 0;
        lastZ_ = 0;
    }
    const CMinimapPoint o = MapOrigin(s);
    const float left = x + o.x, top = y + o.y;
    sprite_.mode = 1;
    sprite_.SetColor(0xFFFFFFFFu, -1);
    for (const Cell& cell : cells_)
        DrawCell(left + float(cell.i) * s, top + float(cell.j) * s, s, cell.i, cell.j, nullptr);
    // Visited cells get a blue highlight added over the known ones.
    sprite_.mode = 3;
    sprite_.SetColor(0xFF0000FFu, -1);
    for (const Cell& cell : cells_)
        if (cell.value > 1)
            DrawCell(left + float(cell.i) * s, top + float(cell.j) * s, s, cell.i, cell.j, nullptr);

    // An area map calls this for each of its maps, so the arrow is drawn only where the
    // character's scene uses this same map record.
    CCharacter* character = player.GetCharacter();
    if (!character || !character->GetScene() || character->GetScene()->GetMap().empty() ||
        character->GetScene()->GetMap()->GetRecord() != map)
        return;
    D3DXVECTOR3 facing;
    character->GetDirection(facing);
    // The z axis is flipped because the map plane runs against world z; the height stays in the
    // vector until the angle is taken.
    D3DXVECTOR3 turned(facing.x, facing.y, -facing.z);
    D3DXVec3Normalize(&turned, &turned);
    const D3DXVECTOR3 north(0.0f, 0.0f, 1.0f);
    D3DXMATRIX r;
    D3DXMatrixRotationZ(&r, bren::Vec3Angle(&north, &turned, false) + kPi);
    const CMinimapPoint p = ToMapPixel(character->GetPosition());
    GetMinimapIcon(0).DrawTransformedUV(left + p.x, top + p.y, 16.0f, 16.0f, 0.0f, 0.0f, 1.0f, 1.0f, r, true);
}

void CExploredMinimap::DrawSquare(float x, float y, float size, const float (&uv)[4], const D3DXMATRIX* transform)
{
    // The two calls place the square differently: (x, y) is its centre with a transform and its
    // top-left corner without one.
    if (transform)
        sprite_.DrawTransformedUV(x, y, size, size, uv[0], uv[1], uv[2], uv[3], *transform, true);
    else
        sprite_.DrawUV(x, y, size, size, uv[0], uv[1], uv[2], uv[3], false, false, false, true);
}

// ---- CBitmapMinimap

CBitmapMinimap::CBitmapMinimap(const MaptrodRef& record) : CExploredMinimap(record)
{
    const CMapRecord* map = record->GetRecord();
    const std::vector<std::string> pieces = bren::Tokenize(map ? map->GetMinimapSource() : "", "/", "'\"");
    if (pieces.empty())
        return;
    bren::CTml tml;
    tml.key = bren::FormatString("mnmp%x%x%x", unsigned(map->area), unsigned(map->floor), unsigned(map->inner));
    // A source of two names joined by "/" gives colour from the first and alpha from the last; a
    // single name serves as both.
    tml.colorSource = pieces.front();
    tml.alphaSource = pieces.back();
    sprite_.texture = bren::BuildTmlTexture(tml, 0x82, static_cast<D3DPOOL>(1), 1, 0);
}

// Image rows run downward while world z runs upward on the map, so z = -20 becomes plane row
// position 20.
D3DXVECTOR3 CBitmapMinimap::ToMapPlane(const D3DXVECTOR3& p) const { return D3DXVECTOR3(p.x, 0.0f, -p.z); }

CMinimapPoint CBitmapMinimap::MapOrigin(float) const { return {}; }

bool CBitmapMinimap::CellRect(std::int32_t i, std::int32_t j, float (&uv)[4]) const
{
    const bren::CTextureRecord* texture = sprite_.texture.GetRecord();
    // Keeps the divisions below away from a zero size when the image did not load.
    if (!texture || texture->width <= 0 || texture->height <= 0)
        return false;
    const float w = float(texture->width), h = float(texture->height);
    // In an image 256 pixels wide, column 3 spans 48 / 256 = 0.1875 to 64 / 256 = 0.25.
    uv[0] = 16.0f * float(i) / w;
    uv[1] = 16.0f * float(j) / h;
    uv[2] = 16.0f * float(i + 1) / w;
    uv[3] = 16.0f * float(j + 1) / h;
    return true;
}

void CBitmapMinimap::DrawCellBlended(float x, float y, float size, std::int32_t i, std::int32_t j,
                                     std::int32_t alpha, const D3DXMATRIX* transform)
{
    // An alpha of 128 gives 0x80FFFFFF. The alpha has to lie in 0 to 255, as higher bits are
    // shifted out.
    sprite_.SetColor((DWORD(alpha) << 24) + 0xFFFFFFu, -1);
    DrawCell(x, y, size, i, j, transform);
}

void CBitmapMinimap::DrawCell(float x, float y, float size, std::int32_t i, std::int32_t j,
                              const D3DXMATRIX* transform)
{
    float uv[4];
    if (CellRect(i, j, uv))
        DrawSquare(x, y, size, uv, transform);
}

// ---- CAreaMinimap

void CAreaMinimap::AddMap(const MaptrodRef& record) { entries_.push_back({record->GetRecord(), CreateMinimap(record)}); }

void CAreaMinimap::DrawMap(float x, float y, CPlayerBase& player)
{
    for (const Entry& entry : entries_) {
        const float ox = entry.record ? entry.record->GetAreaOffsetX() : 0.0f;
        const float oy = entry.record ? entry.record->GetAreaOffsetY() : 0.0f;
        // Area offsets count in steps of 8 pixels whatever the map's own scale is: an offset of 10
        // moves the map by 80.
        entry.minimap->DrawMap(x + kMapCellPixels * ox, y + kMapCellPixels * oy, player);
    }
}

void CAreaMinimap::GetOrigin(std::int32_t a, std::int32_t b, const CMapRecord* record, const D3DXVECTOR3& position,
                             std::int32_t& outX, std::int32_t& outY)
{
    outX = 0;
    outY = 0;
    for (const Entry& entry : entries_) {
        if (entry.record != record || !record)
            continue;
        const CMinimapPoint p = entry.minimap->ToMapPixel(position);
        // Undoes the shift of DrawMap. For an image map with a = 320, an area offset of 10 and p.x
        // = 40, this gives 200, and drawing from there puts the position at 200 + 80 + 40 = 320.
        const float x = float(a) - kMapCellPixels * record->GetAreaOffsetX() - p.x;
        const float y = float(b) - kMapCellPixels * record->GetAreaOffsetY() - p.y;
        // Converting a float that no int can hold is undefined, so such a result, or a NaN, leaves
        // both outputs at 0.
        if (x > -2147483648.0f && x < 2147483648.0f && y > -2147483648.0f && y < 2147483648.0f) {
            outX = std::int32_t(x);
            outY = std::int32_t(y);
        }
        return;
    }
}

// ---- making

MinimapRef CreateMinimap(const MaptrodRef& record)
{
    const CMapRecord* map = record.empty() ? nullptr : record->GetRecord();
    const std::string source = map ? map->GetMinimapSource() : std::string();
    if (source.empty())
        return MinimapRef(new CEmptyMinimap());
    // This must stay the same test as in CMaptrod::SizeGrid, which sizes the grid from the image
    // or from the chip map by it; otherwise cells and pictures would not match.
    if (source.find(".bmp") != std::string::npos)
        return MinimapRef(new CBitmapMinimap(record));
    return MinimapRef(new CChipMinimap(record));
}

} // namespace thv
