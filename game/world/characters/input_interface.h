#pragma once
// The command interface of a character: the surface through which the behaviour tracks of the
// running motion act on whoever plays it. Every character has it as its second base; visuals
// without a character (talk portraits, plain models) have small sources of their own.
//
// The interface holds no data. Apart from the motion queries and the key dispatch, every
// operation has a harmless default (nothing, 0, false, null or an empty handle), so a
// character kind implements only the commands that mean something to it. An operation keeps
// its name in every subclass.
//
// Behaviour commands and the operation each calls:
//
//   command                       operation
//   "Translation"                 Translate (vector)
//   "AddRotation"                 AddRotation (degrees)
//   "Orientation"                 SetOrientation (degrees; 0 when the key closes)
//   "OrientationExm"              SetOrientationEx (axis, mode, radians; 0, 255, 0 closes)
//   "InputRotation"               InputRotation
//   "FlipDirection"               FlipDirection
//   "LookATK"                     LookAtAttacker (mode)
//   "InitInertia"                 InitInertia (value)
//   "Inertia"                     ApplyInertia
//   "RiseUp"                      RiseUp (force)
//   "GravityRate"                 SetGravityRate (rate; 1.0 when the key closes)
//   "GravityReset"                ResetGravity (mode)
//   "Land", "Air", "MinusGravity" TryLand/TryAir/TryMinusGravity
//   "Clear"                       ClearMotion
//   "ClearAttack"                 ClearAttack (mode)
//   "ClearVictim"                 ClearVictims (clears the hit records)
//   "Victim"                      SetVictimMode
//   "CursorDown", "CursorUp"      CursorDown/CursorUp
//   "CursorSkillTick"             CursorSkillTick (flag, byte)
//   "Liberation"                  TryLiberation (flag, threshold, motion name)
//   "CameraMove"                  MoveCamera (1; 0 when the key closes)
//   "DecreaseHp"                  DecreaseHp (share of full HP)
//   "AttackA" .. "AirChargeAB"    TryAttack (flag, key, buttons, charge, air)
//   "KeyToggleOnA" .. "KeyToggleOnH"  TryKeyToggle (flag, key, 1, mask)
//   "SkillSignal" 0 / not 0       SkillSignalOff / SkillSignalOn
//   "Shake", "ShakeEx"            Shake / ShakeEx
//   "Blur"                        Blur
//   "VisualAF"                    SetVisualAF (style)
//   "EdgeAF"                      SetEdgeAF (1; 0 when the key closes)
//   "Hidden"                      SetVisible (0; 1 when the key closes)
//   "Invincible"                  SetInvincible (1; 0 when the key closes)
//   "Effect", "ToggleEffect"      PlayMotionEffect (index), once per listed index
//   "PlaySE"                      PlayMotionSound (motion entry, index), once per listed index
//   "PlayVoice"                   PlayMotionVoice (index)
//   "Hit"                         FindHitDefinition, then StartHit per index
//   "Goto" and every name-list follow-up:
//                                 InvokeMotionCallback (a "CB_" entry)
//                                 ChangeMotionTo (a motion entry)
//   (motion system)               GetMotionName, ApplyRethink, AcceptFirst / AcceptSecond,
//                                 RestartMotionTracks, Reset (the input part's reset before a
//                                 motion change)
//
// Transition operations (TryAttack, TryLand, CursorDown, ...) answer 0 when the transition is
// not taken now and a non-zero code when it is (2: the motion changed).
#include <cstdint>
#include <string>

#include "framework/core/ref_object.h"
#include "platform/d3dx/d3dx_math.h"

namespace bren {
class CAnimationEntry;
}

namespace thv {

struct CAttackHitRecord;
class CHit;
// A shake request of the motion commands is the game camera's shake.
class CCameraShake;
using CShakeRequest = CCameraShake;
// Motion-command types (game/world/motion).
class CBehaviorAction;
class CNameListKeyValue;
class CMotionCondition;
struct NameListEntry;

// Result bits of the motion commands and the track run.
inline constexpr std::int32_t kMotionEndPass = 1;
inline constexpr std::int32_t kMotionChanged = 2;
inline constexpr std::int32_t kMotionDeferred = 4;

class CInputInterface {
public:
    virtual ~CInputInterface() = default;

    // The current motion's index in the behaviour set and its frame.
    virtual std::int32_t GetMotionIndex() = 0;
    virtual std::uint16_t GetMotionFrame() = 0;
    // The entry of the current motion (its name first); null when there is none.
    virtual const bren::CAnimationEntry* GetMotionName() = 0;
    // The run flags taken at the start of a track run (bit 2: reset and restart); a character
    // answers with its brain's step, once per run.
    virtual std::int32_t ApplyRethink() = 0;
    // The key's Execute (flags, this) and the key's Idle (flags, this).
    virtual std::int32_t AcceptFirst(std::uint8_t flags, CBehaviorAction& key) = 0;
    virtual std::int32_t AcceptSecond(std::uint8_t flags, CBehaviorAction& key) = 0;
    // Resets every track of the current motion of the held behaviour set.
    virtual void RestartMotionTracks() = 0;

    virtual void Translate(const D3DXVECTOR3& /*vector*/) {}
    virtual void AddRotation(float /*degrees*/) {}
    virtual void SetOrientation(float /*degrees*/) {}
    virtual void SetOrientationEx(std::int32_t /*axis*/, std::uint8_t /*mode*/, float /*radians*/) {}
    virtual void InputRotation() {}
    virtual void InitInertia(float /*value*/) {}
    virtual void ApplyInertia() {}
    virtual void RiseUp(float /*force*/) {}
    virtual void SetGravityRate(float /*rate*/) {}
    virtual void ResetGravity(std::uint8_t /*mode*/) {}
    virtual void ClearMotion() {}
    virtual void ClearAttack(std::uint8_t /*mode*/) {}
    virtual void ClearVictims() {}
    virtual void FlipDirection() {}
    virtual void LookAtAttacker(std::uint8_t /*mode*/) {}
    virtual void SetVisualAF(std::uint8_t /*style*/) {}
    virtual void SetEdgeAF(std::uint8_t /*on*/) {}
    virtual void SetVisible(std::uint8_t /*on*/) {}
    virtual void SetInvincible(std::uint8_t /*on*/) {}
    virtual void Shake(std::uint8_t /*level*/) {}
    // From a command the request is empty; a shake source passes its request.
    virtual void ShakeEx(std::uint8_t /*level*/, std::uint8_t /*duration*/, float /*radius*/,
                         bren::ref_object<CShakeRequest>& /*request*/)
    {
    }
    virtual void Blur(std::uint8_t /*delay*/, float /*scale*/, std::int32_t /*colour*/, float /*x*/, float /*y*/) {}
    virtual void SkillSignalOff() {}
    virtual void SkillSignalOn() {}
    virtual void PlayMotionEffect(std::uint8_t /*index*/) {}
    // Starts the hit of a record; the scene keeps it, callers drop the handle.
    virtual bren::ref_object<CHit> StartHit(const CAttackHitRecord& /*record*/) { return {}; }
    virtual void PlayMotionSound(const bren::CAnimationEntry* /*motion*/, std::uint8_t /*index*/) {}
    virtual void PlayMotionVoice(std::uint8_t /*index*/) {}
    virtual void PlayMotionEffectIfToggled(std::uint8_t /*index*/) {}
    virtual void MoveCamera(std::uint8_t /*on*/) {}
    virtual void DecreaseHp(float /*share*/) {}

    // A callback entry ("CB_" + name) of a name list, tested against the condition first.
    virtual std::int32_t InvokeMotionCallback(std::uint8_t /*flags*/, const NameListEntry& /*entry*/,
                                              CMotionCondition* /*condition*/)
    {
        return 0;
    }
    // A motion entry: the motion named by the entry, started at number.
    virtual std::int32_t ChangeMotionTo(std::uint8_t /*flags*/, const NameListEntry& /*entry*/,
                                        std::int32_t /*number*/, CMotionCondition* /*condition*/)
    {
        return 0;
    }
    virtual std::int32_t CursorDown(std::uint8_t /*flags*/, const CNameListKeyValue& /*key*/) { return 0; }
    virtual std::int32_t CursorUp(std::uint8_t /*flags*/, const CNameListKeyValue& /*key*/) { return 0; }
    // buttons 1 A, 2 B, 3 both; charge and air 0 or 1.
    virtual std::int32_t TryAttack(std::uint8_t /*flags*/, const CNameListKeyValue& /*key*/, std::uint8_t /*buttons*/,
                                   std::uint8_t /*charge*/, std::uint8_t /*air*/)
    {
        return 0;
    }
    // mask 0x10 A, 0x20 B, 0x40 C, 0x800 H; bit is the input code bit tested (1).
    virtual std::int32_t TryKeyToggle(std::uint8_t /*flags*/, const CNameListKeyValue& /*key*/, std::uint8_t /*bit*/,
                                      std::uint16_t /*mask*/)
    {
        return 0;
    }
    virtual std::int32_t TryLand(std::uint8_t /*flags*/, const CNameListKeyValue& /*key*/) { return 0; }
    virtual std::int32_t TryAir(std::uint8_t /*flags*/, const CNameListKeyValue& /*key*/) { return 0; }
    virtual std::int32_t TryMinusGravity(std::uint8_t /*flags*/, const CNameListKeyValue& /*key*/) { return 0; }
    virtual std::int32_t SetVictimMode(std::uint8_t /*flags*/, const CNameListKeyValue& /*key*/) { return 0; }
    virtual std::int32_t CursorSkillTick(std::uint8_t /*flags*/, std::uint8_t /*value*/) { return 0; }
    virtual std::int32_t TryLiberation(std::uint8_t /*flags*/, float /*threshold*/, const std::string& /*motion*/)
    {
        return 0;
    }
    // The hit record of a motion and hit index; null when there is none.
    virtual const CAttackHitRecord* FindHitDefinition(const bren::CAnimationEntry* /*motion*/, std::uint8_t /*index*/)
    {
        return nullptr;
    }

    // Tells the character's listeners that an action definition waits (the "MSWait" steps).
    virtual void NotifyListeners() {}
    // Resets the input part before a motion change made outside the tracks.
    virtual void Reset() {}
};

} // namespace thv
