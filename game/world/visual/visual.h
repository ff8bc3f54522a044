#pragma once
// The visual of a world object: the one interface through which characters, entities, items,
// views and scripts reach a visual's node, models, animation, attachment spheres, collision
// records, shadow node and render switches. A visual never draws: it hangs models on nodes
// below its owner's base node and the scene draws the tree.
//
// Attachment index (parents of parts, effects and spheres): -1 and every index the visual's
// extension frame set does not define resolve to the visual's own node; an index the set
// defines resolves to that frame's node. The owner's node query answers -2 (its base node) and
// lower values itself before asking the visual.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/scene/transform_node.h"
#include "game/world/visual/definition_block.h"
#include "game/world/visual/shadow.h"
#include "game/world/visual/sphere.h"
#include "platform/d3dx/d3dx_math.h"

namespace bren {
class CAnimationEntry;
class CModel;
} // namespace bren

namespace thv {

class CInputInterface;
class CWorldObject;
class CVisual;

using VisualRef = bren::ref_object<CVisual>;
using AnimationNameMap = std::map<std::string, DWORD>;

class CVisual {
public:
    CVisual() = default;
    virtual ~CVisual() = default;
    CVisual(const CVisual&) = delete;
    CVisual& operator=(const CVisual&) = delete;

    // A new visual like this one; with freeze, animated models become snapshots of their pose.
    virtual VisualRef Clone(bool freeze) = 0;
    // The owner took this visual, or lets it go (the old visual's OnDetach runs before the new
    // one's OnAttach).
    virtual void OnAttach(CWorldObject& owner);
    virtual void OnDetach(CWorldObject& owner);

    // Record lists of the definition; handed out by reference, never copied.
    virtual std::vector<CExtCollisionSphere>& GetExtCollisions() = 0;
    virtual std::vector<CSphere>& GetPushSpheres() = 0;
    virtual std::vector<CHitCollisionSphere>& GetHitCollisions() = 0;
    virtual std::vector<CScaleEntry>& GetScaleRecords() = 0;

    // The definition's spheres, else the shared defaults; setting an empty reference brings the
    // default back.
    virtual SphereRef GetHeadSphere() = 0;
    virtual void SetHeadSphere(const SphereRef& sphere) = 0;
    virtual SphereRef GetFootSphere() = 0;
    virtual void SetFootSphere(const SphereRef& sphere) = 0;
    virtual SphereRef GetFocusSphere() = 0;
    virtual void SetFocusSphere(const SphereRef& sphere) = 0;

    virtual const std::string& GetMainAnimationName() const = 0;
    // The main animation's bare file name through the name replacement table.
    virtual std::string GetResolvedAnimationName() const;
    virtual const std::string& GetExtraName1() const = 0;
    virtual const std::string& GetExtraName2() const = 0;
    virtual const std::string& GetExtraName3() const = 0;
    virtual const std::string& GetExtraName4() const = 0;
    virtual const std::string& GetVoiceboxName() const = 0;
    virtual const std::string& GetVoiceName() const = 0;

    // Null for visuals without a definition.
    virtual CDefinitionBlock* GetDefinitionBlock();
    // The model of part 0, null without one.
    virtual bren::CModel* FindMainModel();
    virtual const bren::CModel* FindMainModelConst() const;
    // The same; a visual with parts throws the null-pointer exception when part 0 is missing.
    virtual bren::CModel* GetMainModel();
    virtual const bren::CModel* GetMainModelConst() const;

    virtual const bren::TransformNodeRef& GetNode() = 0;
    virtual bren::TransformNodeRef GetExtensionFrameNode(DWORD key) = 0;
    virtual bren::TransformNodeRef GetAttachNode(std::int32_t index) = 0;
    virtual void SetScale(const D3DXVECTOR3& scale) = 0;
    virtual D3DXVECTOR3 GetScale() = 0;
    // Every scale record with a negative index, in order: the last one wins.
    virtual void ApplyDefaultScale();
    virtual void SetShadowNode(const ShadowNodeRef& shadow) = 0;
    virtual ShadowNodeRef& GetShadowNode() = 0;
    virtual const ShadowNodeRef& GetShadowNodeConst() const = 0;
    // The animation-event source over the emotion part; empty without one.
    virtual bren::ref_object<CInputInterface> CreateEmotionSource();

    virtual std::int32_t GetAnimationIndex() const = 0;
    virtual std::int32_t GetFrame() const = 0;
    virtual const bren::CAnimationEntry& GetCurrentAnimation() const = 0;
    virtual const AnimationNameMap& GetAnimationNameMap() const = 0;
    virtual const bren::CAnimationEntry* FindAnimation(const std::string& name) const = 0;
    virtual void SetAnimation(std::int32_t number) = 0;
    virtual void SetFrame(std::int32_t frame) = 0;
    virtual void SetAnimationByName(const std::string& name, std::int32_t frame) = 0;
    virtual void SetAnimationAndFrame(std::int32_t number, std::int32_t frame) = 0;
    // Advances one frame; true while the animation has not reached its end.
    virtual bool StepFrame(bool loop) = 0;
    virtual bool IsAnimationFinished() const = 0;
    // How far the frame's animation step moved the root, in the owner's own frame; zero for
    // visuals whose animations carry no root motion.
    virtual D3DXVECTOR3 GetRootMotion() { return D3DXVECTOR3(0.0f, 0.0f, 0.0f); }
    virtual void ArmAnimationToggle();
    virtual bool TakeAnimationToggle() = 0;
    virtual bool GetAnimationToggle() const = 0;

    virtual void SetAlpha(float alpha);
    virtual void SetColor(float r, float g, float b, float a);
    virtual void RestoreMaterialCodes();
    // The definition's render code, -1 when it gives none.
    virtual std::int16_t GetMaterialCodeOverride() const;
    virtual void SetMaterialCode(WORD code);
    virtual void ApplyDefaultLighting();
    // 0, 1 or 2; other kinds leave the lighting as it is.
    virtual void SetLightingKind(std::int32_t kind);
    virtual void MakeTranslucent();
    // No visual gives this query a meaning.
    virtual bool ReservedQuery(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                               std::int32_t);
};

} // namespace thv
