#pragma once
// How much of one reply a window lists: a service may answer with any number of rows.
#include <cstddef>

namespace thv {

// Rows a window takes from one reply at most (as many as a board log keeps).
inline constexpr std::size_t kMaxReplyRows = 300;

} // namespace thv
