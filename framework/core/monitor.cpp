#include "framework/core/monitor.h"

#include "framework/core/exception.h"
#include "framework/core/thread.h"

namespace bren {

void CMonitor::CheckOwner()
{
    if (!IsOwner())
        throw Common::CIllegalMonitorStateException("na");
}

DWORD CMonitor::Wait(DWORD timeout)
{
    CheckOwner();
    // The wait keeps its own reference: CThread::Interrupt may drop the one in the set while
    // this thread still waits on the event.
    ref_object<CMonitorWaiter> waiter(new CMonitorWaiter());
    waiters_.push_back(waiter);
    const DWORD self = GetCurrentThreadId();
    waiter->threadId = self;
    HANDLE event = waiter->GetEvent().GetHandle();

    Leave();
    // The run, never the thread object: a run outlives an object that let go of it.
    CThreadRun* run = CThreadRun::Current();
    DWORD result;
    if (run != nullptr) {
        HANDLE handles[2] = {run->interrupt.GetHandle(), event};
        result = WaitForMultipleObjects(2, handles, FALSE, timeout);
    } else {
        result = waiter->GetEvent().Lock(timeout);
    }
    Enter();

    RemoveWaiter(self);
    if (run != nullptr && run->ConsumeInterrupt())
        throw Common::CInterruptedException("na");
    return result;
}

void CMonitor::Notify()
{
    CheckOwner();
    if (!waiters_.empty())
        waiters_.back()->GetEvent().Set();
}

void CMonitor::NotifyAll()
{
    CheckOwner();
    for (auto& w : waiters_)
        w->GetEvent().Set();
}

void CMonitor::RemoveWaiter(DWORD threadId)
{
    CheckOwner();
    for (auto it = waiters_.begin(); it != waiters_.end();) {
        if ((*it)->threadId == threadId)
            it = waiters_.erase(it);
        else
            ++it;
    }
}

void CMonitor::NotifyThread(DWORD threadId)
{
    CheckOwner();
    for (auto& w : waiters_) {
        if (w->threadId == threadId)
            w->GetEvent().Set();
    }
}

std::size_t CMonitor::GetWaiterCount()
{
    CheckOwner();
    return waiters_.size();
}

} // namespace bren
