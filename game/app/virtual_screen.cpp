#include "game/app/virtual_screen.h"

#include "framework/core/log.h"
#include "framework/core/text.h"
#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/d3d_copy.h"
#include "game/app/game_application.h"
#include "game/ui/screen_effects.h"
#include "platform/testing/test_facilities.h"

namespace thv {

void SetVirtualScreenFactors(float xScale, float yScale, float xOffset, float yOffset)
{
    bren::GetScreenScale() = {xScale, yScale, xOffset, yOffset};
}

CVirtualScreenScope::CVirtualScreenScope(CViewportRecord* viewport)
{
    // Stand-in: the screen-effect layer's target replaces this branch.
    // The screen-effect layer never holds a target yet, so the scene goes to the back buffer.
    renderScope_ = bren::ref_object<bren::CRenderScope>(new bren::CSceneScope());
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
    scaleScope_.release();
    renderScope_.release();
}

// Stand-in: the screen-effect layer's frame composition replaces this.
// The screen-effect layer holds no target yet: without one both frame ends present directly.
HRESULT PresentWithScreenEffects() { return PresentFrame(); }

HRESULT PresentScreenTarget() { return PresentFrame(); }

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
        bren::ReportDxError(hr);
    }
    return hr;
}

} // namespace thv
