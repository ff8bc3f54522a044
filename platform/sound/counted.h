#pragma once
// The reference count of the sound interfaces: the object goes with its last Release.
#include <atomic>

#include "platform/win32/win_types.h"

namespace platform::sound {

template <class Interface>
class Counted : public Interface {
public:
    ULONG AddRef() override { return refs_.fetch_add(1) + 1; }
    ULONG Release() override
    {
        const ULONG n = refs_.fetch_sub(1) - 1;
        if (n == 0)
            delete this;
        return n;
    }

private:
    std::atomic<ULONG> refs_{1};
};

} // namespace platform::sound
