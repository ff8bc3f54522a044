#pragma once
// The arena's head-up display, in place of the field's while a battle is shown: one plate per
// fighter, the round's remaining time in silver digits in the top right corner, the damage
// numbers over the fighters and, at a round's start, the intro banner.
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/gfx/sprite.h"
#include "framework/scene/maths.h"
#include "game/ui/arena/arena_banner.h"
#include "game/ui/views/scene_view.h"
#include "game/world/characters/enemy.h"

namespace thv {

class CArenaScene;
class CGameCamera;
class CDamageNumberLayer;
class CPlayer;

// The display is the arena's view layer: it draws the scene from the arena camera with itself
// over it, and takes the still the fight's shatter breaks.
class CArenaHud : public CSceneView {
public:
    static constexpr float kTimeLabelX = 584.0f;
    static constexpr float kTimeLabelY = 4.0f;
    static constexpr float kTimeX = 576.0f;
    static constexpr float kTimeY = 16.0f;
    static constexpr int kTimeLabelGlyph = 15;

    CArenaHud(CPlayer* player, CGameCamera* camera);
    ~CArenaHud() override;
    CArenaHud(const CArenaHud&) = delete;
    CArenaHud& operator=(const CArenaHud&) = delete;

    void AddBar(const ArenaBarRef& bar) { bars_.push_back(bar); }
    void ClearBars() { bars_.clear(); }
    void SetBanner(const ArenaBannerRef& banner) { banner_ = banner; }
    void AddDamageNumber(std::int32_t value, const D3DXVECTOR3& position, std::int32_t kind);
    CGameCamera* GetGameCamera() const { return camera_; }

    // The view layer: the arena camera over the whole screen.
    bren::CCamera* GetCamera() override;
    D3DXVECTOR3 GetCameraPosition() override;
    std::int32_t GetTransparencyMode() override { return 1; }
    float GetCameraReach() override { return 50.0f; }
    // The arena camera's view, the scene with the display over it, then the scene's transition.
    void Draw(CScene& scene) override;
    void DrawOverlay(CScene& scene) override;

    // Once a frame: the damage numbers, the banner (dropped once it has finished), the plates.
    void Update();
    // The plates, the clock, the damage numbers and the banner over the scene's frame.
    void Render(CArenaScene& scene);
    // The still of the scene with the display over it.
    void CaptureScreen(CArenaScene& scene);

    const std::vector<ArenaBarRef>& GetBars() const { return bars_; }
    const ArenaBannerRef& GetBanner() const { return banner_; }
    CDamageNumberLayer& GetDamageNumbers() { return *damage_; }

private:
    CPlayer* player_;
    CGameCamera* camera_;
    ArenaBannerRef banner_;
    std::unique_ptr<CDamageNumberLayer> damage_;
    std::vector<ArenaBarRef> bars_;
    bren::CSprite2D digits_;
};
using ArenaHudRef = bren::ref_object<CArenaHud>;

} // namespace thv
