#pragma once
// The window-message model: Windows message numbers, a queue per thread with the Peek/Get/Wait
// semantics of the Win32 loop, posting and sending. The thread that runs the SDL video
// subsystem also pumps SDL events into its queue (host_events.cpp). The queue reaches the
// windows only through window_links.h (see window.h for the windows themselves).
#include <cstdint>

#include "platform/win32/win_types.h"

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_ACTIVATEAPP = 0x001C;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_IME_STARTCOMPOSITION = 0x010D;
constexpr UINT WM_IME_ENDCOMPOSITION = 0x010E;
constexpr UINT WM_IME_COMPOSITION = 0x010F;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_IME_SETCONTEXT = 0x0281;
constexpr UINT WM_IME_NOTIFY = 0x0282;
constexpr UINT WM_IME_CONTROL = 0x0283;
constexpr UINT WM_IME_COMPOSITIONFULL = 0x0284;
constexpr UINT WM_IME_SELECT = 0x0285;
constexpr UINT WM_IME_CHAR = 0x0286;
constexpr UINT WM_IME_REQUEST = 0x0288;
constexpr UINT WM_IME_KEYDOWN = 0x0290;
constexpr UINT WM_IME_KEYUP = 0x0291;
constexpr UINT WM_USER = 0x0400;

// WM_SIZE
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;
constexpr WPARAM SIZE_MAXHIDE = 4;
// WM_ACTIVATE
constexpr WORD WA_INACTIVE = 0;
constexpr WORD WA_ACTIVE = 1;
// WM_SYSCOMMAND
constexpr WPARAM SC_SIZE = 0xF000;
constexpr WPARAM SC_MOVE = 0xF010;
constexpr WPARAM SC_MINIMIZE = 0xF020;
constexpr WPARAM SC_MAXIMIZE = 0xF030;
constexpr WPARAM SC_CLOSE = 0xF060;
constexpr WPARAM SC_KEYMENU = 0xF100;
constexpr WPARAM SC_RESTORE = 0xF120;
constexpr WPARAM SC_MONITORPOWER = 0xF170;
// PeekMessage
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

constexpr WORD LOWORD(std::uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(std::uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
constexpr LPARAM MAKELPARAM(WORD lo, WORD hi) { return static_cast<LPARAM>(static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16)); }

// Messages of the calling thread whose number lies in [first, last] (both 0: all), and whose
// window is hwnd (null: any). WM_QUIT comes once the posted messages are gone.
BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove);
// Blocks until a message comes; 0 for WM_QUIT, 1 otherwise, -1 for a bad argument.
BOOL GetMessageA(MSG* msg, HWND hwnd, UINT first, UINT last);
// Blocks until the calling thread's queue holds a message.
BOOL WaitMessage();
// Into the queue of the window's thread; a null window posts to the calling thread.
BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// threadId as GetCurrentThreadId gives it.
BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// Key-downs post the control characters (Backspace, Tab, Enter, Esc, Ctrl+A..Z) as WM_CHAR.
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
// Calls the window's procedure at once, on the calling thread.
LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

namespace platform {

// Drops every message of the calling thread's queue and its quit request.
void ClearMessageQueue();
// The host events (host_events.cpp) from here to the end of the namespace.
// Runs the SDL event pump into the queues now (on the SDL thread; elsewhere nothing).
void PumpEvents();
// Input as the host would deliver it, for tests and headless runs: SDL events are pushed and
// go through the same translation as real ones at the next pump. Scancodes are USB HID usage
// ids (SDL's numbering: A = 4, Return = 40, Escape = 41, Left Shift = 225).
bool InjectKey(int scancode, bool down, bool repeat = false);
// Typed text in UTF-8 (becomes one WM_CHAR per CP932 byte).
bool InjectText(const char* utf8);
enum class HostWindowEvent { Close, FocusGained, FocusLost, Minimized, Restored, Exposed };
bool InjectWindowEvent(HWND hwnd, HostWindowEvent event);
// The host asks the program to end (a signal or the last window closed).
bool InjectQuit();
// Something else to poll while pumping (the single-instance listener); null removes it.
void SetPumpHook(void (*hook)());

} // namespace platform
