#pragma once
// A thread that runs a task once every interval (measured between the starts of two runs,
// never catching up on missed ones), and the scoped waits it uses: on one waitable, or on up
// to 64 at once.
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/core/lock.h"
#include "framework/core/ref_object.h"
#include "framework/core/thread.h"
#include "framework/core/timer.h"

namespace bren {

class CPeriodicTask {
public:
    virtual void Run() = 0;
    virtual ~CPeriodicTask() = default;
    // Cleared by the task when the periodic thread should end.
    bool keepRunning = true;
};

class CPeriodicThread : public CThread {
public:
    CPeriodicThread(DWORD interval, DWORD joinTimeout = INFINITE);
    // Joins ("Failed Terminate" logged when that fails); a loop that outlives the object after
    // a failed join finishes its task run and ends without touching the object again.
    ~CPeriodicThread() override;

    using CThread::Start;
    virtual bool Start(const ref_object<CPeriodicTask>& task, int priority = 0, DWORD creationFlags = 0);
    // Used when no task is set; false ends the loop.
    virtual bool KeepRunning() { return true; }
    // Waits for a stop request at most that long: 258 when none came, 0 when one did.
    virtual DWORD WaitInterval(DWORD milliseconds);
    virtual void OnExit() {}
    virtual void OnOverrun(DWORD /*elapsed*/) {}

    // The periodic loop.
    std::int32_t Run() override;

    DWORD GetInterval() const { return interval_; }

private:
    const DWORD interval_;
    // The task of the current run, shared with its loop, which keeps it alive after a failed
    // join. Each start makes a new holder, on the owner's thread.
    std::shared_ptr<ref_object<CPeriodicTask>> task_;
    CTimerServiceUser service_;
};

class CWaitScope {
public:
    virtual DWORD Acquire(DWORD milliseconds) = 0;
    virtual BOOL Release() = 0;
    virtual ~CWaitScope() = default;
};

// Waits on one waitable and releases it at the end of the scope.
class CWaitGuard : public CWaitScope {
public:
    explicit CWaitGuard(CWaitable* target) : target_(target) {}
    ~CWaitGuard() override { Release(); }
    CWaitGuard(const CWaitGuard&) = delete;
    CWaitGuard& operator=(const CWaitGuard&) = delete;

    DWORD Acquire(DWORD milliseconds) override;
    BOOL Release() override;
    bool IsAcquired() const { return acquired_; }
    DWORD GetResult() const { return result_; }

private:
    bool acquired_ = false;
    DWORD result_ = WAIT_FAILED;
    CWaitable* target_;
};

// Puts a bare handle (not owned) into a wait list.
class CRawWaitable : public CWaitable {
public:
    explicit CRawWaitable(HANDLE handle) : handle_(handle) {}
    DWORD Lock(DWORD = INFINITE) override { return 0; }
    BOOL Unlock() override { return TRUE; }
    HANDLE GetHandle() override { return handle_; }
    bool IsOwner() override { return false; }
    virtual bool TryLock() { return true; }

private:
    HANDLE handle_;
};

// Waits on up to 64 waitables at once.
class CWaitList : public CWaitScope {
public:
    CWaitList() = default;
    ~CWaitList() override;
    CWaitList(const CWaitList&) = delete;
    CWaitList& operator=(const CWaitList&) = delete;

    // False for an empty handle, a waitable without a system handle, a full list or a system
    // handle listed already.
    bool Add(const ref_object<CWaitable>& waitable);
    bool AddHandle(HANDLE handle);
    // Waits for all of them.
    DWORD Acquire(DWORD milliseconds) override { return WaitMultiple(true, milliseconds); }
    // Any mode: 0 + the position of the entry that ended the wait. 258 time-out, 0xFFFFFFFF
    // failure (and for an empty list, without waiting).
    DWORD WaitMultiple(bool waitAll, DWORD milliseconds);
    // Unlocks what the last successful wait took: every entry, or the one that ended it.
    BOOL Release() override;

    std::size_t GetCount() const { return entries_.size(); }
    bool IsAcquired() const { return acquired_; }

private:
    bool acquired_ = false;
    bool waitAll_ = false;
    DWORD result_ = WAIT_FAILED;
    std::vector<ref_object<CWaitable>> entries_;
};

} // namespace bren
