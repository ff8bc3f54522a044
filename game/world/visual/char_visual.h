#pragma once
// Character visuals: numbered parts built from a visual definition, each a model copy on a node
// below the visual's own node, with optional extension frames to hang parts and effects on, a
// shadow, the definition's effects while attached, and the animation, material and lighting
// switches the owners drive.
#include <map>
#include <string>
#include <vector>

#include "framework/effect/effect.h"
#include "framework/scene/animation_list.h"
#include "framework/scene/extension_frame.h"
#include "game/world/visual/texture_replace.h"
#include "game/world/visual/viml.h"
#include "game/world/visual/visual.h"

namespace thv {

// What a visual definition contributes: its block, names, node, extension frames and shadow.
class CVimlVisual : public CVisual {
public:
    ~CVimlVisual() override;

    std::vector<CExtCollisionSphere>& GetExtCollisions() override { return block_.GetExtCollisions(); }
    std::vector<CSphere>& GetPushSpheres() override { return block_.GetPushSpheres(); }
    std::vector<CHitCollisionSphere>& GetHitCollisions() override { return block_.GetHitCollisions(); }
    std::vector<CScaleEntry>& GetScaleRecords() override { return block_.GetScaleEntries(); }

    SphereRef GetHeadSphere() override { return block_.GetHead(); }
    void SetHeadSphere(const SphereRef& sphere) override { block_.SetHead(sphere); }
    SphereRef GetFootSphere() override { return block_.GetFoot(); }
    void SetFootSphere(const SphereRef& sphere) override { block_.SetFoot(sphere); }
    SphereRef GetFocusSphere() override { return block_.GetFocus(); }
    void SetFocusSphere(const SphereRef& sphere) override { block_.SetFocus(sphere); }

    const std::string& GetMainAnimationName() const override { return mainAnimationName_; }
    const std::string& GetExtraName1() const override { return extraNames_[0]; }
    const std::string& GetExtraName2() const override { return extraNames_[1]; }
    const std::string& GetExtraName3() const override { return extraNames_[2]; }
    const std::string& GetExtraName4() const override { return extraNames_[3]; }
    const std::string& GetVoiceboxName() const override { return voiceboxName_; }
    const std::string& GetVoiceName() const override { return voiceName_; }
    CDefinitionBlock* GetDefinitionBlock() override { return &block_; }

    const bren::TransformNodeRef& GetNode() override { return node_; }
    bren::TransformNodeRef GetExtensionFrameNode(DWORD key) override;
    bren::TransformNodeRef GetAttachNode(std::int32_t index) override;
    void SetScale(const D3DXVECTOR3& scale) override;
    D3DXVECTOR3 GetScale() override;
    void ApplyDefaultScale() override;
    void SetShadowNode(const ShadowNodeRef& shadow) override;
    ShadowNodeRef& GetShadowNode() override { return shadow_; }
    const ShadowNodeRef& GetShadowNodeConst() const override { return shadow_; }

protected:
    explicit CVimlVisual(const CViml& definition);
    explicit CVimlVisual(CVimlVisual& source);

    CDefinitionBlock block_;
    std::string mainAnimationName_;
    std::string extraNames_[4];
    std::string voiceboxName_;
    std::string voiceName_;
    bren::TransformNodeRef node_;
    bren::ref_object<bren::CExtensionFrames> extensionFrames_;
    ShadowNodeRef shadow_;
};

class CCharPart;
using CharPartRef = bren::ref_object<CCharPart>;

class CCharPart {
public:
    CCharPart(const CVimlObject& object, bren::CTransformNode* parentNode, CTextureReplacer& textures);
    CCharPart(const CCharPart& source, bren::CTransformNode* parentNode);
    ~CCharPart();
    CCharPart& operator=(const CCharPart&) = delete;

    // Follows the followed part's animation, or steps its own (the emotion part holds its end).
    void Sync();
    void RestoreMaterialCode();
    // An animated model becomes a still copy of its current pose.
    void Freeze();
    // The model's node: the own "vp" node when there is one, else the parent node.
    bren::CTransformNode* GetModelNode() const { return ownNode.empty() ? parentNode : ownNode.get(); }

    std::uint32_t id = 0;
    std::int32_t parentIndex = -1;
    std::uint32_t syncId = 0;
    bren::CTransformNode* parentNode = nullptr; // not owned
    bren::CModel* model = nullptr;             // owned by its node
    CharPartRef followed;
    std::int16_t ownRenderCode = -1;
    bren::TransformNodeRef ownNode;
};

class CCharVisual : public CVimlVisual {
public:
    // Only CreateCharacterVisual and Clone make character visuals.
    CCharVisual(const CViml& definition, CTextureReplacer& textures);
    explicit CCharVisual(CCharVisual& source);
    ~CCharVisual() override;

    VisualRef Clone(bool freeze) override;
    void OnAttach(CWorldObject& owner) override;
    void OnDetach(CWorldObject& owner) override;
    bren::ref_object<CInputInterface> CreateEmotionSource() override;

    bren::CModel* FindMainModel() override;
    const bren::CModel* FindMainModelConst() const override;
    bren::CModel* GetMainModel() override;
    const bren::CModel* GetMainModelConst() const override;

    std::int32_t GetAnimationIndex() const override;
    std::int32_t GetFrame() const override;
    const bren::CAnimationEntry& GetCurrentAnimation() const override;
    const AnimationNameMap& GetAnimationNameMap() const override;
    const bren::CAnimationEntry* FindAnimation(const std::string& name) const override;
    void SetAnimation(std::int32_t number) override;
    void SetFrame(std::int32_t frame) override;
    void SetAnimationByName(const std::string& name, std::int32_t frame) override;
    void SetAnimationAndFrame(std::int32_t number, std::int32_t frame) override;
    bool StepFrame(bool loop) override;
    bool IsAnimationFinished() const override;
    void ArmAnimationToggle() override { toggleArmed_ = 1; }
    bool TakeAnimationToggle() override;
    bool GetAnimationToggle() const override { return toggleBit_ != 0; }

    void SetAlpha(float alpha) override;
    void SetColor(float r, float g, float b, float a) override;
    void RestoreMaterialCodes() override;
    std::int16_t GetMaterialCodeOverride() const override { return renderCodeOverride_; }
    void SetMaterialCode(WORD code) override;
    void ApplyDefaultLighting() override { SetLightingKind(lightingKind_); }
    void SetLightingKind(std::int32_t kind) override;
    void MakeTranslucent() override;

    void LinkSyncParts();
    void StopVisualEffects();

    const std::map<std::uint32_t, CharPartRef>& GetParts() const { return parts_; }
    const std::vector<bren::EffectRef>& GetStartedEffects() const { return effects_; }
    const std::string& GetEmotionAnimationName() const { return emotionAnimationName_; }
    // Squared distances for the map entities' visibility test.
    float interruptFadeSquared = 0;
    float farHideSquared = 0;
    float nearHideSquared = 0;

private:
    void SyncParts();
    const bren::CAnimationList& RequireAnimationList() const;

    bren::ref_object<bren::CAnimationList> animationList_;
    std::uint8_t toggleArmed_ = 1;
    std::uint8_t toggleBit_ = 0;
    CharPartRef mainPart_;
    std::map<std::uint32_t, CharPartRef> parts_;
    std::uint16_t lightingKind_ = 0;
    std::int16_t renderCodeOverride_ = -1;
    bool lerpColor_ = false;
    bool lerpUv_ = false;
    std::vector<bren::EffectRef> effects_;
    std::string emotionAnimationName_;
    bool badAnimationLogged_ = false;
};

// A character visual from a loaded definition (only read); without a set, a shared empty one.
VisualRef CreateCharacterVisual(const CViml& definition, CTextureReplaceSet* textures = nullptr);

// The translucent variant of a render code (afterimages, fading objects).
WORD TranslucentRenderCode(WORD code);

} // namespace thv
