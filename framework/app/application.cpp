/*
 * Runs a Win32 window or dialog from class registration to exit code, either on the caller's
 * thread or on one of its own. Run creates the window, starts the root initializer, pumps messages
 * and terminates the root again, turning any exception into exit code 1. RunInThread starts Run on
 * another thread and waits on startEvent_, which is set when the window is attached, when no loop
 * is needed or when the run fails; Stop asks that thread to close and joins it. The windowed
 * application adds an ordered list of initializers and a task manager, stepped whenever an active
 * game-mode loop has no message waiting.
 */
#include "framework/app/application.h"

#include <chrono>
#include <string>

#include "framework/app/application_entry.h"
#include "framework/app/dialog.h"
#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "platform/win32/files.h"
#include "platform/win32/thread.h"

namespace bren {

namespace {

// Until a query is set, the application counts as not fullscreen.
FullscreenQuery g_fullscreenQuery = nullptr;

bool IsFullscreen() { return g_fullscreenQuery && g_fullscreenQuery(); }

} // namespace

void SetFullscreenQuery(FullscreenQuery query) { g_fullscreenQuery = query; }

// ---------------------------------------------------------------- CApplication

CApplication::CApplication() : root_(MakeRootInitializer()) {}

// The thread runs on this object, so it has to be joined before anything it uses is released.
CApplication::~CApplication()
{
    Stop();
    thread_.release();
    runnable_.release();
    startEvent_.Close();
    root_.release();
}

ref_object<CInitializer> CApplication::MakeRootInitializer()
{
    return ref_object<CInitializer>(new CInitializer(true, "WindowInitializer",
        ref_object<CInitializer::Action>(make_result_delegate(this, &CApplication::RootStart)),
        ref_object<CInitializer::Action>(make_result_delegate(this, &CApplication::RootEnd))));
}

bool CApplication::Attach(HWND window)
{
    // The event is set even when attaching fails, so that a caller blocked in RunInThread is let
    // go either way.
    bool ok = CWindowHandle::Attach(window);
    SignalStart();
    return ok;
}

void CApplication::SignalStart() { startEvent_.Set(); }

void CApplication::SetCreateParams(const CREATESTRUCTA& create, const WNDCLASSEXA* windowClass, bool mainLoop)
{
    root_ = MakeRootInitializer();
    kindFlags_ = mainLoop ? (kAppWindow | kAppMainLoop) : kAppWindow;
    instance_ = create.hInstance ? create.hInstance : GetAppModuleInstance();
    // Only the string pointers are copied, so the title and class name must outlive the window's
    // creation. CWindowApplication keeps them in its own members for this.
    create_ = create;
    dialogParent_ = create.hwndParent;
    if (windowClass) {
        // Whichever of the two structures lacks the class name takes it from the other, since
        // registration reads one and creation the other.
        class_ = *windowClass;
        class_.cbSize = sizeof(WNDCLASSEXA);
        if (!class_.lpszClassName)
            class_.lpszClassName = create_.lpszClass;
        if (!create_.lpszClass)
            create_.lpszClass = class_.lpszClassName;
    }
}

int CApplication::Run(int mode)
{
    MSG msg{};
    bool sound = true;
    try {
        // The inner handler reports the failure; the outer one catches whatever the reporting
        // itself throws, so nothing escapes Run.
        try {
            if (!PreCreate())
                return -1;
            RegisterWindowClass();
            CreateAppWindow();
            // A modal dialog has already closed when CreateAppWindow returns, with its result in
            // exitCode_, so there is no loop to run.
            if (kindFlags_ & kAppModalDialog) {
                root_->Terminate();
                return exitCode_;
            }
            if (!root_->Initialize())
                throw Common::CRuntimeException("Initialization failure");
            // Without a loop of its own the window lives on the caller's message loop, so the root
            // stays initialized on return.
            if (!(kindFlags_ & kAppMainLoop)) {
                SignalStart();
                return exitCode_;
            }
            if (mode == kRunModeGame) {
                // Waiting messages go first, one per pass. With none waiting, an inactive
                // application sleeps in WaitMessage and an active one does a step of idle work.
                // When OnIdle returns false, WM_CLOSE is sent and the loop carries on until the
                // resulting WM_QUIT makes GetMessageA return 0.
                for (;;) {
                    if (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
                        BOOL r = GetMessageA(&msg, nullptr, 0, 0);
                        if (r == 0)
                            break;
                        if (r == -1) {
                            // A true answer means carry on with the next message; false leaves the
                            // loop.
                            if (!OnGetMessageError(msg))
                                break;
                            continue;
                        }
                        DispatchMsg(msg);
                    } else if (!IsActive()) {
                        WaitMessage();
                    } else if (!OnIdle()) {
                        ::SendMessageA(hwnd_, WM_CLOSE, 0, 0);
                    }
                }
            } else {
                for (;;) {
                    BOOL r = GetMessageA(&msg, nullptr, 0, 0);
                    if (r == 0)
                        break;
                    if (r == -1) {
                        if (!OnGetMessageError(msg))
                            break;
                        continue;
                    }
                    DispatchMsg(msg);
                }
            }
            root_->Terminate();
        } catch (...) {
            sound = false;
            ReportCaughtException();
        }
    } catch (...) {
        sound = false;
        ReportUnknownFailure();
    }
    // The failure may have come before the window was attached, so the start event is set here
    // too. The root is then terminated to undo what had been started, with the same double guard
    // as above.
    if (!sound) {
        try {
            try {
                SignalStart();
                root_->Terminate();
            } catch (...) {
                ReportCaughtException();
            }
        } catch (...) {
            ReportUnknownFailure();
        }
        // A failed run must not look like a clean one to whoever started the program.
        exitCode_ = 1;
        return exitCode_;
    }
    // After WM_QUIT this is the code given to PostQuitMessage, which is 0 from OnDestroy.
    exitCode_ = static_cast<int>(msg.wParam);
    return exitCode_;
}

void CApplication::RegisterWindowClass()
{
    if (class_.cbSize != sizeof(WNDCLASSEXA) || !class_.lpszClassName || IsStandardControlClass(class_.lpszClassName))
        return;
    WNDCLASSEXA existing{};
    // A name already registered for this instance is used as it is, because registering it again
    // would fail and throw.
    if (GetClassInfoExA(instance_, class_.lpszClassName, &existing))
        return;
    if (!class_.hInstance)
        class_.hInstance = instance_;
    // Defaults fill only the fields left at zero; what the caller set is kept.
    if (!class_.style)
        class_.style = CS_BYTEALIGNWINDOW | CS_BYTEALIGNCLIENT | CS_HREDRAW | CS_VREDRAW;
    if (kindFlags_ & kAppWindow) {
        if (!class_.hbrBackground)
            class_.hbrBackground = GetStockObject(BLACK_BRUSH);
    } else {
        // Win32 accepts a system colour index plus one in place of a brush; the one keeps colour 0
        // from reading as no brush.
        if (!class_.hbrBackground)
            class_.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::intptr_t>(COLOR_BTNFACE + 1));
        if (!class_.cbWndExtra)
            class_.cbWndExtra = 30;
    }
    // This replaces any procedure the caller gave, since messages must come through StaticProc to
    // reach the object.
    class_.lpfnWndProc = StaticProc();
    if (!RegisterClassExA(&class_))
        throw Common::CRuntimeException("Failed RegisterClass\n" + GetErrorText(GetLastError()));
}

void CApplication::CreateAppWindow()
{
    HWND window = nullptr;
    // The kind sits in the low 16 bits. The mask removes kAppMainLoop, so a window with a loop
    // still matches kAppWindow.
    switch (kindFlags_ & 0xFFFF) {
    case kAppWindow:
        isDialog_ = false;
        if (!create_.hInstance)
            create_.hInstance = instance_;
        create_.lpCreateParams = this;
        window = CreateWindowExA(create_.dwExStyle, create_.lpszClass, create_.lpszName,
            static_cast<DWORD>(create_.style), create_.x, create_.y, create_.cx, create_.cy, create_.hwndParent,
            create_.hMenu, create_.hInstance, this);
        break;
    case kAppModalDialog:
        isDialog_ = true;
        isModal_ = true;
        // For dialogs the low word of dwExStyle carries the id of the dialog template, not a
        // window style. The call returns only when the dialog has closed.
        exitCode_ = static_cast<int>(DialogBoxParamA(instance_, MAKEINTRESOURCEA(LOWORD(create_.dwExStyle)),
            dialogParent_, StaticProc(), reinterpret_cast<LPARAM>(this)));
        return;
    case kAppModelessDialog:
        isDialog_ = true;
        window = CreateDialogParamA(instance_, MAKEINTRESOURCEA(LOWORD(create_.dwExStyle)), dialogParent_,
            StaticProc(), reinterpret_cast<LPARAM>(this));
        break;
    // An unknown kind leaves window null and so ends in the exception below.
    default: break;
    }
    if (!window)
        throw Common::CRuntimeException("Failed CreateWindow\n" + GetErrorText(GetLastError()));
    // Attach may already have stored the handle during creation, in which case it is left alone.
    if (!hwnd_)
        hwnd_ = window;
}

void CApplication::DispatchMsg(MSG& msg)
{
    // A message the dialog has consumed, such as a Tab key press, must not be dispatched a second
    // time.
    if (isDialog_ && !isModal_ && IsDialogMessage(msg))
        return;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
}

void CApplication::OnDestroy()
{
    // Quitting is right only for an application that owns the loop: elsewhere WM_QUIT would end
    // the loop of whoever created the window. A modal dialog has its own loop inside
    // DialogBoxParamA.
    if ((kindFlags_ & kAppMainLoop) && !(isDialog_ && isModal_)) {
        ShowWindow(hwnd_, SW_HIDE);
        PostQuitMessage(0);
    }
}

bool CApplication::HandleMessage(HWND, UINT message, WPARAM& wParam, LPARAM&, LRESULT&)
{
    // Several messages can report one change, so the hooks run only when active_ really flips. If
    // minimizing sends both WM_ACTIVATE and WM_SIZE, the first calls OnDeactivate and the second
    // finds active_ false already. False is returned throughout, leaving the message to further
    // handling.
    bool before = active_;
    switch (message) {
    case WM_DESTROY: OnDestroy(); return false;
    case WM_SIZE: active_ = !(wParam == SIZE_MINIMIZED || wParam == SIZE_MAXHIDE); break;
    case WM_ACTIVATE: active_ = LOWORD(wParam) != WA_INACTIVE; break;
    case WM_ACTIVATEAPP: active_ = wParam != 0; break;
    default: return false;
    }
    if (active_ != before) {
        if (active_)
            OnActivate();
        else
            OnDeactivate();
    }
    return false;
}

// True means that the thread was started and has signalled, not that the run succeeded: a run that
// threw signals as well, and shows up as 1 in the result of Join.
bool CApplication::RunInThread(int mode, void*)
{
    bool waiting = false;
    try {
        // Reset before the thread starts, or a signal left from an earlier run would end the wait
        // at once.
        startEvent_.Reset();
        runnable_ = ref_object<CRunRunnable>(new CRunRunnable(this, mode));
        thread_ = ref_object<CThread>(new CThread());
        if (!thread_->Start(ref_object<CRunnable>(runnable_), 0, 0)) {
            thread_.release();
            runnable_.release();
            return false;
        }
        waiting = true;
        startEvent_.Lock(INFINITE);
        return true;
    } catch (...) {
        LogCaughtException();
        if (waiting)
            startEvent_.Set();
        return false;
    }
}

int CApplication::Join()
{
    if (thread_) {
        thread_->Join(thread_->GetJoinTimeout());
        thread_.release();
    }
    // The result is read after the join, when Run has stored it. A further call finds neither
    // thread nor runnable and returns the same code.
    if (runnable_) {
        exitCode_ = runnable_->result;
        runnable_.release();
    }
    return exitCode_;
}

void CApplication::Stop()
{
    // Destructors call this, so an exception is logged here and not let out.
    try {
        if (thread_ && thread_->IsRunning()) {
            // The window belongs to the other thread: the close is posted to its queue.
            if (hwnd_)
                PostMessageA(hwnd_, WM_CLOSE, 0, 0);
            // WM_QUIT goes to the thread itself, so it can end the loop even when hwnd_ is still
            // null.
            if (kindFlags_ & kAppMainLoop)
                PostThreadMessageA(thread_->GetThreadId(), WM_QUIT, 0, 0);
        }
        Join();
    } catch (...) {
        LogCaughtException();
    }
}

// ---------------------------------------------------------------- CWindowApplication

CWindowApplication::CWindowApplication(const std::string& title, const std::string& className, DWORD style,
    DWORD exStyle, int x, int y, int width, int height, int iconId, int cursorId, HMENU menu, HWND parent,
    HINSTANCE instance)
    : className_(className.empty() ? title : className), title_(title),
      taskManager_(static_cast<ITaskManager*>(new CTaskManager()))
{
    // The fields are filled by position, and CREATESTRUCTA puts height before width and y before
    // x.
    CREATESTRUCTA cs{nullptr, instance, menu, parent, height, width, y, x, static_cast<LONG>(style), title_.c_str(),
        className_.c_str(), exStyle};
    HINSTANCE module = instance ? instance : GetAppModuleInstance();
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(WNDCLASSEXA);
    wc.hInstance = instance;
    wc.hIcon = iconId ? LoadIconA(module, MAKEINTRESOURCEA(iconId)) : nullptr;
    wc.hCursor = cursorId ? LoadCursorA(module, MAKEINTRESOURCEA(cursorId)) : nullptr;
    wc.hbrBackground = GetStockObject(BLACK_BRUSH);
    wc.lpszClassName = className_.c_str();
    SetCreateParams(cs, &wc, true);
    // The address of the member is registered, so a manager put in later by SetTaskManager is the
    // one found there. The destructor withdraws it before releasing the manager.
    SetApplicationTaskManager(&taskManager_);
}

CWindowApplication::~CWindowApplication()
{
    // Stopping here, ahead of the base destructor, joins the thread while this class's overrides
    // and members still exist.
    Stop();
    initializers_.clear();
    ClearApplicationTaskManager(&taskManager_);
    taskManager_.release();
}

void CWindowApplication::SetTaskManager(const ref_object<ITaskManager>& manager) { taskManager_ = manager; }

bool CWindowApplication::HandleMessage(HWND window, UINT message, WPARAM& wParam, LPARAM& lParam, LRESULT& result)
{
    // The base keeps the active state up to date; its return value is not needed because it claims
    // no message.
    CApplication::HandleMessage(window, message, wParam, lParam, result);
    // In fullscreen, sizing, moving, maximizing, the menu key and monitor power-down are answered
    // here and go no further.
    if (message == WM_SYSCOMMAND && IsFullscreen()) {
        switch (wParam) {
        case SC_SIZE:
        case SC_MOVE:
        case SC_MAXIMIZE:
        case SC_KEYMENU:
        case SC_MONITORPOWER: result = 1; return true;
        default: break;
        }
    }
    if (message == WM_IME_SETCONTEXT) {
        // The system's composition, guide-line and candidate windows stay hidden.
        lParam &= 0x3FFFFFF0;
        result = 1;
        return true;
    }
    if (!taskManager_)
        return false;
    return taskManager_->OnMessage(result, window, message, wParam, lParam);
}

bool CWindowApplication::OnCreate()
{
    try {
        // Where start-up time goes: the milliseconds of each initializer, on one line.
        std::string times = "Startup ms:";
        // They run in the order they were added, and the first failure or exception ends the
        // start. Those already started stay in the list for OnTerminate to undo.
        for (auto& init : initializers_) {
            const auto start = std::chrono::steady_clock::now();
            if (!init->Initialize()) {
                WriteLog("Failed Initialize:" + init->GetName());
                return false;
            }
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            times += " " + init->GetName() + "=" + std::to_string(ms.count());
        }
        GetLogStream() << times << std::endl;
        return true;
    } catch (...) {
        LogCaughtException();
        return false;
    }
}

void CWindowApplication::OnTerminate()
{
    running_ = false;
    // The last added is terminated first, so each can rely on those before it. Taking it off the
    // list beforehand means that a second call cannot terminate it twice. Initializers that
    // OnCreate never reached are terminated as well and must cope with that.
    while (!initializers_.empty()) {
        ref_object<CInitializer> last = initializers_.back();
        initializers_.pop_back();
        last->Terminate();
    }
}

bool CWindowApplication::OnIdle()
{
    DWORD r = taskManager_->Step();
    // A list that ran empty would leave the loop spinning with nothing to run or draw.
    const bool hasTasks = taskManager_->Count() > 0;
    // An empty list closes the application only after it has held tasks: a count of 2 and then 0
    // closes, while 0 before any task was seen keeps waiting. hadTasks_ stays true on this path,
    // so the next call asks to close again if the list is still empty.
    if (!hasTasks && hadTasks_) {
        GetLogStream() << "No task left: the application closes" << std::endl;
        return false;
    }
    hadTasks_ = hasTasks;
    return !(r & kTaskQuit);
}

void CWindowApplication::OnActivate()
{
    if (taskManager_)
        taskManager_->ResumeTop();
}

void CWindowApplication::OnDeactivate()
{
    if (taskManager_)
        taskManager_->PauseTop();
}

void CWindowApplication::AddInitializer(const ref_object<CInitializer>& initializer)
{
    // The position sets the order of start and, reversed, of termination, so add what others
    // depend on first. One added after OnCreate has run is terminated without having been started
    // by it.
    initializers_.push_back(initializer);
}

} // namespace bren
