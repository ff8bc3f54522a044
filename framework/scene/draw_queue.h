#pragma once
// The render presets behind the preset codes: their state blocks, their queues of draw items, the
// three sort rules and the batched drawing through the shared dynamic vertex buffer, and the
// frame-level entry points that draw every preset in code order.
#include <cstdint>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/gfx/render_preset.h"
#include "framework/gfx/state_block.h"
#include "platform/d3d8/d3d8.h"

namespace bren {

class CCamera;
class CModel;
class CModelMesh;
class CTransformNode;

// One material of one model queued for drawing.
struct CDrawItem {
    WORD order = 0;
    std::int32_t depthKey = 0; // view depth x 100000, truncated
    CTransformNode* node = nullptr;
    DWORD material = 0;
    CModel* model = nullptr;
    IDirect3DTexture8* texture = nullptr;
    CModelMesh* mesh = nullptr;
    IDirect3DIndexBuffer8* indexBuffer = nullptr;
    DWORD triangles = 0;
    // The texture and the mesh as sort keys: their rank of first appearance in the queue, so
    // that equal ones group as by identity while the order among different ones stays the same
    // from run to run (addresses do not).
    std::uint32_t textureRank = 0;
    std::uint32_t meshRank = 0;
};

// A preset that can be drawn; the name-table base only queues.
class CDrawPreset : public CRenderPreset {
public:
    void Enqueue(CTransformNode*, float, int, CModel*) override {}
    // Begin, DrawQueue, End.
    virtual HRESULT Render(CCamera* camera);
    virtual DWORD GetCullMode() { return D3DCULL_NONE; }
    virtual bool IsEmpty() { return true; }
    virtual HRESULT Begin() { return D3D_OK; }
    virtual HRESULT End() { return D3D_OK; }
    virtual void Clear() {}
    virtual void DrawQueue(CCamera*) {}
    virtual HRESULT PrepareItem(CDrawItem*) { return D3D_OK; }
    virtual void Sort() {}
};

// Code 0: materials with it are never drawn.
class CHiddenPreset : public CDrawPreset {};

// Depth, blending, culling and fog of one preset row; the fog flag is applied, not recorded.
class CPresetStateBlock : public CRecordedStateBlock {
public:
    CPresetStateBlock(DWORD zEnable, DWORD zWrite, DWORD alphaBlend, DWORD cull, DWORD fog, DWORD src, DWORD dst)
        : zEnable_(zEnable), zWrite_(zWrite), alphaBlend_(alphaBlend), cull_(cull), fog_(fog), src_(src), dst_(dst)
    {
    }
    HRESULT Record() override;
    HRESULT Apply() override;

private:
    DWORD zEnable_, zWrite_, alphaBlend_, cull_, fog_, src_, dst_;
};

// A tree block probes for an alpha-test function the device accepts when it is built.
class CTreeStateBlock : public CPresetStateBlock {
public:
    using CPresetStateBlock::CPresetStateBlock;
    HRESULT Restore() override;
    // Each tree block class has its own flags, so that both rebuild after the option changes and
    // each preset's End follows what its own block recorded.
    virtual bool& StaleFlag() = 0;
    // Whether the last creation of this class's block found an alpha function the device accepts.
    virtual bool& FoundFlag() = 0;
    // The option is on and this class's block cuts out by alpha.
    bool IsAlphaTestActive();
};

class CQueuedPreset : public CDrawPreset {
public:
    CQueuedPreset(CPresetStateBlock* block, bool opaque);
    ~CQueuedPreset() override;
    void Enqueue(CTransformNode* node, float depth, int material, CModel* model) override;
    DWORD GetCullMode() override;
    bool IsEmpty() override { return queue_.empty(); }
    HRESULT Begin() override { return block_->Apply(); }
    void Clear() override;
    void DrawQueue(CCamera* camera) override;
    void Sort() override;

    const std::vector<CDrawItem*>& GetQueue() const { return queue_; }
    CPresetStateBlock* GetStateBlock() const { return block_.get(); }
    bool IsOpaque() const { return opaque_ != 0; }

protected:
    void RankIdentities();
    void SortOpaque();
    void SortAdditive();
    void SortTranslucent();

    ref_object<CPresetStateBlock> block_;
    BYTE opaque_;
    std::vector<CDrawItem*> queue_;
};

class COpaquePreset : public CQueuedPreset {
public:
    using CQueuedPreset::CQueuedPreset;
    void Sort() override { SortOpaque(); }
};

class CAdditivePreset : public CQueuedPreset {
public:
    using CQueuedPreset::CQueuedPreset;
    void Sort() override { SortAdditive(); }
};

// Queued like the others unless its model's first material is faint enough for the linked preset.
class CTreePreset : public CQueuedPreset {
public:
    CTreePreset(CPresetStateBlock* block, bool opaque, WORD linkCode);
    void Enqueue(CTransformNode* node, float depth, int material, CModel* model) override;
    HRESULT Begin() override;
    HRESULT End() override;
    void Sort() override;

private:
    CRenderPreset* link_ = nullptr;
};

// Characters: far ones opaque, near ones translucent.
class CCharPreset : public CDrawPreset {
public:
    CCharPreset();
    void Enqueue(CTransformNode* node, float depth, int material, CModel* model) override;

private:
    CRenderPreset* translucent_;
    CRenderPreset* opaque_;
};

// Builds the table of presets and their names (clearing an earlier table first).
void BuildRenderPresets();
// One frame: the framework blocks, the camera's view and projection, the environment's scene
// set-up, then every non-empty preset in ascending code order.
class CSceneEnvironment {
public:
    virtual ~CSceneEnvironment() = default;
    virtual HRESULT SetupScene(int pass, CCamera* camera) = 0;
};
void RenderAllPresets(CCamera* camera, CSceneEnvironment* environment);
void ClearAllPresetQueues();

void SetAlphaTestEnabled(bool on);
// The option is on and a tree block class found an alpha function.
bool IsAlphaTestActive();

} // namespace bren
