#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

struct IDirect3DDevice8;

namespace thvtest {

// The device's back buffer as 0xAARRGGBB rows of `width` pixels.
std::vector<std::uint32_t> ReadBackBuffer(IDirect3DDevice8* device, unsigned width = 640, unsigned height = 480);

// For a person to look at: writes the frame as <suite>.<test>.png into THV_TEST_PNG_DIR, when set.
void DumpFrameIfAsked(const std::vector<std::uint32_t>& frame, unsigned width = 640, unsigned height = 480);

// The pixels of the rectangle (a frame `width` pixels wide; the part outside it is left out)
// whose (r, g, b) pass the test.
int CountPixels(const std::vector<std::uint32_t>& frame, int x0, int y0, int w, int h,
                const std::function<bool(int, int, int)>& test, unsigned width = 640);

// Text's pixels in the rectangle of a 640-pixel-wide frame: those whose green is above 0x60.
inline int Ink(const std::vector<std::uint32_t>& frame, int x0, int y0, int w, int h)
{
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            n += ((frame[std::size_t(y) * 640 + std::size_t(x)] >> 8) & 0xFF) > 0x60;
    return n;
}

} // namespace thvtest
