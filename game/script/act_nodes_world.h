#pragma once
// The act library's nodes that place things in the world or act on the performer's place and
// state: the hero's teleport portal, traps, warps, operations on nearby map items, holding the
// damage handler's token; and the "etc" family (pushes, revival, invincibility, finishing blows,
// negotiation), script calls, summons, sharing hit points, motions and quakes.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/script/script_chunk.h"
#include "game/world/action/action.h"
#include "game/world/characters/character.h"
#include "game/world/combat/hit.h"

namespace thv {

// What the nodes ask of performers that only some kinds answer; the rest do nothing (or make
// nothing).
// The player's character places its hero's teleport portal at the point.
void PlaceTeleportPortal(CCharacter& performer, const D3DXVECTOR3& point);
// The player makes its decoy, a partner its summoned character; null for every other kind.
bren::ref_object<CCharacter> MakeSummon(CCharacter& performer, const std::vector<std::string>& specs);
// The character that a summoned fighter serves; null for characters without one.
CCharacter* GetLinkedCharacter(CCharacter& character);
// The performer's position with its height offset taken off y.
D3DXVECTOR3 GetBasePosition(CCharacter& character);

// The nodes that work in one update: pending until then.
class CActPendingNode : public CAction {
public:
    CActPendingNode() : CAction(kNoActionKind) {}
    CActPendingNode(const CActPendingNode& other) : CAction(other), pending(other.pending) {}
    bool IsAlive() const override { return pending != 0; }

    std::uint8_t pending = 1;
};

// Places the hero's teleport portal at the placement once.
class CActTp : public CActPendingNode {
public:
    CAction* Clone() const override { return new CActTp(*this); }
    void Step(CCharacter* owner, const CActionPosition* position) override;
};

// Moves the performer to the placement once.
class CActWarp : public CActPendingNode {
public:
    CAction* Clone() const override { return new CActWarp(*this); }
    void Step(CCharacter* owner, const CActionPosition* position) override;
};

// A waiting hit with an idle effect at the placement. It fires when something touches the hit
// (with fire on contact) and expires when the hit runs out; either way the end effect plays,
// and firing adds the fire effect and the fire hit. A group keeps at most limit live traps of
// one performer: a new one cancels the oldest.
class CActTrap : public CAction {
public:
    CActTrap(bool fireOnContact, std::int32_t idleEffect, std::int32_t endEffect, std::int32_t fireEffect,
             std::string hitName, std::uint8_t hitSet, std::uint8_t fireHitSet, std::int32_t group,
             std::int32_t groupLimit, float scale);
    // The clone holds no hit, effect or group entry.
    CActTrap(const CActTrap& other);
    CAction* Clone() const override { return new CActTrap(*this); }
    bool IsAlive() const override { return idleEffect != -1; }
    void Cancel(CCharacter* owner) override;
    void Start(CCharacter* owner) override;
    void OnEnterScene(CCharacter*) override { idleEffect = -1; }
    void End(CCharacter* owner) override;
    void Step(CCharacter* owner, const CActionPosition* position) override;

    static constexpr std::uint8_t kNoFireHit = 255;

    bool fireOnContact;
    std::int32_t idleEffect;
    std::int32_t endEffect;
    std::int32_t fireEffect;
    std::string hitName;
    std::uint8_t hitSet;
    std::uint8_t fireHitSet;
    std::int32_t group;
    std::int32_t groupLimit;
    float scale;
    HitRef hit;
    EffectRef idle;
    // What the group entry holds: it does not own the node, and the entry counts as gone once
    // this copy is dropped.
    ActionRef self;

private:
    void Finish(CCharacter& owner, const CActionPosition* position, bool fired);
};

// Applies a named operation to the map items near the placement once.
class CActExtraMapItem : public CAction {
public:
    CActExtraMapItem(std::string operation, float radius)
        : CAction(kNoActionKind), operation(std::move(operation)), radius(radius)
    {
    }
    CActExtraMapItem(const CActExtraMapItem& other)
        : CAction(other), operation(other.operation), radius(other.radius)
    {
    }
    CAction* Clone() const override { return new CActExtraMapItem(*this); }
    bool IsAlive() const override { return radius > 0.0f; }
    void Step(CCharacter* owner, const CActionPosition* position) override;

    std::string operation;
    float radius;
};

// Holds the performer's damage-handler token (no hits land) for frames steps. Made at run time
// only ("etc" "invin"), so it has no Clone.
class CActHoldToken : public CAction {
public:
    explicit CActHoldToken(std::int32_t frames) : CAction(kNoActionKind), frames(frames) {}
    bool IsAlive() const override { return frames > 0; }
    void Start(CCharacter* owner) override;
    void End(CCharacter*) override { token = bren::ref_entry<std::uint8_t>(); }
    void Step(CCharacter*, const CActionPosition*) override { --frames; }

    std::int32_t frames;
    bren::ref_entry<std::uint8_t> token;
};

// ---- etc

// Pushes the performer away from the node's point (backwards when it stands on it); waits while
// the performer cannot be pushed (push class 0 or 255).
class CActEtcMove : public CActPendingNode {
public:
    explicit CActEtcMove(float power) : power(power) {}
    CActEtcMove(const CActEtcMove& other) : CActPendingNode(other), power(other.power) {}
    CAction* Clone() const override { return new CActEtcMove(*this); }
    void Step(CCharacter* owner, const CActionPosition* position) override;

    float power;
};

// A fallen performer comes back with a tenth of its hit points.
class CActEtcRaise : public CAction {
public:
    CActEtcRaise() : CAction(kNoActionKind) {}
    CAction* Clone() const override { return new CActEtcRaise(); }
    void Start(CCharacter* owner) override;
};

// One frame without hits.
class CActEtcInvin : public CAction {
public:
    CActEtcInvin() : CAction(kNoActionKind) {}
    CAction* Clone() const override { return new CActEtcInvin(); }
    void Start(CCharacter* owner) override;
};

// The performer dies, credited to the node's target, when its damage handler allows it.
class CActEtcDemise : public CAction {
public:
    static constexpr std::uint32_t kNeedsFinish = 0x40000;
    static constexpr std::uint32_t kSecondFlag = 0x400000;

    explicit CActEtcDemise(std::uint32_t flags) : CAction(kNoActionKind), flags(flags) {}
    CActEtcDemise(const CActEtcDemise& other) : CAction(other), flags(other.flags) {}
    CAction* Clone() const override { return new CActEtcDemise(*this); }
    void Start(CCharacter* owner) override;

    std::uint32_t flags;
};

// The performer is negotiated with by the node's target (an enemy at most once).
class CActEtcNegotiation : public CAction {
public:
    explicit CActEtcNegotiation(float value) : CAction(kNoActionKind), value(value) {}
    CActEtcNegotiation(const CActEtcNegotiation& other) : CAction(other), value(other.value) {}
    CAction* Clone() const override { return new CActEtcNegotiation(*this); }
    void Start(CCharacter* owner) override;

    float value;
};

// ---- the rest

// Runs a script once in a fresh state with the sys, map and var libraries, the runner's globals,
// "g_map" and the placement's point ("px" .. "pz") and forward axis ("dx" .. "dz").
class CActCallLua : public CAction {
public:
    // A ".lua" name is looked up in the process's chunk cache when the node runs; any other text
    // is compiled once into `chunk`, which the prototype and its clones share.
    CActCallLua(std::string script, bool useLinked, const bren::ref_object<bren::CScriptChunk>& chunk)
        : CAction(kNoActionKind), script(std::move(script)), useLinked(useLinked), chunk(chunk)
    {
    }
    CActCallLua(const CActCallLua& other)
        : CAction(other), script(other.script), useLinked(other.useLinked), chunk(other.chunk)
    {
    }
    CAction* Clone() const override { return new CActCallLua(*this); }
    bool IsAlive() const override { return !script.empty(); }
    void Step(CCharacter* owner, const CActionPosition* position) override;

    std::string script;
    bool useLinked;
    bren::ref_object<bren::CScriptChunk> chunk;
};

// The performer's summoned character, placed at the placement facing away from the performer and
// linked to it.
class CActSummon : public CAction {
public:
    using Specs = bren::ref_object<std::vector<std::string>>;
    explicit CActSummon(const Specs& specs) : CAction(kNoActionKind), specs(specs) {}
    CActSummon(const CActSummon& other) : CAction(other), specs(other.specs) {}
    CAction* Clone() const override { return new CActSummon(*this); }
    bool IsAlive() const override { return !specs.empty(); }
    void Step(CCharacter* owner, const CActionPosition* position) override;

    Specs specs;
};

// The performer shares a rate of its hit points among its living team-mates.
class CActDistributeHp : public CAction {
public:
    explicit CActDistributeHp(float rate) : CAction(kNoActionKind), rate(rate) {}
    CActDistributeHp(const CActDistributeHp& other) : CAction(other), rate(other.rate) {}
    CAction* Clone() const override { return new CActDistributeHp(*this); }
    bool IsAlive() const override { return rate > 0.0f; }
    void Step(CCharacter* owner, const CActionPosition* position) override;

    float rate;
};

class CActAnimation : public CAction {
public:
    CActAnimation(std::string motion, std::int32_t frame) : CAction(kNoActionKind), motion(std::move(motion)), frame(frame)
    {
    }
    CActAnimation(const CActAnimation& other) : CAction(other), motion(other.motion), frame(other.frame) {}
    CAction* Clone() const override { return new CActAnimation(*this); }
    void Start(CCharacter* owner) override;

    std::string motion;
    std::int32_t frame;
};

// A quake at the placement: the characters within the radius shake for the duration.
class CActShake : public CAction {
public:
    CActShake(std::int32_t strength, std::int32_t duration, float radius)
        : CAction(kNoActionKind), strength(strength), duration(duration), radius(radius)
    {
    }
    CActShake(const CActShake& other)
        : CAction(other), strength(other.strength), duration(other.duration), radius(other.radius)
    {
    }
    CAction* Clone() const override { return new CActShake(*this); }
    bool IsAlive() const override { return strength > 0; }
    void Step(CCharacter* owner, const CActionPosition* position) override;

    std::int32_t strength;
    std::int32_t duration;
    float radius;
};

} // namespace thv
