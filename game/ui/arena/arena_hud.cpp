/*
 * Draws the arena display over the scene and advances its moving parts once a frame. Draw
 * refreshes the camera, has the base class draw the scene and puts the transition on top.
 * DrawOverlay sets the render states and calls Render, where the order of the calls decides what
 * covers what. Update moves on the damage numbers, the banner and the plates' flashes.
 */
#include "game/ui/arena/arena_hud.h"

#include "framework/gfx/d3d_copy.h"
#include "framework/gfx/state_block.h"
#include "game/ui/arena/arena_bar.h"
#include "game/ui/hud/damage_numbers.h"
#include "game/ui/hud/hud_timer.h"
#include "game/world/arena/arena_scene.h"
#include "game/world/map/camera.h"

namespace thv {

CArenaHud::CArenaHud(CPlayer* player, CGameCamera* camera)
    : player_(player), camera_(camera), damage_(new CDamageNumberLayer()), digits_(1, 0)
{
    digits_.LoadNamed("str_silver.tml");
}

CArenaHud::~CArenaHud() = default;

bren::CCamera* CArenaHud::GetCamera() { return camera_ ? &camera_->GetCamera() : nullptr; }

D3DXVECTOR3 CArenaHud::GetCameraPosition()
{
    if (!camera_)
        return D3DXVECTOR3(0, 0, 0);
    // The fourth row of a Direct3D world matrix holds the translation, here the camera's place.
    const D3DXMATRIX& world = camera_->GetCamera().GetWorld();
    return D3DXVECTOR3(world._41, world._42, world._43);
}

void CArenaHud::Draw(CScene& scene)
{
    auto* arena = dynamic_cast<CArenaScene*>(&scene);
    if (!arena || !camera_)
        return;
    // The view has to be brought up to date before the scene is drawn with it.
    camera_->RefreshView();
    CSceneView::Draw(scene);
    // The transition over everything; a fade reports its end once its last colour is drawn.
    if (const TransitionRef& overlay = arena->GetOverlay())
        overlay->Render();
}

void CArenaHud::DrawOverlay(CScene& scene)
{
    auto* arena = dynamic_cast<CArenaScene*>(&scene);
    if (!arena)
        return;
    // The display draws in the screen-space states, whatever the scene left set.
    if (const HRESULT hr = bren::CRenderStateBlock().Apply(); FAILED(hr)) {
        bren::ReportDxError(hr);
        return;
    }
    Render(*arena);
}

void CArenaHud::CaptureScreen(CArenaScene& scene) { Capture(&scene); }

void CArenaHud::AddDamageNumber(std::int32_t value, const D3DXVECTOR3& position, std::int32_t kind)
{
    damage_->Add(value, position, kind);
}

void CArenaHud::Update()
{
    damage_->Update();
    if (banner_) {
        banner_->Update();
        // A released banner has already dropped its fader, which its Update uses without a check,
        // so the reference must go before the next frame.
        if (banner_->IsReleased())
            banner_.release();
    }
    for (const ArenaBarRef& bar : bars_)
        bar->Step();
}

void CArenaHud::Render(CArenaScene& scene)
{
    for (const ArenaBarRef& bar : bars_)
        bar->Draw();
    CHudGlyphTable::Draw(digits_, kTimeLabelGlyph, kTimeLabelX, kTimeLabelY);
    const std::string time = FormatArenaTime(scene.GetFramesLeft());
    float x = kTimeX;
    for (char c : time) {
        if (c == ':')
            CHudGlyphTable::Draw(digits_, CHudGlyphTable::kColon, x, kTimeY);
        else if (c >= '0' && c <= '9')
            CHudGlyphTable::Draw(digits_, c - '0', x, kTimeY);
        // The colon takes 16 pixels like a digit: "1:05" stands at 576, 592, 608 and 624 and ends
        // at the screen's right edge, 640.
        x += 16.0f;
    }
    if (camera_)
        damage_->Draw(camera_->GetCamera());
    // Flushing between the layers keeps the banner over the display and the result window over the
    // banner.
    bren::FlushSprites();
    if (banner_) {
        banner_->Render();
        bren::FlushSprites();
    }
    if (const auto& result = scene.GetResultWindow()) {
        result->Draw(0, 0);
        bren::FlushSprites();
    }
}

} // namespace thv
