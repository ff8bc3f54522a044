#pragma once
// Tasks: everything that runs once a frame (scenes, overlays, windows, script tasks). The task
// manager calls Run once per pass and reads the returned flags (see task_manager.h).
#include <cstdint>

#include "framework/app/frame_timer.h"
#include "framework/core/delegate.h"
#include "framework/core/ref_object.h"
#include "platform/window/window.h"

namespace bren {

// Result flags of ITask::Run and CTaskManager::Step.
enum TaskFlags : DWORD {
    kTaskEmpty = 0x1,        // Step over an empty list, or after dropping all
    kTaskQuit = 0x2,         // the application closes its window
    kTaskRemove = 0x4,       // remove this task after this run
    kTaskStop = 0x8,         // end the pass after this task
    kTaskForceFrame = 0x10,  // run the frame's work even on a frame to be skipped
    kTaskNoFrame = 0x20,     // no frame work this time
    kTaskDropAll = 0x40,     // drop every task after the pass
    kTaskRemoveAbove = 0x80, // remove every task above this one, and stop
    kTaskRemoveBelow = 0x100 // remove every task below this one, and stop
};

class ITask {
public:
    virtual ~ITask() = default;
    virtual DWORD GetTaskCode() { return 0; }
    // One frame; the result flags.
    virtual DWORD Run() = 0;
    virtual bool Update() { return true; }
    virtual bool Render() { return true; }
    // True when handled; the answer in result.
    virtual bool OnMessage(LRESULT& result, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        (void)result, (void)window, (void)message, (void)wParam, (void)lParam;
        return false;
    }
    virtual bool IsPaused() = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual float GetMeasuredFps() = 0;
    // This frame's flag word.
    virtual DWORD GetFlags() { return kTaskStop; }
    // This frame's work.
    virtual void RunFrame() {}
};

// A task paced by its frame timer, with exchangeable flag and frame work delegates.
class CTask : public ITask {
public:
    using FlagsProvider = result_delegate<DWORD>;

    explicit CTask(const ref_object<CFrameTimer>& timer);

    // GetFlags; unless 0x20, RunFrame when the frame is not to be skipped (or 0x10 forces it);
    // then the timer's Tick; the flags without 0x10 and 0x20.
    DWORD Run() override;
    bool IsPaused() override { return paused_; }
    void Pause() override { paused_ = true; }
    void Resume() override { paused_ = false; }
    float GetMeasuredFps() override;
    DWORD GetFlags() override;
    void RunFrame() override;

    // An empty handle installs the default (flags 0, no frame work).
    void SetFlagsProvider(const ref_object<FlagsProvider>& provider);
    void SetFrameHandler(const ref_object<delegate>& handler);

    const ref_object<CFrameTimer>& GetFrameTimer() const { return timer_; }

private:
    bool paused_ = false;
    ref_object<CFrameTimer> timer_;
    ref_object<FlagsProvider> flags_;
    ref_object<delegate> frame_;
};

} // namespace bren
