#pragma once
// Kernel-object handles: files, events, mutexes and threads all hide behind HANDLE, which
// points at a KernelObject. CloseHandle drops one reference; the object goes with the last.
#include <atomic>
#include <cstdint>

#include "platform/win32/win_types.h"

namespace platform {

class KernelObject {
public:
    KernelObject() = default;
    KernelObject(const KernelObject&) = delete;
    KernelObject& operator=(const KernelObject&) = delete;
    virtual ~KernelObject() = default;

    void AddRef() { refs_.fetch_add(1, std::memory_order_relaxed); }
    // True when this call released the last reference (the object is then deleted).
    bool Release();
    // Drops one reference when it is not the last (true); the last one stays, for Release.
    bool ReleaseUnlessLast();

private:
    std::atomic<int> refs_{1};
};

// The handle of a new object (reference count 1).
inline HANDLE ToHandle(KernelObject* o) { return static_cast<HANDLE>(o); }
inline KernelObject* FromHandle(HANDLE h) { return static_cast<KernelObject*>(h); }

} // namespace platform

inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

// Closes a handle of any kind; FALSE for null or INVALID_HANDLE_VALUE.
BOOL CloseHandle(HANDLE h);
// A second handle to the same object (the object lives until both are closed).
HANDLE DuplicateKernelHandle(HANDLE h);
