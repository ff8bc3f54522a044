#pragma once
// Small actions the character code uses directly: a timed effect bound to its owner (which also
// keeps the owner from being hit), its anchored sibling, a fade of the owner's visual, the death
// sequence and an action that keeps taking its owner out of play.
#include <cstdint>

#include "framework/core/ref_object.h"
#include "game/world/action/action.h"

namespace bren {
class CEffect;
}

namespace thv {

// Runs while its duration is above 0; ends at once when its owner has gone.
class COwnerTimedAction : public CAction {
public:
    explicit COwnerTimedAction(std::int32_t duration, bool keepsOnDamage = true);
    COwnerTimedAction(const COwnerTimedAction& other);
    bool IsAlive() const override { return duration > 0; }
    void Start(CCharacter* owner) override;
    void Step(CCharacter* owner, const CActionPosition* position) override;
    bool KeepsOnDamage(CCharacter* owner) override;

    std::int32_t duration;
    CharacterEntry ownerHandle;
    bool keepsOnDamage;
};

// The effect both timed effect actions keep: finished at the end, made again on entering a
// new scene.
class CTimedEffectAction : public COwnerTimedAction {
public:
    explicit CTimedEffectAction(std::int32_t duration) : COwnerTimedAction(duration, true) {}
    CTimedEffectAction(const CTimedEffectAction& other);
    void End(CCharacter* owner) override;
    void OnEnterScene(CCharacter* owner) override;

    std::int32_t effectNumber = 278;
    std::int32_t anchor = -2;
    bren::ref_object<bren::CEffect> effect;

protected:
    void FinishEffect();
};

// A character effect on the owner for its duration; the owner ignores hits meanwhile.
class CActEffectCommand : public CTimedEffectAction {
public:
    explicit CActEffectCommand(std::int32_t duration) : CTimedEffectAction(duration) {}
    CActEffectCommand(const CActEffectCommand& other) : CTimedEffectAction(other) {}
    CAction* Clone() const override { return new CActEffectCommand(*this); }
    void Start(CCharacter* owner) override;
    void End(CCharacter* owner) override;

    bren::ref_entry<std::uint8_t> invincibility;
};

// The effect at one of the owner's attach nodes, without invincibility.
class CAnchoredEffectAction : public CTimedEffectAction {
public:
    explicit CAnchoredEffectAction(std::int32_t duration) : CTimedEffectAction(duration) {}
    CAnchoredEffectAction(const CAnchoredEffectAction& other) : CTimedEffectAction(other) {}
    CAction* Clone() const override { return new CAnchoredEffectAction(*this); }
    void Start(CCharacter* owner) override;
};

// Hands start .. towards target to the owner's visual over `steps` steps (the target itself is
// never handed over).
class CVisualFadeAction : public CAction {
public:
    CVisualFadeAction(float start, float target, std::int32_t steps);
    CVisualFadeAction(const CVisualFadeAction& other) = default;
    CAction* Clone() const override { return new CVisualFadeAction(*this); }
    bool IsAlive() const override { return step != steps; }
    void Start(CCharacter* owner) override;
    void Step(CCharacter* owner, const CActionPosition* position) override;
    void End(CCharacter* owner) override;

    float value;
    float startValue;
    float targetValue;
    std::int32_t step = 0;
    std::int32_t steps;
};

// The death sequence: a fade of 10 steps, the death effect once half-way, then the owner is
// taken out of play.
class CDeadAction : public CVisualFadeAction {
public:
    CDeadAction(bool withEffect, bool fade, bool hold);
    CDeadAction(const CDeadAction& other) : CDeadAction(other.withEffect, other.fade, other.hold) {}
    CAction* Clone() const override { return new CDeadAction(*this); }
    bool IsAlive() const override;
    void Start(CCharacter* owner) override;
    void Step(CCharacter* owner, const CActionPosition* position) override;
    void End(CCharacter* owner) override;
    virtual void RemoveOwner(CCharacter* owner);
    // Effect 263 at the feet and sound 302.
    virtual void PlayDeathEffect(CCharacter* owner, const CActionPosition* position);

    bool withEffect;
    bool fade;
    bool hold;
    bool effectDone;
    bool stepped = false;
};

// Deactivates its owner every frame for as long as the list lives.
class CRemoveOwnerAction : public CAction {
public:
    CRemoveOwnerAction() : CAction(kNoActionKind) {}
    CAction* Clone() const override { return new CRemoveOwnerAction(); }
    bool IsAlive() const override { return true; }
    void Step(CCharacter* owner, const CActionPosition* position) override;
};

} // namespace thv
