/*
 * Stores and edits the vertices of model meshes in three layouts: one frame of 24-byte vertices,
 * several such frames, and several frames of 16-bit positions that share one list of colours and
 * texture coordinates. CreateMeshByTag picks the layout from a file tag, Load fills it from the
 * stream, and the animated layouts blend two poses into the caller's memory by the model's current
 * key. A frame map built during loading turns the file's frame numbers into stored slots. Packed
 * frames are decoded into a float buffer on request, so each GetVertices on them needs a matching
 * ReleaseVertices, which writes the edits back.
 */
#include "framework/scene/model_mesh.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "framework/core/exception.h"
#include "framework/core/ref_block.h"
#include "framework/gfx/d3d_copy.h"
#include "framework/scene/maths.h"
#include "framework/scene/model.h"
#include "platform/d3dx/d3dx_mesh.h"

namespace bren {

// The positions that the smallest and largest 16-bit values decode to; EncodePacked clamps to
// them.
const float kPackedMin = kPackedScale * -32768.0f;
const float kPackedMax = kPackedScale * 32767.0f;

// Packs a coordinate in steps of 1/4096, dropping the rest towards zero: 1.5 becomes 6144, and
// 0.0001 becomes 0.
std::int16_t EncodePacked(float x)
{
    // Without the clamp a large coordinate would wrap in the 16-bit cast and land on the opposite
    // side of the model.
    x = std::clamp(x, kPackedMin, kPackedMax);
    return static_cast<std::int16_t>(static_cast<std::int32_t>(x * 4096.0f));
}

namespace {

// The low three bytes of a mesh tag name the layout; the top byte is its version.
constexpr DWORD kTagLetters = 0x00FFFFFFu;

float ReadF(const BYTE* p)
{
    float f;
    std::memcpy(&f, p, 4);
    return f;
}
void WriteF(BYTE* p, float f) { std::memcpy(p, &f, 4); }

// Per-byte colour blend: a + (((b - a) * ti) >> 8).
D3DCOLOR BlendColour(D3DCOLOR a, D3DCOLOR b, std::int32_t ti)
{
    D3DCOLOR out = 0;
    // Each 8-bit channel is blended on its own, so no carry or borrow reaches its neighbour.
    for (int s = 0; s < 32; s += 8) {
        const std::int32_t ca = std::int32_t((a >> s) & 0xFF), cb = std::int32_t((b >> s) & 0xFF);
        // With a channel going from 100 to 200 and ti 128 this gives 100 + (12800 >> 8) = 150. A
        // ti of 256 gives exactly b, and 0 gives exactly a.
        const std::int32_t c = ca + (((cb - ca) * ti) >> 8);
        out |= (DWORD(c) & 0xFF) << s;
    }
    return out;
}

// Blends two 24-byte vertices into out by kind (bit 0 colour, bit 1 u and v).
void BlendVertex(BYTE* out, const BYTE* a, const BYTE* b, float t, std::int32_t ti, bool colour, bool uv)
{
    // Positions are blended whatever the kind; only the colour and the texture coordinates depend
    // on the flags.
    for (int k = 0; k < 3; ++k) {
        const float x = ReadF(a + 4 * k);
        WriteF(out + 4 * k, x + t * (ReadF(b + 4 * k) - x));
    }
    D3DCOLOR ca, cb;
    std::memcpy(&ca, a + 12, 4);
    std::memcpy(&cb, b + 12, 4);
    // Without the colour flag the vertex keeps the colour of the first pose, not a mix.
    const D3DCOLOR c = colour ? BlendColour(ca, cb, ti) : ca;
    std::memcpy(out + 12, &c, 4);
    // Floats 4 and 5 are u and v at bytes 16 and 20; float 3 is skipped because those bytes hold
    // the colour.
    for (int k = 4; k < 6; ++k) {
        const float x = ReadF(a + 4 * k);
        WriteF(out + 4 * k, uv ? x + t * (ReadF(b + 4 * k) - x) : x);
    }
}

// Runs edit on the three floats at the start of each vertex and copies them back, so the other
// bytes of the stride stay untouched. Going through a local array keeps byte storage from being
// accessed as floats.
void EditPositions(BYTE* data, std::size_t count, std::size_t stride, const std::function<void(float*)>& edit)
{
    for (std::size_t i = 0; i < count; ++i) {
        float p[3];
        std::memcpy(p, data + i * stride, 12);
        edit(p);
        std::memcpy(data + i * stride, p, 12);
    }
}

void MirrorFloat(BYTE* data, std::size_t count, std::size_t stride, int axis)
{
    // Axes are numbered 1 to 3 for x, y and z; any other number leaves the mesh unchanged.
    if (axis < 1 || axis > 3)
        return;
    EditPositions(data, count, stride, [axis](float* p) { p[axis - 1] = -p[axis - 1]; });
}

// Only x, y and z of the transformed vector are kept. There is no division by w, so the matrix
// should be affine.
void TransformFloat(BYTE* data, std::size_t count, std::size_t stride, const D3DXMATRIX& m)
{
    EditPositions(data, count, stride, [&m](float* p) {
        D3DXVECTOR3 v(p[0], p[1], p[2]);
        D3DXVECTOR4 r;
        Vec3Transform(&r, &v, &m);
        p[0] = r.x;
        p[1] = r.y;
        p[2] = r.z;
    });
}

MeshRef NewMsh(DWORD fvf, WORD count) { return CreateMeshByTag(kModelTagMsh, fvf, count, 1); }

// Copies triangles * 3 vertices along the index buffer; indices outside the source leave a
// zero vertex.
bool ExpandAlong(CIndexBuffer* indices, DWORD triangles, const BYTE* source, WORD count, std::size_t stride,
                 BYTE* target)
{
    BYTE* locked = nullptr;
    // A triangle is three 16-bit indices, hence 6 bytes each. When the lock fails the target is
    // left as it was.
    if (!indices || FAILED(indices->Lock(0, triangles * 6, &locked, D3DLOCK_READONLY)) || !locked)
        return false;
    for (DWORD i = 0; i < triangles * 3; ++i) {
        WORD index;
        std::memcpy(&index, locked + i * 2, 2);
        // The target must start out zeroed, since a skipped index writes nothing to its slot.
        if (index < count)
            std::memcpy(target + i * stride, source + std::size_t(index) * stride, stride);
    }
    indices->Unlock();
    return true;
}

std::size_t Stride(DWORD fvf) { return D3DXGetFVFVertexSize(fvf); }

} // namespace

// Builds an empty mesh for a file tag, or returns null for an unknown one, a vertex size other
// than 24 bytes, or a framed mesh with no frames. The frame count is ignored for the single-frame
// layout.
MeshRef CreateMeshByTag(DWORD tag, DWORD fvf, WORD count, DWORD frames)
{
    // Versions 2 and 3 are stored like 0 and 1, so they are folded together here and later code
    // has only two cases: plain floats and packed positions.
    DWORD version = tag >> 24;
    if (version == 2)
        version = 0;
    else if (version == 3)
        version = 1;
    const DWORD letters = tag & kTagLetters;
    // Merging, drawing and collision all read 24-byte vertices: any other layout is refused.
    if (letters == kModelTagMsh && version <= 1) {
        if (Stride(fvf) != 24)
            return {};
        // The folded version goes back into the tag because CMshMesh::Load reads it from there to
        // choose the file layout.
        return MeshRef(new CMshMesh(letters | (version << 24), fvf, count));
    }
    if (letters == kModelTagTob && version <= 1 && Stride(fvf) == 24 && frames > 0) {
        if (version == 1)
            return MeshRef(new CPackedTobMesh(fvf, count, frames));
        return MeshRef(new CTobMesh(fvf, count, frames));
    }
    return {};
}

// ---- CMshMesh

CMshMesh::CMshMesh(DWORD tag, DWORD fvf, WORD count)
    : tag_(tag), fvf_(fvf), count_(count), bytes_(std::size_t(count) * Stride(fvf))
{
}

HRESULT CMshMesh::CopyFromVertexBuffer(IDirect3DVertexBuffer8* buffer)
{
    return ReadVertexBuffer(bytes_.data(), UINT(bytes_.size()), buffer);
}

// Version 0 is read straight into the vertices. Version 1 keeps two blocks in the file, first 12
// bytes of colour and texture coordinates per vertex, then three 16-bit coordinates per vertex,
// and they are joined here into 24-byte vertices. A mesh with no vertices loads without reading.
bool CMshMesh::Load(CStream& stream, DWORD, const std::set<DWORD>*)
{
    if ((tag_ >> 24) == 0)
        return bytes_.empty() || stream.Read(bytes_.data(), DWORD(bytes_.size()));
    std::vector<BYTE> records(std::size_t(count_) * 12);
    std::vector<std::int16_t> positions(std::size_t(count_) * 3);
    if (count_ && (!stream.Read(records.data(), DWORD(records.size())) ||
                   !stream.Read(positions.data(), DWORD(positions.size() * 2))))
        return false;
    // Both blocks must be complete before this loop, so a short version 1 file leaves the vertices
    // unchanged.
    for (std::size_t v = 0; v < count_; ++v) {
        BYTE* out = bytes_.data() + v * 24;
        for (int k = 0; k < 3; ++k)
            WriteF(out + 4 * k, float(positions[v * 3 + std::size_t(k)]) * kPackedScale);
        std::memcpy(out + 12, records.data() + v * 12, 12);
    }
    return true;
}

void CMshMesh::GetBoundingSphere(D3DXVECTOR3* centre, float* radius)
{
    D3DXComputeBoundingSphere(bytes_.data(), count_, fvf_, centre, radius);
}

// A single-frame mesh has no poses to blend, so asking for animated vertices is an error of the
// caller.
void CMshMesh::WriteAnimatedVertices(void*, DWORD, const CModel&)
{
    throw Common::CException("Invalid Call");
}

HRESULT CMshMesh::CopyToVertexBuffer(IDirect3DVertexBuffer8* buffer, DWORD)
{
    return WriteVertexBuffer(buffer, bytes_.data(), UINT(bytes_.size()));
}

void CMshMesh::Mirror(int axis) { MirrorFloat(bytes_.data(), count_, Stride(fvf_), axis); }

void CMshMesh::Scale(const D3DXVECTOR3& s)
{
    EditPositions(bytes_.data(), count_, Stride(fvf_), [&s](float* p) {
        p[0] *= s.x;
        p[1] *= s.y;
        p[2] *= s.z;
    });
}

void CMshMesh::Translate(const D3DXVECTOR3& d)
{
    EditPositions(bytes_.data(), count_, Stride(fvf_), [&d](float* p) {
        p[0] += d.x;
        p[1] += d.y;
        p[2] += d.z;
    });
}

void CMshMesh::Transform(const D3DXMATRIX& m) { TransformFloat(bytes_.data(), count_, Stride(fvf_), m); }

// One block with its count, the bytes copied once: effects that write their vertices take one each.
MeshRef CMshMesh::Clone() { return MakeRefObject<CMshMesh>(*this); }

MeshRef CMshMesh::ExpandFaces(CIndexBuffer* indices, DWORD triangles)
{
    MeshRef out = NewMsh(fvf_, WORD(triangles * 3));
    if (out)
        ExpandAlong(indices, triangles, bytes_.data(), count_, Stride(fvf_), out->GetVerticesForWrite(0));
    return out;
}

// ---- CFramedMesh

DWORD CFramedMesh::Slot(DWORD frame) const
{
    // Without a map the frame number is the slot itself, and one past the end falls back to slot
    // 0.
    if (slots_.empty())
        return frame < frames_ ? frame : 0;
    // With a map the number is the file's own: if frames 3 and 7 were loaded, 7 gives slot 1, and
    // 5, which was not loaded, gives slot 0.
    auto it = slots_->find(frame);
    return it == slots_->end() || it->second >= frames_ ? 0 : it->second;
}

bool CFramedMesh::LoadFrames(CStream& stream, DWORD fileFrames, const std::set<DWORD>* used, BYTE* data,
                             DWORD frameBytes)
{
    if (!used) {
        // The product is taken in 64 bits so that a large frame count cannot wrap into a small
        // read that would pass.
        const std::uint64_t total = std::uint64_t(std::min(fileFrames, frames_)) * frameBytes;
        if (total == 0)
            return true;
        if (total > 0x7FFFFFFFu)
            return false;
        if (!stream.Read(data, DWORD(total)))
            return false;
        // A file with more frames than the mesh can hold fails, even though the frames that fit
        // have been read by now.
        return fileFrames <= frames_;
    }
    // The reference takes ownership at once, so the map is released with the mesh even if a read
    // below fails; the raw pointer is kept only for filling it.
    auto* map = new FrameSlotMap();
    slots_.reset(map);
    DWORD count = 0;
    for (DWORD i = 0; i < fileFrames; ++i) {
        // Wanted frames are packed together in file order. Once the storage is full, further
        // wanted frames are skipped and get no map entry, so Slot sends them to 0.
        if (used->count(i) && count < frames_) {
            (*map)[i] = count;
            if (frameBytes && !stream.Read(data + std::size_t(count) * frameBytes, frameBytes))
                return false;
            ++count;
        } else if (frameBytes) {
            // A skipped frame must lie wholly inside the stream, so a file cut short there fails
            // just as it would in a frame that is read. The second Seek argument of 1 moves from
            // the current position.
            const DWORD at = stream.Tell();
            if (std::uint64_t(at) + frameBytes > stream.GetSize() || !stream.Seek(LONG(frameBytes), 1))
                return false;
        }
    }
    return true;
}

// ---- CTobMesh

CTobMesh::CTobMesh(DWORD fvf, WORD count, DWORD frames)
    : CFramedMesh(fvf, count, frames), frameBytes_(DWORD(count) * DWORD(Stride(fvf))),
      data_(std::size_t(frames) * frameBytes_)
{
}

HRESULT CTobMesh::CopyFromVertexBuffer(IDirect3DVertexBuffer8* buffer)
{
    return ReadVertexBuffer(GetVertices(0), frameBytes_, buffer);
}

bool CTobMesh::Load(CStream& stream, DWORD fileFrames, const std::set<DWORD>* used)
{
    return LoadFrames(stream, fileFrames, used, data_.data(), frameBytes_);
}

// The sphere covers the vertices of all stored frames, so it holds for any of the poses and need
// not follow the animation.
void CTobMesh::GetBoundingSphere(D3DXVECTOR3* centre, float* radius)
{
    D3DXComputeBoundingSphere(data_.data(), DWORD(count_) * frames_, fvf_, centre, radius);
}

void CTobMesh::WriteAnimatedVertices(void* destination, DWORD kind, const CModel& model)
{
    const AnimationFrame* key = model.CurrentKey();
    if (!key) {
        std::memcpy(destination, GetVertices(0), frameBytes_);
        return;
    }
    // Apart from the two flag bits the kind must be the position blend; for any other kind the
    // destination is not written.
    if ((kind & ~3u) != kBlendPositions)
        return;
    const BYTE* a = GetVertices(key->poseFrom);
    const BYTE* b = GetVertices(key->poseTo);
    const float t = key->weight;
    // Colours use the weight in 256ths, so 0.5 becomes 128.
    const std::int32_t ti = std::int32_t(t * 256.0f);
    auto* out = static_cast<BYTE*>(destination);
    for (std::size_t v = 0; v < count_; ++v)
        BlendVertex(out + v * 24, a + v * 24, b + v * 24, t, ti, kind & kBlendColour, kind & kBlendUv);
}

HRESULT CTobMesh::CopyToVertexBuffer(IDirect3DVertexBuffer8* buffer, DWORD frame)
{
    return WriteVertexBuffer(buffer, GetVertices(frame), frameBytes_);
}

void CTobMesh::Mirror(int axis) { MirrorFloat(data_.data(), std::size_t(count_) * frames_, Stride(fvf_), axis); }

void CTobMesh::Scale(const D3DXVECTOR3& s)
{
    EditPositions(data_.data(), std::size_t(count_) * frames_, Stride(fvf_), [&s](float* p) {
        p[0] *= s.x;
        p[1] *= s.y;
        p[2] *= s.z;
    });
}

void CTobMesh::Translate(const D3DXVECTOR3& d)
{
    EditPositions(data_.data(), std::size_t(count_) * frames_, Stride(fvf_), [&d](float* p) {
        p[0] += d.x;
        p[1] += d.y;
        p[2] += d.z;
    });
}

void CTobMesh::Transform(const D3DXMATRIX& m)
{
    TransformFloat(data_.data(), std::size_t(count_) * frames_, Stride(fvf_), m);
}

// One block with its count: effects that write their vertices take one each.
MeshRef CTobMesh::Clone() { return MakeRefObject<CTobMesh>(*this); }

// The result has a single frame and three vertices of its own per triangle, with no index sharing.
MeshRef CTobMesh::ExpandFaces(CIndexBuffer* indices, DWORD triangles)
{
    // The unwelded mesh holds the last stored frame.
    MeshRef out = NewMsh(fvf_, WORD(triangles * 3));
    if (out && frames_)
        ExpandAlong(indices, triangles, data_.data() + std::size_t(frames_ - 1) * frameBytes_, count_, Stride(fvf_),
                    out->GetVerticesForWrite(0));
    return out;
}

MeshRef CTobMesh::ExtractFrame(DWORD frame)
{
    MeshRef out = NewMsh(fvf_, count_);
    if (out)
        std::memcpy(out->GetVerticesForWrite(0), GetVertices(frame), frameBytes_);
    return out;
}

// The blend becomes a framed mesh with one frame and no frame map.
MeshRef CTobMesh::BlendFrames(DWORD a, DWORD b, bool colour, bool uv, float w)
{
    auto* m = new CTobMesh(fvf_, count_, 1);
    const BYTE* pa = GetVertices(a);
    const BYTE* pb = GetVertices(b);
    const std::int32_t ti = std::int32_t(w * 256.0f);
    for (std::size_t v = 0; v < count_; ++v)
        BlendVertex(m->data_.data() + v * 24, pa + v * 24, pb + v * 24, w, ti, colour, uv);
    return MeshRef(m);
}

// ---- CCachedFrameMesh

CCachedFrameMesh::CCachedFrameMesh(DWORD fvf, WORD count, DWORD frames)
    : CFramedMesh(fvf, count, frames), records_(std::size_t(count) * 12)
{
}

CCachedFrameMesh::~CCachedFrameMesh() = default;

HRESULT CCachedFrameMesh::CopyFromVertexBuffer(IDirect3DVertexBuffer8* buffer)
{
    // The buffer is read into a temporary first, so a failed read leaves the packed frame as it
    // was.
    std::vector<BYTE> frame(std::size_t(count_) * 24);
    const HRESULT hr = ReadVertexBuffer(frame.data(), UINT(frame.size()), buffer);
    if (SUCCEEDED(hr))
        EncodeFrame(0, frame.data());
    return hr;
}

// The colours and texture coordinates come once, ahead of the frames, because all frames share
// them; only the packed positions repeat per frame.
bool CCachedFrameMesh::Load(CStream& stream, DWORD fileFrames, const std::set<DWORD>* used)
{
    if (!records_.empty() && !stream.Read(records_.data(), DWORD(records_.size())))
        return false;
    return LoadFrames(stream, fileFrames, used, reinterpret_cast<BYTE*>(GetPackedData()), GetFrameBytes());
}

// Hands out a float copy of a packed frame. Repeated calls for the same frame return the same
// buffer and raise its use count, so callers see each other's edits.
BYTE* CCachedFrameMesh::GetVertices(DWORD frame)
{
    auto it = cache_.find(frame);
    if (it == cache_.end()) {
        it = cache_.emplace(frame, Entry{}).first;
        it->second.buffer.assign(std::size_t(count_) * 24, 0);
        DecodeFrame(frame, it->second.buffer.data());
    }
    ++it->second.uses;
    return it->second.buffer.data();
}

// Encodes the buffer back when its last user lets go. Until then edits exist only in the buffer,
// and the pointer must not be used after the last release. A frame that is not in the cache is
// ignored.
void CCachedFrameMesh::ReleaseVertices(DWORD frame)
{
    auto it = cache_.find(frame);
    if (it == cache_.end())
        return;
    if (--it->second.uses != 0)
        return;
    EncodeFrame(frame, it->second.buffer.data());
    cache_.erase(it);
}

// Decodes from the packed data and not from the cache, so edits in a buffer not yet released do
// not show.
HRESULT CCachedFrameMesh::CopyToVertexBuffer(IDirect3DVertexBuffer8* buffer, DWORD frame)
{
    std::vector<BYTE> vertices(std::size_t(count_) * 24);
    DecodeFrame(frame, vertices.data());
    return WriteVertexBuffer(buffer, vertices.data(), UINT(vertices.size()));
}

// ---- CPackedTobMesh

CPackedTobMesh::CPackedTobMesh(DWORD fvf, WORD count, DWORD frames)
    : CCachedFrameMesh(fvf, count, frames), packed_(std::size_t(frames) * count * 3)
{
}

void CPackedTobMesh::DecodeFrame(DWORD frame, BYTE* destination)
{
    const std::int16_t* p = GetPackedFrame(frame);
    for (std::size_t v = 0; v < count_; ++v) {
        for (int k = 0; k < 3; ++k)
            WriteF(destination + v * 24 + 4 * std::size_t(k), float(p[v * 3 + std::size_t(k)]) * kPackedScale);
        std::memcpy(destination + v * 24 + 12, records_.data() + v * 12, 12);
    }
}

void CPackedTobMesh::EncodeFrame(DWORD frame, const BYTE* source)
{
    std::int16_t* p = GetPackedFrame(frame);
    for (std::size_t v = 0; v < count_; ++v) {
        for (int k = 0; k < 3; ++k)
            p[v * 3 + std::size_t(k)] = EncodePacked(ReadF(source + v * 24 + 4 * std::size_t(k)));
        // These records belong to all frames, so a colour or texture coordinate changed through
        // one frame changes in the others too.
        std::memcpy(records_.data() + v * 12, source + v * 24 + 12, 12);
    }
}

ref_object<CCachedFrameMesh> CPackedTobMesh::CreateSameKind(DWORD fvf, WORD count, DWORD frames)
{
    return ref_object<CCachedFrameMesh>(new CPackedTobMesh(fvf, count, frames));
}

void CPackedTobMesh::GetBoundingSphere(D3DXVECTOR3* centre, float* radius)
{
    // The points cover all frames, unpacked to bare 12-byte positions to match the D3DFVF_XYZ
    // format given below.
    std::vector<float> points(packed_.size());
    for (std::size_t i = 0; i < packed_.size(); ++i)
        points[i] = float(packed_[i]) * kPackedScale;
    D3DXComputeBoundingSphere(points.data(), DWORD(points.size() / 3), D3DFVF_XYZ, centre, radius);
}

void CPackedTobMesh::WriteAnimatedVertices(void* destination, DWORD, const CModel& model)
{
    auto* out = static_cast<BYTE*>(destination);
    const AnimationFrame* key = model.CurrentKey();
    if (!key) {
        DecodeFrame(0, out);
        return;
    }
    const std::int16_t* a = GetPackedFrame(key->poseFrom);
    const std::int16_t* b = GetPackedFrame(key->poseTo);
    // The weight is taken in 4096ths, so 0.5 becomes 2048.
    const std::int32_t e = std::int16_t(std::int32_t(key->weight * 4096.0f));
    float scale;
    const std::uint32_t bits = 0x337FFFF3u;
    std::memcpy(&scale, &bits, 4);
    for (std::size_t v = 0; v < count_; ++v) {
        for (int k = 0; k < 3; ++k) {
            const std::size_t i = v * 3 + std::size_t(k);
            // The product carries both the 4096 of the packed position and the 4096 of the weight,
            // and the scale, about 2 to the power of -24, removes both in one multiplication. From
            // 4096 to 8192 at half weight: 4096 * 2048 + 4096 * 4096 = 25165824, which gives about
            // 1.5.
            const std::int32_t value = (std::int32_t(b[i]) - a[i]) * e + std::int32_t(a[i]) * 4096;
            WriteF(out + v * 24 + 4 * std::size_t(k), float(value) * scale);
        }
        std::memcpy(out + v * 24 + 12, records_.data() + v * 12, 12);
    }
}

void CPackedTobMesh::Mirror(int axis)
{
    if (axis < 1 || axis > 3)
        return;
    // Coordinates lie in threes, so axis 2 starts at element 1 and touches 1, 4, 7 and so on
    // through all frames.
    for (std::size_t i = std::size_t(axis - 1); i < packed_.size(); i += 3)
        packed_[i] = std::int16_t(-packed_[i]);
}

void CPackedTobMesh::Scale(const D3DXVECTOR3& s)
{
    // The factors are themselves packed in 4096ths and clamped to the same range as positions. A
    // factor of 1.5 is 6144, so a stored 1000 becomes (1000 * 6144) >> 12 = 1500.
    const std::int32_t f[3] = {EncodePacked(s.x), EncodePacked(s.y), EncodePacked(s.z)};
    for (std::size_t i = 0; i < packed_.size(); ++i)
        packed_[i] = std::int16_t((std::int32_t(packed_[i]) * f[i % 3]) >> 12);
}

void CPackedTobMesh::Translate(const D3DXVECTOR3& d)
{
    const std::int32_t o[3] = {EncodePacked(d.x), EncodePacked(d.y), EncodePacked(d.z)};
    // The sum is kept modulo 65536, so a position pushed past the packed range comes back at its
    // other end, whereas Transform clamps.
    for (std::size_t i = 0; i < packed_.size(); ++i)
        packed_[i] = std::int16_t(std::uint16_t(std::int32_t(packed_[i]) + o[i % 3]));
}

// Goes through floats and back, so each call rounds to packed steps and clamps what leaves the
// range.
void CPackedTobMesh::Transform(const D3DXMATRIX& m)
{
    for (std::size_t i = 0; i + 2 < packed_.size(); i += 3) {
        D3DXVECTOR3 v(float(packed_[i]) * kPackedScale, float(packed_[i + 1]) * kPackedScale,
                      float(packed_[i + 2]) * kPackedScale);
        D3DXVECTOR4 r;
        Vec3Transform(&r, &v, &m);
        packed_[i] = EncodePacked(r.x);
        packed_[i + 1] = EncodePacked(r.y);
        packed_[i + 2] = EncodePacked(r.z);
    }
}

// Decoded buffers are not copied: edits not yet released stay with the original. The frame map is
// shared, not duplicated.
MeshRef CPackedTobMesh::Clone()
{
    auto* m = new CPackedTobMesh(fvf_, count_, frames_);
    m->records_ = records_;
    m->packed_ = packed_;
    m->slots_ = slots_;
    return MeshRef(m);
}

MeshRef CPackedTobMesh::ExpandFaces(CIndexBuffer* indices, DWORD triangles)
{
    BYTE* locked = nullptr;
    if (!indices || FAILED(indices->Lock(0, triangles * 6, &locked, D3DLOCK_READONLY)) || !locked)
        return {};
    // Unlike the expansion of the float meshes, this one keeps all frames, so the result can still
    // be animated.
    auto* m = new CPackedTobMesh(fvf_, WORD(triangles * 3), frames_);
    for (DWORD i = 0; i < triangles * 3; ++i) {
        WORD index;
        std::memcpy(&index, locked + i * 2, 2);
        if (index >= count_)
            continue;
        std::memcpy(m->records_.data() + std::size_t(i) * 12, records_.data() + std::size_t(index) * 12, 12);
        // Frames lie one after another, each count_ vertices long. With 4 vertices, vertex 2 of
        // frame 1 starts at (1 * 4 + 2) * 3 = 18.
        for (DWORD f = 0; f < frames_; ++f)
            for (int k = 0; k < 3; ++k)
                m->packed_[(std::size_t(f) * m->count_ + i) * 3 + std::size_t(k)] =
                    packed_[(std::size_t(f) * count_ + index) * 3 + std::size_t(k)];
    }
    indices->Unlock();
    // The slots keep their order, so the same frame numbers stay valid for the expanded mesh.
    m->slots_ = slots_;
    return MeshRef(m);
}

MeshRef CPackedTobMesh::ExtractFrame(DWORD frame)
{
    MeshRef out = NewMsh(fvf_, count_);
    if (out) {
        DecodeFrame(frame, out->GetVerticesForWrite(0));
        out->ReleaseVertices(0);
    }
    return out;
}

// The colour and texture flags have no effect, since both poses use the same records. The result
// is a single-frame float mesh, not a packed one.
MeshRef CPackedTobMesh::BlendFrames(DWORD a, DWORD b, bool, bool, float w)
{
    MeshRef out = NewMsh(fvf_, count_);
    if (!out)
        return out;
    const std::int32_t m = std::int16_t(std::int32_t(std::clamp(w, kPackedMin, kPackedMax) * 4096.0f));
    const std::int16_t* pa = GetPackedFrame(a);
    const std::int16_t* pb = GetPackedFrame(b);
    BYTE* dst = out->GetVerticesForWrite(0);
    for (std::size_t v = 0; v < count_; ++v) {
        for (int k = 0; k < 3; ++k) {
            const std::size_t i = v * 3 + std::size_t(k);
            // Rounds down to a whole packed step, unlike WriteAnimatedVertices: halfway from 1000
            // to 1001 gives 1000 + (2048 >> 12) = 1000, where the other keeps the half step.
            const std::int16_t c = std::int16_t(pa[i] + (((std::int32_t(pb[i]) - pa[i]) * m) >> 12));
            WriteF(dst + v * 24 + 4 * std::size_t(k), float(c) * kPackedScale);
        }
        std::memcpy(dst + v * 24 + 12, records_.data() + v * 12, 12);
    }
    return out;
}

} // namespace bren
