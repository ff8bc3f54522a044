#pragma once
// Textures drawn into by screen effects. The render-to-surface helpers are shared: one per
// (width, height, colour format, depth format), cached process-wide and listed in the resource
// registry so that they follow device resets.
#include <cstdint>

#include "framework/core/ref_object.h"
#include "framework/gfx/d3d_resource.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3dx/d3dx_render_surface.h"

namespace bren {

class CRenderToSurface {
public:
    // D3DXCreateRenderToSurface; a failure is logged and leaves the object empty.
    CRenderToSurface(UINT width, UINT height, D3DFORMAT colour, D3DFORMAT depth);
    // D3DERR_INVALIDCALL when the object holds no helper.
    HRESULT BeginScene(IDirect3DSurface8* surface, const D3DVIEWPORT8* viewport);
    HRESULT EndScene();
    HRESULT OnLostDevice();
    HRESULT OnResetDevice();
    ID3DXRenderToSurface* Get() const { return object_.get(); }

private:
    ref_object<ID3DXRenderToSurface> object_;
};

class CRenderToSurfaceEntry final : public CD3DResource {
public:
    explicit CRenderToSurfaceEntry(const ref_object<CRenderToSurface>& object)
        : CD3DResource(kRestorableResourceKey), object_(object)
    {
    }
    void OnInvalidate() override { object_->OnLostDevice(); }
    void OnRestore() override { object_->OnResetDevice(); }
    const ref_object<CRenderToSurface>& Get() const { return object_; }

private:
    ref_object<CRenderToSurface> object_;
};

// The shared helper of that key, made on a miss. A helper whose creation failed is handed out
// but not kept, so a later request tries again.
ref_object<CRenderToSurface> GetRenderToSurface(UINT width, UINT height, D3DFORMAT colour, D3DFORMAT depth);
// Empties the cache (CD3D8::Terminate); helpers still held by textures live on until released.
void ClearRenderToSurfaceCache();
std::size_t RenderToSurfaceCacheSize();

class CRenderTargetTexture {
public:
    // Depth format 0: no depth buffer.
    CRenderTargetTexture(UINT width, UINT height, D3DFORMAT colour, D3DFORMAT depth);
    void Create(UINT width, UINT height, D3DFORMAT colour, D3DFORMAT depth);
    // Puts surface level 0 into `surface` and begins drawing into it; the caller keeps the
    // surface until EndScene. Both throw CNullPointerException on an empty object.
    HRESULT BeginScene(ref_object<IDirect3DSurface8>& surface, const D3DVIEWPORT8* viewport);
    HRESULT EndScene();

    const ref_object<CTexture>& GetTexture() const { return texture_; }
    const ref_object<CRenderToSurface>& GetRenderToSurface() const { return renderToSurface_; }
    bool IsValid() const { return !texture_.empty() && !renderToSurface_.empty(); }

private:
    ref_object<CRenderToSurface> renderToSurface_;
    ref_object<CTexture> texture_;
};

} // namespace bren
