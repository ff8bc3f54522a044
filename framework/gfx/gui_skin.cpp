/*
 * Draws a window skin from nine sprites: one stretched over a node's content and eight placed
 * around it as a border. ApplyGuiSkin builds both delegates from one base name and hands them to
 * the node. The centre draws over its own rectangle, while the border holds no rectangle and takes
 * it from the layout passed to Draw. Border thickness comes from the size of the piece images, so
 * a skin's look is decided by its files.
 */
#include "framework/gfx/gui_skin.h"

#include "framework/gfx/texture_cache.h"

namespace bren {

namespace {

// Skin sprites lie in layer 1, second value 0.
constexpr int kSkinMode = 1;
constexpr int kSkinBatch = 0;

CSprite2D LoadSkinSprite(const std::string& name)
{
    return CSprite2D::Load(name, 0, kSkinMode, kSkinBatch, static_cast<D3DPOOL>(1), 1);
}

// Image size of a sprite's texture (the empty texture's when it has no record).
std::pair<std::int32_t, std::int32_t> TextureSize(const CSprite2D& sprite)
{
    if (const CTextureRecord* record = sprite.texture.GetRecord())
        return {record->width, record->height};
    // Without a record the size comes from the texture's level 0; if that query fails too, the
    // piece counts as 0 x 0.
    D3DSURFACE_DESC desc{};
    if (FAILED(sprite.texture.GetLevelDesc(0, &desc)))
        return {0, 0};
    return {static_cast<std::int32_t>(desc.Width), static_cast<std::int32_t>(desc.Height)};
}

} // namespace

CGuiSkinCenter::CGuiSkinCenter(const std::string& skin, std::int32_t x, std::int32_t y, std::int32_t width,
                               std::int32_t height)
    : CGuiLayout(x, y, width, height), sprite_(kSkinMode, kSkinBatch)
{
    // With an empty skin name no file is loaded and the sprite stays as the initialiser list made
    // it; a picture can still be set through GetSprite.
    if (!skin.empty())
        sprite_ = LoadSkinSprite(skin + "_C.tml");
}

// Alpha is the top byte of the packed colour: a diffuse of 0x80FFFFFF gives 0x80. The first vertex
// stands for the whole sprite.
std::uint8_t CGuiSkinCenter::GetAlpha() const { return static_cast<std::uint8_t>(sprite_.vertices[0].diffuse >> 24); }

void CGuiSkinCenter::SetAlpha(std::uint8_t level) { sprite_.SetAlpha(level, -1); }

void CGuiSkinCenter::Draw(const RECT* clip)
{
    sprite_.Draw(static_cast<float>(GetX()), static_cast<float>(GetY()), static_cast<float>(GetWidth()),
                 static_cast<float>(GetHeight()), clip, true);
}

// The four numbers stay unnamed because Draw measures from the layout it is given.
CGuiSkinCorners::CGuiSkinCorners(const std::string& skin, std::int32_t, std::int32_t, std::int32_t, std::int32_t)
    : sprites_{CSprite2D(kSkinMode, kSkinBatch), CSprite2D(kSkinMode, kSkinBatch), CSprite2D(kSkinMode, kSkinBatch),
               CSprite2D(kSkinMode, kSkinBatch), CSprite2D(kSkinMode, kSkinBatch), CSprite2D(kSkinMode, kSkinBatch),
               CSprite2D(kSkinMode, kSkinBatch), CSprite2D(kSkinMode, kSkinBatch)}
{
    if (skin.empty())
        return;
    // The loop index is both the array slot and the piece number given to GuiFramePieceSuffix, so
    // the GUI_FRAME_ values must match this order.
    for (std::uint8_t p = 0; p < 8; ++p)
        sprites_[p] = LoadSkinSprite(skin + "_" + GuiFramePieceSuffix(p) + ".tml");
}

// The mask keeps the index inside the eight sprites; 9 would read piece 1.
std::int32_t CGuiSkinCorners::GetPieceWidth(std::uint8_t piece) const { return TextureSize(sprites_[piece & 7]).first; }
std::int32_t CGuiSkinCorners::GetPieceHeight(std::uint8_t piece) const { return TextureSize(sprites_[piece & 7]).second; }

std::uint8_t CGuiSkinCorners::GetAlpha() const
{
    // The left piece answers for the frame, which holds as long as alpha is changed through
    // SetAlpha, since that writes all eight.
    return static_cast<std::uint8_t>(sprites_[GUI_FRAME_L].vertices[0].diffuse >> 24);
}

void CGuiSkinCorners::SetAlpha(std::uint8_t level)
{
    for (auto& s : sprites_)
        s.SetAlpha(level, -1);
}

void CGuiSkinCorners::Draw(CGuiLayout& layout, const RECT* clip)
{
    const std::int32_t x = layout.GetX(), y = layout.GetY(), w = layout.GetWidth(), h = layout.GetHeight();
    auto size = [&](std::uint8_t p) { return TextureSize(sprites_[p]); };
    auto draw = [&](std::uint8_t p, std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
        sprites_[p].Draw(static_cast<float>(left), static_cast<float>(top), static_cast<float>(width),
                         static_cast<float>(height), clip, true);
    };
    // Edges keep their own thickness and stretch along the content. With x = 100, w = 200 and a
    // left image 8 wide, the left edge covers 92 to 100 and the right edge starts at 300.
    const auto L = size(GUI_FRAME_L), R = size(GUI_FRAME_R), U = size(GUI_FRAME_U), D = size(GUI_FRAME_D);
    const auto LU = size(GUI_FRAME_LU), LD = size(GUI_FRAME_LD), RU = size(GUI_FRAME_RU), RD = size(GUI_FRAME_RD);
    draw(GUI_FRAME_L, x - L.first, y, L.first, h);
    draw(GUI_FRAME_R, x + w, y, R.first, h);
    draw(GUI_FRAME_U, x, y - U.second, w, U.second);
    draw(GUI_FRAME_D, x, y + h, w, D.second);
    // Corners are drawn at their own image size, touching the content's corners from outside, so
    // they join the edges evenly only when their sizes match the edge thickness.
    draw(GUI_FRAME_LU, x - LU.first, y - LU.second, LU.first, LU.second);
    draw(GUI_FRAME_LD, x - LD.first, y + h, LD.first, LD.second);
    draw(GUI_FRAME_RU, x + w, y - RU.second, RU.first, RU.second);
    draw(GUI_FRAME_RD, x + w, y + h, RD.first, RD.second);
}

void ApplyGuiSkin(CGuiNode& node, const std::string& skin)
{
    // The content rectangle is read before either delegate is replaced, so both new ones are built
    // from the same numbers.
    const std::int32_t x = node.GetContentX(), y = node.GetContentY();
    const std::int32_t w = node.GetContentWidth(), h = node.GetContentHeight();
    node.SetLayout(ref_object<CGuiLayout>(new CGuiSkinCenter(skin, x, y, w, h)));
    node.SetDrawer(ref_object<CGuiFrame>(new CGuiSkinCorners(skin, x, y, w, h)));
}

} // namespace bren
