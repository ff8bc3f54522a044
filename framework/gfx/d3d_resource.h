/*
 * Splits device-reset handling in two: a wrapper owns one Direct3D object through a ref_object,
 * while a registry entry receives the passes. A restorable wrapper holds such an entry as a
 * member, and the entry calls back into the wrapper, so the wrapper itself need not be a registry
 * object. The invalidate pass belongs before a device reset and the restore pass after it, because
 * Direct3D 8 refuses a reset while default-pool objects are alive. Plain wrappers inherit the same
 * hooks but have no entry of their own here.
 */
#pragma once
// The registry of every object that holds device state, and the framework's wrappers of
// vertex buffers, index buffers and textures. Wrappers of default-pool objects are restorable:
// they keep their description across a device reset and make an equal object again.
#include <cstdint>

#include "framework/core/ref_object.h"
#include "platform/d3d8/d3d8.h"

namespace bren {

class CD3DResourceEvents {
public:
    virtual ~CD3DResourceEvents() = default;
    virtual void OnDestroy() {}
    virtual void OnInvalidate() {}
    virtual void OnRestore() {}
};

// Listed in the registry from construction to destruction, under its key.
class CD3DResource : public CD3DResourceEvents {
public:
    explicit CD3DResource(std::uint32_t key);
    ~CD3DResource() override;
    // The address is part of the registry's sort order, so an entry is tied to its place in memory
    // and copying is ruled out.
    CD3DResource(const CD3DResource&) = delete;
    CD3DResource& operator=(const CD3DResource&) = delete;
    std::uint32_t GetKey() const { return key_; }

private:
    std::uint32_t key_;
};

// The largest 32-bit value, so in ascending key order these entries come after those with any
// smaller key.
constexpr std::uint32_t kRestorableResourceKey = 0xFFFFFFFFu;

// The passes: ascending key, then ascending address. Device thread only.
void InvalidateAllResources();
// Runs in the same order as invalidation, not the reverse. An OnRestore under a smaller key
// therefore cannot rely on restorable buffers or textures, which come back later in the pass.
void RestoreAllResources();
// OnDestroy of every listed object, then the registry is emptied.
void DestroyAllResources();
// Number of listed objects (all keys).
std::size_t RegisteredResourceCount();

// Forwards the three events to an owner.
template <class Owner>
class CForwardingResource final : public CD3DResource {
public:
    // The owner is a plain pointer that is not kept alive from here, so it must outlive the entry.
    // Holding the entry as a member of the owner meets that rule.
    explicit CForwardingResource(Owner* owner) : CD3DResource(kRestorableResourceKey), owner_(owner) {}
    void OnDestroy() override { owner_->OnDestroy(); }
    void OnInvalidate() override { owner_->OnInvalidate(); }
    void OnRestore() override { owner_->OnRestore(); }

private:
    Owner* owner_;
};


class CVertexBuffer {
public:
    explicit CVertexBuffer(IDirect3DVertexBuffer8* buffer = nullptr); // takes over the reference
    virtual ~CVertexBuffer() = default;
    virtual void OnDestroy() { buffer_.release(); }
    virtual void OnInvalidate() {}
    virtual void OnRestore() {}
    virtual HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc);
    virtual HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags);
    virtual HRESULT Unlock();
    virtual ref_object<CVertexBuffer> Clone(bool copyContents, D3DPOOL pool, DWORD usage);
    // Fetch this again after a reset instead of storing it, since a restorable wrapper makes a new
    // object in OnRestore.
    IDirect3DVertexBuffer8* Get() const { return buffer_.get(); }

protected:
    ref_object<IDirect3DVertexBuffer8> buffer_;
};

class CIndexBuffer {
public:
    explicit CIndexBuffer(IDirect3DIndexBuffer8* buffer = nullptr);
    virtual ~CIndexBuffer() = default;
    virtual void OnDestroy() { buffer_.release(); }
    virtual void OnInvalidate() {}
    virtual void OnRestore() {}
    virtual HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc);
    virtual HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags);
    virtual HRESULT Unlock();
    virtual ref_object<CIndexBuffer> Clone(bool copyContents, D3DPOOL pool, DWORD usage);
    IDirect3DIndexBuffer8* Get() const { return buffer_.get(); }

protected:
    ref_object<IDirect3DIndexBuffer8> buffer_;
};

class CTexture {
public:
    explicit CTexture(IDirect3DTexture8* texture = nullptr);
    virtual ~CTexture() = default;
    virtual void OnDestroy() { texture_.release(); }
    virtual void OnInvalidate() {}
    virtual void OnRestore() {}
    virtual ref_object<CTexture> Clone(bool copyContents, D3DPOOL pool, DWORD levels);
    virtual DWORD GetLevelCount();
    virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc);
    virtual HRESULT GetSurfaceLevel(UINT level, ref_object<IDirect3DSurface8>& surface);
    virtual HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
    virtual HRESULT UnlockRect(UINT level);
    IDirect3DTexture8* Get() const { return texture_.get(); }

protected:
    ref_object<IDirect3DTexture8> texture_;
};

class CRestorableVertexBuffer final : public CVertexBuffer {
public:
    explicit CRestorableVertexBuffer(IDirect3DVertexBuffer8* buffer);
    void OnInvalidate() override;
    void OnRestore() override;

private:
    ref_object<D3DVERTEXBUFFER_DESC> saved_;
    // Declared last on purpose: members are built in order and destroyed in reverse, so the
    // wrapper is listed only once saved_ exists and is unlisted before saved_ goes away.
    CForwardingResource<CRestorableVertexBuffer> entry_{this};
};

class CRestorableIndexBuffer final : public CIndexBuffer {
public:
    explicit CRestorableIndexBuffer(IDirect3DIndexBuffer8* buffer);
    void OnInvalidate() override;
    void OnRestore() override;

private:
    ref_object<D3DINDEXBUFFER_DESC> saved_;
    CForwardingResource<CRestorableIndexBuffer> entry_{this};
};

class CRestorableTexture final : public CTexture {
public:
    explicit CRestorableTexture(IDirect3DTexture8* texture);
    void OnInvalidate() override;
    void OnRestore() override;

private:
    // Kept apart from the description because D3DSURFACE_DESC has no field for the number of mip
    // levels.
    ref_object<DWORD> savedLevels_;
    ref_object<D3DSURFACE_DESC> savedDesc_;
    CForwardingResource<CRestorableTexture> entry_{this};
};

ref_object<CVertexBuffer> CreateVertexBufferResource(UINT count, DWORD fvf, D3DPOOL pool, DWORD usage);
ref_object<CIndexBuffer> CreateIndexBufferResource(UINT count, D3DFORMAT format, D3DPOOL pool, DWORD usage);
ref_object<CVertexBuffer> WrapVertexBuffer(IDirect3DVertexBuffer8* buffer);
ref_object<CIndexBuffer> WrapIndexBuffer(IDirect3DIndexBuffer8* buffer);
ref_object<CTexture> CreateTextureResource(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool, UINT levels,
                                           DWORD usage);
ref_object<CTexture> CreateFittedTextureResource(const UINT* width, const UINT* height, D3DFORMAT format,
                                                 D3DPOOL pool, UINT levels, DWORD usage);
ref_object<CTexture> WrapTexture(IDirect3DTexture8* texture, D3DPOOL pool);

} // namespace bren
