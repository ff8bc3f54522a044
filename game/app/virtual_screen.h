#pragma once
// The scope a scene draws in for the 640 x 480 virtual screen, and the frame-end routines.
#include <cstdint>

#include "framework/core/ref_object.h"
#include "framework/gfx/render_scope.h"
#include "framework/gfx/sprite.h"
#include "platform/win32/win_types.h"

namespace thv {

struct CViewportRecord {
    std::uint32_t x, y, width, height;
    float minZ, maxZ;
};

// Draws into the screen-effect scene target when there is one, else begins the scene on the back
// buffer; either way with the back buffer's viewport and the virtual screen scaled to it. Reports
// the viewport drawn into.
class CVirtualScreenScope : public bren::CRenderScope {
public:
    explicit CVirtualScreenScope(CViewportRecord* viewport);
    ~CVirtualScreenScope() override;
    CVirtualScreenScope(const CVirtualScreenScope&) = delete;
    CVirtualScreenScope& operator=(const CVirtualScreenScope&) = delete;
    bool Succeeded() override { return succeeded_; }

private:
    bool succeeded_ = false;
    bren::ref_object<bren::CRenderScope> renderScope_;
    bren::ref_object<bren::CRenderScope> viewportScope_;
    bren::ref_object<bren::CScreenScaleScope> scaleScope_;
};

// The four virtual-screen factors (x scale, y scale, x offset, y offset) start-up sets.
void SetVirtualScreenFactors(float xScale, float yScale, float xOffset, float yOffset);

// The end of a frame: without a scene target only the present; with one the scene target is
// copied onto the back buffer, the Bloom glow added (with bloom), and the frame presented. The
// present's result, or the failure of the base state blocks (then nothing is presented).
HRESULT ComposeFrame(bool withBloom);
// Presents the back buffer, with the movie capture around it.
HRESULT PresentFrame();

} // namespace thv
