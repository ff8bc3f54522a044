#pragma once
// Models: a name, a mesh of one or many frames, a 16-bit triangle list, materials with their
// render preset, draw order and texture, the triangles grouped by material, a lighting object
// and, for frame-animated models, frame names and an animation list. Copies share the geometry
// and the materials; a write makes the one written unique.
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

// The materials of a model. Copies share one list until one of them changes it: effects copy
// their record's model by the dozen each frame and most never change a material. Reads of a
// const list never copy; the non-const accessors make the list this model's own first, and a
// list whose elements were handed out that way is copied whole by the next copy of the model,
// so a reference kept from before never writes into another model's materials.
class CMaterialList {
public:
    using const_iterator = std::vector<CModelMaterial>::const_iterator;
    using iterator = std::vector<CModelMaterial>::iterator;

    CMaterialList() = default;
    CMaterialList(std::vector<CModelMaterial> list);
    CMaterialList(const CMaterialList& other);
    CMaterialList(CMaterialList&& other) noexcept;
    CMaterialList& operator=(const CMaterialList& other);
    CMaterialList& operator=(CMaterialList&& other) noexcept;
    CMaterialList& operator=(std::vector<CModelMaterial> list);

    const std::vector<CModelMaterial>& Get() const;
    operator const std::vector<CModelMaterial>&() const { return Get(); }
    std::size_t size() const { return Get().size(); }
    bool empty() const { return Get().empty(); }
    const CModelMaterial& operator[](std::size_t i) const { return Get()[i]; }
    const CModelMaterial& front() const { return Get().front(); }
    const_iterator begin() const { return Get().begin(); }
    const_iterator end() const { return Get().end(); }

    // This model's own list, to change: copied first while other models share it.
    std::vector<CModelMaterial>& Edit();
    CModelMaterial& operator[](std::size_t i) { return Edit()[i]; }
    CModelMaterial& front() { return Edit().front(); }
    iterator begin() { return Edit().begin(); }
    iterator end() { return Edit().end(); }
    void push_back(CModelMaterial m) { Own().push_back(std::move(m)); }
    void resize(std::size_t n) { Own().resize(n); }
    void clear() { *this = CMaterialList(); }

    // True when this list and the other are one list (a copy not changed since).
    bool SharesWith(const CMaterialList& other) const { return list_ && list_.get() == other.list_.get(); }

private:
    friend class CModel;
    // The own list without handing out elements (the model's own setters, appends).
    std::vector<CModelMaterial>& Own();

    ref_object<std::vector<CModelMaterial>> list_;
    // Elements were handed out for writing: copies of this list get their own.
    bool handedOut_ = false;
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
    void SetMaterialTexture(const CTextureHandle& texture, int index);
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
    CMaterialList materials;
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
