#include "game/world/characters/player_slime.h"

#include "game/player/player.h"
#include "game/world/visual/visual.h"
#include "game/world/visual/visual_by_name.h"

namespace thv {

void CSlimePlayer::Step()
{
    GetCamera().Update();
    if (bren::ref_object<CHud> hud = GetPlayer().GetHud(); !hud.empty())
        hud->Update();
}

void CSlimePlayer::EnterScene(CScene* scene)
{
    CPlayerChar::EnterScene(scene);
    VisualRef slime = LoadVisualByName("slime00.viml");
    if (!slime.empty()) {
        slime->SetMaterialCode(0);
        SetVisual(slime);
    }
    // Stand-in: the slime's ground shadow is laid in the scene (issue 73's shadows) here.
    GetCamera().SetAuto(true);
    if (scene)
        GetCamera().Attach(*scene);
}

CPlayerChar* CreateHeroCharacter(CHero* hero, bool systemUser)
{
    if (systemUser)
        return new CSlimePlayer(hero, 0, 1);
    return new CPlayerChar(hero, 0, 1);
}

CPlayerChar* CreateHeroCharacter(CHero* hero) { return CreateHeroCharacter(hero, hero->GetHolder().IsSystemUser()); }

} // namespace thv
