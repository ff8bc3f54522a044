#pragma once
// Stand-in: the player character (issue 46) replaces this. The least body of what the game
// camera needs of it: a character of the player's side that owns its CGameCamera (owner: its
// player; effect target: a blur list; focus input on), reads the player's input device, hangs
// its node in the scene, sets itself as the camera's focus and attaches the camera when it
// enters a scene, updates the camera once per frame and detaches it when it leaves; its motion
// commands' shakes and blurs go to the camera.
#include "game/world/characters/character.h"
#include "game/world/map/camera.h"

namespace thv {

class CPlayerBase;

class CPlayerChar : public CCharacter {
public:
    // The player may be null (the camera then uses the default options and its own device).
    explicit CPlayerChar(CPlayerBase* player);
    ~CPlayerChar() override;

    CGameCamera& GetCamera() { return *camera_; }
    const BlurListRef& GetBlurList() const { return blurs_; }

    void EnterScene(CScene* scene) override;
    void LeaveScene(CScene* scene) override;
    void Step() override;
    void StepMotion() override;
    bren::CInputDevice& GetInputDevice() override;
    bren::CTransformNode* GetCameraNode() override { return camera_->GetEyeNode().get(); }
    // Its own shake (2 frames) counts down in the camera; a quake's shake is counted by the quake.
    void Shake(std::uint8_t level) override;
    void ShakeEx(std::uint8_t level, std::uint8_t duration, float radius,
                 bren::ref_object<CShakeRequest>& request) override;
    void Blur(std::uint8_t delay, float scale, std::int32_t colour, float x, float y) override;
    bool HasAttackEffects() override { return false; }
    bool HasAttackHits() override { return false; }
    bool HasAttackSounds() override { return false; }
    bool HasAttackVoices() override { return false; }

private:
    CPlayerBase* player_;
    BlurListRef blurs_;
    bren::ref_object<CGameCamera> camera_;
};

} // namespace thv
