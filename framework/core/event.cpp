/*
 * Puts kernel handles behind the lock interface by waiting on them, and adds an event that can
 * report its state. For a manual-reset event, Set and Reset change state_ and the kernel object
 * together under lock_, so IsSet needs no wait.
 */
#include "framework/core/event.h"

namespace bren {

DWORD CWaitableHandle::Lock(DWORD timeout) { return WaitForSingleObject(handle_, timeout); }

BOOL CWaitableHandle::Unlock() { return IsOwner() ? Release() : TRUE; }

bool CWaitableHandle::IsOwner() { return WaitForSingleObject(handle_, 0) != WAIT_OBJECT_0; }

bool CWaitableHandle::TryLock() { return WaitForSingleObject(handle_, 0) == WAIT_OBJECT_0; }

BOOL CWaitableHandle::Close()
{
    if (handle_ == nullptr)
        return FALSE;
    const BOOL result = CloseHandle(handle_);
    // Cleared so that the destructor's Close does not close the handle again.
    handle_ = nullptr;
    return result;
}

CEvent::CEvent(bool manualReset, bool initialState, void* securityAttributes, const std::string& name)
    : state_(initialState), manualReset_(manualReset)
{
    handle_ = CreateEventA(securityAttributes, manualReset, initialState, name.c_str());
}

BOOL CEvent::Set()
{
    CLockGuard guard(&lock_);
    // An automatic-reset event is not tracked in state_, because a successful wait clears its
    // signal without passing through Reset.
    if (manualReset_)
        state_ = true;
    return SetEvent(handle_);
}

BOOL CEvent::Reset()
{
    CLockGuard guard(&lock_);
    if (manualReset_)
        state_ = false;
    return ResetEvent(handle_);
}

BOOL CEvent::Release() { return manualReset_ ? TRUE : Set(); }

bool CEvent::IsSet()
{
    CLockGuard guard(&lock_);
    return manualReset_ ? state_ : TryLock();
}

} // namespace bren
