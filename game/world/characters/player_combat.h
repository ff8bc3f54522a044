#pragma once
// What the player's fighting shares with the fighters and the tools: the action-id list reader,
// the global action table, the skill-level bonus of hits and the directional dodge.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "game/item/item.h"

namespace bren {
class CTransformNode;
}

namespace thv {

class CAcml;
class CHero;
class CHit;
class CHumanoid;

// Comma-separated unsigned ids (decimal or "0x" hexadecimal), each optionally in apostrophes or
// double quotes; values that do not read are skipped.
std::vector<std::uint32_t> ParseActionIdList(const std::string& text);
// The action definition of an id: the technique records of the skill and magic tables own them
// (7800 to 7810 are the finishes of the elements); null when the id has none.
const CAcml* FindGlobalAction(std::uint32_t id);
// The skill level (0 to 9) of a skill item; 0 for anything else.
std::int32_t SkillLevelOf(const ItemRef& skill);
// Raises the hit's power by 1.05 to the level of the first equipped skill whose attack it is
// ("ws"/"SA" names the weapon's skills, "ms" the ring's).
void ApplySkillLevelBonus(CHit& hit, const std::string& attackName, CHero& hero);
// The voice table and key prefix of a hero number ("vo012.tbl", "012_").
std::pair<std::string, std::string> VoiceBankNames(std::int32_t heroNumber);
// Dodges away from the held directions (relative to the reference node): "dodge0" backwards when
// they point ahead and no target is there, else sideways or back.
void StartDirectionalDodge(std::uint16_t directions, bren::CTransformNode* reference, CHumanoid& character,
                           float lookAtLimit);

} // namespace thv
