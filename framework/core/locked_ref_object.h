#pragma once
// A counted handle that carries its own lock: every operation on the handle takes it, so one
// handle can be shared by several threads. The pointee's destructor runs under that lock.
#include <cstdint>

#include "framework/core/lock.h"
#include "framework/core/ref_object.h"

namespace bren {

template <class T>
class locked_ref_object : public CCriticalSection {
public:
    locked_ref_object() = default;
    explicit locked_ref_object(T* p, bool owner = true) : ref_(p, owner) {}
    locked_ref_object(const locked_ref_object& other)
    {
        CLockGuard guard(this);
        ref_ = other.ref_;
    }
    locked_ref_object& operator=(const locked_ref_object& other)
    {
        if (this != &other) {
            CLockGuard guard(this);
            ref_ = other.ref_;
        }
        return *this;
    }
    ~locked_ref_object() override { reset(); }

    // Drops this handle's reference (the pointee goes with the last owning one) and empties it.
    void reset()
    {
        CLockGuard guard(this);
        ref_.release();
    }
    std::uint32_t size()
    {
        if (ref_.deleter() == nullptr)
            return 0;
        CLockGuard guard(this);
        return ref_.size();
    }
    std::uint32_t element_size()
    {
        if (ref_.deleter() == nullptr)
            return 0;
        CLockGuard guard(this);
        return ref_.element_size();
    }
    // Unchecked address of element position + i; null for an empty handle.
    T* get(std::uint32_t i = 0)
    {
        CLockGuard guard(this);
        return ref_.get(i);
    }
    // Checked: CNullPointerException "null" when empty, CIndexOutOfBoundsException "out of
    // Index" past the end; the lock is left before the exception leaves.
    T* operator[](std::uint32_t i)
    {
        CLockGuard guard(this);
        return &ref_[i];
    }
    // A plain copy of the handle, taken under the lock.
    ref_object<T> handle()
    {
        CLockGuard guard(this);
        return ref_;
    }

private:
    ref_object<T> ref_;
};

} // namespace bren
