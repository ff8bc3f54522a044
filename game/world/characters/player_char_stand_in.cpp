/*
 * Ties a player-side character to its own game camera. Entering a scene hangs the character's node
 * under the scene root, makes the character the camera's focus and attaches the camera; leaving
 * detaches the camera before the node. Each step advances the motion first and the camera second,
 * and shakes and blurs go to the camera.
 */
#include "game/world/characters/player_char_stand_in.h"

#include "game/player/player.h"
#include "game/world/map/camera_actions.h"
#include "game/world/map/scene.h"
#include "game/world/visual/visual.h"

namespace thv {

namespace {
constexpr std::int32_t kPlayerSide = 1;
}

// The blur list is declared before the camera in the class, so it exists when the camera's
// constructor takes it.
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
    // The camera updates last, so it sees this frame's motion state.
    StepMotion();
    camera_->Update();
}

void CPlayerChar::StepMotion() { GetVisual()->StepFrame(true); }

void CPlayerChar::Shake(std::uint8_t level) { camera_->SetShake(CameraShakeRef(new CCameraShake(level, 2)), true); }

void CPlayerChar::ShakeEx(std::uint8_t, std::uint8_t, float, bren::ref_object<CShakeRequest>& request)
{
    // Without a request the character would start a quake of its own (the deferred scene
    // commands' issue); a quake that reached the player hands its shake over.
    if (!request.empty())
        camera_->SetShake(request, false);
}

void CPlayerChar::Blur(std::uint8_t delay, float scale, std::int32_t colour, float x, float y)
{
    const float centre[2] = {x, y};
    thv::Blur(*camera_, delay, scale, static_cast<std::uint32_t>(colour), centre);
}

bren::CInputDevice& CPlayerChar::GetInputDevice()
{
    return player_ ? player_->GetInputDevice() : CCharacter::GetInputDevice();
}

} // namespace thv
