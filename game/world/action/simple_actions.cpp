/*
 * Counts down, fades or removes a character through actions that are started, stepped while alive
 * and then ended. The timed effect actions hold an effect made in Start and finished in End, and
 * entering a scene finishes it and starts it anew. The death action builds on the fade, using the
 * faded value to time its effect, and its End takes the owner out of play. Methods that use the
 * owner accept null and then skip the work on it.
 */
#include "game/world/action/simple_actions.h"

#include "framework/effect/effect.h"
#include "game/app/game_data.h"
#include "game/world/characters/character.h"
#include "game/world/combat/damage_handler.h"
#include "game/world/visual/visual.h"

namespace thv {

// ---- COwnerTimedAction

COwnerTimedAction::COwnerTimedAction(std::int32_t duration, bool keepsOnDamage)
    : CAction(kNoActionKind), duration(duration), keepsOnDamage(keepsOnDamage)
{
}

// The owner handle is not copied, so a clone needs its own Start; a Step with an empty handle ends
// it.
COwnerTimedAction::COwnerTimedAction(const COwnerTimedAction& other)
    : CAction(other), duration(other.duration), keepsOnDamage(other.keepsOnDamage)
{
}

void COwnerTimedAction::Start(CCharacter* owner)
{
    if (owner)
        ownerHandle = owner->GetCharacterSelf();
}

void COwnerTimedAction::Step(CCharacter*, const CActionPosition*)
{
    // A duration of 3 is still alive after two steps and ends with the third.
    --duration;
    if (ownerHandle.empty())
        duration = -1;
}

bool COwnerTimedAction::KeepsOnDamage(CCharacter*)
{
    if (!keepsOnDamage) {
        // Refusing to survive damage also ends the action here: -1 fails IsAlive, and the emptied
        // handle keeps later steps from reviving it.
        duration = -1;
        ownerHandle = CharacterEntry();
    }
    return keepsOnDamage;
}

// ---- the timed effect actions

CTimedEffectAction::CTimedEffectAction(const CTimedEffectAction& other)
    : COwnerTimedAction(other), effectNumber(other.effectNumber), anchor(other.anchor)
{
}

void CTimedEffectAction::FinishEffect()
{
    // Releasing empties the handle, so a second call does nothing.
    if (!effect.empty()) {
        effect->Finish();
        effect.release();
    }
}

void CTimedEffectAction::End(CCharacter*) { FinishEffect(); }

void CTimedEffectAction::OnEnterScene(CCharacter* owner)
{
    FinishEffect();
    // Start is virtual, so the derived action makes its own kind of effect. The duration is not
    // reset and the remaining time carries on.
    Start(owner);
}

void CActEffectCommand::Start(CCharacter* owner)
{
    COwnerTimedAction::Start(owner);
    if (!owner)
        return;
    effect = StartCharacterEffectOffset(*owner, static_cast<std::uint32_t>(effectNumber), 1.0f, true,
                                        D3DXVECTOR3(0, 0, 0));
    // The entry is kept until End empties it; entering a scene runs Start again and replaces it.
    invincibility = owner->GetDamageHandler().TakeInvincibility();
}

void CActEffectCommand::End(CCharacter* owner)
{
    CTimedEffectAction::End(owner);
    invincibility = bren::ref_entry<std::uint8_t>();
}

void CAnchoredEffectAction::Start(CCharacter* owner)
{
    COwnerTimedAction::Start(owner);
    if (!owner)
        return;
    bren::TransformNodeRef node = owner->GetAttachNode(anchor);
    // A missing attach node is an error, not a reason to place the effect elsewhere.
    if (node.empty())
        throw bren::Common::CNullPointerException("null");
    effect = owner->AddScaledEffect(static_cast<std::uint32_t>(effectNumber), node, 0, D3DXVECTOR3(0, 0, 0),
                                    D3DXVECTOR3(0, 0, 1), 1.0f, owner);
}

// ---- CVisualFadeAction

CVisualFadeAction::CVisualFadeAction(float start, float target, std::int32_t steps)
    : CAction(kNoActionKind), value(start), startValue(start), targetValue(target), steps(steps)
{
}

void CVisualFadeAction::Start(CCharacter* owner)
{
    if (!owner || owner->GetVisual().empty())
        return;
    owner->GetVisual()->SetMaterialCode(2100);
    owner->GetVisual()->SetLightingKind(2);
}

void CVisualFadeAction::Step(CCharacter* owner, const CActionPosition*)
{
    // The value is handed over before it advances: a fade from 1 to 0 in 10 steps shows 1.0, 0.9
    // and so on down to 0.1, and ends as the value reaches 0.
    if (owner && !owner->GetVisual().empty())
        owner->GetVisual()->SetAlpha(value);
    if (step < steps) {
        ++step;
        // Computed from the start value each time, so rounding does not add up. The division is
        // reached only with steps above 0.
        value = startValue + (targetValue - startValue) * static_cast<float>(step) / static_cast<float>(steps);
    } else {
        // Also ends a fade with negative steps, since IsAlive tests for step being different from
        // steps.
        step = steps;
        value = targetValue;
    }
}

void CVisualFadeAction::End(CCharacter* owner)
{
    if (!owner || owner->GetVisual().empty())
        return;
    owner->GetVisual()->RestoreMaterialCodes();
    owner->GetVisual()->ApplyDefaultLighting();
}

// ---- CDeadAction

CDeadAction::CDeadAction(bool withEffect, bool fade, bool hold)
    : CVisualFadeAction(1.0f, 0.0f, 10), withEffect(withEffect), fade(fade), hold(hold), effectDone(!withEffect)
{
}

bool CDeadAction::IsAlive() const
{
    if (fade)
        return CVisualFadeAction::IsAlive();
    // Without a fade the action lives until it has been stepped once, even when no effect is
    // wanted.
    return !effectDone || !stepped;
}

void CDeadAction::Start(CCharacter* owner) { CVisualFadeAction::Start(owner); }

void CDeadAction::Step(CCharacter* owner, const CActionPosition* position)
{
    stepped = true;
    if (fade)
        CVisualFadeAction::Step(owner, position);
    // The value has already advanced: with a fade it is exactly 0.5 after the fifth step, so the
    // effect plays in the sixth, at 0.4. Without a fade it plays in the first step.
    if (!effectDone && !(fade && value >= 0.5f)) {
        PlayDeathEffect(owner, position);
        effectDone = true;
    }
}

void CDeadAction::End(CCharacter* owner)
{
    if (fade)
        CVisualFadeAction::End(owner);
    if (!owner)
        return;
    // The hold flag is set before the owner is deactivated.
    owner->SetHold(hold);
    RemoveOwner(owner);
}

void CDeadAction::RemoveOwner(CCharacter* owner)
{
    if (owner)
        owner->Deactivate();
}

void CDeadAction::PlayDeathEffect(CCharacter* owner, const CActionPosition*)
{
    if (!owner)
        return;
    // The small y offset lifts the effect just above the character's origin.
    StartCharacterEffectOffset(*owner, 263, 1.0f, false, D3DXVECTOR3(0, 0.01f, 0));
    PlaySe(kSeDeath);
}

// ---- CRemoveOwnerAction

void CRemoveOwnerAction::Step(CCharacter* owner, const CActionPosition*)
{
    // Repeated at each step, so an owner activated again in between is taken out once more.
    if (owner)
        owner->Deactivate();
}

} // namespace thv
