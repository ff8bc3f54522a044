// Host events: SDL's events become window messages here, on the thread that runs SDL video.
// Tests and headless runs inject their input as SDL events, so it takes the same path.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/win32/encoding.h"
#include "platform/window/ime.h"
#include "platform/window/keyboard.h"
#include "platform/window/messages.h"
#include "platform/window/window.h"
#include "platform/window/window_internal.h"
#include "platform/window/window_links.h"

namespace {

void (*g_pumpHook)() = nullptr;

void Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    PostMessageA(hwnd, message, wParam, lParam);
}

// Turns one SDL key event into the key state change and the window message that belong to it. Keys
// without a virtual key code are dropped before either happens.
void PostKey(const SDL_KeyboardEvent& k, bool down)
{
    int vk = platform::VirtualKeyFromScancode(k.keysym.scancode);
    if (!vk)
        return;
    // Left and right modifiers share one virtual key, so the side is passed along separately; it
    // stays 0 for other keys.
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
    // The state changes before a target is looked for, so it stays right even when no window takes
    // the message, and the modifier tests below come after it.
    platform::SetKeyDown(vk, side, down);
    HWND target = platform::WindowFromSdlId(k.windowID);
    if (!target)
        target = platform::detail::KeyTarget();
    if (!target)
        return;
    // The second test covers the release of Alt itself, when the state set above no longer shows
    // it as held.
    bool alt = (GetAsyncKeyState(VK_MENU) & 0x8000) || vk == VK_MENU;
    bool ctrl = GetAsyncKeyState(VK_CONTROL) & 0x8000;
    // Alt alone makes a system key, Ctrl with Alt does not, and F10 is one in any case.
    bool sys = (alt && !ctrl) || vk == VK_F10;
    // The low bit is a repeat count of 1. Bit 29 tells that Alt is held, bit 30 that the key was
    // down before, and bit 31 that it is being released. Apart from the scan bits, an
    // auto-repeated press with Alt gives 0x60000001 and a plain release gives 0xC0000001.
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
        // Capped at the size of the array, so the loop stays inside it even if a larger count is
        // reported.
        std::size_t n = std::min<std::size_t>(platform::TopLevelWindows(list, 16), 16);
        for (std::size_t i = 0; i < n; ++i)
            Post(list[i], WM_CLOSE, 0, 0);
        break;
    }
    case SDL_WINDOWEVENT: {
        // Events for a window that is no longer known are dropped.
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
        // Text without a known window goes to the window that takes keys, as in PostKey.
        if (!target)
            target = platform::detail::KeyTarget();
        if (!target)
            break;
        // Called before the characters are posted, so that WM_IME_ENDCOMPOSITION goes out ahead of
        // them.
        platform::ImeOnTextInput(target); // committed text ends a running composition
        // One WM_CHAR per CP932 byte, lead byte first; a character CP932 lacks comes as '?', as
        // Windows gives it to an ANSI window, so a field shows it and a name check refuses it.
        for (unsigned char c : platform::Utf8ToCp932(e.text.text))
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

} // namespace

namespace platform::detail {

void WaitHostEvent(int ms)
{
    SDL_Event e;
    // Handles at most one event; further ones stay queued for PumpEvents.
    if (SDL_WaitEventTimeout(&e, ms))
        Translate(e);
}

} // namespace platform::detail

namespace platform {

void PumpEvents()
{
    // The hook raises windows, so it runs where the windows live.
    bool video = SDL_WasInit(SDL_INIT_VIDEO) != 0;
    // Before video is up there is no video thread to match, so the calling thread may run the
    // hook. It runs ahead of the polling below, so events it causes can be handled in the same
    // call.
    if (g_pumpHook && (!video || detail::IsVideoThread()))
        g_pumpHook();
    // SDL wants its events polled on the thread that set up video; calls from other threads end
    // here.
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
    // SDL returns 1 only when the event was queued; 0 means an event filter dropped it, which
    // counts as failure here too.
    return SDL_PushEvent(&e) == 1;
}
} // namespace

// Takes an SDL scancode and only queues the event. Key state and messages change when the pump
// later translates it.
bool InjectKey(int scancode, bool down, bool repeat)
{
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
    e.key.keysym.sym = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode));
    // Without a key target the id stays 0, which SDL gives to no window, so PostKey looks for a
    // target again on delivery.
    if (HWND target = detail::KeyTarget())
        e.key.windowID = target->sdlId;
    return Push(e);
}

bool InjectText(const char* utf8)
{
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // The text must fit the event's fixed array with its terminator: of 32 bytes, 31 can be used.
    // Longer text is refused whole, since a cut could split a UTF-8 character.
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
    // An SDL event can name a window only by its SDL id, so a record without an SDL window is
    // refused.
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

// Closes nothing itself: the next pump on the video thread posts WM_CLOSE to the top-level
// windows.
bool InjectQuit()
{
    SDL_Event e{};
    e.type = SDL_QUIT;
    return Push(e);
}

} // namespace platform
