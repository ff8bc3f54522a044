/*
 * Steps and draws the arena's display: the fighters' plates, the time left, the damage numbers and
 * the intro banner. Update advances them, and Render draws them in layers, flushing the sprites
 * before the banner so that it lies on top.
 */
#include "game/world/arena/arena_hud.h"

#include "game/ui/damage_numbers.h"
#include "game/ui/hud_timer.h"
#include "game/world/arena/arena_bar.h"
#include "game/world/arena/arena_scene.h"
#include "game/world/map/camera.h"

namespace thv {

CArenaHud::CArenaHud(CPlayer* player, CGameCamera* camera)
    : player_(player), camera_(camera), damage_(new CDamageNumberLayer()), digits_(1, 0)
{
    digits_.LoadNamed("str_silver.tml");
}

CArenaHud::~CArenaHud() = default;

void CArenaHud::AddDamageNumber(std::int32_t value, const D3DXVECTOR3& position, std::int32_t kind)
{
    damage_->Add(value, position, kind);
}

void CArenaHud::Update()
{
    damage_->Update();
    if (banner_) {
        banner_->Update();
        // Checked right after the banner's own update, so a banner that has just finished is not
        // drawn again by Render.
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
        // The pen moves on for characters without a glyph too, which leaves a gap and keeps the
        // later digits in place.
        x += 16.0f;
    }
    if (camera_)
        damage_->Draw(camera_->GetCamera());
    bren::FlushSprites();
    if (banner_) {
        banner_->Render();
        bren::FlushSprites();
    }
}

} // namespace thv
