/*
 * Sets up drawing for a frame laid out in 640 x 480 units, then finishes that frame. A
 * CVirtualScreenScope chooses the screen-effect target or the back buffer and scales drawing to
 * the back buffer's size. It must be gone before ComposeFrame, which opens a scene of its own to
 * copy the target across and then hands over to PresentFrame. Both ask GetScreenEffects whether
 * there is a target, so the answer must not change between them.
 */
#include "game/app/virtual_screen.h"

#include "framework/core/log.h"
#include "framework/core/text.h"
#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/d3d_copy.h"
#include "framework/gfx/render_target.h"
#include "framework/gfx/screen_quad.h"
#include "framework/gfx/state_block.h"
#include "game/app/game_application.h"
#include "game/ui/capture/movie_capture.h"
#include "game/ui/effects/bloom_filter.h"
#include "game/ui/effects/screen_effects.h"
#include "platform/testing/test_facilities.h"

namespace thv {

void SetVirtualScreenFactors(float xScale, float yScale, float xOffset, float yOffset)
{
    bren::GetScreenScale() = {xScale, yScale, xOffset, yOffset};
}

CVirtualScreenScope::CVirtualScreenScope(CViewportRecord* viewport)
{
    bren::CD3D8& d3d = bren::CD3D8::GetInstance();
    const UINT width = d3d.GetBackBufferWidth(), height = d3d.GetBackBufferHeight();
    const D3DVIEWPORT8 whole{0, 0, width, height, 0.0f, 1.0f};
    CScreenEffects& effects = GetScreenEffects();
    if (effects.HasTarget()) {
        // This scope takes the viewport together with the target, so viewportScope_ stays empty on
        // this path.
        renderScope_ = bren::ref_object<bren::CRenderScope>(new bren::CRenderTargetScope(effects.GetTarget(), &whole));
        // An early return leaves succeeded_ false and the scale untouched; the destructor still
        // undoes whatever was taken.
        if (!renderScope_->Succeeded())
            return;
    } else {
        renderScope_ = bren::ref_object<bren::CRenderScope>(new bren::CSceneScope());
        if (!renderScope_->Succeeded())
            return;
        viewportScope_ = bren::ref_object<bren::CRenderScope>(new bren::CViewportScope(whole));
        if (!viewportScope_->Succeeded())
            return;
    }
    // A 1280 x 720 back buffer gives factors 2.0 and 1.5, so the virtual point (320, 240) lands on
    // (640, 360).
    scaleScope_ = bren::ref_object<bren::CScreenScaleScope>(
        new bren::CScreenScaleScope(float(width) / 640.0f, float(height) / 480.0f, 0.0f, 0.0f));
    // Filled in only after every scope has succeeded; on failure the caller's record keeps its old
    // contents.
    if (viewport)
        *viewport = {whole.X, whole.Y, whole.Width, whole.Height, whole.MinZ, whole.MaxZ};
    succeeded_ = true;
}

CVirtualScreenScope::~CVirtualScreenScope()
{
    // Released in the reverse of the order taken, so the target or scene goes last.
    scaleScope_.release();
    viewportScope_.release();
    renderScope_.release();
}

namespace {

// Logs a failed step and hands its result on.
HRESULT Logged(HRESULT hr)
{
    if (FAILED(hr))
        bren::ReportDxError(hr);
    return hr;
}

} // namespace

HRESULT ComposeFrame(bool withBloom)
{
    CScreenEffects& effects = GetScreenEffects();
    if (!effects.HasTarget())
        return PresentFrame();
    // The unary plus turns each lambda into a plain function pointer, which gives the list a
    // single element type.
    for (HRESULT (*apply)() : {+[] { return bren::CVertexStateBlock().Apply(); },
                               +[] { return bren::CPixelStateBlock().Apply(); },
                               +[] { return bren::CRenderStateBlock().Apply(); }})
        if (HRESULT hr = apply(); FAILED(hr))
            return Logged(hr);
    const float u = GetSceneUExtent(), v = GetSceneVExtent();
    // Starts as a failure so that the composite is skipped when the filter has not run.
    HRESULT bloom = D3DERR_NOTFOUND;
    // Runs before the back-buffer scene opens. A failure here costs only the glow; the frame is
    // still copied and presented.
    if (withBloom && GetBloomFilter().HasTargets())
        bloom = Logged(GetBloomFilter().Filter(effects.GetTexture(), 0.0f, 0.0f, u, v));
    {
        // The inner block ends this scene before PresentFrame is called.
        bren::CSceneScope scene;
        if (scene.Succeeded()) {
            bren::CD3D8& d3d = bren::CD3D8::GetInstance();
            bren::CScreenQuad quad;
            quad.SetRect(0.0f, 0.0f, float(d3d.GetBackBufferWidth()), float(d3d.GetBackBufferHeight()));
            quad.SetColor(0xFFFFFFFFu);
            quad.SetTexCoords(0.0f, 0.0f, u, v);
            Logged(effects.DrawToScreen(quad));
            if (withBloom && SUCCEEDED(bloom)) {
                // The 128 x 128 glow stretched over the whole screen.
                quad.SetTexCoords(0.0f, 0.0f, 1.0f, 1.0f);
                Logged(GetBloomFilter().Composite(quad));
            }
        }
    }
    return PresentFrame();
}

HRESULT PresentFrame()
{
    // Asked once, so that logo, read-back and step agree for the whole frame.
    const bool capturing = IsMovieCapturing();
    if (capturing)
        DrawCaptureLogo();
    bren::CD3D8& d3d = bren::CD3D8::GetInstance();
    if (!d3d.device.empty())
        platform::DumpFrameIfWanted(d3d.device.operator->());
    // The frame is read back before the present, which may discard the back buffer.
    if (capturing)
        ReadCaptureWindow();
    HRESULT hr = d3d.Present(nullptr, nullptr, nullptr, nullptr);
    if (SUCCEEDED(hr)) {
        // A failed present advances neither the capture nor the input script.
        if (capturing)
            StepMovieCapture();
        platform::NoteFramePresented(GetMainWindow());
        platform::AdvanceInputScript();
    } else {
        bren::ReportDxError(hr);
    }
    return hr;
}

} // namespace thv
