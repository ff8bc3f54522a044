#pragma once
// What the message queue needs of the window list and of the host's events. The window code
// defines these; the queue (messages.cpp) calls only these and never sees a window record.
#include "platform/win32/win_types.h"

namespace platform::detail {

// The thread whose queue receives a live window's messages; 0 when the window is not live.
DWORD WindowThread(HWND hwnd);
// Calls a live window's procedure on the calling thread; 0 when the window is not live.
LRESULT CallWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// True on the thread that started SDL video: its queue is fed from the host's events.
bool IsVideoThread();
// On that thread: waits up to ms for one host event and turns it into messages.
void WaitHostEvent(int ms);

} // namespace platform::detail
