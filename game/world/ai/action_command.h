#pragma once
// The command that performs one action of an AI definition: it starts the action's motion (the
// basic attack names through the combo keys), keeps a targeted character facing its target,
// holds for a drawn number of frames and ends when the motion has finished, falling back to the
// action's neutral motion.
#include <cstdint>
#include <string>

#include "game/world/ai/aiml_action.h"
#include "game/world/ai/scheme_command.h"

namespace thv {

class CActionCommand : public CSchemeCommand {
public:
    CActionCommand(bool targeted, const AimlActionRef& action, std::int32_t minHold, std::int32_t maxHold);

    SchemeCommandRef Clone() const override;
    bool CanStart(CAiBrain& brain, const CharacterEntry& target) override;
    std::uint8_t Update(CAiBrain& brain, std::int32_t& motionChanged) override;

    bool IsTargeted() const { return targeted_ != 0; }
    const AimlActionRef& GetAction() const { return action_; }
    std::int32_t GetHold() const { return hold_; }

private:
    std::uint8_t targeted_;
    AimlActionRef action_;
    std::uint8_t started_ = 0;
    std::int32_t hold_ = 0;
    std::int32_t minHold_;
    std::int32_t maxHold_;
};

// A count between the bounds inclusive (in either order): low + next output mod (span).
std::int32_t DrawCount(std::int32_t first, std::int32_t second);

// The trait test on a candidate: attack needs hit points above 0, raise 0 or less, regene no
// running regeneration. An empty candidate passes.
bool PassesTraitTest(std::uint32_t traits, const CharacterEntry& target);

// The motion to play for an action's motion name: "wa", "wa1", "wa2", "ra", ... set the brain's
// input keys ("AAA", "ABA", "BB", "A") and answer the character's first combo motion for them.
std::string ResolveActionMotion(CAiBrain& brain, const std::string& name);

// Turns the brain's character toward its target for the action: 0 facing well enough, 1 keep
// turning, 255 the facing check failed.
std::uint8_t RunFacingStep(CAiBrain& brain, const CAimlAction& action, std::int32_t& motionChanged);

} // namespace thv
