#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/d3d8/d3d8.h"
#include "platform/window/window.h"

namespace {

// The device's owner as the game has it: a static made before the window and the device exist,
// so destroyed after everything the window layer made for them.
struct DeviceOwner {
    IDirect3DDevice8* device = nullptr;
    IDirect3DTexture8* texture = nullptr;
    ~DeviceOwner()
    {
        if (texture)
            texture->Release();
        if (device)
            device->Release();
        std::fprintf(stderr, "device released at exit\n");
    }
};

// A library that gives up on its connection (Xlib's default I/O error handler) calls exit() from
// somewhere deep inside a frame, with the device still held.
[[noreturn]] void LibraryGivesUp(int depth)
{
    if (depth > 0)
        LibraryGivesUp(depth - 1);
    std::exit(1);
}

[[noreturn]] void ExitWithTheDeviceOnItsWindow()
{
    static DeviceOwner owner;
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &DefWindowProcA;
    wc.lpszClassName = "thvExitTeardownTest";
    RegisterClassExA(&wc);
    HWND window = CreateWindowExA(0, "thvExitTeardownTest", "gl", WS_OVERLAPPEDWINDOW, 0, 0, 64, 48, nullptr,
                                  nullptr, nullptr, nullptr);
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = TRUE;
    pp.BackBufferWidth = 64;
    pp.BackBufferHeight = 48;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = window;
    if (!window || !d3d ||
        d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                          &owner.device) != D3D_OK ||
        owner.device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &owner.texture) != D3D_OK) {
        std::fprintf(stderr, "no device\n");
        std::_Exit(3);
    }
    owner.device->SetTexture(0, owner.texture);
    owner.device->Present(nullptr, nullptr, nullptr, nullptr);
    d3d->Release();
    LibraryGivesUp(4);
}

TEST(ExitTeardown, ExitFromInsideALibraryReleasesTheDeviceAfterTheWindowLayersStatics)
{
    // A fresh process, so that the window layer's holders are first made after the owner.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExitWithTheDeviceOnItsWindow(), testing::ExitedWithCode(1), "device released at exit");
    GTEST_FLAG_SET(death_test_style, style);
}

} // namespace
