// The 55 motion commands: one key class each over the typed key of its value kind, and their
// registration. Deferred commands answer 4 in the first pass and act in the second; immediate
// commands hand the pass flags to their target operation and answer what it answers.
#include "framework/core/log.h"
#include "game/world/characters/input_interface.h"
#include "game/world/motion/behavior_key.h"
#include "game/world/motion/behavior_track.h"

namespace thv {

namespace {

bool FirstPass(std::uint8_t flags) { return flags != 0; }

// ---- deferred commands with one call ----

// Answers 4 in the first pass; in the second makes the call and answers 0.
#define THV_DEFERRED_CALL(Function, Call)                                        \
    std::int32_t Function(std::uint8_t flags, CInputInterface& target) override  \
    {                                                                            \
        if (FirstPass(flags))                                                    \
            return kMotionDeferred;                                              \
        Call;                                                                    \
        return 0;                                                                \
    }

#define THV_DEFERRED_KEY(Name, Kind, Call)                                       \
    class Name final : public CTypedBehaviorKey<Kind> {                          \
    public:                                                                      \
        THV_DEFERRED_CALL(Execute, Call)                                         \
    };

THV_DEFERRED_KEY(CTranslationKey, CVec3KeyValue, target.Translate(D3DXVECTOR3(x, y, z)))
THV_DEFERRED_KEY(CAddRotationKey, CFloatKeyValue, target.AddRotation(value))
THV_DEFERRED_KEY(CInputRotationKey, CByteKeyValue, target.InputRotation())
THV_DEFERRED_KEY(CInitInertiaKey, CFloatKeyValue, target.InitInertia(value))
THV_DEFERRED_KEY(CInertiaKey, CByteKeyValue, target.ApplyInertia())
THV_DEFERRED_KEY(CRiseUpKey, CFloatKeyValue, target.RiseUp(value))
THV_DEFERRED_KEY(CGravityResetKey, CByteKeyValue, target.ResetGravity(value))
THV_DEFERRED_KEY(CClearKey, CByteKeyValue, target.ClearMotion())
THV_DEFERRED_KEY(CClearAttackKey, CByteKeyValue, target.ClearAttack(value))
THV_DEFERRED_KEY(CClearVictimKey, CByteKeyValue, target.ClearVictims())
THV_DEFERRED_KEY(CFlipDirectionKey, CByteKeyValue, target.FlipDirection())
THV_DEFERRED_KEY(CLookATKKey, CByteKeyValue, target.LookAtAttacker(value))
THV_DEFERRED_KEY(CDecreaseHpKey, CFloatKeyValue, target.DecreaseHp(value))
THV_DEFERRED_KEY(CShakeKey, CByteKeyValue, target.Shake(value))
THV_DEFERRED_KEY(CShakeExKey, CByteByteFloatKeyValue, {
    bren::ref_object<CShakeRequest> request;
    target.ShakeEx(first, second, value, request);
})
THV_DEFERRED_KEY(CBlurKey, CBlurKeyValue, target.Blur(first, second, third, fourth, fifth))
THV_DEFERRED_KEY(CSkillSignalKey, CByteKeyValue, {
    if (value == 0)
        target.SkillSignalOff();
    else
        target.SkillSignalOn();
})
// The first key of a file whose value is past its command's table is logged; the keys are ignored.
void LogPastTable(bool past, const char* what, std::uint8_t value)
{
    if (past)
        CBehaviorReadScope::LogOnce(what, std::string(what) + " " + std::to_string(value) + " ignored");
}

// The style picks one of two after-image rows; a style past them is ignored (logged once per file
// read, when the first such key is read).
class CVisualAFKey final : public CTypedBehaviorKey<CByteKeyValue> {
public:
    THV_DEFERRED_CALL(Execute, {
        if (value <= 1)
            target.SetVisualAF(value);
    })
    void Parse(bren::CStream& stream, std::int32_t index, std::uint16_t frame) override
    {
        CTypedBehaviorKey::Parse(stream, index, frame);
        LogPastTable(value > 1, "VisualAF: style", value);
    }
};
THV_DEFERRED_KEY(CPlayVoiceKey, CByteKeyValue, target.PlayMotionVoice(value))
THV_DEFERRED_KEY(CEffectKey, CByteListKeyValue, {
    for (std::uint8_t index : bytes)
        target.PlayMotionEffect(index);
})
THV_DEFERRED_KEY(CToggleEffectKey, CByteListKeyValue, {
    for (std::uint8_t index : bytes)
        target.PlayMotionEffect(index);
})
THV_DEFERRED_KEY(CPlaySEKey, CByteListKeyValue, {
    for (std::uint8_t index : bytes)
        target.PlayMotionSound(target.GetMotionName(), index);
})
// An index without a record in the motion's hit table starts nothing; the others still start.
THV_DEFERRED_KEY(CHitKey, CByteListKeyValue, {
    for (std::uint8_t index : bytes)
        if (const CAttackHitRecord* record = target.FindHitDefinition(target.GetMotionName(), index))
            target.StartHit(*record);
})

// ---- deferred commands that hold a state only on their key frames ----
// Idle defers in the first pass and then makes the neutral call; Reset makes it at once.

#define THV_STATE_KEY(Name, Kind, Call, Neutral)                                 \
    class Name final : public CTypedBehaviorKey<Kind> {                          \
    public:                                                                      \
        THV_DEFERRED_CALL(Execute, Call)                                         \
        THV_DEFERRED_CALL(Idle, Neutral)                                         \
        void Reset(CInputInterface& target) override { Neutral; }               \
    };

THV_STATE_KEY(COrientationKey, CFloatKeyValue, target.SetOrientation(value), target.SetOrientation(0.0f))
// The axis goes through a table of three rows; an axis past them names no row and is ignored
// (logged once per file read, when the first such key is read).
class COrientationExmKey final : public CTypedBehaviorKey<CByteByteFloatKeyValue> {
public:
    THV_DEFERRED_CALL(Execute, {
        if (first <= 2)
            target.SetOrientationEx(first, second, value * kDegreesToRadians);
    })
    THV_DEFERRED_CALL(Idle, target.SetOrientationEx(0, 255, 0.0f))
    void Reset(CInputInterface& target) override { target.SetOrientationEx(0, 255, 0.0f); }
    void Parse(bren::CStream& stream, std::int32_t index, std::uint16_t frame) override
    {
        CTypedBehaviorKey::Parse(stream, index, frame);
        LogPastTable(first > 2, "OrientationExm: axis", first);
    }
};
THV_STATE_KEY(CGravityRateKey, CFloatKeyValue, target.SetGravityRate(value), target.SetGravityRate(1.0f))
THV_STATE_KEY(CCameraMoveKey, CByteKeyValue, target.MoveCamera(1), target.MoveCamera(0))
THV_STATE_KEY(CEdgeAFKey, CByteKeyValue, target.SetEdgeAF(1), target.SetEdgeAF(0))
THV_STATE_KEY(CHiddenKey, CByteKeyValue, target.SetVisible(0), target.SetVisible(1))
THV_STATE_KEY(CInvincibleKey, CByteKeyValue, target.SetInvincible(1), target.SetInvincible(0))

#undef THV_STATE_KEY
#undef THV_DEFERRED_KEY
#undef THV_DEFERRED_CALL

// ---- immediate commands ----

#define THV_IMMEDIATE_KEY(Name, Kind, Call)                                      \
    class Name final : public CTypedBehaviorKey<Kind> {                          \
    public:                                                                      \
        std::int32_t Execute(std::uint8_t flags, CInputInterface& target) override \
        {                                                                        \
            return Call;                                                         \
        }                                                                        \
    };

THV_IMMEDIATE_KEY(CCursorSkillTickKey, CByteKeyValue, target.CursorSkillTick(flags, value))
THV_IMMEDIATE_KEY(CLiberationKey, CFloatTextKeyValue, target.TryLiberation(flags, value, text))
THV_IMMEDIATE_KEY(CGotoKey, CNameListKeyValue, GotoListedMotion(*this, flags, target))
THV_IMMEDIATE_KEY(CAirKey, CNameListKeyValue, target.TryAir(flags, *this))
THV_IMMEDIATE_KEY(CLandKey, CNameListKeyValue, target.TryLand(flags, *this))
THV_IMMEDIATE_KEY(CMinusGravityKey, CNameListKeyValue, target.TryMinusGravity(flags, *this))
THV_IMMEDIATE_KEY(CVictimKey, CNameListKeyValue, target.SetVictimMode(flags, *this))
THV_IMMEDIATE_KEY(CCursorDownKey, CNameListKeyValue, target.CursorDown(flags, *this))
THV_IMMEDIATE_KEY(CCursorUpKey, CNameListKeyValue, target.CursorUp(flags, *this))

#undef THV_IMMEDIATE_KEY

// The attack and charge windows: buttons 1 A, 2 B, 3 both; charge; air.
template <std::uint8_t Buttons, std::uint8_t Charge, std::uint8_t Air>
class TAttackKey final : public CTypedBehaviorKey<CNameListKeyValue> {
public:
    std::int32_t Execute(std::uint8_t flags, CInputInterface& target) override
    {
        return target.TryAttack(flags, *this, Buttons, Charge, Air);
    }
};

template <std::uint16_t Mask>
class TKeyToggleKey final : public CTypedBehaviorKey<CNameListKeyValue> {
public:
    std::int32_t Execute(std::uint8_t flags, CInputInterface& target) override
    {
        return target.TryKeyToggle(flags, *this, 1, Mask);
    }
};

template <class Key>
void Register(const char* name)
{
    InsertBehaviorCommand(name, BehaviorTrackRef(new TBehaviorTrack<Key>()));
}

} // namespace

void RegisterBehaviorCommands()
{
    Register<CTranslationKey>("Translation");
    Register<CAddRotationKey>("AddRotation");
    Register<COrientationKey>("Orientation");
    Register<COrientationExmKey>("OrientationExm");
    Register<CInputRotationKey>("InputRotation");
    Register<CInitInertiaKey>("InitInertia");
    Register<CInertiaKey>("Inertia");
    Register<CRiseUpKey>("RiseUp");
    Register<CGravityRateKey>("GravityRate");
    Register<CGravityResetKey>("GravityReset");
    Register<CClearKey>("Clear");
    Register<CClearAttackKey>("ClearAttack");
    Register<CClearVictimKey>("ClearVictim");
    Register<CFlipDirectionKey>("FlipDirection");
    Register<CLookATKKey>("LookATK");
    Register<CHitKey>("Hit");
    Register<CCursorSkillTickKey>("CursorSkillTick");
    Register<CLiberationKey>("Liberation");
    Register<CCameraMoveKey>("CameraMove");
    Register<CDecreaseHpKey>("DecreaseHp");
    Register<CGotoKey>("Goto");
    Register<CAirKey>("Air");
    Register<CLandKey>("Land");
    Register<CMinusGravityKey>("MinusGravity");
    Register<CVictimKey>("Victim");
    Register<CCursorDownKey>("CursorDown");
    Register<CCursorUpKey>("CursorUp");
    Register<TAttackKey<1, 0, 0>>("AttackA");
    Register<TAttackKey<2, 0, 0>>("AttackB");
    Register<TAttackKey<3, 0, 0>>("AttackAB");
    Register<TAttackKey<1, 1, 0>>("ChargeA");
    Register<TAttackKey<2, 1, 0>>("ChargeB");
    Register<TAttackKey<3, 1, 0>>("ChargeAB");
    Register<TAttackKey<1, 0, 1>>("AirAttackA");
    Register<TAttackKey<2, 0, 1>>("AirAttackB");
    Register<TAttackKey<3, 0, 1>>("AirAttackAB");
    Register<TAttackKey<1, 1, 1>>("AirChargeA");
    Register<TAttackKey<2, 1, 1>>("AirChargeB");
    Register<TAttackKey<3, 1, 1>>("AirChargeAB");
    Register<TKeyToggleKey<0x10>>("KeyToggleOnA");
    Register<TKeyToggleKey<0x20>>("KeyToggleOnB");
    Register<TKeyToggleKey<0x40>>("KeyToggleOnC");
    Register<TKeyToggleKey<0x800>>("KeyToggleOnH");
    // A second "Clear" here and a second "Hit" at the end are dropped: the first ones stay.
    Register<CClearKey>("Clear");
    Register<CShakeKey>("Shake");
    Register<CShakeExKey>("ShakeEx");
    Register<CBlurKey>("Blur");
    Register<CSkillSignalKey>("SkillSignal");
    Register<CVisualAFKey>("VisualAF");
    Register<CEdgeAFKey>("EdgeAF");
    Register<CHiddenKey>("Hidden");
    Register<CInvincibleKey>("Invincible");
    Register<CEffectKey>("Effect");
    Register<CPlaySEKey>("PlaySE");
    Register<CPlayVoiceKey>("PlayVoice");
    Register<CToggleEffectKey>("ToggleEffect");
    Register<CHitKey>("Hit");
}

} // namespace thv
