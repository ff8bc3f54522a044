#pragma once
// A script entity: a placed prop of a map made from one definition of an entity definition
// file. It runs the definition's scripts (one shared state, or one per visitor for a "!!"
// definition), shows a visual built from its visual source with an optional collision body in
// the scene's geography, follows a bound character, fades by camera position and reacts to
// visitors through its trigger.
#include <cstdint>
#include <map>
#include <string>

#include "framework/core/ref_object.h"
#include "framework/script/script_state.h"
#include "game/world/combat/world_object.h"
#include "game/world/geography/geography.h"
#include "game/world/map/camera_fade.h"
#include "game/world/map/entity_def.h"
#include "game/world/map/entity_trigger.h"

namespace thv {

class CScene;
class CCharacter;

// The normalized v; a random horizontal unit vector for (0, 0, 0).
D3DXVECTOR3 DirectionOrRandom(const D3DXVECTOR3& v);

class CScriptEntity : public CWorldObject, public CFadeTarget {
public:
    CScriptEntity(std::int32_t id, const EntityDefRef& definition, const std::string& fileName,
                  const D3DXVECTOR3& position, const D3DXVECTOR3& direction, const D3DXVECTOR3& scale,
                  std::int32_t definitionNumber = 0);
    ~CScriptEntity() override;

    std::int32_t GetId() const { return id_; }
    // Throws the null-pointer exception for an entity without a definition.
    const EntityDefRef& GetDefinition() const;
    const std::string& GetFileName() const { return fileName_; }
    std::int32_t GetDefinitionNumber() const { return definitionNumber_; }
    // The placement's scale (the stored visual scale).
    const D3DXVECTOR3& GetScale() const { return scale_; }
    bool HasVisual() const { return hasVisual_; }

    // Joins the scene: the bindscript (false keeps it out), the kind-1 script, the node under the
    // scene's root, the visual and its collision body. Deactivated when a script refuses.
    virtual void EnterScene(CScene& scene);
    virtual void LeaveScene(CScene& scene);
    CScene* GetScene() const { return scene_; }
    void SetScene(CScene* scene) { scene_ = scene; }
    void ClearScene() { scene_ = nullptr; }

    D3DXVECTOR3 GetNodeScale() const;
    void SetNodeScale(const D3DXVECTOR3& scale);
    D3DXVECTOR3 GetVisualScale() override { return scale_; }
    void SetVisualScale(const D3DXVECTOR3& scale) { scale_ = scale; }
    void SetScaleVisual(bool on) { scaleVisual_ = on; }
    // A new trigger of the kind (none outside 1..11), its records and script state with it.
    virtual void SetTriggerKind(std::int32_t kind);
    const EntityTriggerRef& GetTrigger() const { return trigger_; }

    // Null unbinds.
    void BindCharacter(CCharacter* character);
    CCharacter* GetBoundCharacter() const;

    bren::CScriptState& GetScriptState(CCharacter* visitor);
    bren::ref_object<bren::CScriptState> CreateScriptState();
    void RunScriptFor(CCharacter* visitor);
    void UpdateScripts();
    std::size_t GetVisitorStateCount() const { return visitorStates_.size(); }
    bool HasOwnState() const { return !ownState_.empty(); }

    // The per-frame step while active: animation, the bound character, scripts, visitors.
    virtual void Update();
    void Step() override { Update(); }
    void UpdateCameraFade(const CFadeView& view);
    const CCameraFade* FindCameraFade(const CFadeView& view) const;
    // False outside a scene; else whether the query touches the scene's geography other than
    // the entity's own body.
    bool CollideGeography(bren::CSphereSweep& query);
    const GeographyRef& GetGeographyBody() const { return body_; }
    CEffectManager* GetEffectManager() override;

    // CFadeTarget.
    D3DXVECTOR3 GetFadeFoot() const override { return const_cast<CScriptEntity*>(this)->GetNextFeet(); }
    float GetInterruptFadeSquared() const override;
    float GetFarHideSquared() const override;
    float GetNearHideSquared() const override;
    void GetWorldSphere(D3DXVECTOR3& centre, float& radius) const override;
    void SetFadeAlpha(float alpha) override;
    void UseTranslucentOrders() override;
    void RestoreOrders() override;
    void HideParts() override;

private:
    void BuildVisual(const std::string& source);
    // The states of visitors that have gone are dropped; a new object at an id starts afresh.
    struct VisitorState {
        bren::ref_entry<CWorldObject> who;
        bren::ref_object<bren::CScriptState> state;
    };
    struct FadeEntry {
        CCameraFade record;
        std::weak_ptr<const void> alive;
    };

    std::int32_t id_;
    CScene* scene_ = nullptr;
    EntityDefRef definition_;
    std::string fileName_;
    std::int32_t definitionNumber_;
    bool hasVisual_ = false;
    bool scaleVisual_ = true;
    GeographyRef body_;
    EntityTriggerRef trigger_;
    bren::ref_object<bren::CScriptState> ownState_;
    std::map<std::uint32_t, VisitorState> visitorStates_;
    bren::ref_entry<CWorldObject> bound_;
    D3DXVECTOR3 scale_;
    std::map<std::uint64_t, FadeEntry> fades_;
};

using ScriptEntityRef = bren::ref_object<CScriptEntity>;

// The process-wide caches of plain visual sources (prototype visuals, collision records).
std::size_t GetEntityVisualCacheSize();

} // namespace thv
