#pragma once
// The task that gives the monster dictionary the whole screen and frame while it is open: it
// stands in front of the task list, ends every pass, clears the screen and draws only the
// window, and removes itself on the frame after the window has finished.
#include "framework/core/ref_object.h"
#include "game/ui/windows/game_task.h"
#include "game/ui/windows/modal_window.h"

namespace thv {

class CDictionaryTask : public CGameTask {
public:
    explicit CDictionaryTask(const WindowRef& window);
    ~CDictionaryTask() override;

    bool Update() override;
    // The flags provider: the current state's answer.
    DWORD Step() { return (this->*state_)(); }

    const WindowRef& GetWindow() const { return window_; }

private:
    using State = DWORD (CDictionaryTask::*)();
    // The first frame: drawn, not updated.
    DWORD Opening();
    DWORD Running();
    // The frame after the window finished: removed, nothing drawn.
    DWORD Ending();
    void Draw();

    State state_ = &CDictionaryTask::Opening;
    WindowRef window_;
};

// The dictionary's task, handled for the task list.
bren::ref_object<bren::ITask> OpenDictionary(const WindowRef& window);

} // namespace thv
