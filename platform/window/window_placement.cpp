/*
 * Turns placement and cursor calls into window and SDL operations: a placement change becomes at
 * most one MoveWindow, and ShowCursor derives visibility from one shared counter.
 */
#include "platform/window/window_placement.h"

#include <SDL2/SDL.h>

#include <atomic>

#include "platform/window/messages.h"

namespace {
std::atomic<int> g_cursorCount{0};
}

BOOL SetWindowPos(HWND hwnd, HWND, int x, int y, int cx, int cy, UINT flags)
{
    if (!IsWindow(hwnd))
        return FALSE;
    RECT r{};
    GetWindowRect(hwnd, &r);
    // MoveWindow needs a full rectangle, so the half that a flag excludes is filled in from the
    // current one.
    if (flags & SWP_NOMOVE) {
        x = r.left;
        y = r.top;
    }
    if (flags & SWP_NOSIZE) {
        cx = r.right - r.left;
        cy = r.bottom - r.top;
    }
    if ((flags & (SWP_NOMOVE | SWP_NOSIZE)) == (SWP_NOMOVE | SWP_NOSIZE))
        return TRUE;
    return MoveWindow(hwnd, x, y, cx, cy, (flags & SWP_NOREDRAW) ? FALSE : TRUE);
}

int ShowCursor(BOOL show)
{
    // The count moves even while SDL video is down, when SDL itself is left untouched.
    int count = show ? ++g_cursorCount : --g_cursorCount;
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_ShowCursor(count >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return count;
}

HCURSOR SetCursor(HCURSOR cursor)
{
    if (!cursor && SDL_WasInit(SDL_INIT_VIDEO))
        SDL_ShowCursor(SDL_DISABLE);
    return nullptr;
}

BOOL UpdateWindow(HWND hwnd)
{
    if (!IsWindow(hwnd))
        return FALSE;
    SendMessageA(hwnd, WM_PAINT, 0, 0);
    return TRUE;
}
