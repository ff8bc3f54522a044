#pragma once
// Small window routines: dialog or ordinary window, the standard control classes, and sizing a
// window around a client area, centred on the screen.
#include <cstdint>

#include "platform/window/window.h"

namespace bren {

// 4 (DWL_DLGPROC) for a window of the class "#32770", -4 (GWL_WNDPROC) for any other, 0 when
// there is no window or its class name cannot be read.
std::int32_t GetWindowProcIndex(HWND window);
// BUTTON, COMBOBOX, EDIT, LISTBOX, MDICLIENT, SCROLLBAR or STATIC in any letter case.
bool IsStandardControlClass(const char* name);
// Grows the client size by the window's frame, centres the window when it fits the screen
// (else puts it at 0,0) and moves it there.
bool ResizeWindowForClient(HWND window, std::int32_t clientWidth, std::int32_t clientHeight, bool hasMenu,
                           bool repaint);

} // namespace bren
