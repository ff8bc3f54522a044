/*
 * Runs the dictionary window as a task. The flags provider calls Step, which answers through the
 * member function held in state_; Opening and Running set the one to follow. The window is updated
 * in Step and drawn in Update.
 */
#include "game/ui/info_windows/dictionary_task.h"

#include "framework/app/task.h"
#include "framework/app/task_manager.h"
#include "framework/core/delegate.h"
#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/sprite.h"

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
    // Tested after the window's update, so a window that closes in this pass is not updated again;
    // the next Step removes the task.
    if (window_.empty() || window_->IsReleased())
        state_ = &CDictionaryTask::Ending;
    return bren::kTaskStop;
}

DWORD CDictionaryTask::Ending() { return bren::kTaskRemove | bren::kTaskStop | bren::kTaskNoFrame; }

bool CDictionaryTask::Update()
{
    return DrawVirtualScreen([this] {
        // The depth apart from the target, as a virtual screen may have no depth.
        bren::CD3D8::GetInstance().Clear(0, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 1.0f, 0, 0, nullptr);
        Draw();
    });
}

void CDictionaryTask::Draw()
{
    if (!window_.empty())
        window_->Draw(0, 0);
    // Sends out the sprites while the virtual screen is still being drawn.
    bren::FlushSprites();
}

bren::ref_object<bren::ITask> OpenDictionary(const WindowRef& window)
{
    return bren::MakeTaskHandle(new CDictionaryTask(window));
}

} // namespace thv
