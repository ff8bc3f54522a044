#pragma once
// Bloom: the parts of the scene brighter than a fixed threshold are shrunk into a 128 x 128
// target, blurred with four passes of a four-tap kernel and added over the copied scene.
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/gfx/d3d_copy.h"
#include "platform/d3d8/d3d8.h"

namespace bren {
class CRenderTargetTexture;
class CScreenQuad;
} // namespace bren

namespace thv {

class CBloomFilter {
public:
    // Targets and kernel only when enable and the Bloom setting are on.
    explicit CBloomFilter(bool enable);
    ~CBloomFilter();
    CBloomFilter(const CBloomFilter&) = delete;
    CBloomFilter& operator=(const CBloomFilter&) = delete;

    bool HasTargets() const { return !targetA_.empty(); }
    // Fills target A with the blurred bright parts of the source's rectangle.
    HRESULT Filter(IDirect3DTexture8* source, float uMin, float vMin, float uMax, float vMax);
    // Adds target A to the current render target through the quad.
    HRESULT Composite(bren::CScreenQuad& quad);
    // Target A's texture, where the bright pass and the blur leave the glow; none without targets.
    IDirect3DTexture8* GlowTexture() const;
    // Four taps of a full-target quad (six vertices each), shifted by half a texel diagonally.
    const std::vector<bren::QuadVertex>& Kernel() const { return kernel_; }

private:
    void BuildKernel(float width, float height);

    bren::ref_object<bren::CRenderTargetTexture> targetA_, targetB_;
    std::vector<bren::QuadVertex> kernel_;
    bool glows_ = true; // the last bright pass left something to blur
};

void CreateBloomFilter(bool enable);
// Throws CNullPointerException once released.
CBloomFilter& GetBloomFilter();
void ReleaseBloomFilter();

} // namespace thv
