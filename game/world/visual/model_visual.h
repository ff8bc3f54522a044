/*
 * Declares a visual that fits wherever a CVisual is expected but has nothing to animate. Setters
 * for spheres, scale and shadow ignore their argument, node queries lead to the one node, and
 * animation numbers are just remembered. Code that waits for an animation to finish would wait
 * forever here, since no end is reported.
 */
#pragma once
// The plain visual: one empty node and fixed, harmless answers. Every world object starts with
// one, so owners never test which kind of visual they hold.
#include "game/world/visual/visual.h"

namespace thv {

class CModelVisual : public CVisual {
public:
    CModelVisual();
    ~CModelVisual() override;

    // A new plain visual; nothing of this one is copied.
    VisualRef Clone(bool freeze) override;

    std::vector<CExtCollisionSphere>& GetExtCollisions() override;
    std::vector<CSphere>& GetPushSpheres() override;
    std::vector<CHitCollisionSphere>& GetHitCollisions() override;
    std::vector<CScaleEntry>& GetScaleRecords() override;

    SphereRef GetHeadSphere() override;
    // The argument is dropped, so the getter keeps answering with the shared default sphere.
    void SetHeadSphere(const SphereRef&) override {}
    SphereRef GetFootSphere() override;
    void SetFootSphere(const SphereRef&) override {}
    SphereRef GetFocusSphere() override;
    void SetFocusSphere(const SphereRef&) override {}

    const std::string& GetMainAnimationName() const override;
    const std::string& GetExtraName1() const override;
    const std::string& GetExtraName2() const override;
    const std::string& GetExtraName3() const override;
    const std::string& GetExtraName4() const override;
    const std::string& GetVoiceboxName() const override;
    const std::string& GetVoiceName() const override;

    // The reference is to the member and lasts no longer than the visual; the two getters below
    // return counted references.
    const bren::TransformNodeRef& GetNode() override { return node_; }
    bren::TransformNodeRef GetExtensionFrameNode(DWORD) override { return node_; }
    // Any index gives the same node, so whatever is attached sits at the visual's own origin.
    bren::TransformNodeRef GetAttachNode(std::int32_t) override { return node_; }
    void SetScale(const D3DXVECTOR3&) override {}
    // Stays 1 on each axis even after SetScale.
    D3DXVECTOR3 GetScale() override { return D3DXVECTOR3(1, 1, 1); }
    void SetShadowNode(const ShadowNodeRef&) override {}
    // The reference is not const, so a caller can exchange the node through it, which
    // SetShadowNode does not do.
    ShadowNodeRef& GetShadowNode() override { return shadow_; }
    const ShadowNodeRef& GetShadowNodeConst() const override { return shadow_; }

    std::int32_t GetAnimationIndex() const override { return animation_; }
    std::int32_t GetFrame() const override { return frame_; }
    const bren::CAnimationEntry& GetCurrentAnimation() const override;
    const AnimationNameMap& GetAnimationNameMap() const override;
    // Null for every name, so callers must test the result before using it.
    const bren::CAnimationEntry* FindAnimation(const std::string&) const override { return nullptr; }
    // Leaves the frame as it was; SetAnimationAndFrame changes both.
    void SetAnimation(std::int32_t number) override { animation_ = number; }
    void SetFrame(std::int32_t frame) override { frame_ = frame; }
    // With no names to look up, number and frame both stay unchanged.
    void SetAnimationByName(const std::string&, std::int32_t) override {}
    void SetAnimationAndFrame(std::int32_t number, std::int32_t frame) override;
    // Does not advance the frame: after SetFrame(5), GetFrame answers 5 however often this runs.
    bool StepFrame(bool) override { return false; }
    bool IsAnimationFinished() const override { return false; }
    bool TakeAnimationToggle() override { return false; }
    bool GetAnimationToggle() const override { return false; }

private:
    bren::TransformNodeRef node_;
    ShadowNodeRef shadow_;
    std::int32_t animation_ = 0;
    std::int32_t frame_ = 0;
};

} // namespace thv
