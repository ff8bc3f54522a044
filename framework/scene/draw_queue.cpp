/*
 * Collects model materials into per-preset queues and draws each queue under that preset's render
 * states. BuildRenderPresets must fill the registry first; Enqueue then adds one item per
 * material, and RenderAllPresets sets the states common to the scene and renders every preset that
 * has items. Within a preset, Begin sets up the states, DrawQueue sorts and draws while skipping
 * redundant device calls, and End puts back what the preset changed. Drawing leaves the items
 * queued, so ClearAllPresetQueues has to run before the next scene is collected. The tree presets
 * also depend on a global alpha-test option, whose change makes them rebuild their state blocks at
 * their next Begin.
 */
#include "framework/scene/draw_queue.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "framework/core/exception.h"
#include "framework/core/text.h"
#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/d3d_copy.h"
#include "framework/gfx/dynamic_buffer.h"
#include "framework/scene/camera.h"
#include "framework/scene/material_lighting.h"
#include "framework/scene/model.h"
#include "framework/scene/transform_node.h"

namespace bren {

namespace {

IDirect3DDevice8* Device() { return CD3D8::GetInstance().GetDevice(); }

// The alpha-test option of the tree presets.
bool g_alphaTestOption = true;

// One concrete block class per preset row: each has its own device block handle.
template <int Code>
class CPresetBlock final : public CStateBlockKind<CPresetBlock<Code>, CPresetStateBlock> {
public:
    using CStateBlockKind<CPresetBlock<Code>, CPresetStateBlock>::CStateBlockKind;
};

// The flags are static per Code, so presets built on the same code share them: 2150 and 2650 both
// use CTreeBlock<2150>, and a rebuild through one serves the other.
template <int Code>
class CTreeBlock final : public CStateBlockKind<CTreeBlock<Code>, CTreeStateBlock> {
public:
    using CStateBlockKind<CTreeBlock<Code>, CTreeStateBlock>::CStateBlockKind;
    bool& StaleFlag() override { return Stale(); }
    bool& FoundFlag() override { return Found(); }
    static bool& Stale()
    {
        static bool stale = false;
        return stale;
    }
    static bool& Found()
    {
        static bool found = false;
        return found;
    }
};

// Only sets the flags; the rebuild waits for CTreePreset::Begin, when the preset is next drawn.
void MarkTreeBlocksStale()
{
    CTreeBlock<1350>::Stale() = true;
    CTreeBlock<2150>::Stale() = true;
}

// Function 0 stands for no usable alpha test and sets point sampling without mipmaps instead.
// Otherwise the reference is 112 of 255: with D3DCMP_GREATER an alpha of 113 passes and 112 fails.
HRESULT SetTreeAlphaStates(DWORD function)
{
    IDirect3DDevice8* d = Device();
    HRESULT hr;
    if (function != 0) {
        if (FAILED(hr = d->SetRenderState(D3DRS_ALPHAREF, 112)))
            return hr;
        return d->SetRenderState(D3DRS_ALPHAFUNC, function);
    }
    if (FAILED(hr = d->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT)))
        return hr;
    if (FAILED(hr = d->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT)))
        return hr;
    return d->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
}

// Sorts are chained from the least to the most significant key: each stable pass keeps the earlier
// order among equal keys, so the last pass decides first.
template <class Key>
void StablePass(std::vector<CDrawItem*>::iterator b, std::vector<CDrawItem*>::iterator e, Key key)
{
    std::stable_sort(b, e, [&](const CDrawItem* x, const CDrawItem* y) { return key(x) < key(y); });
}

// Not stable, so it may only start a chain; used later it would scramble the order already built.
template <class Key>
void Pass(std::vector<CDrawItem*>::iterator b, std::vector<CDrawItem*>::iterator e, Key key)
{
    std::sort(b, e, [&](const CDrawItem* x, const CDrawItem* y) { return key(x) < key(y); });
}

// The mesh and texture ranks are valid only after RankIdentities has run on the queue.
auto ByMesh = [](const CDrawItem* i) { return i->meshRank; };
auto ByTexture = [](const CDrawItem* i) { return i->textureRank; };
auto ByOrder = [](const CDrawItem* i) { return i->order; };
auto ByDepth = [](const CDrawItem* i) { return i->depthKey; };
// Widened to 64 bits because negating the lowest 32-bit value would overflow.
auto ByDepthFarFirst = [](const CDrawItem* i) { return -std::int64_t(i->depthKey); };

ref_object<CPresetStateBlock> Shared(CPresetStateBlock* block) { return ref_object<CPresetStateBlock>(block); }

} // namespace

// When Begin fails, both the drawing and End are skipped. Failures of single items inside
// DrawQueue don't reach the result.
HRESULT CDrawPreset::Render(CCamera* camera)
{
    const HRESULT hr = Begin();
    if (FAILED(hr))
        return hr;
    DrawQueue(camera);
    return End();
}

// Called between BeginStateBlock and EndStateBlock the states are recorded; called outside, as in
// the trials of CTreeStateBlock::Restore, they take effect on the device at once.
HRESULT CPresetStateBlock::Record()
{
    const std::pair<D3DRENDERSTATETYPE, DWORD> states[] = {
        {D3DRS_ZENABLE, zEnable_}, {D3DRS_ZWRITEENABLE, zWrite_}, {D3DRS_SRCBLEND, src_},
        {D3DRS_DESTBLEND, dst_},   {D3DRS_CULLMODE, cull_},      {D3DRS_ALPHABLENDENABLE, alphaBlend_}};
    for (const auto& [state, value] : states) {
        const HRESULT hr = SetRenderState(state, value);
        if (FAILED(hr))
            return hr;
    }
    return D3D_OK;
}

HRESULT CPresetStateBlock::Apply()
{
    const HRESULT hr = CRecordedStateBlock::Apply();
    if (FAILED(hr))
        return hr;
    // Fog is decided at each Apply rather than recorded, so a change of the global fog setting
    // needs no rebuild. Only the low byte of enable counts: 0x100 reads as off.
    const bool fog = (CFogStateBlock::GetFog().enable & 0xff) != 0 && fog_ != 0;
    return SetRenderState(D3DRS_FOGENABLE, fog ? 1 : 0);
}

// Finds an alpha comparison that the device validates together with the other states, then records
// the block with it, or with the point-sampling fallback if none passes. The trials set real
// device states, which stay changed afterwards.
HRESULT CTreeStateBlock::Restore()
{
    // Cleared before the work, so a failed rebuild is not repeated on every Begin; the block waits
    // until it is marked stale again.
    StaleFlag() = false;
    Reset();
    IDirect3DDevice8* device = Device();
    std::vector<DWORD> candidates;
    if (g_alphaTestOption) {
        const DWORD caps = CD3D8::GetInstance().caps.AlphaCmpCaps;
        // The order is the preference: GREATER is tried first, and GREATEREQUAL only if that is
        // unsupported or fails validation. With the option off the list stays empty and found
        // remains 0.
        if (caps & D3DPCMPCAPS_GREATER)
            candidates.push_back(D3DCMP_GREATER);
        if (caps & D3DPCMPCAPS_GREATEREQUAL)
            candidates.push_back(D3DCMP_GREATEREQUAL);
    }
    DWORD found = 0;
    for (DWORD candidate : candidates) {
        // ValidateDevice judges the device's current state, so the whole set must be applied
        // before asking.
        HRESULT hr = CVertexStateBlock().Apply();
        if (SUCCEEDED(hr))
            hr = CPixelStateBlock().Apply();
        if (SUCCEEDED(hr))
            hr = CGeometryStateBlock().Apply();
        if (SUCCEEDED(hr))
            hr = Record();
        if (SUCCEEDED(hr))
            hr = SetTreeAlphaStates(candidate);
        DWORD passes = 0;
        if (SUCCEEDED(hr))
            hr = device->ValidateDevice(&passes);
        if (SUCCEEDED(hr)) {
            found = candidate;
            break;
        }
        ReportDxError(hr);
    }
    // Must agree with what gets recorded below, because CTreePreset::End uses it to choose which
    // states to put back.
    FoundFlag() = found != 0;

    HRESULT hr = device->BeginStateBlock();
    if (FAILED(hr))
        return hr;
    hr = Record();
    if (SUCCEEDED(hr))
        hr = SetTreeAlphaStates(found);
    DWORD handle = 0;
    // Called even when recording failed, since the device would otherwise stay in recording mode;
    // the incomplete block is then deleted.
    const HRESULT end = device->EndStateBlock(&handle);
    if (FAILED(hr)) {
        if (SUCCEEDED(end) && handle != 0)
            device->DeleteStateBlock(handle);
        return hr;
    }
    if (FAILED(end))
        return end;
    SetHandle(handle);
    return D3D_OK;
}

CQueuedPreset::CQueuedPreset(CPresetStateBlock* block, bool opaque) : block_(Shared(block)), opaque_(opaque ? 1 : 0)
{
    // Presets can share a block class: 2500 uses CPresetBlock<2000>, so it finds the handle made
    // for 2000 and registers nothing more.
    if (!block_->IsValid()) {
        // The registry builds the device block now and again after every reset.
        ref_object<CStateBlock> shared(block_);
        CD3D8::GetInstance().RegisterManagedObject(ref_object<CD3DResource>(new CStateBlockResource(shared)));
    }
}

CQueuedPreset::~CQueuedPreset() { Clear(); }

void CQueuedPreset::Enqueue(CTransformNode* node, float depth, int material, CModel* model)
{
    const CModelMaterial& m = model->materials.Get().at(std::size_t(material));
    auto* item = new CDrawItem();
    item->order = m.order;
    // A depth of 1.5 becomes 150000. A signed 32-bit key has room for depths up to about 21474.
    item->depthKey = TruncToInt32(depth * 100000.0f);
    item->node = node;
    item->material = DWORD(material);
    item->model = model;
    item->texture = m.texture.GetTexture();
    item->mesh = model->mesh.get();
    item->indexBuffer = model->indexBuffer ? model->indexBuffer->Get() : nullptr;
    // The large fixed count puts these items past the 20-triangle split in SortTranslucent,
    // whatever their real size.
    if (m.code == 1400)
        item->triangles = 10000;
    else if (model->subsets && std::size_t(material) < model->subsets->totals.size())
        item->triangles = model->subsets->totals[std::size_t(material)];
    queue_.push_back(item);
}

DWORD CQueuedPreset::GetCullMode()
{
    DWORD value = 0;
    // A failed query reports no culling.
    if (SUCCEEDED(block_->GetRenderState(D3DRS_CULLMODE, &value)))
        return value;
    return D3DCULL_NONE;
}

void CQueuedPreset::Clear()
{
    for (CDrawItem* item : queue_)
        delete item;
    queue_.clear();
}

void CQueuedPreset::Sort() { SortTranslucent(); }

// Numbers textures and meshes by first appearance, so that sorting doesn't depend on pointer
// values. Textures A, B, A get 0, 1, 0, because size() is read before the insertion; a null
// texture gets a rank too.
void CQueuedPreset::RankIdentities()
{
    std::unordered_map<const void*, std::uint32_t> textures, meshes;
    for (CDrawItem* item : queue_) {
        item->textureRank = textures.try_emplace(item->texture, std::uint32_t(textures.size())).first->second;
        item->meshRank = meshes.try_emplace(item->mesh, std::uint32_t(meshes.size())).first->second;
    }
}

// The result is grouped by texture, then by mesh, and runs near to far within a mesh. Few state
// changes come first, and depth only breaks ties.
void CQueuedPreset::SortOpaque()
{
    RankIdentities();
    Pass(queue_.begin(), queue_.end(), ByDepth);
    StablePass(queue_.begin(), queue_.end(), ByMesh);
    StablePass(queue_.begin(), queue_.end(), ByTexture);
}

// No depth key is needed where colours are simply added, as the sum is the same in any order;
// grouping only saves state changes.
void CQueuedPreset::SortAdditive()
{
    RankIdentities();
    Pass(queue_.begin(), queue_.end(), ByMesh);
    StablePass(queue_.begin(), queue_.end(), ByTexture);
}

// Splits the queue at 20 triangles and draws the small batches first. Those are grouped by
// texture, then mesh, then order, and far to near last of all. The larger ones follow order first,
// then depth, with texture and mesh only breaking ties. Counts 4, 20 and 21 put the first two in
// the small group.
void CQueuedPreset::SortTranslucent()
{
    RankIdentities();
    Pass(queue_.begin(), queue_.end(), [](const CDrawItem* i) { return i->triangles; });
    auto split = std::find_if(queue_.begin(), queue_.end(), [](const CDrawItem* i) { return i->triangles > 20; });
    // The split item (the first larger batch) belongs to group B.
    auto groupB = queue_.begin();
    if (split != queue_.end()) {
        Pass(queue_.begin(), split, ByDepthFarFirst);
        StablePass(queue_.begin(), split, ByOrder);
        StablePass(queue_.begin(), split, ByMesh);
        StablePass(queue_.begin(), split, ByTexture);
        groupB = split;
    } else {
        // With no batch above 20 triangles, the whole queue is sorted by the rules for larger
        // ones.
        groupB = queue_.begin();
    }
    Pass(groupB, queue_.end(), ByMesh);
    StablePass(groupB, queue_.end(), ByTexture);
    // Solid batches go near to far, so that hidden pixels fail the depth test early; blended ones
    // go far to near, so that each mixes with what lies behind it.
    if (opaque_)
        StablePass(groupB, queue_.end(), ByDepth);
    else
        StablePass(groupB, queue_.end(), ByDepthFarFirst);
    StablePass(groupB, queue_.end(), ByOrder);
}

void CQueuedPreset::DrawQueue(CCamera* camera)
{
    Sort();
    IDirect3DDevice8* device = Device();
    CDynamicVertexBuffer* vb = CD3D8::GetInstance().dynamicVertexBuffer.get();
    // No real pointer, null included, equals -1, so the first item sets everything.
    const void* lastTexture = reinterpret_cast<const void*>(-1);
    const void* lastSource = reinterpret_cast<const void*>(-1);
    const void* lastIndices = reinterpret_cast<const void*>(-1);
    DWORD lastFlags = 0xFFFFFFFFu;
    std::int32_t lastAnimation = -1, lastFrame = -1;
    DWORD baseVertex = 0;

    for (CDrawItem* item : queue_) {
        CModel& model = *item->model;
        if (!model.subsets)
            throw Common::CNullPointerException("null");
        if (!model.lighting)
            throw Common::CNullPointerException("null");
        CSubsetTable& subsets = *model.subsets;
        CMaterialLighting& lighting = *model.lighting;

        if (item->texture != lastTexture) {
            // Without a texture there is nothing to modulate, so the stage passes its second
            // argument through. lastTexture changes only after all three calls succeed, so a
            // failure is tried again by the next item.
            const DWORD op = item->texture ? D3DTOP_MODULATE : D3DTOP_SELECTARG2;
            if (FAILED(device->SetTextureStageState(0, D3DTSS_COLOROP, op)) ||
                FAILED(device->SetTextureStageState(0, D3DTSS_ALPHAOP, op)) ||
                FAILED(device->SetTexture(0, item->texture)))
                continue;
            lastTexture = item->texture;
        }

        CModelMesh* mesh = item->mesh;
        if (!mesh)
            continue;
        const WORD count = mesh->GetVertexCount();
        const bool animated = model.frameNames && model.animationList && !model.animationList->entries.empty();
        const DWORD flags = lighting.GetFlags();
        // A static mesh is written once for a run of items sharing it. An animated one is written
        // again when its lighting flags, animation or frame differ from the last write, since two
        // models can share a mesh in different poses.
        bool write = mesh != lastSource;
        if (animated && !write)
            write = flags != lastFlags || model.animation != lastAnimation || model.frame != lastFrame;
        if (write) {
            if (!vb)
                continue;
            void* data = nullptr;
            DWORD start = 0;
            if (FAILED(vb->Lock(count, &data, &start)))
                continue;
            if (animated) {
                mesh->WriteAnimatedVertices(data, flags, model);
            } else {
                const BYTE* src = mesh->GetVertices(0);
                if (src)
                    std::memcpy(data, src, std::size_t(count) * 24);
                mesh->ReleaseVertices(0);
            }
            if (FAILED(vb->Unlock()))
                continue;
            baseVertex = start;
            lastSource = mesh;
            if (animated) {
                lastFlags = flags;
                lastAnimation = model.animation;
                lastFrame = model.frame;
            }
            // In Direct3D 8 the base vertex is passed through SetIndices, so a new buffer position
            // needs that call again even for the same index buffer.
            lastIndices = reinterpret_cast<const void*>(-1);
        }

        if (item->indexBuffer != lastIndices) {
            if (FAILED(device->SetIndices(item->indexBuffer, baseVertex)))
                continue;
            lastIndices = item->indexBuffer;
        }

        // A copy, so the hook can adjust the matrix for this camera without altering the node.
        D3DXMATRIX world = item->node->GetWorldMatrix();
        if (CTransformHook* hook = item->node->GetHook())
            hook->Apply(&world, camera);

        // The first failing step is reported and costs only this item; the rest of the queue still
        // draws.
        HRESULT hr = PrepareItem(item);
        if (SUCCEEDED(hr))
            hr = lighting.Apply(item->material, model);
        if (SUCCEEDED(hr))
            hr = device->SetTransform(D3DTS_WORLD, &world);
        if (FAILED(hr)) {
            ReportDxError(hr);
            continue;
        }
        // A material can own several index ranges, each taking its own draw call. One beyond the
        // table draws nothing.
        if (item->material < subsets.ranges.size())
            for (const auto& [first, triangles] : subsets.ranges[item->material])
                device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, count, first, triangles);
    }
}

CTreePreset::CTreePreset(CPresetStateBlock* block, bool opaque, WORD linkCode) : CQueuedPreset(block, opaque)
{
    if (linkCode != 0) {
        // The linked preset must already be registered, or construction throws.
        link_ = FindPreset(linkCode);
        if (!link_)
            throw Common::CNullPointerException("null");
    }
}

void CTreePreset::Enqueue(CTransformNode* node, float depth, int material, CModel* model)
{
    // Decided by the first material of the model, not the one being queued, so all its materials
    // go the same way. With 0.3 the item moves to the linked preset; with 0.5 it stays here.
    if (link_ && !model->materials.empty() && model->materials.Get()[0].material.Emissive.a < 0.4612f) {
        link_->Enqueue(node, depth, material, model);
        return;
    }
    CQueuedPreset::Enqueue(node, depth, material, model);
}

HRESULT CTreePreset::Begin()
{
    auto* tree = dynamic_cast<CTreeStateBlock*>(block_.get());
    // The rebuild has to come before the base Begin. If it fails, Render skips this preset's
    // queue.
    if (tree && tree->StaleFlag()) {
        const HRESULT hr = tree->Restore();
        if (FAILED(hr)) {
            ReportDxError(hr);
            return hr;
        }
    }
    return CQueuedPreset::Begin();
}

// Begin has already rebuilt a stale block by the time End asks, so the found flag matches the
// current option.
bool CTreeStateBlock::IsAlphaTestActive() { return g_alphaTestOption && FoundFlag(); }

// Undoes SetTreeAlphaStates. The other presets record only the six states in
// CPresetStateBlock::Record, so the tree's alpha function or point filters would otherwise carry
// over into them.
HRESULT CTreePreset::End()
{
    IDirect3DDevice8* d = Device();
    HRESULT hr;
    auto* tree = dynamic_cast<CTreeStateBlock*>(block_.get());
    if (tree && tree->IsAlphaTestActive()) {
        // Reference 0 with NOTEQUAL rejects only pixels whose alpha is zero.
        if (FAILED(hr = d->SetRenderState(D3DRS_ALPHAREF, 0)) ||
            FAILED(hr = d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_NOTEQUAL))) {
            ReportDxError(hr);
            return hr;
        }
        return D3D_OK;
    }
    DeviceBuilder* b = CD3D8::GetInstance().builder.get();
    const D3DTEXTUREFILTERTYPE filters[] = {b ? b->GetMagFilter() : D3DTEXF_NONE,
                                            b ? b->GetMinFilter() : D3DTEXF_NONE,
                                            b ? b->GetMipFilter() : D3DTEXF_NONE};
    const D3DTEXTURESTAGESTATETYPE states[] = {D3DTSS_MAGFILTER, D3DTSS_MINFILTER, D3DTSS_MIPFILTER};
    for (int i = 0; i < 3; ++i) {
        if (FAILED(hr = d->SetTextureStageState(0, states[i], filters[i]))) {
            ReportDxError(hr);
            return hr;
        }
    }
    return D3D_OK;
}

void CTreePreset::Sort()
{
    if (opaque_)
        SortOpaque();
    else
        SortTranslucent();
}

// Presets 2100 and 1300 must be registered before this one is built.
CCharPreset::CCharPreset() : translucent_(FindPreset(2100)), opaque_(FindPreset(1300))
{
    if (!translucent_ || !opaque_)
        throw Common::CNullPointerException("null");
}

void CCharPreset::Enqueue(CTransformNode* node, float depth, int material, CModel* model)
{
    // Beyond 20 the item goes to preset 1300, which doesn't blend; at exactly 20 or nearer it goes
    // to 2100, which does.
    if (depth > 20.0f)
        opaque_->Enqueue(node, depth, material, model);
    else
        translucent_->Enqueue(node, depth, material, model);
}

// The order of registration matters: 2100 must precede 2150, 2600 must precede 2650, and both 1300
// and 2100 must precede 1400, because those constructors look the others up.
void BuildRenderPresets()
{
    if (!g_presetsByCode.empty())
        ClearRenderPresets();
    const DWORD T = 1, F = 0, CCW = D3DCULL_CCW, NONE = D3DCULL_NONE;
    const DWORD ONE = D3DBLEND_ONE, ZERO = D3DBLEND_ZERO, SA = D3DBLEND_SRCALPHA, ISA = D3DBLEND_INVSRCALPHA;
    auto reg = [](WORD code, CRenderPreset* p) { RegisterPreset(code, RenderPresetRef(p)); };
    reg(1100, new COpaquePreset(new CPresetBlock<1100>(F, F, F, CCW, 1, ONE, ZERO), true));
    reg(1200, new COpaquePreset(new CPresetBlock<1200>(T, T, F, CCW, 1, ONE, ZERO), true));
    reg(1300, new COpaquePreset(new CPresetBlock<1300>(T, T, F, NONE, 1, ONE, ZERO), true));
    reg(1350, new CTreePreset(new CTreeBlock<1350>(T, T, F, NONE, 1, ONE, ZERO), true, 0));
    reg(2000, new CQueuedPreset(new CPresetBlock<2000>(T, T, T, CCW, 1, SA, ISA), false));
    reg(2100, new CQueuedPreset(new CPresetBlock<2100>(T, T, T, NONE, 1, SA, ISA), false));
    reg(2150, new CTreePreset(new CTreeBlock<2150>(T, T, T, NONE, 1, SA, ISA), false, 2100));
    reg(2200, new CQueuedPreset(new CPresetBlock<2200>(T, F, T, CCW, 1, SA, ISA), false));
    reg(2300, new CQueuedPreset(new CPresetBlock<2300>(T, F, T, NONE, 0, SA, ISA), false));
    // The presets 2500 to 2650 repeat the states of 2000 to 2150 through the same block classes
    // but keep queues of their own, so their items are sorted and drawn apart.
    reg(2500, new CQueuedPreset(new CPresetBlock<2000>(T, T, T, CCW, 1, SA, ISA), false));
    reg(2600, new CQueuedPreset(new CPresetBlock<2100>(T, T, T, NONE, 1, SA, ISA), false));
    reg(2650, new CTreePreset(new CTreeBlock<2150>(T, T, T, NONE, 1, SA, ISA), false, 2600));
    reg(3000, new CQueuedPreset(new CPresetBlock<3000>(T, F, T, NONE, 0, ZERO, D3DBLEND_SRCCOLOR), false));
    reg(4000, new CAdditivePreset(new CPresetBlock<4000>(T, F, T, NONE, 0, ONE, ONE), false));
    reg(4100, new CAdditivePreset(new CPresetBlock<4100>(F, F, T, NONE, 0, ONE, ONE), false));
    reg(1400, new CCharPreset());
    reg(0, new CHiddenPreset());
    RegisterStandardPresetNames();
}

// If any of the common states fails to apply, no preset is drawn. The environment is optional, but
// the camera is required.
void RenderAllPresets(CCamera* camera, CSceneEnvironment* environment)
{
    IDirect3DDevice8* device = Device();
    HRESULT hr = CVertexStateBlock().Apply();
    if (SUCCEEDED(hr))
        hr = CPixelStateBlock().Apply();
    if (SUCCEEDED(hr))
        hr = CGeometryStateBlock().Apply();
    if (SUCCEEDED(hr))
        hr = CFogStateBlock().Apply();
    if (SUCCEEDED(hr))
        hr = device->SetTransform(D3DTS_VIEW, &camera->GetView());
    if (SUCCEEDED(hr))
        hr = device->SetTransform(D3DTS_PROJECTION, &camera->GetProjection());
    if (SUCCEEDED(hr) && environment)
        hr = environment->SetupScene(1, camera);
    if (FAILED(hr)) {
        ReportDxError(hr);
        return;
    }
    for (auto& [code, preset] : g_presetsByCode) {
        // Registry entries that are not a CDrawPreset are passed over, and empty queues cost no
        // state changes. Render's result is not checked, so one failing preset doesn't stop the
        // others.
        auto* p = dynamic_cast<CDrawPreset*>(preset.get());
        if (p && !p->IsEmpty())
            p->Render(camera);
    }
}

void ClearAllPresetQueues()
{
    for (auto& [code, preset] : g_presetsByCode)
        if (auto* p = dynamic_cast<CDrawPreset*>(preset.get()))
            p->Clear();
}

void SetAlphaTestEnabled(bool on)
{
    // Compared before the assignment, so that setting the same value again forces no rebuild. The
    // next Restore reads the new option.
    if (on != g_alphaTestOption)
        MarkTreeBlocksStale();
    g_alphaTestOption = on;
}

bool IsAlphaTestActive()
{
    return g_alphaTestOption && (CTreeBlock<1350>::Found() || CTreeBlock<2150>::Found());
}

} // namespace bren
