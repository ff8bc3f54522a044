// Device resources kept on the CPU side: buffers, surfaces and textures.
#include "platform/d3d8/d3d8_base.h"

#include <algorithm>
#include <cstring>

#include "platform/d3d8/d3d8_base_internal.h"

namespace platform::d3d {

// ---------------------------------------------------------------- objects

DeviceChild::DeviceChild(BaseDevice* d, D3DPOOL p, bool counted) : device(d), pool(p), countsAsDefault(counted)
{
    // A child may be made without a device. It is then not tracked, and its GetDevice fails.
    if (device)
        device->Attach(this);
}

DeviceChild::~DeviceChild()
{
    // The pointer must be null or still valid here, because the device is called through it.
    if (device)
        device->Detach(this);
}

BufferData::BufferData(BaseDevice* d, UINT size, DWORD u, D3DPOOL p, DWORD f, bool v)
    : DeviceChild(d, p, p == D3DPOOL_DEFAULT), bytes(size), usage(u), fvfOrFormat(f), vertex(v)
{
}

BufferData::~BufferData()
{
    // This body runs before the bytes are freed and before the base destructor detaches the child,
    // so the hook still sees a whole buffer.
    if (device)
        device->OnBufferDestroyed(this);
}

HRESULT BufferData::DoLock(UINT offset, UINT size, BYTE** data, DWORD flags)
{
    if (data)
        *data = nullptr;
    if (device && device->Script().Active()) {
        HRESULT hr = device->Script().Check(Name() + "::Lock");
        device->Script().Record(Name() + "::Lock(" + Dec(offset) + "," + Dec(size) + "," + Hex(flags) + ")");
        if (FAILED(hr))
            return hr;
    }
    // Only one lock may be open at a time, since there is one set of lock fields.
    if (!data || locked)
        return D3DERR_INVALIDCALL;
    // Zero for both means the whole buffer. Zero size with a nonzero offset is left alone and
    // locks an empty range.
    if (size == 0 && offset == 0)
        size = UINT(bytes.size());
    // Subtracting instead of adding avoids wrap-around. In a 100-byte buffer, offset 80 leaves 20
    // bytes, so a size of 30 is refused.
    if (offset > bytes.size() || size > bytes.size() - offset)
        return D3DERR_INVALIDCALL;
    // The flags and range are kept because DoUnlock needs them to decide on the upload and what it
    // covers.
    locked = true;
    lockFlags = flags;
    lockOffset = offset;
    lockSize = size;
    *data = bytes.data() + offset;
    return D3D_OK;
}

HRESULT BufferData::DoUnlock()
{
    if (device && device->Script().Active()) {
        // A scripted failure returns before the flag is cleared, so the buffer stays locked and
        // the buffer draws keep refusing it.
        HRESULT hr = device->Script().Check(Name() + "::Unlock");
        if (FAILED(hr))
            return hr;
    }
    if (!locked)
        return D3DERR_INVALIDCALL;
    locked = false;
    // A read-only lock promises no changes, so nothing is uploaded for it.
    if (device && !(lockFlags & D3DLOCK_READONLY))
        device->OnBufferUploaded(this, lockOffset, lockSize);
    return D3D_OK;
}

static HRESULT GiveDevice(BaseDevice* d, IDirect3DDevice8** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = d;
    // A resource without a device fails, with the output already set to null. Otherwise the caller
    // receives a reference to release.
    if (!d)
        return D3DERR_INVALIDCALL;
    d->AddRef();
    return D3D_OK;
}

HRESULT VertexBuffer::GetDevice(IDirect3DDevice8** out) { return GiveDevice(device, out); }
HRESULT IndexBuffer::GetDevice(IDirect3DDevice8** out) { return GiveDevice(device, out); }

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc)
{
    if (device) {
        HRESULT hr = device->Script().Check("VertexBuffer::GetDesc");
        if (FAILED(hr))
            return hr;
    }
    if (!desc)
        return D3DERR_INVALIDCALL;
    *desc = {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage, pool, UINT(bytes.size()), fvfOrFormat};
    return D3D_OK;
}

HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc)
{
    if (device) {
        HRESULT hr = device->Script().Check("IndexBuffer::GetDesc");
        if (FAILED(hr))
            return hr;
    }
    if (!desc)
        return D3DERR_INVALIDCALL;
    *desc = {fvfOrFormat, D3DRTYPE_INDEXBUFFER, usage, pool, UINT(bytes.size())};
    return D3D_OK;
}

static UINT RowBytes(D3DFORMAT f, UINT width)
{
    // Compressed formats are stored in 4x4 blocks, rounded up. A width of 10 takes 3 blocks, which
    // is 24 bytes for DXT1 and 48 for the others.
    if (IsCompressed(f))
        return ((width + 3) / 4) * (f == D3DFMT_DXT1 ? 8 : 16);
    return width * D3DFormatBytes(f);
}

// A compressed row is a row of blocks, so a height of 10 gives 3 rows.
static UINT RowCount(D3DFORMAT f, UINT height) { return IsCompressed(f) ? (height + 3) / 4 : height; }

Surface::Surface(BaseDevice* d, UINT w, UINT h, D3DFORMAT f, DWORD u, D3DPOOL p, D3DMULTISAMPLE_TYPE ms,
                 bool counted, bool lock)
    : DeviceChild(d, p, counted), width(w), height(h), format(f), usage(u), multiSample(ms), lockable(lock)
{
    // The device can pad the pitch beyond the pixel data, so rows must be stepped by pitch and
    // never by width times pixel size.
    pitch = RowBytes(f, w) + (d ? d->LockPitchPadding() : 0);
}

size_t SurfaceByteCount(const Surface& s) { return size_t(s.pitch) * RowCount(s.format, s.height); }

void EnsureCpuCopy(Surface& s)
{
    if (s.bytes.empty())
        s.bytes.assign(SurfaceByteCount(s), 0);
}

Surface::~Surface()
{
    if (device)
        device->OnSurfaceDestroyed(this);
}

ULONG Surface::AddRef()
{
    // A texture level shares its texture's reference count, so holding a level keeps the whole
    // texture alive.
    if (container)
        return container->AddRef();
    return Counted<IDirect3DSurface8>::AddRef();
}

ULONG Surface::Release()
{
    if (container)
        return container->Release();
    return Counted<IDirect3DSurface8>::Release();
}

HRESULT Surface::GetDevice(IDirect3DDevice8** out) { return GiveDevice(device, out); }

HRESULT Surface::GetDesc(D3DSURFACE_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    *desc = {format, D3DRTYPE_SURFACE, usage, pool, UINT(SurfaceByteCount(*this)), multiSample, width, height};
    return D3D_OK;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* out, const RECT* rect, DWORD flags)
{
    if (device) {
        HRESULT hr = device->Script().Check("Surface::LockRect");
        if (FAILED(hr))
            return hr;
    }
    // Depth surfaces cannot be locked at all. A render target can be locked if it was created
    // lockable or is a level of a texture.
    if (!out || locked || IsDepth() || (IsRenderTarget() && !lockable && !container))
        return D3DERR_INVALIDCALL;
    RECT r = rect ? *rect : RECT{0, 0, LONG(width), LONG(height)};
    if (r.left < 0 || r.top < 0 || r.right > LONG(width) || r.bottom > LONG(height) || r.left >= r.right ||
        r.top >= r.bottom)
        return D3DERR_INVALIDCALL;
    // The storage must exist before the read-back hook runs and before the pointer below is taken
    // from it.
    EnsureCpuCopy(*this);
    if (device && IsRenderTarget())
        device->OnSurfaceReadBack(this);
    locked = true;
    lockFlags = flags;
    lockRect = r;
    UINT bpp = D3DFormatBytes(format);
    out->Pitch = INT(pitch);
    // For compressed formats the offset counts blocks, with left and top on multiples of four.
    // Left 8 and top 8 in DXT1 give two block rows of pitch plus 16 bytes.
    out->pBits = bytes.data() + size_t(RowCount(format, UINT(r.top))) * pitch +
                 (IsCompressed(format) ? RowBytes(format, UINT(r.left)) : UINT(r.left) * bpp);
    return D3D_OK;
}

HRESULT Surface::UnlockRect()
{
    if (!locked)
        return D3DERR_INVALIDCALL;
    locked = false;
    if (device && !(lockFlags & D3DLOCK_READONLY))
        device->OnSurfaceUploaded(this);
    return D3D_OK;
}

Texture::Texture(BaseDevice* d, UINT w, UINT h, UINT count, DWORD u, D3DFORMAT f, D3DPOOL p)
    : DeviceChild(d, p, p == D3DPOOL_DEFAULT), format(f), usage(u)
{
    // Counts the levels of a full chain down to 1x1, following the larger side: 256x64 gives 9.
    UINT full = 1;
    for (UINT x = std::max(w, h); x > 1; x >>= 1)
        ++full;
    if (count == 0 || count > full)
        count = full;
    for (UINT i = 0; i < count; ++i) {
        // Each side stops at 1, so level 7 of a 256x64 texture is 2x1. The level passes false for
        // counted, as the texture itself already counts as the default-pool resource.
        auto* s = new Surface(d, std::max(1u, w >> i), std::max(1u, h >> i), f, u, p, D3DMULTISAMPLE_NONE, false, true);
        s->container = this;
        s->level = i;
        levels.push_back(s);
    }
}

Texture::~Texture()
{
    // The hook runs first, while the levels still exist.
    if (device)
        device->OnTextureDestroyed(this);
    for (Surface* s : levels) {
        // The level is cut loose, then its own count is released directly. The overridden Release
        // would forward to the texture, which is already being destroyed.
        s->container = nullptr;
        s->Counted<IDirect3DSurface8>::Release();
    }
}

HRESULT Texture::GetDevice(IDirect3DDevice8** out) { return GiveDevice(device, out); }

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc)
{
    if (device) {
        HRESULT hr = device->Script().Check("Texture::GetLevelDesc");
        if (FAILED(hr))
            return hr;
    }
    if (level >= levels.size())
        return D3DERR_INVALIDCALL;
    return levels[level]->GetDesc(desc);
}

HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface8** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (device) {
        HRESULT hr = device->Script().Check("Texture::GetSurfaceLevel");
        if (FAILED(hr))
            return hr;
    }
    if (level >= levels.size())
        return D3DERR_INVALIDCALL;
    *out = levels[level];
    // The reference goes on the texture, and releasing the returned surface gives it back through
    // the forwarding in Surface::Release.
    AddRef();
    return D3D_OK;
}

HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* out, const RECT* rect, DWORD flags)
{
    // A bad level is refused before recording, so it leaves no transcript entry.
    if (level >= levels.size())
        return D3DERR_INVALIDCALL;
    if (device && device->Script().Active())
        device->Script().Record("Texture::LockRect(" + Dec(level) + "," + Hex(flags) + ")");
    return levels[level]->LockRect(out, rect, flags);
}

HRESULT Texture::UnlockRect(UINT level)
{
    if (level >= levels.size())
        return D3DERR_INVALIDCALL;
    return levels[level]->UnlockRect();
}

} // namespace platform::d3d
