/*
 * Turns what the device has drawn into numbers that a test can check. The read-back copies the
 * back buffer into a plain vector of 32-bit pixels; the dump and the count work on that vector and
 * do not touch the device. A frame carries no size of its own, so the caller has to pass the same
 * width to each function.
 */
#include <algorithm>
#include "tests/support/pixel_readback.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/d3d8/d3d8.h"
#include "platform/testing/test_facilities.h"

namespace thvtest {

std::vector<std::uint32_t> ReadBackBuffer(IDirect3DDevice8* device, unsigned width, unsigned height)
{
    std::vector<std::uint32_t> frame(std::size_t(width) * height);
    IDirect3DSurface8* back = nullptr;
    EXPECT_EQ(device->GetBackBuffer(0, 0, &back), D3D_OK);
    if (!back)
        return frame;
    D3DLOCKED_RECT r{};
    EXPECT_EQ(back->LockRect(&r, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Rows are copied one by one because the surface's Pitch may be larger than width * 4. While
    // pBits is null nothing is copied, and the frame stays all zeros.
    for (unsigned y = 0; y < height && r.pBits; ++y)
        std::memcpy(&frame[std::size_t(y) * width], static_cast<const BYTE*>(r.pBits) + std::size_t(y) * r.Pitch,
                    std::size_t(width) * 4);
    back->UnlockRect();
    back->Release();
    return frame;
}

void DumpFrameIfAsked(const std::vector<std::uint32_t>& frame, unsigned width, unsigned height)
{
    const char* dir = std::getenv("THV_TEST_PNG_DIR");
    if (!dir || !*dir)
        return;
    std::filesystem::create_directories(dir);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "frame";
    const std::string path = (std::filesystem::path(dir) / (name + ".png")).string();
    EXPECT_TRUE(platform::WritePng(path, reinterpret_cast<const unsigned char*>(frame.data()), width, height,
                                   width * 4));
}

int CountPixels(const std::vector<std::uint32_t>& frame, int x0, int y0, int w, int h,
                const std::function<bool(int, int, int)>& test, unsigned width)
{
    // Only the part of the rectangle inside the frame counts.
    const int height = width == 0 ? 0 : int(frame.size() / width);
    // With x0 = -5 and w = 10, xEnd is 5 and the loop starts at 0, so five columns are counted.
    const int xEnd = std::min(x0 + w, int(width));
    const int yEnd = std::min(y0 + h, height);
    int n = 0;
    for (int y = std::max(y0, 0); y < yEnd; ++y)
        for (int x = std::max(x0, 0); x < xEnd; ++x) {
            const std::uint32_t p = frame[std::size_t(y) * width + std::size_t(x)];
            n += test(int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF));
        }
    return n;
}

} // namespace thvtest
