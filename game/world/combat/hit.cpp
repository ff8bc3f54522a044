/*
 * Runs live attacks: how long each one lasts, where its shape lies, whom it touches and what it
 * carries into the damage. A hit is built from a definition, which picks a timing policy and a
 * volume; Activate may then swap the volume, sound and element. On each step the policy advances
 * first, then the volume is placed from the attach matrix or a followed node. Targets are tested
 * against the volume with the policy's radius times the hit's scale, and a strike is recorded
 * through the policy in the victim list, which the tests themselves do not consult. A volume's
 * cheap rejection by the target's bounding sphere must only reject what the exact float tests
 * would also reject.
 */
#include "game/world/combat/hit.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "framework/core/exception.h"
#include "framework/core/random.h"
#include "framework/effect/effect.h"
#include "framework/scene/maths.h"
#include "game/data/enumerations.h"
#include "game/world/combat/param_block.h"

namespace thv {

namespace {

// Row vector times matrix: the translation sits in the fourth row and there is no divide by w, so
// only affine matrices give a correct point.
D3DXVECTOR3 TransformPoint(const D3DXVECTOR3& v, const D3DXMATRIX& m)
{
    return D3DXVECTOR3(v.x * m._11 + v.y * m._21 + v.z * m._31 + m._41, v.x * m._12 + v.y * m._22 + v.z * m._32 + m._42,
                       v.x * m._13 + v.y * m._23 + v.z * m._33 + m._43);
}

float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float LengthSq(const D3DXVECTOR3& v) { return Dot(v, v); }

// The sum of two radii, rounded to single precision, squared (float arithmetic evaluates in
// single precision here: no wider intermediate, no fused multiply-add).
float ReachSq(float targetRadius, float hitRadius)
{
    static_assert(FLT_EVAL_METHOD == 0);
    const float sum = targetRadius + hitRadius;
    return sum * sum;
}

D3DXVECTOR3 Unit(const D3DXVECTOR3& v)
{
    // A vector without length gives the zero vector instead of a division by zero; the cylinder's
    // cap test relies on this for a target lying on its axis.
    const float l = std::sqrt(LengthSq(v));
    return l > 0.0f ? v * (1.0f / l) : D3DXVECTOR3(0, 0, 0);
}

// Steps left of every victim entry other than "never again" go down by one; an entry that
// runs out leaves the list, so the target may be struck again.
void AgeVictims(CHit& hit)
{
    auto& victims = hit.victims;
    for (auto it = victims.begin(); it != victims.end();) {
        // The test for -1 comes first, so a permanent entry is not counted down. A delay of 3
        // leaves the list on the third ageing; a delay of 0 or 1 leaves it on the first.
        if (it->stepsLeft != -1 && --it->stepsLeft <= 0) {
            it = victims.erase(it);
            continue;
        }
        ++it;
    }
}

float GrowingRadius(std::int32_t count, std::int32_t duration, float a, float b)
{
    // A duration of 0 keeps the start radius. Growing from 1 to 3 over 10 steps, count 5 gives 1 +
    // 0.5 * 2 = 2, and the end radius is reached on the last live step.
    const float ratio = duration != 0 ? static_cast<float>(count) / static_cast<float>(duration) : 0.0f;
    return a + ratio * (b - a);
}

bool PastDuration(std::int32_t count, std::int32_t duration)
{
    // Compared as unsigned, so a negative duration becomes a huge limit: -1 turns into 4294967295,
    // and a count of 1 is not past it.
    return static_cast<std::uint32_t>(count) > static_cast<std::uint32_t>(duration);
}

// A segment's test with what depends on the segment alone worked out once for all the targets;
// the same operations in the same order as a test that works them out each time.
struct HitSegment {
    // l is computed from ab, so ab must stay declared before l: members are initialised in the
    // order of their declaration.
    HitSegment(const D3DXVECTOR3& a_, const D3DXVECTOR3& b_) : a(a_), b(b_), ab(b_ - a_), l(LengthSq(ab)) {}
    float DistanceSq(const D3DXVECTOR3& p) const
    {
        const D3DXVECTOR3 ap = p - a;
        const float t = Dot(ap, ab);
        // t is the projection on ab, not divided by its length, so the far end is at t == l. A
        // segment without length has t == 0 and leaves here, which keeps the division below from
        // meeting l == 0.
        if (t <= 0.0f)
            return LengthSq(ap);
        if (t >= l)
            return LengthSq(p - b);
        // Pythagoras without a root. For a = (0,0,0), b = (4,0,0), p = (1,3,0): t = 4, l = 16, and
        // 10 - 16 / 16 = 9, the square of the distance 3.
        return LengthSq(ap) - t * t / l;
    }
    D3DXVECTOR3 a, b, ab;
    float l;
};

double BoundLength(double x, double y, double z) { return std::sqrt(x * x + y * y + z * z); }
// At least the length, without a root.
double LengthAbove(double x, double y, double z) { return std::fabs(x) + std::fabs(y) + std::fabs(z); }

// True only when no volume of the target can pass the test of the segment a-b (a point when
// a == b; a cylinder too, whose accepted centres lie within its reach of the segment). The
// single-precision tests lose up to about 23 units in the last place of |p - a|^2 to rounding,
// which lets them accept a centre up to 1.3e-3 (|p - a| + reach) farther than the exact reach;
// the bound clears the reach by more than three times that (with |c - a| + |c - b| at most
// 2 (distance + |b - a|)), in double precision, and without a root. A negative hit radius (the
// tests square the sums) or a value that is not finite tests each volume.
bool BeyondSegmentReach(const CPlacedHitVolumes& target, const D3DXVECTOR3& a, const D3DXVECTOR3& b, float hitRadius)
{
    // Written as a negated >= so that NaN is refused too. Returning false is the cautious answer:
    // the caller then tests each volume.
    if (!target.HasBound() || !(hitRadius >= 0.0f) || !std::isfinite(hitRadius))
        return false;
    const double* c = target.BoundCentre();
    const double bound = target.BoundRadius();
    // Widened to double before the subtraction, so the difference itself is not rounded to float.
    const double ab[3] = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
    const double ac[3] = {c[0] - a.x, c[1] - a.y, c[2] - a.z};
    const double l = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
    const double t = ac[0] * ab[0] + ac[1] * ab[1] + ac[2] * ab[2];
    const double acSq = ac[0] * ac[0] + ac[1] * ac[1] + ac[2] * ac[2];
    double distanceSq = acSq;
    // With a == b both t and l are 0; the check t > 0 keeps that case on the distance to a, and
    // also ensures that l is above 0 in the division below.
    if (t > 0.0 && t >= l) {
        const double bc[3] = {c[0] - b.x, c[1] - b.y, c[2] - b.z};
        distanceSq = bc[0] * bc[0] + bc[1] * bc[1] + bc[2] * bc[2];
    } else if (t > 0.0) {
        distanceSq = acSq - t * t / l;
    }
    const double reach = bound + hitRadius;
    // distance - reach > 4e-3 (2 distance + 2 |b - a| + bound + reach) + 1e-5 (|a| + |b| + 1)
    const double beyond = reach + 4e-3 * (2.0 * LengthAbove(ab[0], ab[1], ab[2]) + bound + reach) +
                          1e-5 * (LengthAbove(a.x, a.y, a.z) + LengthAbove(b.x, b.y, b.z) + 1.0);
    // 0.992 is 1 - 2 * 4e-3: the distance term of the inequality above moved to the left side. For
    // a point hit at the origin with bound 1 and hit radius 1, beyond is 2 + 0.012 + 0.00001, so a
    // target is passed over only from a distance of about 2.028 instead of 2.
    return distanceSq * (0.992 * 0.992) > beyond * beyond;
}

// True only when no volume of the target can be inside the box widened by its radius on some
// axis (a volume's centre plus or less its radius stays within the bound's); the widened
// bounds' rounding is a few units in the last place, far inside the margin.
bool BeyondBoxReach(const CPlacedHitVolumes& target, const D3DXVECTOR3& minimum, const D3DXVECTOR3& size)
{
    if (!target.HasBound())
        return false;
    const double* c = target.BoundCentre();
    const double bound = target.BoundRadius();
    const float low[3] = {minimum.x, minimum.y, minimum.z};
    const float extent[3] = {size.x, size.y, size.z};
    for (int k = 0; k < 3; ++k) {
        const double lo = low[k], hi = double(low[k]) + extent[k];
        const double margin = 1e-5 * (std::fabs(lo) + std::fabs(hi) + bound + 1.0);
        // One separated axis is enough. With a box from 0 to 10 on x and a bound of radius 1
        // centred at x = 12, 11 lies above 10 plus the margin, so no volume can be inside.
        if (c[k] + bound < lo - margin || c[k] - bound > hi + margin)
            return true;
    }
    return false;
}

// The box of two points (x, z) grown by a reach, with a margin far beyond the float tests'
// rounding; false for a reach or a point that is not finite.
bool GrownBox(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float reach, float low[2], float high[2])
{
    // On a false return low and high are left unwritten, so a caller must not read them.
    if (!(reach >= 0.0f) || !std::isfinite(reach))
        return false;
    const float xs[2] = {std::min(a.x, b.x), std::max(a.x, b.x)};
    const float zs[2] = {std::min(a.z, b.z), std::max(a.z, b.z)};
    if (!std::isfinite(xs[0]) || !std::isfinite(xs[1]) || !std::isfinite(zs[0]) || !std::isfinite(zs[1]))
        return false;
    // The margin grows with the coordinates because float rounding does. A point at the origin
    // with reach 1 gets 0.05 + 0.01, so its box runs from -1.06 to 1.06 on both axes.
    const float margin = 0.05f + reach * 0.01f +
                         1e-3f * (std::fabs(xs[0]) + std::fabs(xs[1]) + std::fabs(zs[0]) + std::fabs(zs[1]));
    low[0] = xs[0] - reach - margin;
    low[1] = zs[0] - reach - margin;
    high[0] = xs[1] + reach + margin;
    high[1] = zs[1] + reach + margin;
    return true;
}

} // namespace

bool CHitVolume::ReachBox(float, float[2], float[2]) const { return false; }

bool CPointVolume::ReachBox(float hitRadius, float low[2], float high[2]) const
{
    return GrownBox(world, world, hitRadius, low, high);
}

// The cylinder reaches no farther than the capsule of its segment (its flat caps only less).
bool CSegmentVolume::ReachBox(float hitRadius, float low[2], float high[2]) const
{
    return GrownBox(worldA, worldB, hitRadius, low, high);
}

// The box's own bounds: the hit radius is not used.
bool CBoxVolume::ReachBox(float, float low[2], float high[2]) const
{
    return GrownBox(minimum, minimum + size, 0.0f, low, high);
}

// Target volumes.

void CPlacedHitVolumes::Clear()
{
    // boundCentre_ may keep its old value: the first Add afterwards overwrites it.
    volumes_.clear();
    bounded_ = true;
    boundRadius_ = 0.0;
}

void CPlacedHitVolumes::Add(const D3DXVECTOR3& centre, float radius)
{
    // Stored before the bound is looked at, so a volume with unusable numbers is still tested, and
    // a size of 1 below means that this is the first one.
    volumes_.push_back({centre, radius});
    if (!bounded_)
        return;
    if (!(radius >= 0.0f) || !std::isfinite(radius) || !std::isfinite(centre.x) || !std::isfinite(centre.y) ||
        !std::isfinite(centre.z)) {
        // Stays off until Clear: one bad volume means the sphere can no longer vouch for the whole
        // set.
        bounded_ = false;
        return;
    }
    const double p[3] = {centre.x, centre.y, centre.z};
    const double r = radius;
    const double away = BoundLength(p[0] - boundCentre_[0], p[1] - boundCentre_[1], p[2] - boundCentre_[2]);
    // Already inside the sphere, nothing to grow. For the first volume the centre is left over
    // from earlier use, so away means nothing yet and the size check skips this test.
    if (volumes_.size() > 1 && away + r <= boundRadius_)
        return;
    // The first volume, or one that swallows the old sphere, becomes the bound itself.
    if (volumes_.size() == 1 || away + boundRadius_ <= r) {
        std::copy(p, p + 3, boundCentre_);
        boundRadius_ = r;
        return;
    }
    // The smallest sphere that holds the old one and the new volume.
    const double grown = (away + boundRadius_ + r) * 0.5;
    // away cannot be 0 here, since of two concentric spheres one holds the other and a test above
    // has returned. Old sphere at 0 with radius 1, new volume at 4 with radius 1: grown = 3, k =
    // 0.5, and the centre moves to 2, covering -1 to 5.
    const double k = (grown - boundRadius_) / away;
    for (int i = 0; i < 3; ++i)
        boundCentre_[i] += (p[i] - boundCentre_[i]) * k;
    boundRadius_ = grown;
}

int CHitVolume::FirstTouched(const CPlacedHitVolumes& target, float hitRadius)
{
    // Walks in the target's order, so the lowest touched index wins even if a later volume is
    // nearer.
    for (std::size_t i = 0; i < target.Size(); ++i)
        if (Intersects(target[i].centre, target[i].radius, hitRadius))
            return static_cast<int>(i);
    return -1;
}

// Timing policies.

CTimedHitTiming::CTimedHitTiming(std::int32_t duration, float startRadius, float endRadius)
    : duration_(duration), startRadius_(startRadius), endRadius_(endRadius)
{
}

float CTimedHitTiming::GetRadius() const { return GrowingRadius(count_, duration_, startRadius_, endRadius_); }

bool CTimedHitTiming::Step(CHit& hit)
{
    // Counted before the check: a duration of 3 returns true on three steps and ends the hit on
    // the fourth, while a duration of 0 ends it on the first.
    ++count_;
    if (PastDuration(count_, duration_)) {
        hit.finished = true;
        return false;
    }
    return !hit.finished;
}

// The number of targets is not limited, and -1 bars each of them for the rest of the hit's life.
void CTimedHitTiming::Register(CHit& hit, std::int32_t targetId) { hit.victims.push_back({targetId, -1}); }

CCountedHitTiming::CCountedHitTiming(std::int32_t hitCount, std::int32_t rehitDelay, float startRadius,
                                     float endRadius)
    : hitsLeft_(hitCount), rehitDelay_(rehitDelay), radius_((startRadius + endRadius) * 0.5f)
{
}

float CCountedHitTiming::GetRadius() const { return radius_; }

bool CCountedHitTiming::Step(CHit& hit)
{
    // The spent count is noticed on the step after the last strike, so the hit stays live for the
    // remainder of the frame in which it ran out. A negative hit count does not equal 0 and sets
    // no limit.
    if (hitsLeft_ == 0) {
        hit.finished = true;
        return false;
    }
    AgeVictims(hit);
    return !hit.finished;
}

void CCountedHitTiming::Register(CHit& hit, std::int32_t targetId)
{
    // Stops at 0 when more targets are struck in the same frame. Going below would turn a spent
    // hit into one without a limit, because Step compares with 0 exactly.
    if (hitsLeft_ > 0)
        --hitsLeft_;
    hit.victims.push_back({targetId, rehitDelay_});
}

CTimedCountedHitTiming::CTimedCountedHitTiming(std::int32_t hitCount, std::int32_t rehitDelay, std::int32_t duration,
                                               float startRadius, float endRadius)
    : CCountedHitTiming(hitCount, rehitDelay, startRadius, endRadius),
      duration_(duration),
      startRadius_(startRadius),
      endRadius_(endRadius)
{
}

// Keeps its own two radii because the base class stores only their mean.
float CTimedCountedHitTiming::GetRadius() const { return GrowingRadius(count_, duration_, startRadius_, endRadius_); }

bool CTimedCountedHitTiming::Step(CHit& hit)
{
    // The time limit is checked first; the strike limit and the ageing of victims then follow in
    // the base class, so whichever limit comes first ends the hit.
    ++count_;
    if (PastDuration(count_, duration_)) {
        hit.finished = true;
        return false;
    }
    return CCountedHitTiming::Step(hit);
}

bren::ref_object<CHitTiming> MakeHitTiming(const CAttackDefinition& d)
{
    switch (d.GetTimingKind()) {
    case 1:
        return bren::ref_object<CHitTiming>(
            new CCountedHitTiming(d.GetHitCount(), d.GetRehitDelay(), d.GetStartRadius(), d.GetEndRadius()));
    case 2:
        return bren::ref_object<CHitTiming>(new CTimedCountedHitTiming(
            d.GetHitCount(), d.GetRehitDelay(), d.GetDuration(), d.GetStartRadius(), d.GetEndRadius()));
    default:
        return bren::ref_object<CHitTiming>(
            new CTimedHitTiming(d.GetDuration(), d.GetStartRadius(), d.GetEndRadius()));
    }
}

// Volumes.

float SegmentDistanceSq(const D3DXVECTOR3& p, const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    return HitSegment(a, b).DistanceSq(p);
}

// Changes only the local point; the tests read world, which follows at the next Update.
void CPointVolume::Transform(const D3DXMATRIX& m) { local = TransformPoint(local, m); }

void CPointVolume::Update(CHit& hit)
{
    D3DXMATRIX m;
    hit.GetAttachMatrix(&m);
    world = TransformPoint(local, m);
}

bool CPointVolume::Intersects(const D3DXVECTOR3& centre, float targetRadius, float hitRadius)
{
    // Strict: spheres that just touch do not count. Radii 1 and 2 at distance 3 compare 9 < 9 and
    // miss.
    return LengthSq(centre - world) < ReachSq(targetRadius, hitRadius);
}

int CPointVolume::FirstTouched(const CPlacedHitVolumes& target, float hitRadius)
{
    // A point is a segment whose two ends coincide, so the same rejection serves it.
    if (BeyondSegmentReach(target, world, world, hitRadius))
        return -1;
    for (std::size_t i = 0; i < target.Size(); ++i)
        if (CPointVolume::Intersects(target[i].centre, target[i].radius, hitRadius))
            return static_cast<int>(i);
    return -1;
}

void CSegmentVolume::SetPosition(const D3DXVECTOR3& point)
{
    // B must move first, while localA still holds the old position; the other order would lose the
    // offset between them.
    localB = point + (localB - localA);
    localA = point;
}

void CSegmentVolume::Transform(const D3DXMATRIX& m)
{
    localA = TransformPoint(localA, m);
    localB = TransformPoint(localB, m);
}

void CSegmentVolume::Update(CHit& hit)
{
    D3DXMATRIX m;
    hit.GetAttachMatrix(&m);
    worldA = TransformPoint(localA, m);
    worldB = TransformPoint(localB, m);
    // Stretched after the transform, with A fixed: a scale of 2 puts B twice as far from A along
    // the same world direction. The hit's radius is scaled separately in CHit::GetRadius.
    if (hit.definition->GetAttachMode() == kHitAttachStretch)
        worldB = worldA + (worldB - worldA) * hit.scale;
}

bool CSegmentVolume::Intersects(const D3DXVECTOR3& centre, float targetRadius, float hitRadius)
{
    return HitSegment(worldA, worldB).DistanceSq(centre) < ReachSq(targetRadius, hitRadius);
}

int CSegmentVolume::FirstTouched(const CPlacedHitVolumes& target, float hitRadius)
{
    if (BeyondSegmentReach(target, worldA, worldB, hitRadius))
        return -1;
    const HitSegment segment(worldA, worldB);
    for (std::size_t i = 0; i < target.Size(); ++i)
        if (segment.DistanceSq(target[i].centre) < ReachSq(target[i].radius, hitRadius))
            return static_cast<int>(i);
    return -1;
}

void CCylinderVolume::SetPosition(const D3DXVECTOR3& point)
{
    CSegmentVolume::SetPosition(point);
    axisStale_ = true;
}

void CCylinderVolume::Transform(const D3DXMATRIX& m)
{
    CSegmentVolume::Transform(m);
    axisStale_ = true;
}

void CCylinderVolume::Update(CHit& hit)
{
    CSegmentVolume::Update(hit);
    // axis_ is cached from the world ends, so whatever moves them must mark it stale, or the cap
    // test would use the old direction.
    axisStale_ = true;
}

bool CCylinderVolume::Intersects(const D3DXVECTOR3& p, float targetRadius, float hitRadius)
{
    const D3DXVECTOR3 d = worldB - worldA;
    return IntersectsAlong(p, targetRadius, hitRadius, d, LengthSq(d));
}

int CCylinderVolume::FirstTouched(const CPlacedHitVolumes& target, float hitRadius)
{
    if (BeyondSegmentReach(target, worldA, worldB, hitRadius))
        return -1;
    const D3DXVECTOR3 d = worldB - worldA;
    const float dd = LengthSq(d);
    for (std::size_t i = 0; i < target.Size(); ++i)
        if (IntersectsAlong(target[i].centre, target[i].radius, hitRadius, d, dd))
            return static_cast<int>(i);
    return -1;
}

// Between the ends this is the capsule's test. Beyond an end it finds the point of the flat cap
// disc nearest to the target's centre and asks whether the target's own radius covers it. The
// cap's rim is set by hitRadius, which therefore does not lengthen the cylinder.
bool CCylinderVolume::IntersectsAlong(const D3DXVECTOR3& p, float targetRadius, float hitRadius, const D3DXVECTOR3& d,
                                      float dd)
{
    // t is a fraction of the axis, 0 at A and 1 at B. Without an axis it is 0, which makes this a
    // sphere test around A.
    const float t = dd > 0.0f ? Dot(p - worldA, d) / dd : 0.0f;
    if (t >= 0.0f && t <= 1.0f) {
        const D3DXVECTOR3 closest = worldA + d * t;
        return LengthSq(closest - p) < ReachSq(targetRadius, hitRadius);
    }
    // The root for the unit axis is taken only when a target lies beyond an end, and then kept
    // until the shape moves.
    if (axisStale_) {
        axis_ = Unit(d);
        axisStale_ = false;
    }
    // Here t is outside 0..1, so its sign tells which cap is meant; n points out of the cylinder
    // at that end.
    const D3DXVECTOR3 c = t > 0.0f ? worldB : worldA;
    const D3DXVECTOR3 n = t > 0.0f ? axis_ : -axis_;
    // Height of p above the cap's plane. Taking it off gives q, the foot of p on that plane; if
    // even the foot is farther than the target's radius, the cap cannot be reached.
    const float o = Dot(n, p) - Dot(n, c);
    const D3DXVECTOR3 q = p - n * o;
    const float rr = targetRadius * targetRadius;
    if (LengthSq(q - p) > rr)
        return false;
    const D3DXVECTOR3 u = Unit(q - c);
    // Clamped to the rim. With B = (0,0,10), the axis along +Z, hit radius 2, target radius 1 and
    // p = (2.5,0,10.5): w = min(2.5, 2) = 2, nearest = (2,0,10), and 0.25 + 0.25 < 1 is a hit. A
    // target on the axis has a zero u, so nearest is the cap's centre.
    const float w = std::min(Dot(p - c, u), hitRadius);
    const D3DXVECTOR3 nearest = c + u * w;
    return LengthSq(nearest - p) < rr;
}

// Places the world ends straight from the followed node's position; the local points, the attach
// matrix and the stretch mode play no part.
void CSweptPointVolume::Update(CHit& hit)
{
    // The last end becomes the new start before the node is read. With the node at x = 1, 2, 3 on
    // three steps, the third segment runs from 2 to 3; with keepStart it runs from 1 to 3.
    if (!keepStart)
        worldA = worldB;
    bren::CTransformNode* node = nullptr;
    // The carrier takes precedence over the attacker. It is a plain pointer, so the effect has to
    // live as long as the hit refers to it.
    if (hit.carrier) {
        node = hit.carrier->node.get();
    } else {
        if (hit.attacker.empty()) {
            // CHit::Step reads this flag after the update, so the hit ends in this same step.
            hit.finished = true;
            return;
        }
        node = hit.attacker->GetAttachNode(hit.definition->GetAttachIndex()).get();
    }
    // A node the attacker's visual does not have leaves the shape where it was.
    if (!node)
        return;
    D3DXVECTOR3 p;
    node->GetWorldPosition(&p);
    // The first position read sets both ends. Otherwise the first segment would sweep from the
    // definition's untransformed point to the node.
    if (!started) {
        started = true;
        worldA = p;
    }
    worldB = p;
}

// The initialisers read the parameters, not the members: minimum is initialised before size. size
// is the full extent, so the box reaches half of it to each side.
CBoxVolume::CBoxVolume(const D3DXVECTOR3& centre_, const D3DXVECTOR3& size_)
    : centre(centre_), minimum(centre_ - size_ * 0.5f), size(size_)
{
}

void CBoxVolume::SetPosition(const D3DXVECTOR3& point)
{
    // The bounds move with the centre; a box whose centre moved alone would strike where it was.
    centre = point;
    minimum = point - size * 0.5f;
}

bool CBoxVolume::Intersects(const D3DXVECTOR3& p, float r, float)
{
    // Each side is pushed out by the target's radius and the corners stay square. For a box from 0
    // to 4 and a radius of 1, a centre strictly between -1 and 5 on all three axes is accepted.
    return minimum.x - r < p.x && p.x < minimum.x + size.x + r && minimum.z - r < p.z &&
           p.z < minimum.z + size.z + r && minimum.y - r < p.y && p.y < minimum.y + size.y + r;
}

int CBoxVolume::FirstTouched(const CPlacedHitVolumes& target, float hitRadius)
{
    if (BeyondBoxReach(target, minimum, size))
        return -1;
    for (std::size_t i = 0; i < target.Size(); ++i)
        if (CBoxVolume::Intersects(target[i].centre, target[i].radius, hitRadius))
            return static_cast<int>(i);
    return -1;
}

bren::ref_object<CHitVolume> MakeHitVolume(const D3DXVECTOR3& a, const D3DXVECTOR3& b, std::uint8_t shapeKind)
{
    const bool same = std::fabs(a.x - b.x) < kHitPointEpsilon && std::fabs(a.y - b.y) < kHitPointEpsilon &&
                      std::fabs(a.z - b.z) < kHitPointEpsilon;
    if (!same) {
        switch (shapeKind) {
        case 0:
            return bren::ref_object<CHitVolume>(new CCapsuleVolume(a, b));
        case 1:
            return bren::ref_object<CHitVolume>(new CCylinderVolume(a, b));
        case 2:
            return bren::ref_object<CHitVolume>(new CSweptPointVolume(a, b, true));
        case 3:
            return bren::ref_object<CHitVolume>(new CSweptPointVolume(a, b, false));
        default:
            break;
        }
    }
    return bren::ref_object<CHitVolume>(new CPointVolume(a));
}

// The hit.

CHit::CHit(const CAttackDefinition& d, const WorldObjectEntry& attacker_, float scale_,
           const bren::TransformNodeRef& attachNode_, const bren::TransformNodeRef& referenceNode_)
    : definition(&d),
      attackerSide(attacker_.empty() ? -1 : attacker_->GetSide()),
      timing(MakeHitTiming(d)),
      attachNode(attachNode_),
      referenceNode(referenceNode_),
      attacker(attacker_),
      damageFactor(d.GetDamageFactor()),
      element(d.GetElement()),
      impactEffect(d.GetImpactEffect()),
      impactSound(d.GetImpactSound()),
      scale(scale_),
      shape(MakeHitVolume(d.GetPointA(), d.GetPointB(), d.GetShapeKind()))
{
}

CHit::~CHit()
{
    // The carrier is not released here, because the hit does not own it.
    finished = true;
    shape.release();
    victims.clear();
    attacker.Unregister();
}

bool CHit::Step()
{
    // The policy goes first, so a hit that has run out does not move its shape, and the radius
    // used by this frame's tests already belongs to the new count.
    if (!timing->Step(*this))
        return false;
    shape->Update(*this);
    // Read again because the shape's update can finish the hit, as a swept point does when its
    // attacker is gone.
    return !finished;
}

float CHit::GetRadius() const { return timing->GetRadius() * scale; }

bool CHit::Test(const D3DXVECTOR3& centre, float targetRadius)
{
    // Pure geometry: neither the victim list nor the finished flag is looked at, so the caller has
    // to check IsVictim and IsFinished.
    return shape->Intersects(centre, targetRadius, GetRadius());
}

void CHit::Register(std::int32_t targetId) { timing->Register(*this, targetId); }

// Tells whether a target is barred now, not whether it was ever struck: the counted policies drop
// an entry once its delay runs out.
bool CHit::IsVictim(std::int32_t id) const
{
    for (const CHitVictim& v : victims) {
        if (v.id == id)
            return true;
    }
    return false;
}

D3DXVECTOR3 CHit::GetPosition() const { return shape->GetPosition(); }

void CHit::GetAttachMatrix(D3DXMATRIX* out) const
{
    // The volumes pass in a matrix they have not filled, so the failure case must write one too.
    if (!attachNode->GetMatrixRelativeTo(referenceNode.get(), out))
        D3DXMatrixIdentity(out);
}

void CHit::SetShape(const D3DXVECTOR3& a, const D3DXVECTOR3& b, std::uint8_t shapeKind)
{
    // The new volume starts with world points equal to its local ones; until the next Update it is
    // tested as if the attach matrix were the identity.
    shape = MakeHitVolume(a, b, shapeKind);
}

void CHit::SetBoxShape(const D3DXVECTOR3& centre, const D3DXVECTOR3& size)
{
    // A box ignores Update and TransformShape, so it stays at this centre until SetPosition moves
    // it.
    shape = bren::ref_object<CHitVolume>(new CBoxVolume(centre, size));
}

// A box moves at once. A point, capsule or cylinder moves its local points, which show in the
// tests after the next update.
void CHit::SetPosition(const D3DXVECTOR3& point) { shape->SetPosition(point); }
void CHit::TransformShape(const D3DXMATRIX& m) { shape->Transform(m); }

// Replaces the attach node by a new one holding m and drops the reference node. The shape is
// updated at once so that tests before the next Step see the new place; the timing does not
// advance.
void CHit::SetTransform(const D3DXMATRIX& m)
{
    attachNode = bren::CreateTransformNode(std::string(), m);
    referenceNode.release();
    if (shape)
        shape->Update(*this);
}

bool CHit::HasAttribute(std::uint32_t mask) const
{
    return (mask & (definition->GetAttributes() | extraAttributes)) != 0;
}

namespace {

int MonsterIndex(std::uint32_t flag)
{
    // The lowest set bit picks the kind; bits outside mob1..mob6 have none.
    const std::uint32_t low = flag & (~flag + 1);
    for (int i = 0; i < 6; ++i) {
        if (low == (kMob1 << i))
            return i;
    }
    return -1;
}

std::int32_t ClampRate(std::int32_t v) { return std::clamp(v, -100, 100); }

} // namespace

void CHit::SetMonsterRates(CParamBlock& params)
{
    for (int i = 0; i < 6; ++i)
        monsterRates[i] = ClampRate(params.GetEffective(kMob1 << i));
}

void CHit::AddMonsterRate(std::uint32_t monsterFlag, std::int32_t delta)
{
    const int i = MonsterIndex(monsterFlag);
    if (i < 0)
        return;
    // Added in 64 bits so that a large delta cannot overflow. The limit applies at each call, so
    // order matters: from 50, +80 stops at 100 and -40 then gives 60, while -40 first and +80
    // after gives 90.
    monsterRates[i] = ClampRate(static_cast<std::int32_t>(
        std::clamp<std::int64_t>(std::int64_t(monsterRates[i]) + delta, INT32_MIN, INT32_MAX)));
}

float CHit::GetMonsterRate(std::uint32_t monsterFlag) const
{
    const int i = MonsterIndex(monsterFlag);
    if (i < 0)
        return 1.0f;
    // A rate of 25 gives 1.25, and -100 gives 0, which cancels whatever is multiplied by it.
    return static_cast<float>(monsterRates[i] + 100) * 0.01f;
}

// Selectors 1 and 2 go by the weapon's kind, with 502 when there is none, and 2 takes the sound
// 100 higher: kind 5 gives 500, or 600 for selector 2. Selector 3 ignores the weapon and goes by
// the element alone.
std::int32_t ResolveImpactSound(std::uint32_t selector, const CWeaponDescription* weapon, std::uint32_t elementFlag)
{
    if (selector == 1 || selector == 2) {
        std::int32_t sound = 502;
        if (weapon) {
            switch (weapon->kind) {
            case 0:
            case 1:
                sound = 503;
                break;
            case 2:
            case 3:
                sound = 502;
                break;
            case 4:
                sound = 501;
                break;
            case 5:
            case 6:
                sound = 500;
                break;
            case 7:
            case 8:
                sound = 504;
                break;
            default:
                sound = 300;
                break;
            }
        }
        return selector == 2 ? sound + 100 : sound;
    }
    if (selector == 3)
        return 650 + ElementIndex(elementFlag);
    return 0;
}

std::int32_t ElementImpactEffect(std::uint32_t elementFlag)
{
    // Indexed by ElementIndex, so the entries must stay in its order; a change to the element
    // order has to be made here too.
    static constexpr std::int32_t kEffects[10] = {315, 773, 320, 323, 325, 327, 877, 317, 881, 874};
    const std::int32_t i = ElementIndex(elementFlag);
    return i >= 0 && i < 10 ? kEffects[i] : -1;
}

void CHit::Activate(const CWeaponDescription* weapon, std::uint32_t elementFlag)
{
    const std::uint32_t flags = definition->GetFlags();
    // The capsule lies along local -Z: reaches 1 and 3 give the ends (0,0,-1) and (0,0,-3). It
    // replaces the definition's shape unless the flag forbids it.
    if (weapon && !(flags & kHitKeepShapeUnderWeapon))
        shape = bren::ref_object<CHitVolume>(new CCapsuleVolume(D3DXVECTOR3(0, 0, -weapon->nearReach),
                                                                D3DXVECTOR3(0, 0, -weapon->farReach)));
    // Must come before the element is replaced below: the sound goes by the element the hit
    // already has, not by elementFlag. The field turns from selector into sound number here.
    if ((flags & kHitResolveImpactSound) && impactSound >= 1 && impactSound <= 3)
        impactSound = ResolveImpactSound(static_cast<std::uint32_t>(impactSound), weapon, element);
    // Asks the definition's element, not the hit's own, so an element copied in by MakeHit is
    // replaced as well. A flag without an effect of its own leaves impactEffect unchanged.
    if (elementFlag != 0 && definition->GetElement() == 0 && (flags & kAttackPhysical)) {
        element = elementFlag;
        const std::int32_t effect = ElementImpactEffect(elementFlag);
        if (effect >= 0)
            impactEffect = effect;
    }
}

// The hit keeps a pointer to the definition, not a copy, so the definition must outlive it.
HitRef CreateHit(const CAttackDefinition& definition, const WorldObjectEntry& attacker, float scale,
                 const bren::TransformNodeRef& attachNode, const bren::TransformNodeRef& referenceNode)
{
    return HitRef(new CHit(definition, attacker, scale, attachNode, referenceNode));
}

HitRef MakeHit(const CHit& source, const CAttackDefinition& definition, const bren::TransformNodeRef& attachNode,
               float scale)
{
    // Timing, shape, impact effect and impact sound come from the new definition, and the victim
    // list starts empty, so targets the source has struck can be struck again by this hit.
    HitRef hit(new CHit(definition, source.attacker, scale, attachNode, bren::TransformNodeRef()));
    hit->extraAttributes = source.extraAttributes;
    // The constructor has set side, damage factor and element already; the source's values
    // override them. Copying the side keeps it even when the attacker's entry has since become
    // empty.
    hit->attackerSide = source.attackerSide;
    hit->attackerLevel = source.attackerLevel;
    hit->attackValue = source.attackValue;
    hit->damageFactor = source.damageFactor;
    hit->randomFactor = source.randomFactor;
    hit->magicFactor = source.magicFactor;
    hit->extraFactor = source.extraFactor;
    hit->finalFactor = source.finalFactor;
    hit->element = source.element;
    std::copy(std::begin(source.monsterRates), std::end(source.monsterRates), hit->monsterRates);
    return hit;
}

void ApplySceneAttackValues(CHit& hit, CParamBlock& stats)
{
    const CAttackDefinition& d = *hit.definition;
    const bool physical = (d.GetFlags() & kAttackPhysical) != 0;
    const bool magical = (d.GetFlags() & kAttackMagical) != 0;
    hit.attackerLevel = static_cast<std::uint8_t>(stats.GetEffective(kStatLevel));
    float attack = 0.0f;
    float skill = 0.0f;
    // A hit of both kinds uses the mean of each pair: attack stats of 100 and 60 give 80, skills
    // of 20 and 40 give 30.
    if (physical && magical) {
        attack = (static_cast<float>(stats.GetEffective(d.GetPhysicalAttackStat())) +
                  static_cast<float>(stats.GetEffective(kStatMagicAtk))) *
                 0.5f;
        skill = (static_cast<float>(stats.GetEffective(kStatDex)) + static_cast<float>(stats.GetEffective(kStatCon))) *
                0.5f;
    } else if (physical) {
        attack = static_cast<float>(stats.GetEffective(d.GetPhysicalAttackStat()));
        skill = static_cast<float>(stats.GetEffective(kStatDex));
    } else {
        // Also reached by a hit with neither flag, which therefore counts as magical.
        attack = static_cast<float>(stats.GetEffective(kStatMagicAtk));
        skill = static_cast<float>(stats.GetEffective(kStatCon));
    }
    hit.attackValue = static_cast<std::int32_t>(attack);
    // Avoids dividing by an attack of 0, and no random number is drawn in that case. The value was
    // cut to a whole number above, so a mean of 0.5 lands here too.
    if (hit.attackValue == 0) {
        hit.randomFactor = 1.0f;
    } else {
        // More skill raises the floor and narrows the spread: skill 20 against attack 100 gives a
        // lower end of 0.3, skill 40 gives 0.6.
        const float low = 1.5f * skill / static_cast<float>(hit.attackValue);
        hit.randomFactor = bren::GetRandom().RangeFloat(low, 1.0f);
    }
    hit.extraFactor = 0.5f;
}

} // namespace thv
