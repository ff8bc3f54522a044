#pragma once
// Handles whose object lives inside its own count block: one heap block instead of two for
// objects made and dropped by the dozen each frame. The handle behaves as ref_object(new T(...)).
#include <algorithm>
#include <cstddef>
#include <new>
#include <utility>

#include "framework/core/ref_object.h"

namespace bren {

template <class T>
class ref_object_block_inline final : public ref_object_deleter {
public:
    template <class... Args>
    explicit ref_object_block_inline(Args&&... args)
    {
        pointee = ::new (static_cast<void*>(storage_)) T(std::forward<Args>(args)...);
    }
    // The object goes at the count's last reference; the memory goes with the block.
    void Destroy() override
    {
        if (pointee)
            static_cast<T*>(pointee)->~T();
        pointee = nullptr;
    }

private:
    // At least the alignment a heap block of its own would have had, so the object's first
    // fields fall on cache lines as they did.
    alignas(std::max<std::size_t>(alignof(T), __STDCPP_DEFAULT_NEW_ALIGNMENT__)) unsigned char storage_[sizeof(T)];
};

// ref_object<T>(new T(args...)) in one heap block.
template <class T, class... Args>
ref_object<T> MakeRefObject(Args&&... args)
{
    auto* block = new ref_object_block_inline<T>(std::forward<Args>(args)...);
    ref_object<T> handle;
    handle.reset(static_cast<T*>(block->pointee), true, 1, false, block);
    return handle;
}

} // namespace bren
