/*
 * Keeps a parsed rule record and, for a chase rule, an approach state read from the record's
 * parameter. Update hands that state to RunApproach and reports done at once when there is none.
 * The label and the XML come from the stored record, so Clone needs nothing else to build a fresh
 * command.
 */
#include "game/world/ai/rule_command_stand_in.h"

#include <cstdlib>

#include "game/app/game_data.h"

namespace thv {

CRuleCommand::CRuleCommand(const CAiRule& record, CAiml&) : CRuleCommand(record) {}

CRuleCommand::CRuleCommand(const CAiRule& record) : record_(record)
{
    if (record_.type != RULE_CHASE)
        return;
    chase_.reset(new CApproachState());
    const std::size_t comma = record_.param.find(',');
    const std::string first = record_.param.substr(0, comma);
    const std::string second = comma == std::string::npos ? std::string() : record_.param.substr(comma + 1);
    char* end = nullptr;
    // "2.5,los" gives factor 2.5 and lead 0. "los" alone holds no number, so end stays at the
    // start and the factor becomes 1.
    const float factor = std::strtof(first.c_str(), &end);
    chase_->factor = (end != first.c_str() && factor > 0.0f) ? factor : 1.0f;
    chase_->lead = (second.empty() || second == "los") ? 0 : 1;
}

SchemeCommandRef CRuleCommand::Clone() const { return SchemeCommandRef(new CRuleCommand(record_)); }

bool CRuleCommand::CanStart(CAiBrain&, const CharacterEntry&) { return record_.type == RULE_CHASE; }

std::uint8_t CRuleCommand::Update(CAiBrain& brain, std::int32_t& motionChanged)
{
    return chase_.empty() ? SCHEME_DONE : RunApproach(*chase_, brain, motionChanged);
}

std::string CRuleCommand::GetLabel() const
{
    std::string label = DescribeCondition(record_.type, 0, record_.param, nullptr);
    return label.empty() ? LookupText("nact") : label;
}

bren::XmlNodeRef CRuleCommand::ToXml() const { return WriteRule(record_); }

} // namespace thv
