/*
 * Builds textures that can be drawn into and the render-to-surface helpers that begin and end such
 * drawing. CRenderTargetTexture::Create picks formats through FindUsableFormat, makes the texture,
 * then takes a helper of the same size and formats from a process-wide cache. BeginScene hands the
 * texture's top surface to that helper, and EndScene closes it. Creation leaves either both the
 * texture and the helper, or an object for which IsValid is false.
 */
#include "framework/gfx/render_target.h"

#include <exception>
#include <map>
#include <string>
#include <tuple>

#include "framework/core/log.h"
#include "framework/core/text.h"
#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/d3d_names.h"
#include "platform/win32/files.h"

namespace bren {

namespace {

using Key = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t>;

// Built on first use, so it needs no set order among static objects.
std::map<Key, ref_object<CRenderToSurfaceEntry>>& Cache()
{
    static std::map<Key, ref_object<CRenderToSurfaceEntry>> cache;
    return cache;
}

} // namespace

CRenderToSurface::CRenderToSurface(UINT width, UINT height, D3DFORMAT colour, D3DFORMAT depth)
{
    ID3DXRenderToSurface* object = nullptr;
    const HRESULT hr = D3DXCreateRenderToSurface(CD3D8::GetInstance().GetDevice(), width, height, colour,
                                                 depth != 0, depth, &object);
    // object_ stays empty on failure, which the scene and reset methods below test before each
    // call.
    if (FAILED(hr) || !object) {
        WriteLog(FormatString("Failed CreateRenderToSurface %lux%lu %s %s", static_cast<unsigned long>(width),
                              static_cast<unsigned long>(height), FormatName(colour), FormatName(depth)));
        return;
    }
    object_.reset_interface(object);
}

HRESULT CRenderToSurface::BeginScene(IDirect3DSurface8* surface, const D3DVIEWPORT8* viewport)
{
    return object_.empty() ? D3DERR_INVALIDCALL : object_->BeginScene(surface, viewport);
}

HRESULT CRenderToSurface::EndScene() { return object_.empty() ? D3DERR_INVALIDCALL : object_->EndScene(); }

// With no helper there is nothing to lose or reset, so an empty object reports success, unlike
// BeginScene and EndScene.
HRESULT CRenderToSurface::OnLostDevice() { return object_.empty() ? D3D_OK : object_->OnLostDevice(); }

HRESULT CRenderToSurface::OnResetDevice() { return object_.empty() ? D3D_OK : object_->OnResetDevice(); }

ref_object<CRenderToSurface> GetRenderToSurface(UINT width, UINT height, D3DFORMAT colour, D3DFORMAT depth)
{
    // A texture of the same size but another depth format needs its own helper.
    const Key key{width, height, std::uint32_t(colour), std::uint32_t(depth)};
    auto& cache = Cache();
    if (const auto it = cache.find(key); it != cache.end())
        return it->second->Get();
    ref_object<CRenderToSurface> object(new CRenderToSurface(width, height, colour, depth));
    // A failure may be passing (a lost device): keep it out of the cache so the next request
    // tries again.
    if (object->Get())
        cache.emplace(key, ref_object<CRenderToSurfaceEntry>(new CRenderToSurfaceEntry(object)));
    return object;
}

void ClearRenderToSurfaceCache() { Cache().clear(); }

std::size_t RenderToSurfaceCacheSize() { return Cache().size(); }

CRenderTargetTexture::CRenderTargetTexture(UINT width, UINT height, D3DFORMAT colour, D3DFORMAT depth)
{
    Create(width, height, colour, depth);
}

void CRenderTargetTexture::Create(UINT width, UINT height, D3DFORMAT colour, D3DFORMAT depth)
{
    try {
        const D3DFORMAT requestedDepth = depth;
        // The formats found here, not the requested ones, later form the cache key, so requests of
        // one size that end in the same formats share a helper.
        colour = FindUsableFormat(colour, D3DRTYPE_TEXTURE, D3DUSAGE_RENDERTARGET);
        if (depth != 0) {
            depth = FindUsableFormat(depth, D3DRTYPE_SURFACE, D3DUSAGE_DEPTHSTENCIL);
            if (depth == D3DFMT_UNKNOWN) {
                WriteLog(std::string("Unsupported:") + FormatName(requestedDepth));
                // Releasing both drops what an earlier Create may have left.
                renderToSurface_.release();
                texture_.release();
                return;
            }
        }
        texture_ = CreateTextureResource(width, height, colour, D3DPOOL_DEFAULT, 1, D3DUSAGE_RENDERTARGET);
        if (texture_.empty())
            return;
        renderToSurface_ = bren::GetRenderToSurface(width, height, colour, depth);
        // A helper whose creation failed is still a non-null object, so its inner pointer is
        // tested too.
        if (renderToSurface_.empty() || !renderToSurface_->Get()) {
            renderToSurface_.release();
            texture_.release();
        }
    } catch (...) {
        // Exceptions from the creation calls end here and leave an empty object instead of
        // escaping the constructor.
        LogCaughtException();
        renderToSurface_.release();
        texture_.release();
    }
}

HRESULT CRenderTargetTexture::BeginScene(ref_object<IDirect3DSurface8>& surface, const D3DVIEWPORT8* viewport)
{
    const HRESULT hr = texture_->GetSurfaceLevel(0, surface);
    if (FAILED(hr))
        return hr;
    return renderToSurface_->BeginScene(surface.get(), viewport);
}

HRESULT CRenderTargetTexture::EndScene() { return renderToSurface_->EndScene(); }

} // namespace bren
