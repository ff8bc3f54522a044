#include "platform/window/messages.h"
#include "platform/window/ime.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "platform/win32/clock.h"
#include "platform/win32/encoding.h"
#include "platform/window/keyboard.h"
#include "platform/win32/thread.h"
#include "platform/window/window.h"
#include "platform/window/window_internal.h"

namespace {

struct Queue {
    std::mutex m;
    std::condition_variable cv;
    std::deque<MSG> posted;
    bool quit = false;
    int quitCode = 0;
};

std::mutex g_queuesLock;
std::map<DWORD, std::shared_ptr<Queue>>& Queues()
{
    static std::map<DWORD, std::shared_ptr<Queue>> q;
    return q;
}

std::shared_ptr<Queue> QueueOf(DWORD thread)
{
    std::lock_guard<std::mutex> g(g_queuesLock);
    auto& q = Queues()[thread];
    if (!q)
        q = std::make_shared<Queue>();
    return q;
}

Queue& Mine()
{
    thread_local std::shared_ptr<Queue> q = QueueOf(GetCurrentThreadId());
    return *q;
}

void (*g_pumpHook)() = nullptr;
Uint32 g_wakeEvent = 0;

bool Matches(const MSG& m, HWND hwnd, UINT first, UINT last)
{
    if (hwnd && m.hwnd != hwnd)
        return false;
    if (first == 0 && last == 0)
        return true;
    return m.message >= first && m.message <= last;
}

void Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    PostMessageA(hwnd, message, wParam, lParam);
}

void PostKey(const SDL_KeyboardEvent& k, bool down)
{
    int vk = platform::VirtualKeyFromScancode(k.keysym.scancode);
    if (!vk)
        return;
    int side = 0;
    switch (k.keysym.scancode) {
    case SDL_SCANCODE_LSHIFT: side = VK_LSHIFT; break;
    case SDL_SCANCODE_RSHIFT: side = VK_RSHIFT; break;
    case SDL_SCANCODE_LCTRL: side = VK_LCONTROL; break;
    case SDL_SCANCODE_RCTRL: side = VK_RCONTROL; break;
    case SDL_SCANCODE_LALT: side = VK_LMENU; break;
    case SDL_SCANCODE_RALT: side = VK_RMENU; break;
    default: break;
    }
    platform::SetKeyDown(vk, side, down);
    HWND target = platform::WindowFromSdlId(k.windowID);
    if (!target)
        target = platform::detail::KeyTarget();
    if (!target)
        return;
    bool alt = (GetAsyncKeyState(VK_MENU) & 0x8000) || vk == VK_MENU;
    bool ctrl = GetAsyncKeyState(VK_CONTROL) & 0x8000;
    bool sys = (alt && !ctrl) || vk == VK_F10;
    LPARAM lp = 1 | platform::ModifierScanBits(side);
    if (alt)
        lp |= LPARAM{1} << 29;
    if (!down)
        lp |= (LPARAM{1} << 30) | static_cast<LPARAM>(0x80000000u);
    else if (k.repeat)
        lp |= LPARAM{1} << 30;
    UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    Post(target, msg, static_cast<WPARAM>(vk), lp);
}

void Translate(const SDL_Event& e)
{
    switch (e.type) {
    case SDL_QUIT: { // the host asks the whole program to end: every top-level window closes
        HWND list[16];
        std::size_t n = std::min<std::size_t>(platform::TopLevelWindows(list, 16), 16);
        for (std::size_t i = 0; i < n; ++i)
            Post(list[i], WM_CLOSE, 0, 0);
        break;
    }
    case SDL_WINDOWEVENT: {
        HWND hwnd = platform::WindowFromSdlId(e.window.windowID);
        if (!hwnd)
            break;
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: Post(hwnd, WM_CLOSE, 0, 0); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: platform::detail::SetActiveWindow(hwnd, true, false); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: platform::detail::SetActiveWindow(hwnd, false, false); break;
        case SDL_WINDOWEVENT_MINIMIZED: platform::detail::HostMinimized(hwnd, true); break;
        case SDL_WINDOWEVENT_RESTORED: platform::detail::HostMinimized(hwnd, false); break;
        case SDL_WINDOWEVENT_EXPOSED: Post(hwnd, WM_PAINT, 0, 0); break;
        default: break;
        }
        break;
    }
    case SDL_KEYDOWN: PostKey(e.key, true); break;
    case SDL_KEYUP: PostKey(e.key, false); break;
    case SDL_TEXTINPUT: {
        HWND target = platform::WindowFromSdlId(e.text.windowID);
        if (!target)
            target = platform::detail::KeyTarget();
        if (!target)
            break;
        platform::ImeOnTextInput(target); // committed text ends a running composition
        // One WM_CHAR per CP932 byte, lead byte first.
        for (unsigned char c : platform::Utf8ToCp932(e.text.text, true))
            Post(target, WM_CHAR, c, 1);
        break;
    }
    case SDL_TEXTEDITING: {
        HWND target = platform::WindowFromSdlId(e.edit.windowID);
        if (!target)
            target = platform::detail::KeyTarget();
        if (target)
            platform::ImeOnTextEditing(target, e.edit.text, e.edit.start, e.edit.length);
        break;
    }
    default: break;
    }
}

bool TakeFrom(Queue& q, MSG* msg, HWND hwnd, UINT first, UINT last, bool remove)
{
    std::lock_guard<std::mutex> g(q.m);
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
        if (!Matches(*it, hwnd, first, last))
            continue;
        if (msg)
            *msg = *it;
        if (remove) {
            platform::ApplyKeyMessage(it->message, it->wParam, it->lParam);
            q.posted.erase(it);
        }
        return true;
    }
    if (q.quit && (first == 0 && last == 0 ? true : (WM_QUIT >= first && WM_QUIT <= last))) {
        if (msg)
            *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, timeGetTime(), {0, 0}};
        if (remove)
            q.quit = false;
        return true;
    }
    return false;
}

bool HasAny(Queue& q)
{
    std::lock_guard<std::mutex> g(q.m);
    return !q.posted.empty() || q.quit;
}

} // namespace

namespace platform::detail {

void PostToThread(DWORD thread, const MSG& msg, bool front)
{
    auto q = QueueOf(thread);
    {
        std::lock_guard<std::mutex> g(q->m);
        if (front)
            q->posted.push_front(msg);
        else
            q->posted.push_back(msg);
    }
    q->cv.notify_all();
    // A thread asleep in SDL's event wait needs an event to wake up.
    if (thread != GetCurrentThreadId() && SDL_WasInit(SDL_INIT_VIDEO)) {
        if (!g_wakeEvent)
            g_wakeEvent = SDL_RegisterEvents(1);
        if (g_wakeEvent != static_cast<Uint32>(-1)) {
            SDL_Event e{};
            e.type = g_wakeEvent;
            SDL_PushEvent(&e);
        }
    }
}

} // namespace platform::detail

namespace platform {

void PumpEvents()
{
    // The hook raises windows, so it runs where the windows live.
    bool video = SDL_WasInit(SDL_INIT_VIDEO) != 0;
    if (g_pumpHook && (!video || detail::IsVideoThread()))
        g_pumpHook();
    if (!detail::IsVideoThread())
        return;
    SDL_Event e;
    while (SDL_PollEvent(&e))
        Translate(e);
}

void SetPumpHook(void (*hook)()) { g_pumpHook = hook; }

namespace {
bool Push(SDL_Event& e)
{
    if (!detail::EnsureVideo())
        return false;
    e.common.timestamp = SDL_GetTicks();
    return SDL_PushEvent(&e) == 1;
}
} // namespace

bool InjectKey(int scancode, bool down, bool repeat)
{
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
    e.key.keysym.sym = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode));
    if (HWND target = detail::KeyTarget())
        e.key.windowID = target->sdlId;
    return Push(e);
}

bool InjectText(const char* utf8)
{
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    if (!utf8 || std::strlen(utf8) >= sizeof e.text.text)
        return false;
    std::strcpy(e.text.text, utf8);
    if (HWND target = detail::KeyTarget())
        e.text.windowID = target->sdlId;
    return Push(e);
}

bool InjectWindowEvent(HWND hwnd, HostWindowEvent event)
{
    WindowRecord* w = detail::Live(hwnd);
    if (!w || !w->sdl)
        return false;
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = w->sdlId;
    switch (event) {
    case HostWindowEvent::Close: e.window.event = SDL_WINDOWEVENT_CLOSE; break;
    case HostWindowEvent::FocusGained: e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED; break;
    case HostWindowEvent::FocusLost: e.window.event = SDL_WINDOWEVENT_FOCUS_LOST; break;
    case HostWindowEvent::Minimized: e.window.event = SDL_WINDOWEVENT_MINIMIZED; break;
    case HostWindowEvent::Restored: e.window.event = SDL_WINDOWEVENT_RESTORED; break;
    case HostWindowEvent::Exposed: e.window.event = SDL_WINDOWEVENT_EXPOSED; break;
    }
    return Push(e);
}

bool InjectQuit()
{
    SDL_Event e{};
    e.type = SDL_QUIT;
    return Push(e);
}

void ClearMessageQueue()
{
    Queue& q = Mine();
    std::lock_guard<std::mutex> g(q.m);
    q.posted.clear();
    q.quit = false;
}

} // namespace platform

BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove)
{
    platform::PumpEvents();
    return TakeFrom(Mine(), msg, hwnd, first, last, (remove & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL GetMessageA(MSG* msg, HWND hwnd, UINT first, UINT last)
{
    if (!msg)
        return -1;
    while (!PeekMessageA(msg, hwnd, first, last, PM_REMOVE))
        WaitMessage();
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL WaitMessage()
{
    Queue& q = Mine();
    for (;;) {
        platform::PumpEvents();
        if (HasAny(q))
            return TRUE;
        if (platform::detail::IsVideoThread()) {
            // Short waits so the single-instance listener is polled too.
            SDL_Event e;
            if (SDL_WaitEventTimeout(&e, 100))
                Translate(e);
        } else {
            std::unique_lock<std::mutex> g(q.m);
            q.cv.wait_for(g, std::chrono::milliseconds(100), [&] { return !q.posted.empty() || q.quit; });
        }
    }
}

BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    DWORD thread = GetCurrentThreadId();
    if (hwnd) {
        WindowRecord* w = platform::detail::Live(hwnd);
        if (!w)
            return FALSE;
        thread = w->thread;
    }
    platform::detail::PostToThread(thread, MSG{hwnd, message, wParam, lParam, timeGetTime(), {0, 0}}, false);
    return TRUE;
}

BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (threadId == 0)
        return FALSE;
    platform::detail::PostToThread(threadId, MSG{nullptr, message, wParam, lParam, timeGetTime(), {0, 0}}, false);
    return TRUE;
}

void PostQuitMessage(int exitCode)
{
    Queue& q = Mine();
    {
        std::lock_guard<std::mutex> g(q.m);
        q.quit = true;
        q.quitCode = exitCode;
    }
    q.cv.notify_all();
}

BOOL TranslateMessage(const MSG* msg)
{
    if (!msg || msg->message != WM_KEYDOWN)
        return FALSE;
    int ch = 0;
    int vk = static_cast<int>(msg->wParam);
    bool ctrl = GetKeyState(VK_CONTROL) & 0x8000;
    switch (vk) {
    case VK_BACK: ch = 0x08; break;
    case VK_TAB: ch = 0x09; break;
    case VK_RETURN: ch = 0x0D; break;
    case VK_ESCAPE: ch = 0x1B; break;
    default:
        if (ctrl && vk >= 'A' && vk <= 'Z')
            ch = vk - 'A' + 1;
        break;
    }
    if (!ch)
        return FALSE;
    DWORD thread = GetCurrentThreadId();
    if (WindowRecord* w = platform::detail::Live(msg->hwnd))
        thread = w->thread;
    // Next in line, as the character belongs right after its key.
    platform::detail::PostToThread(thread, MSG{msg->hwnd, WM_CHAR, static_cast<WPARAM>(ch), msg->lParam, msg->time, msg->pt},
        true);
    return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg)
{
    if (!msg || !msg->hwnd)
        return 0;
    WindowRecord* w = platform::detail::Live(msg->hwnd);
    if (!w)
        return 0;
    return SendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowRecord* w = platform::detail::Live(hwnd);
    if (!w)
        return 0;
    WNDPROC proc = w->proc;
    return proc(hwnd, message, wParam, lParam);
}
