/*
 * Draws one fighter's plate on the arena display and turns a frame count into the clock's text.
 * Draw loads the images on its first call, then draws the plate, the flash while it lasts and the
 * name as sprites, and last the hit-point bar with its own texture and render mode. The fighter is
 * reached through its reference at each draw, so the plate can stay after the fighter has gone.
 */
#include "game/ui/arena/arena_bar.h"

#include <optional>

#include "framework/core/saturate.h"
#include "framework/core/text.h"
#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/glyph_cache.h"
#include "framework/gfx/render_mode.h"
#include "framework/gfx/sprite.h"
#include "framework/gfx/texture_cache.h"
#include "game/app/game_data.h"
#include "game/ui/hud/hud_shapes.h"
#include "game/data/enumerations.h"
#include "game/world/characters/character.h"
#include "game/world/combat/param_block.h"

namespace thv {

namespace {

constexpr float kNameX = 34.0f;
constexpr float kNameY = 6.0f;
constexpr float kBarX = 33.0f;
constexpr float kBarY = 31.0f;
constexpr float kBarWidth = 128.0f;
constexpr float kBarHeight = 8.0f;

void TextureSize(const bren::CTextureHandle& texture, float& width, float& height)
{
    std::int32_t w = 0;
    std::int32_t h = 0;
    ArenaTextureSize(texture, w, h);
    width = static_cast<float>(w);
    height = static_cast<float>(h);
}

} // namespace

void ArenaTextureSize(const bren::CTextureHandle& texture, std::int32_t& width, std::int32_t& height)
{
    D3DSURFACE_DESC desc{};
    IDirect3DTexture8* t = texture.GetTexture();
    // The null test comes first so that GetLevelDesc is not called without a texture. A failed
    // query counts as no texture, and both sizes are written either way.
    const bool known = t && SUCCEEDED(t->GetLevelDesc(0, &desc));
    width = known ? static_cast<std::int32_t>(desc.Width) : 0;
    height = known ? static_cast<std::int32_t>(desc.Height) : 0;
}

struct CArenaBar::Images {
    explicit Images(std::int32_t side)
        : plate(bren::CSprite2D::Load(side == 1 ? "arg_s.tml" : "arg_g.tml", 2, 1, 0, static_cast<D3DPOOL>(1), 1)),
          barTexture(bren::LoadTexture(side == 1 ? "durbar_r.tml" : "durbar_w.tml", 2, static_cast<D3DPOOL>(1), 1, 0)),
          bar(0.0f, 1.0f, 0.0f, 1.0f, true),
          // Added at the flash level: white fading to nothing.
          flash(bren::CSprite2D::Load("arg_r.bmp", 2, 3, 0, static_cast<D3DPOOL>(1), 1))
    {
        TextureSize(plate.texture, plateWidth, plateHeight);
        TextureSize(flash.texture, flashWidth, flashHeight);
    }

    bren::CSprite2D plate;
    bren::CTextureHandle barTexture;
    CHudFillBar bar;
    bren::CSprite2D flash;
    std::optional<bren::CTextSprite> name;
    float plateWidth = 0.0f;
    float plateHeight = 0.0f;
    float flashWidth = 0.0f;
    float flashHeight = 0.0f;
};

CArenaBar::CArenaBar(const bren::ref_entry<CActor>& fighter, std::int32_t x, std::int32_t y, std::int32_t side)
    : fighter_(fighter), x_(x), y_(y), side_(side)
{
}

// Defined here, where Images is a complete type, because the unique_ptr has to be able to delete
// it.
CArenaBar::~CArenaBar() = default;

void CArenaBar::Draw()
{
    if (!images_) {
        images_ = std::make_unique<Images>(side_);
        // The name is set up only on the first draw: if the font is not registered or the fighter
        // is no character at that moment, the plate stays without a name.
        auto* character = dynamic_cast<CCharacter*>(fighter_.get());
        if (bren::CGlyphCache* font = GetLargeFont(); bren::IsFontRegistered(font) && character)
            images_->name.emplace(font, character->GetName(), 0);
    }
    Images& im = *images_;
    const float x = static_cast<float>(x_);
    const float y = static_cast<float>(y_);
    im.plate.Draw(x, y, im.plateWidth, im.plateHeight, nullptr, true);
    if (flash_ > 0) {
        // The level goes into red, green and blue alike: 250 is 0xFA and gives 0xFFFAFAFA, 10
        // gives 0xFF0A0A0A. As it fits in a byte, no channel carries into the next.
        im.flash.SetColor(0xFF000000u | static_cast<D3DCOLOR>(flash_) * 0x010101u, -1);
        im.flash.Draw(x, y, im.flashWidth, im.flashHeight, nullptr, true);
    }
    if (im.name)
        im.name->Draw(x + kNameX, y + kNameY, -1, nullptr, true);
    const bool live = !fighter_.empty();
    if (live)
        im.bar.SetValue(GetFill());
    // The sprites go out before the texture stages and the render mode are changed for the bar.
    bren::FlushSprites();
    // A plate whose fighter is gone shows no bar.
    if (!live || ResetTextureStages() == nullptr || FAILED(bren::SetRenderMode(3)))
        return;
    if (FAILED(bren::CD3D8::GetInstance().GetDevice()->SetTexture(0, im.barTexture.GetTexture())))
        return;
    im.bar.Draw(x + kBarX, y + kBarY, kBarWidth, kBarHeight);
}

float CArenaBar::GetFill() const
{
    auto* character = dynamic_cast<CCharacter*>(fighter_.get());
    if (!character)
        return 0.0f;
    CParamSlot& hp = character->GetParamBlock().GetSlot(kStatHp);
    // A base of 80 with a total of 20 and 50 points left gives 50 / 100 = 0.5. The test below also
    // keeps a zero maximum out of the division.
    const std::int32_t maximum = hp.base + hp.GetTotal();
    return maximum < 1 ? 0.0f : static_cast<float>(hp.current) / static_cast<float>(maximum);
}

std::string FormatArenaTime(std::int32_t frames)
{
    constexpr float kFrameMs = 33.333332f;
    // The added half makes up for kFrameMs lying just under a thirtieth of a second, which could
    // otherwise show a full minute one second short. For 2700 frames the total is 90000 ms: 1
    // minute, and 30000 / 1000 = 30, so "1:30".
    const volatile float ms = static_cast<float>(frames) * kFrameMs + 0.5f;
    const std::int32_t total = bren::SaturateToInt32(ms);
    const std::int32_t minutes = total / 60000;
    return bren::FormatString("%d:%02d", minutes, (total - minutes * 60000) / 1000);
}

} // namespace thv
