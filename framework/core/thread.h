#pragma once
// The framework thread: owns one system thread that runs either a runnable object or the
// thread's own Run, with start, join, stop requests, interruption, sleeping, and wait/notify on
// the thread's own monitor. Every running framework thread is listed in the thread registry.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "framework/core/event.h"
#include "framework/core/lock.h"
#include "framework/core/monitor.h"
#include "framework/core/ref_object.h"

namespace bren {

class CRunnable {
public:
    virtual void Run() = 0;
    virtual ~CRunnable() = default;
};

class CAbstractThread {
public:
    virtual ~CAbstractThread() = default;
    virtual bool Start(const ref_object<CRunnable>& runnable, int priority = 0, DWORD creationFlags = 0) = 0;
    virtual bool Start(int priority = 0, DWORD creationFlags = 0) = 0;
    virtual bool RunHere() = 0;
    virtual void SetRunnable(const ref_object<CRunnable>& runnable) = 0;
    virtual DWORD Join(DWORD timeout) = 0;
    virtual DWORD Join() { return Join(GetJoinTimeout()); }
    virtual void Stop() = 0;
    virtual DWORD GetJoinTimeout() = 0;
    virtual bool IsRunning() = 0;
    virtual bool ShouldRun() = 0;
    virtual DWORD GetThreadId() = 0;
    virtual HANDLE GetHandle() = 0;
    virtual DWORD Suspend() = 0;
    virtual DWORD Resume() = 0;
    virtual int GetPriority() = 0;
    virtual BOOL SetPriority(int priority) = 0;
    virtual CEvent& GetInterruptEvent() = 0;
    virtual DWORD Wait(DWORD timeout) = 0;
    virtual DWORD Sleep(DWORD timeout) = 0;
    virtual void Notify() = 0;
    virtual void NotifyAll() = 0;
    virtual void Interrupt() = 0;
    virtual bool IsInterrupted() = 0;
    virtual bool Interrupted() = 0;
};

class CThread;

// One run of a framework thread: everything its system thread touches. Start makes a run; the
// system thread holds it until it ends and the object holds it until its next start or its
// end, so a system thread that outlives its object after a failed join still has all it uses.
class CThreadRun {
public:
    explicit CThreadRun(CThread* owner) : owner_(owner) {}
    CThreadRun(const CThreadRun&) = delete;
    CThreadRun& operator=(const CThreadRun&) = delete;

    // The run of the framework thread the caller runs on; null on any other thread. It stays
    // valid as long as the calling thread runs.
    static CThreadRun* Current();

    // Wakes the run's waiters on its own monitor and raises the stop request.
    void RequestStop();
    // Reports the interrupt request and clears it.
    bool ConsumeInterrupt();

    CEvent stop{true, false};
    CEvent interrupt{true, false};
    CEvent running{true, false};
    CEvent started{true, false};
    CMonitor monitor;
    std::atomic<DWORD> threadId{kNoThread};
    std::atomic<std::int32_t> exitCode{0};

private:
    friend class CThread;

    // Held while the object is read or let go: the object cannot go while a holder uses it.
    std::mutex gate_;
    CThread* owner_; // null once the object let go of a run that still runs
    // Counted handles are not thread-safe: set by the owner's thread before the system thread
    // begins, dropped by it after a successful join, otherwise with the run.
    ref_object<CRunnable> runnable_;
};

// A framework thread. Subclasses whose Run the system thread calls must join in their own
// destructor (Join), since by the time this class's destructor joins the subclass part is gone.
// With a finite join time-out, a Run may touch its object only through CObjectAccess once the
// time-out can have passed: after a failed join the object goes while its thread still runs.
class CThread : public CAbstractThread {
public:
    explicit CThread(DWORD joinTimeout = INFINITE);
    // Joins; a join that fails or times out is logged as "Failed Terminate" and the object lets
    // go of its run: the system thread finishes on the run alone (GetCurrent answers null there).
    ~CThread() override;
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    using CAbstractThread::Join;

    // Replaces the runnable, then starts.
    bool Start(const ref_object<CRunnable>& runnable, int priority = 0, DWORD creationFlags = 0) override;
    // Joins a previous run, then starts a system thread and returns once it has begun. With
    // creation flags 4 (CREATE_SUSPENDED) it returns at once and the thread waits for Resume.
    // Refused (false, logged) while a previous run has not ended: two runs never overlap.
    bool Start(int priority = 0, DWORD creationFlags = 0) override;
    // Runs Run on the calling thread (the runnable is not used); refused like Start.
    bool RunHere() override;
    void SetRunnable(const ref_object<CRunnable>& runnable) override;
    // Requests a stop and waits up to the join time-out for the thread to end. From the thread
    // itself only the stop is requested. 0, or the failed wait's result (258, 0xFFFFFFFF); a
    // later join or start waits for that thread again.
    DWORD Join(DWORD timeout) override;
    void Stop() override;
    DWORD GetJoinTimeout() override { return joinTimeout_; }
    bool IsRunning() override;
    bool ShouldRun() override;
    DWORD GetThreadId() override;
    HANDLE GetHandle() override;
    DWORD Suspend() override;
    DWORD Resume() override;
    int GetPriority() override;
    BOOL SetPriority(int priority) override;
    CEvent& GetInterruptEvent() override;
    // Wait on the own monitor (the caller holds it); CInterruptedException "na" when interrupted.
    DWORD Wait(DWORD timeout) override;
    // 0 when a stop was requested, 258 when the time passed; CInterruptedException "na" when
    // interrupted (the interrupt is cleared).
    DWORD Sleep(DWORD timeout) override;
    void Notify() override;
    void NotifyAll() override;
    void Interrupt() override;
    bool IsInterrupted() override;
    bool Interrupted() override;
    virtual void SetExitCode(std::int32_t code);
    virtual std::int32_t GetExitCode();
    // The thread's own work; the default returns the exit code.
    virtual std::int32_t Run();

    CMonitor& GetMonitor();
    // The framework thread the caller runs on; null on any other thread, and on a thread whose
    // object let go of it after a failed join.
    static CThread* GetCurrent();

protected:
    // For work on the system thread that touches the object itself: holds the object alive
    // against a destructor whose join failed. Check IsAlive before touching the object.
    class CObjectAccess {
    public:
        explicit CObjectAccess(CThreadRun& run) : lock_(run.gate_), run_(run) {}
        bool IsAlive() const { return run_.owner_ != nullptr; }

    private:
        std::unique_lock<std::mutex> lock_;
        CThreadRun& run_;
    };

    // The current run (the last one when none runs).
    std::shared_ptr<CThreadRun> GetRun();
    // Start, join and the handles.
    CCriticalSection& GetLock() { return lock_; }
    // For starts: joins the previous run; false (logged) when it has not ended.
    bool EndPreviousRun();
    // For destructors, after their join: when that join failed, logs "Failed Terminate" and
    // lets go of the run (its remaining work then leaves the object alone; a CObjectAccess in
    // progress is waited for). True when it did so.
    bool DetachIfStillRunning(DWORD joinResult);

private:
    static unsigned Entry(void* argument);
    std::shared_ptr<CThreadRun> NewRun();

    CCriticalSection lock_;
    std::mutex runLock_; // guards run_ itself, for queries from any thread
    std::shared_ptr<CThreadRun> run_;
    // The system thread of the run until joined; after a failed join it is kept aside, no
    // longer the object's thread, but waited for again before anything new starts.
    HANDLE handle_ = nullptr;
    HANDLE lingering_ = nullptr;
    bool startedFlag_ = false;
    bool detached_ = false; // the object let go of its run (owner's thread only)
    std::atomic<DWORD> threadId_{kNoThread};
    ref_object<CRunnable> runnable_; // for the next start
    const DWORD joinTimeout_;
};

// Every running framework thread, so that the application's end can wait for them.
class CThreadRegistry {
public:
    // How long WaitAll waits by default before it gives up and logs the threads left.
    static constexpr DWORD kExitWaitTimeout = 10000;

    // Made on first use; kept until the process ends, as late threads may still report to it.
    static CThreadRegistry& Instance();

    virtual void Add(CThreadRun* run);
    virtual void Remove(CThreadRun* run);
    // Waits until no framework thread is listed, at most `timeout` ms; false with a log entry
    // when threads are still running then.
    virtual bool WaitAll(DWORD timeout = kExitWaitTimeout);
    virtual ~CThreadRegistry() = default;

    std::size_t GetCount();

private:
    CThreadRegistry() = default;

    std::vector<CThreadRun*> threads_;
    CMonitor monitor_;
};

class CThreadLocalBase {
public:
    virtual ~CThreadLocalBase() = default;
    virtual void RemoveCurrent() = 0;
    virtual void Clear() = 0;
    virtual void SetDetached(bool detached) = 0;
};

// The live thread-local values, so that they can be cut loose from the registry at the
// application's end (DetachAll, for the application's end hooks).
class CThreadLocalRegistry {
public:
    static CThreadLocalRegistry& Instance();
    // The instance when it exists; never makes one.
    static CThreadLocalRegistry* Existing();
    void Add(CThreadLocalBase* local);
    void Remove(CThreadLocalBase* local);
    void DetachAll();

private:
    CThreadLocalRegistry() = default;
    std::vector<CThreadLocalBase*> locals_;
    CCriticalSection lock_;
};

// One value per thread, keyed by thread id.
template <class T>
class CThreadLocal : public CThreadLocalBase {
public:
    CThreadLocal() { CThreadLocalRegistry::Instance().Add(this); }
    ~CThreadLocal() override
    {
        Clear();
        if (!detached_.load())
            if (CThreadLocalRegistry* r = CThreadLocalRegistry::Existing())
                r->Remove(this);
    }
    CThreadLocal(const CThreadLocal&) = delete;
    CThreadLocal& operator=(const CThreadLocal&) = delete;

    void Set(T value)
    {
        CLockGuard guard(&lock_);
        auto it = cells_.find(GetCurrentThreadId());
        if (it == cells_.end())
            cells_.emplace(GetCurrentThreadId(), new T(value));
        else
            *it->second = value;
    }
    // The calling thread's cell, made (value-initialised) when missing.
    T* Get()
    {
        CLockGuard guard(&lock_);
        auto it = cells_.find(GetCurrentThreadId());
        if (it == cells_.end())
            it = cells_.emplace(GetCurrentThreadId(), new T()).first;
        return it->second;
    }
    // Replaces the value of another thread's cell when it has one.
    bool Replace(DWORD threadId, T value)
    {
        CLockGuard guard(&lock_);
        auto it = cells_.find(threadId);
        if (it == cells_.end())
            return false;
        *it->second = value;
        return true;
    }
    // The calling thread's cell, or null; never makes one.
    T* Find()
    {
        CLockGuard guard(&lock_);
        auto it = cells_.find(GetCurrentThreadId());
        return it == cells_.end() ? nullptr : it->second;
    }
    void RemoveCurrent() override
    {
        CLockGuard guard(&lock_);
        auto it = cells_.find(GetCurrentThreadId());
        if (it != cells_.end()) {
            delete it->second;
            cells_.erase(it);
        }
    }
    void Clear() override
    {
        CLockGuard guard(&lock_);
        for (auto& [id, cell] : cells_)
            delete cell;
        cells_.clear();
    }
    void SetDetached(bool detached) override { detached_.store(detached); }
    std::size_t GetCount()
    {
        CLockGuard guard(&lock_);
        return cells_.size();
    }

private:
    CCriticalSection lock_;
    std::map<DWORD, T*> cells_;
    std::atomic<bool> detached_{false};
};

// Which framework thread runs: each framework thread stores itself at its start; the
// application stores null for the main thread.
extern CThreadLocal<CThread*> g_currentThread;

} // namespace bren
