/*
 * Allocates a fresh brain per call and hands it back in a BrainRef.
 */
#include "game/world/characters/humanoid_stand_ins.h"

namespace thv {

BrainRef CreateAimlBrain(CCharacter* character, const std::string& name)
{
    return BrainRef(new CAimlBrain(character, name));
}

} // namespace thv
