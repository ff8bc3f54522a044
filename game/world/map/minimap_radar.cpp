// The radar: the small minimap of the head-up display, centred on the player, with the visited
// cells around the player fading toward the window's edge and markers for the player, the
// camera's field of view, partners, enemies, NPCs, map items and script plates.
#include <algorithm>
#include <cmath>

#include "framework/scene/maths.h"
#include "framework/scene/transform_node.h"
#include "game/data/map_table.h"
#include "game/player/player.h"
#include "game/world/characters/character.h"
#include "game/world/map/minimap.h"
#include "game/world/map/scene.h"
#include "game/world/map/treasure.h"

namespace thv {

namespace {

constexpr float kPi = 3.1415927f;
// Radar pixels of a cell per unit of the map's minimap scale and of the zoom.
constexpr float kRadarCellPixels = 32.0f;

enum Icon : std::int32_t { ICON_PLAYER = 0, ICON_FOV = 1, ICON_PARTNER = 2, ICON_ENEMY = 3, ICON_NPC = 4,
                           ICON_ITEM = 5, ICON_BOX = 6, ICON_NONE = -1 };

// Truncation toward zero; false for values no int holds.
bool Truncate(float value, std::int32_t& out)
{
    if (!(value > -2147483648.0f && value < 2147483648.0f))
        return false;
    out = std::int32_t(value);
    return true;
}

// Chests show as boxes, every other map item as an item.
bool IsBoxTreasure(const CActor& actor)
{
    const auto* item = dynamic_cast<const CMapItem*>(&actor);
    return item && item->IsChest();
}

// The rotation about z by the angle from north (0, 0, 1) to the vector.
D3DXMATRIX RotationFromNorth(const D3DXVECTOR3& vector)
{
    D3DXMATRIX r;
    D3DXVECTOR3 v = vector;
    if (D3DXVec3Length(&v) <= 0.0f) {
        D3DXMatrixIdentity(&r);
        return r;
    }
    D3DXVec3Normalize(&v, &v);
    const D3DXVECTOR3 north(0.0f, 0.0f, 1.0f);
    D3DXMatrixRotationZ(&r, bren::Vec3Angle(&north, &v, false));
    return r;
}

// The world z axis of the camera that follows the character; north without a camera.
D3DXVECTOR3 CameraForward(CCharacter& character)
{
    bren::CTransformNode* node = character.GetCameraNode();
    if (!node)
        return D3DXVECTOR3(0.0f, 0.0f, 1.0f);
    const D3DXMATRIX& m = node->GetWorldMatrix();
    return D3DXVECTOR3(m._31, m._32, m._33);
}

// The marker of another character X as the player character C sees it.
std::int32_t MarkerIcon(CCharacter& player, CCharacter& other)
{
    if (!other.IsShownOnMinimap())
        return ICON_NONE;
    if (other.GetGroup() == player.GetGroup())
        return other.GetId() != player.GetId() ? ICON_PARTNER : ICON_NONE;
    if (other.GetGroup() == -2)
        return ICON_ENEMY;
    if (other.GetGroup() == 2)
        return ICON_NPC;
    return ICON_NONE;
}

} // namespace

void CExploredMinimap::RebuildRadarCells(std::int32_t cx, std::int32_t cz, std::int32_t width, std::int32_t height,
                                         float m)
{
    cells_.clear();
    // Half the window in cells; the list is clipped to the grid.
    const double hw = std::clamp(std::trunc(double(width) / m + 1.0), -4.0e9, 4.0e9) / 2.0;
    const double hh = std::clamp(std::trunc(double(height) / m + 1.0), -4.0e9, 4.0e9) / 2.0;
    const std::int32_t halfW = std::int32_t(std::clamp(std::trunc(hw), -2.0e9, 2.0e9));
    const std::int32_t halfH = std::int32_t(std::clamp(std::trunc(hh), -2.0e9, 2.0e9));
    const std::int64_t i0 = std::max<std::int64_t>(std::int64_t(cx) - halfW, 0);
    const std::int64_t i1 = std::min<std::int64_t>(std::int64_t(cx) + halfW, record_->GetWidth() - 1);
    const std::int64_t j0 = std::max<std::int64_t>(std::int64_t(cz) - halfH, 0);
    const std::int64_t j1 = std::min<std::int64_t>(std::int64_t(cz) + halfH, record_->GetHeight() - 1);
    for (std::int64_t i = i0; i <= i1; ++i)
        for (std::int64_t j = j0; j <= j1; ++j)
            cells_.push_back({std::int32_t(i), std::int32_t(j), 1});
}

// One radar frame as its steps see it.
struct CExploredMinimap::RadarView {
    std::int32_t x, y;
    float c;         // a cell's side in the world
    float m;         // a cell's side on the radar
    D3DXVECTOR3 P;   // the player in the map's plane
    std::int32_t cx, cz;
    float r2;
    bool northUp;
    D3DXMATRIX rot;

    // The fade from the centre (1) to the window's edge (0) of a point at squared distance k.
    float Fade(float k) const { return r2 > 0.0f ? 1.0f - std::clamp(k, 0.0f, r2) / r2 : 0.0f; }
};

void CExploredMinimap::DrawRadar(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, float zoom,
                                 std::int32_t alpha, CPlayerBase& player, CScene& scene)
{
    const std::int32_t mode = player.GetOptionSettings(0).miniMapMode;
    if (mode == 0)
        return;
    CCharacter* self = player.GetCharacter();
    const CMapRecord* map = record_->GetRecord();
    const float c = record_->GetCellSize();
    const float m = kRadarCellPixels * (map ? map->GetMinimapScale() : 0.0f) * zoom;
    if (!self || !(c > 0.0f) || !(m > 0.0f))
        return;
    RadarView view{x, y, c, m, ToMapPlane(self->GetPosition()), 0, 0, 0.0f, mode == 1, D3DXMATRIX()};
    if (!Truncate(view.P.x / c, view.cx) || !Truncate(view.P.z / c, view.cz))
        return;
    if (view.cx != lastX_ || view.cz != lastZ_ || zoom != lastZoom_) {
        lastX_ = view.cx;
        lastZ_ = view.cz;
        lastZoom_ = zoom;
        RebuildRadarCells(view.cx, view.cz, width, height, m);
    }
    const float half = float(std::min(width, height)) * 0.5f;
    view.r2 = half * half;
    DrawRadarCells(view, *self, alpha);
    DrawRadarFov(view, *self);
    DrawRadarMarkers(view, *self, scene, kRadarCellPixels * map->GetMinimapScale() * zoom);
    DrawRadarPlayer(view, *self);
}

// The visited cells around the player, turned with the camera unless north is up.
void CExploredMinimap::DrawRadarCells(RadarView& view, CCharacter& self, std::int32_t alpha)
{
    const float c = view.c, m = view.m;
    const D3DXVECTOR3& P = view.P;
    const std::int32_t cx = view.cx, cz = view.cz;
    const float offX = (float(cx) * c - P.x) / c * m;
    const float offZ = (float(cz) * c - P.z) / c * m;
    sprite_.mode = 1;
    D3DXMatrixIdentity(&view.rot);
    if (!view.northUp) {
        D3DXVECTOR3 f = CameraForward(self);
        f.y = 0.0f;
        view.rot = RotationFromNorth(f);
    }

    const std::uint8_t alphaByte = std::uint8_t(alpha);
    for (const Cell& cell : cells_) {
        if (record_->GetCell(cell.i, cell.j) != 2)
            continue;
        const float h = float(cell.i - cx) * m + offX;
        const float v = float(cell.j - cz) * m + offZ;
        const std::uint8_t a = std::uint8_t(std::int32_t(view.Fade(h * h + v * v) * float(alphaByte)));
        if (a == 0)
            continue;
        if (view.northUp) {
            DrawCellBlended(float(view.x) + h, float(view.y) + v, m, cell.i, cell.j, a, nullptr);
        } else {
            D3DXMATRIX t;
            D3DXMatrixTranslation(&t, h + m / 2.0f, v + m / 2.0f, 0.0f);
            D3DXMatrixMultiply(&t, &t, &view.rot);
            DrawCellBlended(float(view.x), float(view.y), m, cell.i, cell.j, a, &t);
        }
    }
}

// The camera's field of view.
void CExploredMinimap::DrawRadarFov(const RadarView& view, CCharacter& self)
{
    const std::int32_t x = view.x, y = view.y;
    bren::CSprite2D& fov = GetMinimapIcon(ICON_FOV);
    if (view.northUp) {
        const D3DXVECTOR3 g = CameraForward(self);
        const D3DXMATRIX rot2 = RotationFromNorth(D3DXVECTOR3(-g.x, 0.0f, g.z));
        const D3DXVECTOR3 down(0.0f, -0.5f, 0.0f);
        D3DXVECTOR3 v;
        D3DXVec3TransformCoord(&v, &down, &rot2);
        fov.DrawTransformedUV(float(x) + 64.0f * v.x, float(y) + 64.0f * v.y, 64.0f, 64.0f, 0.0f, 0.0f, 1.0f, 1.0f,
                              rot2, true);
    } else if (const bren::CTextureRecord* texture = fov.texture.GetRecord()) {
        fov.Draw(float(x) - 32.0f, float(y) - 64.0f, float(texture->width), float(texture->height), nullptr, true);
    }
}

// The markers of characters, map items and plates, as one batch.
void CExploredMinimap::DrawRadarMarkers(const RadarView& view, CCharacter& self, CScene& scene, float markerScale)
{
    const std::int32_t x = view.x, y = view.y;
    const float c = view.c;
    const D3DXVECTOR3& P = view.P;
    const auto mark = [&](const D3DXVECTOR3& world, std::int32_t icon) {
        if (icon == ICON_NONE)
            return;
        const D3DXVECTOR3 e = ToMapPlane(world);
        std::int32_t ex = 0, ez = 0;
        if (!Truncate(e.x / c, ex) || !Truncate(e.z / c, ez) || ex < 0 || ez < 0 || ex >= record_->GetWidth() ||
            ez >= record_->GetHeight() || record_->GetCell(ex, ez) != 2)
            return;
        const float h = (e.x - P.x) / c * markerScale;
        const float v = (e.z - P.z) / c * markerScale;
        const std::uint8_t a = std::uint8_t(std::int32_t(view.Fade(h * h + v * v) * 255.0f));
        if (a == 0)
            return;
        bren::CSprite2D& sprite = GetMinimapIcon(icon);
        sprite.SetAlpha(a, -1);
        if (view.northUp) {
            const bren::CTextureRecord* texture = sprite.texture.GetRecord();
            const float w = texture ? float(texture->width) : 16.0f, tall = texture ? float(texture->height) : 16.0f;
            sprite.Draw(float(x) + h - 8.0f, float(y) + v - 8.0f, w, tall, nullptr, true);
        } else {
            const D3DXVECTOR3 at(h, v, 0.0f);
            D3DXVECTOR3 turned;
            D3DXVec3TransformCoord(&turned, &at, &view.rot);
            sprite.Draw(float(x) - 8.0f + turned.x, float(y) - 8.0f + turned.y, 16.0f, 16.0f, nullptr, true);
        }
    };
    bren::BeginSpriteQueue(0);
    for (CCharacter* other : scene.GetCharacters())
        if (other)
            mark(other->GetPosition(), MarkerIcon(self, *other));
    for (const auto& [id, treasure] : scene.GetTreasures())
        if (treasure)
            mark(treasure->GetPosition(), IsBoxTreasure(*treasure) ? ICON_BOX : ICON_ITEM);
    for (const auto& [id, plate] : scene.GetPlates())
        if (plate)
            mark(plate->GetPosition(), plate->GetIcon());
    bren::EndSpriteQueue();
}

// The player's arrow, pointing where the character faces.
void CExploredMinimap::DrawRadarPlayer(const RadarView& view, CCharacter& self)
{
    D3DXVECTOR3 facing;
    self.GetDirection(facing);
    D3DXMATRIX r3;
    const D3DXMATRIX turn = RotationFromNorth(D3DXVECTOR3(facing.x, facing.y, -facing.z));
    D3DXMATRIX flip;
    D3DXMatrixRotationZ(&flip, kPi);
    D3DXMatrixMultiply(&r3, &turn, &flip);
    if (!view.northUp)
        D3DXMatrixMultiply(&r3, &r3, &view.rot);
    bren::CSprite2D& icon = GetMinimapIcon(ICON_PLAYER);
    icon.SetAlpha(255, -1);
    icon.DrawTransformedUV(float(view.x), float(view.y), 16.0f, 16.0f, 0.0f, 0.0f, 1.0f, 1.0f, r3, true);
}

} // namespace thv
