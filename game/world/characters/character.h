#pragma once
// The abstract character: the common base of every figure that fights, moves by animation and
// is steered by input, AI or script. Its first base is the actor (id and scene link), its second
// the command interface through which the running motion's behaviour tracks act on it; a
// pointer to the command part converts back with FromInput.
//
// It owns the parameter block, the damage handler (made last in the constructor), the action
// list (the character's extra states) and the brain; it keeps its self reference (the scene's
// entity entry; every copy others take is emptied when the character leaves the scene), the
// last ground found under it, the behaviour set of its visual's motion list and its entries in
// the four attack maps. Subclasses step themselves (Step, StepMotion) and say which attack maps
// they use.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "game/data/attack_tables.h"
#include "game/world/action/action.h"
#include "game/world/characters/actor.h"
#include "game/world/ai/ai_brain.h"
#include "game/world/characters/input_interface.h"
#include "game/world/combat/damage_handler.h"
#include "game/world/combat/param_block.h"

namespace bren {
class CEffect;
class CInputDevice;
class CLuaState;
class CScriptState;
class CSoundBank;
} // namespace bren

namespace thv {
class CVisitTarget;
class CPlayer;

// A global of a script state as light userdata (nil for null).
void SetLightGlobal(bren::CLuaState& state, const char* name, void* pointer);
// The first player of the game state; null without one (or without settings, in tools).
CPlayer* FindActivePlayer();
}

namespace thv {

class CAcml;
class CCursorActor;
class CBehaviorSet;
using BehaviorSetRef = bren::ref_object<CBehaviorSet>;
class CHero;
class CMapState;
class CCountdown;
struct CEnemyRecord;

// Frames left and full frames of a character's wait (the action definitions' "MSWait").
struct CWaitTimer {
    std::int32_t remaining = 0;
    std::int32_t full = 0;
};

using ActorEntry = bren::ref_entry<CActor>;
using EffectRef = bren::ref_object<bren::CEffect>;

// Velocity components at or below this (single-precision epsilon) count as standing still.
inline constexpr float kStillVelocity = 1.1920929e-07f;
// Voice played after a death script ran.
inline constexpr std::uint32_t kDeathVoice = 70;

class CCharacter : public CActor, public CInputInterface {
public:
    // idKind: an unknown kind throws "InvalidType". Every character kind passes 2.
    CCharacter(std::uint8_t idKind, std::uint32_t explicitId, std::int32_t side);
    // An id of kind 2 drawn from its generator.
    explicit CCharacter(std::int32_t side) : CCharacter(2, 0, side) {}
    ~CCharacter() override;

    static CCharacter* FromInput(CInputInterface* input) { return static_cast<CCharacter*>(input); }
    CInputInterface& GetInput() { return *this; }

    // ---- world object
    // Runs the death script first (an active character only).
    void Deactivate() override;
    // Index -5 is the node of the visual's first effect anchor.
    bren::TransformNodeRef GetAttachNode(std::int32_t index) override;
    // The scene's effect manager; without a scene the game's.
    CEffectManager* GetEffectManager() override;
    // The scene's ground query; false outside a scene.
    bool ProbeGround(CMotionState& probe) override;
    // Then the attack maps, tracks and voice bank of the new visual, and the ground under it.
    void SetVisual(const VisualRef& visual) override;
    // The ground-checked step: a move onto a place without ground is undone.
    void ApplyMove() override;
    // Then the ground under the new place.
    void Place(const D3DXVECTOR3& feet, const D3DXVECTOR3& direction) override;
    // A character faces its model's negative z axis: both are the world object's negated.
    D3DXVECTOR3& GetDirection(D3DXVECTOR3& out) override;
    void SetDirection(const D3DXVECTOR3& dir) override;
    using CWorldObject::GetDirection;
    std::int32_t GetSide() const override { return side_; }
    // Charm and puppetry change sides for a while.
    void SetSide(std::int32_t side);

    // ---- actor
    void EnterScene(CScene* scene) override;
    void LeaveScene(CScene* scene) override;
    // Landing and ceilings: the frame's collided motion state ends a fall or a rise.
    void LateStep(CScene& scene) override;

    // ---- character
    virtual void SaveMapState(CMapState& store);
    virtual void OnDefeated();
    virtual void ReleaseMusic(CScene* scene);
    // The hit-point stat's current value is above 0.
    virtual bool IsAlive();
    virtual bren::CInputDevice& GetSteeringDevice();
    // A shared empty device.
    virtual bren::CInputDevice& GetInputDevice();
    // Tenths of a unit along the route home; nothing here.
    virtual void AdvanceAlongRoute(std::int32_t distance);
    virtual void RequestMusic(std::int32_t flag);
    virtual const std::string& GetName();
    // The enemy (kind) record; null here.
    virtual const CEnemyRecord* GetKindRecord();
    // The skill countdown the AI waits on; a shared idle one here.
    virtual CCountdown& GetCountdown();
    // What the AI reads of a character. The kind flags are the kind record's; the rest answer
    // nothing here.
    virtual std::uint32_t GetKindFlags();
    virtual std::int32_t GetRouteLevel();
    // An action of the list with this id is running.
    virtual bool HasExtraState(std::int32_t id);
    virtual std::int32_t GetStatRank(std::uint32_t statKey);
    virtual std::uint32_t GetAttributeKey();
    virtual std::int32_t GetRegenerationCount();
    // The current attack is active.
    virtual bool HasActiveAttack();
    // The first combo motion for the input keys; empty without one.
    virtual std::string GetFirstComboMotion(const std::string& keys, bool w);
    // Ground under the next position through the scene; false (record kept) outside a scene or
    // without ground.
    virtual bool UpdateGround();
    CMotionState& GetGroundRecord() { return *ground_; }
    std::uint32_t GetGroundKind() const { return groundKind_; }
    // The held skill cursor's slot, where a new cursor is stored; null for kinds that hold none.
    virtual bren::ref_object<CCursorActor>* GetHeldObject();
    // The scene's effect with the scale times the visual's; empty outside a scene.
    virtual EffectRef AddScaledEffect(std::uint32_t number, const bren::TransformNodeRef& node, std::int32_t mode,
                                      const D3DXVECTOR3& position, const D3DXVECTOR3& direction, float scale,
                                      CWorldObject* owner);
    virtual bool HasAttackEffects() = 0;
    virtual bool HasAttackHits() = 0;
    virtual bool HasAttackSounds() = 0;
    virtual bool HasAttackVoices() = 0;
    // Applies the visual's pending toggle; answers the new toggle state.
    virtual bool ApplyVisualToggle();
    virtual bool GetVisualToggle();
    virtual void PlaySound(std::uint32_t number);
    virtual void PlayVoice(std::uint32_t number);
    virtual std::uint8_t GetCommandFlag() { return commandFlag_; }
    virtual void SetCommandFlag(std::uint8_t flag) { commandFlag_ = flag; }
    virtual bool TestAction(std::int32_t a, std::int32_t b);
    virtual void SetDeathScript(const std::string& text);
    virtual std::string GetDeathScript();
    virtual void SetDeadAction(const ActionRef& action);
    virtual std::string GetWeaponMotionName(std::int32_t argument);
    virtual void SetLeader(const WorldObjectEntry& link);
    virtual WorldObjectEntry GetLeader();
    // Tracks, attack maps and voice bank from the visual.
    virtual void RefreshVisualState();
    // Returning from a motion outside the nine basic ones into one of them tells the character
    // first (OnReturnToBasicMotion); then the visual plays the motion.
    virtual void SetMotion(const std::string& name, std::int32_t flags);
    virtual void StepMotion() = 0;
    virtual void UpdateFall();
    virtual void ReleaseHeld();
    virtual void BeginActionDefinition(const CAcml* definition, std::int32_t argument);
    // Turns to face the point, level (nothing when the point is straight above or below).
    virtual void TurnToTarget(const D3DXVECTOR3& point);
    // Hit points the HUD's crystal draws translucently above the current ones; 0 or less for none,
    // which is what every character here answers.
    virtual std::int32_t GetHpOverlay() const { return 0; }
    virtual void SetupStats(std::int32_t level);
    // A partner's remaining recharge time in frames; 0 for characters that have none.
    virtual std::int32_t GetRechargeFrames() const { return 0; }
    virtual void ShareExperience(std::int32_t levelCap, std::int32_t amount1, std::int32_t amount2);
    virtual void ReactToLevelUp();
    virtual void ExtendActionWait(std::int32_t amount);
    virtual void ApplyEquipSet();
    virtual void AdjustPartyHit(CHit& hit);
    // Recharges the item of an equipment slot by the amount; only the player's character has one.
    virtual void UseItem(std::uint8_t slot, std::int32_t amount);
    // Sets "g_visitor" to the character.
    virtual void SetScriptGlobals(bren::CScriptState& state);
    // A map entity at the foot position offers its trigger; only the player character answers.
    virtual bool Visit(const D3DXVECTOR3& /*entityFoot*/, CVisitTarget& /*target*/) { return false; }
    // Ends the damage handler's reaction, then the brain's state operation with 0.
    virtual void OnReturnToBasicMotion(const std::string& name);
    // Told by the damage handler: a batch gave a reaction (50 flinch, 51 down, 52 launched or
    // blown, 60 guarded), and a batch's damage was applied during a reaction or guard.
    virtual void OnReaction(std::int32_t /*code*/) {}
    virtual void OnDamaged() {}
    // The reaction motions' events "SlamLand" and "VictimLand" go to the damage handler.
    std::int32_t InvokeMotionCallback(std::uint8_t flags, const NameListEntry& entry,
                                      CMotionCondition* condition) override;
    // The hero whose passives widen the skill cursor, and the camera node the steering follows:
    // the player character's; none here.
    virtual CHero* GetHero();
    virtual bren::CTransformNode* GetCameraNode();

    // ---- command interface
    std::int32_t GetMotionIndex() override;
    std::uint16_t GetMotionFrame() override;
    const bren::CAnimationEntry* GetMotionName() override;
    std::int32_t ApplyRethink() override;
    std::int32_t AcceptFirst(std::uint8_t flags, CBehaviorAction& key) override;
    std::int32_t AcceptSecond(std::uint8_t flags, CBehaviorAction& key) override;
    void RestartMotionTracks() override;
    void AddRotation(float degrees) override;
    void SetOrientation(float degrees) override;
    void SetOrientationEx(std::int32_t axis, std::uint8_t mode, float angle) override;
    const CAttackHitRecord* FindHitDefinition(const bren::CAnimationEntry* motion, std::uint8_t index) override;

    // ---- members
    void SetBrain(const BrainRef& brain) { brain_ = brain; }
    CAiBrain& GetBrain() { return *brain_; }
    const BrainRef& GetBrainRef() const { return brain_; }
    CDamageHandler& GetDamageHandler() { return *damageHandler_.operator->(); }
    void SetDamageHandler(const DamageHandlerRef& handler)
    {
        damageHandler_ = handler;
        CopyPushPassThrough();
    }
    // Push-apart's copy of the handler's pass-through flag, read beside the push weight: the pass
    // reads every character each frame, and the handler is another cache line a character.
    bool GetPushPassThrough() const { return pushPassThrough_; }
    // Copies the flag from the handler; the handler calls it whenever its flags change.
    void CopyPushPassThrough()
    {
        pushPassThrough_ = !damageHandler_.empty() && (damageHandler_->GetBehaviorFlags() & kDmgPushPassThrough) != 0;
    }
    CParamBlock& GetParamBlock() { return *params_; }
    CActionList& GetActionList() { return *actionList_; }
    const BehaviorSetRef& GetBehaviorTracks() const { return tracks_; }
    const ActorEntry& GetSelfReference() const { return self_; }
    std::int32_t GetGroup() const { return group_; }
    // Whether the radar marks the character (char.showminimap, the AI's minimap command).
    bool IsShownOnMinimap() const { return shownOnMinimap_; }
    void SetShownOnMinimap(bool shown) { shownOnMinimap_ = shown; }
    std::uint8_t GetPushWeight() const { return pushWeight_; }
    void SetPushWeight(std::uint8_t weight) { pushWeight_ = weight; }
    void RequestRethink() { rethink_ = 1; }
    const AttackInnerMap<CAttackEffectRecord>* GetAttackEffects() const { return attackEffects_; }
    const AttackInnerMap<CAttackHitRecord>* GetAttackHits() const { return attackHits_; }
    const AttackInnerMap<std::uint32_t>* GetAttackSounds() const { return attackSounds_; }
    const AttackInnerMap<std::uint32_t>* GetAttackVoices() const { return attackVoices_; }
    const bren::ref_object<bren::CSoundBank>& GetVoiceBank() const { return voiceBank_; }
    void SetVoiceBank(const bren::ref_object<bren::CSoundBank>& bank) { voiceBank_ = bank; }
    // The current motion's name; empty without one.
    std::string GetCurrentMotionName();

    // ---- what actions and action definitions use
    // A registered handle to this character for its whole life (not only its stay in a scene).
    CharacterEntry GetCharacterSelf() { return MakeSelfEntry(this); }
    // One record shared by every plain character.
    virtual CWaitTimer& GetWaitTimer();
    // The brain's current target.
    virtual WorldObjectEntry GetBrainTarget();
    // The damage handler's adjustment of an effect's chance by the type flags.
    virtual float FilterEffectChance(std::uint32_t typeFlags, float chance);
    // StartCharacterEffectAlt, the handle dropped.
    virtual void StartEffectAlt(std::int32_t number, float scale, std::int32_t attached);
    // The characters of the scene the character is in; none outside a scene.
    virtual std::vector<CCharacter*> GetSceneCharacters();

private:
    std::int32_t side_;
    std::int32_t group_;
    std::uint32_t groundKind_ = 0;
    std::uint8_t commandFlag_ = 1;
    std::uint8_t rethink_ = 1;
    ActorEntry self_;
    bren::ref_object<CMotionState> ground_;
    BehaviorSetRef tracks_;
    bren::ref_object<CParamBlock> params_;
    DamageHandlerRef damageHandler_;
    const AttackInnerMap<CAttackEffectRecord>* attackEffects_ = nullptr;
    const AttackInnerMap<CAttackHitRecord>* attackHits_ = nullptr;
    const AttackInnerMap<std::uint32_t>* attackSounds_ = nullptr;
    const AttackInnerMap<std::uint32_t>* attackVoices_ = nullptr;
    bren::ref_object<bren::CSoundBank> voiceBank_;
    bren::ref_object<CActionList> actionList_;
    BrainRef brain_;
    bool shownOnMinimap_ = true;
};

using CharacterRef = bren::ref_object<CCharacter>;

// The level stat's effective value.
std::int32_t GetEffectiveLevel(CCharacter& character);

// Effects started at a character through its visual's effect anchors: the third (focus, node 7
// by default), the first (head, node 6) and the second (foot, the object's own node) with an
// offset. Attached effects follow the anchor's node and are owned by the character; others
// stand at the anchor's place. The scale is the anchor's times s times 2 (s with the default
// anchor scale 0.5). Empty outside a scene.
EffectRef StartCharacterEffect(CCharacter& character, std::uint32_t number, float scale, bool attached);
EffectRef StartCharacterEffectAlt(CCharacter& character, std::uint32_t number, float scale, bool attached);
EffectRef StartCharacterEffectOffset(CCharacter& character, std::uint32_t number, float scale, bool attached,
                                     const D3DXVECTOR3& offset);
// An effect at a world position facing along the character's direction, scale a x b x 2 x the
// visual's scale, attached to nothing; empty outside a scene.
EffectRef PlayEffectAt(CCharacter& character, std::uint32_t number, const D3DXVECTOR3& position, float a, float b);

// The nine basic motions.
bool IsBasicMotion(const std::string& name);

} // namespace thv
