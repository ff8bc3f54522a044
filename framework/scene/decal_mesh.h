#pragma once
// A decal: a box projected onto triangles. Triangles facing along the box's forward direction
// are clipped against its six faces, textured across its cross-section and gathered into small
// fixed vertex and index arrays drawn in one call.
#include <vector>

#include "platform/d3dx/d3dx_math.h"
#include "platform/win32/win_types.h"

namespace bren {

struct DecalVertex {
    float x, y, z;
    DWORD diffuse;
    float u, v;
};
static_assert(sizeof(DecalVertex) == 24);

constexpr DWORD kDecalFvf = 0x142; // D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1
constexpr int kDecalVertexCapacity = 256;
constexpr int kDecalIndexCapacity = 768;

class CDecalMesh {
public:
    CDecalMesh();
    virtual ~CDecalMesh();

    virtual int GetVertexCount() const { return vertexCount; }
    virtual int GetIndexCount() const { return indexCount; }
    // Appends the pieces of the source triangles (24-byte vertices, position first; three
    // 16-bit indices per triangle) inside the box of this size around centre.
    virtual void Build(const D3DXVECTOR3& size, const D3DXVECTOR3& centre, const D3DXVECTOR3& forward,
                       const D3DXVECTOR3& up, int triangleCount, const void* vertices, const WORD* triangles);
    // Draws on the device of CD3D8; 0 without drawing when nothing is held.
    virtual HRESULT Draw();
    virtual void Project(const D3DXVECTOR3& size, const D3DXVECTOR3& centre, const D3DXVECTOR3& direction,
                         const D3DXVECTOR3& across, const D3DXVECTOR3& along, int triangleCount,
                         const D3DXPLANE* planes, const void* vertices, const WORD* triangles);
    // Clips the polygon's positions to the kept side of the plane; the new vertex count.
    virtual int ClipPolygon(const D3DXPLANE& plane, int count, DecalVertex* polygon);

    DWORD flag = 1;
    int vertexCount = 0;
    int indexCount = 0;
    std::vector<DecalVertex> vertexBuffer;
    std::vector<WORD> indexBuffer;
};

} // namespace bren
