/*
 * Runs one AI action from start to finish: a clone with a drawn hold time sets the motion on its
 * first Update, counts the hold down, then waits for the animation. Motion names are passed to the
 * character exactly as the action gives them. Releasing the action marks the end, after which
 * CanStart refuses the command.
 */
#include "game/world/ai/action_command_stand_in.h"

#include "framework/core/random.h"
#include "game/world/ai/ai_brain.h"
#include "game/world/ai/ai_character.h"
#include "game/world/characters/character.h"

namespace thv {

bool PassesTraitTest(std::uint32_t traits, const CharacterEntry& target)
{
    if (target.empty())
        return true;
    CCharacter& c = *target;
    // Each trait that is set must hold; attack and raise together exclude every present candidate.
    if ((traits & TRAIT_ATTACK) && GetCurrentHp(c) <= 0)
        return false;
    if ((traits & TRAIT_RAISE) && GetCurrentHp(c) > 0)
        return false;
    if ((traits & TRAIT_REGENE) && GetRegenerationCount(c) != 0)
        return false;
    return true;
}

CActionCommand::CActionCommand(bool targeted, const AimlActionRef& action, std::int32_t minHold, std::int32_t maxHold)
    : targeted_(targeted ? 1 : 0), action_(action), minHold_(minHold), maxHold_(maxHold)
{
}

SchemeCommandRef CActionCommand::Clone() const
{
    auto* copy = new CActionCommand(targeted_ != 0, action_, -1, -1);
    // Equal bounds take no random number.
    if (minHold_ == maxHold_) {
        copy->hold_ = minHold_;
    } else {
        const std::int32_t low = minHold_ < maxHold_ ? minHold_ : maxHold_;
        const std::int32_t high = minHold_ < maxHold_ ? maxHold_ : minHold_;
        const std::uint32_t span = static_cast<std::uint32_t>(high - low) + 1u;
        // Both bounds can be drawn: for 3 and 6 the span is 4, and an output of 9 gives 3 + 1 = 4.
        copy->hold_ = low + static_cast<std::int32_t>(bren::GetRandom().Next() % span);
    }
    return SchemeCommandRef(copy);
}

bool CActionCommand::CanStart(CAiBrain&, const CharacterEntry& target)
{
    return !action_.empty() && PassesTraitTest(action_->GetTraits(), target);
}

std::uint8_t CActionCommand::Update(CAiBrain& brain, std::int32_t& motionChanged)
{
    // Comes before the test for an action, so a targeted command without a target fails even when
    // it has nothing to perform.
    if (targeted_ && !brain.HasTarget())
        return SCHEME_FAILED;
    if (action_.empty())
        return SCHEME_DONE;
    CCharacter* owner = brain.GetOwner();
    if (!started_) {
        brain.SetCurrentActionKey(action_->GetIdentity());
        // The current motion is kept when it is inherited under the same name, or when the action
        // names no motion.
        if (!(action_->GetInheritance() && owner->GetCurrentMotionName() == action_->GetMotion()) &&
            !action_->GetMotion().empty())
            owner->SetMotion(action_->GetMotion(), 0);
        started_ = 1;
        // Set on the first call whether or not the motion was replaced.
        motionChanged = kSchemeMotionChanged;
        return SCHEME_RUNNING;
    }
    // The hold runs out before the animation is looked at, so a motion that ends early still
    // waits.
    if (hold_ > 0) {
        --hold_;
        return SCHEME_RUNNING;
    }
    const VisualRef& visual = owner->GetVisual();
    if (!visual.empty() && !visual->IsAnimationFinished())
        return SCHEME_RUNNING;
    // Dropping the action makes later calls skip the steps above.
    action_.release();
    return SCHEME_DONE;
}

} // namespace thv
