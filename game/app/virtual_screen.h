#pragma once
// The scope a scene draws in for the 640 x 480 virtual screen, and the frame-end routines.
#include <cstdint>

#include "framework/core/ref_object.h"
#include <memory>
#include "platform/win_types.h"

namespace thv {

struct CViewportRecord {
    std::uint32_t x, y, width, height;
    float minZ, maxZ;
};

// Begins the scene on the back buffer (the screen-effect target once that layer holds one) and
// reports the viewport drawn into.
class CVirtualScreenScope {
public:
    explicit CVirtualScreenScope(CViewportRecord* viewport);
    ~CVirtualScreenScope();
    CVirtualScreenScope(const CVirtualScreenScope&) = delete;
    CVirtualScreenScope& operator=(const CVirtualScreenScope&) = delete;
    bool Succeeded() const { return succeeded_; }

    // BeginScene on the device for its life ("dxerr:" when it fails).
    class CBackBufferScene {
    public:
        CBackBufferScene();
        ~CBackBufferScene();
        bool Succeeded() const { return began_; }

    private:
        bool began_ = false;
    };

private:
    bool succeeded_ = false;
    std::unique_ptr<CBackBufferScene> renderScope_;
};

// The four virtual-screen factors (x scale, y scale, x offset, y offset) start-up sets.
void SetVirtualScreenFactors(float xScale, float yScale, float xOffset, float yOffset);
const float* GetVirtualScreenFactors();

HRESULT PresentWithScreenEffects();
HRESULT PresentScreenTarget();
// Presents the back buffer, with the movie capture around it.
HRESULT PresentFrame();

} // namespace thv
