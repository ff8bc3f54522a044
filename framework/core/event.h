#pragma once
// Waitable kernel objects held by handle, and the framework event.
#include <string>

#include "framework/core/lock.h"

namespace bren {

// Owns a system handle that a wait can use and closes it when destroyed.
class CWaitableHandle : public CWaitable {
public:
    CWaitableHandle() = default;
    ~CWaitableHandle() override { Close(); }
    CWaitableHandle(const CWaitableHandle&) = delete;
    CWaitableHandle& operator=(const CWaitableHandle&) = delete;

    // WaitForSingleObject on the handle; the result unchanged.
    DWORD Lock(DWORD timeout = INFINITE) override;
    // Release when owned, else 1.
    BOOL Unlock() override;
    HANDLE GetHandle() override { return handle_; }
    // True when a zero-time wait does not succeed (the object is not signalled, or the wait
    // failed). Note that for an automatic-reset event a successful probe takes the signal.
    bool IsOwner() override;
    // A zero-time wait: takes the signal of an automatic-reset event.
    virtual bool TryLock();
    virtual BOOL Release() = 0;
    // CloseHandle and forget the handle; 0 when there was none.
    BOOL Close();

protected:
    HANDLE handle_ = nullptr;
};

class CEvent : public CWaitableHandle {
public:
    explicit CEvent(bool manualReset = false, bool initialState = false, void* securityAttributes = nullptr,
                    const std::string& name = std::string());
    ~CEvent() override = default;

    BOOL Set();
    BOOL Reset();
    // Manual reset: 1, nothing changes. Automatic reset: Set.
    BOOL Release() override;
    // Manual reset: the state as last set through this object. Automatic reset: TryLock,
    // which takes the signal when there was one.
    virtual bool IsSet();
    bool IsManualReset() const { return manualReset_; }

private:
    CCriticalSection lock_;
    bool state_;
    const bool manualReset_;
};

} // namespace bren
