#pragma once
// The online service's start-up step.
#include "framework/core/ref_object.h"

namespace bren {
class CInitializer;
}

namespace thv {

// The start-up step "WSAInitializer". BSD sockets need no start-up or clean-up, so both of its
// actions succeed without work.
bren::ref_object<bren::CInitializer> CWSAInitializer(unsigned version);

} // namespace thv
