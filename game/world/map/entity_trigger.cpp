/*
 * Decides when a visitor counts as interacting with a script entity. Create picks one condition
 * function from a table by kind, and Check runs it with a record kept per visitor, so that
 * entering and pushing fire once per visit; the button kinds make no use of the record. The shapes
 * tested are a sphere or an oriented box round the entity's next foot position. Once the condition
 * holds, a trigger script in the definition, if there is one, runs and its result becomes the
 * answer.
 */
#include "game/world/map/entity_trigger.h"

#include <cmath>

#include "framework/app/input_device.h"
#include "game/script/script_hosts.h"
#include "game/world/characters/character.h"
#include "game/world/map/script_entity.h"

namespace thv {



namespace {

using Record = CEntityTrigger::Record;

float LengthSq(const D3DXVECTOR3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

// A vector of length zero comes back unchanged, which avoids dividing by zero; its dot with
// another vector is then 0, so the tests for more than 0.5 fail.
D3DXVECTOR3 Normalized(const D3DXVECTOR3& v)
{
    const float length = std::sqrt(LengthSq(v));
    return length > 0.0f ? v / length : v;
}

float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// With a visual scale of 2 and a visitor radius of 0.5 this gives 0.51 * 2 + 0.5 = 1.52. The y and
// z scales play no part.
float ReachRadius(CEntityTrigger& t, CCharacter& visitor)
{
    return 0.51f * t.GetEntity().GetVisualScale().x + visitor.GetRadius();
}

// Entering and pushing use this wider sphere, pressing the tighter one: 2.0 against 1.52 in the
// example above.
float EntryRadius(CEntityTrigger& t, CCharacter& visitor) { return ReachRadius(t, visitor) + 0.48f; }

bool InSphere(CEntityTrigger& t, CCharacter& visitor, float radius)
{
    return LengthSq(visitor.GetNextFeet() - t.GetEntity().GetNextFeet()) < radius * radius;
}

// Shared gate of the button kinds. The button edges are read last, so they are not asked for while
// the visitor is reacting or in a motion other than "stand".
bool ReadyToAct(CCharacter& visitor, bren::CInputDevice* device, std::uint16_t mask)
{
    if (!visitor.GetScene() || visitor.GetDamageHandler().reactionState != 0 || !device)
        return false;
    if (visitor.GetCurrentMotionName() != "stand")
        return false;
    return (device->GetButtonEdges(true) & mask) != 0;
}

// The dot of the visitor's facing (or its back) with the way to the entity.
float FacingDot(CEntityTrigger& t, CCharacter& visitor)
{
    const D3DXVECTOR3 toward = Normalized(t.GetEntity().GetNextFeet() - visitor.GetNextFeet());
    return Dot(visitor.GetDirection(), toward);
}

// Measures the push against the entity's own direction, not against the way from visitor to
// entity. The pad bits become a world direction through the visitor's camera node; if that has
// unit length, more than 0.5 means within 60 degrees.
bool PushingAlong(CEntityTrigger& t, CCharacter& visitor, bren::CInputDevice& device)
{
    const WORD bits = device.GetPadWord() & 0xF;
    if (bits == 0 || visitor.GetDamageHandler().reactionState != 0)
        return false;
    D3DXVECTOR3 world(0, 0, 0);
    bren::MoveDirectionFromFlags(&world, bits, visitor.GetCameraNode());
    return Dot(Normalized(t.GetEntity().GetDirection()), world) > 0.5f;
}

// Kinds 2 and 5: fires the check in which the visitor first counts as inside.
bool Enter(Record& record, bool inside)
{
    if (record.inside == 0 && inside) {
        record.inside = 255;
        return true;
    }
    // Leaving rearms the record, so coming back fires again.
    if (record.inside == 255 && !inside)
        record.inside = 0;
    return false;
}

// Kinds 4 and 7: fires on the 11th consecutive check of pushing inside the shape, then not
// again until the visitor has left it.
bool Push(CEntityTrigger& t, CCharacter& visitor, Record& record, bren::CInputDevice* device, bool inside)
{
    if (!device)
        return false;
    // 255 marks a push that has already fired; while it stands nothing is counted, and leaving
    // clears both fields for the next visit.
    if (record.inside == 255) {
        if (!inside)
            record.counter = record.inside = 0;
        return false;
    }
    if (!inside)
        return false;
    if (!PushingAlong(t, visitor, *device)) {
        record.counter = 0;
        return false;
    }
    if (++record.counter > 10) {
        record.counter = 0;
        record.inside = 255;
        return true;
    }
    return false;
}

bool TriggerAlways(CEntityTrigger&, CCharacter&, Record&, bren::CInputDevice*) { return true; }

bool TriggerEnterSphere(CEntityTrigger& t, CCharacter& v, Record& r, bren::CInputDevice*)
{
    return Enter(r, InSphere(t, v, EntryRadius(t, v)));
}

bool TriggerPressInSphere(CEntityTrigger& t, CCharacter& v, Record&, bren::CInputDevice* d)
{
    return ReadyToAct(v, d, 0x40) && InSphere(t, v, ReachRadius(t, v));
}

bool TriggerPushInSphere(CEntityTrigger& t, CCharacter& v, Record& r, bren::CInputDevice* d)
{
    return Push(t, v, r, d, d && InSphere(t, v, EntryRadius(t, v)));
}

bool TriggerEnterBox(CEntityTrigger& t, CCharacter& v, Record& r, bren::CInputDevice*)
{
    return Enter(r, t.InBox(v.GetNextFeet()));
}

bool TriggerPressInBox(CEntityTrigger& t, CCharacter& v, Record&, bren::CInputDevice* d)
{
    return ReadyToAct(v, d, 0x40) && t.InBox(v.GetNextFeet());
}

bool TriggerPushInBox(CEntityTrigger& t, CCharacter& v, Record& r, bren::CInputDevice* d)
{
    return Push(t, v, r, d, d && t.InBox(v.GetNextFeet()));
}

bool TriggerPressFacing(CEntityTrigger& t, CCharacter& v, Record&, bren::CInputDevice* d)
{
    return ReadyToAct(v, d, 0x40) && FacingDot(t, v) > 0.5f && InSphere(t, v, ReachRadius(t, v));
}

bool TriggerPressBackTo(CEntityTrigger& t, CCharacter& v, Record&, bren::CInputDevice* d)
{
    return ReadyToAct(v, d, 0x40) && -FacingDot(t, v) > 0.5f && InSphere(t, v, ReachRadius(t, v));
}

// The entity box: the foot position, the node's axes, half the scale.
struct Box {
    D3DXVECTOR3 centre;
    D3DXVECTOR3 axes[3];
    float half[3];
};

// The node matrix gives only directions: its rows are normalised, so a scale held in them does not
// count, and the size comes from the visual scale.
Box EntityBox(const CScriptEntity& entity)
{
    Box box;
    box.centre = const_cast<CScriptEntity&>(entity).GetNextFeet();
    const D3DXMATRIX& m = entity.GetNode()->GetLocalMatrix();
    for (int i = 0; i < 3; ++i)
        box.axes[i] = Normalized(D3DXVECTOR3(m.m[i][0], m.m[i][1], m.m[i][2]));
    const D3DXVECTOR3 scale = const_cast<CScriptEntity&>(entity).GetVisualScale();
    box.half[0] = 0.5f * scale.x;
    box.half[1] = 0.5f * scale.y;
    box.half[2] = 0.5f * scale.z;
    return box;
}

// Projects the offset from the centre onto each axis, which tests a rotated box directly. Points
// on a face count as inside.
bool PointInBox(const Box& box, const D3DXVECTOR3& point)
{
    const D3DXVECTOR3 d = point - box.centre;
    for (int i = 0; i < 3; ++i) {
        const float along = Dot(box.axes[i], d);
        if (along < -box.half[i] || along > box.half[i])
            return false;
    }
    return true;
}

bool TriggerPressAside(CEntityTrigger& t, CCharacter& v, Record&, bren::CInputDevice* d)
{
    if (!ReadyToAct(v, d, 0x40))
        return false;
    Box box = EntityBox(t.GetEntity());
    const float r = v.GetRadius();
    // Must come before the widening, since it uses the original half width. For an x scale of 2
    // and a radius of 0.5 the centre moves 2 along the x axis and the half width becomes 2.5, so
    // the box runs from -0.5 to 4.5 along that axis, measured from the entity.
    box.centre += box.axes[0] * (2.0f * box.half[0]);
    box.half[0] = 2.0f * box.half[0] + r;
    box.half[1] += r;
    box.half[2] += r;
    return PointInBox(box, v.GetNextFeet());
}

bool TriggerPressFacingAny(CEntityTrigger& t, CCharacter& v, Record&, bren::CInputDevice* d)
{
    return ReadyToAct(v, d, 0x50) && FacingDot(t, v) > 0.5f && InSphere(t, v, ReachRadius(t, v));
}

// Indexed by kind - 1, so the order of the entries must not change.
constexpr CEntityTrigger::Condition kConditions[] = {
    &TriggerAlways,      &TriggerEnterSphere, &TriggerPressInSphere, &TriggerPushInSphere,
    &TriggerEnterBox,    &TriggerPressInBox,  &TriggerPushInBox,     &TriggerPressFacing,
    &TriggerPressBackTo, &TriggerPressAside,  &TriggerPressFacingAny,
};

} // namespace

EntityTriggerRef CEntityTrigger::Create(CScriptEntity& entity, std::int32_t kind)
{
    if (kind < 1 || kind > 11)
        return {};
    return EntityTriggerRef(new CEntityTrigger(entity, kind, kConditions[kind - 1]));
}

bool CEntityTrigger::InBox(const D3DXVECTOR3& point) const { return PointInBox(EntityBox(entity_), point); }

// Sweeps out the records of gone visitors, then finds or makes the one for this visitor.
CEntityTrigger::Record& CEntityTrigger::FindRecord(CCharacter& visitor)
{
    // A record whose visitor has gone would hand its bytes to the next object at that id.
    for (auto it = records_.begin(); it != records_.end();)
        it = it->second.who.empty() ? records_.erase(it) : std::next(it);
    Record& record = records_[visitor.GetId()];
    // A fresh entry has an empty who, and an id taken over by another object has a different one;
    // both start again from zero.
    if (record.who.empty() || record.who.get() != static_cast<CWorldObject*>(&visitor))
        record = Record{visitor.GetWorldSelf(), 0, 0};
    return record;
}

// The condition updates its record before the script is asked, so an entry or push that the script
// turns down is spent: it can fire again only after the visitor has left.
bool CEntityTrigger::Check(CCharacter& visitor)
{
    Record& record = FindRecord(visitor);
    bren::CInputDevice* device = &visitor.GetInputDevice();
    if (!condition_(*this, visitor, record, device))
        return false;
    CEntityDef& definition = *entity_.GetDefinition();
    if (definition.triggerScript.IsEmpty())
        return true;
    // The script state is made on the first check that needs it and then reused for all visitors.
    if (state_.empty()) {
        state_ = bren::ref_object<bren::CScriptState>(new bren::CScriptState());
        OpenHostLibraries(*state_, ScriptHost::VisitorEntity);
    }
    // A trigger script still waiting from an earlier check is not touched; the visit waits too.
    if (!state_->IsIdle())
        return false;
    // The state is shared between visitors, so the globals are set again before each run.
    SetLightGlobal(*state_, "g_entity", &entity_);
    SetLightGlobal(*state_, "g_map", entity_.GetScene());
    SetLightGlobal(*state_, "g_visitor", &visitor);
    visitor.SetScriptGlobals(*state_);
    state_->Run(definition.triggerScript);
    return state_->GetResult();
}

} // namespace thv
