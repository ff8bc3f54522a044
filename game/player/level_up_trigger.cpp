/*
 * Fires the level-up reaction once, on the owner's first "stand", "run" or "run2" motion.
 */
#include "game/player/level_up_trigger.h"

#include "game/world/characters/character.h"

namespace thv {

void CLevelUpTrigger::OnOwnerMotion(CCharacter* owner, const std::string& name)
{
    if (!armed_ || !owner || (name != "stand" && name != "run" && name != "run2"))
        return;
    // Disarmed before the call, so a motion started by the reaction cannot fire it again.
    armed_ = false;
    owner->ReactToLevelUp();
}

} // namespace thv
