// The movie capture's cost on the OpenGL device at 640 x 480. Main thread, Thread on: the read-back
// of the back buffer and the hand-over to the worker (a pool buffer copied and queued) per grabbed
// frame; argument: the movie's width (320: scaled to 320 x 240, 640: the back buffer's size). Worker
// side, measured on the calling thread with Thread off: the DIB made from the picture (scaled or
// copied) and one AVI frame written. Baseline in the same process: presenting one frame. CPU time
// is the main thread's; the worker runs beside the first benchmark.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>

#include "framework/core/log.h"
#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/device_builder.h"
#include "game/ui/capture/movie_capture.h"
#include "platform/win32/module.h"
#include "tests/support/test_support.h"

namespace {

struct GlDevice {
    GlDevice()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        platform::SetInstallRoot(dir.str());
        std::ofstream(dir.path() / "setting.ini") << "[CurrentSetting]\nScreenWidth=640\nScreenHeight=480\nBitDepth=32\n"
                                                     "Windowed=1\n[DepthStencilFormat]\nFormat00=D3DFMT_D24S8\n";
        started = bren::CD3D8::GetInstance().Initialize(
            bren::ref_object<bren::DeviceBuilder>(new bren::CSettingDeviceBuilder(nullptr, "setting.ini")),
            D3D_SDK_VERSION);
        if (started) {
            D()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204060u, 1.0f, 0);
            const RECT square{200, 120, 440, 360};
            D()->Clear(1, &square, D3DCLEAR_TARGET, 0xFFE0C080u, 1.0f, 0);
        }
    }
    IDirect3DDevice8* D() { return bren::CD3D8::GetInstance().GetDevice(); }
    thv::MovieCaptureParams Params(bool thread, std::int32_t width)
    {
        thv::MovieCaptureParams p;
        p.thread = thread;
        p.skip = false;
        p.logo = false;
        p.path = dir.str();
        p.backWidth = 640;
        p.backHeight = 480;
        p.width = width;
        p.height = width * 3 / 4;
        return p;
    }
    thvtest::TempDir dir;
    bool started = false;
};

GlDevice& Gl()
{
    static GlDevice* device = new GlDevice();
    return *device;
}

void BM_PresentFrame(benchmark::State& state)
{
    GlDevice& gl = Gl();
    if (!gl.started) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(gl.D()->Present(nullptr, nullptr, nullptr, nullptr));
}
BENCHMARK(BM_PresentFrame)->Unit(benchmark::kMicrosecond)->Iterations(300);

void BM_MainThreadGrab(benchmark::State& state)
{
    GlDevice& gl = Gl();
    if (!gl.started) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    auto capture = std::make_unique<thv::CMovieCapture>(gl.Params(true, std::int32_t(state.range(0))));
    for (auto _ : state) {
        capture->ReadWindow(gl.D());
        capture->Grab(1);
    }
    capture.reset(); // after the timed loop: the worker writes what is still queued
}
BENCHMARK(BM_MainThreadGrab)->Arg(320)->Arg(640)->Unit(benchmark::kMicrosecond)->Iterations(300);

void BM_WorkerAviFrame(benchmark::State& state)
{
    GlDevice& gl = Gl();
    if (!gl.started) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    auto capture = std::make_unique<thv::CMovieCapture>(gl.Params(false, std::int32_t(state.range(0))));
    capture->ReadWindow(gl.D());
    for (auto _ : state)
        capture->Grab(1);
    capture.reset();
}
BENCHMARK(BM_WorkerAviFrame)->Arg(320)->Arg(640)->Unit(benchmark::kMicrosecond)->Iterations(300);

} // namespace

BENCHMARK_MAIN();
