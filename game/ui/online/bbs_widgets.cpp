/*
 * Shows board notices one at a time in a fading label and gives the message list a look that
 * depends on where the focus is. The front of the label's queue is the notice on show: Update
 * moves it through its phases and DrawContent turns the step into opacity. The list keeps two
 * cursor sprites and copies one into the base list's image slot when its mode changes.
 */
#include "game/ui/online/bbs_widgets.h"

#include <algorithm>

#include "framework/core/text.h"
#include "framework/gfx/texture_cache.h"

namespace thv {

namespace {

constexpr std::uint32_t kNoticeRgb = 0xFFC040u;
constexpr std::uint32_t kListHighlightRgb = 0x0000FFu;

} // namespace

CBbsNoticeLabel::CBbsNoticeLabel(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height)
    : CGuiLabel(x, y, width, height, "")
{
    text_.SetRgb(kNoticeRgb, -1);
}

void CBbsNoticeLabel::Show(const CBbsMessage& message)
{
    // SetText keeps the sprite's colour.
    SetText(message.GetDisplayText(true));
}

void CBbsNoticeLabel::Queue(const BbsMessageRef& message)
{
    if (message.empty())
        return;
    // Only an empty queue starts a fade here. Otherwise the notice on show runs on, and Update
    // takes the next one in turn.
    if (queue_.empty()) {
        phase_ = 0;
        step_ = 0;
        Show(*message);
    }
    queue_.push_back(message);
}

// A notice lasts 100 updates: 20 fading in, 60 held, 20 fading out. It stays at the front until
// the last of them, and step_ is then 0, where the next fade begins.
void CBbsNoticeLabel::Update()
{
    CGuiLabel::Update();
    if (queue_.empty())
        return;
    switch (phase_) {
    case 0:
        if (++step_ >= kFadeSteps) {
            phase_ = 1;
            hold_ = 0;
        }
        break;
    case 1:
        if (++hold_ >= kHoldFrames)
            phase_ = 2;
        break;
    default:
        if (step_ > 0)
            --step_;
        if (step_ == 0) {
            queue_.pop_front();
            if (queue_.empty()) {
                SetText("");
            } else {
                phase_ = 0;
                Show(*queue_.front());
            }
        }
        break;
    }
}

void CBbsNoticeLabel::DrawContent()
{
    // Only the text fades, on top of the widget's own alpha: step 10 at alpha 200 draws it at 100.
    const float fade = std::min(1.0f, step_ * 0.05f);
    text_.SetAlpha(static_cast<BYTE>(GetDrawAlpha() * fade), -1);
    CGuiLabel::DrawContent();
}

// ---------------------------------------------------------------------------------------------

CBbsMessageList::CBbsMessageList(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height)
    : CGuiList(true, true, x, y, width, height), ownCursor_(images_[IMAGE_CURSOR]), plainCursor_(ownCursor_)
{
    highlight_.Init(kListHighlightRgb);
    // Without a texture record the plain cursor is named with a size of 0 by 0.
    const bren::CTextureRecord* record = ownCursor_.texture.GetRecord();
    const std::int32_t w = record != nullptr ? static_cast<std::int32_t>(record->width) : 0;
    const std::int32_t h = record != nullptr ? static_cast<std::int32_t>(record->height) : 0;
    plainCursor_.texture = bren::LoadTexture(PlainCursorName(w, h), 130, static_cast<D3DPOOL>(1), 1, 0);
}

// A 16 by 16 cursor gives "[4294967295:16:16].bmp".
std::string CBbsMessageList::PlainCursorName(std::int32_t width, std::int32_t height)
{
    // The colour as the 32-bit unsigned value of -1 (white), in decimal.
    return bren::FormatString("[%lu:%d:%d].bmp", static_cast<unsigned long>(0xFFFFFFFFu), width, height);
}

void CBbsMessageList::UseCursor(const bren::CSprite2D& sprite)
{
    bren::CSprite2D& cursor = images_[IMAGE_CURSOR];
    std::copy(std::begin(sprite.vertices), std::end(sprite.vertices), std::begin(cursor.vertices));
    cursor.texture = sprite.texture;
    cursor.mode = sprite.mode;
}

// mode_ starts at -1, so a first call with 0 still takes effect.
void CBbsMessageList::SetMode(std::int32_t mode)
{
    if (mode == mode_)
        return;
    mode_ = mode;
    SetActive(mode != 0);
    UseCursor(mode == 2 ? ownCursor_ : plainCursor_);
    showCursor_ = mode == 2;
    highlightCurrent = mode == 2;
}

// A widget linked after this call does not learn the state until the next one.
void CBbsMessageList::SetActive(bool on)
{
    CGuiList::SetActive(on);
    if (!linked_.empty())
        linked_->SetActive(on);
}

void CBbsMessageList::Update()
{
    highlight_.Pulse();
    CGuiList::Update();
}

// Mode 1 marks the list as a whole; in mode 2 the current row is highlighted instead.
void CBbsMessageList::OnDrawBegin(std::int32_t)
{
    if (mode_ == 1)
        highlight_.DrawOver(*this, nullptr);
}

} // namespace thv
