#pragma once
// The game's application: the main window "Thornvast", the checks before the window exists, the
// start-up steps (COM, sockets, sound, Direct3D, the game's resources), the game's task manager,
// and the keys the application handles itself (Escape for the system menu, the capture key).
#include <string>

#include "framework/app/application.h"
#include "framework/core/ref_object.h"
#include "framework/core/timer.h"
#include "framework/gfx/device_builder.h"

namespace thv {

class CGameTaskManager : public bren::CTaskManager {
public:
    // The x87 control word, the sound manager's step, then the tasks.
    DWORD Step() override;
};

class CGameDeviceBuilder : public bren::CSettingDeviceBuilder {
public:
    explicit CGameDeviceBuilder(HWND window);
    virtual bool CheckExtra(DWORD, DWORD) { return false; }
};

class CGameApplication : public bren::CWindowApplication {
public:
    CGameApplication();
    ~CGameApplication() override;

    bool PreCreate() override;
    bool OnCreate() override;
    LRESULT OnWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    // Counts presented frames only through the frame end; the base loop otherwise.
    virtual bool InitResource();
    virtual bool TermResource();

    const bren::ref_object<bren::ITask>& GetSystemMenu() const { return systemMenu_; }
    void DropSystemMenu() { systemMenu_.release(); }

private:
    bren::ref_object<bren::ITask> systemMenu_;
    bren::CTimerServiceUser timerUser_;
};

// The game application's window; 0 without one.
HWND GetMainWindow();
// Drops the system-menu handle so that Escape can open a new menu.
void ReleaseSystemMenuTask();

// The pre-run checks of PreCreate over a given folder: the version, the folder-length warning
// (more than 230 characters asks), and both settings files; starts the settings tool (logged
// when it cannot be started) and answers false when a file is missing. The version is read by
// the given function.
bool CheckBeforeRun(const std::string& moduleDirectory, bool (*loadVersion)() = nullptr);

// The texts of the folder-length warning.
extern const char kLongFolderCaption[];
extern const char kLongFolderText[];

} // namespace thv
