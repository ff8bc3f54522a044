/*
 * Loads models from streams, edits them and builds new ones from them. A model ties together a
 * mesh of one or more poses, an index buffer, a material list and a table of face runs per
 * material. Copies share these parts, and the editing methods first take a private mesh or
 * material list, so a change does not reach the other copies. Snapshot, ExpandFaces, Merge and
 * FromD3DXMesh produce fresh parts and pass them to Assemble, which installs them as a still
 * model. Vertex and index access comes in pairs: each get or lock needs its release.
 */
#include "framework/scene/model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

#include "framework/core/exception.h"
#include "framework/core/ref_block.h"
#include "framework/core/log.h"
#include "framework/gfx/d3d8_device.h"
#include "framework/io/stream_util.h"
#include "framework/scene/material_lighting.h"
#include "framework/scene/maths.h"

namespace bren {

namespace {

constexpr DWORD kStringLimit = 255;

// Copies raw bytes into the value, so T must be a plain type whose memory layout matches the
// stream.
template <class T>
bool ReadValue(CStream& s, T& v)
{
    return s.Read(&v, sizeof v);
}

// Texture names load with these options.
CTextureHandle LoadModelTexture(const std::string& name) { return LoadTexture(name, 1, 1, 1, 0); }

// "a/b/c.dds" gives "a/b" and "c.dds". A name without a slash and one with only a leading slash
// both give an empty folder, so callers that care must look for the slash themselves.
std::pair<std::string, std::string> SplitFolder(const std::string& name)
{
    const std::size_t at = name.rfind('/');
    if (at == std::string::npos)
        return {std::string(), name};
    return {name.substr(0, at), name.substr(at + 1)};
}

// Throws for an animation number outside the list. The frame is passed on as an unsigned number
// without a test here.
const AnimationFrame& KeyAt(const CAnimationList& list, std::int32_t animation, std::int32_t frame)
{
    if (animation < 0 || std::size_t(animation) >= list.entries.size())
        throw Common::CIndexOutOfBoundsException("out of Index");
    return list.entries[std::size_t(animation)].frames[DWORD(frame)];
}

} // namespace

// Compares channel by channel, alpha included, so one channel beyond the tolerance is enough to
// make the colours differ.
bool ColorsEqual(const D3DCOLORVALUE& a, const D3DCOLORVALUE& b)
{
    return std::fabs(a.r - b.r) <= DegenerateEpsilon && std::fabs(a.g - b.g) <= DegenerateEpsilon &&
           std::fabs(a.b - b.b) <= DegenerateEpsilon && std::fabs(a.a - b.a) <= DegenerateEpsilon;
}

namespace {

// The code and preset a material has once given `code`.
std::pair<WORD, CRenderPreset*> PresetChoice(const CModelMaterial& m, WORD code)
{
    if (CRenderPreset* p = FindPreset(code))
        return {code, p};
    // Without any presets (no device yet) the code is kept for later lookups.
    if (g_presetsByCode.empty())
        return {code, nullptr};
    // An unregistered code would leave the material without a preset: keep the old one, or
    // fall back to DEFAULT.
    if (m.preset && FindPreset(m.code) == m.preset)
        return {m.code, m.preset};
    const WORD fallback = GetDefaultPresetCode();
    return {fallback, FindPreset(fallback)};
}

} // namespace

// Sets code and preset together so that they keep matching. The code stored may differ from the
// one asked for, when PresetChoice keeps the old one or falls back.
void AssignPresetCode(CModelMaterial& m, WORD code)
{
    std::tie(m.code, m.preset) = PresetChoice(m, code);
}

bool CModelMaterial::Read(CStream& stream)
{
    if (!stream.ReadString32(name, kStringLimit) || !stream.ReadString32(textureName, kStringLimit))
        return false;
    // The texture is loaded before the material block is read, so a stream that ends in between
    // has already caused the load.
    texture = LoadModelTexture(textureName);
    if (!stream.Read(&material, sizeof material))
        return false;
    // With no old preset to keep, an unregistered code falls back to the default.
    preset = nullptr;
    AssignPresetCode(*this, PresetCodeFromName(name));
    order = DrawOrderFromName(name);
    return true;
}

// Turns the material number of each face into runs of neighbouring faces. Materials 0,0,1,0 give
// material 0 the runs (0,2) and (9,1) and material 1 the run (6,1), with totals 3 and 1. A run
// starts at an index position but is counted in faces. The faces are not sorted, so one material
// can have several runs.
CSubsetTable::CSubsetTable(const ref_object<DWORD>& faces, DWORD materialCount)
    : ranges(materialCount), totals(materialCount, 0), faceMaterials(faces)
{
    const DWORD count = faces.size();
    if (faces.empty() || count == 0)
        throw Common::CNullPointerException("null");
    const DWORD* m = faces.get();
    DWORD current = m[0], run = 1, start = 0;
    auto flush = [&]() {
        // A face whose material number is outside the list goes into no run and no total.
        if (current < materialCount) {
            ranges[current].emplace_back(start * 3, run);
            totals[current] += run;
        }
    };
    for (DWORD k = 1; k < count; ++k) {
        if (m[k] == current) {
            ++run;
            continue;
        }
        flush();
        current = m[k];
        run = 1;
        start = k;
    }
    // The loop stores a run only when the material changes, so the last one is still open here.
    flush();
}

// ---- CModel

namespace {

// An empty list is held as a null reference, which Get turns into a shared empty vector.
ref_object<std::vector<CModelMaterial>> NewList(std::vector<CModelMaterial> list)
{
    if (list.empty())
        return {};
    return MakeRefObject<std::vector<CModelMaterial>>(std::move(list));
}

} // namespace

CMaterialList::CMaterialList(std::vector<CModelMaterial> list) : list_(NewList(std::move(list))) {}

// Normally the copy shares the list. After Edit a caller may still hold a reference and write
// through it, so the copy then gets a list of its own.
CMaterialList::CMaterialList(const CMaterialList& other)
    : list_(other.handedOut_ ? NewList(other.Get()) : other.list_)
{
}

// The flag moves along with the list, because a reference handed out earlier still points into it.
// The source is left empty with its flag cleared.
CMaterialList::CMaterialList(CMaterialList&& other) noexcept
    : list_(std::move(other.list_)), handedOut_(other.handedOut_)
{
    other.list_.release();
    other.handedOut_ = false;
}

CMaterialList& CMaterialList::operator=(const CMaterialList& other)
{
    if (this != &other) {
        list_ = other.handedOut_ ? NewList(other.Get()) : other.list_;
        // No reference to this list has been handed out through this object, so later copies may
        // share it again.
        handedOut_ = false;
    }
    return *this;
}

CMaterialList& CMaterialList::operator=(CMaterialList&& other) noexcept
{
    if (this != &other) {
        list_ = std::move(other.list_);
        handedOut_ = other.handedOut_;
        other.list_.release();
        other.handedOut_ = false;
    }
    return *this;
}

CMaterialList& CMaterialList::operator=(std::vector<CModelMaterial> list)
{
    list_ = NewList(std::move(list));
    handedOut_ = false;
    return *this;
}

// The static empty vector lets callers loop over the result without testing for a null list.
const std::vector<CModelMaterial>& CMaterialList::Get() const
{
    static const std::vector<CModelMaterial> kNone;
    return list_ ? *list_ : kNone;
}

// Copy on write: a list that others share is duplicated first, so they keep the old contents. The
// reference is for immediate use, since copies made later may share the same list.
std::vector<CModelMaterial>& CMaterialList::Own()
{
    if (!list_)
        list_ = MakeRefObject<std::vector<CModelMaterial>>();
    else if (list_.use_count() > 1)
        list_ = MakeRefObject<std::vector<CModelMaterial>>(*list_);
    return *list_;
}

// For references that are kept: the flag makes every later copy duplicate the list, until this
// object is given another one.
std::vector<CModelMaterial>& CMaterialList::Edit()
{
    std::vector<CModelMaterial>& own = Own();
    handedOut_ = true;
    return own;
}

CModel::CModel() = default;

// The mesh, index buffer and subsets are shared, not duplicated. The access states are left out,
// because the copy has locked nothing itself.
CModel::CModel(const CModel& o)
    : name(o.name), mesh(o.mesh), indexBuffer(o.indexBuffer), materials(o.materials), subsets(o.subsets),
      lighting(o.lighting), animation(o.animation), frame(o.frame), frameNames(o.frameNames),
      animationList(o.animationList), sphereCentre(o.sphereCentre), sphereRadius(o.sphereRadius)
{
}

CModel& CModel::operator=(const CModel& o)
{
    if (this == &o)
        return *this;
    name = o.name;
    mesh = o.mesh;
    indexBuffer = o.indexBuffer;
    materials = o.materials;
    subsets = o.subsets;
    lighting = o.lighting;
    animation = o.animation;
    frame = o.frame;
    frameNames = o.frameNames;
    animationList = o.animationList;
    sphereCentre = o.sphereCentre;
    sphereRadius = o.sphereRadius;
    return *this;
}

CModel::~CModel() = default;

void CModel::Clear()
{
    const BYTE va = vertexAccess, ia = indexAccess;
    *this = CModel();
    // The access states are carried across the reset; all other members take a new model's values.
    vertexAccess = va;
    indexAccess = ia;
}

// A missing file throws, while damaged contents are logged and leave the model empty.
void CModel::Load(const std::string& fileName, const std::string& animationListName, bool compact, bool skipHeader,
                  D3DPOOL pool)
{
    StreamRef stream = CD3D8::GetInstance().OpenFile(fileName);
    ThrowIfNotFound(stream, fileName);
    // The reader takes a model in many small reads: from memory, not one system call each.
    MakeMemoryResident(stream);
    Read(*stream, animationListName, ref_object<CAnimationList>(), compact, skipHeader, pool);
}

// Like Load, but with a ready animation list in place of a name, and the stream must begin with
// the header.
void CModel::CreateWithAnimationList(const std::string& fileName, const ref_object<CAnimationList>& list,
                                     bool compact, D3DPOOL pool)
{
    StreamRef stream = CD3D8::GetInstance().OpenFile(fileName);
    ThrowIfNotFound(stream, fileName);
    MakeMemoryResident(stream);
    Read(*stream, std::string(), list, compact, false, pool);
}

void CModel::Read(CStream& stream, const std::string& animationListName, const ref_object<CAnimationList>& list,
                  bool compact, bool skipHeader, D3DPOOL pool)
{
    if (ReadBody(stream, animationListName, list, compact, skipHeader, pool))
        return;
    // The name has to be logged before Clear empties it. It may be blank or partial if reading
    // stopped early.
    WriteLog("Failed Load:" + name);
    Clear();
}

// Reads in stream order: header, name, materials, vertex count, frame names if the tag asks for
// them, vertices, faces, face materials and perhaps a sphere. False can leave the model half
// filled, and Read then clears it.
bool CModel::ReadBody(CStream& stream, const std::string& animationListName, const ref_object<CAnimationList>& list,
                      bool compact, bool skipHeader, D3DPOOL pool)
{
    Clear();
    // With skipHeader the stream starts at the name and these defaults stand in for the header.
    DWORD tag = kModelTagMsh, fvf = kModelFvf;
    if (!skipHeader && (!ReadValue(stream, tag) || !ReadValue(stream, fvf)))
        return false;
    if (!stream.ReadString32(name, kStringLimit))
        return false;
    DWORD materialCount = 0;
    if (!ReadValue(stream, materialCount))
        return false;
    for (DWORD i = 0; i < materialCount; ++i) {
        // Each record takes at least 76 bytes: a count beyond the data is damage, not memory to reserve.
        CModelMaterial m;
        if (!m.Read(stream))
            return false;
        materials.Own().push_back(std::move(m));
    }
    WORD vertexCount = 0;
    if (!ReadValue(stream, vertexCount))
        return false;
    // Set before the frame names are read, because a list given by the caller takes precedence
    // over loading one by name.
    animationList = list;
    DWORD frameCount = 1;
    // All bits of the constant must be set in the tag. Other models have one pose and no frame
    // names.
    if ((tag & kModelTagTob) == kModelTagTob) {
        if (!ReadValue(stream, frameCount))
            return false;
        frameNames.reset(new FrameNameMap());
        PoseMap poses;
        for (DWORD i = 0; i < frameCount; ++i) {
            std::string frameName;
            if (!stream.ReadString32(frameName, kStringLimit))
                return false;
            (*frameNames)[frameName] = std::int32_t(i);
            // If a frame name occurs twice, the later frame wins in both maps.
            poses[frameName] = i;
        }
        if (animationList.empty() && !animationListName.empty())
            animationList = LoadAnimationList(animationListName, poses);
        // Compact loading makes room only for the poses the animations use, say 12 of 40. The
        // loader still gets the full frame count, as the stream holds them all.
        if (compact && animationList && !animationList->posesInUse.empty()) {
            mesh = CreateMeshByTag(tag, fvf, vertexCount, DWORD(animationList->posesInUse.size()));
            if (!mesh)
                return false;
            if (!mesh->Load(stream, frameCount, &animationList->posesInUse))
                return false;
        }
    }
    // Reached with no mesh yet: a model without frame names, or one whose poses are all to be
    // kept.
    if (!mesh) {
        mesh = CreateMeshByTag(tag, fvf, vertexCount, frameCount);
        if (!mesh || !mesh->Load(stream, frameCount, nullptr))
            return false;
    }
    WORD faceCount = 0;
    if (!ReadValue(stream, faceCount))
        return false;
    std::vector<WORD> indices(std::size_t(faceCount) * 3);
    if (faceCount && !stream.Read(indices.data(), DWORD(indices.size() * 2)))
        return false;
    // Every index is checked before the buffer is filled, so code that reads the buffer later can
    // look up vertices without a test.
    for (WORD i : indices)
        if (i >= vertexCount)
            return false;
    ref_object<DWORD> faceMaterials;
    if (faceCount) {
        faceMaterials.reset(new DWORD[faceCount], true, faceCount, true);
        if (!stream.Read(faceMaterials.get(), DWORD(faceCount) * 4))
            return false;
        // Likewise each face must name a material of this model, so the subset table leaves no
        // face out.
        for (DWORD f = 0; f < faceCount; ++f)
            if (faceMaterials.get()[f] >= materialCount)
                return false;
    }
    if (faceCount) {
        indexBuffer = CreateIndexBufferResource(UINT(indices.size()), D3DFMT_INDEX16, pool, 0);
        if (!indexBuffer)
            return false;
        BYTE* locked = nullptr;
        if (FAILED(indexBuffer->Lock(0, 0, &locked, 0)) || !locked)
            return false;
        std::memcpy(locked, indices.data(), indices.size() * 2);
        indexBuffer->Unlock();
    }
    subsets.reset(new CSubsetTable(faceMaterials, materialCount));
    // A null object selects the default lighting. That choice depends on frameNames, so it must
    // come after the frame names are read.
    SetLightingMode(ref_object<CMaterialLighting>());
    // The top byte of the tag decides: above 1, sixteen bytes of centre and radius follow the
    // faces; otherwise the sphere is computed from the mesh.
    if ((tag & 0xFF000000u) > 0x01000000u) {
        float sphere[4];
        if (!stream.Read(sphere, sizeof sphere))
            return false;
        sphereCentre = D3DXVECTOR3(sphere[0], sphere[1], sphere[2]);
        sphereRadius = sphere[3];
    } else {
        ComputeBoundingSphere();
    }
    if (frameNames && materials.size() > 1)
        WriteLog("Detect MultiMaterial Tob", std::string());
    return true;
}

// Replaces the whole contents with the given parts. The arguments are references, so a caller
// whose target may own them has to pass copies.
void CModel::Assemble(const std::string& modelName, const MeshRef& newMesh, const ref_object<CIndexBuffer>& indices,
                      const ref_object<CSubsetTable>& table, const std::vector<CModelMaterial>& list)
{
    name = modelName;
    mesh = newMesh;
    indexBuffer = indices;
    subsets = table;
    materials = list;
    // The result has no frames to name or animate. The names must go before SetLightingMode, which
    // would otherwise choose the lighting for a model with frames.
    frameNames.release();
    animationList.release();
    animation = 0;
    frame = 0;
    SetLightingMode(ref_object<CMaterialLighting>());
    ComputeBoundingSphere();
}

// A negative index selects all materials, and one beyond the list changes nothing.
void CModel::SetMaterialCode(WORD code, int index)
{
    // Unchanged materials stay shared with the model's other copies.
    const std::vector<CModelMaterial>& now = materials.Get();
    bool changes = false;
    // A trial run of what AssignPresetCode would store. It compares the preset as well as the
    // code, since a code kept without a preset may have gained one since.
    for (std::size_t i = 0; i < now.size() && !changes; ++i)
        if (index < 0 || std::size_t(index) == i)
            changes = PresetChoice(now[i], code) != std::make_pair(now[i].code, now[i].preset);
    if (!changes)
        return;
    std::vector<CModelMaterial>& own = materials.Own();
    for (std::size_t i = 0; i < own.size(); ++i)
        if (index < 0 || std::size_t(index) == i)
            AssignPresetCode(own[i], code);
}

void CModel::SetMaterialParam(WORD order, int index)
{
    std::vector<CModelMaterial>& own = materials.Own();
    for (std::size_t i = 0; i < own.size(); ++i)
        if (index < 0 || std::size_t(index) == i)
            own[i].order = order;
}

// The colour is kept in the emissive part of the material; the other parts stay as loaded.
void CModel::SetMaterialColor(float r, float g, float b, float a, int index)
{
    std::vector<CModelMaterial>& own = materials.Own();
    for (std::size_t i = 0; i < own.size(); ++i)
        if (index < 0 || std::size_t(index) == i)
            own[i].material.Emissive = {r, g, b, a};
}

// Changes only the alpha, leaving the red, green and blue set earlier.
void CModel::SetMaterialAlpha(float a, int index)
{
    std::vector<CModelMaterial>& own = materials.Own();
    for (std::size_t i = 0; i < own.size(); ++i)
        if (index < 0 || std::size_t(index) == i)
            own[i].material.Emissive.a = a;
}

void CModel::SetMaterialTexture(const CTextureHandle& texture, int index)
{
    std::vector<CModelMaterial>& own = materials.Own();
    for (std::size_t i = 0; i < own.size(); ++i)
        if (index < 0 || std::size_t(index) == i)
            own[i].SetTexture(texture);
}

// Moves textures from one folder to another and returns the folder replaced. With no folder given
// it is worked out from the materials: "a/x.dds" and "a/y.dds" share "a", and a new folder "b"
// makes them "b/x.dds" and "b/y.dds".
std::string CModel::ReplaceTextureFolder(const std::string& newFolder, const std::string& folder)
{
    if (materials.empty())
        return std::string();
    std::string common = folder;
    if (common.empty()) {
        common = SplitFolder(materials.Get()[0].textureName).first;
        // One material in another folder, or without a folder, clears the common name. It then
        // stays empty and no texture is changed.
        for (const auto& m : materials.Get())
            if (SplitFolder(m.textureName).first != common || m.textureName.find('/') == std::string::npos)
                common.clear();
    }
    if (!common.empty())
        for (auto& m : materials.Own()) {
            const auto [dir, file] = SplitFolder(m.textureName);
            // The folder must match exactly: for "a", the texture "a/sub/x.dds" is left alone.
            if (m.textureName.find('/') == std::string::npos || dir != common || file.empty())
                continue;
            m.textureName = newFolder + "/" + file;
            m.SetTexture(LoadModelTexture(m.textureName));
        }
    return common;
}

// Null means the default, which differs between models with and without frame names.
void CModel::SetLightingMode(const ref_object<CMaterialLighting>& object)
{
    if (object) {
        lighting = object;
        return;
    }
    if (frameNames)
        lighting.reset(new CFlaggedUnlitLighting(false, false));
    else
        lighting.reset(new CUnlitLighting());
}

// Null when there is no animation to look in; an animation number outside a filled list throws.
const AnimationFrame* CModel::CurrentKey() const
{
    if (animationList.empty() || animationList->entries.empty())
        return nullptr;
    return &KeyAt(*animationList, animation, frame);
}

// Clamps to the last key instead of failing. With 10 keys, 25 gives 9, and so does -1, because it
// turns into a huge unsigned number.
void CModel::SetFrame(std::int32_t f)
{
    if (animationList.empty() || animationList->entries.empty())
        return;
    if (animation < 0 || std::size_t(animation) >= animationList->entries.size())
        throw Common::CIndexOutOfBoundsException("out of Index");
    const DWORD keys = animationList->entries[std::size_t(animation)].GetFrameCount();
    // With no keys, keys - 1 would wrap round, so the frame is left alone.
    if (keys == 0)
        return;
    frame = std::int32_t(std::min(DWORD(f), keys - 1));
}

// Returns true while the new frame lies before the last key. With 4 keys, frames 1 and 2 give
// true; the next step reaches 3 and gives false, leaving the frame at 0 when looping and at 3
// otherwise.
bool CModel::NextFrame(bool loop)
{
    if (animationList.empty() || animationList->entries.empty())
        return false;
    if (animation < 0 || std::size_t(animation) >= animationList->entries.size())
        throw Common::CIndexOutOfBoundsException("out of Index");
    const DWORD last = animationList->entries[std::size_t(animation)].GetFrameCount() - 1;
    ++frame;
    if (DWORD(frame) < last)
        return true;
    frame = loop ? 0 : std::int32_t(last);
    return false;
}

// Unlike NextFrame, this throws when there is no animation list. A frame beyond the last key also
// counts as last.
bool CModel::IsLastFrame() const
{
    if (animationList.empty() || animation < 0 || std::size_t(animation) >= animationList->entries.size())
        throw Common::CIndexOutOfBoundsException("out of Index");
    const DWORD last = animationList->entries[std::size_t(animation)].GetFrameCount() - 1;
    return DWORD(frame) >= last;
}

DWORD CModel::GetFVF() const { return mesh ? mesh->GetFVF() : 0; }

// For reading only: the mesh may be shared with other copies, so a write here would show in them
// too. Pair it with ReleaseVertices.
BYTE* CModel::GetVertices(DWORD f)
{
    if (!mesh)
        return nullptr;
    BYTE* p = mesh->GetVertices(f);
    // The access state is 2 while reading, 6 while writing and 1 after release.
    if (p)
        vertexAccess = 2;
    return p;
}

BYTE* CModel::GetVerticesForWrite(DWORD f)
{
    if (!mesh)
        return nullptr;
    // Must come before the pointer is taken, so that writes go to this model's own mesh and not to
    // one shared with copies.
    MakeMeshUnique();
    BYTE* p = mesh->GetVerticesForWrite(f);
    if (p)
        vertexAccess = 6;
    return p;
}

void CModel::ReleaseVertices(DWORD f, bool recompute)
{
    if (!mesh)
        return;
    mesh->ReleaseVertices(f);
    // The sphere is recomputed only after write access, as reading cannot have moved a vertex.
    if (recompute && vertexAccess == 6)
        ComputeBoundingSphere();
    vertexAccess = 1;
}

// Locks the whole buffer for reading. Null means there is no mesh or buffer, or that the lock
// failed.
WORD* CModel::LockIndices()
{
    if (!mesh || !indexBuffer)
        return nullptr;
    BYTE* p = nullptr;
    if (FAILED(indexBuffer->Lock(0, 0, &p, D3DLOCK_READONLY)))
        return nullptr;
    indexAccess = 2;
    return reinterpret_cast<WORD*>(p);
}

void CModel::UnlockIndices()
{
    if (!mesh || !indexBuffer)
        return;
    indexBuffer->Unlock();
    indexAccess = 1;
}

// A count of one means that no other model holds this mesh, so it can be changed in place.
void CModel::MakeMeshUnique()
{
    if (!mesh || mesh.use_count() == 1)
        return;
    mesh = mesh->Clone();
}

void CModel::ComputeBoundingSphere()
{
    // Reset first, so a model without a mesh ends with a zero sphere at the origin.
    sphereCentre = D3DXVECTOR3(0, 0, 0);
    sphereRadius = 0;
    if (mesh)
        mesh->GetBoundingSphere(&sphereCentre, &sphereRadius);
}

void CModel::Scale(const D3DXVECTOR3& s)
{
    // Factors this close to 1 would change next to nothing, so the shared mesh is not cloned for
    // them.
    if (!mesh || (std::fabs(1 - s.x) <= DegenerateEpsilon && std::fabs(1 - s.y) <= DegenerateEpsilon &&
                  std::fabs(1 - s.z) <= DegenerateEpsilon))
        return;
    MakeMeshUnique();
    mesh->Scale(s);
    ComputeBoundingSphere();
}

void CModel::Translate(const D3DXVECTOR3& d)
{
    if (!mesh || (std::fabs(d.x) <= DegenerateEpsilon && std::fabs(d.y) <= DegenerateEpsilon &&
                  std::fabs(d.z) <= DegenerateEpsilon))
        return;
    MakeMeshUnique();
    mesh->Translate(d);
    ComputeBoundingSphere();
}

void CModel::Transform(const D3DXMATRIX& m)
{
    if (!mesh)
        return;
    bool identity = true;
    // The comparison is exact, unlike the tolerance in Scale and Translate: a matrix that is off
    // by the smallest step is still applied.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (m.m[r][c] != (r == c ? 1.0f : 0.0f))
                identity = false;
    if (identity)
        return;
    MakeMeshUnique();
    mesh->Transform(m);
    ComputeBoundingSphere();
}

void CModel::EnqueueMaterials(CTransformNode* node, float depth)
{
    if (!mesh || !subsets)
        return;
    const std::vector<CModelMaterial>& list = materials.Get();
    // Skips materials that have no faces or no preset. The material's number goes along so that
    // the preset can tell which one to draw.
    for (std::size_t i = 0; i < list.size(); ++i)
        if (i < subsets->totals.size() && subsets->totals[i] != 0 && list[i].preset)
            list[i].preset->Enqueue(node, depth, int(i), this);
}

// Freezes one moment of an animated model into a still model in the target.
void CModel::Snapshot(CModel& target, bool colourBlend, bool uvBlend, std::int32_t anim, std::int32_t f,
                      bool interpolate) const
{
    if (!mesh) {
        target = CModel();
        return;
    }
    // A mesh with one pose is already still, so the target becomes a plain copy that shares the
    // mesh.
    if (mesh->GetFrameCount() == 1) {
        target = *this;
        return;
    }
    // -1 asks for the model's current animation and frame, and the f passed in is then ignored.
    if (anim == -1) {
        anim = animation;
        f = frame;
    }
    if (animationList.empty())
        throw Common::CNullPointerException("null");
    const AnimationFrame key = KeyAt(*animationList, anim, f);
    MeshRef newMesh;
    // Blending needs two different poses. Otherwise the nearer one is taken whole: a weight of 0.5
    // picks poseTo, 0.49 picks poseFrom.
    if (interpolate && key.poseFrom != key.poseTo)
        newMesh = mesh->BlendFrames(key.poseFrom, key.poseTo, colourBlend, uvBlend, key.weight);
    else
        newMesh = mesh->ExtractFrame(key.weight >= 0.5f ? key.poseTo : key.poseFrom);
    // Copies of the parts first: the target may be this model.
    const std::string n = name;
    const auto ib = indexBuffer;
    const auto st = subsets;
    const auto mats = materials;
    target.Assemble(n, newMesh, ib, st, mats);
}

// Gives every face three vertices of its own, so that no two faces share one.
void CModel::ExpandFaces(CModel& target) const
{
    if (!mesh || !subsets) {
        target = CModel();
        return;
    }
    const DWORD faces = subsets->GetFaceCount();
    // Three vertices per face must fit a 16-bit count: 21845 faces need 65535 and pass, 21846
    // throw.
    if (faces * 3 > 0xFFFFu)
        throw Common::CIndexOutOfBoundsException("out of Index");
    ref_object<CIndexBuffer> ib = CreateIndexBufferResource(faces * 3, D3DFMT_INDEX16, D3DPOOL_MANAGED, 0);
    if (!ib)
        throw Common::CNullPointerException("null");
    BYTE* p = nullptr;
    if (SUCCEEDED(ib->Lock(0, 0, &p, 0)) && p) {
        // With no vertex shared, the index list is simply 0, 1, 2 and so on.
        for (DWORD i = 0; i < faces * 3; ++i) {
            const WORD w = WORD(i);
            std::memcpy(p + i * 2, &w, 2);
        }
        ib->Unlock();
    }
    // The faces keep their order, so the existing face materials still apply.
    ref_object<CSubsetTable> table(new CSubsetTable(subsets->faceMaterials, DWORD(materials.size())));
    MeshRef expanded = mesh->ExpandFaces(indexBuffer.get(), faces);
    // Copied because the target may be this model, whose members Assemble overwrites.
    const std::string n = name;
    const auto mats = materials;
    target.Assemble(n, expanded, ib, table, mats);
}

namespace {

// Where a merge writes: a D3DX mesh for an optimised merge; the model's own buffers for a plain
// one, written directly, without a second copy of the whole merge held alongside.
struct MergeBuffers {
    // Set only for an optimised merge; Merge tests it to choose how to finish.
    ID3DXMesh* merged = nullptr;
    MeshRef plainMesh;
    ref_object<CIndexBuffer> plainIndices;
    ref_object<DWORD> plainMaterials;
    // Takes the indices if the buffer would not lock. When it is not empty, there is no lock to
    // undo.
    std::vector<WORD> unlockedIndices;
    // These three point into whichever storage is in use and own nothing.
    BYTE* vb = nullptr;
    BYTE* ibBytes = nullptr;
    DWORD* attributes = nullptr;
};

// Leaves all the buffers open for writing, and Merge closes them. The optimised path ignores the
// pool here, as FromD3DXMesh applies it later.
void OpenMergeBuffers(MergeBuffers& out, DWORD faces, DWORD vertices, DWORD optimizeFlags, D3DPOOL pool)
{
    if (optimizeFlags) {
        if (FAILED(D3DXCreateMeshFVF(faces, vertices, D3DXMESH_SYSTEMMEM, kModelFvf, nullptr, &out.merged)) ||
            !out.merged)
            throw Common::CNullPointerException("null");
        out.merged->LockVertexBuffer(0, &out.vb);
        out.merged->LockIndexBuffer(0, &out.ibBytes);
        out.merged->LockAttributeBuffer(0, &out.attributes);
        return;
    }
    // The narrowing to WORD loses nothing, because Merge has already refused more than 65535
    // vertices.
    out.plainMesh = CreateMeshByTag(kModelTagMsh, kModelFvf, WORD(vertices), 1);
    if (!out.plainMesh)
        throw Common::CNullPointerException("null");
    out.vb = out.plainMesh->GetVerticesForWrite(0);
    out.plainIndices = CreateIndexBufferResource(faces * 3, D3DFMT_INDEX16, pool, 0);
    if (!out.plainIndices)
        throw Common::CNullPointerException("null");
    if (FAILED(out.plainIndices->Lock(0, 0, &out.ibBytes, 0)) || !out.ibBytes) {
        // As a copy into a buffer that would not lock: the indices go nowhere.
        out.unlockedIndices.resize(std::size_t(faces) * 3);
        out.ibBytes = reinterpret_cast<BYTE*>(out.unlockedIndices.data());
    }
    out.plainMaterials.reset(new DWORD[faces], true, faces, true);
    out.attributes = out.plainMaterials.get();
}

// Each of the model's materials as an index into the merged list, which gains those it lacks.
std::vector<DWORD> RemapMaterials(CModel& model, std::vector<CModelMaterial>& mergedMaterials)
{
    // If the merged list holds A and B and the model has B and C, the result is 1 and 2 and the
    // list becomes A, B, C. Equal materials within one model collapse the same way.
    std::vector<DWORD> remap(model.materials.size());
    for (std::size_t j = 0; j < model.materials.size(); ++j) {
        const CModelMaterial& mj = model.materials.Get()[j];
        std::size_t k = 0;
        for (; k < mergedMaterials.size(); ++k)
            // The name carries a collision model's attribute word, so it must match too.
            if (mergedMaterials[k].code == mj.code && mergedMaterials[k].name == mj.name &&
                mergedMaterials[k].texture.GetTexture() == mj.texture.GetTexture() &&
                ColorsEqual(mergedMaterials[k].Colour(), mj.Colour()))
                break;
        if (k == mergedMaterials.size())
            mergedMaterials.push_back(mj);
        remap[j] = DWORD(k);
    }
    return remap;
}

} // namespace

// Works in two passes: the first counts faces and vertices to size the buffers, the second copies
// model by model.
bool CModel::Merge(CModel& target, const std::string& modelName, const std::vector<CModel*>& models,
                   DWORD optimizeFlags, D3DPOOL pool)
{
    DWORD faces = 0, vertices = 0;
    for (CModel* m : models)
        if (m && m->mesh && m->subsets) {
            faces += m->subsets->GetFaceCount();
            vertices += m->mesh->GetVertexCount();
        }
    // Having nothing to merge is not a failure: the target is emptied and the result is true.
    if (faces == 0 || vertices == 0) {
        target = CModel();
        return true;
    }
    // 16-bit indices and vertex counts: a larger merge would wrap.
    if (vertices > 0xFFFFu) {
        WriteLog("Failed Merge:" + modelName);
        target = CModel();
        return false;
    }
    MergeBuffers out;
    OpenMergeBuffers(out, faces, vertices, optimizeFlags, pool);
    auto* ib = reinterpret_cast<WORD*>(out.ibBytes);
    std::vector<CModelMaterial> mergedMaterials;
    // The vertices and faces written so far, which is where the next model's data begins.
    DWORD base = 0, face = 0;
    for (CModel* m : models) {
        // Must be the same test as in the counting pass, or the copy would not match the size of
        // the buffers.
        if (!m || !m->mesh || !m->subsets)
            continue;
        const std::vector<DWORD> remap = RemapMaterials(*m, mergedMaterials);
        const DWORD count = m->mesh->GetVertexCount();
        const BYTE* src = m->GetVertices(0);
        if (src)
            std::memcpy(out.vb + std::size_t(base) * 24, src, std::size_t(count) * 24);
        const WORD* indices = m->LockIndices();
        const DWORD n = m->subsets->GetFaceCount();
        for (DWORD f = 0; f < n; ++f, ++face) {
            // Indices are shifted by the vertices before this model: index 2 after 500 vertices
            // becomes 502. If the indices could not be locked, all three corners fall on one
            // vertex and the triangle has no area.
            for (int k = 0; k < 3; ++k)
                ib[face * 3 + DWORD(k)] = indices ? WORD(indices[f * 3 + DWORD(k)] + base) : WORD(base);
            const DWORD fm = m->subsets->faceMaterials.get()[f];
            out.attributes[face] = fm < remap.size() ? remap[fm] : 0;
        }
        m->UnlockIndices();
        m->ReleaseVertices(0, true);
        base += count;
    }
    if (!out.merged) {
        if (out.unlockedIndices.empty())
            out.plainIndices->Unlock();
        // Faces without any material cannot be drawn, so the target is emptied, again without
        // reporting failure.
        if (mergedMaterials.empty()) {
            target = CModel();
            return true;
        }
        ref_object<CSubsetTable> table(new CSubsetTable(out.plainMaterials, DWORD(mergedMaterials.size())));
        // The target is replaced only after all sources have been read, so it may be one of them.
        target.Assemble(modelName, out.plainMesh, out.plainIndices, table, mergedMaterials);
        return true;
    }
    // The buffers must be closed before FromD3DXMesh locks and optimises the same mesh.
    out.merged->UnlockVertexBuffer();
    out.merged->UnlockIndexBuffer();
    out.merged->UnlockAttributeBuffer();
    FromD3DXMesh(target, modelName, out.merged, mergedMaterials, optimizeFlags, pool);
    // Drops the reference made in OpenMergeBuffers; FromD3DXMesh takes and drops its own.
    out.merged->Release();
    return true;
}

// Converts a D3DX mesh into a still model. An empty mesh, an empty material list or more than
// 65535 vertices empties the target instead.
void CModel::FromD3DXMesh(CModel& target, const std::string& modelName, ID3DXMesh* source,
                          const std::vector<CModelMaterial>& list, DWORD optimizeFlags, D3DPOOL pool)
{
    if (!source || source->GetNumVertices() == 0 || list.empty() || source->GetNumVertices() > 0xFFFFu) {
        target = CModel();
        return;
    }
    ID3DXMesh* mesh = source;
    // This extra reference is the one released by replace or at the end, so the caller's own stays
    // untouched.
    mesh->AddRef();
    // Swaps in the result of a D3DX call. The old mesh is released first, so when the call gave
    // nothing the throw leaves no reference behind.
    auto replace = [&mesh](ID3DXMesh* next) {
        mesh->Release();
        mesh = next;
        if (!mesh)
            throw Common::CNullPointerException("null");
    };
    // The copy below takes 24 bytes per vertex, so other formats have to be converted first.
    if (mesh->GetFVF() != kModelFvf) {
        ID3DXMesh* clone = nullptr;
        mesh->CloneMeshFVF(D3DXMESH_SYSTEMMEM, kModelFvf, nullptr, &clone);
        replace(clone);
    }
    if (optimizeFlags) {
        // Optimize needs the three neighbours of each face. The tolerance of 0 joins only corners
        // at exactly the same position.
        std::vector<DWORD> adjacency(std::size_t(mesh->GetNumFaces()) * 3);
        mesh->GenerateAdjacency(0.0f, adjacency.data());
        ID3DXMesh* optimized = nullptr;
        mesh->Optimize(optimizeFlags | D3DXMESH_SYSTEMMEM, adjacency.data(), nullptr, nullptr, &optimized);
        replace(optimized);
    }
    // Counts are read from the final mesh, since optimising may change them.
    const DWORD faces = mesh->GetNumFaces();
    MeshRef newMesh = CreateMeshByTag(kModelTagMsh, mesh->GetFVF(), WORD(mesh->GetNumVertices()), 1);
    BYTE* bytes = nullptr;
    mesh->LockVertexBuffer(D3DLOCK_READONLY, &bytes);
    std::memcpy(newMesh->GetVerticesForWrite(0), bytes, std::size_t(mesh->GetNumVertices()) * 24);
    mesh->UnlockVertexBuffer();
    ref_object<CIndexBuffer> ib = CreateIndexBufferResource(faces * 3, D3DFMT_INDEX16, pool, 0);
    if (!ib) {
        mesh->Release();
        throw Common::CNullPointerException("null");
    }
    BYTE* src = nullptr;
    BYTE* dst = nullptr;
    mesh->LockIndexBuffer(D3DLOCK_READONLY, &src);
    if (SUCCEEDED(ib->Lock(0, 0, &dst, 0)) && dst) {
        // Three 16-bit indices make 6 bytes per face.
        std::memcpy(dst, src, std::size_t(faces) * 6);
        ib->Unlock();
    }
    mesh->UnlockIndexBuffer();
    ref_object<DWORD> faceMaterials;
    if (faces) {
        faceMaterials.reset(new DWORD[faces], true, faces, true);
        DWORD* attributes = nullptr;
        mesh->LockAttributeBuffer(D3DLOCK_READONLY, &attributes);
        std::memcpy(faceMaterials.get(), attributes, std::size_t(faces) * 4);
        mesh->UnlockAttributeBuffer();
    }
    // Vertices, indices and face materials have all been copied out by now.
    mesh->Release();
    ref_object<CSubsetTable> table(new CSubsetTable(faceMaterials, DWORD(list.size())));
    // The list may belong to the target, so it is copied before Assemble replaces the target's
    // materials.
    const auto mats = list;
    target.Assemble(modelName, newMesh, ib, table, mats);
}

} // namespace bren
