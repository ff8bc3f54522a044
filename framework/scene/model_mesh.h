#pragma once
// The vertex holders of models: one frame for static models, many frames of one vertex count for
// frame-animated ones, plain or with positions packed to 16 bits and decoded on demand.
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/gfx/d3d_resource.h"
#include "framework/io/stream.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3dx/d3dx_math.h"

namespace bren {

class CModel;
class CModelMesh;

inline constexpr DWORD kModelTagMsh = 0x0068736Du;
inline constexpr DWORD kModelTagTob = 0x00626F74u;
inline constexpr DWORD kModelFvf = 0x142u; // XYZ | DIFFUSE | TEX1
inline constexpr DWORD kBlendPositions = 0x80000000u;
inline constexpr DWORD kBlendColour = 0x1u;
inline constexpr DWORD kBlendUv = 0x2u;

// The 24-byte vertex of the model files.
struct ModelVertex {
    float x, y, z;
    D3DCOLOR diffuse;
    float u, v;
};
static_assert(sizeof(ModelVertex) == 24);

// A packed component p stands for p / 4096.
inline constexpr float kPackedScale = 1.0f / 4096.0f;
extern const float kPackedMin; // -8.0
extern const float kPackedMax; // 7.999755859375
// Clamp to the packed range, times 4096, truncated toward zero.
std::int16_t EncodePacked(float x);

using MeshRef = ref_object<CModelMesh>;
using FrameSlotMap = std::map<DWORD, DWORD>;

class CModelMesh {
public:
    virtual ~CModelMesh() = default;
    virtual HRESULT CopyFromVertexBuffer(IDirect3DVertexBuffer8* buffer) = 0;
    // The vertex data of a model file; false when the stream ends early.
    virtual bool Load(CStream& stream, DWORD fileFrames, const std::set<DWORD>* usedFrames) = 0;
    virtual DWORD Reserved() const { return 0; }
    virtual WORD GetVertexCount() const = 0;
    virtual DWORD GetFrameCount() const = 0;
    virtual DWORD GetFVF() const = 0;
    virtual void GetBoundingSphere(D3DXVECTOR3* centre, float* radius) = 0;
    virtual BYTE* GetVertices(DWORD frame) = 0;
    virtual BYTE* GetVerticesForWrite(DWORD frame) = 0;
    virtual void ReleaseVertices(DWORD frame) = 0;
    // Vertex count 24-byte vertices of the model's current key.
    virtual void WriteAnimatedVertices(void* destination, DWORD kind, const CModel& model) = 0;
    virtual HRESULT CopyToVertexBuffer(IDirect3DVertexBuffer8* buffer, DWORD frame) = 0;
    virtual void Mirror(int axis) = 0; // 1 x, 2 y, 3 z
    virtual void Scale(const D3DXVECTOR3& factors) = 0;
    virtual void Translate(const D3DXVECTOR3& offset) = 0;
    virtual void Transform(const D3DXMATRIX& matrix) = 0;
    virtual MeshRef Clone() = 0;
    // Three vertices of its own per triangle, in triangle order.
    virtual MeshRef ExpandFaces(CIndexBuffer* indices, DWORD triangles) = 0;
    virtual MeshRef ExtractFrame(DWORD frame) = 0;
    virtual MeshRef BlendFrames(DWORD a, DWORD b, bool colour, bool uv, float w) = 0;
};

// Static mesh: the vertices of one frame.
class CMshMesh final : public CModelMesh {
public:
    CMshMesh(DWORD tag, DWORD fvf, WORD count);
    HRESULT CopyFromVertexBuffer(IDirect3DVertexBuffer8* buffer) override;
    bool Load(CStream& stream, DWORD fileFrames, const std::set<DWORD>* usedFrames) override;
    WORD GetVertexCount() const override { return count_; }
    DWORD GetFrameCount() const override { return 1; }
    DWORD GetFVF() const override { return fvf_; }
    void GetBoundingSphere(D3DXVECTOR3* centre, float* radius) override;
    BYTE* GetVertices(DWORD) override { return bytes_.data(); }
    BYTE* GetVerticesForWrite(DWORD) override { return bytes_.data(); }
    void ReleaseVertices(DWORD) override {}
    void WriteAnimatedVertices(void* destination, DWORD kind, const CModel& model) override;
    HRESULT CopyToVertexBuffer(IDirect3DVertexBuffer8* buffer, DWORD frame) override;
    void Mirror(int axis) override;
    void Scale(const D3DXVECTOR3& factors) override;
    void Translate(const D3DXVECTOR3& offset) override;
    void Transform(const D3DXMATRIX& matrix) override;
    MeshRef Clone() override;
    MeshRef ExpandFaces(CIndexBuffer* indices, DWORD triangles) override;
    MeshRef ExtractFrame(DWORD) override { return Clone(); }
    MeshRef BlendFrames(DWORD, DWORD, bool, bool, float) override { return Clone(); }
    DWORD GetTag() const { return tag_; }

private:
    CMshMesh(const CMshMesh& other) = default;
    template <class T> friend class ref_object_block_inline;

    DWORD tag_;
    DWORD fvf_;
    WORD count_;
    std::vector<BYTE> bytes_;
};

// Base of the frame-animated meshes.
class CFramedMesh : public CModelMesh {
public:
    CFramedMesh(DWORD fvf, WORD count, DWORD frames) : fvf_(fvf), count_(count), frames_(frames) {}
    WORD GetVertexCount() const override { return count_; }
    DWORD GetFrameCount() const override { return frames_; }
    DWORD GetFVF() const override { return fvf_; }
    // Storage slot of a file frame; frames without one fall back to slot 0.
    DWORD Slot(DWORD frame) const;
    const ref_object<FrameSlotMap>& GetSlotMap() const { return slots_; }

protected:
    // Reads fileFrames frames of frameBytes each into data (only the used ones when given).
    bool LoadFrames(CStream& stream, DWORD fileFrames, const std::set<DWORD>* usedFrames, BYTE* data,
                    DWORD frameBytes);

    DWORD fvf_;
    WORD count_;
    DWORD frames_;
    ref_object<FrameSlotMap> slots_;
};

// Frame-animated mesh with plain vertices for every frame.
class CTobMesh final : public CFramedMesh {
public:
    CTobMesh(DWORD fvf, WORD count, DWORD frames);
    HRESULT CopyFromVertexBuffer(IDirect3DVertexBuffer8* buffer) override;
    bool Load(CStream& stream, DWORD fileFrames, const std::set<DWORD>* usedFrames) override;
    void GetBoundingSphere(D3DXVECTOR3* centre, float* radius) override;
    BYTE* GetVertices(DWORD frame) override { return data_.data() + std::size_t(Slot(frame)) * frameBytes_; }
    BYTE* GetVerticesForWrite(DWORD frame) override { return GetVertices(frame); }
    void ReleaseVertices(DWORD) override {}
    void WriteAnimatedVertices(void* destination, DWORD kind, const CModel& model) override;
    HRESULT CopyToVertexBuffer(IDirect3DVertexBuffer8* buffer, DWORD frame) override;
    void Mirror(int axis) override;
    void Scale(const D3DXVECTOR3& factors) override;
    void Translate(const D3DXVECTOR3& offset) override;
    void Transform(const D3DXMATRIX& matrix) override;
    MeshRef Clone() override;
    MeshRef ExpandFaces(CIndexBuffer* indices, DWORD triangles) override;
    MeshRef ExtractFrame(DWORD frame) override;
    MeshRef BlendFrames(DWORD a, DWORD b, bool colour, bool uv, float w) override;

private:
    CTobMesh(const CTobMesh& other) = default;
    template <class T> friend class ref_object_block_inline;

    DWORD frameBytes_;
    std::vector<BYTE> data_;
};

// Frames decoded into counted buffers; the last release writes a buffer back.
class CCachedFrameMesh : public CFramedMesh {
public:
    CCachedFrameMesh(DWORD fvf, WORD count, DWORD frames);
    ~CCachedFrameMesh() override;
    HRESULT CopyFromVertexBuffer(IDirect3DVertexBuffer8* buffer) override;
    bool Load(CStream& stream, DWORD fileFrames, const std::set<DWORD>* usedFrames) override;
    BYTE* GetVertices(DWORD frame) override;
    BYTE* GetVerticesForWrite(DWORD frame) override { return GetVertices(frame); }
    void ReleaseVertices(DWORD frame) override;
    HRESULT CopyToVertexBuffer(IDirect3DVertexBuffer8* buffer, DWORD frame) override;

    virtual DWORD GetFrameBytes() const = 0;
    virtual std::int16_t* GetPackedData() = 0;
    BYTE* GetVertexRecords() { return records_.data(); }
    virtual void DecodeFrame(DWORD frame, BYTE* destination) = 0;
    virtual void EncodeFrame(DWORD frame, const BYTE* source) = 0;
    virtual ref_object<CCachedFrameMesh> CreateSameKind(DWORD fvf, WORD count, DWORD frames) = 0;
    std::int16_t* GetPackedFrame(DWORD frame)
    {
        return GetPackedData() + std::size_t(Slot(frame)) * count_ * 3;
    }
    // Frames currently decoded and their use counts.
    std::size_t CachedFrames() const { return cache_.size(); }

protected:
    struct Entry {
        DWORD uses = 0;
        std::vector<BYTE> buffer;
    };
    std::vector<BYTE> records_; // 12 bytes per vertex: colour, u, v
    std::map<DWORD, Entry> cache_;
};

class CPackedTobMesh final : public CCachedFrameMesh {
public:
    CPackedTobMesh(DWORD fvf, WORD count, DWORD frames);
    void GetBoundingSphere(D3DXVECTOR3* centre, float* radius) override;
    void WriteAnimatedVertices(void* destination, DWORD kind, const CModel& model) override;
    void Mirror(int axis) override;
    void Scale(const D3DXVECTOR3& factors) override;
    void Translate(const D3DXVECTOR3& offset) override;
    void Transform(const D3DXMATRIX& matrix) override;
    MeshRef Clone() override;
    MeshRef ExpandFaces(CIndexBuffer* indices, DWORD triangles) override;
    MeshRef ExtractFrame(DWORD frame) override;
    MeshRef BlendFrames(DWORD a, DWORD b, bool colour, bool uv, float w) override;

    DWORD GetFrameBytes() const override { return DWORD(count_) * 6; }
    std::int16_t* GetPackedData() override { return packed_.data(); }
    void DecodeFrame(DWORD frame, BYTE* destination) override;
    void EncodeFrame(DWORD frame, const BYTE* source) override;
    ref_object<CCachedFrameMesh> CreateSameKind(DWORD fvf, WORD count, DWORD frames) override;

private:
    std::vector<std::int16_t> packed_; // frame, vertex, x y z
};

// The mesh class for a model file tag; none for an unknown tag or version.
MeshRef CreateMeshByTag(DWORD tag, DWORD fvf, WORD count, DWORD frames);

} // namespace bren
