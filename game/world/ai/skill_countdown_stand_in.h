#pragma once
// Stand-in: the fighting characters (issue 48) carry their skill countdown and take an action
// definition together with its job-skill record; until then the player character answers its
// hero's recharge countdown, every other character a countdown kept here while it lives, and
// the action definition is begun without the record.
#include "game/online/countdown.h"

namespace thv {

class CAcml;
class CCharacter;
struct CJobSkillRecord;

CCountdown& GetSkillCountdown(CCharacter& character);
void TakeActionDefinition(CCharacter& character, const CAcml* definition, const CJobSkillRecord* jobSkill);

} // namespace thv
