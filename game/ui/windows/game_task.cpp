/*
 * Runs a task's frames, manages a list of widgets with one active entry, and draws through the
 * virtual screen. The task hands Frame to its base class as the frame handler, and Frame renders
 * only when Update answers true. The holder stores no active index: it looks for the first active
 * widget on each call, so a change made directly on a widget counts at once.
 */
#include "game/ui/windows/game_task.h"

#include "framework/core/delegate.h"
#include "framework/gfx/d3d8_device.h"
#include "game/app/virtual_screen.h"

namespace thv {

namespace {
bren::ref_object<bren::CFrameTimer> NewFrameClock()
{
    return bren::ref_object<bren::CFrameTimer>(static_cast<bren::CFrameTimer*>(new bren::CGameFrameTimer(30)));
}
} // namespace

CGameTask::CGameTask() : bren::CTask(NewFrameClock())
{
    SetFrameHandler(bren::ref_object<bren::delegate>(bren::make_delegate(this, &CGameTask::Frame)));
}

void CGameTask::Frame()
{
    if (Update())
        Render();
}

bool CGameTask::Render() { return ComposeFrame(true) >= 0; }

void CGameTask::Pause() { GetFrameTimer()->Reset(); }

// Resets the clock as Pause does, so that timing after the break starts afresh.
void CGameTask::Resume() { GetFrameTimer()->Reset(); }

void CSpriteHolder::Add(bren::CGuiNode* widget)
{
    if (widget)
        widgets_.push_back(bren::ref_object<bren::CGuiNode>(widget, false));
}

// Gives null for a node that is not a CGuiWidget, which callers have to test; i must lie within
// the list.
CGuiWidget* CSpriteHolder::WidgetOf(std::size_t i) const { return AsWidget(widgets_[i].pointer()); }

void CSpriteHolder::BroadcastEvent(std::int32_t id)
{
    // By index: a handler may add to the list.
    for (std::size_t i = 0; i < widgets_.size(); ++i)
        if (CGuiWidget* w = WidgetOf(i))
            w->RaiseEvent(id);
}

void CSpriteHolder::BroadcastFade(std::uint8_t target, std::int32_t frames)
{
    for (std::size_t i = 0; i < widgets_.size(); ++i)
        if (CGuiWidget* w = WidgetOf(i))
            w->FadeTo(target, frames);
}

void CSpriteHolder::SetActiveIndex(std::int32_t index)
{
    // An index outside the list, such as -1, turns every widget off.
    for (std::size_t i = 0; i < widgets_.size(); ++i)
        if (CGuiWidget* w = WidgetOf(i))
            w->SetActive(static_cast<std::int32_t>(i) == index);
}

bool CSpriteHolder::IsFirstFadeDone() const
{
    // Having nothing to wait for counts as done, be it an empty list or a first node that is no
    // CGuiWidget.
    if (widgets_.empty())
        return true;
    const CGuiWidget* w = WidgetOf(0);
    return w == nullptr || w->IsFadeDone();
}

CGuiWidget& CSpriteHolder::GetWidgetAt(std::int32_t index) const
{
    const std::int64_t n = static_cast<std::int64_t>(widgets_.size());
    // Negative indexes count from the end: with four widgets -1 gives 3, -4 gives 0 and -5 throws.
    const std::int64_t i = index < 0 ? n + index : index;
    if (i < 0 || i >= n)
        throw bren::Common::CIndexOutOfBoundsException("out of Index");
    CGuiWidget* w = WidgetOf(static_cast<std::size_t>(i));
    if (w == nullptr)
        throw bren::Common::CNullPointerException("null");
    return *w;
}

std::int32_t CSpriteHolder::ActiveIndex() const
{
    for (std::size_t i = 0; i < widgets_.size(); ++i)
        if (const CGuiWidget* w = WidgetOf(i); w != nullptr && w->IsActive())
            return static_cast<std::int32_t>(i);
    return -1;
}

CGuiWidget* CSpriteHolder::GetActiveWidget() const
{
    const std::int32_t i = ActiveIndex();
    return i < 0 ? nullptr : WidgetOf(static_cast<std::size_t>(i));
}

bool CSpriteHolder::ActivatePrevious()
{
    // The result tells whether there was an active widget, not whether it changed: at the first
    // one without wrap nothing moves and the answer is still true.
    const std::int32_t i = ActiveIndex();
    if (i < 0)
        return false;
    std::int32_t to = i - 1;
    if (i == 0) {
        if (!wrap_)
            return true;
        to = static_cast<std::int32_t>(widgets_.size()) - 1;
    }
    // Off comes before on, since with wrap and a single widget both are the same one and it must
    // end up active.
    WidgetOf(static_cast<std::size_t>(i))->SetActive(false);
    if (CGuiWidget* w = WidgetOf(static_cast<std::size_t>(to)))
        w->SetActive(true);
    return true;
}

bool CSpriteHolder::ActivateNext()
{
    const std::int32_t i = ActiveIndex();
    if (i < 0)
        return false;
    std::int32_t to = i + 1;
    if (to >= static_cast<std::int32_t>(widgets_.size())) {
        if (!wrap_)
            return true;
        to = 0;
    }
    WidgetOf(static_cast<std::size_t>(i))->SetActive(false);
    if (CGuiWidget* w = WidgetOf(static_cast<std::size_t>(to)))
        w->SetActive(true);
    return true;
}

bool CSpriteHolder::MoveActiveInList(std::uint32_t bits, bool vertical)
{
    const std::int32_t before = ActiveIndex();
    const std::uint32_t back = vertical ? 0x1u : 0x4u;
    const std::uint32_t forth = vertical ? 0x2u : 0x8u;
    if (bits & back)
        ActivatePrevious();
    else if (bits & forth)
        ActivateNext();
    // Unlike ActivatePrevious and ActivateNext, this is true only when the active index moved.
    return ActiveIndex() != before;
}

bool DrawVirtualScreen(const std::function<void()>& draw)
{
    bren::CD3D8& d3d = bren::CD3D8::GetInstance();
    if (d3d.device.empty() || d3d.RecoverDevice() < 0)
        return false;
    // The scope has to live until draw has returned, and the clear belongs inside it. An empty
    // draw still clears to opaque black and answers true.
    CVirtualScreenScope scope(nullptr);
    if (!scope.Succeeded())
        return false;
    d3d.Clear(0xFF000000u, D3DCLEAR_TARGET, 1.0f, 0, 0, nullptr);
    if (draw)
        draw();
    return true;
}

} // namespace thv
