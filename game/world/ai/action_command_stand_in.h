#pragma once
// Stand-in: the action commands (issue 56) replace this least body. It plays the action's motion
// as given (no combo keys, no facing step), holds for the drawn count and ends when the motion
// has finished; the trait test of CanStart is the real one.
#include <cstdint>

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

// The trait test on a candidate: attack needs hit points above 0, raise 0 or less, regene no
// running regeneration. An empty candidate passes.
bool PassesTraitTest(std::uint32_t traits, const CharacterEntry& target);

} // namespace thv
