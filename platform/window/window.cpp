/*
 * Implements a subset of the Win32 window API on top of SDL. A window handle is the address of a
 * WindowRecord; top-level windows also get an SDL window when video can start, while child windows
 * are records only. Creation, showing, moving and destruction update the record and SDL, then
 * report to the window's procedure through SendMessageA. That procedure may destroy the window, so
 * code that goes on afterwards has to ask Live again. One recursive lock guards the tables of
 * classes, windows and SDL holds, and messages are sent after it is let go.
 */
#include "platform/window/window.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/win32/encoding.h"
#include "platform/win32/files.h"
#include "platform/win32/module.h"
#include "platform/win32/msgbox.h"
#include "platform/window/ime.h"
#include "platform/window/keyboard.h"
#include "platform/win32/thread.h"
#include "platform/window/window_internal.h"

namespace {

struct ClassEntry {
    WNDCLASSEXA wc{};
    std::string name;
    ATOM atom = 0;
};

// The window layer's holders live as long as the process and are never destroyed: owners that
// are statics themselves (the device of the framework) let go of windows during exit, in
// whatever order exit runs the destructors, also when a library calls exit() mid-frame.
std::recursive_mutex& Lock()
{
    // Recursive because MakeWindow holds it while calling Live, EnsureVideo and GetSystemMetrics,
    // which lock again.
    static auto* m = new std::recursive_mutex;
    return *m;
}

// SDL windows a GL device holds: how many holds, and whether the window was destroyed meanwhile.
struct SdlHold {
    int count = 0;
    bool destroyed = false;
};

// Keyed by the SDL window and not by the handle, since a hold can outlast the record's own pointer
// to it.
std::map<SDL_Window*, SdlHold>& SdlHolds()
{
    static auto* m = new std::map<SDL_Window*, SdlHold>;
    return *m;
}

// Records stay allocated for the life of the process, so a stale handle can never reach a
// new window that happens to reuse its address.
std::vector<std::unique_ptr<WindowRecord>>& AllRecords()
{
    static auto* v = new std::vector<std::unique_ptr<WindowRecord>>;
    return *v;
}
// The windows that count as existing, in creation order. The pointers do not own anything;
// AllRecords does.
std::vector<WindowRecord*>& LiveList()
{
    static auto* v = new std::vector<WindowRecord*>;
    return *v;
}

// Upper-cases ASCII letters only, independent of the locale, so class names compare without regard
// to case. Null becomes an empty string.
std::string Fold(const char* s)
{
    std::string r = s ? s : "";
    for (auto& c : r)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return r;
}

LRESULT DefDlgProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

std::vector<ClassEntry>& Classes()
{
    // The dialog class sits at index 0 from the start, and UnregisterClassA relies on that
    // position.
    static auto& v = *new std::vector<ClassEntry>([] {
        std::vector<ClassEntry> c(1);
        c[0].name = "#32770";
        c[0].wc.cbSize = sizeof(WNDCLASSEXA);
        c[0].wc.lpfnWndProc = WNDPROC(&DefDlgProcA);
        c[0].wc.cbWndExtra = 30;
        c[0].wc.lpszClassName = "#32770";
        c[0].atom = 0x8002;
        return c;
    }());
    return v;
}

// The result points into the class vector, so keep Lock() held while using it: registering or
// removing a class can move the entries.
ClassEntry* FindClass(const char* name)
{
    if (!name)
        return nullptr;
    auto key = Fold(name);
    for (auto& c : Classes())
        if (Fold(c.name.c_str()) == key)
            return &c;
    return nullptr;
}

// The thread that started or first adopted SDL video; 0 until then.
DWORD g_videoThread = 0;
HWND g_active = nullptr;

// SDL gets at least 1x1, while the record keeps the size that was asked for.
void SyncSdlGeometry(WindowRecord* w)
{
    if (!w->sdl)
        return;
    SDL_SetWindowSize(w->sdl, std::max(1, w->width), std::max(1, w->height));
    SDL_SetWindowPosition(w->sdl, w->x, w->y);
}

// Offers the message to the dialog's own procedure first. A nonzero answer means handled, and the
// value returned is then the one stored through DWL_MSGRESULT. WM_INITDIALOG returns the answer
// itself, and so does a message during which the window was destroyed. Zero goes on to the default
// handling.
LRESULT DefDlgProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowRecord* w = platform::detail::Live(hwnd);
    if (!w)
        return 0;
    WNDPROC dlg = w->dlgProc;
    if (dlg) {
        INT_PTR r = dlg(hwnd, message, wParam, lParam);
        if (r)
            return message == WM_INITDIALOG ? r : (platform::detail::Live(hwnd) ? w->msgResult : r);
    }
    if (message == WM_CLOSE)
        return 0; // a dialog closes through its own procedure, never by default
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Builds the record under the lock, then runs the creation messages without it. Null comes back
// when the class is unknown, when the procedure refuses the window, or when the window is
// destroyed during any of these messages.
HWND MakeWindow(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x, int y,
    int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param, bool dialog)
{
    WNDPROC proc;
    HWND hwnd = nullptr;
    {
        std::lock_guard<std::recursive_mutex> g(Lock());
        ClassEntry* c = FindClass(className);
        if (!c) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        proc = c->wc.lpfnWndProc;
        auto rec = std::make_unique<WindowRecord>();
        rec->className = c->name;
        rec->title = windowName ? windowName : "";
        rec->style = style;
        rec->exStyle = exStyle;
        // A parent that is no longer alive is recorded as none.
        rec->parent = platform::detail::Live(parent) ? parent : nullptr;
        rec->menu = menu;
        rec->instance = instance;
        rec->proc = proc;
        rec->isDialog = dialog;
        rec->thread = GetCurrentThreadId();
        int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
        rec->width = width == CW_USEDEFAULT ? 640 : width;
        rec->height = height == CW_USEDEFAULT ? 480 : height;
        // A default x also centres y, whatever y was passed: 640x480 on a 1024x768 screen lands at
        // (192, 144).
        rec->x = x == CW_USEDEFAULT ? (sw - rec->width) / 2 : x;
        rec->y = x == CW_USEDEFAULT ? (sh - rec->height) / 2 : y;
        // Without video the window is still created and handles messages, only with no SDL window
        // behind it.
        if (!(style & WS_CHILD) && platform::detail::EnsureVideo()) {
            std::string title = platform::Cp932ToUtf8(rec->title);
            // Created hidden; the ShowWindow call further down reveals it if WS_VISIBLE was asked
            // for.
            Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
            rec->sdl = SDL_CreateWindow(title.c_str(), rec->x, rec->y, std::max(1, rec->width),
                std::max(1, rec->height), flags);
            if (!rec->sdl) // no GL here: a plain window still carries messages
                rec->sdl = SDL_CreateWindow(title.c_str(), rec->x, rec->y, std::max(1, rec->width),
                    std::max(1, rec->height), SDL_WINDOW_HIDDEN);
            if (rec->sdl) {
                rec->sdlId = SDL_GetWindowID(rec->sdl);
                platform::KeepLoadedLibraries();
            }
        }
        // Moving the unique_ptr into AllRecords does not move the record, so this address stays
        // valid as the handle.
        hwnd = rec.get();
        AllRecords().push_back(std::move(rec));
        LiveList().push_back(hwnd);
    }
    // Carries the caller's arguments unresolved, so CW_USEDEFAULT can appear here while the record
    // holds real numbers. It lives on this stack frame, so a procedure must not keep the pointer.
    CREATESTRUCTA cs{param, instance, menu, parent, height, width, y, x, static_cast<LONG>(style), windowName,
        className, exStyle};
    // Zero refuses the window. If the procedure has already destroyed it, the DestroyWindow call
    // just returns FALSE.
    if (!SendMessageA(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    if (!platform::detail::Live(hwnd))
        return nullptr;
    if (SendMessageA(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    if (!platform::detail::Live(hwnd))
        return nullptr;
    if (style & WS_VISIBLE) {
        // Cleared so that the style agrees with the still hidden window until ShowWindow sets
        // both.
        hwnd->style &= ~WS_VISIBLE;
        ShowWindow(hwnd, SW_SHOW);
    }
    return platform::detail::Live(hwnd) ? hwnd : nullptr;
}

} // namespace

// An empty WNDPROC can be called too: it behaves as DefWindowProcA.
LRESULT WNDPROC::operator()(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) const
{
    if (hooked_)
        return hooked_(id_, hwnd, message, wParam, lParam);
    if (plain_)
        return plain_(hwnd, message, wParam, lParam);
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

namespace platform::detail {

// Compares addresses without reading through the handle, so a stale or made-up value is simply not
// found. A window being destroyed stays alive until its WM_NCDESTROY has returned.
WindowRecord* Live(HWND hwnd)
{
    if (!hwnd)
        return nullptr;
    std::lock_guard<std::recursive_mutex> g(Lock());
    auto& l = LiveList();
    return std::find(l.begin(), l.end(), hwnd) != l.end() ? hwnd : nullptr;
}

bool EnsureVideo()
{
    std::lock_guard<std::recursive_mutex> g(Lock());
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        // Started by another layer (the OpenGL device's own window): the first window's thread
        // feeds its queue from the host's events.
        if (g_videoThread == 0) {
            g_videoThread = GetCurrentThreadId();
            platform::ImeSyncTextInput();
        }
        return true;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return false;
    // Set again on each fresh start, because DisplayProblemText can shut video down and the next
    // start may come from another thread.
    g_videoThread = GetCurrentThreadId();
    platform::ImeSyncTextInput();
    return true;
}

// An empty result means no problem was found. Checking really opens SDL video, and on success
// leaves it running with the calling thread as its video thread if there was none.
std::string DisplayProblemText()
{
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    // A driver chosen explicitly skips the checks, even an invisible one; a variable that is set
    // but empty counts as unset.
    if (asked && *asked)
        return std::string();
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!(x && *x) && !(wayland && *wayland))
        return "no display: neither DISPLAY nor WAYLAND_DISPLAY is set. Start the game in a desktop session, or "
               "set SDL_VIDEODRIVER=offscreen to run it without a window.";
    const std::string where = std::string("DISPLAY=") + (x ? x : "") + ", WAYLAND_DISPLAY=" + (wayland ? wayland : "");
    if (!EnsureVideo())
        return "no display could be opened (" + where + "): " + SDL_GetError() + ".";
    const char* driver = SDL_GetCurrentVideoDriver();
    // Nobody asked for these drivers at this point, so ending up on one is reported as a failure
    // and this start of video is undone.
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return "no display could be opened (" + where + "); SDL would run the game invisibly on its " +
               driver + " driver.";
    }
    return std::string();
}

DWORD WindowThread(HWND hwnd)
{
    WindowRecord* w = Live(hwnd);
    return w ? w->thread : 0;
}

LRESULT CallWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowRecord* w = Live(hwnd);
    if (!w)
        return 0;
    // Copied because the procedure may replace the window's slot while it runs; the change applies
    // from the next message.
    WNDPROC proc = w->proc;
    return proc(hwnd, message, wParam, lParam);
}

bool IsVideoThread()
{
    return SDL_WasInit(SDL_INIT_VIDEO) && g_videoThread == GetCurrentThreadId();
}

// Moves the active state and tells the windows, at once when send is true, otherwise through their
// queues. The old window hears WM_ACTIVATE then WM_ACTIVATEAPP, the new one WM_ACTIVATEAPP then
// WM_ACTIVATE. Repeating the current state does nothing.
void SetActiveWindow(HWND hwnd, bool active, bool send)
{
    auto deliver = [send](HWND h, UINT m, WPARAM w) {
        if (send)
            SendMessageA(h, m, w, 0);
        else
            PostMessageA(h, m, w, 0);
    };
    if (!Live(hwnd))
        return;
    if (active) {
        if (g_active == hwnd)
            return;
        HWND old = g_active;
        if (Live(old))
            SetActiveWindow(old, false, send);
        // Updated before the messages go out, so a handler that asks for the active window gets
        // the new one.
        g_active = hwnd;
        deliver(hwnd, WM_ACTIVATEAPP, 1);
        deliver(hwnd, WM_ACTIVATE, WA_ACTIVE);
    } else {
        if (g_active != hwnd)
            return;
        g_active = nullptr;
        // Keys held now may be released while another window has the focus, and their key-ups
        // would not arrive here.
        platform::ClearKeyboardState();
        deliver(hwnd, WM_ACTIVATE, WA_INACTIVE);
        deliver(hwnd, WM_ACTIVATEAPP, 0);
    }
}

// Falls back to the oldest living top-level window when none is active.
HWND KeyTarget()
{
    if (Live(g_active))
        return g_active;
    std::lock_guard<std::recursive_mutex> g(Lock());
    for (auto* w : LiveList())
        if (!(w->style & WS_CHILD))
            return w;
    return nullptr;
}

void HostMinimized(HWND hwnd, bool minimized)
{
    WindowRecord* w = Live(hwnd);
    // ShowWindow sets the flag itself, so a host event that merely confirms it does not produce a
    // second WM_SIZE.
    if (!w || w->minimized == minimized)
        return;
    w->minimized = minimized;
    PostMessageA(hwnd, WM_SIZE, minimized ? SIZE_MINIMIZED : SIZE_RESTORED,
        minimized ? 0 : MAKELPARAM(static_cast<WORD>(w->width), static_cast<WORD>(w->height)));
}

} // namespace platform::detail

using platform::detail::Live;

// Copies the class; a wrong cbSize, a missing name or a name already taken, in any letter case,
// gives 0.
ATOM RegisterClassExA(const WNDCLASSEXA* wc)
{
    if (!wc || wc->cbSize != sizeof(WNDCLASSEXA) || !wc->lpszClassName)
        return 0;
    std::lock_guard<std::recursive_mutex> g(Lock());
    if (FindClass(wc->lpszClassName)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    ClassEntry e;
    e.wc = *wc;
    e.name = wc->lpszClassName;
    // These pointers belong to the caller and may not outlive the call; the name is kept in the
    // entry's own string.
    e.wc.lpszClassName = nullptr;
    e.wc.lpszMenuName = nullptr;
    e.atom = static_cast<ATOM>(0xC000 + Classes().size());
    Classes().push_back(e);
    return Classes().back().atom;
}

BOOL GetClassInfoExA(HINSTANCE, const char* className, WNDCLASSEXA* wc)
{
    std::lock_guard<std::recursive_mutex> g(Lock());
    ClassEntry* c = FindClass(className);
    if (!c)
        return FALSE;
    if (wc) {
        *wc = c->wc;
        // Points into the class table, so it holds only until a class is registered or removed.
        wc->lpszClassName = c->name.c_str();
    }
    return TRUE;
}

BOOL UnregisterClassA(const char* className, HINSTANCE)
{
    std::lock_guard<std::recursive_mutex> g(Lock());
    auto& v = Classes();
    // Starts after the built-in dialog class, which therefore cannot be removed. Existing windows
    // keep working, as each record has its own copy of the name and procedure.
    for (auto it = v.begin() + 1; it != v.end(); ++it)
        if (Fold(it->name.c_str()) == Fold(className)) {
            v.erase(it);
            return TRUE;
        }
    return FALSE;
}

// Nothing is loaded: the name pointer itself serves as the handle, here and for cursors.
HICON LoadIconA(HINSTANCE, const char* name) { return const_cast<char*>(name); }
HCURSOR LoadCursorA(HINSTANCE, const char* name) { return const_cast<char*>(name); }
// A made-up nonzero value that must not be dereferenced; object 4 gives 0x1904.
HGDIOBJ GetStockObject(int object) { return reinterpret_cast<HGDIOBJ>(static_cast<std::intptr_t>(0x1900 + object)); }

HWND CreateWindowExA(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x, int y,
    int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param)
{
    return MakeWindow(exStyle, className, windowName, style, x, y, width, height, parent, menu, instance, param,
        false);
}

// Runs in a fixed order: hide, WM_DESTROY, the children, WM_NCDESTROY, and only then leave the
// live list. Handlers of both messages can thus still use the handle.
BOOL DestroyWindow(HWND hwnd)
{
    WindowRecord* w = Live(hwnd);
    if (!w || w->destroyed)
        return FALSE;
    // Set before any message, so a handler that calls DestroyWindow again gets FALSE instead of
    // recursing.
    w->destroyed = true;
    // The active state is dropped without any activation messages.
    if (g_active == hwnd)
        g_active = nullptr;
    if (w->visible) {
        w->visible = false;
        if (w->sdl)
            SDL_HideWindow(w->sdl);
    }
    SendMessageA(hwnd, WM_DESTROY, 0, 0);
    // Collected first because each DestroyWindow edits LiveList. A child already gone by its turn
    // is skipped by the check at the top.
    std::vector<HWND> children;
    {
        std::lock_guard<std::recursive_mutex> g(Lock());
        for (auto* c : LiveList())
            if (c->parent == hwnd)
                children.push_back(c);
    }
    for (HWND c : children)
        DestroyWindow(c);
    SendMessageA(hwnd, WM_NCDESTROY, 0, 0);
    std::lock_guard<std::recursive_mutex> g(Lock());
    auto& l = LiveList();
    // From here Live rejects the handle, but w stays readable since AllRecords still owns the
    // record.
    l.erase(std::remove(l.begin(), l.end(), hwnd), l.end());
    if (w->sdl) {
        auto held = SdlHolds().find(w->sdl);
        if (held != SdlHolds().end())
            held->second.destroyed = true; // the last ReleaseSdlWindow destroys it
        else
            SDL_DestroyWindow(w->sdl);
        w->sdl = nullptr;
    }
    // The record is never freed, so its property table is emptied by hand; the stored handles
    // themselves are left alone.
    w->props.clear();
    return TRUE;
}

BOOL IsWindow(HWND hwnd) { return Live(hwnd) ? TRUE : FALSE; }

BOOL IsWindowVisible(HWND hwnd)
{
    WindowRecord* w = Live(hwnd);
    return w && w->visible;
}

BOOL IsIconic(HWND hwnd)
{
    WindowRecord* w = Live(hwnd);
    return w && w->minimized;
}

// Returns whether the window was visible before the call, not whether the call worked.
BOOL ShowWindow(HWND hwnd, int command)
{
    WindowRecord* w = Live(hwnd);
    if (!w)
        return FALSE;
    BOOL wasVisible = w->visible;
    switch (command) {
    case SW_HIDE:
        w->visible = false;
        w->style &= ~WS_VISIBLE;
        if (w->sdl)
            SDL_HideWindow(w->sdl);
        // No other window is made active in its place.
        if (g_active == hwnd)
            platform::detail::SetActiveWindow(hwnd, false, true);
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
        w->visible = true;
        w->style |= WS_VISIBLE;
        if (w->sdl) {
            SDL_ShowWindow(w->sdl);
            SDL_MinimizeWindow(w->sdl);
        }
        if (!w->minimized) {
            // Changed before the message, so a nested call or host event sees the window as
            // minimized already.
            w->minimized = true;
            SendMessageA(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
        }
        break;
    default: // SW_SHOWNORMAL, SW_SHOW, SW_RESTORE and the rest show the window restored
        w->visible = true;
        w->style |= WS_VISIBLE;
        if (w->sdl) {
            SDL_ShowWindow(w->sdl);
            if (w->minimized)
                SDL_RestoreWindow(w->sdl);
        }
        // Only a window that was minimized gets WM_SIZE here; simply showing one sends no size.
        if (w->minimized) {
            w->minimized = false;
            SendMessageA(hwnd, WM_SIZE, SIZE_RESTORED,
                MAKELPARAM(static_cast<WORD>(w->width), static_cast<WORD>(w->height)));
        }
        // Headless there is no window manager to hand out focus: a shown window takes it.
        if (Live(hwnd) && !(w->style & WS_CHILD) && platform::IsHeadless())
            platform::detail::SetActiveWindow(hwnd, true, true);
        break;
    }
    return wasVisible;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL)
{
    WindowRecord* w = Live(hwnd);
    if (!w)
        return FALSE;
    w->x = x;
    w->y = y;
    w->width = width;
    w->height = height;
    SyncSdlGeometry(w);
    // Each coordinate is cut to 16 bits: x = -10 arrives as 0xFFF6 in the low word, so the
    // receiver has to sign-extend it.
    SendMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
    // The WM_MOVE handler may have destroyed the window. The packed size of 640x480 is 0x01E00280.
    if (Live(hwnd))
        SendMessageA(hwnd, WM_SIZE, w->minimized ? SIZE_MINIMIZED : SIZE_RESTORED,
            MAKELPARAM(static_cast<WORD>(width), static_cast<WORD>(height)));
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect)
{
    WindowRecord* w = Live(hwnd);
    if (!w || !rect)
        return FALSE;
    *rect = RECT{w->x, w->y, w->x + w->width, w->y + w->height};
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect)
{
    WindowRecord* w = Live(hwnd);
    if (!w || !rect)
        return FALSE;
    *rect = RECT{0, 0, w->width, w->height};
    return TRUE;
}

// Windows have no frame in this model: GetClientRect and GetWindowRect report the same size, so
// the rectangle needs no change.
BOOL AdjustWindowRectEx(RECT* rect, DWORD, BOOL, DWORD) { return rect ? TRUE : FALSE; }

// Knows only the screen size and gives 0 for other indices. Asking may start SDL video; if that
// fails, the screen counts as 1024x768.
int GetSystemMetrics(int index)
{
    if (index != SM_CXSCREEN && index != SM_CYSCREEN)
        return 0;
    SDL_DisplayMode mode{};
    if (platform::detail::EnsureVideo() && SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0)
        return index == SM_CXSCREEN ? mode.w : mode.h;
    return index == SM_CXSCREEN ? 1024 : 768;
}

BOOL SetForegroundWindow(HWND hwnd)
{
    WindowRecord* w = Live(hwnd);
    if (!w)
        return FALSE;
    // Only asks the host to raise the window; g_active is not changed here.
    if (w->sdl)
        SDL_RaiseWindow(w->sdl);
    return TRUE;
}

HWND GetFocus()
{
    // Headless, a top-level window counts as focused even if none was ever activated.
    if (platform::IsHeadless())
        return platform::detail::KeyTarget();
    return Live(g_active) ? g_active : nullptr;
}

HWND GetActiveWindow() { return Live(g_active) ? g_active : nullptr; }

BOOL SetWindowTextA(HWND hwnd, const char* text)
{
    WindowRecord* w = Live(hwnd);
    if (!w)
        return FALSE;
    w->title = text ? text : "";
    if (w->sdl)
        SDL_SetWindowTitle(w->sdl, platform::Cp932ToUtf8(w->title).c_str());
    return TRUE;
}

int GetWindowTextA(HWND hwnd, char* buffer, int size)
{
    WindowRecord* w = Live(hwnd);
    if (!w || !buffer || size <= 0)
        return 0;
    // Leaves room for the terminator: with size 5, "Window" comes back as "Wind" and 4. The cut is
    // by bytes and can split a double-byte character.
    int n = std::min<int>(size - 1, static_cast<int>(w->title.size()));
    std::memcpy(buffer, w->title.data(), static_cast<size_t>(n));
    buffer[n] = 0;
    return n;
}

int GetClassNameA(HWND hwnd, char* buffer, int size)
{
    WindowRecord* w = Live(hwnd);
    if (!w || !buffer || size <= 0)
        return 0;
    int n = std::min<int>(size - 1, static_cast<int>(w->className.size()));
    std::memcpy(buffer, w->className.data(), static_cast<size_t>(n));
    buffer[n] = 0;
    return n;
}

// Window and dialog procedures give 0 here: a WNDPROC is an object with several fields, read
// through GetWindowProcSlot instead.
LONG_PTR GetWindowLongPtrA(HWND hwnd, int index)
{
    WindowRecord* w = Live(hwnd);
    if (!w)
        return 0;
    switch (index) {
    case GWL_STYLE: return static_cast<LONG_PTR>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(w->exStyle);
    case GWL_USERDATA: return w->userData;
    case DWL_MSGRESULT: return w->isDialog ? w->msgResult : 0;
    default: return 0;
    }
}

// Returns the previous value, so 0 may mean failure or a value that was zero. A new style changes
// only the record; it neither shows nor hides the window.
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value)
{
    WindowRecord* w = Live(hwnd);
    if (!w)
        return 0;
    LONG_PTR old = GetWindowLongPtrA(hwnd, index);
    switch (index) {
    case GWL_STYLE: w->style = static_cast<DWORD>(value); break;
    case GWL_EXSTYLE: w->exStyle = static_cast<DWORD>(value); break;
    case GWL_USERDATA: w->userData = value; break;
    case DWL_MSGRESULT:
        if (w->isDialog)
            w->msgResult = value;
        break;
    default: return 0;
    }
    return old;
}

WNDPROC GetWindowProcSlot(HWND hwnd, int index)
{
    WindowRecord* w = Live(hwnd);
    if (!w)
        return {};
    if (index == GWL_WNDPROC)
        return w->proc;
    if (index == DWL_DLGPROC && w->isDialog)
        return w->dlgProc;
    return {};
}

// Hands back the previous procedure so that a replacement can pass messages on through
// CallWindowProcA. An unknown index changes nothing and gives an empty one.
WNDPROC SetWindowProcSlot(HWND hwnd, int index, WNDPROC proc)
{
    WindowRecord* w = Live(hwnd);
    if (!w)
        return {};
    WNDPROC old;
    if (index == GWL_WNDPROC) {
        old = w->proc;
        w->proc = proc;
    } else if (index == DWL_DLGPROC && w->isDialog) {
        old = w->dlgProc;
        w->dlgProc = proc;
    }
    return old;
}

// Replaces an earlier value of the same name and keeps only the handle; the caller still owns what
// it refers to.
BOOL SetPropA(HWND hwnd, const char* name, HANDLE data)
{
    WindowRecord* w = Live(hwnd);
    if (!w || !name)
        return FALSE;
    w->props[name] = data;
    return TRUE;
}

HANDLE GetPropA(HWND hwnd, const char* name)
{
    WindowRecord* w = Live(hwnd);
    if (!w || !name)
        return nullptr;
    auto it = w->props.find(name);
    // Null may mean an absent property or one stored as null.
    return it == w->props.end() ? nullptr : it->second;
}

HANDLE RemovePropA(HWND hwnd, const char* name)
{
    WindowRecord* w = Live(hwnd);
    if (!w || !name)
        return nullptr;
    auto it = w->props.find(name);
    if (it == w->props.end())
        return nullptr;
    HANDLE h = it->second;
    w->props.erase(it);
    return h;
}

LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    // Must be nonzero, or MakeWindow would tear the new window down.
    case WM_NCCREATE: return TRUE;
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_SYSCOMMAND:
        // The low four bits are not part of the command: 0xF063 is still SC_CLOSE (0xF060).
        switch (wParam & 0xFFF0) {
        // Posted, so the window's own procedure sees WM_CLOSE from the message loop and can
        // decline to close.
        case SC_CLOSE: PostMessageA(hwnd, WM_CLOSE, 0, 0); return 0;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); return 0;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); return 0;
        default: return 0;
        }
    default: return 0;
    }
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return proc(hwnd, message, wParam, lParam);
}

// The template is not used: the dialog takes its parent's size, or 320x240 without one, and is
// centred on the screen.
HWND CreateDialogParamA(HINSTANCE instance, const char*, HWND parent, DLGPROC proc, LPARAM param)
{
    int w = 320, h = 240;
    if (WindowRecord* p = Live(parent)) {
        w = p->width;
        h = p->height;
    }
    HWND hwnd = MakeWindow(0, "#32770", "", WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT, w, h, parent, nullptr, instance,
        nullptr, true);
    if (!hwnd)
        return nullptr;
    // Set after creation, so WM_INITDIALOG is the first message sent to the dialog procedure and
    // the creation messages bypass it.
    hwnd->dlgProc = proc;
    if (proc)
        proc(hwnd, WM_INITDIALOG, 0, param);
    // A dialog that ended itself during WM_INITDIALOG is never shown.
    if (Live(hwnd) && !hwnd->dialogEnded)
        ShowWindow(hwnd, SW_SHOW);
    return Live(hwnd) ? hwnd : nullptr;
}

// Runs a nested message loop until EndDialog sets the flag or the window is gone. Returns -1 if
// the dialog could not be created.
INT_PTR DialogBoxParamA(HINSTANCE instance, const char* templateName, HWND parent, DLGPROC proc, LPARAM param)
{
    HWND hwnd = CreateDialogParamA(instance, templateName, parent, proc, param);
    if (!hwnd)
        return -1;
    MSG msg{};
    while (Live(hwnd) && !hwnd->dialogEnded) {
        // The null window takes messages for every window of this thread, so the others keep
        // working while the dialog is open.
        BOOL r = GetMessageA(&msg, nullptr, 0, 0);
        if (r == 0) { // a quit request ends the dialog and goes on to the outer loop
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (r < 0)
            break;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    // Read before the window is destroyed; a dialog destroyed by other means gives 0.
    INT_PTR result = Live(hwnd) ? hwnd->dialogResult : 0;
    if (Live(hwnd))
        DestroyWindow(hwnd);
    return result;
}

BOOL EndDialog(HWND hwnd, INT_PTR result)
{
    WindowRecord* w = Live(hwnd);
    if (!w || !w->isDialog)
        return FALSE;
    // Only marks and hides the dialog. DialogBoxParamA destroys it once the current message
    // returns; one made with CreateDialogParamA stays hidden until its owner destroys it.
    w->dialogEnded = true;
    w->dialogResult = result;
    ShowWindow(hwnd, SW_HIDE);
    return TRUE;
}

BOOL IsDialogMessageA(HWND, MSG*) { return FALSE; }

namespace platform {

// The pointer is borrowed and DestroyWindow may end it; use HoldSdlWindow to keep it longer.
SDL_Window* GetSdlWindow(HWND hwnd)
{
    WindowRecord* w = Live(hwnd);
    return w ? w->sdl : nullptr;
}

// Each successful hold needs one ReleaseSdlWindow. With two holds, DestroyWindow only marks the
// SDL window, the first release lowers the count to 1 and the second destroys it.
SDL_Window* HoldSdlWindow(HWND hwnd)
{
    std::lock_guard<std::recursive_mutex> g(Lock());
    WindowRecord* w = Live(hwnd);
    if (!w || !w->sdl)
        return nullptr;
    ++SdlHolds()[w->sdl].count;
    return w->sdl;
}

void ReleaseSdlWindow(SDL_Window* sdl)
{
    std::lock_guard<std::recursive_mutex> g(Lock());
    auto held = SdlHolds().find(sdl);
    if (held == SdlHolds().end() || --held->second.count > 0)
        return;
    const bool destroyed = held->second.destroyed;
    // Erased before the SDL window goes, so a later one at the same address starts with no holds.
    SdlHolds().erase(held);
    if (destroyed)
        SDL_DestroyWindow(sdl);
}

HWND WindowFromSdlId(std::uint32_t id)
{
    std::lock_guard<std::recursive_mutex> g(Lock());
    for (auto* w : LiveList())
        if (w->sdl && w->sdlId == id)
            return w;
    return nullptr;
}

bool SetWindowFullscreen(HWND hwnd, bool fullscreen)
{
    WindowRecord* w = Live(hwnd);
    if (!w || !w->sdl)
        return false;
    if (SDL_SetWindowFullscreen(w->sdl, fullscreen ? SDL_WINDOW_FULLSCREEN : 0) != 0)
        return false;
    // Reached only when the mode change worked, so the cursor does not vanish after a failed
    // switch.
    SDL_ShowCursor(fullscreen ? SDL_DISABLE : SDL_ENABLE);
    return true;
}

// Returns the full count even when it exceeds max: three windows with max 2 fill two slots and
// return 3. Callers must clamp before reading the array; a null out just counts.
std::size_t TopLevelWindows(HWND* out, std::size_t max)
{
    std::lock_guard<std::recursive_mutex> g(Lock());
    std::size_t n = 0;
    for (auto* w : LiveList())
        if (!(w->style & WS_CHILD)) {
            if (out && n < max)
                out[n] = w;
            ++n;
        }
    return n;
}

namespace {
std::atomic<unsigned> g_frameLimit{0};
std::atomic<unsigned> g_framesPresented{0};
} // namespace

void SetFrameLimit(unsigned frames)
{
    // Zero turns the limit off. Setting one restarts the count.
    g_frameLimit = frames;
    g_framesPresented = 0;
}

unsigned GetFrameLimit() { return g_frameLimit; }

void NoteFramePresented(HWND window)
{
    unsigned limit = g_frameLimit;
    // Equality makes the close request go out once: with a limit of 3, the third frame posts it
    // and later ones do not. Frames are not counted while the limit is off.
    if (limit && ++g_framesPresented == limit)
        PostMessageA(window, WM_CLOSE, 0, 0);
}

void RaiseTopLevelWindows()
{
    HWND list[16];
    std::size_t n = std::min<std::size_t>(TopLevelWindows(list, 16), 16);
    for (std::size_t i = 0; i < n; ++i) {
        // Showing an earlier window runs procedures that may have destroyed this one, so each
        // entry of the copied list is checked again.
        if (!Live(list[i]) || list[i]->isDialog)
            continue;
        ShowWindow(list[i], SW_SHOWNORMAL);
        SetForegroundWindow(list[i]);
    }
}

} // namespace platform

std::string platform::DisplayProblem() { return detail::DisplayProblemText(); }
