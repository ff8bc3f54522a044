#pragma once
#include <cstdint>
#include <vector>

struct IDirect3DDevice8;

namespace thvtest {

// The device's back buffer as 0xAARRGGBB rows of `width` pixels.
std::vector<std::uint32_t> ReadBackBuffer(IDirect3DDevice8* device, unsigned width = 640, unsigned height = 480);

// For a person to look at: writes the frame as <suite>.<test>.png into THV_TEST_PNG_DIR, when set.
void DumpFrameIfAsked(const std::vector<std::uint32_t>& frame, unsigned width = 640, unsigned height = 480);

} // namespace thvtest
