#include "game/world/ai/rule_command_stand_in.h"

#include "game/app/game_data.h"

namespace thv {

CRuleCommand::CRuleCommand(const CAiRule& record, CAiml&) : record_(record) {}

SchemeCommandRef CRuleCommand::Clone() const { return SchemeCommandRef(new CRuleCommand(record_)); }

bool CRuleCommand::CanStart(CAiBrain&, const CharacterEntry&) { return record_.type == RULE_CHASE; }

std::uint8_t CRuleCommand::Update(CAiBrain&, std::int32_t&) { return SCHEME_DONE; }

std::string CRuleCommand::GetLabel() const
{
    std::string label = DescribeCondition(record_.type, 0, record_.param, nullptr);
    return label.empty() ? LookupText("nact") : label;
}

bren::XmlNodeRef CRuleCommand::ToXml() const { return WriteRule(record_); }

} // namespace thv
