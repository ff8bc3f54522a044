#pragma once
// The device's own instance of a state block kind, for tests of the shared blocks.
#include <gtest/gtest.h>

#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/state_block.h"

namespace thvtest {

// The instance of that kind the device start-up registered (the one whose maps were filled).
template <class Kind>
bren::CStateBlock* Registered()
{
    for (const auto& holder : bren::CD3D8::GetInstance().managedObjects)
        if (auto* h = dynamic_cast<bren::CStateBlockResource*>(holder.get()))
            if (dynamic_cast<Kind*>(h->GetBlock().get()))
                return h->GetBlock().get();
    ADD_FAILURE() << "not registered";
    return nullptr;
}

} // namespace thvtest
