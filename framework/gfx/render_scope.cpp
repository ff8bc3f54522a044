/*
 * Ties device scenes, render targets and viewports to object lifetime. Each constructor starts its
 * state and notes whether that worked, and the destructor undoes only what did, so a failed begin
 * is not followed by an end. Callers learn of a failure through Succeeded and must ask it before
 * drawing.
 */
#include "framework/gfx/render_scope.h"

#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/d3d_copy.h"

namespace bren {

CSceneScope::CSceneScope()
{
    const HRESULT hr = CD3D8::GetInstance().GetDevice()->BeginScene();
    if (FAILED(hr)) {
        ReportDxError(hr);
        return;
    }
    succeeded_ = true;
}

CSceneScope::~CSceneScope()
{
    if (succeeded_)
        CD3D8::GetInstance().GetDevice()->EndScene();
}

CRenderTargetScope::CRenderTargetScope(CRenderTargetTexture& target, const D3DVIEWPORT8* viewport)
    : target_(target)
{
    const HRESULT hr = target_.BeginScene(surface_, viewport);
    if (FAILED(hr)) {
        ReportDxError(hr);
        return;
    }
    succeeded_ = true;
}

CRenderTargetScope::~CRenderTargetScope()
{
    if (succeeded_)
        target_.EndScene();
    // The surface goes only after EndScene, since drawing into it lasts until then.
    surface_.release();
}

CViewportScope::CViewportScope(DWORD x, DWORD y, DWORD width, DWORD height, float minZ, float maxZ)
{
    CD3D8& d3d = CD3D8::GetInstance();
    if (width == 0)
        width = d3d.GetBackBufferWidth();
    if (height == 0)
        height = d3d.GetBackBufferHeight();
    // Saving must come before Set, or the destructor would put back the new viewport.
    Save();
    succeeded_ = Set({x, y, width, height, minZ, maxZ});
}

CViewportScope::CViewportScope(const D3DVIEWPORT8& viewport)
{
    Save();
    succeeded_ = Set(viewport);
}

CViewportScope::~CViewportScope()
{
    if (succeeded_)
        Set(saved_);
}

void CViewportScope::Save()
{
    CD3D8& d3d = CD3D8::GetInstance();
    // When the old viewport cannot be read, the whole back buffer with depth 0 to 1 stands in.
    if (FAILED(d3d.GetDevice()->GetViewport(&saved_)))
        saved_ = {0, 0, d3d.GetBackBufferWidth(), d3d.GetBackBufferHeight(), 0.0f, 1.0f};
}

bool CViewportScope::Set(const D3DVIEWPORT8& viewport)
{
    const HRESULT hr = CD3D8::GetInstance().GetDevice()->SetViewport(&viewport);
    if (FAILED(hr)) {
        ReportDxError(hr);
        return false;
    }
    return true;
}

} // namespace bren
