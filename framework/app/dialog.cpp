/*
 * Tells dialogs from ordinary windows by class name, recognises the standard control classes, and
 * resizes a window from a wanted client size. The routines share no state and need no order of
 * calls; a failure comes back as 0 or false.
 */
#include "framework/app/dialog.h"

#include <cstring>

namespace bren {

namespace {
bool EqualsFolded(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 'a' + 'A');
        if (x != y)
            return false;
        if (!x)
            return true;
    }
}
} // namespace

std::int32_t GetWindowProcIndex(HWND window)
{
    if (!window)
        return 0;
    char name[8] = {};
    // The buffer takes seven characters and a terminator, so a longer class name comes back cut to
    // 7, and a length of 6 proves that the whole name was read.
    int n = GetClassNameA(window, name, sizeof name);
    if (n == 0)
        return 0;
    return n == 6 && std::strcmp(name, "#32770") == 0 ? DWL_DLGPROC : GWL_WNDPROC;
}

bool IsStandardControlClass(const char* name)
{
    static const char* const kNames[] = {"BUTTON", "COMBOBOX", "EDIT", "LISTBOX", "MDICLIENT", "SCROLLBAR", "STATIC"};
    if (!name)
        return false;
    for (const char* n : kNames)
        if (EqualsFolded(name, n))
            return true;
    return false;
}

bool ResizeWindowForClient(HWND window, std::int32_t clientWidth, std::int32_t clientHeight, bool hasMenu,
                           bool repaint)
{
    RECT r{0, 0, clientWidth, clientHeight};
    if (!AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE)), hasMenu ? TRUE : FALSE,
                            static_cast<DWORD>(GetWindowLongPtrA(window, GWL_EXSTYLE))))
        return false;
    std::int32_t w = r.right - r.left, h = r.bottom - r.top;
    std::int32_t sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    std::int32_t x = 0, y = 0;
    // An 816-wide window on a 1920-wide screen goes to x = 552; if either side does not fit, both
    // coordinates stay 0.
    if (w < sw && h < sh) {
        x = (sw - w) >> 1;
        y = (sh - h) >> 1;
    }
    return MoveWindow(window, x, y, w, h, repaint ? TRUE : FALSE) != FALSE;
}

} // namespace bren
