/*
 * Keeps the reference counts behind handles: closing a handle drops one reference, and the drop
 * from 1 to 0 deletes the object.
 */
#include "platform/win32/kernel_object.h"

namespace platform {

bool KernelObject::Release()
{
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete this;
        return true;
    }
    return false;
}

bool KernelObject::ReleaseUnlessLast()
{
    int refs = refs_.load(std::memory_order_relaxed);
    // A failed exchange reloads refs, so the test runs again on the current count; at 1 nothing is
    // changed.
    while (refs > 1)
        if (refs_.compare_exchange_weak(refs, refs - 1, std::memory_order_acq_rel, std::memory_order_relaxed))
            return true;
    return false;
}

} // namespace platform

BOOL CloseHandle(HANDLE h)
{
    if (h == nullptr || h == INVALID_HANDLE_VALUE)
        return FALSE;
    platform::FromHandle(h)->Release();
    return TRUE;
}

HANDLE DuplicateKernelHandle(HANDLE h)
{
    if (h == nullptr || h == INVALID_HANDLE_VALUE)
        return nullptr;
    platform::FromHandle(h)->AddRef();
    return h;
}
