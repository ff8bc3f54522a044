#pragma once
// Device state blocks that survive a device reset. Every concrete kind owns one handle shared
// by all its instances, so a block made on the stack applies the one the registered instance
// built. Typed blocks capture the device's state; recorded blocks set their states between
// BeginStateBlock and EndStateBlock and remember the values they set.
#include <array>
#include <map>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/gfx/d3d_resource.h"
#include "platform/d3d8/d3d8.h"

namespace bren {

class CStateBlock {
public:
    virtual ~CStateBlock() = default;
    // The handle is neither 0 nor 0xFFFFFFFF.
    virtual bool IsValid();
    // ApplyStateBlock with the class-wide handle (no validity test first).
    virtual HRESULT Apply();
    // Deletes the device block ("Failed Reset:" logged when that fails); S_OK when there is none.
    virtual HRESULT Reset();
    virtual HRESULT Restore() = 0;
    virtual DWORD* GetHandle() = 0;
    virtual void SetHandle(DWORD handle) = 0;
    // The base keeps no values: D3DERR_INVALIDCALL, `out` untouched.
    virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* out);
    virtual HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* out);
    // Straight to the current device.
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value);
    virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value);
};

// Gives a concrete kind its own class-wide handle.
template <class Kind, class Base>
class CStateBlockKind : public Base {
public:
    using Base::Base;
    DWORD* GetHandle() override { return &handle_; }
    void SetHandle(DWORD handle) override { handle_ = handle; }

private:
    static inline DWORD handle_ = 0;
};

class CTypedStateBlock : public CStateBlock {
public:
    explicit CTypedStateBlock(D3DSTATEBLOCKTYPE type) : type_(type) {}
    // CreateStateBlock of the type, then Record; exceptions are reported and give E_FAIL.
    HRESULT Restore() override;
    virtual HRESULT Record() { return D3D_OK; }
    D3DSTATEBLOCKTYPE GetType() const { return type_; }

private:
    D3DSTATEBLOCKTYPE type_;
};

class CRecordedStateBlock : public CStateBlock {
public:
    // BeginStateBlock, Record, EndStateBlock; exceptions are reported and give E_FAIL.
    HRESULT Restore() override;
    virtual HRESULT Record() = 0;
    // Found: the value and S_OK; otherwise 0xFFFFFFFF and D3DERR_NOTFOUND.
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* out) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* out) override;
    // Kept in the maps (even when the device refuses), then set on the device.
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;

private:
    std::map<D3DRENDERSTATETYPE, DWORD> renderStates_;
    std::array<std::map<D3DTEXTURESTAGESTATETYPE, DWORD>, 8> stageStates_;
};

// The framework's blocks.
class CInitialStateBlock final : public CStateBlockKind<CInitialStateBlock, CTypedStateBlock> {
public:
    CInitialStateBlock() : CStateBlockKind(D3DSBT_ALL) {}
};
class CPixelStateBlock final : public CStateBlockKind<CPixelStateBlock, CTypedStateBlock> {
public:
    CPixelStateBlock() : CStateBlockKind(D3DSBT_PIXELSTATE) {}
};
class CVertexStateBlock final : public CStateBlockKind<CVertexStateBlock, CTypedStateBlock> {
public:
    CVertexStateBlock() : CStateBlockKind(D3DSBT_VERTEXSTATE) {}
};
// World-space drawing: alpha test, the builder's filters, FVF 0x142.
class CGeometryStateBlock final : public CStateBlockKind<CGeometryStateBlock, CRecordedStateBlock> {
public:
    HRESULT Record() override;
};
// The same block under the name the shadow pass and the world renderers use.
using CAlphaTestStateBlock = CGeometryStateBlock;
// Screen-space drawing: no depth, no culling, no fog, no lighting, clamped linear texels, FVF 0x144.
class CRenderStateBlock final : public CStateBlockKind<CRenderStateBlock, CRecordedStateBlock> {
public:
    HRESULT Record() override;
};

// The process-wide fog settings (16 bytes).
struct FogParams {
    DWORD enable = 0; // low byte: FOGENABLE
    float start = 10000.0f;
    float end = 11000.0f;
    D3DCOLOR colour = 0xFFFFFFFFu;
};
static_assert(sizeof(FogParams) == 16);

// Linear vertex fog from the shared FogParams; sets the device directly, so its maps stay empty.
class CFogStateBlock final : public CStateBlockKind<CFogStateBlock, CRecordedStateBlock> {
public:
    HRESULT Record() override;
    static FogParams& GetFog();
    // Replaces the shared settings and records the block again, only when they differ.
    void SetFog(const FogParams& params);
};

// Registry holder: invalidate deletes the device block, restore builds it again. The key orders
// the restore pass: blocks that others apply while they record come first.
class CStateBlockResource final : public CD3DResource {
public:
    explicit CStateBlockResource(const ref_object<CStateBlock>& block, std::uint32_t key = kRestorableResourceKey)
        : CD3DResource(key), block_(block)
    {
    }
    // The holder goes with the device: the kind's device block is deleted (or forgotten when
    // the device is already gone), so a later device never sees a handle it did not make.
    ~CStateBlockResource() override;
    void OnInvalidate() override { block_->Reset(); }
    void OnRestore() override { block_->Restore(); }
    const ref_object<CStateBlock>& GetBlock() const { return block_; }

private:
    ref_object<CStateBlock> block_;
};

// The six framework blocks in start-up order (initial, pixel, vertex, geometry, render, fog),
// each in its holder, for CD3D8Extensions::makeStateBlocks. The typed blocks are restored first
// (key 0), then the recorded ones (key 1), all before presets and application resources.
std::vector<ref_object<CD3DResource>> MakeFrameworkStateBlocks();
// Applies the initial block (the device's state at start-up).
HRESULT RestoreInitialState();

} // namespace bren
