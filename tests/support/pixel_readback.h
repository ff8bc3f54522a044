#pragma once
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

} // namespace thvtest
