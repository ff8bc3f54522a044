/*
 * Runs a runnable or an object's own Run on a system thread, and keeps what that thread touches in
 * a shared run object, so thread and owner can end in either order. Start ends the previous run,
 * makes a fresh one, hands it the runnable and passes it to Entry, which does the work and then
 * cleans up. Stopping is cooperative: Join raises the stop request and then waits, so the work has
 * to watch ShouldRun or the result of Sleep. The object's lock covers starting, joining and
 * handles, while the run's gate covers its link back to the object. Two process-wide registries
 * list the live runs and the thread-local values.
 */
#include "framework/core/thread.h"

#include <chrono>
#include <string>

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "platform/win32/thread.h"

namespace bren {

CThreadLocal<CThread*> g_currentThread;

namespace {

// What the new system thread gets: its run.
struct Launch {
    std::shared_ptr<CThreadRun> run;
};

// The run the calling thread belongs to (it holds the run until it ends).
thread_local CThreadRun* t_currentRun = nullptr;

// Both pointers are constant-initialised, so they are already null when the constructor of
// g_currentThread above asks for the thread-local registry during static initialisation.
std::atomic<CThreadRegistry*> g_threadRegistry{nullptr};
std::atomic<CThreadLocalRegistry*> g_threadLocalRegistry{nullptr};

// A time-out counts as a failure too: the thread is still running then, so its object has to let
// go of the run.
bool Failed(DWORD waitResult) { return waitResult == WAIT_FAILED || waitResult == WAIT_TIMEOUT; }

} // namespace

// ---- CThreadRun ----

CThreadRun* CThreadRun::Current() { return t_currentRun; }

void CThreadRun::RequestStop()
{
    CLockGuard guard(&monitor);
    monitor.NotifyThread(threadId.load());
    stop.Set();
}

// Test and clear happen under the monitor that Interrupt also holds. Otherwise an interrupt set
// between IsSet and Reset would be wiped without being reported.
bool CThreadRun::ConsumeInterrupt()
{
    CLockGuard guard(&monitor);
    const bool was = interrupt.IsSet();
    interrupt.Reset();
    return was;
}

// ---- CThread ----

CThread::CThread(DWORD joinTimeout) : run_(std::make_shared<CThreadRun>(this)), joinTimeout_(joinTimeout) {}

CThread::~CThread()
{
    if (!detached_) // a subclass's destructor may have let go of the run already
        DetachIfStillRunning(CThread::Join(joinTimeout_));
    CLockGuard guard(&lock_);
    runnable_.release();
    // A handle is left here when the last join failed. Closing it does not end the thread, which
    // finishes on its own share of the run.
    if (lingering_)
        CloseHandle(lingering_);
}

// Returns a shared copy, so the caller's run stays alive even if a new start replaces run_
// meanwhile.
std::shared_ptr<CThreadRun> CThread::GetRun()
{
    std::lock_guard<std::mutex> guard(runLock_);
    return run_;
}

bool CThread::DetachIfStillRunning(DWORD joinResult)
{
    if (detached_)
        return true;
    if (!Failed(joinResult))
        return false;
    WriteLog("Failed Terminate", "");
    detached_ = true;
    const std::shared_ptr<CThreadRun> run = GetRun();
    {
        // Entry reads the owner and fills its g_currentThread cell under this same gate. So either
        // the cell is already there for the Replace below to null, or Entry comes later and finds
        // no owner.
        std::lock_guard<std::mutex> gate(run->gate_);
        run->owner_ = nullptr;
    }
    // The thread may still ask for its object: it is told there is none.
    g_currentThread.Replace(run->threadId.load(), nullptr);
    // WaitAll no longer waits for this thread. Entry removes the run again at its end, which then
    // finds nothing.
    CThreadRegistry::Instance().Remove(run.get());
    return true;
}

bool CThread::EndPreviousRun()
{
    CLockGuard guard(&lock_);
    // The handles tell whether the run is over, not the result: called from the thread itself,
    // Join returns 0 but leaves handle_ set, so a thread cannot restart its own object.
    Join();
    if (handle_ == nullptr && lingering_ == nullptr)
        return true;
    WriteLog("Failed CThread::Start: the previous run has not ended", "");
    return false;
}

// A fresh run is needed because the join before it has raised the old run's stop request. Only the
// exit code is carried over, so SetExitCode(3) before Start still holds in the new run.
std::shared_ptr<CThreadRun> CThread::NewRun()
{
    auto run = std::make_shared<CThreadRun>(this);
    std::lock_guard<std::mutex> guard(runLock_);
    run->exitCode.store(run_->exitCode.load());
    run_ = run;
    return run;
}

bool CThread::Start(const ref_object<CRunnable>& runnable, int priority, DWORD creationFlags)
{
    CLockGuard guard(&lock_);
    if (&runnable != &runnable_)
        runnable_ = runnable;
    return Start(priority, creationFlags);
}

bool CThread::Start(int priority, DWORD creationFlags)
{
    CLockGuard guard(&lock_);
    if (!EndPreviousRun())
        return false;
    const std::shared_ptr<CThreadRun> run = NewRun();
    startedFlag_ = true;
    // The run takes the runnable; the object's own handle is empty from here on.
    run->runnable_ = runnable_;
    runnable_.release();

    // A priority has to be set through the handle, so such a thread is created suspended and
    // resumed afterwards. With priority 1 and flags 0 it is created suspended, given its priority,
    // resumed and waited for.
    const bool suspended = priority != 0 || creationFlags == CREATE_SUSPENDED;
    // The new thread owns this allocation and deletes it in Entry; only when creation fails is it
    // deleted here.
    auto* launch = new Launch{run};
    DWORD id = 0;
    HANDLE handle = BeginThreadEx(nullptr, 0, &CThread::Entry, launch, suspended ? CREATE_SUSPENDED : 0, &id);
    if (handle == nullptr) {
        delete launch;
        runnable_ = run->runnable_; // no run took it
        run->runnable_.release();
        return false;
    }
    // Entry stores the same id as well, since either side may need it first: a thread held
    // suspended has not stored its own yet.
    run->threadId.store(id);
    threadId_.store(id);
    handle_ = handle;
    if (priority != 0)
        SetPriority(priority);
    if (creationFlags == CREATE_SUSPENDED)
        return true;
    if (suspended)
        Resume();
    // lock_ is still held during this wait, so Entry must not take it before setting started, or
    // both threads would block each other.
    return !Failed(run->started.Lock(INFINITE));
}

unsigned CThread::Entry(void* argument)
{
    auto* launch = static_cast<Launch*>(argument);
    const std::shared_ptr<CThreadRun> run = std::move(launch->run);
    delete launch;
    t_currentRun = run.get();

    run->threadId.store(GetCurrentThreadId());
    CThread* self;
    {
        std::lock_guard<std::mutex> gate(run->gate_);
        self = run->owner_;
        // An object that let go before the thread began (held suspended) is not waited for.
        if (self)
            CThreadRegistry::Instance().Add(run.get());
        g_currentThread.Set(self);
    }
    // The runnable belongs to the run and can be executed even when the object has let go. With
    // neither runnable nor object, the thread goes straight to its end.
    CRunnable* const runnable = run->runnable_.get();
    run->running.Set();
    run->started.Set();

    // An exception must not end the process from a worker: it is logged and the thread ends.
    try {
        if (runnable)
            runnable->Run();
        else if (self)
            self->Run();
    } catch (const std::exception& e) {
        WriteLog(e.what(), "exception CatchHandler");
    } catch (...) {
        WriteLog("thread ended by an exception", "unknown CatchHandler");
    }

    // From here on only the run is used: the object may be gone after a failed join.
    const std::int32_t code = run->exitCode.load();
    // The system reuses thread ids, so a cell left behind would give a later thread with this id a
    // stale object.
    g_currentThread.RemoveCurrent();
    run->RequestStop();
    CThreadRegistry::Instance().Remove(run.get());
    t_currentRun = nullptr;
    return static_cast<unsigned>(code);
}

bool CThread::RunHere()
{
    {
        CLockGuard guard(&lock_);
        if (!EndPreviousRun())
            return false;
        startedFlag_ = false;
    }
    const std::shared_ptr<CThreadRun> run = NewRun();
    run->threadId.store(GetCurrentThreadId());
    threadId_.store(GetCurrentThreadId());
    CThreadRegistry::Instance().Add(run.get());
    // The destructor undoes the registration even when Run throws; unlike in Entry, the exception
    // goes on to the caller.
    struct Cleanup {
        CThread* self;
        CThreadRun* run;
        ~Cleanup()
        {
            run->running.Reset();
            CThreadRegistry::Instance().Remove(run);
            self->threadId_.store(kNoThread);
        }
    } cleanup{this, run.get()};
    run->running.Set();
    Run();
    return true;
}

void CThread::SetRunnable(const ref_object<CRunnable>& runnable)
{
    CLockGuard guard(&lock_);
    if (&runnable != &runnable_)
        runnable_ = runnable;
}

DWORD CThread::Join(DWORD)
{
    CLockCounter levels(&lock_);
    const std::shared_ptr<CThreadRun> run = GetRun();
    run->RequestStop();
    if (run->threadId.load() == GetCurrentThreadId())
        return 0; // from the thread itself only the stop is requested
    // A thread whose earlier join gave up is waited for again.
    HANDLE handle = handle_ ? handle_ : lingering_;
    if (handle == nullptr)
        return 0;
    // The handle moves to a local before the lock is given up, so another caller entering during
    // the wait cannot wait on it or close it a second time.
    handle_ = nullptr;
    lingering_ = nullptr;
    threadId_.store(kNoThread);
    if (startedFlag_) {
        // The lock is let go for the wait because the ending thread may still call methods that
        // need it, such as GetHandle.
        levels.Leave();
        const DWORD result = WaitForSingleObject(handle, joinTimeout_);
        levels.Enter();
        if (result != WAIT_OBJECT_0) {
            lingering_ = handle;
            return result;
        }
    }
    CloseHandle(handle);
    run->runnable_.release(); // on the owner's thread, now that the run is over
    return 0;
}

void CThread::Stop() { GetRun()->RequestStop(); }

bool CThread::IsRunning() { return GetRun()->running.IsSet(); }
bool CThread::ShouldRun() { return !GetRun()->stop.IsSet(); }
DWORD CThread::GetThreadId() { return threadId_.load(); }

HANDLE CThread::GetHandle()
{
    CLockGuard guard(&lock_);
    return handle_;
}

DWORD CThread::Suspend() { return SuspendThread(GetHandle()); }
DWORD CThread::Resume() { return ResumeThread(GetHandle()); }
int CThread::GetPriority() { return GetThreadPriority(GetHandle()); }
BOOL CThread::SetPriority(int priority) { return SetThreadPriority(GetHandle(), priority); }
CEvent& CThread::GetInterruptEvent() { return GetRun()->interrupt; }
CMonitor& CThread::GetMonitor() { return GetRun()->monitor; }

DWORD CThread::Wait(DWORD timeout)
{
    // A pending interrupt throws before anything blocks, and testing it also clears it.
    if (Interrupted())
        throw Common::CInterruptedException("na");
    return GetRun()->monitor.Wait(timeout);
}

DWORD CThread::Sleep(DWORD timeout)
{
    if (Interrupted())
        throw Common::CInterruptedException("na");
    const std::shared_ptr<CThreadRun> run = GetRun();
    // The order fixes the result: stop at index 0 gives 0. An interrupt would give 1, but the test
    // after the wait throws first, even when a stop was requested as well. The local run keeps
    // both handles valid while waiting.
    HANDLE handles[2] = {run->stop.GetHandle(), run->interrupt.GetHandle()};
    const DWORD result = WaitForMultipleObjects(2, handles, FALSE, timeout);
    if (Interrupted())
        throw Common::CInterruptedException("na");
    return result;
}

void CThread::Notify() { GetRun()->monitor.Notify(); }
void CThread::NotifyAll() { GetRun()->monitor.NotifyAll(); }

void CThread::Interrupt()
{
    const std::shared_ptr<CThreadRun> run = GetRun();
    CLockGuard monitor(&run->monitor);
    // Sleep is woken by the interrupt event itself, but a wait on the monitor does not watch that
    // event, so the waiter is handled separately.
    run->monitor.RemoveWaiter(run->threadId.load());
    run->interrupt.Set();
}

bool CThread::IsInterrupted() { return GetRun()->interrupt.IsSet(); }
bool CThread::Interrupted() { return GetRun()->ConsumeInterrupt(); }

void CThread::SetExitCode(std::int32_t code) { GetRun()->exitCode.store(code); }
std::int32_t CThread::GetExitCode() { return GetRun()->exitCode.load(); }

std::int32_t CThread::Run() { return GetExitCode(); }

CThread* CThread::GetCurrent()
{
    // Find makes no cell, so asking from a foreign thread leaves nothing behind. A cell holding
    // null means the object let go of its run.
    CThread** cell = g_currentThread.Find();
    return cell ? *cell : nullptr;
}

// ---- CThreadRegistry ----

CThreadRegistry& CThreadRegistry::Instance()
{
    CThreadRegistry* r = g_threadRegistry.load(std::memory_order_acquire);
    if (r)
        return *r;
    CLockGuard guard(g_singletonLock3);
    // Another thread may have made the registry while this one waited for the lock, hence the
    // second look. The release store pairs with the acquire loads, so whoever sees the pointer
    // also sees the finished object.
    r = g_threadRegistry.load(std::memory_order_acquire);
    if (!r) {
        r = new CThreadRegistry();
        g_threadRegistry.store(r, std::memory_order_release);
    }
    return *r;
}

void CThreadRegistry::Add(CThreadRun* run)
{
    CLockGuard guard(&monitor_);
    threads_.push_back(run);
    monitor_.NotifyAll();
}

// Removing a run that is not listed changes nothing, which happens after a detach. The list holds
// plain pointers, so a run must be removed before its last holder drops it.
void CThreadRegistry::Remove(CThreadRun* run)
{
    CLockGuard guard(&monitor_);
    for (auto it = threads_.begin(); it != threads_.end(); ++it) {
        if (*it == run) {
            threads_.erase(it);
            break;
        }
    }
    monitor_.NotifyAll();
}

bool CThreadRegistry::WaitAll(DWORD timeout)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout);
    CLockGuard guard(&monitor_);
    while (!threads_.empty()) {
        DWORD wait = INFINITE;
        if (timeout != INFINITE) {
            // Each Add or Remove wakes the wait, so the remaining time is worked out anew: with
            // 10000 ms and a wake-up after 4000, the next wait is 6000. A time-out of 0 only
            // checks the list.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                break;
            wait = static_cast<DWORD>(left);
        }
        monitor_.Wait(wait);
    }
    // The list is tested again because the last thread may have left just as the time ran out.
    if (threads_.empty())
        return true;
    WriteLog("Failed WaitAll: " + std::to_string(threads_.size()) + " thread(s) still running", "");
    return false;
}

std::size_t CThreadRegistry::GetCount()
{
    CLockGuard guard(&monitor_);
    return threads_.size();
}

// ---- CThreadLocalRegistry ----

CThreadLocalRegistry& CThreadLocalRegistry::Instance()
{
    CThreadLocalRegistry* r = g_threadLocalRegistry.load(std::memory_order_acquire);
    if (r)
        return *r;
    CLockGuard guard(g_singletonLock2);
    r = g_threadLocalRegistry.load(std::memory_order_acquire);
    if (!r) {
        r = new CThreadLocalRegistry();
        g_threadLocalRegistry.store(r, std::memory_order_release);
    }
    return *r;
}

CThreadLocalRegistry* CThreadLocalRegistry::Existing() { return g_threadLocalRegistry.load(std::memory_order_acquire); }

void CThreadLocalRegistry::Add(CThreadLocalBase* local)
{
    CLockGuard guard(&lock_);
    locals_.push_back(local);
}

void CThreadLocalRegistry::Remove(CThreadLocalBase* local)
{
    CLockGuard guard(&lock_);
    std::erase(locals_, local);
}

void CThreadLocalRegistry::DetachAll()
{
    CLockGuard guard(&lock_);
    // Once marked, a thread-local no longer calls Remove from its destructor; its values stay as
    // they are.
    for (CThreadLocalBase* local : locals_)
        local->SetDetached(true);
}

} // namespace bren
