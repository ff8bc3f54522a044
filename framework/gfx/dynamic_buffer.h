#pragma once
// Rings of write-only vertices or indices refilled every frame: appends lock with
// NOOVERWRITE, the first lock of a frame or one that does not fit discards. Every live buffer
// is rewound together after each Present.
#include <cstdint>

#include "framework/core/ref_object.h"
#include "framework/gfx/d3d_resource.h"

namespace bren {

class CDynamicBuffer {
public:
    CDynamicBuffer(DWORD format, DWORD capacity, DWORD elementSize);
    virtual ~CDynamicBuffer();
    CDynamicBuffer(const CDynamicBuffer&) = delete;
    CDynamicBuffer& operator=(const CDynamicBuffer&) = delete;

    virtual void Release() = 0;
    virtual void Reset() { position = 0; }
    virtual void Create(DWORD format, DWORD count) = 0;
    virtual void Rewind() { position = 0; }
    virtual DWORD GetElementSize(DWORD format) = 0;

    // Reserves count elements; *data points at the first, *start holds its index.
    HRESULT Lock(DWORD count, void** data, DWORD* start);
    // The buffer resource's Unlock.
    virtual HRESULT Unlock() = 0;

    DWORD format;
    DWORD elementSize;
    DWORD capacity;
    DWORD position = 0;

protected:
    virtual HRESULT LockResource(UINT offset, UINT size, BYTE** data, DWORD flags) = 0;
};

class CDynamicVertexBuffer final : public CDynamicBuffer {
public:
    CDynamicVertexBuffer(const ref_object<CVertexBuffer>& buffer, DWORD fvf, DWORD capacity, DWORD elementSize);
    void Release() override;
    void Create(DWORD fvf, DWORD count) override;
    DWORD GetElementSize(DWORD fvf) override;
    HRESULT Unlock() override;
    HRESULT SetStreamSource(UINT stream);
    ref_object<CVertexBuffer> buffer;

protected:
    HRESULT LockResource(UINT offset, UINT size, BYTE** data, DWORD flags) override;
};

class CDynamicIndexBuffer final : public CDynamicBuffer {
public:
    CDynamicIndexBuffer(const ref_object<CIndexBuffer>& buffer, D3DFORMAT format, DWORD capacity, DWORD elementSize);
    void Release() override;
    void Create(DWORD format, DWORD count) override;
    DWORD GetElementSize(DWORD format) override;
    HRESULT Unlock() override;
    ref_object<CIndexBuffer> buffer;

protected:
    HRESULT LockResource(UINT offset, UINT size, BYTE** data, DWORD flags) override;
};

// Rewind of every live dynamic buffer, in address order.
void RewindDynamicBuffers();

} // namespace bren
