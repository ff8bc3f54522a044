#pragma once
// The mesh helpers of D3DX, done on the CPU: vertex sizes, bounding spheres, and a system-memory
// mesh (vertices, 16-bit triangle list, one attribute per face) with clone, adjacency and the
// attribute-sorting optimise.
#include <cstdint>
#include <vector>

#include "platform/d3d8/d3d8.h"
#include "platform/d3dx/d3dx_math.h"

constexpr DWORD D3DXMESH_32BIT = 0x001;
constexpr DWORD D3DXMESH_SYSTEMMEM = 0x110;
constexpr DWORD D3DXMESH_MANAGED = 0x220;
constexpr DWORD D3DXMESHOPT_COMPACT = 0x01000000;
constexpr DWORD D3DXMESHOPT_ATTRSORT = 0x02000000;
constexpr DWORD D3DXMESHOPT_VERTEXCACHE = 0x04000000;
constexpr DWORD D3DXMESHOPT_STRIPREORDER = 0x08000000;
constexpr DWORD D3DXMESHOPT_IGNOREVERTS = 0x10000000;

UINT D3DXGetFVFVertexSize(DWORD fvf);

// Centre = mean of the positions, radius = the largest distance from it. Positions are the
// first three floats of each vertex of the format. No points: all zero.
HRESULT D3DXComputeBoundingSphere(const void* points, DWORD count, DWORD fvf, D3DXVECTOR3* centre, float* radius);

class ID3DXMesh {
public:
    ID3DXMesh(DWORD faces, DWORD vertices, DWORD options, DWORD fvf);
    ULONG AddRef() { return ++refs_; }
    ULONG Release();

    DWORD GetNumFaces() const { return faces_; }
    DWORD GetNumVertices() const { return vertexCount_; }
    DWORD GetFVF() const { return fvf_; }
    DWORD GetOptions() const { return options_; }

    HRESULT LockVertexBuffer(DWORD flags, BYTE** data);
    HRESULT UnlockVertexBuffer() { return D3D_OK; }
    HRESULT LockIndexBuffer(DWORD flags, BYTE** data);
    HRESULT UnlockIndexBuffer() { return D3D_OK; }
    HRESULT LockAttributeBuffer(DWORD flags, DWORD** data);
    HRESULT UnlockAttributeBuffer() { return D3D_OK; }

    // Components present in both formats are copied; the others are zero.
    HRESULT CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice8* device, ID3DXMesh** out);
    // Three entries per face: the neighbour across each edge, 0xFFFFFFFF for none. Vertices
    // whose positions lie within epsilon of each other count as the same point.
    HRESULT GenerateAdjacency(float epsilon, DWORD* adjacency);
    // Faces sorted by attribute (stable); with D3DXMESHOPT_COMPACT unused vertices dropped.
    HRESULT Optimize(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                     ID3DXMesh** out);

private:
    ~ID3DXMesh() = default;
    ULONG refs_ = 1;
    DWORD faces_, vertexCount_, options_, fvf_;
    std::vector<BYTE> vertices_;
    std::vector<WORD> indices_;
    std::vector<DWORD> attributes_;
};

HRESULT D3DXCreateMeshFVF(DWORD faces, DWORD vertices, DWORD options, DWORD fvf, IDirect3DDevice8* device,
                          ID3DXMesh** out);
