#pragma once
// The online service's start-up and shut-down entry points.
#include "framework/core/ref_object.h"

namespace bren {
class CInitializer;
}

namespace thv {

// The start-up step "WSAInitializer".
bren::ref_object<bren::CInitializer> CWSAInitializer(unsigned version);

// Removes finished requests; with wait set, up to ten rounds of one second until none is left.
void PurgeOnlineRequests(bool wait);

} // namespace thv
