/*
 * Each tick is one blocking wait followed by the handler that its result selects. Tick copies the
 * held threads' handles under the lock and waits with the lock released, so AddThread can get in
 * meanwhile and signal the change event to have the list built anew. The handler's return value
 * decides whether the loop goes on, and OnStop ends it after winding down the held threads.
 */
#include "framework/sound/sound_event_thread.h"

#include <vector>

#include "framework/core/log.h"

namespace bren {

namespace {

// Own references to thread handles for one wait, so that a thread that ends and closes its
// handle meanwhile cannot pull it from under the wait.
class CHandleCopies {
public:
    CHandleCopies() = default;
    CHandleCopies(const CHandleCopies&) = delete;
    CHandleCopies& operator=(const CHandleCopies&) = delete;
    ~CHandleCopies()
    {
        for (HANDLE h : handles_)
            CloseHandle(h);
    }
    void Add(HANDLE h) { handles_.push_back(DuplicateKernelHandle(h)); }
    const std::vector<HANDLE>& Handles() const { return handles_; }

private:
    std::vector<HANDLE> handles_;
};

} // namespace

CSoundEventThread::CSoundEventThread(DWORD stopTimeout) : CPeriodicThread(0, stopTimeout) {}

CSoundEventThread::~CSoundEventThread()
{
    // The loop must be over before the members it uses go.
    const DWORD result = Join(GetJoinTimeout());
    DetachIfStillRunning(result);
    CLockGuard guard(&Lock());
    held_.clear();
}

bool CSoundEventThread::Tick()
{
    CHandleCopies copies;
    std::vector<DWORD> ids;
    DWORD result;
    try {
        {
            CLockGuard guard(&Lock());
            for (auto& [id, thread] : held_) {
                CThread* t = thread.get();
                // A thread without a handle is left out of both lists, so ids[i] stays the id of
                // the i-th copied handle.
                HANDLE h = t ? t->GetHandle() : nullptr;
                if (h == nullptr)
                    continue;
                copies.Add(h);
                ids.push_back(id);
            }
        }
        // The run is held for the wait so its stop event outlives it.
        const std::shared_ptr<CThreadRun> run = GetRun();
        CWaitList wait;
        wait.AddHandle(run->stop.GetHandle());
        wait.AddHandle(change_.GetHandle());
        // Threads follow the two events, and the system's limit of 64 handles per wait leaves room
        // for 62 of them.
        for (HANDLE h : copies.Handles()) {
            if (wait.GetCount() >= MAXIMUM_WAIT_OBJECTS)
                break;
            wait.AddHandle(h);
        }
        result = wait.WaitMultiple(false, INFINITE);
    } catch (...) {
        LogCaughtException();
        result = 0; // as if stopped
    }
    switch (result) {
    case WAIT_FAILED: return OnWaitFailed();
    case WAIT_TIMEOUT: return OnWaitTimeout();
    case 0: return OnStop();
    case 1: return OnChanged();
    default:
        // Results 0 and 1 are the events, so a result of 4 means the third copied handle, ids[2].
        if (result - 2 < ids.size())
            return OnThreadEnded(ids[result - 2]);
        return OnWaitFailed();
    }
}

bool CSoundEventThread::AddThread(const locked_ref_object<CThread>& thread)
{
    locked_ref_object<CThread> copy(thread);
    CThread* t = copy.get();
    if (t == nullptr)
        return false;
    const DWORD id = t->GetThreadId();
    {
        CLockGuard guard(&Lock());
        // emplace leaves an existing key alone, so the old entry must go first for the new thread
        // to replace it.
        held_.erase(id);
        held_.emplace(id, copy);
    }
    // Signalled after the entry is in the map, so the tick it wakes finds the new thread.
    change_.Set();
    return true;
}

bool CSoundEventThread::OnStop()
{
    CLockGuard guard(&Lock());
    CHandleCopies copies;
    for (auto& [id, thread] : held_) {
        CThread* t = thread.get();
        if (t == nullptr)
            continue;
        // Every thread is asked to stop before the single wait below, so they wind down side by
        // side and share one timeout.
        t->Stop();
        if (HANDLE h = t->GetHandle())
            copies.Add(h);
    }
    if (!copies.Handles().empty()) {
        CWaitList all;
        for (HANDLE h : copies.Handles())
            all.AddHandle(h);
        all.WaitMultiple(true, GetJoinTimeout());
    }
    held_.clear();
    return false;
}

bool CSoundEventThread::OnThreadEnded(DWORD id)
{
    CLockGuard guard(&Lock());
    auto it = held_.find(id);
    if (it != held_.end())
        held_.erase(it);
    else
        OnUnknownThread(id);
    if (held_.empty())
        OnEmpty();
    return true;
}

std::size_t CSoundEventThread::GetHeldCount()
{
    CLockGuard guard(&Lock());
    return held_.size();
}

} // namespace bren
