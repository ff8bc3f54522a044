#include "game/world/characters/player_slime.h"

#include "game/player/player.h"
#include "game/ui/hud/hud.h"
#include "game/world/map/scene.h"
#include "game/world/visual/shadow.h"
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
    // The slime's ground shadow hangs in the scene, out of the shadow pass's drawing list.
    if (scene && GetVisual())
        if (ShadowNodeRef& shadow = GetVisual()->GetShadowNode(); shadow) {
            shadow->enabled = 0;
            shadow->Attach(scene->GetShadowPass());
        }
    GetCamera().SetAuto(true);
    if (scene)
        GetCamera().Attach(*scene);
}

void CSlimePlayer::LeaveScene(CScene* scene)
{
    // The shadow leaves with the slime rather than staying on the ground behind it.
    if (scene && GetVisual())
        if (ShadowNodeRef& shadow = GetVisual()->GetShadowNode(); shadow)
            shadow->Detach(scene->GetShadowPass());
    CPlayerChar::LeaveScene(scene);
}

CPlayerChar* CreateHeroCharacter(CHero* hero, bool systemUser)
{
    if (systemUser)
        return new CSlimePlayer(hero, 0, 1);
    return new CPlayerChar(hero, 0, 1);
}

CPlayerChar* CreateHeroCharacter(CHero* hero) { return CreateHeroCharacter(hero, hero->GetHolder().IsSystemUser()); }

} // namespace thv
