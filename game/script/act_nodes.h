#pragma once
// The nodes that the act library's bindings append to an action definition node: effects,
// hits and sounds; values and positions shared by the actions of one performance; an input
// window that sets a flag; turning the performer; and holding back its charge.
//
// The nodes built while a definition loads are prototypes: a performance clones them (the clone
// copies the parameters; every handle it holds at run time starts empty), starts them and steps
// them while they are alive. A node never ends the game over a fault of its action file: an
// anchor the performer lacks is logged once and the node ends without effect.
#include <cstdint>
#include <string>

#include "framework/core/ref_object.h"
#include "game/world/action/action.h"
#include "game/world/action/simple_actions.h"
#include "game/world/characters/character.h"

namespace thv {

class CHit;

// The running action's placement. The list passes none when a node runs on its own: then the
// performer's reference node with no offset.
CActionPosition& PlacementOf(const CActionPosition* position);

// The performer's hit definition of a name and set (the name stands where a motion's would).
const CAttackHitRecord* FindNamedHit(CCharacter& performer, const std::string& name, std::uint8_t set);

// The performer's transform node of an anchor; empty when the performer has none there (no node,
// or one the performer cannot give without throwing).
bren::TransformNodeRef FindAnchorNode(CCharacter& performer, std::int32_t anchor);
// The same, logging "Failed Anchor:<binding> <anchor>" for a missing one unless `reported` is
// already set (then it is set).
bren::TransformNodeRef RequireAnchorNode(CCharacter& performer, std::int32_t anchor, const char* binding,
                                         bool& reported);

// An effect at the action's placement, facing the performer's way (turned by up to spread
// degrees either side), held for frames steps or, with frames 0 or less, left to play out.
class CActEffect : public CAction {
public:
    CActEffect(std::int32_t effect, float scale, std::int32_t frames, bool attach, float spread);
    CActEffect(const CActEffect& other);
    CAction* Clone() const override { return new CActEffect(*this); }
    bool IsAlive() const override { return effect != 0; }
    void OnEnterScene(CCharacter* owner) override;
    void End(CCharacter* owner) override;
    void Step(CCharacter* owner, const CActionPosition* position) override;

    std::int32_t effect;
    float scale;
    std::int32_t frames;
    bool attach;
    float spread;
    EffectRef handle;
};

// The base of the nodes that use one entry of the performer's tables by name and set, once:
// an empty name means done.
class CActNamedEntry : public CAction {
public:
    CActNamedEntry(std::string name, std::uint8_t set);
    CActNamedEntry(const CActNamedEntry& other) : CAction(other), name(other.name), set(other.set) {}
    bool IsAlive() const override { return !name.empty(); }
    void OnEnterScene(CCharacter*) override { name.clear(); }

    std::string name;
    std::uint8_t set;
};

// One hit of the performer's hit table by name and set; a hit placed by its creator gets the
// action's placement.
class CActHit : public CActNamedEntry {
public:
    using CActNamedEntry::CActNamedEntry;
    CAction* Clone() const override { return new CActHit(*this); }
    void Step(CCharacter* owner, const CActionPosition* position) override;
};

// The performer's named sound of a set (only characters with named sounds play one).
class CActSe : public CActNamedEntry {
public:
    using CActNamedEntry::CActNamedEntry;
    CAction* Clone() const override { return new CActSe(*this); }
    void Step(CCharacter* owner, const CActionPosition* position) override;
};

// A sound effect by number; -1 plays nothing.
class CActSeNumber : public CAction {
public:
    explicit CActSeNumber(std::int32_t sound);
    CActSeNumber(const CActSeNumber& other) : CAction(other), sound(other.sound) {}
    CAction* Clone() const override { return new CActSeNumber(*this); }
    bool IsAlive() const override { return sound != -1; }
    void OnEnterScene(CCharacter*) override { sound = -1; }
    void Step(CCharacter* owner, const CActionPosition* position) override;

    std::int32_t sound;
};

// The managed nodes' base: frames counted down per step, ending early once the performer has
// gone; it survives damage.
using CActManaged = COwnerTimedAction;

// An effect attached to one of the performer's anchors for frames steps, made again in a new
// scene. Hero code makes one too (the level-up glow), filling the effect and anchor after
// construction.
class CActManagedEffect : public CAnchoredEffectAction {
public:
    explicit CActManagedEffect(std::int32_t frames, bool keepsOnDamage = true);
    CActManagedEffect(std::int32_t effect, std::int32_t anchor, std::int32_t frames);
    CActManagedEffect(const CActManagedEffect& other) : CAnchoredEffectAction(other) {}
    CAction* Clone() const override { return new CActManagedEffect(*this); }
    void Start(CCharacter* owner) override;

    bool reported = false;
};

// A hit of the performer's hit table held for frames steps, made again in a new scene and
// finished at the end.
class CActManagedHit : public CActManaged {
public:
    CActManagedHit(std::string name, std::uint8_t set, std::int32_t frames);
    CActManagedHit(const CActManagedHit& other) : CActManaged(other), name(other.name), set(other.set) {}
    CAction* Clone() const override { return new CActManagedHit(*this); }
    void Start(CCharacter* owner) override;
    void OnEnterScene(CCharacter* owner) override;
    void End(CCharacter* owner) override;

    std::string name;
    std::uint8_t set;
    bren::ref_object<CHit> hit;
};

// Nodes that write one value of the performance's variables.
class CActNamedValue : public CAction {
public:
    explicit CActNamedValue(std::string name) : CAction(kNoActionKind), name(std::move(name)) {}
    CActNamedValue(const CActNamedValue& other) : CAction(other), name(other.name) {}

    std::string name;

protected:
    // Into the variables under the name (an entry made when absent); nothing without variables.
    void Store(const bren::CTypedValue& value);
    void StorePosition(const D3DXVECTOR3& point, const D3DXMATRIX& transform);
};

class CActSetBool : public CActNamedValue {
public:
    CActSetBool(std::string name, bool value) : CActNamedValue(std::move(name)), value(value) {}
    CActSetBool(const CActSetBool& other) : CActNamedValue(other), value(other.value) {}
    CAction* Clone() const override { return new CActSetBool(*this); }
    void Start(CCharacter* owner) override;

    bool value;
};

// A position: the anchor's point plus an offset, or another named position seen from the
// anchor, optionally put on the ground.
class CActSetPos : public CActNamedValue {
public:
    // The offset form.
    CActSetPos(std::string name, std::int32_t anchor, const D3DXVECTOR3& offset, bool ground);
    // The source form: the position named by source.
    CActSetPos(std::string name, std::int32_t anchor, std::string source, bool ground);
    CActSetPos(const CActSetPos& other);
    CAction* Clone() const override { return new CActSetPos(*this); }
    void Start(CCharacter* owner) override;

    std::int32_t anchor;
    D3DXVECTOR3 offset;
    bool ground;
    std::string source;
    bool reported = false;
};

// A position reached by rolling a sphere of radius 0.5 from the anchor along the offset (turned
// by the anchor's rotation) until the map is in the way.
class CActRollPos : public CActNamedValue {
public:
    // The yaw in degrees turns the offset about the vertical axis once, here.
    CActRollPos(std::string name, std::int32_t anchor, const D3DXVECTOR3& offset, bool ground, float yawDegrees);
    CActRollPos(const CActRollPos& other);
    CAction* Clone() const override { return new CActRollPos(*this); }
    void Start(CCharacter* owner) override;

    std::int32_t anchor;
    D3DXVECTOR3 offset;
    bool ground;
    bool reported = false;
};

// A window of frames in which a press of the performer's button 0x20 sets the named value true
// (keys beginning with "B"; others never fire).
class CActTrigger : public CActNamedValue {
public:
    CActTrigger(std::string key, std::string name, std::int32_t frames);
    CActTrigger(const CActTrigger& other) : CActNamedValue(other), key(other.key), frames(other.frames) {}
    CAction* Clone() const override { return new CActTrigger(*this); }
    bool IsAlive() const override { return frames > 0; }
    void OnEnterScene(CCharacter*) override { frames = 0; }
    void Step(CCharacter* owner, const CActionPosition* position) override;

    std::string key;
    std::int32_t frames;
};

// The performer turns to face one of its own anchors.
class CActLook : public CAction {
public:
    explicit CActLook(std::int32_t anchor) : CAction(kNoActionKind), anchor(anchor) {}
    CActLook(const CActLook& other) : CAction(other), anchor(other.anchor) {}
    CAction* Clone() const override { return new CActLook(*this); }
    void Start(CCharacter* owner) override;

    std::int32_t anchor;
    bool reported = false;
};

// The performer turns toward its attack target (only the player's character does).
class CActLookAtk : public CAction {
public:
    explicit CActLookAtk(std::uint8_t mode) : CAction(kNoActionKind), mode(mode) {}
    CActLookAtk(const CActLookAtk& other) : CAction(other), mode(other.mode) {}
    CAction* Clone() const override { return new CActLookAtk(*this); }
    void Start(CCharacter* owner) override;

    std::uint8_t mode;
};

// Holds back the performer's current charge by frames (humanoids only).
class CActExtensionWait : public CAction {
public:
    explicit CActExtensionWait(std::int32_t frames) : CAction(kNoActionKind), frames(frames) {}
    CActExtensionWait(const CActExtensionWait& other) : CAction(other), frames(other.frames) {}
    CAction* Clone() const override { return new CActExtensionWait(*this); }
    void Start(CCharacter* owner) override;

    std::int32_t frames;
};

} // namespace thv
