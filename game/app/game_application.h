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
// (more than 230 characters asks), and both settings files. When one is missing the settings
// tool is started and the run ends (false); without a tool the defaults are written and the run
// goes on; either way the player is told which file it was. The version is read by the given
// function.
bool CheckBeforeRun(const std::string& moduleDirectory, bool (*loadVersion)() = nullptr);
// Names the folders of the log, the saves and (when not empty) the captures in which no file
// can be made, to the player; true when there are none.
bool ReportUnwritableFolders(const std::string& moduleDirectory, const std::string& captureFolder);
// Tells the player (CP932 text): the log, stderr, and a message box unless headless or kNoBox.
enum class TellAs { kNotice, kProblem, kNoBox };
void TellPlayer(const std::string& text, TellAs as);

// The texts of the folder-length warning.
extern const char kLongFolderCaption[];
extern const char kLongFolderText[];

} // namespace thv
