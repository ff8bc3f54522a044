#pragma once
// Render scopes: each begins some rendering when built and ends it when destroyed; a scene draws
// only when its scope succeeded.
#include "framework/core/ref_object.h"
#include "framework/gfx/render_target.h"
#include "platform/d3d8/d3d8.h"

namespace bren {

class CRenderScope {
public:
    virtual ~CRenderScope() = default;
    virtual bool Succeeded() = 0;
};

// BeginScene; EndScene at the end when it began. A failed begin is logged "dxerr:".
class CSceneScope : public CRenderScope {
public:
    CSceneScope();
    ~CSceneScope() override;
    bool Succeeded() override { return succeeded_; }

private:
    bool succeeded_ = false;
};

// Rendering into a render-target texture with a viewport ("dxerr:" when it cannot begin).
class CRenderTargetScope : public CRenderScope {
public:
    CRenderTargetScope(CRenderTargetTexture& target, const D3DVIEWPORT8* viewport);
    ~CRenderTargetScope() override;
    CRenderTargetScope(const CRenderTargetScope&) = delete;
    CRenderTargetScope& operator=(const CRenderTargetScope&) = delete;
    bool Succeeded() override { return succeeded_; }

private:
    CRenderTargetTexture& target_;
    ref_object<IDirect3DSurface8> surface_;
    bool succeeded_ = false;
};

// A viewport for the scope's life; the previous one comes back at its end. A width or height of
// 0 takes the back buffer's.
class CViewportScope : public CRenderScope {
public:
    CViewportScope(DWORD x, DWORD y, DWORD width, DWORD height, float minZ, float maxZ);
    explicit CViewportScope(const D3DVIEWPORT8& viewport);
    ~CViewportScope() override;
    CViewportScope(const CViewportScope&) = delete;
    CViewportScope& operator=(const CViewportScope&) = delete;
    bool Succeeded() override { return succeeded_; }

private:
    void Save();
    bool Set(const D3DVIEWPORT8& viewport);

    D3DVIEWPORT8 saved_{};
    bool succeeded_ = false;
};

} // namespace bren
