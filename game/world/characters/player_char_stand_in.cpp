#include "game/world/characters/player_char_stand_in.h"

#include "game/player/player.h"
#include "game/world/map/scene.h"
#include "game/world/visual/visual.h"

namespace thv {

namespace {
constexpr std::int32_t kPlayerSide = 1;
}

CPlayerChar::CPlayerChar(CPlayerBase* player)
    : CCharacter(kPlayerSide), player_(player), blurs_(new CBlurList()), camera_(new CGameCamera(player, blurs_, true))
{
}

CPlayerChar::~CPlayerChar() = default;

void CPlayerChar::EnterScene(CScene* scene)
{
    CCharacter::EnterScene(scene);
    if (!scene)
        return;
    scene->GetRoot()->AddChild(GetNode());
    camera_->SetFocusEntity(GetWorldSelf());
    camera_->Attach(*scene);
}

void CPlayerChar::LeaveScene(CScene* scene)
{
    if (scene)
        camera_->Detach(*scene);
    GetNode()->Detach();
    CCharacter::LeaveScene(scene);
}

void CPlayerChar::Step()
{
    StepMotion();
    camera_->Update();
}

void CPlayerChar::StepMotion() { GetVisual()->StepFrame(true); }

bren::CInputDevice& CPlayerChar::GetInputDevice()
{
    return player_ ? player_->GetInputDevice() : CCharacter::GetInputDevice();
}

} // namespace thv
