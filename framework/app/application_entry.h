#pragma once
// The process entry: the application instance record, the single-instance guard and the body
// of WinMain. The program's main() parses its own options and then calls WinMain with a factory
// of its application.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/delegate.h"
#include "framework/core/ref_object.h"
#include "platform/window/single_instance.h"
#include "platform/win32/win_types.h"

namespace bren {

class CApplication;

// One per process, living for the whole run. Building it makes it current and runs the start
// hooks; destroying it waits for the framework's threads, clears it and runs the end hooks.
class CAppInstance {
public:
    CAppInstance(HINSTANCE instance, HINSTANCE previous, const char* commandLine, int showCommand);
    ~CAppInstance();
    CAppInstance(const CAppInstance&) = delete;
    CAppInstance& operator=(const CAppInstance&) = delete;

    HINSTANCE GetModuleInstance() const { return instance_; }
    const char* GetCommandLine() const { return commandLine_; }
    int GetShowCommand() const { return showCommand_; }
    // The current folder when the record was built, with a trailing backslash.
    const std::string& GetStartupFolder() const { return startupFolder_; }

private:
    bool initialized_ = true;
    HINSTANCE instance_;
    HINSTANCE previous_;
    const char* commandLine_;
    int showCommand_;
    std::string startupFolder_;
};

// The live record, or null.
CAppInstance* GetAppInstance();
// The module instance of the live record, or null.
HINSTANCE GetAppModuleInstance();

// Delegates run when an application instance starts (list order) and ends (list order).
struct ApplicationHooks {
    std::vector<ref_object<delegate>> start;
    std::vector<ref_object<delegate>> end;
};
ApplicationHooks& GetApplicationHooks();
void AddApplicationStartHook(const ref_object<delegate>& hook);
void AddApplicationEndHook(const ref_object<delegate>& hook);
// What the end step waits for before it runs the end hooks; by default the framework thread
// registry's WaitAll.
using ThreadWaitFunction = void (*)();
void SetApplicationThreadWait(ThreadWaitFunction wait);

// One running copy per installation (see platform/window/single_instance.h for the lock and the
// raise request that stand in for the named mutex and the window search).
class CSingleInstance {
public:
    CSingleInstance() = default;
    ~CSingleInstance() { Close(); }
    CSingleInstance(const CSingleInstance&) = delete;
    CSingleInstance& operator=(const CSingleInstance&) = delete;

    // Closes a held lock, then takes the named one: 0, 183 when another copy holds it, or the
    // code of a lock file that cannot be used.
    DWORD Create(const std::string& name, bool initialOwner);
    void Close();
    // True when this is the only copy; otherwise the other copy is asked to raise its window
    // and stderr says so, or, when the lock cannot be taken at all, the player is told why and
    // Refused() is true. An empty name stands for the installation folder's full path.
    bool Check(const std::string& name);
    bool IsHeld() const { return lock_.Held(); }
    bool Refused() const { return refused_; }

private:
    platform::InstanceLock lock_;
    std::string name_;
    bool refused_ = false;
};

// The folder (framework form) of the one-copy lock of every copy that shares it; the game names
// its save folder, which two copies must never write at once. Unset (or empty), the lock is
// kept in the folder the name gives.
void SetInstanceLockFolder(const std::string& folder);

// Asks the copy that holds the name to bring its windows forward.
class CProcessWindowFinder {
public:
    // True when no copy could be reached, false when one was asked to raise its window.
    bool FindAndActivate(const std::string& name);
};

// The instance name of this installation: its folder's full path in framework form.
std::string GetInstallationInstanceName();

using ApplicationFactory = std::function<std::unique_ptr<CApplication>()>;

// The body of WinMain: instance record, single-instance check (a second copy returns 0), the
// application made by the factory and run in the mode, exceptions reported. A caught failure
// gives 1, not the 0 a success gives.
int WinMain(HINSTANCE instance, HINSTANCE previous, char* commandLine, int showCommand,
            const ApplicationFactory& factory, int mode = 2);

} // namespace bren
