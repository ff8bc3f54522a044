#pragma once
// The player character: the hero of a local user in a map, steered by the user's pad and keys.
// Over the humanoid it adds the per-frame input step (pause and side menus, map-item pickup,
// the gesture detector that turns pad buttons into attack commands), a small buffer of attack
// commands, the player's damage handler and records, the death script chosen through the
// player's variables, the weapon and ring with their charges and edge trail, and the game
// camera. The hero owns it; one exists per local player while a map runs.
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "framework/app/button_gestures.h"
#include "framework/app/input_device.h"
#include "framework/core/ref_object.h"
#include "framework/script/handle_object.h"
#include "game/item/combo_item.h"
#include "game/item/item.h"
#include "game/online/countdown.h"
#include "game/world/characters/combo_log.h"
#include "game/world/characters/humanoid.h"
#include "game/ui/effects/edge_afterimage.h"
#include "game/ui/windows/modal_window.h"
#include "game/world/characters/actor.h"
#include "game/world/map/camera.h"
#include "platform/d3dx/d3dx_math.h"
#include "game/world/map/scene.h"

namespace thv {

class CHero;
class CHud;
class CPlayerBase;
class CTreasure;

// Pad buttons of the player's pad word.
inline constexpr std::uint16_t kPadA = 0x10;
inline constexpr std::uint16_t kPadB = 0x20;
inline constexpr std::uint16_t kPadC = 0x40;
inline constexpr std::uint16_t kPadSideMenu = 0x80;
inline constexpr std::uint16_t kPadPause = 0x100;
inline constexpr std::uint16_t kPadH = 0x800;
// Equipment slots of the two fighting sides.
inline constexpr std::uint8_t kWeaponSlot = 80;
inline constexpr std::uint8_t kRingSlot = 90;
// Game modes of the player.
inline constexpr std::uint8_t kModeMission = 3;
inline constexpr std::uint8_t kModeMulti = 4;
inline constexpr std::uint8_t kModePractice = 6;

// The feet of a world object: its position less the radius it stands on.
D3DXVECTOR3 GetBasePosition(CWorldObject& object);
// The edge-trail colour of an element index (0..10; others as 10).
std::uint32_t EdgeTrailColour(std::int32_t elementIndex);
// The charge cost after the hero's cost passives; never 0.
std::uint16_t ScaleChargeCost(const CHero& hero, std::uint16_t cost, std::uint8_t slot);

// Whether the seat is one of the game state's current players or one of their further seats
// (compared by address only).
bool IsActivePlayer(const CPlayerBase* player);

// The pause menu request: opens the pause menu for its player once, then lives while the menu
// is open, updating the player's HUD; dropped once its player is no longer an active player.
class CPauseMenuRequest : public CSceneRequest {
public:
    static constexpr std::int32_t kOpened = static_cast<std::int32_t>(0x80000000u);
    CPauseMenuRequest(CPlayerBase* player, std::int32_t page) : player_(player), page_(page) {}
    bool Run(CScene& scene) override;
    std::int32_t GetPage() const { return page_; }
    // The handle of the pause menu; reads empty once the menu has closed.
    const bren::HandleEntry& GetMenu() const { return menu_; }

private:
    void OpenMenu();

    CPlayerBase* player_;
    std::int32_t page_;
    bren::HandleEntry menu_;
};

// Makes the window that keeps a combo just logged (the combo save window; tests may swap it).
using ComboSaveWindowMaker = std::function<WindowRef(CPlayerBase& player, const ItemRef& combo)>;
ComboSaveWindowMaker& ComboSaveWindowFactory();

// Lives in the scene's callback slot while the combo save window is open, updating its seat's
// HUD; dropped once the window closed or the seat left the game.
class CComboSaveCloser : public CSceneRequest {
public:
    CComboSaveCloser(CPlayerBase* player, const WindowRef& window) : player_(player), window_(window) {}
    bool Run(CScene& scene) override;
    const WindowRef& GetWindow() const { return window_; }

private:
    CPlayerBase* player_;
    WindowRef window_;
};

class CPlayerChar : public CHumanoid, public bren::IButtonGestureListener {
public:
    using CallbackMap = CMotionCallbackMap<CPlayerChar>;
    static constexpr std::int32_t kFramesUnset = 0x7FFFFFFF;
    static constexpr std::size_t kQueuedCommands = 5;

    // The player's motion-event table "cb_pc"; empty until RegisterMotionCallbacks ran.
    static CallbackMap& GetMotionCallbacks();
    // Fills "cb_pc" from scratch: the humanoid's eight callbacks, then the player's fourteen.
    static void RegisterMotionCallbacks();
    // The ids of the random special attack, read from "rndmz.txt" on first use (empty when the
    // file is missing or lists none).
    static const std::vector<std::uint32_t>& GetRandomSpecialIds();
    static void ResetRandomSpecialIds();

    // a and b go to the humanoid (the hero passes 0 and 1).
    CPlayerChar(CHero* hero, std::uint32_t a, std::int32_t b);
    ~CPlayerChar() override;

    CHero& GetHeroRef() { return *hero_; }
    // The seat that plays the hero.
    CPlayerBase& GetPlayer();
    CGameCamera& GetCamera() { return *camera_; }
    const BlurListRef& GetBlurList() const { return blurs_; }

    // ---- world object
    void Step() override;
    // The character's move, then the weapon's edge-trail segment.
    void ApplyMove() override;

    // ---- actor
    void EnterScene(CScene* scene) override;
    void LeaveScene(CScene* scene) override;

    // ---- character
    bool IsAlive() override { return true; }
    bren::CInputDevice& GetSteeringDevice() override { return device_; }
    bren::CInputDevice& GetInputDevice() override { return device_; }
    void SetDeathScript(const std::string& text) override;
    std::string GetDeathScript() override;
    std::string GetWeaponMotionName(std::int32_t buttonA) override;
    void ReleaseHeld() override;
    void TurnToTarget(const D3DXVECTOR3& point) override;
    void SetupStats(std::int32_t level) override;
    void ReactToLevelUp() override;
    void ApplyEquipSet() override;
    void AdjustPartyHit(CHit& hit) override;
    void SetScriptGlobals(bren::CScriptState& state) override;
    bool Visit(const D3DXVECTOR3& entityFoot, CVisitTarget& target) override;
    void OnHeldReleased() override { itemAction_.release(); }
    CHero* GetHero() override { return hero_; }
    bren::CTransformNode* GetCameraNode() override { return camera_->GetEyeNode().get(); }
    // Its own shake (2 frames) counts down in the camera; a quake's shake is counted by the quake.
    void Shake(std::uint8_t level) override;
    void ShakeEx(std::uint8_t level, std::uint8_t duration, float radius,
                 bren::ref_object<CShakeRequest>& request) override;
    void Blur(std::uint8_t delay, float scale, std::int32_t colour, float x, float y) override;
    void SetEdgeAF(std::uint8_t on) override { edgeTrailEnabled_ = on != 0; }
    void InputRotation() override;
    void InitInertia(float speed) override;
    void ApplyInertia() override;
    void LookAtAttacker(std::uint8_t mode) override;
    void MoveCamera(std::uint8_t on) override;
    void ClearAttack(std::uint8_t mode) override { ClearCommands(mode); }
    bren::ref_object<CHit> StartHit(const CAttackHitRecord& record) override;
    std::int32_t TryAttack(std::uint8_t flags, const CNameListKeyValue& key, std::uint8_t mask, std::uint8_t charged,
                           std::uint8_t air) override;
    std::int32_t TryKeyToggle(std::uint8_t flags, const CNameListKeyValue& key, std::uint8_t reports,
                              std::uint16_t button) override;
    std::int32_t CursorDown(std::uint8_t flags, const CNameListKeyValue& key) override;
    std::int32_t CursorUp(std::uint8_t flags, const CNameListKeyValue& key) override;
    void OnReturnToBasicMotion(const std::string& name) override;
    void AdjustHit(CHit& hit) override;
    void RefreshVisualState() override;
    void SkillSignalOn() override;
    // A "CB_" entry resolved in "cb_pc".
    std::int32_t InvokeMotionCallback(std::uint8_t flags, const NameListEntry& entry,
                                      CMotionCondition* condition) override;

    // ---- the player character's own operations
    // The object's offer of an item to take: the nearer offer replaces the pickup target.
    bool TestOffer(const D3DXVECTOR3& point, CTreasure* offer);
    bool TakeItem(const ItemRef& item, std::int32_t source, bool flag);
    // Recharges the item in the equipment slot.
    void UseItem(std::uint8_t slot, std::int32_t amount) override { RechargeEquipment(slot, amount); }
    // The hero's recharge countdown.
    CCountdown& GetCountdown() override;
    void SetInputEnabled(bool on);
    bool IsInputEnabled() const { return inputEnabled_; }
    void PushCommand(std::uint16_t command);
    std::uint16_t PopCommand(std::uint16_t pattern);
    void ClearCommands(std::int32_t mode);
    void UpdatePickup();
    bool StartItemAction(const ItemRef& item);
    void PlaceTeleportGate(const D3DXVECTOR3& position);
    void RemoveTeleportGate();

    // Weapon and ring.
    bool HasWeapons();
    bool ConsumeCharge(std::uint16_t cost, std::uint8_t slot, bool zeroIfShort);
    void RechargeEquipment(std::uint8_t slot, std::int32_t amount);
    void RefreshEdgeTrail();
    // The finish of the ring's element (the fighters' "MagicFinish" too).
    static std::int32_t StartFinishAction(CCharacter& character, const ItemRef& item);
    void PlayEquipSe(std::uint8_t slot, std::int32_t n);
    void PlayEquipEmptySe(std::uint8_t slot);
    // Frames per charge level of the side (at least 1).
    std::int32_t GetChargeFrames(std::uint8_t slot) const;
    // The skill command {kind, level}; 2 when a motion started.
    std::int32_t RunSkillCommand(std::uint16_t command, bool air);
    // The registered combo of the hero starts playing; always 0.
    std::int32_t StartRegisteredCombo(bool air);
    // Q, W, E pick the shortcut container, 1 to 8 use its entries.
    bool HandleShortcutKeys();
    // The summon: a partner entry of the hero from texts 1 to 4; a fifth text is the kind of a
    // temporary companion. Null when the hero made no character.
    bren::ref_object<CCharacter> CreateDecoy(const std::vector<std::string>& texts);
    // Samples the practice combo log; a finished recording opens the save window.
    void OpenComboSaveWindow();

    // ---- the player's motion callbacks (answer 2 when the motion changed)
    std::int32_t StandJump(std::uint8_t flag);
    std::int32_t DodgeJump(std::uint8_t flag);
    std::int32_t LandRun(std::uint8_t flag);
    std::int32_t AttackA(std::uint8_t flag);
    std::int32_t AttackB(std::uint8_t flag);
    std::int32_t MagicFinish(std::uint8_t flag);
    std::int32_t QuickLand(std::uint8_t flag);
    std::int32_t FollowDodge(std::uint8_t flag);
    std::int32_t AirRecover(std::uint8_t flag);
    std::int32_t Counter(std::uint8_t flag);
    std::int32_t CounterB(std::uint8_t flag);
    // "Step": the directional dodge on button C.
    std::int32_t StepDodge(std::uint8_t flag);
    std::int32_t FTJumpA(std::uint8_t flag);
    std::int32_t FTJumpB(std::uint8_t flag);

    // ---- reads
    std::uint8_t GetInputLock() const { return inputLock_; }
    std::int32_t GetFramesSinceReset() const { return framesSinceReset_; }
    void SetFramesSinceReset(std::int32_t frames) { framesSinceReset_ = frames; }
    std::uint16_t GetPriorityCommand() const { return priority_; }
    const D3DXVECTOR3& GetInertia() const { return inertia_; }
    float GetInertiaMax() const { return inertiaMax_; }
    void SetInertia(const D3DXVECTOR3& velocity, float max) { inertia_ = velocity, inertiaMax_ = max; }
    const std::deque<std::uint16_t>& GetQueuedCommands() const { return queue_; }
    bren::CButtonGestures& GetGestures() { return gestures_; }
    const bren::ref_object<CEdgeAfterimage>& GetEdgeTrail() const { return edgeTrail_; }
    // The last edge handed to the afterimage (its ends in the scene) and its colour.
    struct EdgeSegment {
        D3DXVECTOR3 a{0, 0, 0};
        D3DXVECTOR3 b{0, 0, 0};
        bool enabled = false;
        std::int32_t count = 0;
    };
    const EdgeSegment& GetLastEdge() const { return lastEdge_; }
    std::uint32_t GetEdgeColour() const { return edgeColour_; }
    bool IsEdgeTrailEnabled() const { return edgeTrailEnabled_; }
    const bren::ref_object<CComboLog>& GetComboLog() const { return comboLog_; }
    void SetComboLog(const bren::ref_object<CComboLog>& log) { comboLog_ = log; }
    const bren::ref_object<CComboPlayback>& GetComboPlayback() const { return playback_; }
    void SetComboPlayback(const bren::ref_object<CComboPlayback>& playback) { playback_ = playback; }
    const bren::ref_object<CComboLoadout>& GetComboLoadout() const { return loadout_; }
    void SetComboLoadout(const bren::ref_object<CComboLoadout>& loadout) { loadout_ = loadout; }
    // The practice log records a combo now: the combat code tells it what the combo uses.
    bool IsLoggingCombo() const { return !comboLog_.empty() && comboLog_->IsLogging(); }
    const ItemRef& GetItemAction() const { return itemAction_; }
    CTreasure* GetPickupTarget() const;

    // ---- gesture listener: charging on hold, commands on release
    void OnTap(std::uint16_t mask) override { NoteReport(mask, 1); }
    void OnDoubleTap(std::uint16_t mask) override { NoteReport(mask, 4); }
    void OnRelease(std::uint16_t mask, std::int32_t heldFrames) override;
    bool AcceptHold(std::uint16_t mask, std::int32_t heldFrames) override;
    void OnChordPress(std::uint32_t) override {}
    void OnChordRelease(std::uint32_t code, const bren::ChordHeldFrames& heldFrames) override;

private:
    void StepInput();
    void ServePlayback();
    void DropPlayback();
    void ResetHud();
    void PlaceGateIfRegistered(CScene& scene);
    void StopCharge(int side);
    std::int32_t StartSpecial(std::uint16_t command);
    std::int32_t StartDefinition(const CAcml* definition, std::int32_t argument);
    bool DirectionHeld();
    // The frame's report code of each button (1 press committed, 2 release, 4 double press).
    void NoteReport(std::uint16_t mask, std::uint8_t code);

    CHero* hero_;
    bren::CInputDevice device_;
    bren::CButtonGestures gestures_;
    std::array<std::uint8_t, bren::CButtonGestures::kButtons> reports_{};
    std::uint8_t inputLock_ = 0;
    bool inputEnabled_ = true;
    std::array<std::array<bool, 5>, 2> levelAnnounced_{};
    std::int32_t framesSinceReset_ = kFramesUnset;
    D3DXVECTOR3 inertia_{0, 0, 0};
    float inertiaMax_ = 0.0f;
    BlurListRef blurs_;
    bren::ref_object<CGameCamera> camera_;
    std::array<EffectRef, 2> chargeEffects_;
    std::uint16_t priority_ = 0;
    std::deque<std::uint16_t> queue_;
    ItemRef itemAction_;
    bren::ref_entry<CWorldObject> pickup_;
    bool edgeTrailEnabled_ = false;
    bren::ref_object<CEdgeAfterimage> edgeTrail_;
    EdgeSegment lastEdge_;
    std::uint32_t edgeColour_ = 0;
    bren::ref_object<CComboLog> comboLog_;
    bren::ref_object<CComboPlayback> playback_;
    bren::ref_object<CComboLoadout> loadout_;
};

// Turns the character at once to face the point across the ground.
void TurnTo(CCharacter& character, const D3DXVECTOR3& point);
// The "LookATK" turn of the player and the fighters: in mode 1 toward the last attacker while it
// exists, else toward the best attack target in front within 1 (mode 1: 2) whose cosine is above
// the limit; no turn when there is none.
void FaceAttackerOrTarget(CHumanoid& character, float limit, std::uint8_t mode);
// The hit's element from the ring (attacks of kind bit 29) with its cast and impact effects,
// the weapon's reach (none: the record's own shape) with the argument's element for physical
// hits, the attacker's element strength, its stats and the record's mob bonus. The fighters share
// it.
struct CRegionRecord;
void ApplyHitElement(CCharacter& character, CHit& hit, const CRegionRecord* weaponRecord, std::uint32_t argument,
                     const ItemRef& ringItem);
// The cast and impact effects of an element index (0..10; others as 10).
std::uint32_t ElementCastEffect(std::int32_t elementIndex);
std::uint32_t ElementImpactEffectOf(std::int32_t elementIndex);

} // namespace thv
