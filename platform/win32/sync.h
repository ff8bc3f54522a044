#pragma once
// Critical sections, events and multiple-object waits. Every waitable kernel object (events,
// thread handles) shares one process mutex and condition variable, so that one wait can watch
// several objects at once.
#include <mutex>

#include "platform/win32/kernel_object.h"
#include "platform/win32/win_types.h"

constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

DWORD GetCurrentThreadId();

// Recursive lock that knows its holder.
struct CRITICAL_SECTION {
    std::recursive_mutex mutex;
    DWORD owner = 0;
    LONG depth = 0;
};

void InitializeCriticalSection(CRITICAL_SECTION* cs);
void DeleteCriticalSection(CRITICAL_SECTION* cs);
void EnterCriticalSection(CRITICAL_SECTION* cs);
BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs);
void LeaveCriticalSection(CRITICAL_SECTION* cs);

namespace platform {

// Base of every kernel object a wait can watch. The Locked operations are called with the
// process-wide sync mutex held (see SyncMutex).
class WaitableObject : public KernelObject {
public:
    // Whether a wait by the given thread would be satisfied now.
    virtual bool IsSignalledLocked(DWORD threadId) const = 0;
    // Takes the signal after a successful wait (auto-reset events reset; others keep it).
    virtual void ConsumeLocked(DWORD threadId) = 0;
};

// The process-wide lock under which waitable state changes; after a change call WakeWaiters.
// WaitOnSync sleeps (lock held on entry and on return) until the next WakeWaiters.
std::mutex& SyncMutex();
void WakeWaiters();
void WaitOnSync(std::unique_lock<std::mutex>& lock);

// The waitable behind a handle, or null when the handle is not one.
WaitableObject* AsWaitable(HANDLE h);

} // namespace platform

// The security attributes argument is accepted and ignored; names are ignored (events are
// private to the process).
HANDLE CreateEventA(void* securityAttributes, BOOL manualReset, BOOL initialState, const char* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// Waits on one object: 0 signalled, 258 timed out, 0xFFFFFFFF for a handle that cannot be
// waited on.
DWORD WaitForSingleObject(HANDLE h, DWORD milliseconds);
// Any mode: 0 + the lowest signalled position. All mode: 0 once every object is signalled at the
// same moment. Signals are taken only on success. 258 on time-out; 0xFFFFFFFF for no handles,
// more than 64, or a handle that cannot be waited on. Time-outs run on real steady time.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);
