/*
 * Shows queued notices one after another through a single label. Update moves the front notice
 * through the phases Idle, Entering, Shown and Leaving and takes it off the list only when the
 * slide out is done, so in every phase but Idle the front of notices_ is the one on screen. Add
 * and Clear both lean on that rule.
 */
#include "game/ui/hud/notice_queue.h"

#include <cmath>

#include "game/app/game_data.h"
#include "game/ui/hud/hud_panels.h"

namespace thv {

CNoticeQueue::CNoticeQueue()
{
    if (HudTextFont() == nullptr)
        return;
    label_.emplace(640, 480, 0, 0, "", "large", GetDefaultWindowSkin());
    label_->SetActive(true);
}

bool CNoticeQueue::Add(const std::string& text, std::int32_t sound, std::int32_t flags)
{
    if ((flags & kDropDuplicate) != 0 && !notices_.empty() && notices_.back().text == text)
        return false;
    Notice notice{text, sound, flags};
    if ((flags & kFirst) != 0) {
        auto at = notices_.begin();
        // The front notice is on screen, so the new one goes in behind it; placed before it, it
        // would be popped in its stead at the end of the slide.
        if (phase_ != Phase::Idle && at != notices_.end())
            ++at;
        notices_.insert(at, std::move(notice));
    } else {
        notices_.push_back(std::move(notice));
    }
    return true;
}

void CNoticeQueue::Clear(std::int32_t mask)
{
    // This one goes whatever the mask says. A notice still entering that survives the mask starts
    // its slide again, as the phase returns to Idle.
    if ((phase_ == Phase::Shown || phase_ == Phase::Leaving) && !notices_.empty())
        notices_.pop_front();
    if (mask == -1)
        notices_.clear();
    else
        notices_.remove_if([mask](const Notice& n) { return (n.flags & mask) != 0; });
    if (label_)
        label_->SetAlpha(0);
    phase_ = Phase::Idle;
}

void CNoticeQueue::StartEntering()
{
    const Notice& notice = notices_.front();
    phase_ = Phase::Entering;
    bren::CTextSprite& sprite = label_->GetTextSprite();
    sprite.SetText(notice.text);
    SIZE size{0, 0};
    sprite.GetTextSize(size, -1);
    label_->SetContentSize(size.cx + 8, size.cy + 8);
    label_->SetText(notice.text);
    const std::int32_t width = label_->GetWidth();
    const std::int32_t y = static_cast<std::int32_t>(std::floor((480 - label_->GetHeight()) / 2.0)) - 40;
    label_->SetPosition(-width, y);
    label_->MoveTo(static_cast<std::int32_t>(std::floor((640 - width) / 2.0)), y, 6);
    label_->StartFade(0, 255, 6);
    if (notice.sound != 0)
        PlaySe(notice.sound);
}

void CNoticeQueue::Update()
{
    if (notices_.empty() || !label_)
        return;
    switch (phase_) {
    case Phase::Idle:
        StartEntering();
        break;
    case Phase::Entering:
        if (label_->IsMoveDone()) {
            phase_ = Phase::Shown;
            // The reading time grows with the byte count: 20 bytes give 35, and the notice leaves
            // on the 36th update in this phase.
            shown_ = static_cast<std::int32_t>(label_->GetText().size()) + 15;
        }
        break;
    case Phase::Shown:
        if (--shown_ < 0) {
            phase_ = Phase::Leaving;
            label_->MoveTo(640, label_->GetY(), 4);
            label_->StartFade(255, 0, 4);
        }
        break;
    case Phase::Leaving:
        if (label_->IsMoveDone()) {
            notices_.pop_front();
            phase_ = Phase::Idle;
        }
        break;
    }
    label_->RaiseEvent(CGuiWidget::EVENT_UPDATE);
}

void CNoticeQueue::Draw(int, int)
{
    if (phase_ != Phase::Idle && label_)
        label_->RaiseEvent(CGuiWidget::EVENT_DRAW);
}

} // namespace thv
