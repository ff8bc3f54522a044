/*
 * Repeats a task, or the object's own KeepRunning when there is no task, at a fixed interval on a
 * thread, and implements the guards for waiting on one or several objects. Start stores the task
 * in a fresh holder and launches the thread; Run copies what it needs, then alternates work with a
 * wait on the run's stop object until either ends the loop. Both guards remember their wait
 * result, because Release needs it to know what to unlock.
 */
#include "framework/core/periodic_thread.h"

#include "framework/core/log.h"

namespace bren {

CPeriodicThread::CPeriodicThread(DWORD interval, DWORD joinTimeout)
    : CThread(joinTimeout), interval_(interval), task_(std::make_shared<ref_object<CPeriodicTask>>())
{
}

CPeriodicThread::~CPeriodicThread()
{
    // Joined here, while the loop's object is still whole; a loop that outlives it keeps its
    // own holder of the task.
    DetachIfStillRunning(CThread::Join(GetJoinTimeout()));
}

bool CPeriodicThread::Start(const ref_object<CPeriodicTask>& task, int priority, DWORD creationFlags)
{
    CLockGuard guard(&GetLock());
    // The old run has to end before task_ is replaced and a new thread starts; on failure the old
    // holder stays in place.
    if (!EndPreviousRun())
        return false;
    // A fresh holder per run: a loop never sees the task of another.
    task_ = std::make_shared<ref_object<CPeriodicTask>>(task);
    return CThread::Start(priority, creationFlags);
}

DWORD CPeriodicThread::WaitInterval(DWORD milliseconds)
{
    const std::shared_ptr<CThreadRun> run = GetRun();
    CWaitGuard guard(&run->stop);
    // Waiting on the stop object instead of sleeping lets a stop request cut the interval short.
    // WAIT_TIMEOUT therefore means the interval passed, and Run takes any other result as the end.
    const DWORD result = guard.Acquire(milliseconds);
    guard.Release();
    return result;
}

std::int32_t CPeriodicThread::Run()
{
    // What the loop needs besides the object, held by the loop itself so that it survives a
    // destructor whose join gave up: the run, the task, the timer service.
    const std::shared_ptr<CThreadRun> run = GetRun();
    const std::shared_ptr<ref_object<CPeriodicTask>> holder = task_;
    CPeriodicTask* const task = holder->get();
    CTimerServiceUser clock;
    const DWORD interval = interval_;

    for (;;) {
        const DWORD start = clock.Now();
        bool keep;
        if (task) {
            task->Run();
            keep = task->keepRunning;
        } else {
            // KeepRunning belongs to the object, so the object must be alive for the call. The
            // task branch needs no such check, as the local holder keeps the task.
            CObjectAccess access(*run);
            if (!access.IsAlive())
                break;
            keep = KeepRunning();
        }
        // Stays in scope to the end of the pass, because Stop, OnExit, OnOverrun and WaitInterval
        // all use the object.
        CObjectAccess access(*run);
        if (!access.IsAlive())
            break;
        if (!keep) {
            Stop();
            OnExit();
            break;
        }
        // Unsigned subtraction stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 is 32.
        // With an interval of 100 the wait is then 68; a pass of 130 calls OnOverrun and waits 0,
        // which still tests for a stop.
        const DWORD elapsed = clock.Now() - start;
        DWORD wait = 0;
        if (interval >= elapsed)
            wait = interval - elapsed;
        else
            OnOverrun(elapsed);
        if (WaitInterval(wait) != WAIT_TIMEOUT) {
            OnExit();
            break;
        }
    }
    return 0;
}

DWORD CWaitGuard::Acquire(DWORD milliseconds)
{
    if (target_ == nullptr) {
        result_ = WAIT_FAILED;
        return result_;
    }
    result_ = target_->Lock(milliseconds);
    acquired_ = result_ != WAIT_FAILED && result_ != WAIT_TIMEOUT;
    return result_;
}

BOOL CWaitGuard::Release()
{
    if (!acquired_)
        return TRUE;
    BOOL result = TRUE;
    if (result_ != WAIT_FAILED && result_ != WAIT_TIMEOUT)
        result = target_->Unlock();
    acquired_ = false;
    return result;
}

CWaitList::~CWaitList()
{
    // Must come before the clear, since unlocking goes through the entries.
    Release();
    entries_.clear();
}

bool CWaitList::Add(const ref_object<CWaitable>& waitable)
{
    if (!waitable || entries_.size() >= MAXIMUM_WAIT_OBJECTS)
        return false;
    HANDLE handle = waitable->GetHandle();
    if (handle == nullptr)
        return false;
    for (auto& e : entries_) {
        // WaitForMultipleObjects does not accept the same handle twice, so a duplicate is refused
        // here.
        if (e->GetHandle() == handle)
            return false;
    }
    entries_.push_back(waitable);
    return true;
}

bool CWaitList::AddHandle(HANDLE handle)
{
    if (entries_.size() >= MAXIMUM_WAIT_OBJECTS || handle == nullptr)
        return false;
    return Add(ref_object<CWaitable>(new CRawWaitable(handle)));
}

DWORD CWaitList::WaitMultiple(bool waitAll, DWORD milliseconds)
{
    if (entries_.empty()) {
        result_ = WAIT_FAILED;
        return result_;
    }
    HANDLE handles[MAXIMUM_WAIT_OBJECTS];
    for (std::size_t i = 0; i < entries_.size(); ++i)
        handles[i] = entries_[i]->GetHandle();
    waitAll_ = waitAll;
    result_ = WaitForMultipleObjects(static_cast<DWORD>(entries_.size()), handles, waitAll, milliseconds);
    // Set even after a time-out or failure; Release looks at result_ before it unlocks anything.
    acquired_ = true;
    return result_;
}

BOOL CWaitList::Release()
{
    if (!acquired_)
        return TRUE;
    BOOL result = TRUE;
    if (result_ != WAIT_FAILED && result_ != WAIT_TIMEOUT) {
        if (waitAll_) {
            for (auto& e : entries_)
                result = e->Unlock();
        } else if (result_ < entries_.size()) {
            result = entries_[result_]->Unlock();
        }
    }
    acquired_ = false;
    return result;
}

} // namespace bren
