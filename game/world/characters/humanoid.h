#pragma once
// The humanoid: every character that walks on two legs and fights with animated motions (the
// fighters, the player's character and the town NPC). Over the character it adds a body under
// gravity (-0.025 per frame, falls at most 5.0 per frame, centre height 0.6) with landing and
// ceiling handling, the motion rules of "dn_fast" and "run2", the motion-event table "cb_local",
// attack hits made from the attack tables with power, spread and flags from stats and extra
// states, the search for a target in front, a held skill cursor, the state of the action
// definition being performed, the dead action and the "reraise" revival, and the motion-keyed
// effects, sounds and voices.
#include <cstdint>
#include <string>

#include "framework/core/ref_object.h"
#include "game/world/action/acml_behavior.h"
#include "game/world/characters/character.h"
#include "game/world/characters/motion_callbacks.h"
#include "game/world/motion/behavior_key.h"

namespace thv {

class CCursorActor;

// Gravity body and centre height of every humanoid.
inline constexpr float kHumanoidGravity = -0.025f;
inline constexpr float kHumanoidMaxFall = 5.0f;
inline constexpr float kHumanoidCentreHeight = 0.6f;

// Extra states the humanoid reads (action numbers of its list).
enum : std::int32_t {
    kExtraRun2 = 101,
    kExtraHirisk = 104,
    kExtraReraise = 113,
    kExtraCritical = 205,
    kExtraDrain = 211,
    kExtraDnMagic = 300,
    kExtraDnAction = 301,
    kExtraDnMove = 302,
    kExtraCharm = 304,
    kExtraDnFast = 306,
};

// Damage-handler state bits the humanoid reads.
inline constexpr std::uint32_t kDmgStateRecoverPending = 0x800;
inline constexpr std::uint32_t kDmgStateNoDeadAction = 0x4000;

// Effects the humanoid starts itself.
inline constexpr std::uint32_t kCursorInvokeEffect = 792;
inline constexpr std::uint32_t kReraiseEffect = 290;
// Frames of the recovery effect command of "DownRecover".
inline constexpr std::int32_t kRecoveryFrames = 60;

class CHumanoid : public CCharacter {
public:
    using CallbackMap = CMotionCallbackMap<CHumanoid>;

    CHumanoid(std::uint32_t explicitId, std::int32_t side);
    ~CHumanoid() override;

    // The humanoid's motion-event table "cb_local"; empty until RegisterMotionCallbacks ran.
    static CallbackMap& GetMotionCallbacks();
    // Fills "cb_local" with its eight callbacks (again from scratch when called twice).
    static void RegisterMotionCallbacks();
    // Adds the humanoid's eight callbacks to a table of a humanoid kind.
    template <class Kind>
    static void RegisterHumanoidMotionCallbacks(CMotionCallbackMap<Kind>& table)
    {
        table.Add("ChargeReset", &CHumanoid::OnChargeReset, true);
        table.Add("LostLand", &CHumanoid::OnLostLand, true);
        table.Add("SlamLand", &CHumanoid::OnSlamLand, false);
        table.Add("VictimLand", &CHumanoid::OnVictimLand, false);
        table.Add("DeadCheck", &CHumanoid::OnDeadCheck, false);
        table.Add("DownRecover", &CHumanoid::OnDownRecover, false);
        table.Add("MSWait", &CHumanoid::OnMSWait, false);
        table.Add("MSWait2", &CHumanoid::OnMSWait2, false);
    }

    // ---- world object
    // Visual parts against the scenery and the victim key cleared; subclasses step the motion.
    void Step() override;
    // -4 is the held cursor's node (the own node when nothing is held).
    bren::TransformNodeRef GetAttachNode(std::int32_t index) override;

    // ---- actor
    void EnterScene(CScene* scene) override;
    void LeaveScene(CScene* scene) override;

    // ---- character
    bren::ref_object<CCursorActor>* GetHeldObject() override { return &held_; }
    bool HasAttackEffects() override { return true; }
    bool HasAttackHits() override { return true; }
    bool HasAttackSounds() override { return true; }
    bool HasAttackVoices() override { return true; }
    void PlaySound(std::uint32_t number) override;
    void PlayVoice(std::uint32_t number) override;
    void SetDeadAction(const ActionRef& action) override { deadAction_ = action; }
    void StepMotion() override;
    void UpdateFall() override;
    void ReleaseHeld() override;
    void BeginActionDefinition(const CAcml* definition, std::int32_t argument) override;
    void ExtendActionWait(std::int32_t amount) override;

    // ---- command interface
    void Translate(const D3DXVECTOR3& vector) override;
    void RiseUp(float force) override;
    void SetGravityRate(float rate) override;
    void ResetGravity(std::uint8_t kind) override;
    void ClearVictims() override;
    void FlipDirection() override;
    // Byte 0 or 1 picks an after-image preset; another byte is ignored (logged once).
    void SetVisualAF(std::uint8_t style) override;
    void SetVisible(std::uint8_t on) override;
    void SetInvincible(std::uint8_t on) override;
    void ShakeEx(std::uint8_t level, std::uint8_t duration, float radius,
                 bren::ref_object<CShakeRequest>& request) override;
    void SkillSignalOff() override;
    void PlayMotionEffect(std::uint8_t index) override;
    bren::ref_object<CHit> StartHit(const CAttackHitRecord& record) override;
    void PlayMotionSound(const bren::CAnimationEntry* motion, std::uint8_t index) override;
    void PlayMotionVoice(std::uint8_t index) override;
    void PlayMotionEffectIfToggled(std::uint8_t index) override;
    void DecreaseHp(float share) override;
    std::int32_t InvokeMotionCallback(std::uint8_t flags, const NameListEntry& entry,
                                      CMotionCondition* condition) override;
    std::int32_t ChangeMotionTo(std::uint8_t flags, const NameListEntry& entry, std::int32_t number,
                                CMotionCondition* condition) override;
    std::int32_t TryLand(std::uint8_t flags, const CNameListKeyValue& key) override;
    std::int32_t TryAir(std::uint8_t flags, const CNameListKeyValue& key) override;
    std::int32_t TryMinusGravity(std::uint8_t flags, const CNameListKeyValue& key) override;
    std::int32_t SetVictimMode(std::uint8_t flags, const CNameListKeyValue& key) override;
    std::int32_t CursorSkillTick(std::uint8_t flags, std::uint8_t replay) override;

    // ---- the humanoid's own operations
    // After the held cursor was released or cancelled; nothing here.
    virtual void OnHeldReleased() {}
    // The last step of StartHit with the new hit; nothing here.
    virtual void AdjustHit(CHit& hit);
    // The best-scored hit sphere of another side in front within range x 3; its centre into out.
    // False (out unchanged) when none scores below 10000.
    virtual bool FindAttackTarget(float range, float minimumCosine, D3DXVECTOR3& out);

    // ---- motion callbacks of "cb_local"
    std::int32_t OnChargeReset(std::uint8_t flag);
    std::int32_t OnLostLand(std::uint8_t flag);
    std::int32_t OnSlamLand(std::uint8_t flag);
    std::int32_t OnVictimLand(std::uint8_t flag);
    std::int32_t OnDeadCheck(std::uint8_t flag);
    std::int32_t OnDownRecover(std::uint8_t flag);
    std::int32_t OnMSWait(std::uint8_t flag);
    std::int32_t OnMSWait2(std::uint8_t flag);

    // ---- reads
    // The character is in a scene whose map has type 1.
    bool IsOnBattleMap() const;
    const ActionRef& GetDeadAction() const { return deadAction_; }
    CAcmlBehavior& GetActionDefinitionState() { return *definitionState_; }
    std::int32_t GetActionArgument() const { return actionArgument_; }
    bool IsInvincibleNow() const { return !invincibility_.empty(); }
    // The third effect anchor (the focus sphere): its world position.
    D3DXVECTOR3 GetThirdAnchorPosition();

protected:
    // A "CB_" entry of a kind's table: 0 when the condition fails for this character, the name is
    // not in the table or a battle-only callback is asked off a battle map.
    template <class Kind>
    std::int32_t InvokeFromTable(const CMotionCallbackMap<Kind>& table, Kind& self, std::uint8_t flags,
                                 const NameListEntry& entry, CMotionCondition* condition)
    {
        if (condition && !condition->Test(this))
            return 0;
        const typename CMotionCallbackMap<Kind>::Entry* callback = table.Find(entry.name);
        if (!callback || !callback->handler)
            return 0;
        if (callback->battleOnly && !IsOnBattleMap())
            return 0;
        return (self.*callback->handler)(flags);
    }

private:
    void HangInScene(CScene* scene);
    std::int32_t FollowIf(bool allowed, std::uint8_t flags, const CNameListKeyValue& key);

    bren::ref_entry<std::uint8_t> invincibility_;
    ActionRef deadAction_;
    bren::ref_object<CAcmlBehavior> definitionState_;
    std::int32_t actionArgument_ = 0;
    bren::ref_object<CCursorActor> held_;
};

} // namespace thv
