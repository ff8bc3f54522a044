// Down reactions: a hit's reaction level becomes a flinch, tumble, knock-down, launch, blow-away
// or slam, or continues the reaction the character is in.
#include <algorithm>
#include <cmath>

#include "game/world/characters/character.h"
#include "game/world/combat/damage_handler.h"
#include "game/world/visual/visual.h"

namespace thv {

namespace {

constexpr std::int32_t kDownRewindBase = 5;
constexpr float kAccumulatorScale = 0.001f;
constexpr float kLaunchGravity = -0.0125f;
constexpr float kEpsilon = 1.1920929e-07f;

// Frames to step a down motion back: 5 at accumulator 0, none at 1000 and negative beyond, so 1400
// gives -2 and moves the motion on by two. The double product also holds the int32 minimum that a
// first slam stores, which would overflow as an integer.
std::int32_t Rewind(std::int32_t accumulator)
{
    // In double: an accumulator of 600 rewinds 2 frames, not 1 by a float's rounding.
    return static_cast<std::int32_t>(kDownRewindBase - kDownRewindBase * static_cast<double>(accumulator) * 0.001);
}

// The timeline entry at p, clamped to the last one.
const DownFrame* At(const std::vector<DownFrame>& timeline, std::int32_t p)
{
    if (timeline.empty())
        return nullptr;
    const auto last = static_cast<std::int32_t>(timeline.size()) - 1;
    return &timeline[static_cast<std::size_t>(std::clamp(p, 0, last))];
}

} // namespace

bool CDamageHandler::IsAirborne()
{
    if (IsGrounded())
        return false;
    D3DXVECTOR3 feet;
    owner_->GetNextFeet(feet);
    return std::fabs(feet.y - owner_->GetGroundRecord().groundPoint.y) > 0.5f;
}

void CDamageHandler::React(std::int32_t r, bool front, bool lethal)
{
    if (IsFlinchable()) {
        // Weak levels become a launch on a lethal hit or with groundAccumulator past 500. Exactly
        // 500 is not enough here, though ReactWhileTumbling accepts it.
        if (r <= 12 && (lethal || static_cast<float>(groundAccumulator) * kAccumulatorScale > 0.5f)) {
            Launch(r, false);
            return;
        }
        if (r < 16 && (IsAirborne() || MotionName().compare(0, 4, "jump") == 0)) {
            Launch(r, false);
            return;
        }
        StartReaction(r, front);
        return;
    }
    if (!lethal) {
        StartReaction(r, front);
        return;
    }
    if (!(behaviorFlags_ & kDmgNoReactionMotion) && !IsGrounded()) {
        StartReaction(r, front);
        return;
    }
    // A lethal hit lays the body down directly, because StartReaction's stun gauge test could
    // leave it standing.
    reactionState = kReactLying;
    SetMotion("dwnF_0", 0);
}

void CDamageHandler::ReactWhileTumbling(std::int32_t r, bool front)
{
    // The accumulator matters only for 13 and 14: below 500 they restart the tumble, from 500 they
    // launch. On the ground, 12 and less launch either way.
    if (IsAirborne())
        Launch(r, false);
    else if (r > 14)
        StartReaction(r, front);
    else if (static_cast<float>(groundAccumulator) * kAccumulatorScale >= 0.5f)
        Launch(r, false);
    else if (r == 13 || r == 14)
        StartReaction(r, front);
    else
        Launch(r, false);
}

void CDamageHandler::ReactWhileLying(std::int32_t r, bool front)
{
    if (IsAirborne()) {
        Launch(r, false);
        return;
    }
    // Levels up to 15 start no new reaction: they replay the lying motion from some frames back
    // and leave reactionState and knockback alone.
    if (r > 15) {
        StartReaction(r, front);
        return;
    }
    const std::string name = MotionName();
    std::int32_t p = MotionFrame();
    if (!name.empty() && name.back() == '1')
        p += lyingLastFrame_;
    // With groundAccumulator 600 and p 10, k is 2 and entry 8 is played; a k as large as p goes to
    // entry 0.
    const std::int32_t k = Rewind(groundAccumulator);
    if (k != 0)
        p = k < p ? p - k : 0;
    const DownFrame* entry = At(lyingTimeline_, p);
    if (!entry)
        return;
    std::string motion = "dwnF__";
    motion[5] = entry->letter;
    SetMotion(motion, entry->frame);
}

void CDamageHandler::ReactWhileAirborne(std::int32_t r, bool front)
{
    if (r <= 16)
        Launch(r, true);
    else
        StartReaction(r, front);
}

void CDamageHandler::ReactWhileSlammed(std::int32_t r, bool front) { ReactWhileAirborne(r, front); }

void CDamageHandler::Launch(std::int32_t /*r*/, bool inAir)
{
    const std::string name = MotionName();
    bool relaunch = false;
    // Only a body already in a dwnBl motion is rewound, and with k at 0 that motion runs on
    // untouched. Any other motion is replaced by dwnBl_0 from its start.
    if (name.size() >= 7 && name[3] == 'B' && name[4] == 'l') {
        const std::int32_t k = Rewind(airAccumulator);
        if (k != 0) {
            const char c = name.back();
            const std::int32_t frame = MotionFrame();
            if (c >= '0' && c <= '2') {
                std::int32_t p = frame + (c == '1' ? launchLastFrame_ : 0);
                p = k < p ? p - k : 0;
                if (const DownFrame* entry = At(launchTimeline_, p)) {
                    std::string motion = "dwnBl__";
                    motion[6] = entry->letter;
                    SetMotion(motion, entry->frame);
                    relaunch = true;
                }
            } else {
                SetMotion("dwnBl_3", k < frame ? frame - k : 0);
            }
        }
    } else {
        SetMotion("dwnBl_0", 0);
    }
    // Facing comes first because Knockback can take its direction from where the owner looks.
    FaceAttacker();
    if (relaunch)
        LaunchUp(inAir, true);
    Knockback(true, inAir);
    reactionState = kReactLaunched;
}

void CDamageHandler::StartReaction(std::int32_t r, bool front)
{
    std::string motion;
    bool firstSlam = false;
    if (r <= 12) {
        if (behaviorFlags_ & kDmgNoReactionMotion)
            return;
        // A body that cannot flinch reacts to these levels only on the ground and with a stun
        // gauge of at least 1000, which the reaction uses up.
        if (!IsFlinchable()) {
            if (!IsGrounded())
                return;
            StunGauge& stun = GetStunGauge();
            if (stun.gauge < 1000)
                return;
            stun.gauge = 0;
            stun.timer = 0;
            ++stun.count;
        }
        motion = "dmg__";
        const bool strong = r >= 10;
        // Level 11 from the front gives dmgS1, level 8 from behind dmgB1. The digit counts from 7
        // for weak and from 10 for strong levels, so the level must be 7 or more here.
        motion[3] = !front ? 'B' : strong ? 'S' : 'C';
        motion[4] = static_cast<char>('0' + (strong ? r - 10 : r - 7));
        Knockback(front, false);
    } else if (r == 13 || r == 14) {
        motion = r == 13 ? "dwnR_0a" : "dwnR_0b";
        Knockback(true, false);
    } else if (r == 15) {
        motion = "dwnF_0";
        FaceAttacker();
        Knockback(true, false);
    } else if (r >= 16 && r <= 18) {
        // Only the first 17 or 18 gets its own motion; a later one becomes 16 before the motion
        // and reactionState are chosen. A plain 16 does not raise blowCount.
        if (r >= 17 && blowCount++ > 0)
            r = 16;
        motion = r == 16 ? "dwnBl_0" : r == 17 ? "dwnBx_0" : "dwnBz_0";
        LaunchUp(false, false);
        Knockback(true, false);
    } else if (r == 19) {
        firstSlam = slamCount++ == 0;
        motion = "dwnSl_0";
        owner_->GetPhysics()->SetVelocity(D3DXVECTOR3(0, -1, 0));
        FaceAttacker();
        Knockback(true, false);
    }
    if (!motion.empty()) {
        reactionState = static_cast<std::uint8_t>(r);
        SetMotion(motion, 0);
    }
    // The lowest int32 keeps both accumulators far under the 0.5 and 0.7 limits during the first
    // slam, until OnSlamLand sets them to 0.
    if (firstSlam)
        groundAccumulator = airAccumulator = static_cast<std::int32_t>(0x80000000u);
}

void CDamageHandler::Knockback(bool faceFlag, bool inAir)
{
    const CAttackDefinition& def = LastDefinition();
    float speed = def.GetKnockbackSpeed(inAir);
    const float L = D3DXVec3LengthSq(&knockback);
    // A faster knockback still under way keeps its speed but takes the new direction: 0.3 running
    // against 0.2 from the definition stays 0.3, and a body that cannot flinch then gets 0.075.
    if (L > kEpsilon && speed * speed < L)
        speed = std::sqrt(L);
    if (!IsFlinchable())
        speed *= 0.25f;

    D3DXVECTOR3 d;
    CCharacter* attacker = AttackerOf(*lastHit_);
    const std::uint32_t flags = def.GetFlags();
    const bool turns = !(behaviorFlags_ & kDmgNeverFlinch);
    if (flags & 0x40000000) {
        D3DXVECTOR3 centre;
        owner_->GetSecondSphereCentre(centre);
        d = centre - lastHit_->GetPosition();
        d.y = 0.0f;
        if (std::fabs(d.x) > kEpsilon || std::fabs(d.y) > kEpsilon || std::fabs(d.z) > kEpsilon) {
            D3DXVec3Normalize(&d, &d);
        } else {
            // A hit centred on the body leaves no direction to normalize, so the push goes
            // backwards from where the owner looks.
            owner_->GetDirection(d);
            d = -d;
        }
        if (turns)
            owner_->SetDirection(faceFlag ? -d : d);
    } else if ((flags & 0x4) || !attacker) {
        owner_->GetDirection(d);
        d.y = 0.0f;
        if (faceFlag)
            d = -d;
    } else {
        attacker->GetDirection(d);
        if (turns)
            owner_->SetDirection(faceFlag ? -d : d);
    }
    knockback = d * speed;
}

void CDamageHandler::LaunchUp(bool inAir, bool useAccumulator)
{
    const CAttackDefinition& def = LastDefinition();
    float c = def.GetLaunchSpeed(inAir);
    // A launch speed of 0.4 with airAccumulator at 600 gives 0.16; without kDmgFullLaunch a
    // quarter of that, 0.04, remains.
    if (useAccumulator)
        c *= 1.0f - static_cast<float>(inAir ? airAccumulator : groundAccumulator) * kAccumulatorScale;
    if (!(behaviorFlags_ & kDmgFullLaunch))
        c *= 0.25f;
    CMotionPhysics& physics = *owner_->GetPhysics();
    // A body already rising faster keeps its velocity and gravity.
    if (c > physics.GetVelocity().y) {
        physics.SetGravity(kLaunchGravity);
        physics.SetVelocityScaled(D3DXVECTOR3(0, 1, 0), c);
    }
}

void CDamageHandler::FaceAttacker()
{
    if ((behaviorFlags_ & kDmgNeverFlinch) || lastHit_.empty())
        return;
    if (CCharacter* attacker = AttackerOf(*lastHit_)) {
        D3DXVECTOR3 centre;
        attacker->GetSecondSphereCentre(centre);
        owner_->LookAt(centre);
    }
}

std::int32_t CDamageHandler::OnSlamLand()
{
    // The first slam lands with slamCount at 1, so its accumulators restart at 0 and it takes the
    // bounce branch below with an accumulator factor of 1.
    if (slamCount < 2)
        groundAccumulator = airAccumulator = 0;
    const char* motion;
    if (static_cast<float>(airAccumulator) * kAccumulatorScale >= 0.7f) {
        motion = "dwnBl_3";
    } else {
        if (!lastHit_.empty())
            LaunchUp(true, true);
        motion = "dwnBl_2";
    }
    if (!lastHit_.empty())
        Knockback(true, false);
    SetMotion(motion, 0);
    return 2;
}

std::int32_t CDamageHandler::OnVictimLand()
{
    const char* motion = nullptr;
    switch (reactionState) {
    case kReactTumbleA:
    case kReactTumbleB:
        motion = "dwnBl_3";
        break;
    case kReactLaunched:
    case kReactSlammed: {
        CMotionPhysics& physics = *owner_->GetPhysics();
        const float vy = physics.GetLastMove().y;
        // A fall of more than 0.2 bounces at half its speed, so 0.3 down gives 0.15 up; a slower
        // landing comes to rest in dwnBl_3.
        if (vy * vy > 0.04f) {
            physics.SetGravity(kLaunchGravity);
            physics.SetVelocityScaled(D3DXVECTOR3(0, 1, 0), -0.5f * vy);
            motion = "dwnBl_2";
        } else {
            motion = "dwnBl_3";
        }
        break;
    }
    case kReactBlownX:
        motion = "dwnBx_2";
        break;
    case kReactBlownZ:
        motion = "dwnBz_2";
        break;
    default:
        // Landing keeps 80 percent of the knockback, here as below: 0.5 becomes 0.4, then 0.32.
        // motion is still null, so this case must return before SetMotion.
        knockback *= 0.8f;
        return 0;
    }
    knockback *= 0.8f;
    SetMotion(motion, 0);
    return 2;
}

} // namespace thv
