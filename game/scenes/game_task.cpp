/*
 * Ties a scene task to a 30 fps frame clock and gives scenes one way to draw. Each frame updates
 * the scene and presents only when the update reports a drawn picture.
 */
#include "game/scenes/game_task.h"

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

bool CGameTask::Render() { return PresentWithScreenEffects() >= 0; }

void CGameTask::Pause() { GetFrameTimer()->Reset(); }

void CGameTask::Resume() { GetFrameTimer()->Reset(); }

void CSpriteHolder::Add(bren::CGuiNode* widget)
{
    // Null is skipped. Scenes pass in their own member widgets, such as a cover, so the list
    // points at objects it did not create.
    if (widget)
        widgets_.push_back(bren::ref_object<bren::CGuiNode>(widget, false));
}

bool DrawVirtualScreen(const std::function<void()>& draw)
{
    bren::CD3D8& d3d = bren::CD3D8::GetInstance();
    // Without a usable device the answer is false, so a scene that returns it from Update has the
    // frame skipped, not presented.
    if (d3d.device.empty() || d3d.RecoverDevice() < 0)
        return false;
    CVirtualScreenScope scope(nullptr);
    if (!scope.Succeeded())
        return false;
    d3d.Clear(0xFF000000u, D3DCLEAR_TARGET, 1.0f, 0, 0, nullptr);
    if (draw)
        draw();
    return true;
}

} // namespace thv
