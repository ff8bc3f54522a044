/*
 * Carries out the act nodes during a performance. Plain effects, hits, sounds and the input window
 * work in Step and show that they are done by changing their own parameters, such as an effect
 * number of 0 or an empty name, so a node that has run cannot serve as a prototype again. Managed
 * effects and hits, stored values and turning begin their work in Start. Nodes meet through the
 * performance's variables: one stores a flag or a position under a name, and a later position node
 * can take that name as its source.
 */
#include "game/script/act_nodes.h"

#include "framework/app/input_device.h"
#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/core/random.h"
#include "framework/core/text.h"
#include "framework/effect/effect.h"
#include "framework/scene/animation_list.h"
#include "framework/scene/collision.h"
#include "game/app/game_data.h"
#include "game/data/attack_tables.h"
#include "game/world/action/action_position.h"
#include "game/world/combat/hit.h"
#include "game/world/geography/geography_set.h"
#include "game/world/map/scene.h"

namespace thv {

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
// A hit definition whose first byte is this leaves the hit's placement to its creator.
constexpr std::uint8_t kHitPlacedByCreator = 0xFD;
// CActRollPos::Start lifts its starting point by the same 0.5 as a literal, so the two must change
// together.
constexpr float kRollRadius = 0.5f;
constexpr std::uint16_t kTriggerButton = 0x20;

// Uses only the rotation, so the length is kept; 90 degrees turns (0, 0, 1) into (1, 0, 0).
D3DXVECTOR3 TurnedAboutY(const D3DXVECTOR3& v, float degrees)
{
    D3DXMATRIX turn;
    D3DXMatrixRotationY(&turn, degrees * kDegreesToRadians);
    D3DXVECTOR3 out;
    D3DXVec3TransformNormal(&out, &v, &turn);
    return out;
}

} // namespace

// Resolving draws a random placement's point once, so the action's own placement is used, never
// a copy.
CActionPosition& PlacementOf(const CActionPosition* position)
{
    // Shared by all calls without a placement and reset on each of them, so nothing resolved for
    // one node carries over to the next. Use the reference at once and do not keep it.
    static CActionPosition none;
    if (!position) {
        none = CActionPosition();
        return none;
    }
    return const_cast<CActionPosition&>(*position);
}

const CAttackHitRecord* FindNamedHit(CCharacter& performer, const std::string& name, std::uint8_t set)
{
    bren::CAnimationEntry entry;
    entry.name = name;
    return performer.FindHitDefinition(&entry, set);
}

// Only these two exceptions become an empty reference; any other still reaches the caller.
bren::TransformNodeRef FindAnchorNode(CCharacter& performer, std::int32_t anchor)
{
    try {
        return performer.GetAttachNode(anchor);
    } catch (const bren::Common::CNullPointerException&) {
    } catch (const bren::Common::CIndexOutOfBoundsException&) {
    }
    return bren::TransformNodeRef();
}

// The flag belongs to the calling node and is not copied into clones, so each performance can log
// the same missing anchor once.
bren::TransformNodeRef RequireAnchorNode(CCharacter& performer, std::int32_t anchor, const char* binding,
                                         bool& reported)
{
    bren::TransformNodeRef node = FindAnchorNode(performer, anchor);
    if (node.empty() && !reported) {
        reported = true;
        bren::WriteLog(bren::FormatString("Failed Anchor:%s %d", binding, anchor));
    }
    return node;
}

// ---- CActEffect

CActEffect::CActEffect(std::int32_t effect_, float scale_, std::int32_t frames_, bool attach_, float spread_)
    : CAction(kNoActionKind), effect(effect_), scale(scale_), frames(frames_), attach(attach_), spread(spread_)
{
}

// The handle is left out on purpose: Step takes an empty handle as the sign that the effect has
// yet to be made.
CActEffect::CActEffect(const CActEffect& other)
    : CAction(other), effect(other.effect), scale(other.scale), frames(other.frames), attach(other.attach),
      spread(other.spread)
{
}

void CActEffect::Step(CCharacter* owner, const CActionPosition* position)
{
    if (handle.empty()) {
        const D3DXVECTOR3 at = PlacementOf(position).Resolve(*owner, this);
        D3DXVECTOR3 direction = owner->GetDirection();
        if (spread > 0.0f) {
            // The factor is 2 to the power -32. With spread 30, a u of 0.25 gives -30 + 60 * 0.25
            // = -15 degrees.
            const float u = static_cast<float>(bren::GetRandom().Next()) * (1.0f / 4294967296.0f);
            direction = TurnedAboutY(direction, -spread + 2.0f * spread * u);
        }
        handle = owner->AddScaledEffect(static_cast<std::uint32_t>(effect), {}, 0, at, direction, scale,
                                        attach ? owner : nullptr);
        if (frames <= 0) {
            // Left to play out by itself.
            effect = 0;
            // Without the handle, End has nothing to finish and the effect plays on after the node
            // is gone.
            handle.release();
            return;
        }
    }
    // The step that makes the effect counts too: with frames 3 it leaves 2, and the third step
    // reaches 0 and finishes the effect.
    if (frames > 0 && --frames == 0) {
        if (!handle.empty())
            handle->Finish();
        effect = 0;
    }
}

// An effect number of 0 ends the node, and -1 keeps Step from counting further. The handle stays
// as it is, for End to finish.
void CActEffect::OnEnterScene(CCharacter*)
{
    effect = 0;
    frames = -1;
}

void CActEffect::End(CCharacter*)
{
    if (handle.empty())
        return;
    handle->Finish();
    handle.release();
}

// ---- CActHit, CActSe, CActSeNumber

CActNamedEntry::CActNamedEntry(std::string name_, std::uint8_t set_)
    : CAction(kNoActionKind), name(std::move(name_)), set(set_)
{
}

void CActHit::Step(CCharacter* owner, const CActionPosition* position)
{
    if (const CAttackHitRecord* record = FindNamedHit(*owner, name, set)) {
        HitRef made = owner->StartHit(*record);
        // The cast compares the low byte alone, so a signed -3 matches 0xFD as well.
        if (!made.empty() && static_cast<std::uint8_t>(record->originNode) == kHitPlacedByCreator)
            made->SetTransform(PlacementOf(position).ResolveMatrix(*owner, this));
    }
    // Cleared even when no record was found, so a wrong name is looked up once and not on each
    // step.
    name.clear();
}

void CActSe::Step(CCharacter* owner, const CActionPosition*)
{
    bren::CAnimationEntry entry;
    entry.name = name;
    owner->PlayMotionSound(&entry, set);
    name.clear();
}

CActSeNumber::CActSeNumber(std::int32_t sound_) : CAction(kNoActionKind), sound(sound_) {}

void CActSeNumber::Step(CCharacter*, const CActionPosition*)
{
    PlaySe(sound);
    sound = -1;
}

// ---- managed nodes

CActManagedEffect::CActManagedEffect(std::int32_t frames, bool keepsOnDamage_) : CAnchoredEffectAction(frames)
{
    keepsOnDamage = keepsOnDamage_;
}

// Leaves keepsOnDamage as the base class set it, unlike the other constructor.
CActManagedEffect::CActManagedEffect(std::int32_t effect, std::int32_t anchor_, std::int32_t frames)
    : CAnchoredEffectAction(frames)
{
    effectNumber = effect;
    anchor = anchor_;
}

void CActManagedEffect::Start(CCharacter* owner)
{
    // A missing anchor skips the base Start, so no effect is made, and the negative duration ends
    // the node. A null owner goes straight to the base.
    if (owner && RequireAnchorNode(*owner, anchor, "managed_effect", reported).empty()) {
        duration = -1;
        return;
    }
    CAnchoredEffectAction::Start(owner);
}

CActManagedHit::CActManagedHit(std::string name_, std::uint8_t set_, std::int32_t frames)
    : CActManaged(frames, true), name(std::move(name_)), set(set_)
{
}

void CActManagedHit::Start(CCharacter* owner)
{
    CActManaged::Start(owner);
    if (!owner)
        return;
    if (const CAttackHitRecord* record = FindNamedHit(*owner, name, set))
        hit = owner->StartHit(*record);
}

void CActManagedHit::OnEnterScene(CCharacter* owner)
{
    // The old hit must be finished first: Start overwrites the handle, and End could then no
    // longer reach that hit.
    if (!hit.empty())
        hit->Finish();
    Start(owner);
}

void CActManagedHit::End(CCharacter*)
{
    if (!hit.empty())
        hit->Finish();
}

// ---- values

void CActNamedValue::Store(const bren::CTypedValue& value)
{
    const ActionVariablesRef& variables = GetVariables();
    if (variables.empty())
        return;
    (*variables)[name] = value;
}

// Point and matrix are packed into one string value, so positions can live in the same variables
// as flags.
void CActNamedValue::StorePosition(const D3DXVECTOR3& point, const D3DXMATRIX& transform)
{
    bren::CTypedValue value;
    value.SetString(MakePositionValue(point, transform));
    Store(value);
}

void CActSetBool::Start(CCharacter*)
{
    bren::CTypedValue stored;
    stored.SetBool(value);
    Store(stored);
}

CActSetPos::CActSetPos(std::string name_, std::int32_t anchor_, const D3DXVECTOR3& offset_, bool ground_)
    : CActNamedValue(std::move(name_)), anchor(anchor_), offset(offset_), ground(ground_)
{
}

// An empty source makes Start take the offset form, here with a zero offset.
CActSetPos::CActSetPos(std::string name_, std::int32_t anchor_, std::string source_, bool ground_)
    : CActNamedValue(std::move(name_)), anchor(anchor_), offset(0, 0, 0), ground(ground_), source(std::move(source_))
{
}

CActSetPos::CActSetPos(const CActSetPos& other)
    : CActNamedValue(other), anchor(other.anchor), offset(other.offset), ground(other.ground), source(other.source)
{
}

void CActSetPos::Start(CCharacter* owner)
{
    CActionPosition placement;
    if (source.empty()) {
        if (RequireAnchorNode(*owner, anchor, "setpos", reported).empty())
            return;
        placement = CActionPosition(anchor, offset, ground);
    } else {
        // A source that is absent or nil leaves the target name unwritten, so a value stored there
        // earlier stays.
        const bren::CTypedValue* named = GetVariable(source);
        if (!named || named->GetType() == bren::TYPE_NIL)
            return;
        placement = CActionPosition(anchor, "!" + source, ground);
    }
    placement.Capture(*owner);
    // Matrix and point come from the same placement object; a random placement draws its point
    // only once, so the two agree.
    const D3DXMATRIX transform = placement.ResolveMatrix(*owner, this);
    StorePosition(placement.Resolve(*owner, this), transform);
}

CActRollPos::CActRollPos(std::string name_, std::int32_t anchor_, const D3DXVECTOR3& offset_, bool ground_,
                         float yawDegrees)
    : CActNamedValue(std::move(name_)), anchor(anchor_), offset(offset_), ground(ground_)
{
    if (yawDegrees != 0.0f)
        offset = TurnedAboutY(offset, yawDegrees);
}

// The offset was already turned by the yaw in the other constructor and is copied as it is;
// turning it here would apply the yaw twice.
CActRollPos::CActRollPos(const CActRollPos& other)
    : CActNamedValue(other), anchor(other.anchor), offset(other.offset), ground(other.ground)
{
}

void CActRollPos::Start(CCharacter* owner)
{
    CScene* scene = owner->GetScene();
    if (!scene)
        return;
    const bren::TransformNodeRef node = RequireAnchorNode(*owner, anchor, "rollpos", reported);
    if (node.empty())
        return;
    D3DXVECTOR3 turned;
    node->TransformVector(&turned, offset, false);
    // The sweep may shorten move, while turned keeps the full offset because its height is needed
    // again on the ground.
    D3DXVECTOR3 move = turned;
    D3DXVECTOR3 start;
    node->GetWorldPosition(&start);
    // Lifts the sphere by its radius, so that its lowest point starts at the anchor's height and
    // not below it.
    start.y += 0.5f;
    if (scene->HasGeography()) {
        bren::CSphereSweep sweep;
        sweep.position = start;
        sweep.movement = move;
        sweep.radius = kRollRadius;
        scene->GetGeography().SweepLayer(sweep, GEO_MOVE);
        move = sweep.movement;
    }
    D3DXVECTOR3 end = start + move;
    D3DXVECTOR3 land;
    // The offset's height is kept above the ground found: ground at 5 and a turned height of 2
    // give 7. When no ground is found, the end of the roll stands.
    if (ground && scene->FindGround(end, land))
        end = D3DXVECTOR3(land.x, land.y + turned.y, land.z);
    // The stored matrix keeps the anchor's rotation and scale; only the fourth row, its
    // translation, is replaced by the end point.
    D3DXMATRIX transform = node->GetWorldMatrix();
    transform._41 = end.x;
    transform._42 = end.y;
    transform._43 = end.z;
    StorePosition(end, transform);
}

// ---- trigger, turning, charge

CActTrigger::CActTrigger(std::string key_, std::string name_, std::int32_t frames_)
    : CActNamedValue(std::move(name_)), key(std::move(key_)), frames(frames_)
{
}

void CActTrigger::Step(CCharacter* owner, const CActionPosition*)
{
    // An empty key never fires; the window still closes after its frames.
    if (!key.empty() && key[0] == 'B' && (owner->GetInputDevice().GetButtonEdges(true) & kTriggerButton)) {
        bren::CTypedValue fired;
        fired.SetBool(true);
        Store(fired);
        // Closes the window after the first press: the decrement below makes it -2, and IsAlive
        // needs more than 0. If no press comes, nothing is stored, so a reader must allow for the
        // name being absent.
        frames = -1;
    }
    --frames;
}

void CActLook::Start(CCharacter* owner)
{
    const bren::TransformNodeRef node = RequireAnchorNode(*owner, anchor, "look", reported);
    if (node.empty())
        return;
    // The point is read once at the start, so the node does not follow an anchor that moves later.
    D3DXVECTOR3 point;
    node->GetWorldPosition(&point);
    owner->TurnToTarget(point);
}

void CActLookAtk::Start(CCharacter* owner) { owner->LookAtAttacker(mode); }

void CActExtensionWait::Start(CCharacter* owner) { owner->ExtendActionWait(frames); }

} // namespace thv
