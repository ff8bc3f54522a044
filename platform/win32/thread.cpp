#include "platform/win32/thread.h"

#include <SDL_thread.h>
#include <system_error>
#include <thread>

namespace platform {

namespace {

class ThreadObject final : public WaitableObject {
public:
    ThreadObject(ThreadStartRoutine start, void* argument, DWORD suspendCount)
        : start_(start), argument_(argument), suspendCount_(suspendCount)
    {
    }
    // The last handle let go of an ended thread: the system thread is waited for, so that
    // nothing the program started is still tearing down after it was joined (or at exit).
    // Only when the thread itself held the last reference is it left to finish alone.
    ~ThreadObject() override
    {
        if (!system_.joinable())
            return;
        if (system_.get_id() == std::this_thread::get_id())
            system_.detach();
        else
            system_.join();
    }

    void SetSystemThread(std::thread thread) { system_ = std::move(thread); }

    bool IsSignalledLocked(DWORD) const override { return ended_; }
    void ConsumeLocked(DWORD) override {}

    // Runs on the new thread, which holds a reference of its own until the end.
    void Main()
    {
        {
            std::unique_lock<std::mutex> lock(SyncMutex());
            id_ = GetCurrentThreadId();
            WakeWaiters();
            while (!released_ || suspendCount_ != 0)
                WaitOnSync(lock);
            begun_ = true;
        }
        const unsigned code = start_(argument_);
        // SDL keeps per-thread state (its error text) that it frees only on threads it started.
        SDL_TLSCleanup();
        bool dropped;
        {
            std::lock_guard<std::mutex> lock(SyncMutex());
            exitCode_ = code;
            ended_ = true;
            // The thread's own reference goes before any waiter can see the end, so whoever then
            // closes the last handle joins this thread. Dropped after the lock instead, it could
            // be the last if a waiter closed its handle in between, and nobody would join.
            dropped = ReleaseUnlessLast();
        }
        // With no handle left, this thread holds the last reference and the object goes here.
        // Nothing of the object is touched after this.
        if (!dropped)
            Release();
        WakeWaiters();
    }

    // On the creator: waits for the new thread's id; the thread goes on only after this, so
    // the id is stored before the thread function can look at it.
    DWORD Handshake(DWORD* threadId)
    {
        std::unique_lock<std::mutex> lock(SyncMutex());
        while (id_ == 0)
            WaitOnSync(lock);
        if (threadId != nullptr)
            *threadId = id_;
        released_ = true;
        WakeWaiters();
        return id_;
    }

    DWORD Suspend()
    {
        std::lock_guard<std::mutex> lock(SyncMutex());
        if (begun_)
            return 0xFFFFFFFFu;
        return suspendCount_++;
    }

    DWORD Resume()
    {
        DWORD previous;
        {
            std::lock_guard<std::mutex> lock(SyncMutex());
            previous = suspendCount_;
            if (suspendCount_ > 0)
                --suspendCount_;
        }
        WakeWaiters();
        return previous;
    }

    DWORD ExitCode()
    {
        std::lock_guard<std::mutex> lock(SyncMutex());
        return ended_ ? exitCode_ : STILL_ACTIVE;
    }

private:
    ThreadStartRoutine start_;
    void* argument_;
    DWORD suspendCount_;
    DWORD id_ = 0;
    bool released_ = false;
    bool begun_ = false;
    bool ended_ = false;
    DWORD exitCode_ = 0;
    std::thread system_;
};

ThreadObject* AsThread(HANDLE h)
{
    if (h == nullptr || h == INVALID_HANDLE_VALUE)
        return nullptr;
    return dynamic_cast<ThreadObject*>(FromHandle(h));
}

} // namespace

} // namespace platform

HANDLE BeginThreadEx(void*, unsigned, ThreadStartRoutine start, void* argument, unsigned initFlags, DWORD* threadId)
{
    if (start == nullptr)
        return nullptr;
    auto* t = new platform::ThreadObject(start, argument, (initFlags & CREATE_SUSPENDED) ? 1u : 0u);
    t->AddRef(); // the thread's own reference
    try {
        t->SetSystemThread(std::thread([t] { t->Main(); }));
    } catch (const std::system_error&) {
        t->Release();
        t->Release();
        return nullptr;
    }
    t->Handshake(threadId);
    return platform::ToHandle(t);
}

DWORD SuspendThread(HANDLE thread)
{
    platform::ThreadObject* t = platform::AsThread(thread);
    return t ? t->Suspend() : 0xFFFFFFFFu;
}

DWORD ResumeThread(HANDLE thread)
{
    platform::ThreadObject* t = platform::AsThread(thread);
    return t ? t->Resume() : 0xFFFFFFFFu;
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode)
{
    platform::ThreadObject* t = platform::AsThread(thread);
    if (t == nullptr || exitCode == nullptr)
        return FALSE;
    *exitCode = t->ExitCode();
    return TRUE;
}

int GetThreadPriority(HANDLE thread)
{
    return platform::AsThread(thread) ? THREAD_PRIORITY_NORMAL : THREAD_PRIORITY_ERROR_RETURN;
}

BOOL SetThreadPriority(HANDLE thread, int)
{
    return platform::AsThread(thread) ? TRUE : FALSE;
}
