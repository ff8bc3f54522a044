#pragma once
// Static geometry merged from many models: transformed vertices and indices appended to two
// lists, cut into parts by a spatial split, and the visible parts streamed each frame through
// the device's shared dynamic vertex buffer and an index buffer of the geometry's own.
// The merged lists keep 32-bit indices so that a large map cannot wrap; each part re-indexes
// its own vertices in 16 bits and holds at most 65536 of them.
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/gfx/d3d_resource.h"
#include "framework/gfx/texture_cache.h"
#include "platform/d3dx/d3dx_math.h"
#include "platform/win32/win_types.h"

namespace bren {

class CCamera;
class CModel;
class CRenderPreset;

struct GeometryVertex {
    float x, y, z;
    DWORD diffuse;
    float u, v;
};
static_assert(sizeof(GeometryVertex) == 24);

constexpr DWORD kGeometryFvf = 0x142; // D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1
constexpr WORD kGeometryPresetCode = 1200;
constexpr DWORD kMaxPartVertices = 65536;

struct GeometryPart {
    D3DXVECTOR3 centre{0, 0, 0};
    float radius = 0;
    std::vector<GeometryVertex> vertices;
    std::vector<WORD> indices; // three per triangle, local to the part

    // Fills the part from the listed faces (numbers into the face array, three indices each).
    // False, and the part unchanged, when the faces would need more than 65536 vertices.
    bool Build(const std::vector<DWORD>& faces, const std::vector<GeometryVertex>* vertexArray,
               const std::vector<DWORD>* faceArray);
};

struct GeometryStats {
    DWORD parts = 0;
    DWORD emptyParts = 0;
    DWORD triangles = 0;
    DWORD fewestTriangles = 0xFFFFFFFFu;
    DWORD mostTriangles = 0;
    DWORD vertices = 0;
    DWORD fewestVertices = 0xFFFFFFFFu;
    DWORD mostVertices = 0;

    void Add(const GeometryPart& part);
};

// Called while drawing with the first free texture stage and the camera.
class CGeometryExtraDrawer {
public:
    virtual ~CGeometryExtraDrawer() = default;
    virtual HRESULT Draw(DWORD stage, CCamera* camera) = 0;
};

class CMeshGeometry {
public:
    virtual ~CMeshGeometry() = default;
    virtual GeometryStats GetStats() = 0;
    virtual bool IsEmpty() = 0;
    virtual CTextureHandle GetTexture() = 0;
    virtual void AddMesh(CModel& model, const D3DXMATRIX& transform) = 0;
    virtual void Build() = 0;
    virtual void Draw(CCamera* camera, CGeometryExtraDrawer* extra) = 0;
    virtual HRESULT DrawVisible(CCamera* camera) = 0;
    virtual DWORD CountVisibleTriangles(CCamera* camera) = 0;
    virtual void ColourPartsRandomly() {}
    virtual void SetOption(DWORD) {}
};

class CEmptyGeometry final : public CMeshGeometry {
public:
    CEmptyGeometry();
    GeometryStats GetStats() override { return {}; }
    bool IsEmpty() override { return true; }
    CTextureHandle GetTexture() override { return *texture; }
    void AddMesh(CModel&, const D3DXMATRIX&) override {}
    void Build() override {}
    void Draw(CCamera*, CGeometryExtraDrawer*) override {}
    HRESULT DrawVisible(CCamera*) override { return 0; }
    DWORD CountVisibleTriangles(CCamera*) override { return 0; }

    ref_object<CTextureHandle> texture;
};

class CMergedGeometry : public CMeshGeometry {
public:
    CMergedGeometry();
    bool IsEmpty() override { return empty != 0; }
    CTextureHandle GetTexture() override { return texture ? *texture : CTextureHandle(); }
    void AddMesh(CModel& model, const D3DXMATRIX& transform) override;
    // Makes the draw resources and drops the merged lists.
    void Build() override;
    void Draw(CCamera* camera, CGeometryExtraDrawer* extra) override;
    HRESULT DrawParts(const std::vector<GeometryPart*>& parts);

    ref_object<CTextureHandle> texture;
    BYTE empty = 1;
    ref_object<GeometryVertex> vertexArray;
    ref_object<CIndexBuffer> indexBuffer;
    DWORD indexCapacity = 0;
    CRenderPreset* preset = nullptr;
    ref_object<std::vector<GeometryVertex>> vertices;
    ref_object<std::vector<DWORD>> indices;
};

} // namespace bren
