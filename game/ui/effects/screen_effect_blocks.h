#pragma once
// The recorded state blocks of the Bloom, Blur and Smash passes. Each class keeps one device
// handle (-1 until first recorded) and one validated flag for all its instances: the instance
// registered at start-up records the block, a pass makes a temporary and applies it. Whether the
// device accepted a block decides whether its effect may run.
#include <vector>

#include "framework/gfx/state_block.h"

namespace thv {

// One state a block sets: a render state, or a texture-stage state of a stage.
struct EffectBlockState {
    bool stageState;
    DWORD stage;
    DWORD type;
    DWORD value;
};

class CScreenEffectBlock : public bren::CRecordedStateBlock {
public:
    // Validated, and the handle neither 0 nor -1.
    bool IsValid() override;
    // Deletes the device block when valid; the handle is 0 afterwards either way.
    HRESULT Reset() override;
    // Sets the class's states in order, then asks the device to validate; the first failure ends
    // it and is logged as "dxerr:".
    HRESULT Record() override;
    // The states in recording order.
    virtual std::vector<EffectBlockState> States() const = 0;

protected:
    virtual bool& Validated() = 0;
    // What the device must offer before anything is set.
    virtual HRESULT CheckDevice() { return D3D_OK; }
    // Set calls of the block that are not states (the flash's empty texture).
    virtual HRESULT RecordExtra() { return D3D_OK; }
};

template <class Kind>
class CScreenEffectBlockKind : public CScreenEffectBlock {
public:
    DWORD* GetHandle() override { return &handle_; }
    void SetHandle(DWORD handle) override { handle_ = handle; }
    // As never recorded: the handle named a block of a device that is gone.
    static void Forget()
    {
        handle_ = 0xFFFFFFFFu;
        validated_ = false;
    }

protected:
    bool& Validated() override { return validated_; }

private:
    static inline DWORD handle_ = 0xFFFFFFFFu;
    static inline bool validated_ = false;
};

#define THV_EFFECT_BLOCK(Name)                                                                          \
    class Name final : public CScreenEffectBlockKind<Name> {                                            \
    public:                                                                                             \
        std::vector<EffectBlockState> States() const override;                                          \
    }

// Bloom: the bright pass (texture minus diffuse, no blending), the blur passes and composite
// (added), and the copy the device check tests.
THV_EFFECT_BLOCK(CBloomBrightBlock);
THV_EFFECT_BLOCK(CBloomAddBlock);
THV_EFFECT_BLOCK(CBloomCopyBlock);
// The plain copy of the scene target (Bloom or Blur).
THV_EFFECT_BLOCK(CCopyBlock);
// Blur: the trail laid over the picture with its alpha.
THV_EFFECT_BLOCK(CBlurOverlayBlock);
// Smash: the visual, its shards, crack rays and flash.
THV_EFFECT_BLOCK(CSmashBaseBlock);
THV_EFFECT_BLOCK(CSmashShardBlock);
THV_EFFECT_BLOCK(CSmashRayBlock);

#undef THV_EFFECT_BLOCK

// The light stage of the falling shards: needs two blend stages and two textures.
class CSmashLightBlock final : public CScreenEffectBlockKind<CSmashLightBlock> {
public:
    std::vector<EffectBlockState> States() const override;

protected:
    HRESULT CheckDevice() override;
};

class CSmashFlashBlock final : public CScreenEffectBlockKind<CSmashFlashBlock> {
public:
    std::vector<EffectBlockState> States() const override;

protected:
    HRESULT RecordExtra() override;
};

// Every class as never recorded; a device's start and the end of its life (its blocks went with it).
void ForgetScreenEffectBlocks();

} // namespace thv
