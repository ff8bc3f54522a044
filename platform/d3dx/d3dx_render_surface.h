#pragma once
// The D3DX render-to-surface helper over the device interface: BeginScene points the device at
// a render-target surface (with a depth buffer of its own when asked for) and a viewport, and
// EndScene puts the previous target, depth buffer and viewport back.
#include "platform/d3d8/d3d8.h"

struct D3DXRTS_DESC {
    UINT Width;
    UINT Height;
    D3DFORMAT Format;
    BOOL DepthStencil;
    D3DFORMAT DepthStencilFormat;
};

class ID3DXRenderToSurface : public IUnknownD3D {
public:
    virtual HRESULT GetDevice(IDirect3DDevice8** device) = 0;
    virtual HRESULT GetDesc(D3DXRTS_DESC* desc) = 0;
    // A null viewport covers the whole surface.
    virtual HRESULT BeginScene(IDirect3DSurface8* surface, const D3DVIEWPORT8* viewport) = 0;
    virtual HRESULT EndScene() = 0;
    // Before a device reset the depth buffer is dropped; after it, made again.
    virtual HRESULT OnLostDevice() = 0;
    virtual HRESULT OnResetDevice() = 0;
};

HRESULT D3DXCreateRenderToSurface(IDirect3DDevice8* device, UINT width, UINT height, D3DFORMAT format,
                                  BOOL depthStencil, D3DFORMAT depthStencilFormat, ID3DXRenderToSurface** out);
