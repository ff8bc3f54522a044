/*
 * Builds and draws minimaps made of 16 x 16 tiles, which maps with the same source share through
 * one cached 256 x 256 texture. The CChipMinimap constructor reads the map's chips, gets the atlas
 * for its source and has BuildTiles load the tiles the atlas still lacks. Each new tile is written
 * by Blit into the locked texture and then registered by name. The minimap keeps one rectangle
 * pointer per chip, pointing into the atlas, so it holds the atlas for as long as it draws. Null
 * pointers stand for cells that draw nothing.
 */
#include "game/world/map/minimap_atlas.h"

#include <cstring>

#include "framework/core/log.h"
#include "framework/core/text.h"
#include "framework/gfx/d3d8_device.h"
#include "game/data/map_table.h"
#include "game/world/map/map.h"

namespace thv {

namespace {

constexpr std::uint32_t kTileKinds = 37;
// Half a texel of a 256-texel texture: tiles are drawn inset so that neighbours never bleed in.
constexpr float kTileInset = 0.001953125f;
// Compared before a new atlas is added, so a sixth one still enters without any trimming.
constexpr std::size_t kMaxCachedAtlases = 5;

// The palette colour of an index as 0xAARRGGBB (entries are stored blue, green, red, unused).
std::uint32_t PaletteColour(const bren::CImagePlanes& image, std::uint8_t index)
{
    // The palette follows the info header with four bytes an entry, so index 3 starts 12 bytes in.
    // Blit checks the header's size before any pixel is looked up.
    const BYTE* e = image.header.data() + bren::kBitmapInfoHeaderSize + std::size_t(index) * 4;
    return std::uint32_t(e[0]) | std::uint32_t(e[1]) << 8 | std::uint32_t(e[2]) << 16 | std::uint32_t(e[3]) << 24;
}

// These keep the top bits of each channel and pack them together: 0xFF8040 becomes 0xE0 + 0x10 + 1
// = 0xF1 here. Alpha bits are left clear for ConvertPixel to add.
std::uint32_t Rgb332(std::uint32_t c) { return (c >> 16 & 0xE0) | (c >> 11 & 0x1C) | (c >> 6 & 3); }
std::uint32_t Rgb555(std::uint32_t c) { return (c >> 9 & 0x7C00) | (c >> 6 & 0x3E0) | (c >> 3 & 0x1F); }
std::uint32_t Rgb444(std::uint32_t c) { return (c >> 12 & 0xF00) | (c >> 8 & 0xF0) | (c >> 4 & 0xF); }

// The formats the atlas writes: 21 to 30 but A8 (28), which has no colour.
bool Writes(D3DFORMAT format) { return format >= D3DFMT_A8R8G8B8 && format <= D3DFMT_X4R4G4B4 && format != D3DFMT_A8; }

// One pixel of colour c (and alpha a when there is an alpha plane) in the format.
std::uint32_t ConvertPixel(D3DFORMAT format, std::uint32_t c, bool hasAlpha, std::uint32_t a)
{
    switch (format) {
    case D3DFMT_A8R8G8B8:
        // The fourth palette byte is not alpha, so it is masked out in favour of the alpha plane,
        // or overwritten with full opacity when there is none.
        return hasAlpha ? (c & 0xFFFFFFu) | a << 24 : c | 0xFF000000u;
    case D3DFMT_X8R8G8B8:
        return c | 0xFF000000u;
    case D3DFMT_R5G6B5:
        return (c >> 8 & 0xF800) | (c >> 5 & 0x7E0) | (c >> 3 & 0x1F);
    case D3DFMT_X1R5G5B5:
        return Rgb555(c) | 0x8000;
    case D3DFMT_A1R5G5B5:
        // One bit of alpha remains: 128 and above is opaque, anything lower is transparent.
        return Rgb555(c) | (hasAlpha ? (a & 0x80) << 8 : 0x8000);
    case D3DFMT_A4R4G4B4:
        return Rgb444(c) | (hasAlpha ? (a >> 4) << 12 : 0xF000);
    case D3DFMT_R3G3B2:
        return Rgb332(c);
    case D3DFMT_A8R3G3B2:
        return Rgb332(c) | (hasAlpha ? a << 8 : 0xFF00);
    case D3DFMT_X4R4G4B4:
        return Rgb444(c) | 0xF000;
    // Blit tests Writes first, and each format that passes it has a case above; a format added
    // there needs one here too.
    default:
        return 0;
    }
}

} // namespace

// ---- CMinimapAtlas

CMinimapAtlas::CMinimapAtlas(const std::string& key, std::int32_t textureWidth, std::int32_t textureHeight,
                             D3DFORMAT format, std::int32_t tileWidth, std::int32_t tileHeight, std::int32_t marginX,
                             std::int32_t marginY)
    : textureWidth_(textureWidth), textureHeight_(textureHeight), format_(format),
      texture_(bren::CreateNamedTexture(key, UINT(textureWidth), UINT(textureHeight), format, static_cast<D3DPOOL>(1),
                                        1, 0)),
      columns_(textureWidth / tileWidth), rows_(textureHeight / tileHeight), strideX_(tileWidth + marginX),
      strideY_(tileHeight + marginY), marginX_(marginX), marginY_(marginY)
{
}

const CTileRect* CMinimapAtlas::Find(const std::string& name) const
{
    // BuildTiles keeps the returned pointer for the minimap's life, so stored rectangles must not
    // move or be removed while tiles are added.
    auto found = tiles_.find(name);
    return found == tiles_.end() ? nullptr : &found->second;
}

CTileRect CMinimapAtlas::TileRect(std::int32_t slot) const
{
    // Slots run left to right, then down. With 16 columns and no margin, slot 18 is column 2, row
    // 1: left 32 / 256 = 0.125, top 0.0625, right 0.1875, bottom 0.125. The margin after a tile is
    // left out of its rectangle.
    const std::int32_t c = slot % columns_, r = slot / columns_;
    const float w = float(textureWidth_), h = float(textureHeight_);
    return {float(c * strideX_) / w, float(r * strideY_) / h, float((c + 1) * strideX_ - marginX_) / w,
            float((r + 1) * strideY_ - marginY_) / h};
}

const CTileRect* CMinimapAtlas::Register(const std::string& name, const CTileRect& rect)
{
    CTileRect& stored = tiles_[name];
    stored = {rect.left + kTileInset, rect.top + kTileInset, rect.right - kTileInset, rect.bottom - kTileInset};
    return &stored;
}

// All checks come before the first write, so a false result leaves the texture untouched and the
// slot free for another tile.
bool CMinimapAtlas::Blit(std::int32_t slot, const bren::CImagePlanes& image, const D3DLOCKED_RECT& locked) const
{
    if (!Writes(format_))
        return false;
    const std::uint32_t bytes = D3DFormatBytes(format_);
    // Only 8-bit images pass, because each byte of the colour plane is used as a palette index.
    if (slot < 0 || slot >= columns_ * rows_ || !locked.pBits || image.GetBitCount() != 8 ||
        image.header.size() < bren::kImageHeaderSize)
        return false;
    const std::int32_t w = image.GetWidth(), h = image.GetHeight();
    const std::int32_t c = slot % columns_, r = slot / columns_;
    const std::size_t pixels = std::size_t(std::max(w, 0)) * std::size_t(std::max(h, 0));
    // Only an image that fits its slot's place in the texture is written.
    if (w <= 0 || h <= 0 || c * strideX_ + w > textureWidth_ || r * strideY_ + h > textureHeight_ ||
        image.colorPlane.size() < pixels || locked.Pitch < std::int32_t(std::uint32_t(textureWidth_) * bytes))
        return false;
    // An alpha plane that is absent or too short for the image counts as none, which makes the
    // tile opaque.
    const bool hasAlpha = image.alphaPlane.size() >= pixels;
    // For slot 18 with 4-byte pixels and a pitch of 1024 this is 16 * 1024 + 32 * 4 = 16512 bytes
    // in.
    BYTE* first = static_cast<BYTE*>(locked.pBits) + std::size_t(r * strideY_) * std::size_t(locked.Pitch) +
                  std::size_t(c * strideX_) * bytes;
    for (std::int32_t y = 0; y < h; ++y) {
        // Rows advance by the pitch, which may be larger than the pixels of a row take.
        BYTE* row = first + std::size_t(y) * std::size_t(locked.Pitch);
        for (std::int32_t x = 0; x < w; ++x) {
            const std::size_t at = std::size_t(y) * std::size_t(w) + std::size_t(x);
            const std::uint32_t pixel = ConvertPixel(format_, PaletteColour(image, image.colorPlane[at]), hasAlpha,
                                                     hasAlpha ? image.alphaPlane[at] : 0xFFu);
            std::memcpy(row + std::size_t(x) * bytes, &pixel, bytes); // little-endian: the low bytes
        }
    }
    return true;
}

std::map<std::string, MinimapAtlasRef>& MinimapAtlasCache()
{
    static std::map<std::string, MinimapAtlasRef> cache;
    return cache;
}

MinimapAtlasRef GetMinimapAtlas(const std::string& key)
{
    std::map<std::string, MinimapAtlasRef>& cache = MinimapAtlasCache();
    auto found = cache.find(key);
    if (found != cache.end())
        return found->second;
    // A count of 1 means that only the cache holds the atlas. Atlases still used by a minimap
    // stay, so the cache can grow past the limit: with six entries of which two are in use, a new
    // key drops four and leaves three.
    if (cache.size() > kMaxCachedAtlases)
        std::erase_if(cache, [](const auto& entry) { return entry.second.use_count() <= 1; });
    MinimapAtlasRef atlas(
        new CMinimapAtlas(key, 256, 256, bren::CD3D8::GetInstance().GetTextureFormat(3, 2), 16, 16, 0, 0));
    cache[key] = atlas;
    return atlas;
}

const char* MinimapTileKindName(std::uint32_t kind)
{
    // Several kinds share a name, 13 to 16 "d0" and 21 to 24 "g0", and so share one tile in the
    // atlas. The order is the kind number stored in the chips.
    static const char* const names[kTileKinds] = {
        "empty", "a0",  "a1",  "a2",  "a3",  "b0",  "b1",  "b2",  "b3",  "c0",  "c1",  "c2",  "c3",
        "d0",    "d0",  "d0",  "d0",  "f0",  "f1",  "f2",  "f3",  "g0",  "g0",  "g0",  "g0",  "up0",
        "up1",   "up2", "up3", "dn0", "dn1", "dn2", "dn3", "rd0", "rd1", "rd2", "rd3"};
    return kind < kTileKinds ? names[kind] : nullptr;
}

// ---- CChipMinimap

CChipMinimap::CChipMinimap(const MaptrodRef& record) : CExploredMinimap(record)
{
    const CMapRecord* map = record->GetRecord();
    // Without a map there are no tiles, so TileAt finds nothing and no cell is drawn.
    if (!map)
        return;
    std::vector<std::uint16_t> chips;
    try {
        CMapOutline outline(map->name);
        // The same geography entry, 0, gives CMaptrod its grid width, which TileAt relies on to
        // find a chip's row.
        auto found = outline.GetGeography().find(0);
        if (found != outline.GetGeography().end())
            chips = found->second.chipCells;
    } catch (...) {
        bren::LogCaughtException();
    }
    // Keyed by source rather than by map, so a second map with the same source finds its tiles
    // already loaded.
    atlas_ = GetMinimapAtlas("TiLeDmM" + map->GetMinimapSource());
    sprite_.texture = atlas_->GetTexture();
    BuildTiles(chips, map->GetMinimapSource());
}

void CChipMinimap::BuildTiles(const std::vector<std::uint16_t>& chips, const std::string& source)
{
    // Done before the lock, so that a failed lock leaves a full list of nulls and the map simply
    // draws no cells.
    tiles_.assign(chips.size(), nullptr);
    D3DLOCKED_RECT locked{};
    const HRESULT result = atlas_->GetTexture().LockRect(0, &locked, nullptr, 0);
    if (FAILED(result)) {
        bren::GetLogStream() << "dxerr:" << bren::FormatString("%#010x", unsigned(result)) << std::endl;
        return;
    }
    // Slots below this were filled by earlier minimaps of the same atlas; the count is written
    // back after the loop.
    std::int32_t n = atlas_->GetUsedTiles();
    for (std::size_t at = 0; at < chips.size(); ++at) {
        // A chip of 0x0305 is kind 5, "b0", in variant 3: it is registered as "b003" and loaded
        // from a file name ending in "_b0_03.bmp".
        const std::uint32_t kind = chips[at] & 0xFFu, variant = chips[at] >> 8;
        if (kind == 0)
            continue;
        const char* kindName = MinimapTileKindName(kind);
        if (!kindName) {
            // The flag lives in the atlas, so the message appears once per atlas and not for each
            // chip or map.
            if (!atlas_->KindReported())
                bren::WriteLog(bren::FormatString("Unknown TileKind:%u(%s)", kind, source.c_str()));
            atlas_->KindReported() = true;
            continue;
        }
        const std::string name = bren::FormatString("%s%02u", kindName, variant);
        if (const CTileRect* known = atlas_->Find(name)) {
            tiles_[at] = known;
            continue;
        }
        if (n >= atlas_->GetSlotCount()) {
            if (!atlas_->FullReported())
                bren::WriteLog("TileAtlas Full:" + source);
            atlas_->FullReported() = true;
            // The loop goes on when the atlas is full, since later chips may still name tiles that
            // are already in it.
            continue;
        }
        // Built by joining, never by using the map's source as a format.
        const std::string file = "_" + source + "_" + kindName + bren::FormatString("_%02u.bmp", variant);
        // White where the tile's mask is; the failure names the tile rather than the white plane.
        bren::ImagePlanesRef image =
            bren::LoadImagePlanes(bren::FormatString("[%#010X:%d:%d].bmp", 0xFFFFFFFFu, 16, 16), false, file, true);
        if (image.empty())
            bren::WriteLog("Failed Load:" + file);
        if (image.empty() || !atlas_->Blit(n, *image, locked))
            continue;
        // Registered only after its pixels are written, so Find never hands out an unfilled slot;
        // a failed tile does not advance the slot count.
        tiles_[at] = atlas_->Register(name, atlas_->TileRect(n));
        ++n;
    }
    // The loop above skips chips with continue and has no return, which would leave the texture
    // locked and the used count stale.
    atlas_->GetTexture().UnlockRect(0);
    atlas_->SetUsedTiles(n);
}

D3DXVECTOR3 CChipMinimap::ToMapPlane(const D3DXVECTOR3& p) const
{
    // Chips are centred on their world positions, hence the half cell. With a cell size of 8, x =
    // 0 becomes 4, the middle of column 0, and z = -8 becomes 12, the middle of row 1.
    const float half = 0.5f * record_->GetCellSize();
    return D3DXVECTOR3(p.x + half, 0.0f, half - p.z);
}

// Takes back the half cell that ToMapPlane adds, so on the full map the world origin lands exactly
// on the drawing point.
CMinimapPoint CChipMinimap::MapOrigin(float cellPixels) const { return {-0.5f * cellPixels, -0.5f * cellPixels}; }

const CTileRect* CChipMinimap::TileAt(std::int32_t i, std::int32_t j) const
{
    // Chips are stored row by row: in a grid 20 wide, cell (3, 2) is 43. Only the final index is
    // checked, so i must lie within the width to stay in its own row; 64 bits keep the product
    // from overflowing.
    const std::int64_t at = std::int64_t(i) + std::int64_t(j) * record_->GetWidth();
    return at >= 0 && at < std::int64_t(tiles_.size()) ? tiles_[std::size_t(at)] : nullptr;
}

void CChipMinimap::DrawCellBlended(float x, float y, float size, std::int32_t i, std::int32_t j, std::int32_t alpha,
                                   const D3DXMATRIX* transform)
{
    // Tested before the colour is set, so a cell without a tile leaves the sprite's colour as it
    // was.
    if (!TileAt(i, j))
        return;
    sprite_.SetColor((DWORD(alpha) << 24) + 0xFFFFFFu, -1);
    DrawCell(x, y, size, i, j, transform);
}

void CChipMinimap::DrawCell(float x, float y, float size, std::int32_t i, std::int32_t j,
                            const D3DXMATRIX* transform)
{
    const CTileRect* t = TileAt(i, j);
    if (!t)
        return;
    const float uv[4] = {t->left, t->top, t->right, t->bottom};
    DrawSquare(x, y, size, uv, transform);
}

} // namespace thv
