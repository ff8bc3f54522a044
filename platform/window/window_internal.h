#pragma once
// Shared between the window code and the host events of the platform layer only.
#include <map>
#include <string>

#include "platform/window/window.h"
#include "platform/window/window_links.h"

struct SDL_Window;

struct WindowRecord {
    std::string className;
    std::string title;
    DWORD style = 0;
    DWORD exStyle = 0;
    int x = 0, y = 0, width = 0, height = 0;
    HWND parent = nullptr;
    HMENU menu = nullptr;
    HINSTANCE instance = nullptr;
    WNDPROC proc;
    WNDPROC dlgProc;
    LONG_PTR userData = 0;
    LONG_PTR msgResult = 0;
    bool isDialog = false;
    bool dialogEnded = false;
    INT_PTR dialogResult = 0;
    std::map<std::string, HANDLE> props;
    SDL_Window* sdl = nullptr;
    std::uint32_t sdlId = 0;
    DWORD thread = 0;
    bool visible = false;
    bool minimized = false;
    bool destroyed = false;
};

namespace platform::detail {

// The record of a live window, or null.
WindowRecord* Live(HWND hwnd);
// Starts SDL video on the calling thread once; false when it cannot.
bool EnsureVideo();
// Activation from focus changes: WM_ACTIVATEAPP and WM_ACTIVATE posted (send = false) or sent.
void SetActiveWindow(HWND hwnd, bool active, bool send);
// The window that receives keys: the active one, else the first top-level window.
HWND KeyTarget();
// A pending WM_SIZE from the host for a minimize or restore.
void HostMinimized(HWND hwnd, bool minimized);

} // namespace platform::detail
