#pragma once
// Commands written as rules: a "do" record of a type word and a param text, as definitions and
// the partner-AI editor keep them. The rule command keeps its record (the editor shows and saves
// it) and hands its work to one inner command chosen by the type: an action command (action
// rules), an approach (chase rules) or a charge-and-act command (basic rules).
#include <cstdint>
#include <string>

#include "game/world/ai/ai_condition.h"
#include "game/world/ai/aiml_action.h"
#include "game/world/ai/approach_command.h"
#include "game/world/ai/scheme_command.h"
#include "game/world/characters/character.h"

namespace thv {

class CAiml;

class CRuleCommand : public CSchemeCommand {
public:
    // A rule naming an action the definition does not hold, a chase distance of 0 or less, or
    // any other type builds no inner command: the rule completes on its first update.
    CRuleCommand(const AiActionSpec& record, const CAiml& definition);

    SchemeCommandRef Clone() const override;
    bool CanStart(CAiBrain& brain, const CharacterEntry& target) override;
    std::uint8_t Update(CAiBrain& brain, std::int32_t& motionChanged) override;
    // The action's display name, else the editor sentence of the record, else "nact".
    std::string GetLabel() const override;
    bren::XmlNodeRef ToXml() const override;

    const AiActionSpec& GetRecord() const { return record_; }
    const SchemeCommandRef& GetInner() const { return inner_; }
    const AimlActionRef& GetAction() const { return action_; }

private:
    CRuleCommand() = default;

    AiActionSpec record_;
    std::string labelName_;
    SchemeCommandRef inner_;
    AimlActionRef action_;
};

// Closes in on the target, faces it, charges for the action's charge frames (counted from the
// first update) and then performs the action, showing the charge effect meanwhile. A character
// that does not move (kind flag 0x8000000) neither approaches, turns nor shows the effect.
class CChargeActionCommand : public CSchemeCommand {
public:
    // An empty mode text or "los" never aims ahead of a moving target.
    CChargeActionCommand(const AimlActionRef& action, const std::string& mode);

    SchemeCommandRef Clone() const override;
    std::uint8_t Update(CAiBrain& brain, std::int32_t& motionChanged) override;

    const CApproachState& GetApproach() const { return *approach_; }
    std::int32_t GetChargeTotal() const { return chargeTotal_; }
    std::int32_t GetCharged() const { return charged_; }
    bool HasChargeEffect() const { return !effect_.empty(); }

private:
    CChargeActionCommand(const AimlActionRef& action, float factor, std::int32_t lead);

    AimlActionRef action_;
    bren::ref_object<CApproachState> approach_;
    std::int32_t facingFrames_ = 0;
    std::int32_t chargeTotal_ = -1;
    std::int32_t charged_ = 0;
    EffectRef effect_;
};

} // namespace thv
