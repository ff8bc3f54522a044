/*
 * Wraps Direct3D 8 buffers and textures and carries default-pool ones across a device reset, which
 * requires them to be released first. Resources enter a shared, locked registry on construction
 * and leave it on destruction. InvalidateAllResources must run before the reset and
 * RestoreAllResources after it: the restorable wrappers first save a description and drop the
 * interface, then create a new one from it. Contents are not saved, so their users must fill them
 * again. The creation, wrapping and cloning functions choose between plain and restorable
 * wrappers, and an empty result means failure.
 */
#include "framework/gfx/d3d_resource.h"

#include <map>
#include <set>
#include <vector>

#include "framework/core/lock.h"
#include "framework/core/log.h"
#include "framework/core/text.h"
#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/d3d_copy.h"
#include "framework/gfx/d3d_names.h"

namespace bren {

namespace {

// The map orders events by ascending key; within one key the order follows object addresses and
// should not be relied on.
struct Registry {
    CCriticalSection lock;
    std::map<std::uint32_t, std::set<CD3DResource*>> entries;
};

// Never destroyed: objects may leave it during process exit.
Registry& GetRegistry()
{
    static Registry* registry = new Registry;
    return *registry;
}

// Builds the registry while this file's statics are initialised. A resource constructed even
// earlier still works, because GetRegistry builds it on first use.
const bool g_registryBuilt = (GetRegistry(), true);

// Leaves the section on every way out, including an exception from a container that cannot grow.
// Do not copy a guard: each copy would leave the section once more.
struct ScopedEnter {
    explicit ScopedEnter(CCriticalSection& s) : section(s) { section.Enter(); }
    ~ScopedEnter() { section.Leave(); }
    CCriticalSection& section;
};

// The lock is held only while the pointers are copied. Events then run without it, so a handler
// may create or destroy resources, which take the lock themselves.
std::vector<CD3DResource*> Snapshot()
{
    Registry& r = GetRegistry();
    ScopedEnter guard(r.lock);
    std::vector<CD3DResource*> all;
    for (auto& [key, set] : r.entries)
        all.insert(all.end(), set.begin(), set.end());
    return all;
}

bool StillListed(CD3DResource* object)
{
    Registry& r = GetRegistry();
    ScopedEnter guard(r.lock);
    auto it = r.entries.find(object->GetKey());
    return it != r.entries.end() && it->second.count(object) != 0;
}

// Works on the list as it was at the start: an object registered by a handler does not receive the
// event that is under way.
template <class Event>
void Pass(Event event)
{
    // Objects may come and go while the events run: each is checked before it is called.
    for (CD3DResource* object : Snapshot())
        if (StillListed(object))
            event(object);
}

} // namespace

CD3DResource::CD3DResource(std::uint32_t key) : key_(key)
{
    (void)g_registryBuilt;
    Registry& r = GetRegistry();
    ScopedEnter guard(r.lock);
    // Registration happens in the base constructor, so a derived class needs no code for it.
    r.entries[key_].insert(this);
}

CD3DResource::~CD3DResource()
{
    Registry& r = GetRegistry();
    ScopedEnter guard(r.lock);
    // After DestroyAllResources the key may be gone. Indexing then makes an empty set and the
    // erase does nothing, so late destruction still works.
    r.entries[key_].erase(this);
}

// Call before the device reset. It changes nothing for a restorable wrapper that is already empty,
// so a repeated call keeps the saved description.
void InvalidateAllResources()
{
    Pass([](CD3DResource* o) { o->OnInvalidate(); });
}

// Call once the device is usable again, since the handlers create new Direct3D objects.
void RestoreAllResources()
{
    Pass([](CD3DResource* o) { o->OnRestore(); });
}

void DestroyAllResources()
{
    Pass([](CD3DResource* o) { o->OnDestroy(); });
    Registry& r = GetRegistry();
    ScopedEnter guard(r.lock);
    // The objects themselves are not deleted, only forgotten. Those still alive get no further
    // events, and this includes any that were registered during the pass.
    r.entries.clear();
}

std::size_t RegisteredResourceCount()
{
    // Counts objects under all keys. The number may already be out of date on return if another
    // thread adds or removes one.
    return Snapshot().size();
}

// ---------------------------------------------------------------- plain wrappers

CVertexBuffer::CVertexBuffer(IDirect3DVertexBuffer8* buffer) { buffer_.reset_interface(buffer); }
CIndexBuffer::CIndexBuffer(IDirect3DIndexBuffer8* buffer) { buffer_.reset_interface(buffer); }
CTexture::CTexture(IDirect3DTexture8* texture) { texture_.reset_interface(texture); }

// A wrapper is empty between invalidation and restoration, and stays so after a failed restore.
// The forwarding methods then answer D3DERR_INVALIDCALL instead of calling through a null
// interface.
HRESULT CVertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc)
{
    return buffer_.empty() ? D3DERR_INVALIDCALL : buffer_->GetDesc(desc);
}

HRESULT CVertexBuffer::Lock(UINT offset, UINT size, BYTE** data, DWORD flags)
{
    return buffer_.empty() ? D3DERR_INVALIDCALL : buffer_->Lock(offset, size, data, flags);
}

HRESULT CVertexBuffer::Unlock() { return buffer_.empty() ? D3DERR_INVALIDCALL : buffer_->Unlock(); }

// The source must hold a buffer at the time of the call; while it is invalidated, the result is
// empty.
ref_object<CVertexBuffer> CVertexBuffer::Clone(bool copyContents, D3DPOOL pool, DWORD usage)
{
    if (buffer_.empty())
        return {};
    IDirect3DVertexBuffer8* copy = CloneVertexBuffer(buffer_.get(), copyContents, pool, usage);
    if (!copy)
        return {};
    // The pool argument may be the "as the source" value 0x7FFFFFFF, so the wrapper is chosen from
    // the pool the clone reports. Comparing the argument would miss a default-pool clone.
    D3DVERTEXBUFFER_DESC desc;
    if (FAILED(copy->GetDesc(&desc))) {
        // No wrapper holds the clone yet, so it has to be released here.
        copy->Release();
        return {};
    }
    if (desc.Pool == D3DPOOL_DEFAULT)
        return ref_object<CVertexBuffer>(new CRestorableVertexBuffer(copy));
    return ref_object<CVertexBuffer>(new CVertexBuffer(copy));
}

HRESULT CIndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc)
{
    return buffer_.empty() ? D3DERR_INVALIDCALL : buffer_->GetDesc(desc);
}

HRESULT CIndexBuffer::Lock(UINT offset, UINT size, BYTE** data, DWORD flags)
{
    return buffer_.empty() ? D3DERR_INVALIDCALL : buffer_->Lock(offset, size, data, flags);
}

HRESULT CIndexBuffer::Unlock() { return buffer_.empty() ? D3DERR_INVALIDCALL : buffer_->Unlock(); }

ref_object<CIndexBuffer> CIndexBuffer::Clone(bool copyContents, D3DPOOL pool, DWORD usage)
{
    if (buffer_.empty())
        return {};
    IDirect3DIndexBuffer8* copy = CloneIndexBuffer(buffer_.get(), copyContents, pool, usage);
    if (!copy)
        return {};
    // As for vertex buffers, the pool is read back because the argument may only say "as the
    // source".
    D3DINDEXBUFFER_DESC desc;
    if (FAILED(copy->GetDesc(&desc))) {
        copy->Release();
        return {};
    }
    if (desc.Pool == D3DPOOL_DEFAULT)
        return ref_object<CIndexBuffer>(new CRestorableIndexBuffer(copy));
    return ref_object<CIndexBuffer>(new CIndexBuffer(copy));
}

ref_object<CTexture> CTexture::Clone(bool copyContents, D3DPOOL pool, DWORD levels)
{
    if (texture_.empty())
        return {};
    IDirect3DTexture8* copy = CloneTexture(texture_.get(), copyContents, pool, levels);
    if (!copy)
        return {};
    // The form follows the pool the clone really lives in, so that a default-pool clone is
    // released before a reset like every other default-pool object.
    D3DSURFACE_DESC desc;
    if (FAILED(copy->GetLevelDesc(0, &desc))) {
        copy->Release();
        return {};
    }
    return WrapTexture(copy, desc.Pool);
}

// Returns 0 for an empty wrapper, so a loop over the levels simply does not run.
DWORD CTexture::GetLevelCount() { return texture_.empty() ? 0 : texture_->GetLevelCount(); }

HRESULT CTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc)
{
    return texture_.empty() ? D3DERR_INVALIDCALL : texture_->GetLevelDesc(level, desc);
}

// On failure the caller's surface keeps its previous value. On success it holds a reference of its
// own, which OnInvalidate does not drop, so a default-pool surface must be let go before a reset.
HRESULT CTexture::GetSurfaceLevel(UINT level, ref_object<IDirect3DSurface8>& surface)
{
    if (texture_.empty())
        return D3DERR_INVALIDCALL;
    IDirect3DSurface8* s = nullptr;
    const HRESULT hr = texture_->GetSurfaceLevel(level, &s);
    if (FAILED(hr))
        return hr;
    // Guards against a call that reports success but delivers no surface.
    if (!s)
        return D3DERR_INVALIDCALL;
    surface.reset_interface(s);
    return hr;
}

HRESULT CTexture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags)
{
    return texture_.empty() ? D3DERR_INVALIDCALL : texture_->LockRect(level, locked, rect, flags);
}

HRESULT CTexture::UnlockRect(UINT level) { return texture_.empty() ? D3DERR_INVALIDCALL : texture_->UnlockRect(level); }

// ---------------------------------------------------------------- restorable wrappers

CRestorableVertexBuffer::CRestorableVertexBuffer(IDirect3DVertexBuffer8* buffer) : CVertexBuffer(buffer) {}

// Saves only the description. If even that cannot be read, the buffer is still dropped, because it
// must not survive into the reset, and OnRestore then leaves the wrapper empty.
void CRestorableVertexBuffer::OnInvalidate()
{
    if (buffer_.empty())
        return;
    saved_.reset(new D3DVERTEXBUFFER_DESC{});
    if (FAILED(buffer_->GetDesc(saved_.get())))
        saved_.release();
    buffer_.release();
}

// Does nothing without an earlier OnInvalidate. The new buffer has the old size, format, pool and
// usage but undefined contents.
void CRestorableVertexBuffer::OnRestore()
{
    if (saved_.empty())
        return;
    const D3DVERTEXBUFFER_DESC d = *saved_;
    buffer_.reset_interface(CD3D8::GetInstance().CreateVertexBuffer(d.Size, d.FVF, d.Pool, d.Usage));
    // Dropped whether or not creation worked, so each invalidation leads to one attempt at most.
    saved_.release();
}

CRestorableIndexBuffer::CRestorableIndexBuffer(IDirect3DIndexBuffer8* buffer) : CIndexBuffer(buffer) {}

// Same scheme as the vertex buffer: the description is kept, the indices are not.
void CRestorableIndexBuffer::OnInvalidate()
{
    if (buffer_.empty())
        return;
    saved_.reset(new D3DINDEXBUFFER_DESC{});
    if (FAILED(buffer_->GetDesc(saved_.get())))
        saved_.release();
    buffer_.release();
}

// The indices must be written again before the buffer is used for drawing.
void CRestorableIndexBuffer::OnRestore()
{
    if (saved_.empty())
        return;
    const D3DINDEXBUFFER_DESC d = *saved_;
    buffer_.reset_interface(CD3D8::GetInstance().CreateIndexBuffer(d.Size, d.Format, d.Pool, d.Usage));
    saved_.release();
}

CRestorableTexture::CRestorableTexture(IDirect3DTexture8* texture) : CTexture(texture) {}

void CRestorableTexture::OnInvalidate()
{
    if (texture_.empty())
        return;
    // Level 0's description does not include the number of levels, so it is saved separately. A
    // 256x256 texture with a full chain reports 9 and is created again with 9.
    savedLevels_.reset(new DWORD(texture_->GetLevelCount()));
    savedDesc_.reset(new D3DSURFACE_DESC{});
    if (FAILED(texture_->GetLevelDesc(0, savedDesc_.get()))) {
        // Both values are dropped together, because OnRestore needs the pair.
        savedLevels_.release();
        savedDesc_.release();
    }
    texture_.release();
}

void CRestorableTexture::OnRestore()
{
    if (savedDesc_.empty() || savedLevels_.empty())
        return;
    const D3DSURFACE_DESC d = *savedDesc_;
    // Width and height come from level 0, so the texture returns at full size; the pixels of each
    // level have to be supplied again.
    texture_.reset_interface(
        CD3D8::GetInstance().CreateTexture(d.Width, d.Height, d.Format, d.Pool, *savedLevels_, d.Usage));
    savedLevels_.release();
    savedDesc_.release();
}

// ---------------------------------------------------------------- creation

namespace {
// Looks at the flags the device was created with. Mixed vertex processing has its own flag and
// does not count as software here.
bool SoftwareProcessing()
{
    return (CD3D8::GetInstance().creationParameters.BehaviorFlags & D3DCREATE_SOFTWARE_VERTEXPROCESSING) != 0;
}
} // namespace

// The size passed on is in bytes: 4 vertices of a 28-byte layout ask for 112. The product is not
// checked for overflow, so count must keep it within a UINT.
ref_object<CVertexBuffer> CreateVertexBufferResource(UINT count, DWORD fvf, D3DPOOL pool, DWORD usage)
{
    IDirect3DVertexBuffer8* vb = CD3D8::GetInstance().CreateVertexBuffer(count * D3DFvfVertexSize(fvf), fvf, pool, usage);
    if (!vb)
        return {};
    if (!SoftwareProcessing() && pool == D3DPOOL_DEFAULT)
        return ref_object<CVertexBuffer>(new CRestorableVertexBuffer(vb));
    return ref_object<CVertexBuffer>(new CVertexBuffer(vb));
}

ref_object<CIndexBuffer> CreateIndexBufferResource(UINT count, D3DFORMAT format, D3DPOOL pool, DWORD usage)
{
    IDirect3DIndexBuffer8* ib =
        CD3D8::GetInstance().CreateIndexBuffer(count * (format == D3DFMT_INDEX16 ? 2 : 4), format, pool, usage);
    if (!ib)
        return {};
    if (!SoftwareProcessing() && pool == D3DPOOL_DEFAULT)
        return ref_object<CIndexBuffer>(new CRestorableIndexBuffer(ib));
    return ref_object<CIndexBuffer>(new CIndexBuffer(ib));
}

// Accepts null and returns an empty result for it. When the result is empty the buffer has not
// been released here, so the reference remains the caller's.
ref_object<CVertexBuffer> WrapVertexBuffer(IDirect3DVertexBuffer8* buffer)
{
    D3DVERTEXBUFFER_DESC desc;
    if (!buffer || FAILED(buffer->GetDesc(&desc)))
        return {};
    if (desc.Pool == D3DPOOL_DEFAULT)
        return ref_object<CVertexBuffer>(new CRestorableVertexBuffer(buffer));
    return ref_object<CVertexBuffer>(new CVertexBuffer(buffer));
}

// Follows the same rule as WrapVertexBuffer: an empty result leaves the reference with the caller.
ref_object<CIndexBuffer> WrapIndexBuffer(IDirect3DIndexBuffer8* buffer)
{
    D3DINDEXBUFFER_DESC desc;
    if (!buffer || FAILED(buffer->GetDesc(&desc)))
        return {};
    if (desc.Pool == D3DPOOL_DEFAULT)
        return ref_object<CIndexBuffer>(new CRestorableIndexBuffer(buffer));
    return ref_object<CIndexBuffer>(new CIndexBuffer(buffer));
}

ref_object<CTexture> CreateTextureResource(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool, UINT levels,
                                           DWORD usage)
{
    IDirect3DTexture8* t = CD3D8::GetInstance().CreateTexture(width, height, format, pool, levels, usage);
    if (!t) {
        // Anything that is neither default nor managed is logged as "system".
        const char* poolWord = pool == D3DPOOL_DEFAULT ? "default" : pool == D3DPOOL_MANAGED ? "managed" : "system";
        WriteLog(FormatString("Failed CreateTexture %lux%lu %s %s %lu %lu", static_cast<unsigned long>(width),
                              static_cast<unsigned long>(height), FormatName(format), poolWord,
                              static_cast<unsigned long>(levels), static_cast<unsigned long>(usage)));
        return {};
    }
    return WrapTexture(t, pool);
}

// Both pointers are read without a check and must not be null. Unlike CreateTextureResource, a
// failure is not logged here.
ref_object<CTexture> CreateFittedTextureResource(const UINT* width, const UINT* height, D3DFORMAT format,
                                                 D3DPOOL pool, UINT levels, DWORD usage)
{
    IDirect3DTexture8* t = CD3D8::GetInstance().CreateFittedTexture(*width, *height, format, pool, levels, usage);
    if (!t)
        return {};
    return WrapTexture(t, pool);
}

// Relies on the caller for the pool and does not test the texture for null; the callers in this
// file have already ruled null out. A wrong pool would give a default-pool texture the plain
// wrapper, which is not released for a reset.
ref_object<CTexture> WrapTexture(IDirect3DTexture8* texture, D3DPOOL pool)
{
    if (pool == D3DPOOL_DEFAULT)
        return ref_object<CTexture>(new CRestorableTexture(texture));
    return ref_object<CTexture>(new CTexture(texture));
}

} // namespace bren
