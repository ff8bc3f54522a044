// Bindings (textures, stages, shader, streams, indices) and the draw calls.
#include "platform/d3d8/d3d8_base.h"

#include <algorithm>
#include <cstring>

#include "platform/d3d8/d3d8_base_internal.h"

namespace platform::d3d {

// ---------------------------------------------------------------- bindings

HRESULT BaseDevice::GetTexture(DWORD stage, IDirect3DBaseTexture8** out)
{
    if (!out || stage >= kTextureStageCount)
        return D3DERR_INVALIDCALL;
    *out = state_.textures[stage];
    // The pointer handed out carries a reference that the caller must release. An empty stage is
    // no error: it gives a null pointer with D3D_OK.
    if (*out)
        (*out)->AddRef();
    return D3D_OK;
}

HRESULT BaseDevice::SetTexture(DWORD stage, IDirect3DBaseTexture8* texture)
{
    HRESULT hr = ENTER("SetTexture", Dec(stage) + "," + (texture ? "tex" : "null"));
    if (FAILED(hr))
        return hr;
    if (stage >= kTextureStageCount)
        return D3DERR_INVALIDCALL;
    // While a state block is being recorded the call goes into the block and state_ stays
    // untouched. The mask bit marks the stage as set even for a null texture. Each non-null call
    // adds one reference and one entry to held, so setting the same stage twice keeps both
    // textures referenced.
    if (auto* b = Recording()) {
        b->mask.textures.set(stage);
        b->values.textures[stage] = texture;
        if (texture) {
            texture->AddRef();
            b->held.push_back(texture);
        }
        return D3D_OK;
    }
    // The new texture is referenced before the old one is released. With the order reversed,
    // rebinding the same texture when this binding holds its last reference would destroy it.
    if (texture)
        texture->AddRef();
    if (state_.textures[stage])
        state_.textures[stage]->Release();
    state_.textures[stage] = texture;
    return D3D_OK;
}

HRESULT BaseDevice::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value)
{
    if (!value || stage >= kTextureStageCount || type >= kStageStateCount)
        return D3DERR_INVALIDCALL;
    *value = state_.stageStates[stage][type];
    return D3D_OK;
}

HRESULT BaseDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    // Stage states are gated by stateCalls, not by the Active() test inside ENTER, and the
    // argument strings are built only once that switch is on.
    if (script_->stateCalls)
        if (HRESULT hr = Enter("SetTextureStageState", Dec(stage) + "," + Dec(type) + "," + Hex(value)); FAILED(hr))
            return hr;
    if (stage >= kTextureStageCount || type >= kStageStateCount)
        return D3DERR_INVALIDCALL;
    if (auto* b = Recording()) {
        b->mask.stageStates[stage].set(type);
        b->values.stageStates[stage][type] = value;
        return D3D_OK;
    }
    state_.stageStates[stage][type] = value;
    return D3D_OK;
}

HRESULT BaseDevice::ValidateDevice(DWORD* passes)
{
    if (script_->stateCalls)
        if (HRESULT hr = Enter("ValidateDevice"); FAILED(hr))
            return hr;
    // The pass count is optional, and the answer is one pass whatever state is set.
    if (passes)
        *passes = 1;
    return D3D_OK;
}

HRESULT BaseDevice::SetVertexShader(DWORD handle)
{
    HRESULT hr = ENTER("SetVertexShader", Hex(handle));
    if (FAILED(hr))
        return hr;
    if (auto* b = Recording()) {
        b->mask.vertexShader = true;
        b->values.vertexShader = handle;
        return D3D_OK;
    }
    // The handle is stored unchecked. Draw refuses one with any of its upper 16 bits set, so such
    // a value fails only at draw time.
    state_.vertexShader = handle;
    return D3D_OK;
}

HRESULT BaseDevice::GetVertexShader(DWORD* handle)
{
    if (!handle)
        return D3DERR_INVALIDCALL;
    *handle = state_.vertexShader;
    return D3D_OK;
}

HRESULT BaseDevice::SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride)
{
    HRESULT hr = ENTER("SetStreamSource", Dec(stream) + "," + (buffer ? "vb" : "null") + "," + Dec(stride));
    if (FAILED(hr))
        return hr;
    // This bound must hold before either the mask or the stream array is indexed. The draw calls
    // below take their vertices from stream 0 alone.
    if (stream >= 16)
        return D3DERR_INVALIDCALL;
    if (auto* b = Recording()) {
        b->mask.streams.set(stream);
        b->values.streams[stream] = {buffer, stride};
        if (buffer) {
            buffer->AddRef();
            b->held.push_back(buffer);
        }
        return D3D_OK;
    }
    // Same order as in SetTexture: reference first, release second, so that binding the current
    // buffer again cannot free it.
    if (buffer)
        buffer->AddRef();
    if (state_.streams[stream].buffer)
        state_.streams[stream].buffer->Release();
    state_.streams[stream] = {buffer, stride};
    return D3D_OK;
}

HRESULT BaseDevice::GetStreamSource(UINT stream, IDirect3DVertexBuffer8** out, UINT* stride)
{
    if (!out || !stride || stream >= 16)
        return D3DERR_INVALIDCALL;
    *out = state_.streams[stream].buffer;
    *stride = state_.streams[stream].stride;
    if (*out)
        (*out)->AddRef();
    return D3D_OK;
}

HRESULT BaseDevice::SetIndices(IDirect3DIndexBuffer8* buffer, UINT baseVertex)
{
    HRESULT hr = ENTER("SetIndices", std::string(buffer ? "ib" : "null") + "," + Dec(baseVertex));
    if (FAILED(hr))
        return hr;
    if (auto* b = Recording()) {
        // A single mask bit covers both the index buffer and the base vertex, so a block cannot
        // record one without the other.
        b->mask.indices = true;
        b->values.indices = buffer;
        b->values.baseVertex = baseVertex;
        if (buffer) {
            buffer->AddRef();
            b->held.push_back(buffer);
        }
        return D3D_OK;
    }
    if (buffer)
        buffer->AddRef();
    if (state_.indices)
        state_.indices->Release();
    state_.indices = buffer;
    state_.baseVertex = baseVertex;
    return D3D_OK;
}

HRESULT BaseDevice::GetIndices(IDirect3DIndexBuffer8** out, UINT* baseVertex)
{
    if (!out || !baseVertex)
        return D3DERR_INVALIDCALL;
    *out = state_.indices;
    *baseVertex = state_.baseVertex;
    if (*out)
        (*out)->AddRef();
    return D3D_OK;
}

// ---------------------------------------------------------------- drawing

HRESULT BaseDevice::Draw(const std::string& name, DrawCall& call, UINT primitiveCount)
{
    HRESULT hr = ENTER(name, Dec(call.type) + "," + Dec(primitiveCount));
    if (FAILED(hr))
        return hr;
    // ENTER has already run, so a call refused here still reaches the transcript. The mask lets
    // through handles that fit in 16 bits: 0x0142 passes, 0x10001 does not.
    if (primitiveCount == 0 || call.vertexCount == 0 || (state_.vertexShader & 0xFFFF0000u) || !call.stride)
        return D3DERR_INVALIDCALL;
    // Coming after the parameter checks, this lets a malformed call fail even while the device is
    // lost.
    if (loss_ != Loss::None)
        return D3D_OK; // a lost device silently drops drawing
    return OnDraw(call);
}

// The static_cast is unchecked, so a bound buffer must be this module's own VertexBuffer or
// IndexBuffer.
static BufferData* DataOf(IDirect3DVertexBuffer8* b) { return b ? static_cast<VertexBuffer*>(b) : nullptr; }
static BufferData* DataOf(IDirect3DIndexBuffer8* b) { return b ? static_cast<IndexBuffer*>(b) : nullptr; }

HRESULT BaseDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count)
{
    BufferData* vb = DataOf(state_.streams[0].buffer);
    // DrawCall is filled by position, so its field order matters to all four draw calls. This one
    // passes a start vertex and leaves the index fields zero or null.
    DrawCall c{type, PrimitiveVertexCount(type, count), start, vb ? vb->bytes.data() : nullptr,
               state_.streams[0].stride, nullptr, D3DFMT_INDEX16, 0, 0, 0, 0, vb, nullptr};
    // The vertex range must fit the buffer: start 2 with 6 vertices of stride 20 needs 160 bytes.
    // A locked buffer is refused too. The comma operator logs the call but drops ENTER's result,
    // so the caller gets D3DERR_INVALIDCALL even when a failure was scripted.
    if (!vb || size_t(start + c.vertexCount) * c.stride > vb->bytes.size() || vb->locked)
        return ENTER("DrawPrimitive"), D3DERR_INVALIDCALL;
    return Draw("DrawPrimitive", c, count);
}

HRESULT BaseDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT startIndex,
                                         UINT count)
{
    BufferData* vb = DataOf(state_.streams[0].buffer);
    BufferData* ib = DataOf(state_.indices);
    DrawCall c{type, PrimitiveVertexCount(type, count), 0, vb ? vb->bytes.data() : nullptr, state_.streams[0].stride,
               ib ? ib->bytes.data() : nullptr, ib ? ib->fvfOrFormat : D3DFMT_INDEX16, startIndex,
               state_.baseVertex, minIndex, numVertices, vb, ib};
    UINT isize = c.indexFormat == D3DFMT_INDEX32 ? 4 : 2;
    // The index range is measured in bytes: startIndex 6 with 12 indices of 2 bytes needs 36.
    // minIndex and numVertices are checked against the vertex buffer's size, not against the index
    // values themselves.
    if (!vb || !ib || size_t(startIndex + c.vertexCount) * isize > ib->bytes.size() || vb->locked || ib->locked ||
        size_t(state_.baseVertex + minIndex + numVertices) * c.stride > vb->bytes.size())
        return ENTER("DrawIndexedPrimitive"), D3DERR_INVALIDCALL;
    // Every index must name a vertex inside the buffer: the backend reads them unchecked.
    const size_t vertices = c.stride ? vb->bytes.size() / c.stride : 0;
    // Only the indices this draw uses are walked. They are copied out with memcpy because the
    // storage is plain bytes.
    for (UINT i = 0; i < c.vertexCount; ++i) {
        const BYTE* p = ib->bytes.data() + size_t(startIndex + i) * isize;
        size_t index = 0;
        if (isize == 4) {
            uint32_t v;
            std::memcpy(&v, p, 4);
            index = v;
        } else {
            uint16_t v;
            std::memcpy(&v, p, 2);
            index = v;
        }
        // Indices count from the base vertex: base 10 and index 5 name vertex 15, so the buffer
        // needs at least 16. A zero stride makes the limit 0, and any index then fails.
        if (state_.baseVertex + index >= vertices)
            return ENTER("DrawIndexedPrimitive"), D3DERR_INVALIDCALL;
    }
    return Draw("DrawIndexedPrimitive", c, count);
}

HRESULT BaseDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* data, UINT stride)
{
    // This returns before ENTER, so a null pointer leaves no transcript entry.
    if (!data)
        return D3DERR_INVALIDCALL;
    DrawCall c{type, PrimitiveVertexCount(type, count), 0, static_cast<const BYTE*>(data), stride, nullptr,
               D3DFMT_INDEX16, 0, 0, 0, 0, nullptr, nullptr};
    // The result is kept and returned at the end, because stream 0 is unbound whether or not the
    // draw succeeded.
    HRESULT hr = Draw("DrawPrimitiveUP", c, count);
    // The user-pointer calls unbind stream 0, as Direct3D does.
    if (state_.streams[0].buffer) {
        state_.streams[0].buffer->Release();
        state_.streams[0] = {};
    }
    return hr;
}

HRESULT BaseDevice::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT count,
                                           const void* indices, D3DFORMAT indexFormat, const void* data, UINT stride)
{
    if (!data || !indices || (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    // No buffer objects are involved, so nothing is range-checked: the caller's arrays must cover
    // the whole draw. Start index and base vertex are zero, so reading begins at the front of
    // both.
    DrawCall c{type, PrimitiveVertexCount(type, count), 0, static_cast<const BYTE*>(data), stride, indices,
               indexFormat, 0, 0, minIndex, numVertices, nullptr, nullptr};
    HRESULT hr = Draw("DrawIndexedPrimitiveUP", c, count);
    if (state_.streams[0].buffer) {
        state_.streams[0].buffer->Release();
        state_.streams[0] = {};
    }
    // The index buffer is unbound along with stream 0, but state_.baseVertex keeps its value.
    if (state_.indices) {
        state_.indices->Release();
        state_.indices = nullptr;
    }
    return hr;
}

} // namespace platform::d3d
