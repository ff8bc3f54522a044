/*
 * Drives a figure on the map by tying its visual, motion tracks, action list, brain and damage
 * handler together. A new visual selects the tracks and attack tables; a motion change may first
 * end a reaction, then reaches the visual and the action list; the running tracks act back through
 * the command functions. Steps are checked against the ground of the scene, so the scene link is
 * set first on entering and cleared late on leaving. Many functions are bare defaults for derived
 * kinds to override.
 */
#include "game/world/characters/character.h"

#include "game/data/enemy_tables.h"
#include "game/online/countdown.h"
#include "game/world/ai/aiml_brain.h"

#include "game/world/motion/behavior_key.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string_view>

#include <lua.hpp>

#include "framework/app/input_device.h"
#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/effect/effect.h"
#include "framework/scene/animation_list.h"
#include "framework/script/script_chunk.h"
#include "framework/script/script_state.h"
#include "framework/sound/sound_manager.h"
#include "game/app/game_data.h"
#include "game/app/game_state.h"
#include "game/data/enumerations.h"
#include "game/player/player_list.h"
#include "game/script/script_hosts.h"
#include "game/world/combat/hit.h"
#include "game/world/map/scene.h"
#include "game/world/visual/shadow.h"
#include "game/world/motion/behavior_file.h"
#include "game/world/motion/behavior_track.h"

namespace thv {

namespace {

constexpr float kDegrees = 0.017453292f;

// Called from the initialiser of the actor base, so a refused kind throws before any member of the
// character has been built.
bren::ref_object<uniqueid> MakeCharacterId(std::uint8_t kind, std::uint32_t id)
{
    // The character's own check, spelt as the character code spells it.
    if (kind > 2)
        throw bren::Common::CException("InvalidType");
    return CreateUniqueId(kind, id);
}

EffectRef StartEffectAtAnchor(CCharacter& character, const SphereRef& anchor, std::uint32_t number, float s,
                              bool attached, const D3DXVECTOR3& offset)
{
    // Mended: outside a scene, or without an anchor, nothing is started.
    CScene* scene = character.GetScene();
    if (!scene || anchor.empty())
        return {};
    bren::TransformNodeRef node;
    CWorldObject* owner = nullptr;
    D3DXVECTOR3 base(0, 0, 0);
    // An attached effect gets the anchor's node and only the offset as its position, so base stays
    // zero; a free one gets no node and the anchor's world position plus the offset.
    if (attached) {
        node = character.GetAttachNode(anchor->GetParent());
        owner = &character;
    } else {
        base = anchor->GetWorldPosition(character);
    }
    // The radius is doubled into a diameter: radius 0.8 with s 1.5 gives 0.8 x 1.5 x 2 = 2.4.
    const float scale = anchor->radius * s * 2.0f;
    return scene->AddEffect(number, node, base + offset, D3DXVECTOR3(0, 0, 1), scale, owner);
}

} // namespace

void SetLightGlobal(bren::CLuaState& state, const char* name, void* pointer)
{
    if (pointer)
        bren::SetContextGlobal(state.GetState(), name, pointer);
    else
        bren::ClearContextGlobal(state.GetState(), name);
}

CPlayer* FindActivePlayer()
{
    // No game state (a tool or test without the settings): no player.
    const CGameState* state = CGameState::Find();
    if (!state)
        return nullptr;
    const auto& players = state->currentPlayers;
    if (players.empty() || players->Count() == 0)
        return nullptr;
    return players->GetAt(0).get();
}

bool IsBasicMotion(const std::string& name)
{
    // Constant data with nothing to destroy: characters still leave their scenes during exit.
    static constexpr std::string_view basic[] = {"stand", "dodge2", "jump0", "jump1", "jump2",
                                                 "land",  "land_run", "run",   "run2"};
    return std::find(std::begin(basic), std::end(basic), name) != std::end(basic);
}

// The group takes the starting side and SetSide leaves it alone, so it still tells the first side
// after a change. The action list and the brain receive the character while its damage handler is
// still empty, so their constructors must not use the handler.
CCharacter::CCharacter(std::uint8_t idKind, std::uint32_t explicitId, std::int32_t side)
    : CActor(MakeCharacterId(idKind, explicitId)),
      side_(side),
      group_(side),
      ground_(new CMotionState()),
      params_(new CParamBlock()),
      actionList_(new CActionList(this)),
      brain_(new CPassiveBrain(this))
{
    // Last: the handler copies what the character set up (its push weight).
    damageHandler_ = DamageHandlerRef(new CDamageHandler(this));
}

// The brain and the action list, which were both given a pointer to this character, are let go
// before the damage handler and the parameter block they can reach through it.
CCharacter::~CCharacter()
{
    brain_.release();
    actionList_.release();
    voiceBank_.release();
    damageHandler_.release();
    params_.release();
    tracks_.release();
    ground_.release();
    self_ = ActorEntry();
}

// ---- world object

void CCharacter::Deactivate()
{
    // Guards against a second death: once the character is inactive, neither the script nor the
    // voice runs again.
    if (!IsActive())
        return;
    bren::CScriptChunk chunk(GetDeathScript());
    if (chunk.IsEmpty()) {
        CWorldObject::Deactivate();
        return;
    }
    // Stays true when the script throws before its answer is read, so a failed script lets the
    // character go.
    bool result = true;
    {
        // The state lives only in this block, so it is closed, with its raw pointers to the scene,
        // player and character, before the base deactivates the character.
        bren::CScriptState state;
        for (const char* name : {"sys", "char", "player", "var", "entity", "sprite"})
            if (LibraryRegistrar open = FindLibraryRegistrar(name))
                open(state);
        // Without a scene the map library is not opened and g_map is not set; the other libraries
        // and globals are there either way.
        if (CScene* scene = GetScene()) {
            if (LibraryRegistrar open = FindLibraryRegistrar("map"))
                open(state);
            SetLightGlobal(state, "g_map", scene);
        }
        SetLightGlobal(state, "g_player", FindActivePlayer());
        SetLightGlobal(state, "g_char", this);
        SetScriptGlobals(state);
        // A script whose library call fails ends there, logged, and counts as one that answered
        // nothing: left active, the character would die again, bounty and all, every frame.
        try {
            state.Run(chunk);
            result = state.GetResult();
        } catch (const bren::Common::CException& e) {
            bren::WriteLog(e.Text(), "exception CatchHandler");
        }
        PlayVoice(kDeathVoice);
    }
    // A script answering false keeps the character (it may have revived it).
    if (result)
        CWorldObject::Deactivate();
}

bren::TransformNodeRef CCharacter::GetAttachNode(std::int32_t index)
{
    if (index == -5)
        index = GetVisual()->GetHeadSphere()->GetParent();
    return CWorldObject::GetAttachNode(index);
}

CEffectManager* CCharacter::GetEffectManager()
{
    // The scene's own manager; outside a scene, or a scene with none, the game's.
    if (CScene* scene = GetScene())
        if (CEffectManager* manager = scene->GetEffectManager())
            return manager;
    return CWorldObject::GetEffectManager();
}

bool CCharacter::ProbeGround(CMotionState& probe)
{
    CScene* scene = GetScene();
    return scene ? scene->QueryGround(probe) : false;
}

void CCharacter::SetVisual(const VisualRef& visual)
{
    // The old visual's shadow leaves the pass with it: the pass would keep it (and its pointer
    // to the visual) for as long as the scene lasts.
    if (CScene* scene = GetScene(); scene && !GetVisual().empty() && visual.get() != GetVisual().get())
        scene->GetShadowPass().Release(GetVisual()->GetShadowNode().get());
    // Must follow the shadow's release, since GetVisual answers the new visual from here on. The
    // refresh and the ground query below both read that new visual.
    CWorldObject::SetVisual(visual);
    RefreshVisualState();
    UpdateGround();
    // The down timelines follow the visual's motions.
    if (!damageHandler_.empty())
        damageHandler_->BuildDownTimelines();
}

void CCharacter::ApplyMove()
{
    const CMotionState& state = GetMotionState(true);
    // Copied before the base call, because the state is held by reference and the step may change
    // it; the undo needs the values from before.
    const D3DXVECTOR3 move = state.movement;
    // The state's position is the centre of a sphere while Place expects the feet, so the radius
    // comes off the height: centre y 1.5 with radius 0.5 gives feet at 1.0.
    const D3DXVECTOR3 back(state.position.x, state.position.y - state.radius, state.position.z);
    // Only a real movement can be undone. A character at rest over a spot without ground stays
    // put, and outside a scene, where UpdateGround answers false, a movement is taken back.
    const bool moving = std::fabs(move.x) > kStillVelocity || std::fabs(move.y) > kStillVelocity ||
                        std::fabs(move.z) > kStillVelocity;
    CWorldObject::ApplyMove();
    // Never step off the ground: the move is undone and the fall cleared.
    if (moving && !UpdateGround()) {
        // Place looks for the ground again, so the ground record and the shadow return to the old
        // spot too. Resetting the physics afterwards keeps the same movement from being tried
        // again on the next step.
        Place(back, GetDirection());
        GetPhysics()->Reset();
    }
}

void CCharacter::Place(const D3DXVECTOR3& feet, const D3DXVECTOR3& direction)
{
    CWorldObject::Place(feet, direction);
    UpdateGround();
}

// The negation here and the one in SetDirection cancel out, so a direction set through this class
// reads back unchanged while the world object stores its opposite. An override must keep both or
// neither.
D3DXVECTOR3& CCharacter::GetDirection(D3DXVECTOR3& out)
{
    CWorldObject::GetDirection(out);
    out = -out;
    return out;
}

void CCharacter::SetDirection(const D3DXVECTOR3& dir) { CWorldObject::SetDirection(-dir); }

void CCharacter::SetSide(std::int32_t side)
{
    // An unchanged side leaves the scene's side data valid, so it is not marked stale for nothing.
    if (side == side_)
        return;
    side_ = side;
    if (CScene* scene = GetScene())
        scene->MarkSidesStale();
}

// ---- actor

void CCharacter::EnterScene(CScene* scene)
{
    // The link comes first because the ground query, the shadow and the entity lookup below all
    // need the scene. The physics is then reset before ApplyMove, so no movement from an earlier
    // place is carried into this one.
    SetScene(scene);
    ResetBoneSpheres();
    GetPhysics()->Reset();
    ApplyMove();
    // The old copy unregisters itself; an id the scene does not hold gives an empty reference.
    self_ = scene ? scene->FindEntityEntry(GetId()) : ActorEntry();
    RestartMotionTracks();
    SetMotion("stand", 0);
    actionList_->OnEnterScene();
    // SetMotion ends a reaction only when it leaves a motion outside the basic set; this call
    // covers a character that arrives already in a basic motion.
    damageHandler_->EndReaction();
    *ground_ = CMotionState();
    ResetBoneSpheres();
    // Comes after the record was blanked, so the record describes ground of this scene, or stays
    // blank where the query finds none.
    UpdateGround();
}

void CCharacter::LeaveScene(CScene* scene)
{
    // The shadow goes with the character rather than staying on the ground behind it.
    if (scene && !GetVisual().empty())
        scene->GetShadowPass().Release(GetVisual()->GetShadowNode().get());
    // The action list and the damage handler are told while GetScene still answers the scene;
    // after ClearScene they could no longer reach it through the character.
    actionList_->OnLeaveScene();
    damageHandler_->EndReaction();
    damageHandler_->SetSequenceEnded(1);
    // A held character keeps its present motion and track state; the others go back to standing,
    // so they enter the next scene without a half-played motion.
    if (!IsHold()) {
        RestartMotionTracks();
        SetMotion("stand", 0);
    }
    ClearScene();
    // The reset must come before ApplyMove: with the link gone there is no ground to find, and a
    // movement still pending would be made and then undone.
    GetPhysics()->Reset();
    ApplyMove();
    // Nobody keeps the character through its scene entry once it left: every copy is emptied.
    if (bren::ref_registry* registry = self_.registry())
        registry->Destroy();
    self_ = ActorEntry();
}

void CCharacter::LateStep(CScene&) { UpdateFall(); }

// ---- character

void CCharacter::SaveMapState(CMapState&) {}
void CCharacter::OnDefeated()
{
    // The dying step of a map left with the character down: its death ends at once, as the
    // dead action's end would end it (death script, an enemy's drop), so the map does not keep it.
    Deactivate();
}
void CCharacter::ReleaseMusic(CScene*) {}
bool CCharacter::IsAlive() { return params_->GetSlot(kStatHp).current > 0; }
bren::CInputDevice& CCharacter::GetSteeringDevice() { return GetInputDevice(); }

bren::CInputDevice& CCharacter::GetInputDevice()
{
    // One device serves every character that does not override this, so nothing specific to one
    // character may be stored in it.
    static bren::CInputDevice empty(2);
    return empty;
}

void CCharacter::AdvanceAlongRoute(std::int32_t) {}
void CCharacter::RequestMusic(std::int32_t) {}

const std::string& CCharacter::GetName()
{
    static const std::string empty;
    return empty;
}

const CEnemyRecord* CCharacter::GetKindRecord() { return nullptr; }

CCountdown& CCharacter::GetCountdown()
{
    static CCountdown idle;
    return idle;
}

std::uint32_t CCharacter::GetKindFlags()
{
    const CEnemyRecord* record = GetKindRecord();
    return record ? record->flags : 0;
}

std::int32_t CCharacter::GetRouteLevel() { return 0; }

bool CCharacter::HasExtraState(std::int32_t id) { return GetActionList().FindById(id) != nullptr; }

std::int32_t CCharacter::GetStatRank(std::uint32_t) { return 0; }

std::uint32_t CCharacter::GetAttributeKey() { return 0; }

std::int32_t CCharacter::GetRegenerationCount() { return 0; }

// The blows the character has in flight are the hits tied to it, oldest first; the first one
// still running makes the attack active.
bool CCharacter::HasActiveAttack()
{
    const std::list<HitRef>& hits = GetDamageHandler().GetAttachedHits();
    return !hits.empty() && !hits.front().empty() && !hits.front()->IsFinished();
}

std::string CCharacter::GetFirstComboMotion(const std::string&, bool) { return std::string(); }

bool CCharacter::UpdateGround()
{
    if (!GetScene())
        return false;
    CMotionState record;
    // The position asked about is the next one, not the present one, so the answer already covers
    // the pending move. The old record is replaced only once the query has succeeded.
    record.position = GetNextPosition();
    record.radius = GetRadius();
    if (!ProbeGround(record))
        return false;
    *ground_ = record;
    const DWORD* material = record.ground.GetAttribute();
    // The kind is the second lowest byte of the attribute: 0x00000312 shifted right by 8 and
    // masked gives 3. Ground without an attribute counts as kind 0.
    groundKind_ = material ? (*material >> 8) & 0xFF : 0;
    // The shadow marks the ground point below the character (the airborne tests read it there).
    if (const VisualRef& visual = GetVisual(); !visual.empty())
        if (ShadowNodeRef& shadow = visual->GetShadowNode(); !shadow.empty()) {
            D3DXVECTOR3 normal(record.groundPlane.a, record.groundPlane.b, record.groundPlane.c);
            // A plane without a normal would give the shadow no orientation, so straight up stands
            // in for it.
            if (D3DXVec3LengthSq(&normal) <= 0.0f)
                normal = D3DXVECTOR3(0, 1, 0);
            shadow->SetPlacement(record.groundPoint, normal, GetDirection());
            GetScene()->GetShadowPass().Hold(shadow);
        }
    return true;
}

bren::ref_object<CCursorActor>* CCharacter::GetHeldObject() { return nullptr; }

EffectRef CCharacter::AddScaledEffect(std::uint32_t number, const bren::TransformNodeRef& node, std::int32_t,
                                      const D3DXVECTOR3& position, const D3DXVECTOR3& direction, float scale,
                                      CWorldObject* owner)
{
    CScene* scene = GetScene();
    if (!scene)
        return {};
    return scene->AddEffect(number, node, position, direction, scale * GetVisual()->GetScale().x, owner);
}

bool CCharacter::ApplyVisualToggle() { return GetVisual()->TakeAnimationToggle(); }
bool CCharacter::GetVisualToggle() { return GetVisual()->GetAnimationToggle(); }
void CCharacter::PlaySound(std::uint32_t) {}
void CCharacter::PlayVoice(std::uint32_t) {}
bool CCharacter::TestAction(std::int32_t, std::int32_t) { return false; }
void CCharacter::SetDeathScript(const std::string&) {}
std::string CCharacter::GetDeathScript() { return {}; }
void CCharacter::SetDeadAction(const ActionRef&) {}
std::string CCharacter::GetWeaponMotionName(std::int32_t) { return {}; }
void CCharacter::SetLeader(const WorldObjectEntry&) {}
WorldObjectEntry CCharacter::GetLeader() { return {}; }

void CCharacter::RefreshVisualState()
{
    const VisualRef& visual = GetVisual();
    const std::string& list = visual->GetMainAnimationName();
    // With no animation list named, everything taken from the previous visual stays as it was:
    // tracks, attack tables and voice bank.
    if (list.empty())
        return;
    try {
        tracks_ = GetBehaviorSet(list);
    } catch (const bren::Common::CException&) {
        // Logged by the loader; the character runs without tracks.
        tracks_.release();
    }
    // The tracks above are found by the main animation name, the attack tables by the resolved
    // one, and the two may differ. Only the addresses of the tables are kept, so those tables must
    // outlive the character's use of them.
    const std::string owner = visual->GetResolvedAnimationName();
    if (HasAttackEffects())
        attackEffects_ = &CAttackData::EffectsOf(owner);
    if (HasAttackHits())
        attackHits_ = &CAttackData::HitsOf(owner);
    if (HasAttackSounds())
        attackSounds_ = &CAttackData::SoundsOf(owner);
    if (HasAttackVoices()) {
        attackVoices_ = &CAttackData::VoicesOf(owner);
        if (!visual->GetVoiceboxName().empty())
            if (bren::CSoundManager* sound = GetSoundManagerIfAny())
                voiceBank_ = sound->CreateVoiceBank(visual->GetVoiceboxName(), visual->GetVoiceName());
    }
}

void CCharacter::SetMotion(const std::string& name, std::int32_t flags)
{
    // Read before the visual changes, since the test compares old with new. Going from an attack
    // motion to "stand" calls OnReturnToBasicMotion; "run" to "stand" does not, nor does any
    // change to a motion outside the basic set. A visual with no current motion gives an empty
    // name, which is not basic, so its first basic motion makes the call too.
    const std::string current = GetCurrentMotionName();
    if (current != name && !IsBasicMotion(current) && IsBasicMotion(name))
        OnReturnToBasicMotion(name);
    GetVisual()->SetAnimationByName(name, flags);
    // The action list hears of the motion last, when the visual has already been switched to it.
    GetActionList().NotifyMotion(name);
}

void CCharacter::UpdateFall() {}
void CCharacter::ReleaseHeld() {}
void CCharacter::BeginActionDefinition(const CAcml*, std::int32_t) {}
void CCharacter::TurnToTarget(const D3DXVECTOR3& point)
{
    D3DXVECTOR3 to = point - GetPosition();
    // Dropping the height keeps the figure upright: from the origin, the point (3, 5, 4) gives (3,
    // 0, 4) and, normalised, (0.6, 0, 0.8). A zero vector cannot be normalised, hence the return
    // below.
    to.y = 0.0f;
    if (D3DXVec3LengthSq(&to) <= 0.0f)
        return;
    D3DXVec3Normalize(&to, &to);
    SetDirection(to);
}
void CCharacter::SetupStats(std::int32_t) {}
void CCharacter::ShareExperience(std::int32_t, std::int32_t, std::int32_t) {}
void CCharacter::ReactToLevelUp() {}
void CCharacter::ExtendActionWait(std::int32_t) {}
void CCharacter::ApplyEquipSet() {}
void CCharacter::AdjustPartyHit(CHit&) {}
void CCharacter::UseItem(std::uint8_t, std::int32_t) {}
void CCharacter::SetScriptGlobals(bren::CScriptState& state) { SetLightGlobal(state, "g_visitor", this); }

std::int32_t CCharacter::InvokeMotionCallback(std::uint8_t, const NameListEntry& entry, CMotionCondition* condition)
{
    // A missing condition counts as met. An event name handled by neither test below answers 0,
    // just like a failed condition.
    if (condition && !condition->Test(this))
        return 0;
    if (entry.name == "SlamLand")
        return damageHandler_->OnSlamLand();
    if (entry.name == "VictimLand")
        return damageHandler_->OnVictimLand();
    return 0;
}

void CCharacter::OnReturnToBasicMotion(const std::string&)
{
    // Ends the reaction that the left motion may have belonged to, then puts the brain in state 0.
    // SetMotion calls this before the visual changes, so the old motion can still be read here.
    damageHandler_->EndReaction();
    brain_->SetState(0);
}

CHero* CCharacter::GetHero() { return nullptr; }
bren::CTransformNode* CCharacter::GetCameraNode() { return nullptr; }

std::string CCharacter::GetCurrentMotionName()
{
    const bren::CAnimationEntry* entry = GetMotionName();
    return entry ? entry->name : std::string();
}

// ---- command interface

std::int32_t CCharacter::GetMotionIndex() { return GetVisual()->GetAnimationIndex(); }
std::uint16_t CCharacter::GetMotionFrame() { return static_cast<std::uint16_t>(GetVisual()->GetFrame()); }

const bren::CAnimationEntry* CCharacter::GetMotionName()
{
    try {
        return &GetVisual()->GetCurrentAnimation();
    } catch (const bren::Common::CException&) {
        // A visual without an animation list has no current motion.
        return nullptr;
    }
}

std::int32_t CCharacter::ApplyRethink()
{
    if (!rethink_)
        return 0;
    // Cleared before the brain runs, so a RequestRethink made during the update survives for the
    // next call. The flag starts at 1, which lets the first call through.
    rethink_ = 0;
    return brain_->Update();
}

std::int32_t CCharacter::AcceptFirst(std::uint8_t flags, CBehaviorAction& key) { return key.Execute(flags, *this); }
std::int32_t CCharacter::AcceptSecond(std::uint8_t flags, CBehaviorAction& key) { return key.Idle(flags, *this); }

void CCharacter::RestartMotionTracks()
{
    // The tracks are reset for the motion the visual is playing now; a caller about to change the
    // motion therefore resets the old one.
    if (!tracks_.empty())
        tracks_->ResetMotion(GetMotionIndex(), *this);
}

void CCharacter::AddRotation(float degrees) { Rotate(degrees * kDegrees, D3DXVECTOR3(0, 1, 0)); }

void CCharacter::SetOrientation(float degrees)
{
    const float r = degrees * kDegrees;
    // Sets an absolute heading, where AddRotation turns by an amount: 0 degrees gives the vector
    // (0, 0, 1) and 90 degrees gives (1, 0, 0).
    GetVisual()->GetNode()->SetOrientation(GetBaseNode(), D3DXVECTOR3(std::sin(r), 0, std::cos(r)),
                                           D3DXVECTOR3(0, 1, 0));
}

// The mode picks the operation: 100 sets an absolute heading, 200 adds a turn about the vertical,
// 255 only puts the model back unturned, and any other value is the index of the part to turn
// about. The angle goes to the sine and cosine unconverted, so it is in radians, unlike the
// degrees of SetOrientation.
void CCharacter::SetOrientationEx(std::int32_t axis, std::uint8_t mode, float angle)
{
    if (mode == 100) {
        GetVisual()->GetNode()->SetOrientation(GetBaseNode(), D3DXVECTOR3(std::sin(angle), 0, std::cos(angle)),
                                               D3DXVECTOR3(0, 1, 0));
        return;
    }
    if (mode == 200) {
        Rotate(angle, D3DXVECTOR3(0, 1, 0));
        return;
    }
    bren::CTransformNode& root = *GetVisual()->GetNode();
    // The model sits unturned on the character, at its own scale.
    const float* scale = root.GetScale();
    // Copied into locals because SetMatrix rewrites the node that the scale pointer was obtained
    // from.
    const float sx = scale[0], sy = scale[1], sz = scale[2];
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    root.SetMatrix(identity);
    root.SetScale(sx, sy, sz);
    if (mode == 255)
        return;
    // A part the visual lacks is the root itself: the model turns about its own origin.
    bren::TransformNodeRef pivot = GetAttachNode(mode);
    bren::CTransformNode& part = pivot.empty() ? root : *pivot;
    D3DXVECTOR3 before;
    part.GetWorldPosition(&before);
    D3DXVECTOR3 worldAxis;
    // An axis outside 0 to 2 falls back to 1. The axis is read in world space from the part, then
    // brought into the root's space below, because the whole model is turned and not the part
    // alone.
    part.GetWorldAxis(&worldAxis, axis >= 0 && axis < 3 ? axis : 1);
    D3DXVECTOR3 localAxis = worldAxis;
    root.InverseTransformVector(&localAxis, worldAxis, false);
    // The change of space can alter the length when the model is scaled, so the axis is made a
    // unit vector again.
    D3DXVec3Normalize(&localAxis, &localAxis);
    root.Rotate(localAxis, angle, true);
    D3DXVECTOR3 after;
    part.GetWorldPosition(&after);
    // Shift the model so the part stays where it was.
    D3DXVECTOR3 shift = before - after;
    // The position of a node is relative to its parent, so the world shift is converted first; a
    // root without a parent uses it as it is.
    if (bren::CTransformNode* parent = root.GetParent())
        parent->InverseTransformVector(&shift, before - after, false);
    // The identity matrix left the root at the origin, so the shift is the whole new position. A
    // part at (0, 1, 0) that the turn moved to (0.2, 0.9, 0) gives (-0.2, 0.1, 0).
    root.SetPosition(shift);
}

const CAttackHitRecord* CCharacter::FindHitDefinition(const bren::CAnimationEntry* motion, std::uint8_t index)
{
    // The table is null until a visual has been refreshed for a kind that uses attack hits, so
    // both cases answer that there is no definition.
    if (!motion || !attackHits_)
        return nullptr;
    return CAttackData::Find(*attackHits_, motion->name, index);
}

// ---- what actions use

CWaitTimer& CCharacter::GetWaitTimer()
{
    static CWaitTimer shared;
    return shared;
}

WorldObjectEntry CCharacter::GetBrainTarget() { return brain_->GetTarget(); }

float CCharacter::FilterEffectChance(std::uint32_t typeFlags, float chance)
{
    return damageHandler_->FilterEffectChance(typeFlags, chance);
}

void CCharacter::StartEffectAlt(std::int32_t number, float scale, std::int32_t attached)
{
    StartCharacterEffectAlt(*this, static_cast<std::uint32_t>(number), scale, attached != 0);
}

std::vector<CCharacter*> CCharacter::GetSceneCharacters()
{
    CScene* scene = GetScene();
    return scene ? scene->GetCharacters() : std::vector<CCharacter*>{};
}

std::int32_t GetEffectiveLevel(CCharacter& character) { return character.GetParamBlock().GetEffective(kStatLevel); }

// ---- effects at a character

EffectRef StartCharacterEffect(CCharacter& character, std::uint32_t number, float scale, bool attached)
{
    return StartEffectAtAnchor(character, character.GetVisual()->GetFocusSphere(), number, scale, attached,
                               D3DXVECTOR3(0, 0, 0));
}

EffectRef StartCharacterEffectAlt(CCharacter& character, std::uint32_t number, float scale, bool attached)
{
    return StartEffectAtAnchor(character, character.GetVisual()->GetHeadSphere(), number, scale, attached,
                               D3DXVECTOR3(0, 0, 0));
}

EffectRef StartCharacterEffectOffset(CCharacter& character, std::uint32_t number, float scale, bool attached,
                                     const D3DXVECTOR3& offset)
{
    return StartEffectAtAnchor(character, character.GetVisual()->GetFootSphere(), number, scale, attached, offset);
}

EffectRef PlayEffectAt(CCharacter& character, std::uint32_t number, const D3DXVECTOR3& position, float a, float b)
{
    CScene* scene = character.GetScene();
    if (!scene)
        return {};
    // With a 0.5, b 2 and a visual scale of 1.5 the result is 0.5 x 2 x 2 x 1.5 = 3. Only the x
    // scale is read, so the visual is taken as evenly scaled.
    const float scale = a * b * 2.0f * character.GetVisual()->GetScale().x;
    return scene->AddEffect(number, {}, position, character.GetDirection(), scale, nullptr);
}

} // namespace thv
