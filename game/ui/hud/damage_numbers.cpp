/*
 * Splits a damage value into digits and carries each popup through a wait, a sideways split and
 * its removal. The layer owns the popups and the three sprites they point to, so a popup must not
 * be drawn after its layer is gone. Each layer update steps the popups and erases those that
 * report they are done. A popup fixes its screen position the first time it is drawn in view and
 * does not follow the camera afterwards.
 */
#include "game/ui/hud/damage_numbers.h"

#include <algorithm>
#include <string>

#include "framework/gfx/d3d8_device.h"
#include "framework/scene/camera.h"
#include "game/ui/hud/hud_timer.h"
#include "game/ui/widgets/widgets.h"

namespace thv {

CDamageNumber::CDamageNumber(std::int32_t value, const D3DXVECTOR3& position, bren::CSprite2D* digits,
                             bren::CSprite2D* streak)
    : position_(position), streakSprite_(streak), digitSprite_(digits)
{
    // Clamping first rules out a minus sign and leaves at most five digits: 120000 shows as 99999
    // and -3 as a single 0.
    for (char c : std::to_string(std::clamp(value, 0, 99999)))
        digits_.push_back(c - '0');
    width_ = 16 * static_cast<std::int32_t>(digits_.size());
    streak_.Init(255, 0, 5, 0);
    spread_.Init(0, 30, 5, 0);
}

bool CDamageNumber::Update()
{
    // The initial delay of 20 holds the popup still for 20 updates, and the split starts on the
    // next. CutDelay skips what is left of it.
    if (delay_ >= 1) {
        --delay_;
        return true;
    }
    streak_.Step();
    // Tested before stepping, so the call that completes the spread still returns true and the
    // widest position can be drawn once before the layer erases the popup.
    if (spread_.step >= spread_.count) {
        spread_.current = 30;
        return false;
    }
    spread_.Step();
    return true;
}

void CDamageNumber::Draw(const bren::CCamera& camera, float viewportWidth, float viewportHeight)
{
    if (!projected_) {
        // Until the spot comes into view nothing is drawn, but Update keeps counting, so a popup
        // can end without being seen.
        if (!camera.GetFrustum().TestPoint(position_))
            return;
        float screen[2];
        camera.WorldToScreen(screen, position_, unsigned(viewportWidth), unsigned(viewportHeight));
        const bren::ScreenScale& scale = bren::GetScreenScale();
        // Turns viewport pixels into the unscaled units used for the sprites: at a scale of 2,
        // pixel 640 becomes 320.
        sx_ = screen[0] / scale.scaleX;
        sy_ = screen[1] / scale.scaleY;
        projected_ = true;
    }
    float x0 = sx_ - float(width_ / 2);
    const float y0 = sy_ - float(height_ / 2);
    const float s = float(spread_.current);
    for (std::int32_t digit : digits_) {
        const CHudGlyph* g = CHudGlyphTable::Get(digit);
        // The glyph is 32 high: its upper 16 rows slide left by s and its lower 16 slide right.
        digitSprite_->DrawPart(x0 - s, y0, 16.0f, 16.0f, float(g->u), float(g->v), nullptr, true);
        digitSprite_->DrawPart(x0 + s, y0 + 16.0f, 16.0f, 16.0f, float(g->u), float(g->v + 16), nullptr, true);
        x0 += 16.0f;
    }
    // The damage label at four fifths of its size, split like the digits.
    const CHudGlyph* label = CHudGlyphTable::Get(12);
    // x0 now stands just after the last digit. The halves move the opposite way to the digits',
    // upper right and lower left. Each is 8 * 0.8 = 6.4 high, so the second starts at 12.8 + 6.4 =
    // 19.2.
    digitSprite_->DrawStretched(x0 + s, y0 + 12.8f, 51.2f, 6.4f, float(label->u), float(label->v), 64.0f, 8.0f,
                                nullptr, false, false, true);
    digitSprite_->DrawStretched(x0 - s, y0 + 19.2f, 51.2f, 6.4f, float(label->u), float(label->v + 8), 64.0f, 8.0f,
                                nullptr, false, false, true);
    if (delay_ == 0 && streak_.current > 0) {
        // The multiplication copies the level into all three colour bytes, so 128 gives 0x808080.
        // The popups share this sprite, so the colour must be set before each draw.
        streakSprite_->SetRgb(DWORD(streak_.current) * 0x010101u, -1);
        const auto [w, h] = SpriteTextureSize(*streakSprite_);
        streakSprite_->Draw(sx_ - 128.0f, sy_ - 8.0f, float(w), float(h), nullptr, true);
    }
}

// ---------------------------------------------------------------------------------------------

CDamageNumberLayer::CDamageNumberLayer()
    : yellow_(1, 0), red_(1, 0),
      streak_(bren::CSprite2D::Load("hash00.bmp", 130, 3, 0, static_cast<D3DPOOL>(1), 1))
{
    yellow_.LoadNamed(std::string("str_") + "yellow" + ".tml");
    red_.LoadNamed(std::string("str_") + "red" + ".tml");
}

void CDamageNumberLayer::Add(std::int32_t value, const D3DXVECTOR3& position, std::int32_t colour)
{
    // back() on an empty list is undefined, hence the test.
    if (!popups_.empty())
        popups_.back()->CutDelay();
    popups_.push_back(bren::ref_object<CDamageNumber>(
        new CDamageNumber(value, position, colour == kRed ? &red_ : &yellow_, &streak_)));
}

void CDamageNumberLayer::Update()
{
    for (auto it = popups_.begin(); it != popups_.end();)
        it = (*it)->Update() ? std::next(it) : popups_.erase(it);
}

void CDamageNumberLayer::Draw(const bren::CCamera& camera)
{
    D3DVIEWPORT8 viewport{};
    if (FAILED(bren::CD3D8::GetInstance().GetDevice()->GetViewport(&viewport)))
        return;
    for (const bren::ref_object<CDamageNumber>& popup : popups_)
        popup->Draw(camera, float(viewport.Width), float(viewport.Height));
}

} // namespace thv
