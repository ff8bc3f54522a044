/*
 * Runs a window as a task of its own. The step delegate follows state_: Opening hands over to
 * Running, Running updates the window until it is empty or released, and Ending asks the task
 * manager for removal. Drawing is separate: Update clears a virtual screen and draws the window
 * into it, or returns false when the device or the screen cannot be had.
 */
#include "game/ui/dictionary_task.h"

#include "framework/app/task.h"
#include "framework/app/task_manager.h"
#include "framework/core/delegate.h"
#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/sprite.h"
#include "game/app/virtual_screen.h"

namespace thv {

CDictionaryTask::CDictionaryTask(const WindowRef& window) : window_(window)
{
    SetFlagsProvider(bren::ref_object<FlagsProvider>(bren::make_result_delegate(this, &CDictionaryTask::Step)));
}

CDictionaryTask::~CDictionaryTask() = default;

DWORD CDictionaryTask::Opening()
{
    state_ = &CDictionaryTask::Running;
    return bren::kTaskStop;
}

DWORD CDictionaryTask::Running()
{
    if (!window_.empty())
        window_->Update();
    // Tested after the update, so a window released during it ends the task at the next step.
    if (window_.empty() || window_->IsReleased())
        state_ = &CDictionaryTask::Ending;
    return bren::kTaskStop;
}

DWORD CDictionaryTask::Ending() { return bren::kTaskRemove | bren::kTaskStop | bren::kTaskNoFrame; }

bool CDictionaryTask::Update()
{
    bren::CD3D8& d3d = bren::CD3D8::GetInstance();
    if (d3d.device.empty() || d3d.RecoverDevice() < 0)
        return false;
    CVirtualScreenScope scope(nullptr);
    if (!scope.Succeeded())
        return false;
    // Black behind the window; the depth clear apart, as a virtual screen may have no depth.
    d3d.Clear(0, D3DCLEAR_TARGET, 1.0f, 0, 0, nullptr);
    d3d.Clear(0, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 1.0f, 0, 0, nullptr);
    Draw();
    return true;
}

void CDictionaryTask::Draw()
{
    if (!window_.empty())
        window_->Draw(0, 0);
    // Sprites must go out here, while the virtual screen scope opened in Update still holds.
    bren::FlushSprites();
}

bren::ref_object<bren::ITask> OpenDictionary(const WindowRef& window)
{
    return bren::MakeTaskHandle(new CDictionaryTask(window));
}

} // namespace thv
