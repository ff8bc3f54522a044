/*
 * Copies Direct3D 8 resource contents between buffers, textures and system memory, and builds new
 * resources from existing ones. The clone functions read the source's description, create a
 * matching object through CD3D8, then call the copy functions to fill it. Texture copies move only
 * the top level and rebuild the smaller ones on the CPU. CD3D8 supplies the device, so it must be
 * initialized before meshes, texture copies or clones are made. Two small helpers stand apart: one
 * presets quad vertices, the other logs failed results.
 */
#include "framework/gfx/d3d_copy.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/core/log.h"
#include "framework/core/text.h"
#include "framework/gfx/d3d8_device.h"
#include "platform/d3dx/d3dx_tex.h"

namespace bren {

// The width of 10 includes the 0x prefix, so a failure code prints with eight digits, for example
// 0x8876086c for D3DERR_INVALIDCALL.
void ReportDxError(HRESULT hr) { WriteLog("dxerr:" + FormatString("%#010x", static_cast<unsigned>(hr))); }

// Returns an empty reference on failure, so callers must test the result. A success code that
// comes with a null mesh counts as failure too.
ref_object<ID3DXMesh> CreateMesh(DWORD faces, DWORD vertices, DWORD options, DWORD fvf)
{
    ref_object<ID3DXMesh> out;
    ID3DXMesh* mesh = nullptr;
    const HRESULT hr = D3DXCreateMeshFVF(faces, vertices, options, fvf, CD3D8::GetInstance().GetDevice(), &mesh);
    if (FAILED(hr) || !mesh) {
        WriteLog(FormatString("%#010x", static_cast<unsigned>(hr)), std::string());
        return out;
    }
    out.reset_interface(mesh);
    return out;
}

// Clears all vertices, then sets depth, rhw and opaque white. Positions stay zero for the caller
// to fill in. Texture coordinates are set only for 4 or 6 vertices; with another count they remain
// zero.
void InitQuadVertices(QuadVertex* v, int count)
{
    std::memset(v, 0, sizeof(QuadVertex) * std::size_t(count));
    for (int i = 0; i < count; ++i) {
        v[i].z = 1.0f;
        v[i].rhw = 1.0f;
        v[i].diffuse = 0xFFFFFFFFu;
    }
    // Four vertices go in strip order: (0,0), (1,0), (0,1), (1,1).
    if (count == 4) {
        v[1].u = 1.0f;
        v[2].v = 1.0f;
        v[3].u = 1.0f;
        v[3].v = 1.0f;
    } else if (count == 6) {
        // Six vertices form two separate triangles that share the diagonal from (1,0) to (0,1), so
        // those two corners appear twice.
        const float corners[6][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}};
        for (int i = 0; i < 6; ++i) {
            v[i].u = corners[i][0];
            v[i].v = corners[i][1];
        }
    }
}

// Reads the whole buffer or nothing: size must equal the buffer's byte size exactly. A write-only
// buffer is refused before the lock, because its contents may not be read back.
HRESULT ReadVertexBuffer(void* destination, UINT size, IDirect3DVertexBuffer8* buffer)
{
    if (!destination || !buffer)
        return D3DERR_INVALIDCALL;
    D3DVERTEXBUFFER_DESC desc;
    HRESULT hr = buffer->GetDesc(&desc);
    if (FAILED(hr))
        return hr;
    if ((desc.Usage & D3DUSAGE_WRITEONLY) || desc.Size != size)
        return D3DERR_INVALIDCALL;
    BYTE* data = nullptr;
    hr = buffer->Lock(0, 0, &data, D3DLOCK_READONLY);
    if (FAILED(hr))
        return hr;
    std::memcpy(destination, data, size);
    return buffer->Unlock();
}

// Overwrites the whole buffer, so a smaller or larger source size is rejected. Write-only buffers
// are accepted here, since nothing is read from them.
HRESULT WriteVertexBuffer(IDirect3DVertexBuffer8* buffer, const void* source, UINT size)
{
    if (!buffer || !source)
        return D3DERR_INVALIDCALL;
    D3DVERTEXBUFFER_DESC desc;
    HRESULT hr = buffer->GetDesc(&desc);
    if (FAILED(hr))
        return hr;
    if (desc.Size != size)
        return D3DERR_INVALIDCALL;
    BYTE* data = nullptr;
    hr = buffer->Lock(0, 0, &data, 0);
    if (FAILED(hr))
        return hr;
    std::memcpy(data, source, size);
    hr = buffer->Unlock();
    if (FAILED(hr))
        ReportDxError(hr);
    return hr;
}

namespace {

// Shared by vertex and index buffers, whose interfaces have the same GetDesc, Lock and Unlock
// shape. Only the byte sizes must match; vertex format and index format are not compared. The
// destination may be write-only, the source may not.
template <class Buffer, class Desc>
HRESULT CopyContents(Buffer* destination, Buffer* source)
{
    if (!destination || !source)
        return D3DERR_INVALIDCALL;
    Desc from, to;
    HRESULT hr = source->GetDesc(&from);
    if (FAILED(hr))
        return hr;
    hr = destination->GetDesc(&to);
    if (FAILED(hr))
        return hr;
    if ((from.Usage & D3DUSAGE_WRITEONLY) || from.Size != to.Size)
        return D3DERR_INVALIDCALL;
    BYTE* src = nullptr;
    hr = source->Lock(0, 0, &src, D3DLOCK_READONLY);
    if (FAILED(hr))
        return hr;
    BYTE* dst = nullptr;
    const HRESULT locked = destination->Lock(0, 0, &dst, 0);
    if (SUCCEEDED(locked)) {
        std::memcpy(dst, src, from.Size);
        const HRESULT unlocked = destination->Unlock();
        if (FAILED(unlocked))
            ReportDxError(unlocked);
    }
    // The source is locked by now whether or not the destination lock worked, so it is unlocked on
    // both paths.
    hr = source->Unlock();
    // A destination that could not be locked got nothing: the copy failed.
    return FAILED(locked) ? locked : hr;
}

} // namespace

HRESULT CopyVertexBufferContents(IDirect3DVertexBuffer8* destination, IDirect3DVertexBuffer8* source)
{
    return CopyContents<IDirect3DVertexBuffer8, D3DVERTEXBUFFER_DESC>(destination, source);
}

HRESULT CopyIndexBufferContents(IDirect3DIndexBuffer8* destination, IDirect3DIndexBuffer8* source)
{
    return CopyContents<IDirect3DIndexBuffer8, D3DINDEXBUFFER_DESC>(destination, source);
}

// Copies level 0 with CopyRects, which neither stretches nor converts formats; null rects with a
// count of 0 mean the whole surface. Neither texture may be null.
HRESULT CopyTextureContents(IDirect3DTexture8* destination, IDirect3DTexture8* source, const RECT* rects,
                            UINT count, const POINT* points)
{
    ref_object<IDirect3DSurface8> from, to;
    IDirect3DSurface8* s = nullptr;
    HRESULT hr = source->GetSurfaceLevel(0, &s);
    if (FAILED(hr))
        return hr;
    from.reset_interface(s);
    s = nullptr;
    hr = destination->GetSurfaceLevel(0, &s);
    if (FAILED(hr))
        return hr;
    to.reset_interface(s);
    hr = CD3D8::GetInstance().GetDevice()->CopyRects(from.get(), rects, count, to.get(), points);
    // The source's own smaller levels are not carried over: they are recomputed from the
    // destination's new level 0. If that fails, the call fails although level 0 has already been
    // copied.
    if (SUCCEEDED(hr) && destination->GetLevelCount() > 1) {
        hr = FilterTextureLevels(destination);
        if (FAILED(hr))
            ReportDxError(hr);
    }
    return hr;
}

// Fills each level from the one just above it, so the levels must be processed in ascending order.
// A failure midway leaves the levels already finished in place.
HRESULT FilterTextureLevels(IDirect3DTexture8* texture)
{
    const DWORD levels = texture->GetLevelCount();
    for (DWORD level = 1; level < levels; ++level) {
        D3DSURFACE_DESC from, to;
        HRESULT hr = texture->GetLevelDesc(level - 1, &from);
        if (FAILED(hr))
            return hr;
        hr = texture->GetLevelDesc(level, &to);
        if (FAILED(hr))
            return hr;
        const UINT bpp = D3DFormatBytes(from.Format);
        // Texels are decoded and encoded one at a time, so a format the texel helpers can't
        // convert ends the call before anything is locked.
        if (!platform::d3dx::IsConvertibleFormat(from.Format) || to.Format != from.Format)
            return D3DERR_INVALIDCALL;
        D3DLOCKED_RECT src, dst;
        hr = texture->LockRect(level - 1, &src, nullptr, D3DLOCK_READONLY);
        if (FAILED(hr))
            return hr;
        hr = texture->LockRect(level, &dst, nullptr, 0);
        if (FAILED(hr)) {
            // The upper level is already locked and must be released before leaving.
            texture->UnlockRect(level - 1);
            return hr;
        }
        for (UINT y = 0; y < to.Height; ++y)
            for (UINT x = 0; x < to.Width; ++x) {
                // Channel sums of the 2x2 block, alpha in the top byte as in the texel.
                std::uint32_t sum[4] = {};
                for (UINT dy = 0; dy < 2; ++dy)
                    for (UINT dx = 0; dx < 2; ++dx) {
                        // Target texel (3,1) averages source columns 6 and 7 in rows 2 and 3. The
                        // clamp matters once a side has shrunk to 1: going from 8x1 to 4x1, both
                        // rows resolve to row 0, which is then counted twice.
                        const UINT sx = std::min(from.Width - 1, x * 2 + dx), sy = std::min(from.Height - 1, y * 2 + dy);
                        const std::uint32_t c = platform::d3dx::DecodeTexel(
                            from.Format, static_cast<const BYTE*>(src.pBits) + sy * UINT(src.Pitch) + sx * bpp);
                        for (int k = 0; k < 4; ++k)
                            sum[k] += (c >> (8 * k)) & 0xFF;
                    }
                std::uint32_t average = 0;
                // Adding 2 before dividing rounds to nearest: 10, 20, 30 and 42 sum to 102 and
                // give 26. Four values of 255 give 1022 / 4 = 255, so a channel can't spill into
                // its neighbour.
                for (int k = 0; k < 4; ++k)
                    average |= ((sum[k] + 2) / 4) << (8 * k);
                platform::d3dx::EncodeTexel(to.Format, average, static_cast<BYTE*>(dst.pBits) + y * UINT(dst.Pitch) + x * bpp);
            }
        texture->UnlockRect(level);
        texture->UnlockRect(level - 1);
    }
    return D3D_OK;
}

// Returns a new buffer whose reference the caller must release, or null on failure. With copy set,
// a write-only source yields null because its contents can't be read. The source must not be null.
IDirect3DVertexBuffer8* CloneVertexBuffer(IDirect3DVertexBuffer8* source, bool copy, D3DPOOL pool, DWORD usage)
{
    D3DVERTEXBUFFER_DESC desc;
    const HRESULT hr = source->GetDesc(&desc);
    if (FAILED(hr)) {
        ReportDxError(hr);
        return nullptr;
    }
    // The sentinels are replaced by the source's real values first, as creation needs an actual
    // usage and pool.
    if (usage == kAsSource)
        usage = desc.Usage;
    if (pool == kPoolAsDevice)
        pool = desc.Pool;
    IDirect3DVertexBuffer8* made = CD3D8::GetInstance().CreateVertexBuffer(desc.Size, desc.FVF, pool, usage);
    if (!made)
        return nullptr;
    if (copy && FAILED(CopyVertexBufferContents(made, source))) {
        // A clone without its contents is of no use to the caller, so it is released rather than
        // returned half made.
        made->Release();
        return nullptr;
    }
    return made;
}

// Works like CloneVertexBuffer, but carries over the index format instead of the vertex format.
IDirect3DIndexBuffer8* CloneIndexBuffer(IDirect3DIndexBuffer8* source, bool copy, D3DPOOL pool, DWORD usage)
{
    D3DINDEXBUFFER_DESC desc;
    const HRESULT hr = source->GetDesc(&desc);
    if (FAILED(hr)) {
        ReportDxError(hr);
        return nullptr;
    }
    if (usage == kAsSource)
        usage = desc.Usage;
    if (pool == kPoolAsDevice)
        pool = desc.Pool;
    IDirect3DIndexBuffer8* made = CD3D8::GetInstance().CreateIndexBuffer(desc.Size, desc.Format, pool, usage);
    if (!made)
        return nullptr;
    if (copy && FAILED(CopyIndexBufferContents(made, source))) {
        made->Release();
        return nullptr;
    }
    return made;
}

// Unlike the buffer clones, accepts a null source and returns null for it. Size, format and usage
// come from level 0; the level count may differ from the source's, since a copy regenerates the
// lower levels.
IDirect3DTexture8* CloneTexture(IDirect3DTexture8* source, bool copy, D3DPOOL pool, DWORD levels)
{
    if (!source)
        return nullptr;
    D3DSURFACE_DESC desc;
    HRESULT hr = source->GetLevelDesc(0, &desc);
    if (FAILED(hr)) {
        ReportDxError(hr);
        return nullptr;
    }
    if (levels == kAsSource)
        levels = source->GetLevelCount();
    if (pool == kPoolAsDevice)
        pool = desc.Pool;
    IDirect3DTexture8* made =
        CD3D8::GetInstance().CreateTexture(desc.Width, desc.Height, desc.Format, pool, levels, desc.Usage);
    if (!made)
        return nullptr;
    if (copy) {
        hr = CopyTextureContents(made, source, nullptr, 0, nullptr);
        if (FAILED(hr)) {
            ReportDxError(hr);
            made->Release();
            return nullptr;
        }
    }
    return made;
}

} // namespace bren
