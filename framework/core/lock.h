#pragma once
// The framework's locks: the waitable interface shared by locks and kernel objects, the
// recursive critical section that knows its holder and depth, scope guards, and the
// process-wide locks of lazily created singletons.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/win32/sync.h"
#include "platform/win32/win_types.h"

namespace bren {

constexpr DWORD kNoThread = 0xFFFFFFFFu;

class CWaitable {
public:
    virtual ~CWaitable() = default;
    // 0 acquired or signalled, 258 timed out, 0xFFFFFFFF failed.
    virtual DWORD Lock(DWORD timeout = INFINITE) = 0;
    virtual BOOL Unlock() = 0;
    // The handle a multiple-object wait can use, or null.
    virtual HANDLE GetHandle() = 0;
    virtual bool IsOwner() = 0;
};

class CCriticalSection : public CWaitable {
public:
    CCriticalSection();
    // A lock still held is logged as "not unlocked".
    ~CCriticalSection() override;
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    // The time-out has no effect: the call blocks until the lock is entered, and returns 0.
    DWORD Lock(DWORD timeout = INFINITE) override;
    BOOL Unlock() override;
    HANDLE GetHandle() override { return nullptr; }
    bool IsOwner() override;

    // Returns the new depth.
    std::int32_t Enter()
    {
        EnterCriticalSection(&section_);
        owner_.store(GetCurrentThreadId(), std::memory_order_relaxed);
        return ++depth_;
    }
    // Throws CRuntimeException "Leave is done though Enter is not done." when the calling
    // thread does not hold the lock.
    void Leave();

    DWORD GetOwner() const { return owner_.load(std::memory_order_relaxed); }
    // Meaningful to the holder only.
    std::int32_t GetDepth() const { return depth_; }

private:
    CRITICAL_SECTION section_;
    std::atomic<DWORD> owner_{kNoThread};
    std::int32_t depth_ = 0;
};

// Holds a lock for a scope; a null lock makes it do nothing.
class CLockGuard {
public:
    explicit CLockGuard(CCriticalSection* lock) : lock_(lock)
    {
        if (lock_)
            lock_->Enter();
    }
    ~CLockGuard() noexcept(false) { Release(); }
    CLockGuard(const CLockGuard&) = delete;
    CLockGuard& operator=(const CLockGuard&) = delete;

    void Release()
    {
        CCriticalSection* lock = lock_;
        lock_ = nullptr;
        if (lock)
            lock->Leave();
    }

private:
    CCriticalSection* lock_;
};

// Holds a lock and counts the levels it entered, so that a function can give the lock up in
// the middle and still leave exactly what it took.
class CLockCounter {
public:
    explicit CLockCounter(CCriticalSection* lock) : lock_(lock)
    {
        lock_->Enter();
        count_ = 1;
    }
    ~CLockCounter() { LeaveAll(); }
    CLockCounter(const CLockCounter&) = delete;
    CLockCounter& operator=(const CLockCounter&) = delete;

    void Enter()
    {
        lock_->Enter();
        ++count_;
    }
    void Leave()
    {
        if (count_ > 0) {
            --count_;
            lock_->Leave();
        }
    }
    void LeaveAll()
    {
        while (count_ > 0)
            Leave();
    }
    std::int32_t GetCount() const { return count_; }

private:
    CCriticalSection* lock_;
    std::int32_t count_ = 0;
};

// A process-wide lock built on first use (from any static initialiser or thread) and destroyed
// at exit. Converts to the lock's address so that it can go straight into a CLockGuard.
class CProcessLock {
public:
    constexpr CProcessLock() = default;
    ~CProcessLock();
    CProcessLock(const CProcessLock&) = delete;
    CProcessLock& operator=(const CProcessLock&) = delete;

    CCriticalSection* get();
    operator CCriticalSection*() { return get(); }
    CCriticalSection* operator->() { return get(); }

private:
    std::once_flag once_;
    CCriticalSection* lock_ = nullptr;
};

// Creation locks of the lazily made singletons: 1 the application's hook lists, 2 the
// thread-local registry, 3 the thread registry.
extern CProcessLock g_singletonLock1;
extern CProcessLock g_singletonLock2;
extern CProcessLock g_singletonLock3;

// Set while the application instance lives; singletons are then made under their lock.
extern std::atomic<bool> g_applicationRunning;

} // namespace bren
