#pragma once
// Hits: one live attack in a map. A hit is made from an attack definition (a row of the attack
// hit table) and owns a hit volume (point, capsule, flat-capped cylinder, swept point or box)
// and a timing policy (how long it lives, how often it may strike one target, how its radius
// grows). The scene steps its hits once per frame and lets every character test them.
//
// All tests work on squared distances in single precision; a sum of radii is rounded to float
// before it is squared.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/scene/transform_node.h"
#include "game/data/attack_tables.h"
#include "game/world/combat/world_object.h"
#include "platform/d3dx/d3dx_math.h"

namespace bren {
class CEffect;
}

namespace thv {

class CHit;
class CParamBlock;

// The attack definition a hit reads is the attack hit table's row; its named accessors give the
// fields by the names hits and the damage routine use.
using CAttackDefinition = CAttackHitRecord;

// Definition flag bits that hits read.
inline constexpr std::uint32_t kHitKeepShapeUnderWeapon = 0x10000000;
inline constexpr std::uint32_t kHitResolveImpactSound = 0x80000000;
// Attribute bits of a hit (its definition's and its own extra ones) beside the abnormal-state
// kinds of abnormal_state.h; the victim's effect mask lets most of them in by the same bit.
inline constexpr std::uint32_t kAttrInstantDeath = 0x100;
inline constexpr std::uint32_t kAttrGravity = 0x200;
inline constexpr std::uint32_t kAttrAbsorb = 0x400;
inline constexpr std::uint32_t kAttrDrain = 0x800;
inline constexpr std::uint32_t kAttrClearsTarget = 0x800000;
inline constexpr std::uint32_t kAttrHeavyByChance = 0x2000000;
inline constexpr std::uint32_t kAttrWeakestElement = 0x4000000;
inline constexpr std::uint32_t kAttrHeavyWhenThinking = 0x8000000;
inline constexpr std::uint32_t kAttrAlwaysCritical = 0x40000000;
inline constexpr std::uint32_t kAttrSteal = 0x80000000;
// Attach mode that stretches a capsule or cylinder by the hit's scale.
inline constexpr std::int8_t kHitAttachStretch = -3;
// Two shape points closer than this on every axis make a point volume.
inline constexpr float kHitPointEpsilon = 1.1920929e-7f;

// The weapon an attacker holds, as hits read it: its kind (0..8) and the near and far reach
// along the attacker's -Z axis.
struct CWeaponDescription {
    std::uint8_t kind = 0;
    float nearReach = 0.0f;
    float farReach = 0.0f;
};

// How long a hit lives, how often it may strike one target, and its radius.
class CHitTiming {
public:
    virtual ~CHitTiming() = default;
    virtual float GetRadius() const = 0;
    // False (and the hit finished) once the limit is passed; false too for a finished hit.
    virtual bool Step(CHit& hit) = 0;
    virtual void Register(CHit& hit, std::int32_t targetId) = 0;
};

// Kind 0: lives `duration` steps, strikes each target once, radius grows from A to B.
class CTimedHitTiming final : public CHitTiming {
public:
    CTimedHitTiming(std::int32_t duration, float startRadius, float endRadius);
    float GetRadius() const override;
    bool Step(CHit& hit) override;
    void Register(CHit& hit, std::int32_t targetId) override;

private:
    std::int32_t count_ = 0;
    std::int32_t duration_;
    float startRadius_;
    float endRadius_;
};

// Kind 1: `hitCount` strikes, a target again after the re-hit delay, fixed radius (A + B) / 2.
class CCountedHitTiming : public CHitTiming {
public:
    CCountedHitTiming(std::int32_t hitCount, std::int32_t rehitDelay, float startRadius, float endRadius);
    float GetRadius() const override;
    bool Step(CHit& hit) override;
    void Register(CHit& hit, std::int32_t targetId) override;

protected:
    std::int32_t hitsLeft_;
    std::int32_t rehitDelay_;
    float radius_;
};

// Kind 2: both limits; the radius grows as kind 0's.
class CTimedCountedHitTiming final : public CCountedHitTiming {
public:
    CTimedCountedHitTiming(std::int32_t hitCount, std::int32_t rehitDelay, std::int32_t duration, float startRadius,
                           float endRadius);
    float GetRadius() const override;
    bool Step(CHit& hit) override;

private:
    std::int32_t count_ = 0;
    std::int32_t duration_;
    float startRadius_;
    float endRadius_;
};

// The timing policy of a definition (kind 0, 1 or 2; any other kind counts as 0).
bren::ref_object<CHitTiming> MakeHitTiming(const CAttackDefinition& definition);

enum class HitVolumeKind { Point, Capsule, Cylinder, SweptPoint, Box };

// A target's hit volumes placed in the world for one hit pass, in the target's order, and a
// sphere that holds them all: a hit that cannot reach that sphere reaches none of them.
struct CPlacedHitVolume {
    D3DXVECTOR3 centre;
    float radius;
};
class CPlacedHitVolumes {
public:
    void Clear();
    void Add(const D3DXVECTOR3& centre, float radius);
    std::size_t Size() const { return volumes_.size(); }
    const CPlacedHitVolume& operator[](std::size_t i) const { return volumes_[i]; }
    // False when a radius is negative or a value not finite: then every volume is tested.
    bool HasBound() const { return bounded_ && !volumes_.empty(); }
    // Each volume lies within the sphere: |centre - bound centre| + radius <= bound radius.
    const double* BoundCentre() const { return boundCentre_; }
    double BoundRadius() const { return boundRadius_; }

private:
    std::vector<CPlacedHitVolume> volumes_;
    bool bounded_ = true;
    double boundCentre_[3] = {0, 0, 0};
    double boundRadius_ = 0.0;
};

class CHitVolume {
public:
    virtual ~CHitVolume() = default;
    virtual HitVolumeKind GetKind() const = 0;
    // World point (point), world A (segments) or centre (box).
    virtual D3DXVECTOR3 GetPosition() const = 0;
    virtual void SetPosition(const D3DXVECTOR3& point) = 0;
    virtual void Transform(const D3DXMATRIX& m) = 0;
    // Follows the hit's attach space.
    virtual void Update(CHit& hit) = 0;
    virtual bool Intersects(const D3DXVECTOR3& centre, float targetRadius, float hitRadius) = 0;
    // The first of the target's volumes that Intersects accepts, or -1. The shapes pass over a
    // target whose bound they cannot reach (with room for the tests' rounding, so the answer is
    // always that of testing each volume in turn) and test the volumes without a call each.
    virtual int FirstTouched(const CPlacedHitVolumes& target, float hitRadius);
    // The ground box (x, z) outside which no target's bound can be touched, with room for the
    // tests' rounding; false when the shape cannot say (every target is then tested).
    virtual bool ReachBox(float hitRadius, float low[2], float high[2]) const;
};

class CPointVolume final : public CHitVolume {
public:
    explicit CPointVolume(const D3DXVECTOR3& local) : local(local), world(local) {}
    HitVolumeKind GetKind() const override { return HitVolumeKind::Point; }
    D3DXVECTOR3 GetPosition() const override { return world; }
    void SetPosition(const D3DXVECTOR3& point) override { local = point; }
    void Transform(const D3DXMATRIX& m) override;
    void Update(CHit& hit) override;
    bool Intersects(const D3DXVECTOR3& centre, float targetRadius, float hitRadius) override;
    int FirstTouched(const CPlacedHitVolumes& target, float hitRadius) override;
    bool ReachBox(float hitRadius, float low[2], float high[2]) const override;

    D3DXVECTOR3 local;
    D3DXVECTOR3 world;
};

// A segment A-B with a radius: the capsule and the base of the cylinder and swept point.
class CSegmentVolume : public CHitVolume {
public:
    CSegmentVolume(const D3DXVECTOR3& a, const D3DXVECTOR3& b) : localA(a), localB(b), worldA(a), worldB(b) {}
    D3DXVECTOR3 GetPosition() const override { return worldA; }
    // Moves the local segment so that A lies at the point (B keeps its offset).
    void SetPosition(const D3DXVECTOR3& point) override;
    void Transform(const D3DXMATRIX& m) override;
    // World A, B from the hit's attach matrix; attach mode -3 stretches B by the hit's scale.
    void Update(CHit& hit) override;
    bool Intersects(const D3DXVECTOR3& centre, float targetRadius, float hitRadius) override;
    int FirstTouched(const CPlacedHitVolumes& target, float hitRadius) override;
    bool ReachBox(float hitRadius, float low[2], float high[2]) const override;

    D3DXVECTOR3 localA;
    D3DXVECTOR3 localB;
    D3DXVECTOR3 worldA;
    D3DXVECTOR3 worldB;
};

class CCapsuleVolume final : public CSegmentVolume {
public:
    using CSegmentVolume::CSegmentVolume;
    HitVolumeKind GetKind() const override { return HitVolumeKind::Capsule; }
};

// Flat caps: beyond its ends only the target's radius counts.
class CCylinderVolume final : public CSegmentVolume {
public:
    using CSegmentVolume::CSegmentVolume;
    HitVolumeKind GetKind() const override { return HitVolumeKind::Cylinder; }
    void SetPosition(const D3DXVECTOR3& point) override;
    void Transform(const D3DXMATRIX& m) override;
    void Update(CHit& hit) override;
    bool Intersects(const D3DXVECTOR3& centre, float targetRadius, float hitRadius) override;
    int FirstTouched(const CPlacedHitVolumes& target, float hitRadius) override;

private:
    // Intersects with the axis d = B - A and its squared length dd worked out by the caller.
    bool IntersectsAlong(const D3DXVECTOR3& p, float targetRadius, float hitRadius, const D3DXVECTOR3& d, float dd);

    D3DXVECTOR3 axis_{0, 0, 0};
    bool axisStale_ = true;
};

// Follows a node: kind 2 (keep start) covers the whole path since the first step, kind 3 the
// last step's movement.
class CSweptPointVolume final : public CSegmentVolume {
public:
    CSweptPointVolume(const D3DXVECTOR3& a, const D3DXVECTOR3& b, bool keepStart)
        : CSegmentVolume(a, b), keepStart(keepStart)
    {
    }
    HitVolumeKind GetKind() const override { return HitVolumeKind::SweptPoint; }
    void Update(CHit& hit) override;

    bool keepStart;
    bool started = false;
};

// Axis-aligned, strict bounds; the hit radius is not used.
class CBoxVolume final : public CHitVolume {
public:
    CBoxVolume(const D3DXVECTOR3& centre, const D3DXVECTOR3& size);
    HitVolumeKind GetKind() const override { return HitVolumeKind::Box; }
    D3DXVECTOR3 GetPosition() const override { return centre; }
    void SetPosition(const D3DXVECTOR3& point) override;
    void Transform(const D3DXMATRIX&) override {}
    void Update(CHit&) override {}
    bool Intersects(const D3DXVECTOR3& centre, float targetRadius, float hitRadius) override;
    int FirstTouched(const CPlacedHitVolumes& target, float hitRadius) override;
    bool ReachBox(float hitRadius, float low[2], float high[2]) const override;

    D3DXVECTOR3 centre;
    D3DXVECTOR3 minimum;
    D3DXVECTOR3 size;
};

// The volume for two points and a shape kind (0 capsule, 1 cylinder, 2 growing swept point,
// 3 stepping swept point, else a point); equal points give a point whatever the kind.
bren::ref_object<CHitVolume> MakeHitVolume(const D3DXVECTOR3& a, const D3DXVECTOR3& b, std::uint8_t shapeKind);

// Squared distance from p to the segment a-b.
float SegmentDistanceSq(const D3DXVECTOR3& p, const D3DXVECTOR3& a, const D3DXVECTOR3& b);

struct CHitVictim {
    std::int32_t id = 0;
    // -1: never again.
    std::int32_t stepsLeft = -1;
};

class CHit {
public:
    CHit(const CAttackDefinition& definition, const WorldObjectEntry& attacker, float scale,
         const bren::TransformNodeRef& attachNode, const bren::TransformNodeRef& referenceNode);
    ~CHit();
    CHit(const CHit&) = delete;
    CHit& operator=(const CHit&) = delete;

    // The policy's step; when alive, the shape follows its space. Once per frame.
    bool Step();
    // The shape's test with the hit radius (policy radius x scale).
    bool Test(const D3DXVECTOR3& centre, float targetRadius);
    float GetRadius() const;
    // A target struck: the policy records it.
    void Register(std::int32_t targetId);
    bool IsVictim(std::int32_t id) const;
    void Finish() { finished = true; }
    bool IsFinished() const { return finished; }
    D3DXVECTOR3 GetPosition() const;
    // The attach node's world matrix in the reference node's space; the identity when that
    // cannot be inverted. Throws the null-handle exception without an attach node.
    void GetAttachMatrix(D3DXMATRIX* out) const;
    void SetShape(const D3DXVECTOR3& a, const D3DXVECTOR3& b, std::uint8_t shapeKind);
    // A box whose minimum corner is centre - size / 2.
    void SetBoxShape(const D3DXVECTOR3& centre, const D3DXVECTOR3& size);
    void SetPosition(const D3DXVECTOR3& point);
    void TransformShape(const D3DXMATRIX& m);
    // Places the hit by a world transform instead of its attacker's node (hits whose definition
    // leaves the placement to their creator).
    void SetTransform(const D3DXMATRIX& m);
    // mask & (definition attributes | extra attributes) != 0.
    bool HasAttribute(std::uint32_t mask) const;
    // Each of the six rates = the effective "mob1".."mob6", limited to -100..100.
    void SetMonsterRates(CParamBlock& params);
    // Adds delta to the rate of a monster-kind flag, limited to -100..100; flag 0 does nothing.
    void AddMonsterRate(std::uint32_t monsterFlag, std::int32_t delta);
    // (rate + 100) x 0.01; 1.0 for flag 0.
    float GetMonsterRate(std::uint32_t monsterFlag) const;
    // Arms the hit: a weapon's capsule, the impact-sound selector, an element for physical hits
    // without one.
    void Activate(const CWeaponDescription* weapon, std::uint32_t elementFlag);

    const CAttackDefinition* definition;
    std::uint32_t extraAttributes = 0;
    std::int32_t attackerSide = -1;
    bren::ref_object<CHitTiming> timing;
    bren::TransformNodeRef attachNode;
    bren::TransformNodeRef referenceNode;
    WorldObjectEntry attacker;
    std::uint8_t attackerLevel = 0;
    std::int32_t attackValue = 0;
    float damageFactor = 0.0f;
    float randomFactor = 0.0f;
    float magicFactor = 1.0f;
    std::int32_t monsterRates[6] = {};
    float extraFactor = 1.0f;
    float finalFactor = 1.0f;
    std::uint32_t element = 0;
    // The attacker's strength in the hit's element ((clamped total + 100) x 0.01) and the
    // party-strength scale of special hits, both set by the attacker's StartHit.
    float elementMultiplier = 1.0f;
    float partyScale = 1.0f;
    // The player's two scales of the damage routine: its own hits, and hits of a spent side.
    float playerScales[2] = {1.0f, 1.0f};
    std::int32_t impactEffect = 0;
    std::int32_t impactSound = 0;
    bool finished = false;
    float scale = 1.0f;
    std::vector<CHitVictim> victims;
    bren::ref_object<CHitVolume> shape;
    std::int32_t serial = 0;
    std::int32_t tag = -1;
    // An effect whose node a swept shape follows instead of the attacker.
    bren::CEffect* carrier = nullptr;
};

using HitRef = bren::ref_object<CHit>;

// A new hit of the definition for the attacker (side from the attacker, -1 without one).
HitRef CreateHit(const CAttackDefinition& definition, const WorldObjectEntry& attacker, float scale,
                 const bren::TransformNodeRef& attachNode, const bren::TransformNodeRef& referenceNode);
// A new hit of another definition that strikes for the source hit's attacker with its values.
HitRef MakeHit(const CHit& source, const CAttackDefinition& definition, const bren::TransformNodeRef& attachNode,
               float scale);

// The impact sound of a selector 1, 2 or 3 (else 0) for a weapon (or none) and an element flag.
std::int32_t ResolveImpactSound(std::uint32_t selector, const CWeaponDescription* weapon, std::uint32_t elementFlag);
// The impact effect of an element flag; -1 for a flag outside the ten elements.
std::int32_t ElementImpactEffect(std::uint32_t elementFlag);

// The values the scene's attack gives a new hit: the attacker's level, its attack stat for the
// hit's kind, a random factor drawn from the attacker's skill, and the extra factor 0.5; the
// damage factor stays the definition's.
void ApplySceneAttackValues(CHit& hit, CParamBlock& attackerStats);

} // namespace thv
