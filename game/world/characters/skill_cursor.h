#pragma once
// Skill cursors: the aiming sign of a targeted skill. The owner (the player character or an NPC
// fighter) makes one when its motion signals a skill, puts it into its scene and steps it
// itself; the cursor walks over the ground within a leash around the owner, shows a ring and
// an area effect where it stands, and says when the aiming is finished or cancelled. Its
// numbers come from the skill's action definition ("cast", "speed", "range", "area", "giveup",
// and the "invoke" and "cancel" motions).
//
// The owner is held through a copy of its self reference: when the owner leaves its scene the
// copy empties and the cursor turns inactive.
#include <cstdint>
#include <string>

#include "game/world/characters/character.h"

namespace thv {

class CAcml;

// Effect numbers of the cursors.
inline constexpr std::uint32_t kPlayerRingEffect = 752;
inline constexpr std::uint32_t kPlayerAreaEffect = 760;
inline constexpr std::uint32_t kNpcRingEffect = 753;
inline constexpr std::uint32_t kNpcAreaEffect = 761;
inline constexpr std::uint32_t kNpcFoeRingEffect = 756;
inline constexpr std::uint32_t kNpcFoeAreaEffect = 764;
inline constexpr std::uint32_t kCursorAuraEffect = 744;
// Pad masks of the player's cursor: A or B confirm, C cancels.
inline constexpr std::uint16_t kCursorConfirmButtons = 48;
inline constexpr std::uint16_t kCursorCancelButtons = 64;

class CCursorActor : public CActor {
public:
    // Steering vectors shorter than this (squared) leave the cursor standing.
    static constexpr float kStillSquared = 0.005f;

    CCursorActor(CCharacter* owner, std::uint8_t idKind, std::uint32_t explicitId, std::int32_t lifetime, float size);
    ~CCursorActor() override;

    // While the owner, the ring effect and the area effect are all set.
    bool IsActive() const override;
    // Counts the lifetime down and walks the steering direction, held within the reach.
    void Step() override;
    // Placed at the leash centre; the ring and area effects start (none without owner).
    void EnterScene(CScene* scene) override;
    void LeaveScene(CScene* scene) override;

    virtual bool IsFinished();
    virtual bool IsCancelled();
    virtual void StopEffects();
    // The direction the cursor walks this frame, (0, 0, 0) to stand.
    virtual D3DXVECTOR3 GetSteering() = 0;
    virtual std::string GetInvokeMotion() = 0;
    virtual std::string GetCancelMotion() = 0;
    virtual float GetSpeed() = 0;
    virtual float GetRange() = 0;
    virtual float GetArea() = 0;
    virtual std::uint32_t GetRingEffect() = 0;
    virtual std::uint32_t GetAreaEffect() = 0;
    // The owner's focus point (x, z) at its feet's height; the cursor's own feet without owner.
    virtual D3DXVECTOR3 GetLeashCentre() = 0;
    virtual float GetOwnerScale() = 0;
    virtual float GetReach(float range);

    // The owner, null once it left its scene.
    CCharacter* GetOwner() const { return static_cast<CCharacter*>(owner_.get()); }
    // Where the cursor stands (its feet).
    D3DXVECTOR3 GetBasePosition() const;
    std::int32_t GetLifetime() const { return lifetime_; }
    const EffectRef& GetRingEffectHandle() const { return ring_; }
    const EffectRef& GetAreaEffectHandle() const { return area_; }

protected:
    std::int32_t lifetime_;

private:
    ActorEntry owner_;
    EffectRef ring_;
    EffectRef area_;
};

class CSkillCursor : public CCursorActor {
public:
    CSkillCursor(CCharacter* owner, const CAcml* definition, std::uint32_t ringEffect, std::uint32_t areaEffect,
                 bool aura, std::uint32_t explicitId);
    ~CSkillCursor() override;

    // Then faces away from the owner.
    void Step() override;
    // Then the aura on the owner.
    void EnterScene(CScene* scene) override;
    void StopEffects() override;
    std::string GetInvokeMotion() override;
    std::string GetCancelMotion() override;
    float GetSpeed() override;
    float GetRange() override;
    float GetArea() override;
    std::uint32_t GetRingEffect() override { return ringEffect_; }
    std::uint32_t GetAreaEffect() override { return areaEffect_; }
    D3DXVECTOR3 GetLeashCentre() override;
    float GetOwnerScale() override;

    const CAcml& GetDefinition() const { return *definition_; }
    const EffectRef& GetAuraEffectHandle() const { return auraEffect_; }

protected:
    // The owner's focus point, the owner's own place without a visual sphere.
    static D3DXVECTOR3 FocusOf(CWorldObject& object);

private:
    EffectRef auraEffect_;
    const CAcml* definition_;
    std::uint32_t ringEffect_;
    std::uint32_t areaEffect_;
    bool aura_;
};

class CAiSkillCursor : public CSkillCursor {
public:
    // Aim time is drawn (90 to 150 frames), patience is the definition's "giveup" (-1: never),
    // the hold time the owner brain's cursor-hold count.
    CAiSkillCursor(CCharacter* owner, const CAcml* definition, std::uint32_t ringEffect, std::uint32_t areaEffect,
                   bool aura, std::uint32_t explicitId);

    // Counts patience and aim time down first.
    void Step() override;
    // Toward the brain's target; stands once arrived or within the target circle.
    D3DXVECTOR3 GetSteering() override;
    bool IsFinished() override;
    // Faster for owners whose kind record has 0x200 (x1.25) or 0x400 (x1.5).
    float GetSpeed() override;

    bool HasArrived() const { return arrived_ != 0; }
    std::int32_t GetAimTime() const { return aimTime_; }
    std::int32_t GetPatience() const { return patience_; }
    std::int32_t GetHoldTime() const { return holdTime_; }

private:
    bool WithinTargetCircle(CWorldObject& target);
    bool Arrive();

    std::int32_t aimTime_;
    std::int32_t patience_;
    std::int32_t holdTime_;
    std::uint8_t rangeChecks_ = 0;
    std::uint8_t arrived_ = 0;
};

class CPlayerSkillCursor : public CSkillCursor {
public:
    CPlayerSkillCursor(CCharacter* owner, const CAcml* definition, bool aura, std::uint32_t explicitId);

    // The pad directions of the owner's steering device, turned by its camera.
    D3DXVECTOR3 GetSteering() override;
    // After the cast time, when a confirm button went down this frame.
    bool IsFinished() override;
    // A cancel button went down this frame, at any time.
    bool IsCancelled() override;
    // The range widened by the hero's passives 1500 and 1501.
    float GetReach(float range) override;
};

using CursorRef = bren::ref_object<CCursorActor>;

// The ring and area effects of an NPC fighter's cursor: 753 and 761, or 756 and 764 for owners
// of side -2.
void ChooseNpcCursorEffects(std::int32_t ownerSide, std::uint32_t& ring, std::uint32_t& area);
// Both answer an empty handle without a definition.
CursorRef CreateAiSkillCursor(CCharacter* owner, const CAcml* definition, std::uint32_t ringEffect,
                              std::uint32_t areaEffect, bool aura, std::uint32_t explicitId);
// The player's cursor confirms with 48 and cancels with 64 whatever masks are passed.
CursorRef CreatePlayerSkillCursor(CCharacter* owner, const CAcml* definition, std::uint16_t mask1, std::uint16_t mask2,
                                  bool aura, std::uint32_t explicitId);

} // namespace thv
