/*
 * Events and waits in the Win32 shape, built on one process-wide mutex and condition variable. A
 * wait turns its handles into waitable objects, tests them under the mutex, sleeps on the
 * condition and tests again after a wake, until they are signalled or the time runs out. Setting
 * an event changes its flag under the same mutex and then wakes all waiters, which decide for
 * themselves whether the change concerns them. Critical sections stand apart: each wraps its own
 * recursive mutex and adds an owner and a depth.
 */
#include "platform/win32/sync.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <vector>

DWORD GetCurrentThreadId()
{
    // The system call runs once per thread; later calls on that thread read the stored id.
    thread_local const DWORD id = static_cast<DWORD>(::syscall(SYS_gettid));
    return id;
}

void InitializeCriticalSection(CRITICAL_SECTION* cs)
{
    cs->owner = 0;
    cs->depth = 0;
}

void DeleteCriticalSection(CRITICAL_SECTION*) {}

void EnterCriticalSection(CRITICAL_SECTION* cs)
{
    cs->mutex.lock();
    // Owner and depth are written only while the mutex is held, so no two threads change them at
    // once.
    cs->owner = GetCurrentThreadId();
    ++cs->depth;
}

BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs)
{
    if (!cs->mutex.try_lock())
        return FALSE;
    cs->owner = GetCurrentThreadId();
    ++cs->depth;
    return TRUE;
}

void LeaveCriticalSection(CRITICAL_SECTION* cs)
{
    // Entered twice, the depth goes 2, 1, 0 and the owner is cleared only at the last leave. This
    // must come before the unlock, after which another thread may already have stored its own id.
    if (--cs->depth == 0)
        cs->owner = 0;
    cs->mutex.unlock();
}

namespace platform {

namespace {

// The sync lock and condition live to the very end: threads that outlive main may still
// signal through them while static objects are being destroyed.
std::condition_variable& SyncCondition()
{
    static auto* cv = new std::condition_variable();
    return *cv;
}

class EventObject final : public WaitableObject {
public:
    EventObject(bool manual, bool initial) : manual_(manual), signalled_(initial) {}
    bool IsSignalledLocked(DWORD) const override { return signalled_; }
    void ConsumeLocked(DWORD) override
    {
        // The first waiter to get the mutex takes an auto-reset signal; others woken with it find
        // the flag false and sleep again.
        if (!manual_)
            signalled_ = false;
    }
    void SetLocked(bool s) { signalled_ = s; }

private:
    const bool manual_;
    bool signalled_;
};

EventObject* AsEvent(HANDLE h)
{
    if (h == nullptr || h == INVALID_HANDLE_VALUE)
        return nullptr;
    // A thread handle is a waitable but not an event, so it gives null here and SetEvent on it
    // returns FALSE.
    return dynamic_cast<EventObject*>(FromHandle(h));
}

} // namespace

std::mutex& SyncMutex()
{
    static auto* m = new std::mutex();
    return *m;
}

void WakeWaiters() { SyncCondition().notify_all(); }

void WaitOnSync(std::unique_lock<std::mutex>& lock) { SyncCondition().wait(lock); }

WaitableObject* AsWaitable(HANDLE h)
{
    if (h == nullptr || h == INVALID_HANDLE_VALUE)
        return nullptr;
    return dynamic_cast<WaitableObject*>(FromHandle(h));
}

} // namespace platform

HANDLE CreateEventA(void*, BOOL manualReset, BOOL initialState, const char*)
{
    return platform::ToHandle(new platform::EventObject(manualReset != FALSE, initialState != FALSE));
}

static BOOL ChangeEvent(HANDLE h, bool state)
{
    platform::EventObject* e = platform::AsEvent(h);
    if (e == nullptr)
        return FALSE;
    {
        std::lock_guard<std::mutex> lock(platform::SyncMutex());
        e->SetLocked(state);
    }
    // Only a set can satisfy a waiter, so a reset wakes nobody.
    if (state)
        platform::WakeWaiters();
    return TRUE;
}

BOOL SetEvent(HANDLE event) { return ChangeEvent(event, true); }
BOOL ResetEvent(HANDLE event) { return ChangeEvent(event, false); }

DWORD WaitForSingleObject(HANDLE h, DWORD milliseconds)
{
    return WaitForMultipleObjects(1, &h, FALSE, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds)
{
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr)
        return WAIT_FAILED;
    platform::WaitableObject* objects[MAXIMUM_WAIT_OBJECTS];
    // All handles are resolved before any reference is taken, so the early return has no count to
    // undo.
    for (DWORD i = 0; i < count; ++i) {
        objects[i] = platform::AsWaitable(handles[i]);
        if (objects[i] == nullptr)
            return WAIT_FAILED;
    }
    // Hold the objects for the wait, so that a handle closed meanwhile by another thread
    // does not free what we are looking at.
    for (DWORD i = 0; i < count; ++i)
        objects[i]->AddRef();

    const DWORD self = GetCurrentThreadId();
    // Fixed once, so wakes caused by other objects do not lengthen the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    DWORD result = WAIT_TIMEOUT;
    {
        std::unique_lock<std::mutex> lock(platform::SyncMutex());
        for (;;) {
            if (waitAll) {
                // Nothing is consumed until all objects test signalled under one hold of the
                // mutex; a partly satisfied wait leaves their signals in place.
                bool all = true;
                for (DWORD i = 0; i < count && all; ++i)
                    all = objects[i]->IsSignalledLocked(self);
                if (all) {
                    for (DWORD i = 0; i < count; ++i)
                        objects[i]->ConsumeLocked(self);
                    result = WAIT_OBJECT_0;
                    break;
                }
            } else {
                // A hit equal to count means none. With positions 1 and 2 signalled, 1 is returned
                // and 2 keeps its signal.
                DWORD hit = count;
                for (DWORD i = 0; i < count; ++i) {
                    if (objects[i]->IsSignalledLocked(self)) {
                        hit = i;
                        break;
                    }
                }
                if (hit < count) {
                    objects[hit]->ConsumeLocked(self);
                    result = WAIT_OBJECT_0 + hit;
                    break;
                }
            }
            if (milliseconds == 0)
                break;
            if (milliseconds == INFINITE) {
                platform::SyncCondition().wait(lock);
            } else if (platform::SyncCondition().wait_until(lock, deadline) == std::cv_status::timeout) {
                // Past the deadline: one last look, then 258.
                milliseconds = 0;
            }
        }
    }
    for (DWORD i = 0; i < count; ++i)
        objects[i]->Release();
    return result;
}
