#pragma once
// Window placement and cursor calls of the game's start-up: z-order, the cursor's visibility and
// the immediate repaint. One SDL window per top-level window, so z-order changes nothing.
#include "platform/window/window.h"

constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
inline const HWND HWND_TOP = nullptr;

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
// The display count after the change; the cursor shows while it is 0 or more.
int ShowCursor(BOOL show);
// A null cursor hides it; the previous one (always null here).
HCURSOR SetCursor(HCURSOR cursor);
// Sends WM_PAINT at once.
BOOL UpdateWindow(HWND hwnd);
