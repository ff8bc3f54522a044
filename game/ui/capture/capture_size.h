#pragma once
// The sizes a captured picture may have, for the settings and the capture alike.
#include <cstdint>

namespace thv {

// The largest side: 4096 x 4096 x 3 bytes stays far inside the 32-bit image size.
inline constexpr std::int32_t kMaxCaptureSide = 4096;

// Whether a width and height make a picture: 0 would divide by zero, huge ones overflow.
inline bool IsCaptureSize(std::int32_t width, std::int32_t height)
{
    return width > 0 && height > 0 && width <= kMaxCaptureSide && height <= kMaxCaptureSide;
}

} // namespace thv
