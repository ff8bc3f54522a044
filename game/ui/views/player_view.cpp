/*
 * Draws one player's share of a split screen: the scene, then the 2D layer above it. CountViews
 * decides how many parts there are and SplitViewport cuts out the player's own, and
 * PlayerLayerScale fits the 640 by 480 layout into that part. DrawOverlay runs after the scene and
 * stacks portraits, radar, menu, world-anchored gauges and head-up display in that order. With
 * three parts, the first player's view also blackens the unused quadrant. The player list in the
 * game state is shared by the views, so seats and counts are read anew instead of being stored.
 */
#include "game/ui/views/player_view.h"

#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/d3d_copy.h"
#include "framework/gfx/render_target.h"
#include "framework/gfx/state_block.h"
#include "framework/gfx/texture_cache.h"
#include "game/app/game_state.h"
#include "game/player/player.h"
#include "game/player/player_list.h"
#include "game/ui/hud/damage_numbers.h"
#include "game/ui/hud/hud.h"
#include "game/ui/menus/side_menu.h"
#include "game/world/action/action.h"
#include "game/world/characters/character.h"
#include "game/world/characters/player_char.h"
#include "game/world/combat/param_block.h"
#include "game/world/map/camera.h"
#include "game/world/map/map.h"
#include "game/world/map/minimap.h"
#include "game/world/map/scene.h"
#include "game/world/visual/sphere.h"
#include "game/world/visual/visual.h"

namespace thv {

namespace {

constexpr std::int32_t kHitPointSlot = 2;

D3DVIEWPORT8 ViewportRect(std::int32_t index, std::int32_t count, const D3DVIEWPORT8& whole)
{
    return SplitViewport(whole, index, count);
}

// A missing player, a player without a character and a character outside any scene all count as
// not in a scene.
bool IsInScene(const bren::ref_object<CPlayerBase>& player)
{
    if (player.empty())
        return false;
    const CCharacter* character = player->GetCharacter();
    return character && character->GetScene();
}

// Size of the top mip level in texels. On failure it is zero, so the gauge frame is drawn with no
// extent instead of a made-up one.
D3DXVECTOR2 TextureSize(const bren::CSprite2D& sprite)
{
    D3DSURFACE_DESC desc{};
    if (FAILED(sprite.texture.GetLevelDesc(0, &desc)))
        return D3DXVECTOR2(0.0f, 0.0f);
    return D3DXVECTOR2(static_cast<float>(desc.Width), static_cast<float>(desc.Height));
}

} // namespace

// One view gets the whole area, two get an upper and a lower half, three or four get quadrants
// from left to right, top to bottom. In 640 by 480, index 1 of 2 starts at y 240 with full width,
// and index 2 of 3 starts at x 0, y 240 with 320 by 240. Halving drops the odd pixel. The depth
// range is kept from the whole.
D3DVIEWPORT8 SplitViewport(const D3DVIEWPORT8& whole, std::int32_t index, std::int32_t count)
{
    D3DVIEWPORT8 v = whole;
    const UINT halfW = whole.Width >> 1, halfH = whole.Height >> 1;
    if (count == 2) {
        v.Height = halfH;
        v.Y = whole.Y + (index == 0 ? 0 : halfH);
    } else if (count >= 3) {
        v.Width = halfW;
        v.Height = halfH;
        v.X = whole.X + ((index & 1) ? halfW : 0);
        v.Y = whole.Y + (index > 1 ? halfH : 0);
    }
    return v;
}

std::int32_t CountViews(std::int32_t index, const CPlayerList* players)
{
    const std::int32_t listed = players ? static_cast<std::int32_t>(players->CountPlaying()) : 0;
    if (listed <= 1)
        return 1;
    // Views other than the first take the number of playing players without looking at the scenes.
    if (index != 0)
        return listed;
    // The first player keeps the whole screen while only it is out in a map.
    std::int32_t inScene = 0;
    for (const bren::ref_object<CPlayerBase>& player : players->ListPlaying())
        if (IsInScene(player))
            ++inScene;
    // The scenes decide whether to split, not into how many parts: with three playing and two of
    // them in a scene, the first view still gets one of three parts.
    return inScene >= 2 ? listed : 1;
}

// Finds the lowest free seat from 1 upwards; bit 0 is shifted out because the first seat counts as
// taken. Seats 0, 1 and 3 give mask 1011, shifted to 101, and the answer is 2. Seats 0, 1 and 2
// give 3.
std::int32_t FindFreeQuadrant(std::uint32_t mask)
{
    std::int32_t q = 1;
    for (std::uint32_t rest = mask >> 1; rest & 1u; rest >>= 1)
        ++q;
    return q;
}

// Maps layout units to back-buffer pixels. For the lower of two halves on a 1280 by 960 buffer the
// factors are 2 times 0.5, so 1.0 each way, with an offset of 320, 480: the layer is 640 pixels
// wide and centred in the 1280.
bren::ScreenScale PlayerLayerScale(const D3DVIEWPORT8& viewport, std::int32_t count, UINT backWidth, UINT backHeight)
{
    const float fx = static_cast<float>(backWidth) / 640.0f;
    const float fy = static_cast<float>(backHeight) / 480.0f;
    float offsetX = static_cast<float>(viewport.X), offsetY = static_cast<float>(viewport.Y);
    float scale = 1.0f;
    // A half keeps the full width but the layer shrinks to half of it in both directions to keep
    // its proportions. That leaves 160 layout units on either side.
    if (count == 2) {
        scale = 0.5f;
        offsetX = 160.0f * fx;
    } else if (count >= 3) {
        scale = 0.5f;
    }
    return bren::ScreenScale{scale * fx, scale * fy, offsetX, offsetY};
}

// One ratio drives both numbers: the width on screen, 50 when full, and the part of the bar
// texture used, 64 when full. 30 of 120 gives 12.5 and 16. A maximum of zero or less gives an
// empty bar instead of a division by zero; a current value above the maximum is not clamped.
MiniGaugeBar MiniGaugeFor(std::int32_t current, std::int32_t maximum)
{
    const float ratio = maximum > 0 ? static_cast<float>(current) / static_cast<float>(maximum) : 0.0f;
    return MiniGaugeBar{ratio * 50.0f, ratio * 64.0f};
}

// Both gauge images are loaded once per view. Pool 1 is D3DPOOL_MANAGED, so Direct3D restores the
// textures after a device reset.
CPlayerView::CPlayerView(CPlayerBase& player, CViewServices* services)
    : CGameView(player, services),
      gaugeFrame_(bren::CSprite2D::Load("gauge02.tml", 2, 1, 0, static_cast<D3DPOOL>(1), 1)),
      gaugeBar_(bren::CSprite2D::Load("minibar.bmp", 2, 3, 0, static_cast<D3DPOOL>(1), 1))
{
}

// A seat outside 0 to 3 is treated as the first, so such a view also follows the first player's
// rule in CountViews.
std::int32_t CPlayerView::GetPlayerIndex() const
{
    const std::int32_t index = GetPlayer().GetSeatIndex();
    return index < 0 || index > 3 ? 0 : index;
}

std::int32_t CPlayerView::GetViewCount() const
{
    return CountViews(GetPlayerIndex(), CGameState::GetInstance().currentPlayers.get());
}

// The base layer supplies the whole area; the player's part is cut from that on each call, so a
// player joining or leaving takes effect at once.
D3DVIEWPORT8 CPlayerView::GetViewport()
{
    return ViewportRect(GetPlayerIndex(), GetViewCount(), CViewLayer::GetViewport());
}

ScreenScaleRef CPlayerView::MakeScreenScale()
{
    bren::CD3D8& d3d = bren::CD3D8::GetInstance();
    return std::make_unique<bren::CScreenScaleScope>(
        PlayerLayerScale(GetViewport(), GetViewCount(), d3d.GetBackBufferWidth(), d3d.GetBackBufferHeight()));
}

ScreenScaleRef CPlayerView::MakeWorldOverlayScale()
{
    const bren::ref_object<CPlayerList>& players = CGameState::GetInstance().currentPlayers;
    // Only the two-way split centres the layer, so other counts need no correction. Null tells the
    // caller to keep the scale in force.
    if (!players || players->CountPlaying() != 2)
        return nullptr;
    // The layer's factors, but from the left edge: the scene of each half spans the full width,
    // while the layer is centred in it.
    const bren::ScreenScale& now = bren::GetScreenScale();
    return std::make_unique<bren::CScreenScaleScope>(now.scaleX, now.scaleY, 0.0f, now.offsetY);
}

void CPlayerView::Draw(CScene& scene)
{
    CSceneView::Draw(scene);
    // One view is enough to fill the gap, so the first player's does it, after its own scene.
    if (GetPlayerIndex() != 0 || GetViewCount() != 3)
        return;
    std::uint32_t mask = 0;
    const bren::ref_object<CPlayerList>& players = CGameState::GetInstance().currentPlayers;
    for (const bren::ref_object<CPlayerBase>& player :
         players ? players->ListPlaying() : std::vector<bren::ref_object<CPlayerBase>>()) {
        const std::int32_t index = player->GetSeatIndex();
        // Keeps the shift within the 32 bits of the mask; a seat outside that range would make it
        // undefined.
        if (index >= 0 && index < 32)
            mask |= 1u << index;
    }
    const D3DVIEWPORT8 free = ViewportRect(FindFreeQuadrant(mask), 3, CViewLayer::GetViewport());
    bren::CD3D8& d3d = bren::CD3D8::GetInstance();
    // When screen effects are in use the clearing has to happen in their target, so it is handed
    // over as a small drawer of its own and the direct clear below is skipped.
    if (CScreenEffects* effects = Services().GetEffects()) {
        // Inside the screen-effect target, with the quadrant as the viewport.
        class CBlackQuadrant final : public CSceneDrawer {
        public:
            explicit CBlackQuadrant(const D3DVIEWPORT8& v) : v_(v) {}
            HRESULT GetViewport(const D3DSURFACE_DESC&, D3DVIEWPORT8* viewport) override
            {
                *viewport = v_;
                return D3D_OK;
            }
            HRESULT Draw(const D3DVIEWPORT8&) override
            {
                // With no rectangles given, Direct3D clears just the current viewport, which is
                // why GetViewport above reports the free quadrant.
                return bren::CD3D8::GetInstance().Clear(0, D3DCLEAR_TARGET, 1.0f, 0, 0, nullptr);
            }

        private:
            D3DVIEWPORT8 v_;
        } black(free);
        if (const HRESULT hr = effects->RenderScene(black); FAILED(hr))
            bren::ReportDxError(hr);
        return;
    }
    // The direct path names the area itself, since the current viewport need not be the free
    // quadrant. Right and bottom are exclusive, hence position plus size.
    const RECT rect{static_cast<LONG>(free.X), static_cast<LONG>(free.Y), static_cast<LONG>(free.X + free.Width),
                    static_cast<LONG>(free.Y + free.Height)};
    if (const HRESULT hr = d3d.Clear(0, D3DCLEAR_TARGET, 1.0f, 0, 1, &rect); FAILED(hr))
        bren::ReportDxError(hr);
}

// Null while the player's character is missing or is no CPlayerChar, and the view then has no
// camera of its own to follow.
CGameCamera* CPlayerView::GetViewSource()
{
    auto* hero = dynamic_cast<CPlayerChar*>(GetPlayer().GetCharacter());
    return hero ? &hero->GetCamera() : nullptr;
}

// The order of the calls is the stacking order: portraits lie at the bottom and the head-up
// display covers the menu and the gauges.
void CPlayerView::DrawOverlay(CScene& scene)
{
    CPlayerBase& player = GetPlayer();
    // The 2D layer draws in the screen-space states, whatever the scene left set.
    if (const HRESULT hr = bren::CRenderStateBlock().Apply(); FAILED(hr))
        bren::ReportDxError(hr);
    const bren::ref_object<CHud> hud = player.GetHud();
    if (hud)
        hud->DrawPortraits();
    auto* core = dynamic_cast<CPlayerCore*>(&player);
    // Only a CPlayerCore can have the radar switched on; other kinds of player go without.
    if (core && core->IsMinimapShown())
        if (const bren::ref_object<CMinimap> minimap = player.GetMinimap())
            minimap->DrawRadar(140, 110, 200, 200, 0.5f, 192, player, scene);
    if (const bren::ref_object<CSideMenu> menu = player.GetActiveMenu())
        menu->Draw();
    // Gauges, icons and damage numbers over characters appear on maps of type 1 alone.
    if (scene.GetMapType() == 1)
        DrawWorldOverlay(scene);
    if (hud)
        hud->Draw(0, 0);
    // Comes last so that sprites still pending from the calls above are drawn while this layer's
    // states and scale apply.
    bren::FlushSprites();
}

void CPlayerView::DrawWorldOverlay(CScene& scene)
{
    // Must stay alive to the end of the method: the factors read below have to be those of this
    // scale. It is null unless exactly two are playing.
    const ScreenScaleRef scale = MakeWorldOverlayScale();
    bren::CCamera* camera = GetCamera();
    if (!camera)
        return;
    CPlayerBase& player = GetPlayer();
    // Drawn before the check for an own character, so the numbers remain visible while the player
    // has none.
    if (const bren::ref_object<CHud> hud = player.GetHud())
        hud->GetDamageNumbers().Draw(*camera);
    bren::CD3D8& d3d = bren::CD3D8::GetInstance();
    D3DVIEWPORT8 viewport{0, 0, d3d.GetBackBufferWidth(), d3d.GetBackBufferHeight(), 0.0f, 1.0f};
    // A failed query may leave the structure half filled, so the whole back buffer is put in
    // again.
    if (FAILED(d3d.GetDevice()->GetViewport(&viewport)))
        viewport = D3DVIEWPORT8{0, 0, d3d.GetBackBufferWidth(), d3d.GetBackBufferHeight(), 0.0f, 1.0f};
    const CCharacter* own = player.GetCharacter();
    if (!own)
        return;
    const std::int32_t group = own->GetGroup();
    const std::uint32_t ownId = own->GetId();
    const bren::ScreenScale& factors = bren::GetScreenScale();
    // Asked once before the loop, as the frame is the same for each character.
    const D3DXVECTOR2 frameSize = TextureSize(gaugeFrame_);
    for (const auto& [id, entity] : scene.GetEntities()) {
        auto* character = dynamic_cast<CCharacter*>(entity.get());
        if (!character || character->GetVisual().empty())
            continue;
        const SphereRef focus = character->GetVisual()->GetFocusSphere();
        if (focus.empty())
            continue;
        D3DXVECTOR3 anchor = focus->GetWorldPosition(*character);
        // Lifts the anchor a little above the centre of the focus sphere.
        anchor.y += 0.25f;
        // Also needed for points behind the camera, whose projection could otherwise land on the
        // visible screen.
        if (!camera->GetFrustum().TestPoint(anchor))
            continue;
        float screen[2];
        camera->WorldToScreen(screen, anchor, viewport.Width, viewport.Height);
        CActionList& actions = character->GetActionList();
        // Gauges are for the player's companions: other characters of the same group. The player's
        // own character and those of other groups get just their icon, centred on the anchor.
        if (character->GetGroup() != group || character->GetId() == ownId) {
            // The projection gives pixels while sprites take layout units, so the offset is taken
            // off in pixels and the result divided by the scale. At a factor of 2, pixel 336
            // becomes (336 - 16) / 2 = 160.
            actions.PlaceCurrentIcon((screen[0] - 16.0f) / factors.scaleX, (screen[1] - 16.0f) / factors.scaleY);
            continue;
        }
        CParamSlot& hp = character->GetParamBlock().GetSlot(kHitPointSlot);
        // The maximum is the base value plus the slot's total on top of it, so changes to that
        // total rescale the bar.
        const MiniGaugeBar bar = MiniGaugeFor(hp.current, hp.base + hp.GetTotal());
        const float gx = (screen[0] - 32.0f) / factors.scaleX;
        const float gy = (screen[1] - 4.0f) / factors.scaleY;
        gaugeFrame_.Draw(gx, gy, frameSize.x, frameSize.y, nullptr, true);
        // The bar sits 7 right and 2 down inside the frame. Source and target widths shrink
        // together, so a low value cuts the texture off instead of squeezing it.
        gaugeBar_.DrawStretched(gx + 7.0f, gy + 2.0f, bar.width, 4.0f, 0.0f, 0.0f, bar.sourceWidth, 4.0f, nullptr,
                                false, false, true);
        // Here the icon goes to the right of the gauge, 64 units from its left edge, so the two
        // don't overlap.
        actions.PlaceCurrentIcon(gx + 64.0f, gy - 8.0f);
    }
}

// Replaces the player overlay entirely: no portraits, radar, menu or gauges, just two layers of
// the sprite monitor, with "top" painted over "default".
void CSystemView::DrawOverlay(CScene&)
{
    if (const HRESULT hr = bren::CRenderStateBlock().Apply(); FAILED(hr))
        bren::ReportDxError(hr);
    if (const bren::ref_object<CHud> hud = GetPlayer().GetHud()) {
        hud->GetSpriteMonitor().Draw("default");
        hud->GetSpriteMonitor().Draw("top");
    }
    bren::FlushSprites();
}

// The name alone decides the type, so a player called "system" gets the reduced overlay. The scene
// part is the same for both.
bren::ref_object<CPlayerView> MakePlayerView(CPlayerBase& player)
{
    if (player.GetName() == "system")
        return bren::ref_object<CPlayerView>(new CSystemView(player));
    return bren::ref_object<CPlayerView>(new CPlayerView(player));
}

} // namespace thv
