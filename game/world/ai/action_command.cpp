/*
 * Performs one AI action over many frames. Clone makes the running copy of a definition's command
 * and draws its hold time, CanStart checks the action's traits against a candidate, and Update is
 * then called once per frame. Update starts the motion on its first call, counts the hold down,
 * waits for the animation and finally drops the action. For a targeted command it also runs the
 * facing step before anything else in each frame. The running state lives in the command, while
 * the input keys and the current action key are set on the brain.
 */
#include "game/world/ai/action_command.h"

#include <cmath>

#include "framework/core/random.h"
#include "game/world/ai/ai_brain.h"
#include "game/world/ai/ai_character.h"
#include "game/world/ai/approach_command.h"
#include "game/world/characters/character.h"

namespace thv {

namespace {

// 170 degrees: wider facing angles are never scaled by the gap.
constexpr float kUnscaledAngle = 2.9670599f;
// cos 3 degrees: close enough to stop turning on the spot.
constexpr float kOnSpotCos = 0.99863f;

// Height is dropped so that a target above or below does not count as turned away. Points one
// above the other give a zero vector, whose dot product with any forward is 0.
D3DXVECTOR3 HorizontalUnit(const D3DXVECTOR3& from, const D3DXVECTOR3& to)
{
    D3DXVECTOR3 d = to - from;
    d.y = 0.0f;
    D3DXVECTOR3 unit;
    D3DXVec3Normalize(&unit, &d);
    return unit;
}

void PlayMotion(CCharacter& character, const std::string& name, std::int32_t& motionChanged)
{
    // Asking again for the running motion must not restart it, nor report a change.
    if (character.GetCurrentMotionName() == name)
        return;
    character.SetMotion(name, 0);
    motionChanged = kSchemeMotionChanged;
}

} // namespace

std::int32_t DrawCount(std::int32_t first, std::int32_t second)
{
    // Equal bounds use up no random number.
    if (first == second)
        return first;
    // In 64 bits: bounds from saves and other users' items may span the whole 32-bit range.
    const std::int64_t low = first < second ? first : second;
    const std::int64_t high = first < second ? second : first;
    const std::uint64_t span = static_cast<std::uint64_t>(high - low) + 1u;
    // For bounds 5 and 2, low is 2 and span 4, so an output of 10 gives 2 + 10 % 4 = 4.
    return static_cast<std::int32_t>(low + static_cast<std::int64_t>(bren::GetRandom().Next() % span));
}

bool PassesTraitTest(std::uint32_t traits, const CharacterEntry& target)
{
    if (target.empty())
        return true;
    CCharacter& c = *target;
    // The tests add up: with both the attack and the raise trait set, no present candidate passes.
    if ((traits & TRAIT_ATTACK) && GetCurrentHp(c) <= 0)
        return false;
    if ((traits & TRAIT_RAISE) && GetCurrentHp(c) > 0)
        return false;
    if ((traits & TRAIT_REGENE) && c.GetRegenerationCount() != 0)
        return false;
    return true;
}

std::string ResolveActionMotion(CAiBrain& brain, const std::string& name)
{
    // The length is tested first so that name[1] exists. Other names pass through unchanged.
    const bool basic = (name.size() == 2 || name.size() == 3) && name[1] == 'a' && (name[0] == 'w' || name[0] == 'r');
    if (!basic)
        return name;
    // A missing digit means '1', and below any third character but '2' is treated like '1' as
    // well.
    const char variant = name.size() == 3 ? name[2] : '1';
    const bool w = name[0] == 'w';
    const char* keys = w ? (variant == '2' ? "ABA" : "AAA") : (variant == '2' ? "A" : "BB");
    // The keys are stored before the lookup, which reads them back from the brain.
    brain.SetInputKeys(keys);
    return brain.GetOwner()->GetFirstComboMotion(brain.GetInputKeys(), w);
}

std::uint8_t RunFacingStep(CAiBrain& brain, const CAimlAction& action, std::int32_t& motionChanged)
{
    CCharacter& character = *brain.GetOwner();
    const AiTargetRef& target = brain.GetCurrentTarget();
    // A character that targets itself has nowhere to turn and counts as facing.
    if (!target.empty() && target->GetCharacter().get() == &character)
        return 0;
    const bool characterTarget = brain.HasTarget() && !target->GetCharacter().empty();
    const std::uint32_t modeBits = characterTarget ? MOVE_CHASE_TARGET : MOVE_ACTION;
    const float angle = action.GetAngle();
    if (target.empty())
        return 0;
    const D3DXVECTOR3 targetPosition = target->GetPosition();
    // A negative angle without a direction neither turns nor checks; with a direction it turns but
    // skips the check below.
    if (action.GetDir() != 0 || angle >= 0.0f)
        brain.TurnToward(targetPosition, 0.125f, modeBits | action.GetDir());
    if (angle < 0.0f)
        return 0;
    std::uint8_t result = 0;
    {
        const D3DXVECTOR3 direction = HorizontalUnit(GetAiPosition(character), targetPosition);
        float gap = SquaredGap(character, *target);
        float allowed = angle;
        // The angle is in radians. Up to 170 degrees it shrinks with the squared gap, held to
        // 1..5: an angle of 1.0 at a squared gap of 2 allows 0.4, and from 5 upward the full angle
        // counts.
        if (angle <= kUnscaledAngle) {
            if (gap < 1.0f)
                gap = 1.0f;
            if (gap > 5.0f)
                gap = 5.0f;
            allowed = angle * gap / 5.0f;
        }
        const D3DXVECTOR3 forward = GetForward(character);
        // Cosines fall as angles grow, so a dot product below cos(allowed) means the target lies
        // outside the cone. With a direction set the answer is 1, otherwise 255.
        if (std::cos(allowed) > D3DXVec3Dot(&forward, &direction))
            result = action.GetDir() != 0 ? 1 : 255;
    }
    if (character.GetKindFlags() & KIND_TURNS_ON_SPOT) {
        const std::string current = character.GetCurrentMotionName();
        // Turning motions replace only standing or another turn, so an attack or walk in progress
        // is not cut off.
        if (current == "stand" || current.compare(0, 4, "rot_") == 0) {
            const D3DXVECTOR3 forward = GetForward(character);
            const D3DXVECTOR3 direction = HorizontalUnit(GetAiPosition(character), targetPosition);
            if (D3DXVec3Dot(&forward, &direction) >= kOnSpotCos) {
                PlayMotion(character, "stand", motionChanged);
            } else {
                D3DXVECTOR3 cross;
                D3DXVec3Cross(&cross, &forward, &direction);
                // Facing +z with the target toward +x gives cross.y = 1 and "rot_R". A target
                // exactly behind gives 0 and also turns with "rot_R".
                PlayMotion(character, cross.y >= 0.0f ? "rot_R" : "rot_L", motionChanged);
            }
        }
    }
    return result;
}

CActionCommand::CActionCommand(bool targeted, const AimlActionRef& action, std::int32_t minHold, std::int32_t maxHold)
    : targeted_(targeted ? 1 : 0), action_(action), minHold_(minHold), maxHold_(maxHold)
{
}

SchemeCommandRef CActionCommand::Clone() const
{
    // The copy gets -1 for both bounds because its hold is already drawn. Cloning that copy would
    // draw -1, which is no hold, so clones should be taken from the definition's command.
    auto* copy = new CActionCommand(targeted_ != 0, action_, -1, -1);
    copy->hold_ = DrawCount(minHold_, maxHold_);
    return SchemeCommandRef(copy);
}

bool CActionCommand::CanStart(CAiBrain&, const CharacterEntry& target)
{
    // A command that has finished has released its action and cannot start again.
    return !action_.empty() && PassesTraitTest(action_->GetTraits(), target);
}

std::uint8_t CActionCommand::Update(CAiBrain& brain, std::int32_t& motionChanged)
{
    if (targeted_) {
        // Tested on every call, so losing the target also fails a command that is already running.
        if (!brain.HasTarget())
            return SCHEME_FAILED;
        // The answer is ignored: facing turns the character but never delays or fails the action.
        if (!action_.empty())
            RunFacingStep(brain, *action_, motionChanged);
    }
    // Without an action (a definition without "stay") there is nothing to perform: done at once
    // rather than failing on every frame.
    if (action_.empty())
        return SCHEME_DONE;
    CCharacter& owner = *brain.GetOwner();
    if (!started_) {
        brain.SetCurrentActionKey(action_->GetIdentity());
        started_ = 1;
        // Reported even when the inherited motion below simply carries on.
        motionChanged = kSchemeMotionChanged;
        // With inheritance set, a motion that is already playing continues instead of restarting.
        // The raw name is compared, before names such as "wa" are resolved.
        if (action_->GetInheritance() && owner.GetCurrentMotionName() == action_->GetMotion())
            return SCHEME_RUNNING;
        const std::string motion = ResolveActionMotion(brain, action_->GetMotion());
        if (!motion.empty())
            owner.SetMotion(motion, 0);
        return SCHEME_RUNNING;
    }
    // With a hold of 2, the first call starts the motion, the next two count down and the fourth
    // is the first to look at the animation. A negative hold is skipped.
    if (hold_ > 0) {
        --hold_;
        return SCHEME_RUNNING;
    }
    const VisualRef& visual = owner.GetVisual();
    // An owner without a visual has no animation to wait for.
    if (!visual.empty() && !visual->IsAnimationFinished())
        return SCHEME_RUNNING;
    const std::string& neutral = action_->GetNeutral();
    if (!neutral.empty() && neutral != owner.GetCurrentMotionName()) {
        owner.SetMotion(neutral, 0);
        motionChanged = kSchemeMotionChanged;
    }
    // Released last, because neutral refers to a string of the action. Later calls find no action
    // and answer done.
    action_.release();
    return SCHEME_DONE;
}

} // namespace thv
