#include "game/world/characters/humanoid_stand_ins.h"

namespace thv {

void CSceneRemnant::OnRemoved(CScene&)
{
    if (node_)
        node_->Detach();
}

BrainRef CreateAimlBrain(CCharacter* character, const std::string& name)
{
    return BrainRef(new CAimlBrain(character, name));
}

} // namespace thv
