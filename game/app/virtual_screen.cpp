#include "game/app/virtual_screen.h"

#include "framework/core/log.h"
#include "framework/core/text.h"
#include "framework/gfx/d3d8_device.h"
#include "game/app/game_application.h"
#include "game/ui/screen_effects.h"
#include "platform/test_facilities.h"

namespace thv {

namespace {

float g_factors[4] = {1.0f, 1.0f, 0.0f, 0.0f};

} // namespace

CVirtualScreenScope::CBackBufferScene::CBackBufferScene()
{
    bren::CD3D8& d3d = bren::CD3D8::GetInstance();
    if (d3d.device.empty())
        return;
    HRESULT hr = d3d.device->BeginScene();
    if (FAILED(hr))
        bren::GetLogStream() << "dxerr:" << bren::FormatString("%#010x", static_cast<unsigned>(hr)) << std::endl;
    else
        began_ = true;
}

CVirtualScreenScope::CBackBufferScene::~CBackBufferScene()
{
    if (began_ && !bren::CD3D8::GetInstance().device.empty())
        bren::CD3D8::GetInstance().device->EndScene();
}

void SetVirtualScreenFactors(float xScale, float yScale, float xOffset, float yOffset)
{
    g_factors[0] = xScale;
    g_factors[1] = yScale;
    g_factors[2] = xOffset;
    g_factors[3] = yOffset;
}

const float* GetVirtualScreenFactors() { return g_factors; }

CVirtualScreenScope::CVirtualScreenScope(CViewportRecord* viewport)
{
    // The screen-effect layer never holds a target yet, so the scene goes to the back buffer.
    renderScope_.reset(new CBackBufferScene());
    if (!renderScope_->Succeeded())
        return;
    if (viewport) {
        bren::CD3D8& d3d = bren::CD3D8::GetInstance();
        *viewport = {0, 0, d3d.GetBackBufferWidth(), d3d.GetBackBufferHeight(), 0.0f, 1.0f};
    }
    succeeded_ = true;
}

CVirtualScreenScope::~CVirtualScreenScope()
{
    renderScope_.reset();
}

HRESULT PresentWithScreenEffects()
{
    if (!GetScreenEffects().IsHeld())
        return PresentFrame();
    return PresentFrame();
}

HRESULT PresentScreenTarget()
{
    if (!GetScreenEffects().IsHeld())
        return PresentFrame();
    return PresentFrame();
}

HRESULT PresentFrame()
{
    bool capturing = IsMovieCapturing();
    if (capturing)
        DrawCaptureIndicator();
    bren::CD3D8& d3d = bren::CD3D8::GetInstance();
    if (!d3d.device.empty())
        platform::DumpFrameIfWanted(d3d.device.operator->());
    HRESULT hr = d3d.Present(nullptr, nullptr, nullptr, nullptr);
    if (SUCCEEDED(hr)) {
        if (capturing)
            CaptureFrame();
        platform::NoteFramePresented(GetMainWindow());
        platform::AdvanceInputScript();
    } else {
        bren::GetLogStream() << "dxerr:" << bren::FormatString("%#010x", static_cast<unsigned>(hr)) << std::endl;
    }
    return hr;
}

} // namespace thv
