/*
 * Gives each thread a message queue with the Win32 calls around it. Posting finds the target
 * thread's queue, appends the message and wakes the thread; PeekMessageA and GetMessageA pump host
 * events first, then take the oldest match through TakeFrom, which also updates the synchronised
 * key table. TranslateMessage reads that table, so it belongs after the key message is removed and
 * before the next one is taken. DispatchMessageA and SendMessageA hand over to the window
 * directly, without queueing.
 */
#include "platform/window/messages.h"

#include <SDL2/SDL.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "platform/win32/clock.h"
#include "platform/window/keyboard.h"
#include "platform/win32/thread.h"
#include "platform/window/window_links.h"

namespace {

// m guards every field below it. Quit is a flag and not an entry in posted, so it can be held back
// until the posted messages are gone.
struct Queue {
    std::mutex m;
    std::condition_variable cv;
    std::deque<MSG> posted;
    bool quit = false;
    int quitCode = 0;
};

// Guards only the map of queues, not their contents. QueueOf releases it before a caller locks a
// queue's own mutex, so the two are not held together.
std::mutex g_queuesLock;
// Never destroyed: windows that static owners destroy during exit still post to their queues.
std::map<DWORD, std::shared_ptr<Queue>>& Queues()
{
    static auto* q = new std::map<DWORD, std::shared_ptr<Queue>>;
    return *q;
}

std::shared_ptr<Queue> QueueOf(DWORD thread)
{
    std::lock_guard<std::mutex> g(g_queuesLock);
    // The queue is created on first use by either side, so a message posted before the target
    // thread first looks at its queue is kept.
    auto& q = Queues()[thread];
    if (!q)
        q = std::make_shared<Queue>();
    return q;
}

Queue& Mine()
{
    // Cached per thread, so the map lock is taken only on a thread's first call.
    thread_local std::shared_ptr<Queue> q = QueueOf(GetCurrentThreadId());
    return *q;
}

Uint32 g_wakeEvent = 0;

// A null hwnd accepts messages of any window, and 0, 0 accepts any message number; otherwise both
// ends of the range are included. With a window given, thread messages (null hwnd) do not match.
bool Matches(const MSG& m, HWND hwnd, UINT first, UINT last)
{
    if (hwnd && m.hwnd != hwnd)
        return false;
    if (first == 0 && last == 0)
        return true;
    return m.message >= first && m.message <= last;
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
            // Done only on removal, so peeking at a key without taking it leaves GetKeyState as it
            // was. It must come before the erase, which invalidates the iterator.
            platform::ApplyKeyMessage(it->message, it->wParam, it->lParam);
            q.posted.erase(it);
        }
        return true;
    }
    // Reached only when no posted message matches, so matching messages are delivered ahead of
    // WM_QUIT. The window filter does not hold it back, but a message range without WM_QUIT does,
    // and the flag then stays set.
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

// Into the queue of a thread (front = true puts it next in line).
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
        // SDL_RegisterEvents answers (Uint32)-1 when no event numbers are left; the push is then
        // skipped, and the waiting thread notices the message when its timed wait ends.
        if (!g_wakeEvent)
            g_wakeEvent = SDL_RegisterEvents(1);
        if (g_wakeEvent != static_cast<Uint32>(-1)) {
            SDL_Event e{};
            e.type = g_wakeEvent;
            SDL_PushEvent(&e);
        }
    }
}

} // namespace

namespace platform {

void ClearMessageQueue()
{
    Queue& q = Mine();
    std::lock_guard<std::mutex> g(q.m);
    q.posted.clear();
    // The exit code may stay, as it is read only while quit is set and PostQuitMessage writes
    // both.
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
    // The -1 is neither TRUE nor FALSE, so a loop testing only for non-zero would carry on with
    // it.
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
            platform::detail::WaitHostEvent(100);
        } else {
            std::unique_lock<std::mutex> g(q.m);
            // The predicate is tested under the queue's mutex before sleeping, so a message posted
            // since HasAny is not missed. The timeout brings the loop back to PumpEvents at least
            // every 100 ms or so.
            q.cv.wait_for(g, std::chrono::milliseconds(100), [&] { return !q.posted.empty() || q.quit; });
        }
    }
}

BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Without a window the message goes to the calling thread's own queue; a window with no known
    // thread fails and queues nothing.
    DWORD thread = GetCurrentThreadId();
    if (hwnd) {
        thread = platform::detail::WindowThread(hwnd);
        if (!thread)
            return FALSE;
    }
    PostToThread(thread, MSG{hwnd, message, wParam, lParam, timeGetTime(), {0, 0}}, false);
    return TRUE;
}

BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (threadId == 0)
        return FALSE;
    PostToThread(threadId, MSG{nullptr, message, wParam, lParam, timeGetTime(), {0, 0}}, false);
    return TRUE;
}

void PostQuitMessage(int exitCode)
{
    Queue& q = Mine();
    {
        std::lock_guard<std::mutex> g(q.m);
        // A second call before the quit is taken just replaces the exit code; it does not produce
        // a second WM_QUIT.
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
    // Uses the state as of the last key message taken, so Ctrl counts if it was down when this key
    // was pressed, even if it has been released since.
    bool ctrl = GetKeyState(VK_CONTROL) & 0x8000;
    switch (vk) {
    case VK_BACK: ch = 0x08; break;
    case VK_TAB: ch = 0x09; break;
    case VK_RETURN: ch = 0x0D; break;
    case VK_ESCAPE: ch = 0x1B; break;
    default:
        // Ctrl+C gives 0x43 - 0x41 + 1 = 3. Other keys yield no character here and return FALSE.
        if (ctrl && vk >= 'A' && vk <= 'Z')
            ch = vk - 'A' + 1;
        break;
    }
    if (!ch)
        return FALSE;
    DWORD thread = GetCurrentThreadId();
    if (DWORD owner = platform::detail::WindowThread(msg->hwnd))
        thread = owner;
    // Next in line, as the character belongs right after its key.
    PostToThread(thread, MSG{msg->hwnd, WM_CHAR, static_cast<WPARAM>(ch), msg->lParam, msg->time, msg->pt},
        true);
    return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg)
{
    // Messages without a window, such as WM_QUIT and those from PostThreadMessageA, have no one to
    // go to and answer 0.
    if (!msg || !msg->hwnd)
        return 0;
    return platform::detail::CallWindow(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return platform::detail::CallWindow(hwnd, message, wParam, lParam);
}
