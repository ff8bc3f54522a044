#pragma once
// The slime form of the player: what the "system" user plays. It enters scenes as the player
// does but wears the slime model, and its frames only run the camera and the HUD, so buttons
// never reach its fighting.
#include "game/world/characters/player_char.h"

namespace thv {

class CSlimePlayer : public CPlayerChar {
public:
    using CPlayerChar::CPlayerChar;
    void Step() override;
    void EnterScene(CScene* scene) override;
    void LeaveScene(CScene* scene) override;
};

// The hero's character: the slime form for the user "system" (exactly, CPlayerBase::IsSystemUser),
// else the player.
CPlayerChar* CreateHeroCharacter(CHero* hero);
CPlayerChar* CreateHeroCharacter(CHero* hero, bool systemUser);

} // namespace thv
