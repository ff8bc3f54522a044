/*
 * Runs a widget's states, fades, moves and event handlers. SetActive and SetShown only raise
 * events; the handlers registered by the constructor change the flag bits, and RaiseEvent starts a
 * state fade when it sees that the flags differ. Update then advances the state fade, the
 * whole-widget fade and the move by one frame, and Draw passes the combined alpha to the node when
 * it has changed. A hide is completed only by EVENT_FINISH_FADE, which clears the shown bit.
 */
#include "game/ui/widgets/widget.h"

#include <algorithm>

#include "framework/gfx/gui_skin.h"

namespace thv {

CGuiWidget::CGuiWidget(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                       const bren::ref_object<bren::CGuiLayout>& layout, const bren::ref_object<bren::CGuiFrame>& drawer)
    : CGuiNode(x, y, width, height, layout, drawer)
{
    // The fade and both moves start out finished, the fade at full 255, while the state alpha
    // starts at 0.
    fade_.Init(255, 255, 1, 1);
    stateAlpha_.Init(0, 0, 1, 0);
    moveX_.Init(0, 0, 1, 1);
    moveY_.Init(0, 0, 1, 1);
    // Bound to the virtual operations, so an override changes what the event does.
    AddHandler(EVENT_ACTIVATE, MakeHandler(this, &CGuiWidget::SetActive, true));
    AddHandler(EVENT_DEACTIVATE, MakeHandler(this, &CGuiWidget::SetActive, false));
    AddHandler(EVENT_ACTIVATED, MakeHandler(this, &CGuiWidget::OnActivated));
    AddHandler(EVENT_DEACTIVATED, MakeHandler(this, &CGuiWidget::OnDeactivated));
    AddHandler(EVENT_SHOW, MakeHandler(this, &CGuiWidget::OnShow, true));
    AddHandler(EVENT_HIDE, MakeHandler(this, &CGuiWidget::OnShow, false));
    AddHandler(EVENT_UPDATE, MakeHandler(this, &CGuiWidget::Update));
    AddHandler(EVENT_FINISH_FADE, MakeHandler(this, &CGuiWidget::FinishStateFade));
    AddHandler(EVENT_DRAW, MakeHandler(this, &CGuiWidget::OnDrawEvent));
    AddHandler(EVENT_MOVE_STARTED, MakeHandler(this, &CGuiWidget::OnMoveStarted));
    AddHandler(EVENT_RESERVED, MakeHandler(this, &CGuiWidget::OnEvent10));
    CGuiNode::SetSize(width, height);
    // These need the handlers added above. The show replaces the deactivate fade, so a new widget
    // is inactive and shown, and its state alpha climbs from 0 to 128 over five updates.
    RaiseEvent(EVENT_DEACTIVATED);
    RaiseEvent(EVENT_SHOW);
}

CGuiWidget::~CGuiWidget() { handlers_.clear(); }

// Ends a running fade at the given value. The node's own alpha follows at the next draw, scaled by
// the state alpha.
void CGuiWidget::SetAlpha(std::uint8_t alpha)
{
    fade_.start = fade_.current;
    fade_.current = fade_.target = alpha;
    fade_.step = fade_.count = 1;
}

// appliedAlpha_ starts at 0xFFFF, which no 8-bit alpha equals, so the first draw always applies
// one. With a fade of 255, state 256 gives 255 and state 128 gives 127.
void CGuiWidget::Draw()
{
    const std::uint8_t alpha = GetDrawAlpha();
    if (alpha != appliedAlpha_) {
        appliedAlpha_ = alpha;
        ApplyAlpha();
    }
    CGuiNode::Draw();
}

void CGuiWidget::SetActive(bool on) { RaiseEvent(on ? EVENT_ACTIVATED : EVENT_DEACTIVATED); }

void CGuiWidget::SetShown(bool on) { RaiseEvent(on ? EVENT_SHOW : EVENT_HIDE); }

void CGuiWidget::MoveTo(std::int32_t x, std::int32_t y, std::int32_t frames)
{
    // Without frames the widget is placed at once and no move event is raised.
    if (frames < 1) {
        SetPosition(x, y);
        return;
    }
    auto start = [frames](CGuiRange<std::int32_t>& axis, std::int32_t from, std::int32_t to) {
        if (to != from) {
            axis.start = axis.current = from;
            axis.target = to;
            axis.count = frames;
            axis.step = 0;
            return true;
        }
        // An axis that stays put gets a finished range, which Update leaves alone and
        // GetMoveProgress counts as 1.
        axis.start = axis.current = axis.target = from;
        axis.step = axis.count = 1;
        return false;
    };
    // Both axes are set up before the test, since a call inside the || could be skipped. Moving
    // from 10 to 30 in 4 frames gives 15, 20, 25, 30.
    const bool movedX = start(moveX_, GetX(), x);
    const bool movedY = start(moveY_, GetY(), y);
    if (movedX || movedY)
        RaiseEvent(EVENT_MOVE_STARTED);
}

// A finished move reports 0, not 1, so ask IsMoveDone to tell the end from the start. Otherwise
// the axis further behind counts: 3 of 4 steps on x with y at rest gives 0.75.
float CGuiWidget::GetMoveProgress() const
{
    if (IsMoveDone())
        return 0.0f;
    auto part = [](const CGuiRange<std::int32_t>& r) {
        return r.count != 0 ? static_cast<float>(r.step) / static_cast<float>(r.count) : 1.0f;
    };
    return std::min(part(moveX_), part(moveY_));
}

// Starting from the current value lets a new fade take over a running one without a jump.
void CGuiWidget::FadeTo(std::uint8_t target, std::int32_t frames) { StartFade(fade_.current, target, frames); }

void CGuiWidget::StartFade(std::uint8_t start, std::uint8_t target, std::int32_t frames)
{
    fade_.start = fade_.current = start;
    fade_.target = target;
    fade_.count = frames;
    fade_.step = 0;
}

void CGuiWidget::RaiseEvent(std::int32_t id)
{
    // Compared after the handlers ran, so a flag change made by any of them starts the fade. When
    // they only cleared a fade kind, StartStateFade finds none and returns.
    const std::uint32_t before = flags_;
    auto it = handlers_.find(id);
    if (it != handlers_.end() && !it->second.empty()) {
        // A snapshot: the sequence may change under the calls. The copies keep each delegate
        // alive while it runs, even when it removes itself.
        const std::vector<DelegateRef> snapshot = it->second;
        for (std::size_t i = 0; i < snapshot.size(); ++i) {
            // The first handler needs no check, as nothing has run since the snapshot was taken.
            if (i > 0) {
                auto now = handlers_.find(id);
                if (now == handlers_.end())
                    break;
                const bool still = std::any_of(now->second.begin(), now->second.end(), [&](const DelegateRef& h) {
                    return h.pointer() == snapshot[i].pointer();
                });
                if (!still)
                    continue;
            }
            snapshot[i]->Invoke();
        }
    }
    if (flags_ != before)
        StartStateFade();
}

// Refusing empty handles here is what lets RaiseEvent invoke without a null check.
bool CGuiWidget::AddHandler(std::int32_t id, const DelegateRef& handler)
{
    if (!handler)
        return false;
    handlers_[id].push_back(handler);
    return true;
}

bool CGuiWidget::AddHandler(std::int32_t id, bren::delegate* handler)
{
    if (handler == nullptr)
        return false;
    return AddHandler(id, DelegateRef(handler));
}

// Takes the newest handler, whoever added it. One removal too many takes the widget's own: without
// the constructor's handler for EVENT_ACTIVATED, SetActive(true) no longer sets the active bit.
DelegateRef CGuiWidget::RemoveHandler(std::int32_t id)
{
    auto it = handlers_.find(id);
    if (it == handlers_.end() || it->second.empty())
        return {};
    DelegateRef last = it->second.back();
    it->second.pop_back();
    return last;
}

std::size_t CGuiWidget::HandlerCount(std::int32_t id) const
{
    auto it = handlers_.find(id);
    return it == handlers_.end() ? 0 : it->second.size();
}

// The mask drops the active bit and all four fade kinds, so one kind is set at a time and the
// shown bit survives: 0x00000003 becomes 0x80000002.
void CGuiWidget::OnDeactivated() { flags_ = (flags_ & 0x0FFFFFFEu) | kFadeDeactivate; }

void CGuiWidget::OnActivated() { flags_ = (flags_ & 0x0FFFFFFEu) | kFadeActivate | kWidgetActive; }

// Hiding leaves the shown bit set, so the widget is still drawn while it fades out.
void CGuiWidget::OnShow(bool on)
{
    flags_ = (flags_ & 0x0FFFFFFFu) | (on ? (kFadeShow | kWidgetShown) : kFadeHide);
}

// Full is 256 because GetDrawAlpha shifts the product right by 8. Starting from the current value
// avoids a jump: a hide from 256 passes 205, 154, 103 and 52 before 0.
void CGuiWidget::StartStateFade()
{
    std::uint16_t target;
    if (flags_ & kFadeShow)
        target = IsActive() ? 256 : 128;
    else if (flags_ & kFadeHide)
        target = 0;
    else if (flags_ & kFadeActivate)
        target = 256;
    else if (flags_ & kFadeDeactivate)
        target = 128;
    else
        return;
    stateAlpha_.start = stateAlpha_.current;
    stateAlpha_.target = target;
    stateAlpha_.count = 5;
    stateAlpha_.step = 0;
}

// Jumps to the end of the state fade whatever its step, and applies the alpha at once instead of
// at the next draw.
void CGuiWidget::FinishStateFade()
{
    // A hide whose fade already ran out has cleared its kind; its target 0 still tells it (no
    // other kind fades to 0), so the widget does not stay shown for ever.
    if ((flags_ & kFadeHide) || ((flags_ & kFadeKinds) == 0 && stateAlpha_.target == 0))
        flags_ &= ~kWidgetShown;
    flags_ &= ~kFadeKinds;
    stateAlpha_.step = stateAlpha_.count;
    stateAlpha_.current = stateAlpha_.target;
    const std::uint8_t alpha = GetDrawAlpha();
    if (alpha != appliedAlpha_) {
        appliedAlpha_ = alpha;
        ApplyAlpha();
    }
}

void CGuiWidget::Update()
{
    // The fifth update reaches the target and the sixth clears the fade kind. The shown bit is
    // left to FinishStateFade.
    if (flags_ & kFadeKinds) {
        if (stateAlpha_.step < stateAlpha_.count) {
            stateAlpha_.Step();
        } else {
            stateAlpha_.step = stateAlpha_.count;
            stateAlpha_.current = stateAlpha_.target;
            flags_ &= ~kFadeKinds;
        }
    }
    if (fade_.step != fade_.count)
        fade_.Step();
    // Only a moving axis is written, so a position set directly on a resting axis is kept.
    if (moveX_.step != moveX_.count) {
        moveX_.Step();
        SetX(moveX_.current);
    }
    if (moveY_.step != moveY_.count) {
        moveY_.Step();
        SetY(moveY_.current);
    }
}

// The qualified call matters: this class's SetAlpha would overwrite the fade with the combined
// alpha.
void CGuiWidget::ApplyAlpha() { CGuiNode::SetAlpha(GetDrawAlpha()); }

void CGuiWidget::OnDrawEvent()
{
    if (IsShown())
        DrawContent();
}

CGuiPanel::CGuiPanel(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, const std::string& skin)
    : CGuiWidget(x, y, width, height), skin_(skin)
{
    if (skin.empty())
        return;
    // Position and size are given again once the skin is on, because the base constructor set them
    // on a bare node.
    bren::ApplyGuiSkin(*this, skin);
    SetPosition(x, y);
    SetSize(width, height);
}

namespace {
std::string& DefaultSkin()
{
    // Built on the first call, so the name can be used during static initialisation too.
    static std::string name;
    return name;
}
} // namespace

const std::string& GetDefaultWindowSkin() { return DefaultSkin(); }

void SetDefaultWindowSkin(const std::string& name)
{
    if (&name != &DefaultSkin())
        DefaultSkin() = name;
}

CGuiWidget* AsWidget(bren::CGuiNode* node) { return dynamic_cast<CGuiWidget*>(node); }

} // namespace thv
