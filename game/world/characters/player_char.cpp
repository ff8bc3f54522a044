/*
 * Drives the hero that a local player controls, from pad input through motion to camera, HUD and
 * map objects. Each Step serves the player's requests and countdown, lets the humanoid base step,
 * then reads input, runs the motion, settles pickups and updates camera, HUD and minimap, so later
 * stages see what the input stage left in the device. Commands wait in a short queue or a single
 * priority slot until popped. EnterScene rebuilds what depends on the scene (damage handler, edge
 * trail, stats, teleport gate) and LeaveScene takes it down again. A pause request, handed to the
 * scene from the input stage, opens the pause menu and notifies the other local displays.
 */
#include "game/world/characters/player_char.h"
#include "game/world/map/entity_trigger.h"
#include "game/world/map/treasure.h"

#include <algorithm>
#include <lua.hpp>

#include "framework/core/exception.h"
#include "framework/script/script_state.h"
#include "game/app/game_data.h"
#include "game/ui/menus/side_menu.h"
#include "game/ui/hud/hud.h"
#include "game/ui/menus/pause_menu.h"
#include "game/ui/effects/edge_afterimage.h"
#include "game/resource/media.h"
#include "game/data/enumerations.h"
#include "game/data/hero_tables.h"
#include "game/data/map_table.h"
#include "game/data/region_tables.h"
#include "game/item/equipment_item.h"
#include "game/item/item_list.h"
#include "game/item/item_tables.h"
#include "game/world/action/acml.h"
#include "game/app/game_state.h"
#include "game/player/player.h"
#include "game/ui/hud/hud_gauges.h"
#include "game/player/player_list.h"
#include "game/script/script_hosts.h"
#include "game/world/action/simple_actions.h"
#include "game/world/ai/ai_brain.h"
#include "game/world/ai/aiml.h"
#include "game/world/characters/player_damage_handler.h"
#include "game/world/combat/abnormal_state.h"
#include "game/world/combat/extra_state.h"
#include "game/world/map/camera_actions.h"
#include "game/world/map/minimap.h"
#include "game/world/motion/behavior_key.h"
#include "game/world/visual/model_visual.h"
#include "game/world/visual/visual.h"

namespace thv {

namespace {

constexpr std::int32_t kPlayerSide = 1;
// Step lowers the lock before testing it, so a value of 10 skips input for nine active frames and
// lets the tenth read the pad.
constexpr std::uint8_t kInputLockFrames = 10;
constexpr std::int32_t kVkF1 = 112;
constexpr std::int32_t kVkF2 = 113;
constexpr std::int32_t kVkF3 = 114;
constexpr std::int32_t kSideMenuPanel = 104;
// Squared distance, compared without a square root: 0.5 means a reach of about 0.71 between base
// positions.
constexpr float kPickupRangeSq = 0.5f;
constexpr const char* kDefaultDeathScript = "pcdead.lua";

// The player's brain: the default family, never holding the stored flag, rethinking only in
// the motions that the base AI definition lists as rethinkable.
class CPlayerBrain : public CAiBrain {
public:
    using CAiBrain::CAiBrain;
    // Never calm: a calm character is no foe to an enemy that only searches when alert.
    bool IsCalm() override { return false; }
    // The definition is built on the first call and shared by all player brains, so the
    // rethinkable motions are the same for each of them. It is held by a plain static pointer and
    // lives until the program ends.
    bool CanRethink() override
    {
        static CAiml* shared = [] {
            auto* aiml = new CAiml("");
            aiml->LoadDefault();
            aiml->SetupMoveMotions();
            return aiml;
        }();
        return shared->IsRethinkable(GetOwner()->GetCurrentMotionName());
    }
};

// A string value of the store, or null when missing or of another type.
const std::string* FindString(CVariableStore& store, const std::string& name)
{
    // The entries are searched directly, so looking up a missing name does not create it. The
    // result points into the store's own value and must be used before that value changes.
    const auto& entries = store.GetEntries();
    auto it = entries.find(name);
    if (it == entries.end() || it->second.GetType() != bren::TYPE_STRING)
        return nullptr;
    return static_cast<const std::string*>(it->second.GetData());
}

// A resource that opens but comes back empty counts as not openable, just like one that throws
// CException. Other exception types pass through to the caller.
bool CanOpen(const std::string& name)
{
    try {
        return !OpenResource(name).empty();
    } catch (const bren::Common::CException&) {
        return false;
    }
}

} // namespace

// The object's position lowered by its radius: a position at height 1.5 with radius 0.5 gives a
// base at height 1.0. Pickup ranges and facing are measured from this point.
D3DXVECTOR3 GetBasePosition(CWorldObject& object)
{
    D3DXVECTOR3 p = object.GetPosition();
    p.y -= object.GetRadius();
    return p;
}

namespace {

// Whether the character holds a pickup target at most as far from it as the point.
bool PickupIsNoFarther(CPlayerChar& character, const D3DXVECTOR3& point)
{
    CTreasure* target = character.GetPickupTarget();
    // Without a target the point wins. With one, equal distances favour the target, because the
    // comparison below is less-or-equal.
    if (!target)
        return false;
    const D3DXVECTOR3 toPoint = point - GetBasePosition(character);
    const D3DXVECTOR3 toTarget = GetBasePosition(*target) - GetBasePosition(character);
    return D3DXVec3LengthSq(&toTarget) <= D3DXVec3LengthSq(&toPoint);
}

} // namespace

// Turns in the horizontal plane only, so a higher or lower point does not tilt the character. A
// point straight above or below leaves no horizontal direction, and the facing is kept instead of
// normalizing a zero vector.
void TurnTo(CCharacter& character, const D3DXVECTOR3& point)
{
    D3DXVECTOR3 to = point - GetBasePosition(character);
    to.y = 0.0f;
    if (D3DXVec3LengthSq(&to) <= 0.0f)
        return;
    D3DXVec3Normalize(&to, &to);
    character.SetDirection(to);
}

// Mode 1 turns towards whoever landed the last recorded hit, and falls back to a target search
// with range 2 when no such attacker is known. Other modes search at once with range 1. If the
// search finds nothing, the facing stays as it is.
void FaceAttackerOrTarget(CHumanoid& character, float limit, std::uint8_t mode)
{
    float range = 1.0f;
    if (mode == 1) {
        range = 2.0f;
        const HitRef& last = character.GetDamageHandler().GetLastHit();
        if (!last.empty() && !last->attacker.empty()) {
            CWorldObject* attacker = last->attacker.get();
            auto* humanoid = dynamic_cast<CHumanoid*>(attacker);
            TurnTo(character, humanoid ? humanoid->GetThirdAnchorPosition() : attacker->GetPosition());
            return;
        }
    }
    D3DXVECTOR3 out;
    if (character.FindAttackTarget(range, limit, out))
        TurnTo(character, out);
}

bool IsActivePlayer(const CPlayerBase* player)
{
    // No game state (a tool without the settings): no active players.
    const CGameState* state = CGameState::Find();
    if (!state || state->currentPlayers.empty())
        return false;
    const bren::ref_object<CPlayerList>& players = state->currentPlayers;
    for (std::size_t i = 0; i < players->Count(); ++i)
        if (players->GetAt(i)->HasSeat(player))
            return true;
    return false;
}

// The first run opens the menu and sets page_ to kOpened; later runs only check that the menu
// still exists. The request therefore ends when the menu is gone or the player is no longer in the
// game.
bool CPauseMenuRequest::Run(CScene&)
{
    // Compared, never followed: a player that left the game may be gone already.
    if (!IsActivePlayer(player_))
        return false;
    if (page_ != kOpened) {
        PlaySe(kSeAccept);
        OpenMenu();
        page_ = kOpened;
    } else if (bren::GetHandleTarget(menu_) == nullptr) {
        // This also ends a request whose player had no HUD: OpenMenu then returned without setting
        // menu_, and the second run finds no target.
        return false;
    }
    if (bren::ref_object<CHud> hud = player_->GetHud(); !hud.empty() && !player_->GetActiveHeroRef().empty())
        hud->Update();
    return true;
}

// page_ must still hold the requested page here, since Run overwrites it with kOpened only after
// this returns.
void CPauseMenuRequest::OpenMenu()
{
    bren::ref_object<CHud> hud = player_->GetHud();
    if (hud.empty())
        return;
    bren::ref_object<CPauseMenu> menu(new CPauseMenu(player_, page_));
    menu_ = hud->OpenWindow(WindowRef(menu));
    // Every other local player's display names the player who paused. No game state (a tool
    // without the settings): no other players.
    const CGameState* state = CGameState::Find();
    if (!state)
        return;
    // The local players: every current player, each followed by its further seats.
    std::vector<CPlayerBase*> locals;
    if (const bren::ref_object<CPlayerList>& players = state->currentPlayers; !players.empty())
        for (std::size_t i = 0; i < players->Count(); ++i) {
            CPlayer* user = players->GetAt(i).get();
            locals.push_back(user);
            locals.insert(locals.end(), user->GetSeats().begin(), user->GetSeats().end());
        }
    // The notice names the pausing player by its place among them.
    const auto self = std::find(locals.begin(), locals.end(), player_);
    // The place counts from zero and includes further seats: with the list first player, its extra
    // seat, second player, a pause by the second player gives 2. A player not found in the list is
    // also reported as 0.
    const std::int32_t number = self == locals.end() ? 0 : static_cast<std::int32_t>(self - locals.begin());
    for (CPlayerBase* other : locals) {
        bren::ref_object<CHud> otherHud = other->GetHud();
        // Seats can share one HUD with the pausing player; opening the notice there would put it
        // on the display that already shows the menu.
        if (other == player_ || otherHud.empty() || otherHud.get() == hud.get())
            continue;
        bren::ref_object<CSubPauseMenu> notice(new CSubPauseMenu(number));
        menu->AddSubWindow(notice);
        otherHud->OpenWindow(WindowRef(notice));
    }
}

CPlayerChar::CallbackMap& CPlayerChar::GetMotionCallbacks()
{
    static CallbackMap table("cb_pc");
    return table;
}

// Refills the one table shared by all player characters. It is cleared first so that a repeated
// call does not pile up entries, then gets the humanoid handlers and after them the player's own.
void CPlayerChar::RegisterMotionCallbacks()
{
    CallbackMap& table = GetMotionCallbacks();
    table.Clear();
    RegisterHumanoidMotionCallbacks(table);
    const std::pair<const char*, CallbackMap::Handler> own[] = {
        {"StandJump", &CPlayerChar::StandJump},     {"DodgeJump", &CPlayerChar::DodgeJump},
        {"LandRun", &CPlayerChar::LandRun},         {"AttackA", &CPlayerChar::AttackA},
        {"AttackB", &CPlayerChar::AttackB},         {"MagicFinish", &CPlayerChar::MagicFinish},
        {"QuickLand", &CPlayerChar::QuickLand},     {"FollowDodge", &CPlayerChar::FollowDodge},
        {"AirRecover", &CPlayerChar::AirRecover},   {"Counter", &CPlayerChar::Counter},
        {"CounterB", &CPlayerChar::CounterB},       {"Step", &CPlayerChar::StepDodge},
        {"FTJumpA", &CPlayerChar::FTJumpA},         {"FTJumpB", &CPlayerChar::FTJumpB},
    };
    for (const auto& [name, handler] : own) {
        // The counters answer wherever the player stands; the rest only on a battle map.
        const std::string text = name;
        table.Add(text, handler, text != "Counter" && text != "CounterB");
    }
}

std::int32_t CPlayerChar::InvokeMotionCallback(std::uint8_t flags, const NameListEntry& entry,
                                               CMotionCondition* condition)
{
    return InvokeFromTable(GetMotionCallbacks(), *this, flags, entry, condition);
}

// The hero must not be null: GetPlayer goes through it, and the body already needs the player for
// the device and the camera. The edge trail made here has no scene node yet; EnterScene replaces
// it with one under the scene root.
CPlayerChar::CPlayerChar(CHero* hero, std::uint32_t explicitId, std::int32_t side)
    : CHumanoid(explicitId, side), hero_(hero), device_(10), gestures_(2, 0), blurs_(new CBlurList())
{
    try {
        device_.Assign(GetPlayer().GetInputDevice());
    } catch (const bren::Common::CNullPointerException&) {
        // A seat without a device (not set up): the defaults stay.
    }
    camera_.reset(new CGameCamera(&GetPlayer(), blurs_, true));
    edgeTrail_.reset(new CEdgeAfterimage(bren::TransformNodeRef()));
    gestures_.listener = this;
    gestures_.buttons[6].tapWindow = 0;  // C
    gestures_.buttons[11].tapWindow = 0; // H
    gestures_.AddChord(kPadA | kPadB, false);
    SetBrain(BrainRef(new CPlayerBrain(this)));
    edgeTrailEnabled_ = false;
}

CPlayerChar::~CPlayerChar()
{
    loadout_.release();
    playback_.release();
    comboLog_.release();
    edgeTrail_.release();
    pickup_ = bren::ref_entry<CWorldObject>();
    itemAction_.release();
    queue_.clear();
    for (EffectRef& effect : chargeEffects_)
        effect.release();
    camera_.release();
}

// The player is looked up through the hero's holder on each call instead of being stored, so hero_
// must be set wherever this is used.
CPlayerBase& CPlayerChar::GetPlayer() { return hero_->GetHolder(); }

// The countdown belongs to the hero, so it outlasts this character; the character's own one serves
// only when there is no hero.
CCountdown& CPlayerChar::GetCountdown() { return hero_ ? hero_->GetCountdown() : CCharacter::GetCountdown(); }

// The downcast relies on UpdatePickup, which fills pickup_ with the handle of a CTreasure. Storing
// another kind of object there would break it.
CTreasure* CPlayerChar::GetPickupTarget() const
{
    return pickup_.empty() ? nullptr : static_cast<CTreasure*>(pickup_.get());
}

void CPlayerChar::Step()
{
    CPlayerBase& player = GetPlayer();
    player.StepRequests();
    CCountdown& countdown = GetCountdown();
    // Practice mode stops the countdown instead of ticking it. Whichever call is made, a true
    // result triggers the recharged sound and the gauge flash.
    const bool ended = player.GetGameMode() == kModePractice ? countdown.Stop() : countdown.Tick();
    if (ended) {
        PlaySe(kSeRecharged);
        if (bren::ref_object<CHud> hud = player.GetHud(); !hud.empty())
            hud->GetChargeGauge().StartFlash();
    }
    CHumanoid::Step();
    // Tested after the base step, which may have changed the state. An inactive character skips
    // everything below, including its camera and HUD updates.
    if (!IsActive())
        return;
    if (inputLock_ > 0)
        --inputLock_;
    // Report codes live for the frame of the input update that made them.
    reports_.fill(0);
    if (inputEnabled_ && inputLock_ == 0)
        StepInput();
    StepMotion();
    // kFramesUnset means that no count is running, so it must not be incremented into an ordinary
    // number.
    if (framesSinceReset_ != kFramesUnset)
        ++framesSinceReset_;
    UpdatePickup();
    camera_->Update();
    if (bren::ref_object<CHud> hud = player.GetHud(); !hud.empty())
        hud->Update();
    if (bren::ref_object<CMinimap> minimap = player.GetMinimap(); !minimap.empty())
        minimap->Explore(GetBasePosition(*this));
}

// Order matters here: poll the pad, let a playback act on the device, look for pause keys, then
// the side menu, and feed the gestures last. Each earlier consumer clears the device when it takes
// the input, so one press does not act twice.
void CPlayerChar::StepInput()
{
    CPlayerBase& player = GetPlayer();
    device_.Poll(nullptr);
    OpenComboSaveWindow();
    if (IsOnBattleMap())
        ServePlayback();

    bren::ref_object<CSideMenu> menu = player.GetActiveMenu();
    CScene* scene = GetScene();
    // A seat without a side menu (no text font) plays on without one.
    const bool menuHidden = menu.empty() || (menu->IsHiddenOrHiding() && menu->IsHidden());
    if (menuHidden && scene && !scene->HasPendingRequest() && scene->GetState() == 2) {
        // The first match wins: the pause button asks for page -1, F3 for 6, F2 for 0 and F1 for
        // 1. F1 is refused with a sound when the 2D map is not enabled, and then no request is
        // made.
        std::int32_t page = 0;
        bool make = true;
        if (device_.GetButtonEdges(true) & kPadPause)
            page = -1;
        else if (device_.IsKeyTriggered(kVkF3, true))
            page = 6;
        else if (device_.IsKeyTriggered(kVkF2, true))
            page = 0;
        else if (device_.IsKeyTriggered(kVkF1, true)) {
            page = 1;
            if (!Is2DMapEnabled(player)) {
                PlaySe(kSeRefused);
                make = false;
            }
        } else {
            make = false;
        }
        if (make)
            scene->SetPendingRequest(SceneRequestRef(new CPauseMenuRequest(&player, page)));
    }
    // This also covers a request made just above, so the press that paused the game does not reach
    // the gestures as an attack or a jump. A running playback is abandoned and the hero's loadout
    // restored.
    if (scene && scene->HasPendingRequest()) {
        DropPlayback();
        device_.Clear();
    } else if (!menuHidden && !menu->IsHiddenOrHiding()) {
        // The side menu takes the input while it shows.
        device_.Clear();
    } else if (menuHidden) {
        const std::string motion = GetCurrentMotionName();
        // Shortcut keys and the side menu answer only while standing or running, so neither can
        // interrupt an attack or a jump. Holding A, B or C also keeps the side menu shut.
        if (motion == "stand" || motion == "run" || motion == "run2") {
            const std::uint16_t held = device_.GetPadWord(0);
            if (HandleShortcutKeys()) {
                // A shortcut key acts instead of the side menu this frame.
            } else if (!menu.empty() && !(held & (kPadA | kPadB | kPadC)) &&
                       (device_.GetButtonEdges(true) & kPadSideMenu) && menu->Open()) {
                // Reached only when Open succeeded. Clearing the device and resetting the gestures
                // afterwards keeps the opening press from also counting as a command.
                menu->GetList().RaiseEvent(kSideMenuPanel);
                PlaySe(kSeAccept);
                device_.Clear();
                gestures_.Reset();
            }
        }
    }
    if (!menu.empty())
        menu->Update();
    if (IsOnBattleMap()) {
        // The pad word is read only now because the branches above may have cleared the device; an
        // earlier copy would let the gestures see input that a menu already took. The source
        // points at this local, which lives just for the update.
        const std::uint16_t word = device_.GetPadWord(0);
        gestures_.Update(bren::ButtonGestureSource{&word});
    }
}

// A playback that reaches its end is rewound and released, while the loadout stays until its own
// frame count runs out on later calls; then the hero gets his equipment back. Pressing C goes
// through DropPlayback, which restores it at once.
void CPlayerChar::ServePlayback()
{
    if (!playback_.empty()) {
        // Tested before the playback is given the device, so this sees the button the player
        // really pressed in this frame's poll.
        if (device_.GetButtonEdges(true) & kPadC) {
            DropPlayback();
        } else if (!playback_->Step(device_)) {
            playback_->Rewind();
            playback_.release();
        }
    } else if (!loadout_.empty() && loadout_->CountFrame()) {
        loadout_->Restore(*hero_);
        loadout_.release();
    }
}

// Ends a playback early and restores the loadout without waiting for its frame count. With neither
// present it does nothing, so scene changes, pauses and ReleaseHeld can call it freely.
void CPlayerChar::DropPlayback()
{
    if (!playback_.empty()) {
        playback_->Rewind();
        playback_.release();
    }
    if (!loadout_.empty()) {
        loadout_->Restore(*hero_);
        loadout_.release();
    }
}

// Samples the weapon's edge for the trail after the base class has moved the character. Without an
// equipped weapon or an attach node no sample is taken and lastEdge_ keeps its old value.
void CPlayerChar::ApplyMove()
{
    CHumanoid::ApplyMove();
    const ItemRef weapon = hero_->GetEquipped(kWeaponSlot);
    const auto* equipment = weapon.empty() ? nullptr : dynamic_cast<const CEquipmentItem*>(weapon.get());
    if (!equipment || edgeTrail_.empty())
        return;
    const CRegionRecord* region = equipment->GetEquipRecord().region;
    // A weapon without a region record gets 0 for both ends, so both edge points fall on the
    // attach node itself.
    const float start = region ? region->weaponStart : 0.0f;
    const float end = region ? region->weaponEnd : 0.0f;
    const bren::TransformNodeRef node = GetVisual()->GetAttachNode(0);
    if (node.empty())
        return;
    const D3DXMATRIX& m = node->GetWorldMatrix();
    const D3DXVECTOR3 z(m._31, m._32, m._33);
    const D3DXVECTOR3 t(m._41, m._42, m._43);
    // The matrix rows give the node's z axis and position, and the blade runs along negative z.
    // With the node at (0, 1, 0), z as (0, 0, 1), start 0.2 and end 1.0, the points are (0, 1,
    // -0.2) and (0, 1, -1). Samples are passed on even while the trail is disabled, with the flag
    // telling so.
    lastEdge_ = {t - start * z, t - end * z, edgeTrailEnabled_, lastEdge_.count + 1};
    edgeTrail_->Update(lastEdge_.a, lastEdge_.b, lastEdge_.enabled);
}

void CPlayerChar::EnterScene(CScene* scene)
{
    pickup_ = bren::ref_entry<CWorldObject>();
    itemAction_.release();
    // Without a scene the type is 255, which matches neither the type 0 nor the type 1 case below.
    const std::uint8_t mapType = scene ? scene->GetMapType() : 255;
    if (mapType == 0)
        ClearExtraStates(*this);
    CHumanoid::EnterScene(scene);
    SetDeadAction(ActionRef(new CDeadAction(false, false, true)));
    hero_->SetMapType(mapType);
    // The hero's visual, when its record describes one, becomes the character's.
    if (VisualRef visual; !hero_->BuildVisual(visual, VmodRef()).empty())
        SetVisual(visual);
    {
        // The new handler is put in a reference at once so that it is owned, and takes over from
        // the old one before replacing it. Swapping those steps would make it take over from
        // itself.
        auto* handler = new CPlayerDamageHandler(this);
        DamageHandlerRef made(handler);
        handler->TakeOver(GetDamageHandler());
        SetDamageHandler(made);
        SetupPlayerHandlerFlags(*handler);
    }
    SetupStats(hero_->GetEffectiveJobLevel());
    camera_->SetFocusEntity(GetWorldSelf());
    if (scene)
        camera_->Attach(*scene);
    edgeTrailEnabled_ = false;
    edgeTrail_.reset(new CEdgeAfterimage(scene ? scene->GetRoot() : bren::TransformNodeRef()));
    RefreshEdgeTrail();
    DropPlayback();
    CPlayerBase& player = GetPlayer();
    if (scene && scene->GetMap())
        player.EnterMap(*scene->GetMap());
    SetInputEnabled(true);
    ResetHud();
    if (bren::ref_object<CSideMenu> menu = player.GetActiveMenu(); !menu.empty())
        menu->Reset();
    if (scene)
        PlaceGateIfRegistered(*scene);
    inputLock_ = kInputLockFrames;
    if (mapType == 1) {
        // The combo log needs map type 1, practice mode and an integer rgPractice equal to 2. The
        // type is checked before the data is read as an integer.
        if (player.GetGameMode() == kModePractice) {
            const bren::CTypedValue& practice = hero_->GetVariable("rgPractice");
            if (practice.GetType() == bren::TYPE_INT && *static_cast<const std::int32_t*>(practice.GetData()) == 2)
                comboLog_.reset(new CComboLog(this));
        }
    } else {
        // Runs for every map type except 1, and also when there is no scene.
        GetDamageHandler().RecoverAbnormal(-1);
    }
    SetMotion("stand", 0);
}

// Without a HUD this returns at once, so the seat state is left unchanged as well.
void CPlayerChar::ResetHud()
{
    bren::ref_object<CHud> hud = GetPlayer().GetHud();
    if (hud.empty())
        return;
    hud->ShowGauges(true, true);
    // The seat's HUD mode: the character plays.
    GetPlayer().SetSeatState(1);
    hud->GetSpriteMonitor().Clear("");
    hud->ResetNumberPanels();
    hud->ResetTargetPlate();
    hud->ClearDamageNumbers();
    hud->ClearNotices(4);
}

void CPlayerChar::PlaceGateIfRegistered(CScene& scene)
{
    const MapRef& map = scene.GetMap();
    CHero::TeleportPoint point;
    if (map.empty() || !map->IsTeleportUsable() || !hero_->GetTeleportPoint(point))
        return;
    bool here = point.mapName == map->GetName();
    if (!here) {
        const CMapRecord* mine = map->GetRecord();
        const CMapRecord* theirs = LookupMapInfo(point.mapName);
        // A differently named map still counts as the registered place when area, floor and inner
        // all agree, so a gate set in one variant of a place appears in another. Both maps need a
        // record for this.
        here = mine && theirs && mine->area == theirs->area && mine->floor == theirs->floor &&
               mine->inner == theirs->inner;
    }
    // Placing the gate registers the point again, now under the current map's name, even if it
    // matched through the records.
    if (here)
        PlaceTeleportGate(point.position);
}

// The old gate goes first, while the hero still holds its id; SetTeleportPoint then supplies the
// id for the new entity. Without a scene the point is registered but nothing is spawned.
void CPlayerChar::PlaceTeleportGate(const D3DXVECTOR3& position)
{
    RemoveTeleportGate();
    CScene* scene = GetScene();
    const std::string name = scene && scene->GetMap() ? scene->GetMap()->GetName() : std::string();
    const std::int32_t id = hero_->SetTeleportPoint(name, position);
    if (scene)
        scene->SpawnTeleportEntity(id, position);
}

// Removes only the entity from the scene. The hero keeps the registered point, which is how
// PlaceGateIfRegistered can put the gate back on a later entry.
void CPlayerChar::RemoveTeleportGate()
{
    CHero::TeleportPoint point;
    if (CScene* scene = GetScene(); scene && hero_->GetTeleportPoint(point))
        scene->RemoveMapEntity(point.id);
}

void CPlayerChar::LeaveScene(CScene* scene)
{
    if (!edgeTrail_.empty())
        edgeTrail_->Detach();
    // A fresh trail without a node replaces the detached one, so nothing here keeps hold of the
    // old scene's root.
    edgeTrail_.reset(new CEdgeAfterimage(bren::TransformNodeRef()));
    DropPlayback();
    comboLog_.release();
    if (scene)
        camera_->Detach(*scene);
    for (EffectRef& effect : chargeEffects_) {
        if (!effect.empty())
            effect->Finish();
        effect.release();
    }
    // Needs GetScene, so it comes before the base class leaves the scene.
    RemoveTeleportGate();
    CHumanoid::LeaveScene(scene);
    // A blank visual stands in for the hero's until EnterScene builds it again, so callers of
    // GetVisual still get an object.
    SetVisual(VisualRef(new CModelVisual()));
}

// Switching in either direction throws away unfinished gestures and all waiting commands, so input
// from before the switch cannot act after it.
void CPlayerChar::SetInputEnabled(bool on)
{
    inputEnabled_ = on;
    device_.Clear();
    // Everything counts as held, so nothing is newly pressed until released.
    device_.Fill(128, 128, 0x00F0);
    gestures_.Reset();
    ClearCommands(2);
}

// The low byte holds kind bits and a non-zero high byte marks a priority command: 0x0101 goes to
// the priority slot, 0x0001 to the queue. Extra state 301 blocks kinds with bit 1 and state 300
// those with bit 2, so kind 3 is blocked by either. When the queue is full, new commands are
// dropped.
void CPlayerChar::PushCommand(std::uint16_t command)
{
    const std::uint8_t kind = command & 0xFF;
    if (((kind & 1) && HasExtraState(301)) || ((kind & 2) && HasExtraState(300)))
        return;
    if ((command >> 8) != 0) {
        // The first priority command holds the slot until it is popped; later ones are dropped
        // meanwhile.
        if ((priority_ & 0xFF) == 0)
            priority_ = command;
        return;
    }
    if (queue_.size() < kQueuedCommands)
        queue_.push_back(command);
}

// A pattern with a non-zero high byte takes whatever waits in the priority slot, without comparing
// kinds. Other patterns look at the queue. Zero means that nothing matched.
std::uint16_t CPlayerChar::PopCommand(std::uint16_t pattern)
{
    if ((pattern >> 8) != 0) {
        if ((priority_ & 0xFF) == 0)
            return 0;
        const std::uint16_t command = priority_;
        // Clearing the low byte marks the slot free for PushCommand while the high byte stays:
        // 0x0201 is returned and 0x0200 remains.
        priority_ &= 0xFF00;
        return command;
    }
    const std::uint8_t bits = pattern & 0xFF;
    // Only the front is tested, and it must have all the requested bits: pattern 1 takes a front
    // of 3, but pattern 3 does not take a front of 1. A front that does not match holds back those
    // behind it.
    if (queue_.empty() || (queue_.front() & bits) != bits)
        return 0;
    const std::uint16_t command = queue_.front();
    queue_.pop_front();
    return command;
}

// Mode 0 empties the queue, 1 the priority slot, 2 both. The action definition state is reset
// whatever the mode.
void CPlayerChar::ClearCommands(std::int32_t mode)
{
    if (mode == 0 || mode == 2)
        queue_.clear();
    if (mode == 1 || mode == 2)
        priority_ = 0;
    GetActionDefinitionState().Reset();
}

void CPlayerChar::UpdatePickup()
{
    // The item's use has ended once the hero is back on his feet with nothing held: until then
    // it keeps his hands from map items and triggers.
    if (!itemAction_.empty() && GetHeldObject()->empty()) {
        const std::string& motion = GetCurrentMotionName();
        if (motion == "stand" || motion == "run")
            OnHeldReleased();
    }
    // Picking up takes two frames: a press selects the treasure at the end of this method, and the
    // next call takes its item. In between, TestOffer and Visit can give the press to something
    // nearer. If the hero cannot take the item, the treasure stays closed and a new press is
    // needed.
    if (CTreasure* target = GetPickupTarget()) {
        const ItemRef item = target->GetItem();
        if (!item.empty() && TakeItem(item, 1, true))
            target->Open(GetSelfReference());
        pickup_ = bren::ref_entry<CWorldObject>();
        return;
    }
    pickup_ = bren::ref_entry<CWorldObject>();
    CScene* scene = GetScene();
    if (!scene || !inputEnabled_ || !(device_.GetButtonEdges(true) & kPadC) || GetCurrentMotionName() != "stand")
        return;
    // Takes the first openable treasure in range in the container's order, which need not be the
    // nearest.
    for (const auto& [id, actor] : scene->GetTreasures()) {
        auto* treasure = dynamic_cast<CTreasure*>(actor.get());
        if (!treasure || !treasure->CanOpen())
            continue;
        const D3DXVECTOR3 d = GetBasePosition(*treasure) - GetBasePosition(*this);
        if (D3DXVec3LengthSq(&d) < kPickupRangeSq) {
            pickup_ = treasure->GetWorldSelf();
            break;
        }
    }
}

// An offer nearer than the selected treasure cancels that pickup, even if the offer is then turned
// down because an item is in use or it cannot be opened.
bool CPlayerChar::TestOffer(const D3DXVECTOR3& point, CTreasure* offer)
{
    if (PickupIsNoFarther(*this, point))
        return false;
    pickup_ = bren::ref_entry<CWorldObject>();
    if (!itemAction_.empty() || !offer)
        return false;
    return offer->CanOpen();
}

// A negative result from GainItem means that the hero did not take the item, and then nothing is
// announced. The flag selects 0x80 or 0x40 for GainItem.
bool CPlayerChar::TakeItem(const ItemRef& item, std::int32_t source, bool flag)
{
    (void)source;
    if (hero_->GainItem(item, true, flag ? 0x80 : 0x40) < 0)
        return false;
    // The player hears of what its hero took in: complete equipment goes to the board.
    AnnounceEquipment(GetPlayer(), item, false);
    return true;
}

// Normal items, important items and mob cores can supply an action definition. Any other item, or
// one whose definition is empty, returns false before anything has changed.
bool CPlayerChar::StartItemAction(const ItemRef& item)
{
    if (GetCurrentMotionName() != "stand" || item.empty())
        return false;
    const CAcml* definition = nullptr;
    if (const CNormalItemRecord* normal = item->AsNormalItem())
        definition = normal->GetActionDefinition().empty() ? nullptr : normal->GetActionDefinition().get();
    else if (const CImportantItemRecord* important = item->AsImportantItem())
        definition = important->GetActionDefinition().empty() ? nullptr : important->GetActionDefinition().get();
    else if (item->AsMobCore()) {
        // Every mob core is used through one definition, loaded once and kept until exit (never
        // destroyed: empty when it does not load, and cores are then not used).
        static const auto* const shared = new bren::ref_object<CAcml>(LoadActionFile("mc00.acml", "mob core"));
        definition = shared->empty() ? nullptr : shared->get();
    }
    if (!definition)
        return false;
    // From here until OnHeldReleased the item counts as in use, which makes Visit and TestOffer
    // refuse.
    itemAction_ = item;
    BeginActionDefinition(definition, 0);
    GetVisual()->SetAnimationByName(definition->GetAnimationName(), 0);
    return true;
}

void CPlayerChar::ReleaseHeld()
{
    CHumanoid::ReleaseHeld();
    DropPlayback();
}

// Turns only towards points roughly ahead. Height counts in this test although TurnTo ignores it:
// for a level facing, a point 3 ahead and 4 up gives 3/5 = 0.6 and is refused at a limit of 0.7.
void CPlayerChar::TurnToTarget(const D3DXVECTOR3& point)
{
    D3DXVECTOR3 facing;
    GetDirection(facing);
    D3DXVECTOR3 to = point - GetBasePosition(*this);
    D3DXVec3Normalize(&to, &to);
    if (D3DXVec3Dot(&facing, &to) > GetPlayer().GetOptionSettings(0).lookAtLimit)
        TurnTo(*this, point);
}

void CPlayerChar::ReactToLevelUp()
{
    hero_->OnLevelUp(*this);
}

// Puts the item in use back into the container for its kind, while itemAction_ still names it, and
// then ends the use.
void CPlayerChar::ApplyEquipSet()
{
    if (itemAction_.empty())
        return;
    hero_->GetContainer(GetItemContainerFlag(itemAction_.get())).Add(itemAction_);
    OnHeldReleased();
}

void CPlayerChar::SetScriptGlobals(bren::CScriptState& state)
{
    CCharacter::SetScriptGlobals(state);
    if (LibraryRegistrar open = FindLibraryRegistrar("player")) {
        // Opening leaves the library's tables on the stack: every visit would pile them up.
        const int top = state.GetTop();
        open(state);
        state.SetTop(top);
    }
    CPlayerBase& player = GetPlayer();
    player.SetScriptGlobals(state);
    lua_State* L = state.GetState();
    bren::SetContextGlobal(L, "g_camera", camera_.get());
    const std::uint16_t pressed = device_.GetButtonEdges(true);
    // A wins when both buttons were pressed in the same frame; "x" means neither was.
    lua_pushstring(L, (pressed & kPadA) ? "A" : (pressed & kPadC) ? "C" : "x");
    lua_setglobal(L, "g_key");
}

// Writes the variable scoped to the current game mode. GetDeathScript asks rgDeadScript first, so
// this text counts only while that one holds no string.
void CPlayerChar::SetDeathScript(const std::string& text)
{
    hero_->GetVariable(MakeScopedVariableName(GetPlayer().GetGameMode(), "DeadScript")).SetString(text);
}

std::string CPlayerChar::GetDeathScript()
{
    std::string first = kDefaultDeathScript;
    const std::string registerName = "rgDeadScript";
    const std::string scopedName = MakeScopedVariableName(GetPlayer().GetGameMode(), "DeadScript");
    // A string in the register variable ends the search even when it is empty.
    const std::string* text = FindString(hero_->GetVariableStore(registerName), registerName);
    if (!text)
        text = FindString(hero_->GetVariableStore(scopedName), scopedName);
    if (text && !text->empty())
        first = *text;
    // The chosen script is tried first and the default second, so a name that cannot be opened
    // still ends in pcdead.lua. The exception is left for when the default cannot be opened
    // either.
    for (const std::string& candidate : {first, std::string(kDefaultDeathScript)})
        if (CanOpen(candidate))
            return candidate;
    throw bren::Common::CException("NotFound Script");
}

void CPlayerChar::Shake(std::uint8_t level) { camera_->SetShake(CameraShakeRef(new CCameraShake(level, 2)), true); }

void CPlayerChar::ShakeEx(std::uint8_t level, std::uint8_t duration, float radius,
                          bren::ref_object<CShakeRequest>& request)
{
    // From a key the player quakes like any humanoid (and is shaken by its own quake); a quake
    // that reached it hands its shake over, and the quake counts it down.
    CHumanoid::ShakeEx(level, duration, radius, request);
    if (!request.empty())
        camera_->SetShake(request, false);
}

void CPlayerChar::Blur(std::uint8_t delay, float scale, std::int32_t colour, float x, float y)
{
    const float centre[2] = {x, y};
    // The qualifier is needed because the member function of the same name hides the free one. The
    // cast keeps the colour's bits, so a value with the top bit set survives being passed as a
    // signed number.
    thv::Blur(*camera_, delay, scale, static_cast<std::uint32_t>(colour), centre);
}

// A nearer entity cancels the selected pickup before the later checks, so the pickup is lost even
// when an item in use or an open window then refuses the visit.
bool CPlayerChar::Visit(const D3DXVECTOR3& entityFoot, CVisitTarget& target)
{
    // One press, one interaction: a map item no farther, or a running item action, has it.
    if (PickupIsNoFarther(*this, entityFoot))
        return false;
    pickup_ = bren::ref_entry<CWorldObject>();
    if (!itemAction_.empty())
        return false;
    // Nor while a window is open on the player's display: a trigger that fires on every check
    // would open its window again each frame, and two such would replace each other's.
    if (hero_) {
        const bren::ref_object<CHud> hud = GetPlayer().GetHud();
        if (!hud.empty() && !hud->GetCurrentWindow().empty() && !hud->GetCurrentWindow()->IsFinished())
            return false;
    }
    return target.Check(*this);
}

} // namespace thv
