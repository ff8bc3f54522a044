/*
 * Hands out space in a fixed-size Direct3D buffer: each lock continues behind the last one until a
 * request no longer fits, then discards the contents and starts at the front. The base class does
 * the position arithmetic and calls LockResource, which the vertex and index versions pass to
 * their wrapped buffer. Live instances sit in a shared set, so one call can rewind them all.
 */
#include "framework/gfx/dynamic_buffer.h"

#include <set>

#include "framework/core/log.h"
#include "framework/core/text.h"
#include "framework/gfx/d3d8_device.h"

namespace bren {

namespace {
std::set<CDynamicBuffer*>& LiveSet()
{
    // Process-wide because the device it mirrors is (one GL device serves every session). Never
    // destroyed: the device singleton, made before the first buffer, lets its buffers go during
    // exit after a static set would already be gone.
    static std::set<CDynamicBuffer*>* const live = new std::set<CDynamicBuffer*>();
    return *live;
}
} // namespace

CDynamicBuffer::CDynamicBuffer(DWORD f, DWORD count, DWORD size) : format(f), elementSize(size), capacity(count)
{
    LiveSet().insert(this);
}

CDynamicBuffer::~CDynamicBuffer() { LiveSet().erase(this); }

// Counts and start are in elements; only LockResource gets bytes. With capacity 100 and position
// 80, a request for 30 does not fit, so the buffer is discarded, start is 0 and position becomes
// 30.
HRESULT CDynamicBuffer::Lock(DWORD count, void** data, DWORD* start)
{
    *data = nullptr;
    *start = 0;
    if (capacity < count) {
        WriteLog(FormatString("Lock capacity over %lu/%lu", static_cast<unsigned long>(count),
                              static_cast<unsigned long>(capacity)));
        return D3DERR_INVALIDCALL;
    }
    DWORD flags;
    // NOOVERWRITE promises that ranges handed out earlier stay untouched, so the GPU may still be
    // drawing from them. Position 0 takes the discard path instead, which gives fresh memory.
    if (position != 0 && capacity - position >= count)
        flags = D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK;
    else {
        flags = D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK;
        position = 0;
    }
    BYTE* bytes = nullptr;
    const HRESULT hr = LockResource(elementSize * position, count * elementSize, &bytes, flags);
    if (SUCCEEDED(hr)) {
        *data = bytes;
        *start = position;
        // Advances only on success, so a failed lock uses up no space.
        position += count;
    }
    return hr;
}

void RewindDynamicBuffers()
{
    for (CDynamicBuffer* b : LiveSet())
        b->Rewind();
}

CDynamicVertexBuffer::CDynamicVertexBuffer(const ref_object<CVertexBuffer>& resource, DWORD fvf, DWORD count,
                                           DWORD size)
    : CDynamicBuffer(fvf, count, size), buffer(resource)
{
}

void CDynamicVertexBuffer::Release()
{
    // Zero capacity makes Lock refuse any nonzero count before it reaches the released buffer.
    format = elementSize = capacity = position = 0;
    buffer.release();
}

void CDynamicVertexBuffer::Create(DWORD fvf, DWORD count)
{
    format = fvf;
    elementSize = GetElementSize(fvf);
    capacity = count;
    position = 0;
    ref_object<CVertexBuffer> made = CreateVertexBufferResource(count, fvf, D3DPOOL_DEFAULT, 0x208);
    // Released even when creation failed, so no old buffer stays behind under the new format and
    // size.
    buffer.release();
    if (!made.empty())
        buffer = made;
}

DWORD CDynamicVertexBuffer::GetElementSize(DWORD fvf) { return D3DFvfVertexSize(fvf); }

HRESULT CDynamicVertexBuffer::LockResource(UINT offset, UINT size, BYTE** data, DWORD flags)
{
    return buffer->Lock(offset, size, data, flags);
}

HRESULT CDynamicVertexBuffer::Unlock() { return buffer->Unlock(); }

HRESULT CDynamicVertexBuffer::SetStreamSource(UINT stream)
{
    return CD3D8::GetInstance().GetDevice()->SetStreamSource(stream, buffer->Get(), elementSize);
}

CDynamicIndexBuffer::CDynamicIndexBuffer(const ref_object<CIndexBuffer>& resource, D3DFORMAT f, DWORD count,
                                         DWORD size)
    : CDynamicBuffer(f, count, size), buffer(resource)
{
}

void CDynamicIndexBuffer::Release()
{
    format = elementSize = capacity = position = 0;
    buffer.release();
}

void CDynamicIndexBuffer::Create(DWORD f, DWORD count)
{
    format = f;
    elementSize = GetElementSize(f);
    capacity = count;
    position = 0;
    ref_object<CIndexBuffer> made = CreateIndexBufferResource(count, f, D3DPOOL_DEFAULT, 0x208);
    buffer.release();
    if (!made.empty())
        buffer = made;
}

// Any format other than INDEX16 counts as four bytes per index.
DWORD CDynamicIndexBuffer::GetElementSize(DWORD f) { return f == D3DFMT_INDEX16 ? 2 : 4; }

HRESULT CDynamicIndexBuffer::LockResource(UINT offset, UINT size, BYTE** data, DWORD flags)
{
    return buffer->Lock(offset, size, data, flags);
}

HRESULT CDynamicIndexBuffer::Unlock() { return buffer->Unlock(); }

} // namespace bren
