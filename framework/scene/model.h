#pragma once
// Models: a name, a mesh of one or many frames, a 16-bit triangle list, materials with their
// render preset, draw order and texture, the triangles grouped by material, a lighting object
// and, for frame-animated models, frame names and an animation list. Copies share the geometry;
// a write makes the mesh unique.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/gfx/d3d_resource.h"
#include "framework/gfx/render_preset.h"
#include "framework/gfx/texture_cache.h"
#include "framework/io/stream.h"
#include "framework/scene/animation_list.h"
#include "framework/scene/model_mesh.h"
#include "platform/d3dx/d3dx_mesh.h"

namespace bren {

class CMaterialLighting;
class CTransformNode;

class CModelMaterial {
public:
    std::string name;
    std::string textureName;
    D3DMATERIAL8 material{};
    WORD code = 0;
    WORD order = 0;
    CRenderPreset* preset = nullptr;
    CTextureHandle texture;

    void SetTexture(const CTextureHandle& handle) { texture = handle; }
    // The colour the drawing uses: the emissive colour.
    const D3DCOLORVALUE& Colour() const { return material.Emissive; }
    // One record of a model file; false when the stream ends early or a string is too long.
    bool Read(CStream& stream);
};

class CSubsetTable {
public:
    // Runs of consecutive faces of one material; null exception for no faces.
    CSubsetTable(const ref_object<DWORD>& faceMaterials, DWORD materialCount);

    std::vector<std::vector<std::pair<DWORD, DWORD>>> ranges; // (first index, triangles)
    std::vector<DWORD> totals;
    ref_object<DWORD> faceMaterials;
    DWORD GetFaceCount() const { return faceMaterials.size(); }
};

using ModelRef = ref_object<class CModel>;
using FrameNameMap = std::map<std::string, std::int32_t>;

class CModel {
public:
    CModel();
    CModel(const CModel& other);
    CModel& operator=(const CModel& other);
    ~CModel();

    // Opens the file through the device's file source (missing: "NotFound:<name>" and an
    // exception) and reads it.
    void Load(const std::string& fileName, const std::string& animationListName, bool compact, bool skipHeader,
              D3DPOOL pool);
    void Create(const std::string& fileName, const std::string& animationListName, bool compact, D3DPOOL pool)
    {
        Load(fileName, animationListName, compact, false, pool);
    }
    void CreateFromStream(CStream& stream, const std::string& animationListName, bool compact, D3DPOOL pool)
    {
        Read(stream, animationListName, ref_object<CAnimationList>(), compact, false, pool);
    }
    void CreateWithAnimationList(const std::string& fileName, const ref_object<CAnimationList>& list, bool compact,
                                 D3DPOOL pool);
    // A damaged model (short data, an index or face material out of range, an unknown tag)
    // logs "Failed Load:<name>" and leaves an empty model behind.
    void Read(CStream& stream, const std::string& animationListName, const ref_object<CAnimationList>& list,
              bool compact, bool skipHeader, D3DPOOL pool);

    void Assemble(const std::string& name, const MeshRef& mesh, const ref_object<CIndexBuffer>& indices,
                  const ref_object<CSubsetTable>& subsets, const std::vector<CModelMaterial>& materials);

    // Materials; index < 0 means all of them.
    void SetMaterialCode(WORD code, int index);
    void SetMaterialParam(WORD order, int index);
    void SetMaterialColor(float r, float g, float b, float a, int index);
    void SetMaterialAlpha(float a, int index);
    std::string ReplaceTextureFolder(const std::string& newFolder, const std::string& folder);

    void SetLightingMode(const ref_object<CMaterialLighting>& lighting);

    void SetFrame(std::int32_t frame);
    bool NextFrame(bool loop);
    bool IsLastFrame() const;
    // The key of the current animation and frame; null without an animation list or
    // animations. A number out of range throws the index exception.
    const AnimationFrame* CurrentKey() const;

    DWORD GetFVF() const;
    BYTE* GetVertices(DWORD frame);
    BYTE* GetVerticesForWrite(DWORD frame);
    void ReleaseVertices(DWORD frame, bool recompute);
    WORD* LockIndices();
    void UnlockIndices();
    void MakeMeshUnique();
    void ComputeBoundingSphere();
    void Scale(const D3DXVECTOR3& factors);
    void Translate(const D3DXVECTOR3& offset);
    void Transform(const D3DXMATRIX& matrix);

    void EnqueueMaterials(CTransformNode* node, float depth);

    void Snapshot(CModel& target, bool colourBlend, bool uvBlend, std::int32_t animation, std::int32_t frame,
                  bool interpolate) const;
    void ExpandFaces(CModel& target) const;
    // False (target empty) when the models together have more than 65536 vertices.
    static bool Merge(CModel& target, const std::string& name, const std::vector<CModel*>& models,
                      DWORD optimizeFlags, D3DPOOL pool);
    static void FromD3DXMesh(CModel& target, const std::string& name, ID3DXMesh* mesh,
                             const std::vector<CModelMaterial>& materials, DWORD optimizeFlags, D3DPOOL pool);

    std::string name;
    MeshRef mesh;
    ref_object<CIndexBuffer> indexBuffer;
    std::vector<CModelMaterial> materials;
    ref_object<CSubsetTable> subsets;
    ref_object<CMaterialLighting> lighting;
    std::int32_t animation = 0;
    std::int32_t frame = 0;
    ref_object<FrameNameMap> frameNames;
    ref_object<CAnimationList> animationList;
    D3DXVECTOR3 sphereCentre{0, 0, 0};
    float sphereRadius = 0;
    BYTE vertexAccess = 1;
    BYTE indexAccess = 1;

private:
    void Clear();
    bool ReadBody(CStream& stream, const std::string& animationListName, const ref_object<CAnimationList>& list,
                  bool compact, bool skipHeader, D3DPOOL pool);
};

// Sets material code and preset, falling back when the code has no preset (see SetMaterialCode).
void AssignPresetCode(CModelMaterial& material, WORD code);
bool ColorsEqual(const D3DCOLORVALUE& a, const D3DCOLORVALUE& b);

} // namespace bren
