#pragma once
// A recursive lock with a wait set: a holder can wait until another holder notifies it, with a
// time-out; a waiting framework thread also wakes when it is interrupted.
#include <cstddef>
#include <vector>

#include "framework/core/event.h"
#include "framework/core/lock.h"
#include "framework/core/ref_object.h"

namespace bren {

class CMonitorWaiter {
public:
    CMonitorWaiter() : event_(false, false) {}
    CEvent& GetEvent() { return event_; }
    DWORD threadId = kNoThread;

private:
    CEvent event_;
};

class CMonitor : public CCriticalSection {
public:
    CMonitor() = default;

    // Gives up one level of the lock while waiting. On a framework thread: 1 notified, 258 timed
    // out, and CInterruptedException "na" when the thread was interrupted; on any other thread:
    // 0 notified, 258 timed out.
    DWORD Wait(DWORD timeout = INFINITE);
    // Wakes the most recent waiter still registered.
    void Notify();
    void NotifyAll();
    // Takes every waiter of that thread out of the wait set.
    void RemoveWaiter(DWORD threadId);
    void NotifyThread(DWORD threadId);

    // All of the above throw CIllegalMonitorStateException "na" unless the caller holds the
    // monitor; so does this.
    std::size_t GetWaiterCount();

private:
    void CheckOwner();

    std::vector<ref_object<CMonitorWaiter>> waiters_;
};

} // namespace bren
