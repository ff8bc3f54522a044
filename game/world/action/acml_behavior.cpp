/*
 * Performs a borrowed definition on a character. Set stores the definition and entry and restarts
 * both counters, Apply hands over the nodes and the wait, and each step method counts its calls to
 * decide which motion to start. Neither pointer is owned, so both objects must outlive their use
 * here.
 */
#include "game/world/action/acml_behavior.h"

#include <limits>

#include "framework/core/saturate.h"
#include "game/world/action/acml.h"
#include "game/world/characters/character.h"

namespace thv {

void CAcmlBehavior::Reset()
{
    definition_ = nullptr;
    entry_ = nullptr;
    followCount_ = 0;
    giveUpCount_ = 0;
}

std::int32_t CAcmlBehavior::Set(const CAcml* definition, const CAcmlEntry* entry)
{
    definition_ = definition;
    entry_ = entry;
    followCount_ = 0;
    giveUpCount_ = 0;
    return 0;
}

std::int32_t CAcmlBehavior::PickVoice() const { return definition_ ? definition_->PickVoice() : -1; }

void CAcmlBehavior::Apply(CCharacter* character) const
{
    if (!definition_)
        return;
    definition_->Apply(character, ActionVariablesRef(), WorldObjectEntry());
    if (entry_) {
        CWaitTimer& timer = character->GetWaitTimer();
        timer.remaining = entry_->wait;
        timer.full = entry_->wait;
    }
}

std::int32_t CAcmlBehavior::TakeFollow(std::int32_t n)
{
    // Subtracting in 64 bits keeps the difference from overflowing before it is clamped. The count
    // may fall below zero, which lengthens the follow L phase.
    followCount_ = bren::SaturateToInt32(static_cast<std::int64_t>(followCount_) - n);
    return n;
}

std::int32_t CAcmlBehavior::StepFollow(CCharacter* character)
{
    if (!definition_)
        return 0;
    if (followCount_ < std::numeric_limits<std::int32_t>::max())
        ++followCount_;
    character->Reset();
    const std::string& motion =
        followCount_ >= definition_->GetWaitCount() ? definition_->GetFollowF() : definition_->GetFollowL();
    // With a wait count of 3, steps 1 and 2 start follow L and step 3 starts follow F.
    character->GetVisual()->SetAnimationByName(motion, 0);
    return 2;
}

std::int32_t CAcmlBehavior::StepGiveUp(CCharacter* character)
{
    if (!definition_)
        return 0;
    ++giveUpCount_;
    if (giveUpCount_ < definition_->GetAnimationWait())
        return 0;
    character->Reset();
    character->GetVisual()->SetAnimationByName("SB6_1", 0);
    return 2;
}

} // namespace thv
