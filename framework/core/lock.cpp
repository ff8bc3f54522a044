#include "framework/core/lock.h"

#include "framework/core/exception.h"
#include "framework/core/log.h"

namespace bren {

CProcessLock g_singletonLock1;
CProcessLock g_singletonLock2;
CProcessLock g_singletonLock3;
std::atomic<bool> g_applicationRunning{false};

CCriticalSection::CCriticalSection() { InitializeCriticalSection(&section_); }

CCriticalSection::~CCriticalSection()
{
    if (depth_ == 0) {
        DeleteCriticalSection(&section_);
        return;
    }
    // Destroying a held system lock is not allowed here: give back what the destroying thread
    // holds, then report it.
    if (IsOwner()) {
        while (depth_ > 0) {
            --depth_;
            LeaveCriticalSection(&section_);
        }
    }
    DeleteCriticalSection(&section_);
    WriteLog("not unlocked", "");
}

DWORD CCriticalSection::Lock(DWORD)
{
    Enter();
    return 0;
}

BOOL CCriticalSection::Unlock()
{
    Leave();
    return TRUE;
}

bool CCriticalSection::IsOwner() { return owner_.load(std::memory_order_relaxed) == GetCurrentThreadId(); }

void CCriticalSection::Leave()
{
    // Only the holder may leave; anyone else would release a lock it does not hold.
    if (!IsOwner() || depth_ == 0)
        throw Common::CRuntimeException("Leave is done though Enter is not done.");
    if (--depth_ == 0)
        owner_.store(kNoThread, std::memory_order_relaxed);
    LeaveCriticalSection(&section_);
}

CProcessLock::~CProcessLock()
{
    delete lock_;
    lock_ = nullptr;
}

CCriticalSection* CProcessLock::get()
{
    std::call_once(once_, [this] { lock_ = new CCriticalSection(); });
    return lock_;
}

} // namespace bren
