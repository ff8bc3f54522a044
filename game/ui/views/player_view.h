#pragma once
// The player views: each local player's share of the split screen, the scene through the game
// camera of the player's character and the player's 2D layer over it (talk portraits, minimap,
// side menu, health mini gauges over allies, the head-up display). The user "system" gets a view
// that draws only the script's screen layers.
#include <cstdint>

#include "framework/gfx/sprite.h"
#include "game/ui/views/scene_view.h"

namespace thv {

class CPlayerList;

// The split-screen rectangle of a player index (0..3) among count views inside the whole
// viewport: 1 the whole, 2 halves one above the other, 3 or 4 quarters.
D3DVIEWPORT8 SplitViewport(const D3DVIEWPORT8& whole, std::int32_t index, std::int32_t count);
// The number of views a player index lays out by: the number of playing users and seats, except
// that index 0 keeps the whole screen unless at least two of them have a character in a scene.
std::int32_t CountViews(std::int32_t index, const CPlayerList* players);
// The quadrant left free among three views: the lowest player index above 0 in no bit of mask.
std::int32_t FindFreeQuadrant(std::uint32_t mask);
// The 2D scale of a view: the layer at half size from two views on (centred across the
// full-width half with two).
bren::ScreenScale PlayerLayerScale(const D3DVIEWPORT8& viewport, std::int32_t count, UINT backWidth,
                                   UINT backHeight);

// An ally's mini gauge bar: its drawn width and the width taken from the bar texture.
struct MiniGaugeBar {
    float width = 0.0f;
    float sourceWidth = 0.0f;
};
MiniGaugeBar MiniGaugeFor(std::int32_t current, std::int32_t maximum);

class CPlayerView : public CGameView {
public:
    explicit CPlayerView(CPlayerBase& player, CViewServices* services = nullptr);

    D3DVIEWPORT8 GetViewport() override;
    void Draw(CScene& scene) override;
    ScreenScaleRef MakeScreenScale() override;
    void DrawOverlay(CScene& scene) override;
    CGameCamera* GetViewSource() override;

    // The player's index among the seats (0..3).
    std::int32_t GetPlayerIndex() const;
    std::int32_t GetViewCount() const;
    // With exactly two playing: the current factors and y offset, x offset 0 (the world
    // overlays follow the full-width scene, not the centred layer); else empty. The overlays
    // divide viewport pixels by the current factors, so they land on the scene at any scale.
    static ScreenScaleRef MakeWorldOverlayScale();

protected:
    // The ally gauges and the damage numbers over the scene.
    void DrawWorldOverlay(CScene& scene);

private:
    bren::CSprite2D gaugeFrame_;
    bren::CSprite2D gaugeBar_;
};

class CSystemView final : public CPlayerView {
public:
    using CPlayerView::CPlayerView;
    void DrawOverlay(CScene& scene) override;
};

// The view a player gets: a system view for the user "system", else a player view.
bren::ref_object<CPlayerView> MakePlayerView(CPlayerBase& player);

} // namespace thv
