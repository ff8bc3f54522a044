#pragma once
// Windows of the message model. A top-level window is one SDL window (created with
// SDL_WINDOW_OPENGL so the graphics layer can make its context on it); child windows and
// dialogs without a template are plain records. Window procedures are values (WNDPROC): either
// a plain function, or a hooked target with a hook number in front, which is how one window
// carries a chain of handlers without generated code.
#include <cstdint>
#include <string>

#include "platform/window/messages.h"
#include "platform/win32/win_types.h"

using LONG_PTR = std::intptr_t;
using INT_PTR = std::intptr_t;
using ATOM = WORD;
using HMENU = void*;
using HICON = void*;
using HCURSOR = void*;
using HBRUSH = void*;
using HGDIOBJ = void*;

using WindowProcFn = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using HookedProcFn = LRESULT (*)(int id, HWND, UINT, WPARAM, LPARAM);

// A window or dialog procedure. Equal values are the same procedure.
class WNDPROC {
public:
    WNDPROC() = default;
    WNDPROC(std::nullptr_t) {}
    WNDPROC(WindowProcFn fn) : plain_(fn) {}
    WNDPROC(HookedProcFn target, int id) : hooked_(target), id_(id) {}

    explicit operator bool() const { return plain_ || hooked_; }
    bool operator==(const WNDPROC&) const = default;
    LRESULT operator()(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) const;
    int HookId() const { return id_; }
    HookedProcFn HookTarget() const { return hooked_; }

private:
    WindowProcFn plain_ = nullptr;
    HookedProcFn hooked_ = nullptr;
    int id_ = 0;
};
using DLGPROC = WNDPROC;

struct WNDCLASSEXA {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    const char* lpszMenuName;
    const char* lpszClassName;
    HICON hIconSm;
};

struct CREATESTRUCTA {
    void* lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    const char* lpszName;
    const char* lpszClass;
    DWORD dwExStyle;
};

// Window styles.
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD WS_EX_APPWINDOW = 0x00040000;
// Class styles.
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_BYTEALIGNCLIENT = 0x1000;
constexpr UINT CS_BYTEALIGNWINDOW = 0x2000;

constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);
constexpr int GWL_WNDPROC = -4;
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWL_USERDATA = -21;
constexpr int DWL_MSGRESULT = 0;
constexpr int DWL_DLGPROC = 4;
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_RESTORE = 9;
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int BLACK_BRUSH = 4;
constexpr int COLOR_BTNFACE = 15;
constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;

ATOM RegisterClassExA(const WNDCLASSEXA* wc);
BOOL GetClassInfoExA(HINSTANCE instance, const char* className, WNDCLASSEXA* wc);
BOOL UnregisterClassA(const char* className, HINSTANCE instance);
// Icons, cursors and brushes have no meaning here: each call answers a non-null token.
HICON LoadIconA(HINSTANCE instance, const char* name);
HCURSOR LoadCursorA(HINSTANCE instance, const char* name);
HGDIOBJ GetStockObject(int object);
inline const char* MAKEINTRESOURCEA(int id) { return reinterpret_cast<const char*>(static_cast<std::uintptr_t>(static_cast<WORD>(id))); }

// WM_NCCREATE and WM_CREATE are sent during creation; a failing answer destroys the window.
HWND CreateWindowExA(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x,
    int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);
// WM_DESTROY then WM_NCDESTROY; the handle is invalid afterwards.
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsIconic(HWND hwnd);
// Minimizing sends WM_SIZE(SIZE_MINIMIZED), restoring WM_SIZE(SIZE_RESTORED).
BOOL ShowWindow(HWND hwnd, int command);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL GetWindowRect(HWND hwnd, RECT* rect);
BOOL GetClientRect(HWND hwnd, RECT* rect);
// The host draws the frame outside the SDL client area, so the window rectangle is the client
// rectangle whatever the style.
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle);
int GetSystemMetrics(int index);
BOOL SetForegroundWindow(HWND hwnd);
HWND GetFocus();
HWND GetActiveWindow();
BOOL SetWindowTextA(HWND hwnd, const char* text);
int GetWindowTextA(HWND hwnd, char* buffer, int size);
int GetClassNameA(HWND hwnd, char* buffer, int size);
LONG_PTR GetWindowLongPtrA(HWND hwnd, int index);
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value);
// The procedure slots of a window: GWL_WNDPROC, or DWL_DLGPROC of a dialog. The old one back.
WNDPROC GetWindowProcSlot(HWND hwnd, int index);
WNDPROC SetWindowProcSlot(HWND hwnd, int index, WNDPROC proc);
BOOL SetPropA(HWND hwnd, const char* name, HANDLE data);
HANDLE GetPropA(HWND hwnd, const char* name);
HANDLE RemovePropA(HWND hwnd, const char* name);
LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Dialogs are windows of the class "#32770" whose procedure calls the dialog procedure. No
// templates exist here, so a dialog is an empty window of the parent's size (320x240 without).
HWND CreateDialogParamA(HINSTANCE instance, const char* templateName, HWND parent, DLGPROC proc, LPARAM param);
// Runs its own loop until EndDialog; the EndDialog result, or -1 when no dialog was made.
INT_PTR DialogBoxParamA(HINSTANCE instance, const char* templateName, HWND parent, DLGPROC proc, LPARAM param);
BOOL EndDialog(HWND hwnd, INT_PTR result);
// Dialog keyboard navigation does not exist here: never consumes a message.
BOOL IsDialogMessageA(HWND dialog, MSG* msg);

struct SDL_Window;

namespace platform {

// The SDL window behind a top-level window, or null.
SDL_Window* GetSdlWindow(HWND hwnd);
// The same, held: a held SDL window outlives DestroyWindow (hidden) until its last hold is given
// back, so that a GL context made on it is torn down while its window still exists.
SDL_Window* HoldSdlWindow(HWND hwnd);
void ReleaseSdlWindow(SDL_Window* sdl);
// The window of an SDL window id, or null.
HWND WindowFromSdlId(std::uint32_t id);
// Full screen (SDL_WINDOW_FULLSCREEN, cursor hidden) or back to a window (cursor shown).
bool SetWindowFullscreen(HWND hwnd, bool fullscreen);
// Every live top-level window, oldest first.
std::size_t TopLevelWindows(HWND* out, std::size_t max);
// Shows, restores and raises every top-level window of this process (a second copy asked).
void RaiseTopLevelWindows();
// Headless runs end after a number of frames (0: no limit). Each presented frame is counted;
// when the count reaches the limit WM_CLOSE is posted to the window, as a close would be.
void SetFrameLimit(unsigned frames);
unsigned GetFrameLimit();
void NoteFramePresented(HWND window);
// Why no window can be shown, for the player; empty when one can. SDL's offscreen and dummy
// drivers count only when SDL_VIDEODRIVER asks for them, never as SDL's own fallback.
std::string DisplayProblem();

} // namespace platform
