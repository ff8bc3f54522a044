#include "framework/core/thread.h"

#include <chrono>
#include <string>

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "platform/thread.h"

namespace bren {

CThreadLocal<CThread*> g_currentThread;

namespace {

// What the new system thread gets: the object and its own reference to the shared part.
struct Launch {
    CThread* self;
    std::shared_ptr<void> keep;
};

std::atomic<CThreadRegistry*> g_threadRegistry{nullptr};
std::atomic<CThreadLocalRegistry*> g_threadLocalRegistry{nullptr};

} // namespace

// ---- CThread ----

CThread::CThread(DWORD joinTimeout) : state_(std::make_shared<CState>()), joinTimeout_(joinTimeout) {}

CThread::~CThread()
{
    const DWORD result = CThread::Join(joinTimeout_);
    DetachIfStillRunning(result);
    CLockGuard guard(&state_->lock);
    state_->runnable.release();
}

bool CThread::DetachIfStillRunning(DWORD joinResult)
{
    CState& s = *state_;
    {
        std::lock_guard<std::mutex> gate(s.gate);
        if (s.detached)
            return true;
    }
    bool running = joinResult == WAIT_FAILED || joinResult == WAIT_TIMEOUT;
    if (!running) {
        CLockGuard guard(&s.lock);
        running = s.lingering != nullptr && WaitForSingleObject(s.lingering, 0) != WAIT_OBJECT_0;
    }
    if (!running)
        return false;
    WriteLog("Failed Terminate", "");
    {
        std::lock_guard<std::mutex> gate(s.gate);
        s.detached = true;
    }
    CThreadRegistry::Instance().Remove(this);
    return true;
}

CThread::CObjectAccess::CObjectAccess(CState& state) : lock_(state.gate), state_(state) {}

bool CThread::CObjectAccess::IsAlive() const { return !state_.detached; }

bool CThread::Start(const ref_object<CRunnable>& runnable, int priority, DWORD creationFlags)
{
    CLockGuard guard(&state_->lock);
    if (&runnable != &state_->runnable)
        state_->runnable = runnable;
    return Start(priority, creationFlags);
}

bool CThread::Start(int priority, DWORD creationFlags)
{
    CState& s = *state_;
    CLockGuard guard(&s.lock);
    Join();
    s.stop.Reset();
    s.started.Reset();
    s.interrupt.Reset();
    s.running.Reset();
    s.startedFlag = false;
    s.startedFlag = true;

    // The new run takes the runnable; the object's own handle is empty from here on.
    s.current = s.runnable;
    s.runnable.release();

    const bool suspended = priority != 0 || creationFlags == CREATE_SUSPENDED;
    auto* launch = new Launch{this, state_};
    DWORD id = 0;
    HANDLE handle = BeginThreadEx(nullptr, 0, &CThread::Entry, launch, suspended ? CREATE_SUSPENDED : 0, &id);
    if (handle == nullptr) {
        delete launch;
        s.runnable = s.current; // no run took it
        s.current.release();
        return false;
    }
    s.threadId.store(id);
    s.handle = handle;
    if (priority != 0)
        SetPriority(priority);
    if (creationFlags == CREATE_SUSPENDED)
        return true;
    if (suspended)
        Resume();
    const DWORD result = s.started.Lock(INFINITE);
    return result != WAIT_FAILED && result != WAIT_TIMEOUT;
}

unsigned CThread::Entry(void* argument)
{
    auto* launch = static_cast<Launch*>(argument);
    CThread* const self = launch->self;
    const std::shared_ptr<CState> keep = std::static_pointer_cast<CState>(launch->keep);
    delete launch;
    CState& s = *keep;

    s.threadId.store(GetCurrentThreadId());
    CThreadRegistry::Instance().Add(self);
    // Kept alive by `current`, which only the owner's thread drops, after this thread ended.
    CRunnable* const runnable = s.current.get();
    s.running.Set();
    s.started.Set();
    g_currentThread.Set(self);
    g_currentThread.Get();

    // An exception must not end the process from a worker: it is logged and the thread ends.
    try {
        if (runnable) {
            runnable->Run();
        } else {
            self->Run();
        }
    } catch (const std::exception& e) {
        WriteLog(e.what(), "exception CatchHandler");
    } catch (...) {
        WriteLog("thread ended by an exception", "unknown CatchHandler");
    }

    // From here on only the shared part is used: the object may be gone after a failed join.
    std::int32_t code;
    {
        CLockGuard guard(&s.lock);
        code = s.exitCode;
    }
    g_currentThread.RemoveCurrent();
    StopState(s);
    {
        std::lock_guard<std::mutex> gate(s.gate);
        if (!s.detached)
            CThreadRegistry::Instance().Remove(self);
    }
    return static_cast<unsigned>(code);
}

bool CThread::RunHere()
{
    CState& s = *state_;
    Join();
    s.stop.Reset();
    s.started.Reset();
    s.interrupt.Reset();
    s.running.Reset();
    s.startedFlag = false;

    s.threadId.store(GetCurrentThreadId());
    CThreadRegistry::Instance().Add(this);
    struct Cleanup {
        CThread* self;
        ~Cleanup()
        {
            self->state_->running.Reset();
            CThreadRegistry::Instance().Remove(self);
            self->state_->threadId.store(kNoThread);
        }
    } cleanup{this};
    s.running.Set();
    Run();
    return true;
}

void CThread::SetRunnable(const ref_object<CRunnable>& runnable)
{
    CLockGuard guard(&state_->lock);
    if (&runnable != &state_->runnable)
        state_->runnable = runnable;
}

DWORD CThread::Join(DWORD)
{
    CState& s = *state_;
    CLockCounter levels(&s.lock);
    Stop();
    if (s.handle != nullptr && s.threadId.load() != GetCurrentThreadId()) {
        HANDLE handle = s.handle;
        s.handle = nullptr;
        s.threadId.store(kNoThread);
        if (s.startedFlag) {
            levels.Leave();
            const DWORD result = WaitForSingleObject(handle, joinTimeout_);
            levels.Enter();
            if (result != WAIT_OBJECT_0) {
                // Kept so that the destructor can tell whether this thread still runs.
                if (s.lingering)
                    CloseHandle(s.lingering);
                s.lingering = handle;
                return result;
            }
        }
        CloseHandle(handle);
        s.current.release();
    }
    return 0;
}

void CThread::StopState(CState& s)
{
    CLockGuard guard(&s.lock);
    CLockGuard monitor(&s.monitor);
    s.monitor.NotifyThread(s.threadId.load());
    s.stop.Set();
}

void CThread::Stop() { StopState(*state_); }

bool CThread::IsRunning() { return state_->running.IsSet(); }
bool CThread::ShouldRun() { return !state_->stop.IsSet(); }
DWORD CThread::GetThreadId() { return state_->threadId.load(); }

HANDLE CThread::GetHandle()
{
    CLockGuard guard(&state_->lock);
    return state_->handle;
}

DWORD CThread::Suspend() { return SuspendThread(GetHandle()); }
DWORD CThread::Resume() { return ResumeThread(GetHandle()); }
int CThread::GetPriority() { return GetThreadPriority(GetHandle()); }
BOOL CThread::SetPriority(int priority) { return SetThreadPriority(GetHandle(), priority); }
CEvent& CThread::GetInterruptEvent() { return state_->interrupt; }
CMonitor& CThread::GetMonitor() { return state_->monitor; }

DWORD CThread::Wait(DWORD timeout)
{
    if (Interrupted())
        throw Common::CInterruptedException("na", "na", 0);
    return state_->monitor.Wait(timeout);
}

DWORD CThread::Sleep(DWORD timeout)
{
    if (Interrupted())
        throw Common::CInterruptedException("na", "na", 0);
    HANDLE handles[2] = {state_->stop.GetHandle(), state_->interrupt.GetHandle()};
    const DWORD result = WaitForMultipleObjects(2, handles, FALSE, timeout);
    if (Interrupted())
        throw Common::CInterruptedException("na", "na", 0);
    return result;
}

void CThread::Notify() { state_->monitor.Notify(); }
void CThread::NotifyAll() { state_->monitor.NotifyAll(); }

void CThread::Interrupt()
{
    CState& s = *state_;
    CLockGuard monitor(&s.monitor);
    s.monitor.RemoveWaiter(s.threadId.load());
    s.interrupt.Set();
}

bool CThread::IsInterrupted() { return state_->interrupt.IsSet(); }

bool CThread::Interrupted()
{
    CState& s = *state_;
    CLockGuard monitor(&s.monitor);
    const bool was = s.interrupt.IsSet();
    s.interrupt.Reset();
    return was;
}

void CThread::SetExitCode(std::int32_t code)
{
    CLockGuard guard(&state_->lock);
    state_->exitCode = code;
}

std::int32_t CThread::GetExitCode()
{
    CLockGuard guard(&state_->lock);
    return state_->exitCode;
}

std::int32_t CThread::Run() { return GetExitCode(); }

CThread* CThread::GetCurrent()
{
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
    r = g_threadRegistry.load(std::memory_order_acquire);
    if (!r) {
        r = new CThreadRegistry();
        g_threadRegistry.store(r, std::memory_order_release);
    }
    return *r;
}

void CThreadRegistry::Add(CThread* thread)
{
    CLockGuard guard(&monitor_);
    threads_.push_back(thread);
    monitor_.NotifyAll();
}

void CThreadRegistry::Remove(CThread* thread)
{
    CLockGuard guard(&monitor_);
    for (auto it = threads_.begin(); it != threads_.end(); ++it) {
        if (*it == thread) {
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
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                break;
            wait = static_cast<DWORD>(left);
        }
        monitor_.Wait(wait);
    }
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
    for (CThreadLocalBase* local : locals_)
        local->SetDetached(true);
}

} // namespace bren
