#pragma once
// Whole-buffer and texture copies, clones with the same description, meshes on the device, and
// the pre-transformed vertices of a screen quad.
#include "framework/core/ref_object.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3dx/d3dx_mesh.h"

namespace bren {

// Screen-space vertex (D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, 28 bytes).
struct QuadVertex {
    float x, y, z, rhw;
    D3DCOLOR diffuse;
    float u, v;
};
static_assert(sizeof(QuadVertex) == 28);

// Count 4 (strip) or 6 (two triangles): z = rhw = 1, white, unit-square texture corners.
void InitQuadVertices(QuadVertex* vertices, int count);

HRESULT ReadVertexBuffer(void* destination, UINT size, IDirect3DVertexBuffer8* buffer);
HRESULT WriteVertexBuffer(IDirect3DVertexBuffer8* buffer, const void* source, UINT size);
HRESULT CopyVertexBufferContents(IDirect3DVertexBuffer8* destination, IDirect3DVertexBuffer8* source);
HRESULT CopyIndexBufferContents(IDirect3DIndexBuffer8* destination, IDirect3DIndexBuffer8* source);
HRESULT CopyTextureContents(IDirect3DTexture8* destination, IDirect3DTexture8* source, const RECT* rects,
                            UINT count, const POINT* points);
// Pool 0x7FFFFFFF and usage or levels 0xFFFFFFFF mean: as the source.
IDirect3DVertexBuffer8* CloneVertexBuffer(IDirect3DVertexBuffer8* source, bool copy, D3DPOOL pool, DWORD usage);
IDirect3DIndexBuffer8* CloneIndexBuffer(IDirect3DIndexBuffer8* source, bool copy, D3DPOOL pool, DWORD usage);
IDirect3DTexture8* CloneTexture(IDirect3DTexture8* source, bool copy, D3DPOOL pool, DWORD levels);

// Rebuilds levels 1.. of a texture from level 0 by 2x2 box filtering (the D3DX default filter).
HRESULT FilterTextureLevels(IDirect3DTexture8* texture);

// A D3DX mesh on the device; empty (and the failure code logged) when it cannot be made.
ref_object<ID3DXMesh> CreateMesh(DWORD faces, DWORD vertices, DWORD options, DWORD fvf);

// The "dxerr:" line of a failed call.
void ReportDxError(HRESULT hr);

constexpr D3DPOOL kPoolAsDevice = 0x7FFFFFFFu;
constexpr DWORD kAsSource = 0xFFFFFFFFu;

} // namespace bren
