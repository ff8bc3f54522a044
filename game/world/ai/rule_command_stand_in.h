#pragma once
// Stand-in: the rule commands (issue 57) replace this least body. A rule read from a typed "do"
// element keeps its record so that the editor can show it and the definition can write it back,
// but builds no inner command: a chase rule runs the approach (its first number the distance
// factor, 1 without one; a name other than "los" leads a moving target), every other rule
// completes on its first update, and only chase rules can start (the rule commands' own case
// of a rule whose action is missing).
#include <cstdint>
#include <string>

#include "game/world/ai/ai_condition.h"
#include "game/world/ai/approach_command.h"
#include "game/world/ai/scheme_command.h"

namespace thv {

class CAiml;

class CRuleCommand : public CSchemeCommand {
public:
    CRuleCommand(const CAiRule& record, CAiml& definition);
    explicit CRuleCommand(const CAiRule& record);

    SchemeCommandRef Clone() const override;
    bool CanStart(CAiBrain& brain, const CharacterEntry& target) override;
    std::uint8_t Update(CAiBrain& brain, std::int32_t& motionChanged) override;
    std::string GetLabel() const override;
    bren::XmlNodeRef ToXml() const override;

    const CAiRule& GetRecord() const { return record_; }

private:
    CAiRule record_;
    bren::ref_object<CApproachState> chase_;
};

} // namespace thv
