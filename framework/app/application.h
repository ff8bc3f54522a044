#pragma once
// The application classes. CApplication owns one top-level window (or dialog): it registers the
// class, creates the window, runs its root initializer and pumps the thread's message loop with
// idle frames. CWindowApplication adds the registered initializers, the task manager stepped
// once per idle frame and the messages a full-screen game cares about.
#include <list>
#include <string>

#include "framework/app/initializer.h"
#include "framework/app/task_manager.h"
#include "framework/app/window_handle.h"
#include "framework/core/event.h"
#include "framework/core/ref_object.h"
#include "framework/core/thread.h"
#include "platform/window/window.h"

namespace bren {

// Kinds of CApplication (low 16 bits) and the main-loop flag.
constexpr DWORD kAppWindow = 1;
constexpr DWORD kAppModalDialog = 2;
constexpr DWORD kAppModelessDialog = 4;
constexpr DWORD kAppMainLoop = 0x10000;
// The message-loop mode of the game: idle frames between messages.
constexpr int kRunModeGame = 2;

class CApplication : public CWindowHandle {
public:
    CApplication();
    ~CApplication() override;

    // Attaches, then signals the start event.
    bool Attach(HWND window) override;
    bool HandleMessage(HWND window, UINT message, WPARAM& wParam, LPARAM& lParam, LRESULT& result) override;

    virtual int GetExitCode() { return exitCode_; }
    // Creates the window, initializes, runs the loop (mode 2: idle frames between messages) and
    // ends. -1 when PreCreate refuses; after a caught failure (reported in a message box) 1;
    // otherwise the WM_QUIT code.
    virtual int Run(int mode);
    // The whole run on a thread of its own; returns once the window is attached (or the run
    // ended early).
    virtual bool RunInThread(int mode, void* threadArgument);
    virtual int Join();
    virtual bool IsActiveFlag() { return active_; }
    virtual bool IsInitialized() { return root_ && root_->IsInitialized(); }
    virtual bool PreCreate() { return true; }
    virtual void RegisterWindowClass();
    virtual void CreateAppWindow();
    virtual bool OnCreate() { return true; }
    virtual void OnTerminate() {}
    virtual bool OnIdle() { return true; }
    virtual void DispatchMsg(MSG& msg);
    virtual void OnActivate() {}
    virtual void OnDeactivate() {}
    virtual void OnDestroy();
    virtual BOOL IsDialogMessage(MSG& msg) { return IsDialogMessageA(hwnd_, &msg); }
    virtual bool OnGetMessageError(MSG&) { return false; }

    // Replaces the root initializer, the creation record and (when given) the class record.
    void SetCreateParams(const CREATESTRUCTA& create, const WNDCLASSEXA* windowClass, bool mainLoop);
    DWORD GetKindFlags() const { return kindFlags_; }
    const CREATESTRUCTA& GetCreateRecord() const { return create_; }
    const WNDCLASSEXA& GetClassRecord() const { return class_; }
    // Closes the window and ends the thread of RunInThread, then joins it.
    void Stop();

protected:
    void SetKindFlags(DWORD flags) { kindFlags_ = flags; }
    void SignalStart();

    DWORD kindFlags_ = 0;
    CREATESTRUCTA create_{};
    WNDCLASSEXA class_{};
    HINSTANCE instance_ = nullptr;
    HWND dialogParent_ = nullptr;
    int exitCode_ = 0;
    ref_object<CInitializer> root_;
    bool active_ = false;

private:
    ref_object<CInitializer> MakeRootInitializer();
    bool RootStart() { return OnCreate(); }
    bool RootEnd()
    {
        OnTerminate();
        return true;
    }

    // Runs Run on the thread of RunInThread and keeps its result.
    class CRunRunnable : public CRunnable {
    public:
        CRunRunnable(CApplication* app, int mode) : app_(app), mode_(mode) {}
        // However the run ends, the caller of RunInThread is released.
        void Run() override
        {
            struct Release {
                CApplication* app;
                ~Release() { app->SignalStart(); }
            } release{app_};
            result = app_->Run(mode_);
        }
        int result = 0;

    private:
        CApplication* app_;
        int mode_;
    };

    // Signalled when the window is attached or a run ends early; RunInThread waits on it.
    CEvent startEvent_{true, true};
    ref_object<CRunRunnable> runnable_;
    ref_object<CThread> thread_;
};

// Whether the display runs full screen (the graphics device answers; windowed until set).
using FullscreenQuery = bool (*)();
void SetFullscreenQuery(FullscreenQuery query);

class CWindowApplication : public CApplication {
public:
    // An empty class name takes the title; an instance of 0 the module instance.
    CWindowApplication(const std::string& title, const std::string& className, DWORD style, DWORD exStyle, int x,
                       int y, int width, int height, int iconId = 0, int cursorId = 0, HMENU menu = nullptr,
                       HWND parent = nullptr, HINSTANCE instance = nullptr);
    ~CWindowApplication() override;

    // Active and running.
    bool IsActive() override { return active_ && running_; }
    bool HandleMessage(HWND window, UINT message, WPARAM& wParam, LPARAM& lParam, LRESULT& result) override;
    // The registered initializers in order; the first failure logs "Failed Initialize:" and
    // its name and stops.
    bool OnCreate() override;
    // Ends the registered initializers in reverse order, removing each.
    void OnTerminate() override;
    // One task-manager step; false when it asks to quit (0x2), or when the list ran empty (logged).
    bool OnIdle() override;
    void OnActivate() override;
    void OnDeactivate() override;

    void AddInitializer(const ref_object<CInitializer>& initializer);
    const std::list<ref_object<CInitializer>>& GetInitializers() const { return initializers_; }
    ITaskManager& GetTaskManager() { return taskManager_[0]; }
    const ref_object<ITaskManager>& GetTaskManagerHandle() const { return taskManager_; }
    void SetTaskManager(const ref_object<ITaskManager>& manager);
    bool IsRunning() const { return running_; }
    void SetRunning(bool running) { running_ = running; }
    const std::string& GetTitle() const { return title_; }
    const std::string& GetClassName() const { return className_; }

private:
    std::string className_;
    std::string title_;
    bool running_ = false;
    // The task list held a task after the last step.
    bool hadTasks_ = false;
    ref_object<ITaskManager> taskManager_;
    std::list<ref_object<CInitializer>> initializers_;
};

} // namespace bren
