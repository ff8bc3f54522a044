// The game's heap policy, set before a benchmark's main: its figures are then those of the game,
// whose main sets it first (platform/win32/heap.h).
#include "platform/win32/heap.h"

namespace {

const bool kPolicySet = (platform::KeepFreedMemory(), true);

} // namespace
