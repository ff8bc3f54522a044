#pragma once
// Damage shown as numbers over the struck spot of the world: yellow or red digits with a small
// damage label that stand still for a moment, then split sideways while a streak flashes
// behind them, and vanish. Stepped with the HUD, drawn after the 3D scene with its camera.
#include <cstdint>
#include <list>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/gfx/sprite.h"
#include "game/ui/widgets/widget.h"
#include "platform/d3dx/d3dx_math.h"

namespace bren {
class CCamera;
}

namespace thv {

class CDamageNumber {
public:
    CDamageNumber(std::int32_t value, const D3DXVECTOR3& position, bren::CSprite2D* digits, bren::CSprite2D* streak);

    // False once the popup is done.
    bool Update();
    // Projects on the first draw that sees the position; x and y are the viewport's size.
    void Draw(const bren::CCamera& camera, float viewportWidth, float viewportHeight);

    void CutDelay() { delay_ = 0; }
    const std::vector<std::int32_t>& GetDigits() const { return digits_; }
    std::int32_t GetDelay() const { return delay_; }
    std::int32_t GetSpread() const { return spread_.current; }
    std::uint8_t GetStreakLevel() const { return streak_.current; }
    bool IsProjected() const { return projected_; }
    const bren::CSprite2D* GetDigitSprite() const { return digitSprite_; }

private:
    D3DXVECTOR3 position_;
    float sx_ = 0.0f;
    float sy_ = 0.0f;
    bool projected_ = false;
    bren::CSprite2D* streakSprite_;
    bren::CSprite2D* digitSprite_;
    std::vector<std::int32_t> digits_;
    std::int32_t width_;
    std::int32_t height_ = 32;
    std::int32_t delay_ = 20;
    CGuiRange<std::uint8_t> streak_;
    CGuiRange<std::int32_t> spread_;
};

class CDamageNumberLayer {
public:
    // The colour that selects the red digits; any other is yellow.
    static constexpr std::int32_t kRed = -2;

    CDamageNumberLayer();
    // The popups point at the layer's sprites.
    CDamageNumberLayer(const CDamageNumberLayer&) = delete;
    CDamageNumberLayer& operator=(const CDamageNumberLayer&) = delete;

    // The value is clamped to 0..99999. The newest popup before it starts splitting at once.
    void Add(std::int32_t value, const D3DXVECTOR3& position, std::int32_t colour);
    void Update();
    // Reads the device's viewport; draws nothing when it cannot.
    void Draw(const bren::CCamera& camera);
    void Clear() { popups_.clear(); }

    const std::list<bren::ref_object<CDamageNumber>>& GetPopups() const { return popups_; }
    const bren::CSprite2D& GetRedDigits() const { return red_; }

private:
    std::list<bren::ref_object<CDamageNumber>> popups_;
    bren::CSprite2D yellow_;
    bren::CSprite2D red_;
    bren::CSprite2D streak_;
};

} // namespace thv
