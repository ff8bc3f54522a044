/*
 * Runs one scene at a time on a caller's surface and keeps hold of the device state it displaces.
 * D3DXCreateRenderToSurface builds the object and, through MakeDepth, its optional depth buffer.
 * BeginScene saves the current target, depth buffer and viewport; PutBack restores them, called by
 * EndScene or by a start that failed after the save. The inScene_ flag ties the calls together:
 * scenes do not nest, and a device loss or the destructor ends an open one first.
 */
#include "platform/d3dx/d3dx_render_surface.h"

namespace {

// Nulling the pointer makes a second call do nothing, so the clean-up paths may overlap.
template <class T>
void ReleaseAndClear(T*& p)
{
    if (p)
        p->Release();
    p = nullptr;
}

class RenderToSurface final : public ID3DXRenderToSurface {
public:
    RenderToSurface(IDirect3DDevice8* device, const D3DXRTS_DESC& desc) : device_(device), desc_(desc)
    {
        // The object holds its own device reference until the destructor, which still needs the
        // device to end an open scene.
        device_->AddRef();
    }
    ~RenderToSurface() override
    {
        if (inScene_)
            EndScene();
        ReleaseAndClear(depth_);
        device_->Release();
    }

    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        const ULONG n = --refs_;
        if (n == 0)
            delete this;
        return n;
    }

    HRESULT GetDevice(IDirect3DDevice8** device) override
    {
        if (!device)
            return D3DERR_INVALIDCALL;
        device_->AddRef();
        *device = device_;
        return D3D_OK;
    }
    HRESULT GetDesc(D3DXRTS_DESC* desc) override
    {
        if (!desc)
            return D3DERR_INVALIDCALL;
        *desc = desc_;
        return D3D_OK;
    }

    // Does nothing when no depth buffer was asked for or one already exists, so repeated
    // OnResetDevice calls neither leak nor replace it.
    HRESULT MakeDepth()
    {
        if (!desc_.DepthStencil || depth_)
            return D3D_OK;
        return device_->CreateDepthStencilSurface(desc_.Width, desc_.Height, desc_.DepthStencilFormat,
                                                  D3DMULTISAMPLE_NONE, &depth_);
    }

    HRESULT BeginScene(IDirect3DSurface8* surface, const D3DVIEWPORT8* viewport) override
    {
        if (!surface || inScene_)
            return D3DERR_INVALIDCALL;
        if (desc_.DepthStencil && !depth_)
            return D3DERR_INVALIDCALL; // lost and not reset yet
        HRESULT hr = device_->GetRenderTarget(&savedTarget_);
        if (FAILED(hr))
            return hr;
        // A device may have no depth buffer bound; null is then what PutBack sets again.
        if (FAILED(device_->GetDepthStencilSurface(&savedDepth_)))
            savedDepth_ = nullptr;
        savedViewportValid_ = SUCCEEDED(device_->GetViewport(&savedViewport_));
        // Setting the target resets the viewport to the whole surface, so the caller's viewport
        // must come after it.
        hr = device_->SetRenderTarget(surface, depth_);
        if (SUCCEEDED(hr) && viewport)
            hr = device_->SetViewport(viewport);
        if (SUCCEEDED(hr))
            hr = device_->BeginScene();
        if (FAILED(hr)) {
            PutBack();
            return hr;
        }
        inScene_ = true;
        return D3D_OK;
    }

    HRESULT EndScene() override
    {
        if (!inScene_)
            return D3DERR_INVALIDCALL;
        // Cleared before the calls that can fail, so a failed end is not tried again with saved
        // surfaces already released.
        inScene_ = false;
        const HRESULT hr = device_->EndScene();
        const HRESULT back = PutBack();
        return FAILED(hr) ? hr : back;
    }

    HRESULT OnLostDevice() override
    {
        // The saved surfaces are references too, and a device reset needs them released along with
        // the depth buffer.
        if (inScene_)
            EndScene();
        ReleaseAndClear(depth_);
        return D3D_OK;
    }
    HRESULT OnResetDevice() override { return MakeDepth(); }

private:
    HRESULT PutBack()
    {
        HRESULT hr = device_->SetRenderTarget(savedTarget_, savedDepth_);
        if (SUCCEEDED(hr) && savedViewportValid_)
            hr = device_->SetViewport(&savedViewport_);
        // Released even when restoring failed; the next BeginScene overwrites both pointers.
        ReleaseAndClear(savedTarget_);
        ReleaseAndClear(savedDepth_);
        return hr;
    }

    // Starts at 1 for the creator's reference. The count is not atomic.
    ULONG refs_ = 1;
    IDirect3DDevice8* device_;
    D3DXRTS_DESC desc_;
    IDirect3DSurface8* depth_ = nullptr;
    IDirect3DSurface8* savedTarget_ = nullptr;
    IDirect3DSurface8* savedDepth_ = nullptr;
    D3DVIEWPORT8 savedViewport_{};
    bool savedViewportValid_ = false;
    bool inScene_ = false;
};

} // namespace

HRESULT D3DXCreateRenderToSurface(IDirect3DDevice8* device, UINT width, UINT height, D3DFORMAT format,
                                  BOOL depthStencil, D3DFORMAT depthStencilFormat, ID3DXRenderToSurface** out)
{
    if (out)
        *out = nullptr;
    if (!device || !out || width == 0 || height == 0)
        return D3DERR_INVALIDCALL;
    auto* r = new RenderToSurface(device, {width, height, format, depthStencil, depthStencilFormat});
    if (const HRESULT hr = r->MakeDepth(); FAILED(hr)) {
        // Drops the only reference, which deletes the object and gives the device reference back.
        r->Release();
        return hr;
    }
    *out = r;
    return D3D_OK;
}
