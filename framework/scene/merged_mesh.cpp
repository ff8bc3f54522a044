/*
 * Gathers the triangles of many models into one pair of lists and draws chosen parts of them in as
 * few calls as the shared vertex buffer allows. AddMesh must run before Build, which sizes the
 * index buffer from the merged lists and then drops them. Draw sets the device state and calls
 * DrawVisible, while DrawParts streams the parts it is given. It works through a PartWriter, which
 * holds the locks and write positions and starts a new batch whenever the vertex buffer is full.
 */
#include "framework/scene/merged_mesh.h"

#include <cstring>
#include <unordered_map>

#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/d3d_copy.h"
#include "framework/gfx/dynamic_buffer.h"
#include "framework/gfx/render_preset.h"
#include "framework/gfx/state_block.h"
#include "framework/scene/camera.h"
#include "framework/scene/draw_queue.h"
#include "framework/scene/model.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3dx/d3dx_mesh.h"

namespace bren {

// The part should be empty on entry: the new indices count from 0 and are appended without an
// offset for vertices already there.
bool GeometryPart::Build(const std::vector<DWORD>& faces, const std::vector<GeometryVertex>* vertexArray,
                         const std::vector<DWORD>* faceArray)
{
    if (faces.empty() || !vertexArray || !faceArray)
        return true;
    // Maps a merged index to its number in the part, so a shared vertex is stored once. Faces
    // 10,11,12 and 12,11,13 become 0,1,2 and 2,1,3 over four vertices.
    std::unordered_map<DWORD, DWORD> local;
    std::vector<GeometryVertex> partVertices;
    std::vector<WORD> partIndices;
    partIndices.reserve(faces.size() * 3);
    for (DWORD f : faces) {
        for (DWORD k = 0; k < 3; ++k) {
            const std::size_t at = std::size_t(f) * 3 + k;
            if (at >= faceArray->size())
                return false;
            const DWORD s = (*faceArray)[at];
            auto found = local.find(s);
            if (found == local.end()) {
                // The limit is tested only for a vertex new to the part. At most 65535 are stored
                // before the push, so the highest local number is 65535 and still fits a WORD.
                if (s >= vertexArray->size() || partVertices.size() >= kMaxPartVertices)
                    return false;
                found = local.emplace(s, DWORD(partVertices.size())).first;
                partVertices.push_back((*vertexArray)[s]);
            }
            partIndices.push_back(WORD(found->second));
        }
    }
    // The members change only here, after every face has passed, so an early false leaves the part
    // as it was.
    vertices.insert(vertices.end(), partVertices.begin(), partVertices.end());
    indices.insert(indices.end(), partIndices.begin(), partIndices.end());
    D3DXComputeBoundingSphere(vertices.data(), DWORD(vertices.size()), kGeometryFvf, &centre, &radius);
    return true;
}

void GeometryStats::Add(const GeometryPart& part)
{
    ++parts;
    // An empty part is counted but kept out of the extremes, where it would pull both minimums
    // down to 0.
    if (part.vertices.empty()) {
        ++emptyParts;
        return;
    }
    const DWORD t = DWORD(part.indices.size() / 3);
    const DWORD v = DWORD(part.vertices.size());
    triangles += t;
    fewestTriangles = std::min(fewestTriangles, t);
    mostTriangles = std::max(mostTriangles, t);
    vertices += v;
    fewestVertices = std::min(fewestVertices, v);
    mostVertices = std::max(mostVertices, v);
}

// GetTexture dereferences the handle without a test, so one must exist from the start.
CEmptyGeometry::CEmptyGeometry() : texture(new CTextureHandle()) {}

CMergedGeometry::CMergedGeometry()
    : preset(FindPreset(kGeometryPresetCode)), vertices(new std::vector<GeometryVertex>()),
      indices(new std::vector<DWORD>())
{
}

// Appends one model to the merged lists, with its vertices already moved to their final place.
void CMergedGeometry::AddMesh(CModel& source, const D3DXMATRIX& transform)
{
    empty = 0;
    // The whole geometry has one texture: that of the first material, taken from the first model
    // that supplies one with a record. Later models don't replace it.
    if ((!texture || !texture->GetRecord()) && !source.materials.empty())
        texture = ref_object<CTextureHandle>(new CTextureHandle(source.materials.Get()[0].texture));
    CModel copy;
    CModel* model = &source;
    // The copy shares the source's mesh until Transform clones it, so the source keeps its own
    // vertices. An identity transform needs no copy at all.
    if (!D3DXMatrixIsIdentity(&transform)) {
        copy = source;
        copy.Transform(transform);
        model = &copy;
    }
    if (!model->mesh || !model->subsets || !vertices || !indices)
        return;
    const DWORD vertexCount = model->mesh->GetVertexCount();
    const DWORD faceCount = model->subsets->GetFaceCount();
    const DWORD base = DWORD(vertices->size());
    const BYTE* source24 = model->GetVertices(0);
    const WORD* faces = model->LockIndices();
    if (source24 && faces) {
        vertices->resize(std::size_t(base) + vertexCount);
        // A raw byte copy: the model's vertices must have the same 24-byte layout as
        // GeometryVertex.
        std::memcpy(vertices->data() + base, source24, std::size_t(vertexCount) * sizeof(GeometryVertex));
        indices->reserve(indices->size() + std::size_t(faceCount) * 3);
        // Indices are shifted past the vertices merged earlier: with 100 already in the list,
        // index 5 becomes 105.
        for (DWORD i = 0; i < faceCount * 3; ++i)
            indices->push_back(DWORD(faces[i]) + base);
    }
    model->UnlockIndices();
    model->ReleaseVertices(0, false);
}

void CMergedGeometry::Build()
{
    const DWORD vertexCount = vertices ? DWORD(vertices->size()) : 0;
    const DWORD indexCount = indices ? DWORD(indices->size()) : 0;
    vertexArray = ref_object<GeometryVertex>();
    if (vertexCount)
        vertexArray.reset(new GeometryVertex[vertexCount], true, vertexCount, true);
    indexBuffer = ref_object<CIndexBuffer>();
    // Dynamic and write-only, because DrawParts discards and refills it on each call.
    ref_object<CIndexBuffer> made =
        CreateIndexBufferResource(indexCount, D3DFMT_INDEX16, D3DPOOL_DEFAULT, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY);
    if (made)
        indexBuffer = made;
    // DrawParts refuses to write more indices than this in one call. Parts that together use each
    // merged face once fit exactly.
    indexCapacity = indexCount;
    // Without the lists, a later AddMesh can add no more geometry.
    vertices = ref_object<std::vector<GeometryVertex>>();
    indices = ref_object<std::vector<DWORD>>();
}

void CMergedGeometry::Draw(CCamera* camera, CGeometryExtraDrawer* extra)
{
    if (IsEmpty())
        return;
    IDirect3DDevice8* device = CD3D8::GetInstance().GetDevice();
    IDirect3DTexture8* t = texture ? texture->GetTexture() : nullptr;
    // With a texture the stage multiplies its two arguments; without one it passes the second
    // through alone.
    const DWORD op = t ? D3DTOP_MODULATE : D3DTOP_SELECTARG2;
    // The stage offered to the extra drawer: 1 after a texture, otherwise 0. The stage after it is
    // disabled below, so with a texture that is stage 2.
    const DWORD k = t ? 1 : 0;
    // Null for a preset of another kind, in which case the parts are drawn without Begin and End.
    auto* drawPreset = dynamic_cast<CDrawPreset*>(preset);

    // Each step runs only if the one before succeeded, so hr keeps the first failure and it is
    // reported once.
    HRESULT hr = CVertexStateBlock().Apply();
    if (SUCCEEDED(hr))
        hr = CPixelStateBlock().Apply();
    if (SUCCEEDED(hr))
        hr = CGeometryStateBlock().Apply();
    if (SUCCEEDED(hr))
        hr = CFogStateBlock().Apply();
    if (SUCCEEDED(hr) && drawPreset)
        hr = drawPreset->Begin();
    // AddMesh has already applied each model's transform, so the world matrix must be identity.
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    if (SUCCEEDED(hr))
        hr = device->SetRenderState(D3DRS_LIGHTING, FALSE);
    if (SUCCEEDED(hr))
        hr = device->SetTransform(D3DTS_WORLD, &identity);
    // Without a camera the device keeps the view and projection it already has.
    if (SUCCEEDED(hr) && camera)
        hr = device->SetTransform(D3DTS_VIEW, &camera->GetView());
    if (SUCCEEDED(hr) && camera)
        hr = device->SetTransform(D3DTS_PROJECTION, &camera->GetProjection());
    if (SUCCEEDED(hr))
        hr = device->SetTexture(0, t);
    if (SUCCEEDED(hr))
        hr = device->SetTextureStageState(0, D3DTSS_COLOROP, op);
    if (SUCCEEDED(hr))
        hr = device->SetTextureStageState(0, D3DTSS_ALPHAOP, op);
    if (SUCCEEDED(hr))
        hr = device->SetTextureStageState(k + 1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    if (SUCCEEDED(hr))
        hr = device->SetTextureStageState(k + 1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    if (FAILED(hr)) {
        ReportDxError(hr);
        return;
    }
    // Runs after the common state is set and before the parts are drawn, so what it sets on its
    // stage applies to them.
    if (extra) {
        hr = extra->Draw(k, camera);
        if (FAILED(hr)) {
            ReportDxError(hr);
            return;
        }
    }
    hr = DrawVisible(camera);
    if (FAILED(hr)) {
        ReportDxError(hr);
        return;
    }
    if (drawPreset)
        drawPreset->End();
}

namespace {

// Parts written into the shared dynamic vertex buffer and the geometry's index buffer, a batch at
// a time: when the vertices run out, the batch so far is drawn and the vertex buffer rewound.
struct PartWriter {
    IDirect3DDevice8* device;
    CDynamicVertexBuffer* vb;
    CIndexBuffer* indexBuffer;
    DWORD indexCapacity;
    // Write position inside the locked index range; it moves on with every index appended.
    WORD* indexOut = nullptr;
    bool indexLocked = false;
    GeometryVertex* vertexOut = nullptr;
    bool vertexLocked = false;
    // Vertices still free in the locked range, and where the current batch begins in the vertex
    // buffer.
    DWORD remaining = 0, startVertex = 0;
    // Triangles and vertices in the current batch, then its first index and the next free index.
    // The index position runs on across batches.
    DWORD pending = 0, vertexBase = 0, indexStart = 0, indexPosition = 0;

    // Unlocks only what the flags say is still locked, then hands the code back.
    HRESULT Fail(HRESULT code)
    {
        if (vertexLocked)
            vb->Unlock();
        if (indexLocked)
            indexBuffer->Unlock();
        return code;
    }

    // Draws the batch so far and locks room for at least that many vertices from the buffer's
    // start; a failure comes back unlocked.
    HRESULT Restart(DWORD partVertices)
    {
        // Cleared before the call, so Fail does not unlock the buffer a second time if this one
        // fails.
        vertexLocked = false;
        HRESULT hr = vb->Unlock();
        if (FAILED(hr))
            return Fail(hr);
        // With no triangles waiting, the index buffer stays locked and only the vertex buffer is
        // restarted.
        if (pending) {
            indexLocked = false;
            BYTE* indexBytes = nullptr;
            hr = indexBuffer->Unlock();
            if (SUCCEEDED(hr))
                hr = device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, startVertex, vertexBase, indexStart, pending);
            // Locks only the unused tail, leaving the indices of the draw just issued untouched.
            // At position 300 of 1000 that is 1400 bytes from byte 600.
            if (SUCCEEDED(hr))
                hr = indexBuffer->Lock(indexPosition * 2, (indexCapacity - indexPosition) * 2, &indexBytes,
                                       D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK);
            if (FAILED(hr))
                return Fail(hr);
            indexLocked = true;
            indexOut = reinterpret_cast<WORD*>(indexBytes);
        }
        vb->Rewind();
        // A part larger than the whole buffer fails here with the capacity report.
        remaining = std::max(vb->capacity, partVertices);
        void* vertexData = nullptr;
        hr = vb->Lock(remaining, &vertexData, &startVertex);
        if (FAILED(hr))
            return Fail(hr);
        vertexLocked = true;
        vertexOut = static_cast<GeometryVertex*>(vertexData);
        // The new batch's indices follow directly after those already drawn.
        indexStart = indexPosition;
        pending = 0;
        vertexBase = 0;
        return hr;
    }

    // The caller must have checked that both buffers have room. With startVertex 100 and 40
    // vertices already in the batch, local index 3 is written as 143.
    void Append(const GeometryPart& part)
    {
        const DWORD partVertices = DWORD(part.vertices.size());
        const DWORD partIndices = DWORD(part.indices.size());
        std::memcpy(vertexOut, part.vertices.data(), std::size_t(partVertices) * sizeof(GeometryVertex));
        vertexOut += partVertices;
        remaining -= partVertices;
        // Indices address the vertex buffer from its start (base vertex 0), so they carry the
        // batch's start vertex too.
        for (WORD i : part.indices)
            *indexOut++ = WORD(DWORD(i) + startVertex + vertexBase);
        pending += partIndices / 3;
        indexPosition += partIndices;
        vertexBase += partVertices;
    }
};

} // namespace

HRESULT CMergedGeometry::DrawParts(const std::vector<GeometryPart*>& parts)
{
    if (parts.empty())
        return 0;
    IDirect3DDevice8* device = CD3D8::GetInstance().GetDevice();
    CDynamicVertexBuffer* vb = CD3D8::GetInstance().dynamicVertexBuffer.get();
    if (!vb || !indexBuffer)
        return D3DERR_INVALIDCALL;
    // The base vertex is 0, which is why Append writes absolute vertex numbers.
    HRESULT hr = device->SetIndices(indexBuffer->Get(), 0);
    if (FAILED(hr))
        return hr;
    // The stream the indices point into.
    hr = device->SetVertexShader(kGeometryFvf);
    if (SUCCEEDED(hr))
        hr = vb->SetStreamSource(0);
    if (FAILED(hr))
        return hr;
    PartWriter writer{device, vb, indexBuffer.get(), indexCapacity};
    BYTE* indexBytes = nullptr;
    // Discarding gives fresh memory, so earlier draws may still be reading the old contents.
    hr = indexBuffer->Lock(0, 0, &indexBytes, D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK);
    if (FAILED(hr))
        return hr;
    writer.indexOut = reinterpret_cast<WORD*>(indexBytes);
    writer.indexLocked = true;

    // Starts where the shared buffer was last left off and takes all the room up to its end.
    writer.remaining = vb->capacity - vb->position;
    void* vertexData = nullptr;
    hr = vb->Lock(writer.remaining, &vertexData, &writer.startVertex);
    if (FAILED(hr)) {
        indexBuffer->Unlock();
        return hr;
    }
    writer.vertexOut = static_cast<GeometryVertex*>(vertexData);
    writer.vertexLocked = true;

    for (GeometryPart* part : parts) {
        if (!part)
            continue;
        const DWORD partVertices = DWORD(part->vertices.size());
        const DWORD partIndices = DWORD(part->indices.size());
        // The sum covers all batches of this call, since the index position is never set back.
        if (std::size_t(writer.indexPosition) + partIndices > indexCapacity)
            return writer.Fail(D3DERR_INVALIDCALL);
        if (writer.remaining < partVertices) {
            hr = writer.Restart(partVertices);
            if (FAILED(hr))
                return hr;
        }
        writer.Append(*part);
    }
    // Both buffers are unlocked whatever the first call returns, and the first failure is the one
    // kept.
    hr = vb->Unlock();
    const HRESULT ihr = indexBuffer->Unlock();
    if (SUCCEEDED(hr))
        hr = ihr;
    // Draws the last batch; the earlier ones were drawn by Restart.
    if (SUCCEEDED(hr) && writer.pending)
        hr = device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, writer.startVertex, writer.vertexBase,
                                          writer.indexStart, writer.pending);
    // Moves the shared position past the vertices written: capacity 1000 with 400 remaining gives
    // 600.
    vb->position = vb->capacity - writer.remaining;
    return hr;
}

} // namespace bren
