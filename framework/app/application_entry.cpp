/*
 * Carries one run of the program from process entry to exit code. WinMain builds the instance
 * record, takes the one-copy lock, then makes and runs the application. As locals of one block
 * they go in reverse order: the application first, then the lock, and last the record, whose
 * destructor waits for the threads. Hooks, the thread wait and the lock folder are process-wide
 * state, so each must be set before the step that reads it.
 */
#include "framework/app/application_entry.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "framework/app/application.h"
#include "framework/app/initializer.h"
#include "framework/core/lock.h"
#include "framework/core/log.h"
#include "framework/core/thread.h"
#include "platform/win32/files.h"
#include "platform/win32/module.h"
#include "platform/win32/msgbox.h"

namespace bren {

namespace {

CAppInstance* g_appInstance = nullptr;
ThreadWaitFunction g_threadWait = nullptr;

// Stands for the module handle: the address of something in this program.
char g_moduleMarker;

// Null entries are skipped, and a hook added during the pass is not called in it. An exception
// from one hook leaves the rest uncalled.
void RunHooks(const std::vector<ref_object<delegate>>& hooks)
{
    std::vector<ref_object<delegate>> copy = hooks; // a hook may add hooks
    for (auto& h : copy)
        if (h)
            h->Invoke();
}

} // namespace

ApplicationHooks& GetApplicationHooks()
{
    // Made on first need; while an application runs, under its creation lock.
    static std::atomic<ApplicationHooks*> hooks{nullptr};
    // The acquire load pairs with the release store below, so a thread that sees the pointer also
    // sees the finished lists.
    ApplicationHooks* h = hooks.load(std::memory_order_acquire);
    if (h)
        return *h;
    CLockGuard guard(g_applicationRunning ? g_singletonLock1.get() : nullptr);
    h = hooks.load(std::memory_order_acquire);
    if (!h) {
        static ApplicationHooks storage;
        h = &storage;
        hooks.store(h, std::memory_order_release);
    }
    return *h;
}

void AddApplicationStartHook(const ref_object<delegate>& hook) { GetApplicationHooks().start.push_back(hook); }
void AddApplicationEndHook(const ref_object<delegate>& hook) { GetApplicationHooks().end.push_back(hook); }
void SetApplicationThreadWait(ThreadWaitFunction wait) { g_threadWait = wait; }

// A null instance is replaced by the marker's address, so GetAppModuleInstance gives a non-null
// handle for as long as the record is current.
CAppInstance::CAppInstance(HINSTANCE instance, HINSTANCE previous, const char* commandLine, int showCommand)
    : instance_(instance ? instance : static_cast<HINSTANCE>(&g_moduleMarker)), previous_(previous),
      commandLine_(commandLine), showCommand_(showCommand)
{
    (void)initialized_;
    (void)previous_;
    startupFolder_ = platform::GetCurrentDirectoryText() + "\\";
    g_appInstance = this;
    g_applicationRunning = true;
    g_currentThread.Set(nullptr); // the main thread is no framework thread
    g_currentThread.Get();
    RunHooks(GetApplicationHooks().start);
}

CAppInstance::~CAppInstance()
{
    // Every framework thread ends before the process may.
    if (g_threadWait)
        g_threadWait();
    else
        CThreadRegistry::Instance().WaitAll();
    // Cleared only after the wait, so threads still finishing can read the record; the end hooks
    // then run with GetAppInstance returning null.
    g_appInstance = nullptr;
    g_applicationRunning = false;
    // A destructor is noexcept by default, so an exception leaving it would end the process. It is
    // logged instead, and the hooks after the one that threw are skipped.
    try {
        RunHooks(GetApplicationHooks().end);
    } catch (...) {
        LogCaughtException();
    }
}

CAppInstance* GetAppInstance() { return g_appInstance; }

HINSTANCE GetAppModuleInstance() { return g_appInstance ? g_appInstance->GetModuleInstance() : nullptr; }

std::string GetInstallationInstanceName()
{
    std::string folder = platform::InstallFolder();
    char resolved[PATH_MAX];
    // Links are resolved so that two paths to the same folder give one name, and with it one lock.
    // When realpath fails, the unresolved path is kept.
    if (::realpath(folder.c_str(), resolved))
        folder = resolved;
    return folder;
}

namespace {

std::mutex g_lockFolderLock;
std::string g_lockFolder; // framework form

std::string LockFolderFor(const std::string& name)
{
    std::lock_guard<std::mutex> guard(g_lockFolderLock);
    return g_lockFolder.empty() ? name : platform::NativePath(g_lockFolder);
}

} // namespace

void SetInstanceLockFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> guard(g_lockFolderLock);
    g_lockFolder = folder;
}

DWORD CSingleInstance::Create(const std::string& name, bool)
{
    Close();
    name_ = name;
    return lock_.Acquire(name, LockFolderFor(name));
}

void CSingleInstance::Close() { lock_.Release(); }

bool CSingleInstance::Check(const std::string& name)
{
    refused_ = false;
    std::string n = name.empty() ? GetInstallationInstanceName() : name;
    const DWORD code = Create(n, false);
    if (code == ERROR_ALREADY_EXISTS) {
        const bool reached = !CProcessWindowFinder().FindAndActivate(n);
        std::fprintf(stderr, "thv: Thornvast is already running from \"%s\"; %s\n", n.c_str(),
                     reached ? "its window was brought to the front." : "it could not be asked to come to the front.");
        return false;
    }
    if (code != 0) {
        // Without the lock a second copy could write over this one's saves.
        refused_ = true;
        platform::ReportToPlayer("the game cannot take its lock file \"" + lock_.LockPath() + "\" (" +
                                 lock_.ErrorText() +
                                 "), which keeps a second copy from writing over the saves of the first. Make the "
                                 "folder writable, or copy the game into a folder of your own.");
        return false;
    }
    return true;
}

bool CProcessWindowFinder::FindAndActivate(const std::string& name) { return !platform::AskInstanceToRaise(name); }

int WinMain(HINSTANCE instance, HINSTANCE previous, char* commandLine, int showCommand,
            const ApplicationFactory& factory, int mode)
{
    int result = 0;
    bool failed = false;
    try {
        try {
            CAppInstance app(instance, previous, commandLine, showCommand);
            CSingleInstance single;
            // Returning here still destroys the record, so the thread wait and the end hooks run
            // for a copy that steps aside too.
            if (!single.Check(std::string()))
                return single.Refused() ? 1 : 0;
            GetLogStream(); // the run's log starts empty here, never in a copy that stepped aside
            std::unique_ptr<CApplication> application = factory();
            result = application->Run(mode);
        } catch (...) {
            // When the factory or Run threw, unwinding has already destroyed the lock and the
            // record, so the report runs with no application instance current.
            failed = true;
            ReportCaughtException();
        }
    } catch (...) {
        // Reached when the reporting itself throws, which the inner handler cannot catch.
        failed = true;
        ReportUnknownFailure();
    }
    // A caught failure ends with 1 so that whoever started the program can tell.
    return failed ? 1 : result;
}

} // namespace bren
