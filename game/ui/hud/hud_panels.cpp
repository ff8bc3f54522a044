/*
 * Runs and draws two kinds of sliding read-outs: rows of digits and the plate of a target.
 * CHudNumberPanels owns the digit sprite, which its rows borrow through a plain pointer, one combo
 * pair that is reused by each call, and a queue to which each gain adds a new pair. ShowCombo,
 * QueueGain and SetTarget only set state; Update moves the counters and slides once per frame, and
 * Draw turns them into positions and fades. The plate shares nothing with the rows and keeps its
 * own slide and countdown.
 */
#include "game/ui/hud/hud_panels.h"

#include <algorithm>

#include "framework/core/text.h"
#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/render_mode.h"
#include "game/app/game_data.h"
#include "game/ui/hud/hud_timer.h"

namespace thv {

// Tries the game data's font first, then the one found by name. Either is returned only if it is
// registered, so callers need to test for null alone.
bren::CGlyphCache* HudTextFont()
{
    if (bren::CGlyphCache* font = GetLargeFont(); bren::IsFontRegistered(font))
        return font;
    bren::CGlyphCache* font = bren::FindFont("large");
    return bren::IsFontRegistered(font) ? font : nullptr;
}

// ---------------------------------------------------------------------------------------------

CHudNumberPanel::CHudNumberPanel(CHudNumberPanels* owner, std::int32_t kind)
    : owner_(owner), kind_(kind), rowY_(180 + (kind - 11) * 32), glyphs_{kind, -1, -1, -1, -1, -1}
{
    slide_.Init(0.0f, 1.0f, 8, 0);
}

void CHudNumberPanel::Show(std::int32_t value, std::int32_t delay)
{
    // The cap keeps a large value to the five characters the loop reads. 1234 becomes " 1234", so
    // the glyphs are -1, 1, 2, 3, 4 and the blank is skipped in Draw.
    const std::string digits = bren::FormatString("%5d", std::min(value, 99999));
    glyphs_[0] = kind_;
    for (int i = 1; i <= 5; ++i) {
        const char c = digits[std::size_t(i - 1)];
        glyphs_[i] = c == ' ' ? -1 : c - '0';
    }
    // The digits change in every phase, but the motion depends on where the row is. A row still
    // entering keeps its remaining delay and its slide.
    switch (phase_) {
    case Phase::None:
        phase_ = Phase::Entering;
        counter_ = delay;
        break;
    case Phase::Holding:
        counter_ = 60;
        break;
    case Phase::Leaving:
        // The slide step is left as it is, so a row caught at step 3 of 8 turns back and goes on
        // to 4 without a jump.
        phase_ = Phase::Entering;
        counter_ = 0;
        break;
    case Phase::Entering:
        break;
    }
}

// Without another Show, a row with no delay lives 79 updates: 8 to slide in, 1 to start holding,
// 61 to hold, 8 to slide out and 1 to end. A delay adds its own frames in front.
void CHudNumberPanel::Update()
{
    switch (phase_) {
    case Phase::None:
        break;
    case Phase::Entering:
        if (counter_ >= 1) {
            --counter_;
        } else if (slide_.step < slide_.count) {
            ++slide_.step;
            slide_.current = slide_.ValueAt(slide_.step);
        } else {
            slide_.current = 1.0f;
            phase_ = Phase::Holding;
            counter_ = 60;
        }
        break;
    case Phase::Holding:
        // The test comes after the decrement, so a counter of 60 lasts 61 updates.
        if (--counter_ < 0)
            phase_ = Phase::Leaving;
        break;
    case Phase::Leaving:
        if (slide_.step > 0) {
            --slide_.step;
            slide_.current = slide_.ValueAt(slide_.step);
        } else {
            phase_ = Phase::None;
        }
        break;
    }
}

void CHudNumberPanel::Draw(int x, int y)
{
    if (phase_ == Phase::None)
        return;
    const float f = slide_.current;
    // At f = 0 this is x + 724 and at f = 1 it is x + 572, so with x = 0 the row comes in from
    // beyond the right edge of the 640-wide screen.
    const std::int32_t X = x - static_cast<std::int32_t>(f * 152.0f - 724.0f);
    const std::int32_t Y = y + rowY_;
    const auto alpha = static_cast<BYTE>(static_cast<std::int32_t>(f * 255.0f));
    bren::CSprite2D& sprite = owner_->GetDigits();
    // The rows of one owner share this sprite, so each sets its own fade before drawing.
    sprite.SetAlpha(alpha, -1);
    // Label glyphs are 16 high and digits 32, so the label goes 16 lower to share their bottom
    // edge.
    CHudGlyphTable::Draw(sprite, glyphs_[0], float(X), float(Y + 16));
    for (int i = 1; i <= 5; ++i)
        if (glyphs_[i] >= 0) {
            sprite.SetAlpha(alpha, -1);
            CHudGlyphTable::Draw(sprite, glyphs_[i], float(X - 100 + 16 * i), float(Y));
        }
}

void CHudNumberPanel::Reset()
{
    phase_ = Phase::None;
    counter_ = 0;
    slide_.step = 0;
    slide_.current = slide_.start;
}

// ---------------------------------------------------------------------------------------------

CHudNumberPair::CHudNumberPair(CHudNumberPanels* owner, std::int32_t firstKind, std::int32_t secondKind)
    : first(owner, firstKind), second(owner, secondKind)
{
}

void CHudNumberPair::Update()
{
    first.Update();
    second.Update();
}

void CHudNumberPair::Draw(int x, int y)
{
    first.Draw(x, y);
    second.Draw(x, y);
}

void CHudNumberPair::Reset()
{
    first.Reset();
    second.Reset();
}

// ---------------------------------------------------------------------------------------------

void CHudGainQueue::Update()
{
    if (pairs.empty())
        return;
    // This reference keeps the pair alive until the function returns, even after pop_front.
    const bren::ref_object<CHudNumberPair> front = pairs.front();
    front->Update();
    // The second row starts 10 frames after the first and so ends last; its end means that both
    // are done. The next pair starts on the following update.
    if (front->second.GetPhase() == CHudNumberPanel::Phase::None)
        pairs.pop_front();
}

void CHudGainQueue::Draw(int x, int y)
{
    if (!pairs.empty())
        pairs.front()->Draw(x, y);
}

void CHudGainQueue::Reset() { pairs.clear(); }

// ---------------------------------------------------------------------------------------------

CHudNumberPanels::CHudNumberPanels()
    : pair_(new CHudNumberPair(this, 11, 12)), gains_(new CHudGainQueue()), digits_(1, 0)
{
    // The combo pair was built before this sprite, which works because the rows only store the
    // owner's pointer and first use the sprite in Draw.
    digits_.LoadNamed("str_silver.tml");
}

void CHudNumberPanels::ShowCombo(std::int32_t hits, std::int32_t damage)
{
    if (hits <= 0)
        return;
    pair_->first.Show(hits, 0);
    pair_->second.Show(damage, 10);
}

void CHudNumberPanels::QueueGain(std::int32_t first, std::int32_t second)
{
    // Show puts both rows into Entering at once, but their delays stand still until the pair
    // reaches the front, because the queue updates no other pair.
    bren::ref_object<CHudNumberPair> pair(new CHudNumberPair(this, 13, 14));
    pair->first.Show(first, 0);
    pair->second.Show(second, 10);
    gains_->pairs.push_back(pair);
}

void CHudNumberPanels::Update()
{
    pair_->Update();
    gains_->Update();
}

void CHudNumberPanels::Draw(int x, int y)
{
    pair_->Draw(x, y);
    gains_->Draw(x, y);
}

void CHudNumberPanels::Reset()
{
    pair_->Reset();
    gains_->Reset();
}

// ---------------------------------------------------------------------------------------------

CHudTargetPlate::CHudTargetPlate()
    : plate_(bren::CSprite2D::Load("gauge01.tml", 130, 1, 0, static_cast<D3DPOOL>(1), 1)),
      barTexture_(bren::LoadTexture("durbar_w.tml", 130, static_cast<D3DPOOL>(1), 1, 0)),
      bar_(0.0f, 1.0f, 0.0f, 1.0f, true)
{
    // The font is looked up only here. Without one, text_ stays empty and the plate is drawn
    // without its text.
    if (bren::CGlyphCache* font = HudTextFont())
        text_.emplace(font, "", 0);
    slide_.Init(0.0f, 1.0f, 4, 0);
}

void CHudTargetPlate::SetTarget(const std::string& name, std::uint8_t level, float hp)
{
    const std::string levelText = level == 255 ? std::string("??") : bren::FormatString("%2d", int(level));
    // The name is padded to 16 characters but not cut, so the level lines up only for names up to
    // that length.
    const std::string text = bren::FormatString("%-16s Lv%2s", name.c_str(), levelText.c_str());
    // Only a change rebuilds the glyphs.
    if (text_ && text_->GetText() != text)
        text_->SetText(text);
    bar_.SetValue(hp);
    showCounter_ = 30;
}

void CHudTargetPlate::Update()
{
    // After one SetTarget the plate slides in during updates 1 to 4, stays until update 30 and
    // slides out during 31 to 34. A new hit while it leaves raises the step again from where it
    // is.
    if (showCounter_ > 0) {
        --showCounter_;
        if (slide_.step < slide_.count)
            ++slide_.step;
    } else if (slide_.step > 0) {
        --slide_.step;
    }
    slide_.current = slide_.ValueAt(slide_.step);
}

void CHudTargetPlate::Draw(int x, int y)
{
    if (slide_.step == 0)
        return;
    const float c = slide_.current;
    const auto level = static_cast<BYTE>(static_cast<std::int32_t>(c * 255.0f));
    // The plate starts its own width of 192 to the right of x and ends at x.
    const std::int32_t X = x - static_cast<std::int32_t>(c * 192.0f - 192.0f);
    plate_.SetAlpha(level, -1);
    plate_.DrawPart(float(X), float(y), 192.0f, 64.0f, 0.0f, 0.0f, nullptr, true);
    if (text_)
        text_->DrawFaded(float(X + 33), float(y + 6), level, -1, nullptr, true);
    // The bar goes straight to the device, so the texture stages, the render mode and the texture
    // must be set before it is drawn.
    if (ResetTextureStages() == nullptr || FAILED(bren::SetRenderMode(3)))
        return;
    IDirect3DDevice8* device = bren::CD3D8::GetInstance().GetDevice();
    if (FAILED(device->SetTexture(0, barTexture_.GetTexture())))
        return;
    // The multiplication copies the level into red, green and blue: 128 gives 0xFF808080. The bar
    // thus fades by colour while its vertex alpha stays full.
    bar_.SetColor(0xFF000000u | DWORD(level) * 0x010101u);
    bar_.Draw(float(X + 32), float(y + 31), 128.0f, 8.0f);
}

void CHudTargetPlate::Reset()
{
    // Step 0 hides the plate at once, without the slide out; the text and the bar's value stay
    // until the next SetTarget.
    showCounter_ = 0;
    slide_.step = 0;
    slide_.current = slide_.start;
}

} // namespace thv
