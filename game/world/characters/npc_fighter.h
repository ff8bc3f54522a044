#pragma once
// The computer-controlled fighter: the humanoid an AI brain steers in place of a player's
// buttons, the common base of enemies and partners. Where the player's character asks its
// buttons whether to chain an attack, toggle a key or dodge, the fighter asks its brain, its AI
// variables ("_v_mob" + button) and its damage handler. It carries a name, the weapon and ring
// of its model description, a leader link, a death script and a countdown, and its motion-event
// table "cb_npc" adds the landing, magic-finish, counter and step callbacks to the humanoid's.
#include <cstdint>
#include <string>

#include "framework/core/ref_object.h"
#include "game/item/item.h"
#include "game/online/countdown.h"
#include "game/world/characters/humanoid.h"
#include "game/world/characters/motion_callbacks.h"

namespace thv {

class CEquipRecord;
class CFighterDamageHandler;

// The look-at limit of the fighters' steps: a quarter turn, so no target is ever searched.
inline constexpr float kFighterStepLookLimit = 1.5707964f;

// An item of the id (a negative rate: drawn from the next random number); empty when the id's
// table has no record of it.
void TryCreateItem(ItemRef& out, std::uint32_t id, float rate);

class CNpcFighter : public CHumanoid {
public:
    using CallbackMap = CMotionCallbackMap<CNpcFighter>;

    // "cb_npc"; empty until RegisterMotionCallbacks ran.
    static CallbackMap& GetMotionCallbacks();
    // Fills "cb_npc" with its thirteen callbacks (again from scratch when called twice).
    static void RegisterMotionCallbacks();
    // The step camera all fighters share (made on the first step); released at exit.
    static void ReleaseStepCamera();

    // explicitId 0 draws an id.
    CNpcFighter(std::int32_t side, std::uint32_t explicitId);
    ~CNpcFighter() override;

    // A ".viml" name (any case) loads a visual definition without weapon or ring; anything else
    // is a model description whose "weapon" and "ring" entries set the weapon record and ring.
    VisualRef LoadVisual(const std::string& name);

    // ---- world object
    // The countdown, the humanoid's step and, while active, the motion.
    void Step() override;
    // ---- actor
    // A normal map resets the extra states; the brain's home follows the leader or stays here.
    void EnterScene(CScene* scene) override;

    // ---- character
    const std::string& GetName() override { return name_; }
    // Ids 1000 to 1199 (the footsteps) are silent.
    void PlaySound(std::uint32_t number) override;
    void SetDeathScript(const std::string& text) override { deathScript_ = text; }
    std::string GetDeathScript() override { return deathScript_; }
    // The weapon's first attack motion: prefix + "A0_0" or "B0_0".
    std::string GetWeaponMotionName(std::int32_t buttonA) override;
    // A combo of the brain's keys opens with the weapon's first motion of its first button; the
    // attack windows of the motions chain the rest.
    std::string GetFirstComboMotion(const std::string& keys, bool w) override;
    void SetLeader(const WorldObjectEntry& link) override { leader_ = link; }
    WorldObjectEntry GetLeader() override { return leader_; }
    // "g_visitor", then "g_partnername".
    void SetScriptGlobals(bren::CScriptState& state) override;
    // The motion part of the brain's step: when the motion has no behaviour tracks to ask for
    // it, the brain is stepped here.
    void StepMotion() override;
    // In partner mode the hit carries the current motion index.
    void AdjustHit(CHit& hit) override;

    // ---- command interface
    void LookAtAttacker(std::uint8_t mode) override;
    void SetVisualAF(std::uint8_t style) override;
    void SkillSignalOn() override;
    bren::ref_object<CHit> StartHit(const CAttackHitRecord& record) override;
    std::int32_t InvokeMotionCallback(std::uint8_t flags, const NameListEntry& entry,
                                      CMotionCondition* condition) override;
    std::int32_t CursorDown(std::uint8_t flags, const CNameListKeyValue& key) override;
    std::int32_t TryAttack(std::uint8_t flags, const CNameListKeyValue& key, std::uint8_t buttons,
                           std::uint8_t charge, std::uint8_t air) override;
    std::int32_t TryKeyToggle(std::uint8_t flags, const CNameListKeyValue& key, std::uint8_t bit,
                              std::uint16_t mask) override;
    std::int32_t TryLiberation(std::uint8_t flags, float threshold, const std::string& motion) override;

    // ---- the fighter's own operations
    virtual std::int32_t GetCounterFrame() { return 10; }
    virtual std::int32_t GetStepFrame() { return 1; }
    virtual std::int32_t GetGuardStepFrame() { return 10; }
    virtual bool TryCounter() = 0;
    // The direction code of a step, 0 for none.
    virtual std::uint16_t TryStep() = 0;
    virtual bool AllowAttack(std::uint8_t buttons, std::int32_t zero, std::uint8_t charge);
    virtual bool AllowKeyToggle(std::uint8_t bit, std::uint16_t mask);
    // The brain's variable: not an int counts as 2; 0 or less never, 1 always, else one in N.
    bool RollMobVariable(const std::string& name);
    // Dodges along the code's directions, read against the fighter's own facing.
    void DoStep(std::uint16_t code);

    // ---- motion callbacks of "cb_npc"
    std::int32_t OnLandRun(std::uint8_t flag);
    std::int32_t OnMagicFinish(std::uint8_t flag);
    std::int32_t OnCounter(std::uint8_t flag);
    std::int32_t OnCounterB(std::uint8_t flag);
    std::int32_t OnStep(std::uint8_t flag);

    // ---- members
    void SetName(const std::string& name) { name_ = name; }
    const CEquipRecord* GetWeaponRecord() const { return weapon_; }
    void SetWeaponRecord(const CEquipRecord* record) { weapon_ = record; }
    const ItemRef& GetRingItem() const { return ring_; }
    void SetRingItem(const ItemRef& ring) { ring_ = ring; }
    CCountdown& GetCountdown() override { return *countdown_; }
    // The damage handler as the fighters' handler; null when another kind was installed.
    CFighterDamageHandler* GetFighterHandler();

protected:
    // Answers 2 after the counter motion started.
    std::int32_t StartCounter(std::uint8_t flag, const char* motion);

private:
    std::string name_;
    const CEquipRecord* weapon_ = nullptr;
    ItemRef ring_;
    WorldObjectEntry leader_;
    std::string deathScript_;
    bren::ref_object<CCountdown> countdown_;
};

} // namespace thv
