/*
 * Moves a character toward a target or lets it roam, one step per update. The approach heads
 * straight for a target in sight and otherwise follows route points, until it is close enough, out
 * of reach, out of route or out of time. Its progress lives in a CApproachState passed through the
 * helpers, which must run in their given order because the target lookup and the close-range look
 * feed the sight check. The wander makes up its own point targets and turns away from walls. Both
 * share the choice of move motion and steer through the brain's TurnToward.
 */
#include "game/world/ai/approach_command.h"

#include <cfloat>
#include <cmath>

#include "framework/core/random.h"
#include "framework/scene/maths.h"
#include "game/world/ai/action_command.h"
#include "game/world/ai/ai_brain.h"
#include "game/world/ai/ai_character.h"
#include "game/world/ai/ai_target.h"
#include "game/world/characters/character.h"
#include "game/world/map/map_points.h"

namespace thv {

namespace {

// Counted in updates: the approach still runs on the 900th and fails on the 901st.
constexpr std::int32_t kApproachFrames = 900;
// cos 5 degrees: a route heading farther off than this is dropped.
constexpr float kHeadingCos = 0.996195f;
constexpr float kStill = 1.1920929e-07f;

float LengthSquared(const D3DXVECTOR3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

// Scales a 32-bit draw to 0 to 1: 2147483648 becomes 0.5. Rounding to float lets the highest draws
// reach 1 itself.
float Uniform() { return static_cast<float>(bren::GetRandom().Next()) * 2.3283064e-10f; }

// One component above the threshold is enough. LeadTarget uses this to avoid dividing by a
// relative speed of zero.
bool Moves(const D3DXVECTOR3& v) { return std::fabs(v.x) > kStill || std::fabs(v.y) > kStill || std::fabs(v.z) > kStill; }

// Without a scene nothing can block, so the way counts as clear.
bool IsWayClear(CCharacter& character, const D3DXVECTOR3& from, const D3DXVECTOR3& to)
{
    CScene* scene = character.GetScene();
    return !scene || !scene->IsLineBlocked(from, to - from);
}

// The flag keeps the motion from being set again on later calls. RunApproach resets it on each
// frame that it moves, so the next stop can set "stand" again.
void Stand(CCharacter& character, std::uint8_t& standing, std::int32_t& motionChanged)
{
    if (standing == 0 && character.GetCurrentMotionName() != "stand") {
        character.SetMotion("stand", 0);
        motionChanged = kSchemeMotionChanged;
    }
    standing = 1;
}

// The move motion for the distance; the fast motion is kept once it has been played.
std::int32_t RunMoveMotion(CAiBrain& brain, float distanceSquared, std::string& lastMotion, std::string& keptMotion)
{
    CCharacter& character = *brain.GetOwner();
    const std::string current = character.GetCurrentMotionName();
    // Once a motion is kept the distance no longer matters, so the character does not drop back to
    // a slower one as it closes in. If another motion has taken over, the kept one returns when
    // the brain allows it.
    if (!keptMotion.empty()) {
        if (brain.CanRethink() && current != keptMotion) {
            character.SetMotion(keptMotion, 0);
            return kSchemeMotionChanged;
        }
        return 0;
    }
    const std::string motion = brain.GetMoveMotion(distanceSquared);
    // Setting the motion that is already playing is avoided, and 0 tells the caller that nothing
    // changed.
    if (motion.empty() || motion == current)
        return 0;
    character.SetMotion(motion, 0);
    lastMotion = motion;
    if (motion == brain.GetActionMotion("move_fast"))
        keptMotion = motion;
    return kSchemeMotionChanged;
}

// Vertical speed is removed so that jumps and falls do not affect the lead. Without physics the
// result is zero, which LeadTarget treats as standing still.
D3DXVECTOR3 VelocityOf(CCharacter& character)
{
    const bren::ref_object<CMotionPhysics>& physics = character.GetPhysics();
    if (physics.empty())
        return D3DXVECTOR3(0, 0, 0);
    D3DXVECTOR3 v = physics->GetVelocity();
    v.y = 0.0f;
    return v;
}

// Ends the approach standing; the move motions are forgotten.
std::uint8_t StopApproach(CApproachState& s, CCharacter& character, std::int32_t& motionChanged, std::uint8_t result)
{
    s.lastMotion.clear();
    s.keptMotion.clear();
    Stand(character, s.standing, motionChanged);
    return result;
}

// Every eleventh frame the target's route point is looked up: one that no link leads to is out
// of reach.
bool FindsTargetUnreachable(CApproachState& s, CScene* scene, const D3DXVECTOR3& T, const CAiTarget& target)
{
    // Released on every call, so that a filled point tells LookForTarget that the lookup ran on
    // this very frame.
    s.targetPoint.release();
    if (++s.targetTimer <= 10)
        return false;
    s.targetTimer = 0;
    if (scene)
        s.targetPoint = scene->FindNearestRoutePoint(T, target.GetLevel());
    // Finding no route point does not count as out of reach; the approach then goes on.
    return !s.targetPoint.empty() && s.targetPoint->HasNoIncomingLink();
}

// Every sixth frame (at once after a close look) whether the target is in sight, on a route
// level the character can step to directly.
void LookForTarget(CApproachState& s, CCharacter& character, CScene* scene, const D3DXVECTOR3& P,
                   const D3DXVECTOR3& T, const CAiTarget& target)
{
    if (++s.sightTimer <= 5)
        return;
    // RunApproach sets the timer to 254 after its own look at close range, and the increment above
    // makes it 255. The sight result is then fresh, so the line test is not repeated.
    if (s.sightTimer != 255)
        s.direct = IsWayClear(character, P, T) ? 1 : 0;
    s.sightTimer = 0;
    if (!s.direct)
        return;
    // The target's point is looked up here when this frame's lookup did not run.
    if (s.targetPoint.empty() && scene)
        s.targetPoint = scene->FindNearestRoutePoint(T, target.GetLevel());
    const MapPointRef own = scene ? scene->FindNearestRoutePoint(P, character.GetRouteLevel()) : MapPointRef();
    // A target on level 3 seen from level 1 differs by 2 and is approached by route, while one on
    // level 2 is still approached directly. A missing point on either side also means going by
    // route.
    if (s.targetPoint.empty() || own.empty() || s.targetPoint->GetLevel() - own->GetLevel() > 1)
        s.direct = 0;
}

// The point to head for along the route while the target is out of sight; SCHEME_RUNNING to go
// on, else the approach's end.
std::uint8_t FollowRoute(CApproachState& s, CCharacter& character, CScene* scene, const D3DXVECTOR3& P,
                         const D3DXVECTOR3& T, const CAiTarget& target, D3DXVECTOR3& aim, std::int32_t& motionChanged)
{
    // The route is kept between frames and searched for again when it has run out or been dropped.
    if (s.route.empty() && scene)
        scene->FindRouteBetween(P, character.GetRouteLevel(), T, target.GetLevel(), s.route);
    if (s.route.empty())
        return StopApproach(s, character, motionChanged, SCHEME_FAILED);
    // Copied now because the route may be shortened or replaced below, while the aim at the end
    // still needs this point.
    const D3DXVECTOR3 first = s.route[0]->GetPosition();
    const bool two = s.route.size() >= 2;
    // With one point left, the target itself is the next place to head for.
    const D3DXVECTOR3 A = two ? s.route[1]->GetPosition() : T;
    if (two && !s.route[0]->IsLinkPassable(s.route[1].get()))
        return StopApproach(s, character, motionChanged, SCHEME_FAILED);
    // As soon as the next place is in clear view the current point is skipped, which cuts corners.
    // Popping it makes that next place the front of the route on the following frame.
    if (IsWayClear(character, P, A)) {
        if (two)
            s.route.pop_front();
        aim = A;
        return SCHEME_RUNNING;
    }
    ++s.turnTimer;
    // From the sixth blocked frame on, the character must face the next place to within 5 degrees,
    // or the route is dropped and searched for again just below.
    if (s.turnTimer > 5) {
        D3DXVECTOR3 toward = A - P;
        D3DXVec3Normalize(&toward, &toward);
        const D3DXVECTOR3 forward = GetForward(character);
        if (D3DXVec3Dot(&forward, &toward) < kHeadingCos)
            s.route.clear();
    }
    if (s.route.size() < 2) {
        s.route.clear();
        if (scene)
            scene->FindRouteBetween(P, character.GetRouteLevel(), T, target.GetLevel(), s.route);
        if (s.route.empty())
            return SCHEME_FAILED;
    }
    aim = first;
    return SCHEME_RUNNING;
}

// Ahead of a target in front that moves: where it will be when the gap closes at today's speeds.
void LeadTarget(CCharacter& character, CCharacter& chased, const D3DXVECTOR3& P, const D3DXVECTOR3& T,
                D3DXVECTOR3& aim)
{
    D3DXVECTOR3 toTarget = T - P;
    toTarget.y = 0.0f;
    D3DXVECTOR3 unit;
    D3DXVec3Normalize(&unit, &toTarget);
    const D3DXVECTOR3 forward = GetForward(character);
    // A target beside or behind keeps the plain aim. The negated comparison also turns away a
    // result that is not a number.
    if (!(D3DXVec3Dot(&forward, &unit) > 0.0f))
        return;
    const D3DXVECTOR3 U = VelocityOf(character);
    const D3DXVECTOR3 V = VelocityOf(chased);
    const D3DXVECTOR3 relative = V - U;
    const D3DXVECTOR3 between = T - P;
    if (Moves(U) && Moves(V) && Moves(relative) && Moves(between)) {
        // Distance over relative speed: 10 units apart at a relative speed of 0.5 gives sqrt(100 /
        // 0.25) = 20, so a target moving at 0.25 along x is aimed at 5 units ahead. The height
        // stays the target's own.
        const float t = std::sqrt(LengthSquared(between) / LengthSquared(relative));
        aim = D3DXVECTOR3(T.x + V.x * t, T.y, T.z + V.z * t);
    }
}

} // namespace

float SquaredGap(CCharacter& character, const CAiTarget& target)
{
    const CharacterEntry& other = target.GetCharacter();
    // A plain point has no spheres, so the squared distance between the positions is used, height
    // included.
    if (other.empty()) {
        const D3DXVECTOR3 d = GetAiPosition(character) - target.GetPosition();
        return LengthSquared(d);
    }
    CCharacter& o = *other;
    // Without spheres on both sides the gap is the largest float, so RunApproach does not take the
    // character as having arrived.
    if (character.GetVisual().empty() || o.GetVisual().empty())
        return FLT_MAX;
    std::vector<CSphere>& mine = character.GetVisual()->GetPushSpheres();
    std::vector<CSphere>& theirs = o.GetVisual()->GetPushSpheres();
    if (mine.empty() || theirs.empty())
        return FLT_MAX;
    float best = FLT_MAX;
    for (CSphere& a : mine) {
        const D3DXVECTOR3 pa = a.GetWorldPosition(character);
        const float ra = a.GetRadius(&character);
        for (CSphere& b : theirs) {
            const D3DXVECTOR3 d = pa - b.GetWorldPosition(o);
            const float sum = ra + b.GetRadius(&o);
            // Squared centre distance minus squared radius sum: centres 5 apart with radii adding
            // up to 3 give 25 - 9 = 16. Touching spheres give 0 and overlapping ones a negative
            // value, which is raised to 0 at the end.
            const float gap = LengthSquared(d) - sum * sum;
            if (gap < best)
                best = gap;
        }
    }
    return best < 0.0f ? 0.0f : best;
}

std::uint8_t RunApproach(CApproachState& s, CAiBrain& brain, std::int32_t& motionChanged)
{
    CCharacter& character = *brain.GetOwner();
    ++s.frames;
    if (!brain.HasTarget() || s.frames > kApproachFrames)
        return StopApproach(s, character, motionChanged, SCHEME_FAILED);
    const CAiTarget& target = *brain.GetCurrentTarget();
    // A character sent toward itself has already arrived, and its motion is left alone.
    if (target.GetCharacter().get() == &character)
        return SCHEME_DONE;
    CScene* scene = character.GetScene();
    const D3DXVECTOR3 P = GetAiPosition(character);
    const D3DXVECTOR3 T = target.GetPosition();
    if (FindsTargetUnreachable(s, scene, T, target))
        return StopApproach(s, character, motionChanged, SCHEME_UNREACHABLE);

    // The reach grows with the visual scale: factor 1 at scale 1.5 gives 1.5, so the gap must be
    // below 2.25.
    const float r = s.factor * character.GetVisualScale().x;
    const float gap = SquaredGap(character, target);
    if (gap < r * r) {
        s.sightTimer = 254;
        // Being near is not arriving: with a wall in between, the approach goes on by route.
        if (IsWayClear(character, P, T)) {
            s.direct = 1;
            return StopApproach(s, character, motionChanged, SCHEME_DONE);
        }
        s.direct = 0;
    }
    LookForTarget(s, character, scene, P, T, target);

    D3DXVECTOR3 aim = T;
    if (s.direct) {
        // A route from before the target came into sight would start at a stale place, so it is
        // dropped and searched for anew if sight is lost.
        s.route.clear();
    } else if (const std::uint8_t result = FollowRoute(s, character, scene, P, T, target, aim, motionChanged);
               result != SCHEME_RUNNING) {
        return result;
    }

    motionChanged = RunMoveMotion(brain, gap, s.lastMotion, s.keptMotion);
    const CharacterEntry& chased = target.GetCharacter();
    // Leading makes sense on a straight run at a character; on a route the aim has to stay on the
    // route point.
    if (s.direct && s.lead && !chased.empty())
        LeadTarget(character, *chased, P, T, aim);

    brain.TurnToward(aim, 0.125f, s.direct ? MOVE_CHASE_TARGET : MOVE_CHASE);
    s.standing = 0;
    return SCHEME_RUNNING;
}

CApproachCommand::CApproachCommand(float factor, const std::string& name) : state_(new CApproachState())
{
    state_->factor = factor;
    // An empty name or "los" heads for where the target is now; other names aim ahead of a moving
    // one.
    state_->lead = (name.empty() || name == "los") ? 0 : 1;
}

// The name is not stored, so the lead flag is copied separately. Timers, route and kept motions
// are not carried over; the clone begins with a new state.
SchemeCommandRef CApproachCommand::Clone() const
{
    auto* copy = new CApproachCommand(state_->factor, std::string());
    copy->state_->lead = state_->lead;
    return SchemeCommandRef(copy);
}

std::uint8_t CApproachCommand::Update(CAiBrain& brain, std::int32_t& motionChanged)
{
    return RunApproach(*state_, brain, motionChanged);
}

CWanderCommand::CWanderCommand(float factor, std::int32_t minFrames, std::int32_t maxFrames)
    : factor_(factor), minFrames_(minFrames), maxFrames_(maxFrames)
{
}

// The frame count is drawn here, so clones of one pattern can last differently. The copy does not
// receive the bounds, so cloning should start from the pattern and not from a running copy.
SchemeCommandRef CWanderCommand::Clone() const
{
    auto* copy = new CWanderCommand(factor_, -1, -1);
    copy->framesLeft_ = DrawCount(minFrames_, maxFrames_);
    return SchemeCommandRef(copy);
}

std::uint8_t CWanderCommand::Update(CAiBrain& brain, std::int32_t& motionChanged)
{
    CCharacter& character = *brain.GetOwner();
    const D3DXVECTOR3 P = GetAiPosition(character);
    // A target that is a character was not chosen by the wander, so it is replaced by a random
    // point. A point target is taken as the wander's own and kept.
    if (!brain.HasTarget() || !brain.GetCurrentTarget()->GetCharacter().empty()) {
        D3DXVECTOR3 centre = P;
        float radius;
        if (brain.HasFollowTarget()) {
            centre = brain.GetFollowTarget()->GetPosition();
            // Around a follow target the point lies within the brain's range of it; without one it
            // lies 3 to 6 units from the character.
            radius = Uniform() * brain.GetRange();
        } else {
            radius = (1.0f + Uniform()) * 3.0f;
        }
        D3DXVECTOR3 direction;
        bren::RandomUnitVectorXZ(&direction, &bren::GetRandom());
        brain.SetCurrentTarget(MakePointTarget(centre + direction * radius, character.GetScene()));
    } else if (hold_ > 0) {
        --hold_;
    } else {
        const CMotionState& motion = character.GetMotionState(true);
        if (motion.wallHit.IsSet()) {
            // For the next ten updates walls are not looked at, which gives the character time to
            // turn and get clear instead of picking a new point on each frame of contact.
            hold_ = 10;
            D3DXVECTOR3 away(0, 0, 0);
            if (const D3DXPLANE* plane = motion.wallHit.GetPlane())
                away = D3DXVECTOR3(plane->a, 0.0f, plane->c);
            D3DXVec3Normalize(&away, &away);
            // The wall's flattened normal is turned by up to 45 degrees either way, so the
            // character leaves the wall at varying angles.
            const float angle = (Uniform() * 90.0f - 45.0f) * 0.017453292f;
            D3DXMATRIX turn;
            D3DXMatrixRotationY(&turn, angle);
            D3DXVECTOR3 turned;
            D3DXVec3TransformNormal(&turned, &away, &turn);
            const float length = (1.0f + Uniform()) * 3.0f;
            brain.SetCurrentTarget(MakePointTarget(P + turned * length, character.GetScene()));
        }
    }
    const D3DXVECTOR3 point = brain.GetCurrentTarget()->GetPosition();
    // Height is left out, so a point above or below the character still counts as reached.
    const float dx = point.x - P.x;
    const float dz = point.z - P.z;
    const float distanceSquared = dx * dx + dz * dz;
    const float stop = factor_ * character.GetVisualScale().x;
    if (distanceSquared < stop * stop)
        return SCHEME_DONE;
    motionChanged = RunMoveMotion(brain, distanceSquared, lastMotion_, keptMotion_);
    brain.TurnToward(point, 0.125f, MOVE_PROWL);
    // The count drops before the test: with 10 frames, nine updates keep running and the tenth
    // ends the wander, even if the point has not been reached.
    return --framesLeft_ > 0 ? SCHEME_RUNNING : SCHEME_DONE;
}

} // namespace thv
