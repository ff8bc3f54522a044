/*
 * Draws a map scene through a view's camera into one viewport, either inside the screen-effect
 * target, which calls back through a render job, or straight into the back buffer. Both routes
 * meet in DrawContents, which clears, sets the 2D scale and draws scene, overlay and blur; the
 * blur copy for the next frame follows afterwards. The pointer overloads serve effect targets that
 * redraw the scene through the view. The game view takes its camera, fade settings, projection and
 * blur request from its player and view source.
 */
#include "game/ui/views/scene_view.h"

#include "framework/core/log.h"
#include "framework/core/text.h"
#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/d3d_copy.h"
#include "framework/gfx/dynamic_buffer.h"
#include "framework/gfx/render_scope.h"
#include "framework/gfx/state_block.h"
#include "framework/scene/draw_queue.h"
#include "game/app/game_state.h"
#include "game/player/player.h"
#include "game/ui/effects/blur_effect.h"
#include "game/ui/effects/bloom_filter.h"
#include "game/ui/effects/screen_capture.h"
#include "game/ui/effects/screen_effect_blocks.h"
#include "game/world/characters/character.h"
#include "game/world/geography/geography_set.h"
#include "game/world/map/camera.h"
#include "game/world/map/map.h"
#include "game/world/map/scene.h"
#include "game/world/visual/shadow.h"

namespace thv {

namespace {

void LogCaptureFailure(HRESULT hr)
{
    bren::WriteLog("Failed ScreenCapture:" + bren::FormatString("%#010x", static_cast<unsigned>(hr)));
}

} // namespace

CScreenEffects* CViewServices::GetEffects()
{
    CScreenEffects& effects = GetScreenEffects();
    return effects.HasTarget() ? &effects : nullptr;
}

CEffectTarget* CViewServices::GetCapture()
{
    // A null-pointer exception raised while the holder is fetched or asked counts as not ready, so
    // callers test for null alone.
    try {
        CScreenCapture& capture = GetScreenCapture();
        return capture.HasTarget() ? &capture : nullptr;
    } catch (const bren::Common::CNullPointerException&) {
        return nullptr;
    }
}

CViewServices& GetDefaultViewServices()
{
    static CViewServices services;
    return services;
}

D3DVIEWPORT8 CViewLayer::GetViewport()
{
    bren::CD3D8& d3d = bren::CD3D8::GetInstance();
    return D3DVIEWPORT8{0, 0, d3d.GetBackBufferWidth(), d3d.GetBackBufferHeight(), 0.0f, 1.0f};
}

void SetUpScreenEffectHolders()
{
    const CGameState& state = CGameState::GetInstance();
    CreateScreenEffects(state.bloom);
    CreateBloomFilter(state.bloom);
    CreateScreenCapture(state.smash);
}

// The scene target's question and answer: its viewport, and the drawing inside it.
class CSceneView::CRenderJob final : public CSceneDrawer {
public:
    CRenderJob(CScene& scene, CSceneView& view, const D3DVIEWPORT8& viewport)
        : scene_(scene), view_(view), viewport_(viewport)
    {
    }
    // The surface description is ignored: the target is given the rectangle that Draw worked out,
    // so a split-screen view keeps to its own share.
    HRESULT GetViewport(const D3DSURFACE_DESC&, D3DVIEWPORT8* viewport) override
    {
        *viewport = viewport_;
        return D3D_OK;
    }
    HRESULT Draw(const D3DVIEWPORT8& viewport) override
    {
        view_.DrawContents(scene_, viewport);
        return D3D_OK;
    }

private:
    CScene& scene_;
    CSceneView& view_;
    D3DVIEWPORT8 viewport_;
};

CSceneView::CSceneView(CViewServices* services) : services_(services ? services : &GetDefaultViewServices())
{
    // Tests the argument, not services_, which is already filled in: handing in services leaves
    // the process-wide holders untouched.
    if (!services)
        SetUpScreenEffectHolders();
    // The view's own trail, with the "Blur" setting (a view without a device has none).
    if (!bren::CD3D8::GetInstance().device.empty() && CGameState::GetInstance().blur) {
        blur_ = std::make_unique<CBlurEffect>(true);
        // A trail without a target is dropped at once, so elsewhere in the class a non-null blur_
        // had its target made.
        if (!blur_->HasTarget())
            blur_.reset();
    }
}

CSceneView::~CSceneView() = default;

void CSceneView::CopyBlur(CScene& scene, const D3DVIEWPORT8& viewport)
{
    if (!blur_)
        return;
    CScreenEffects* effects = Services().GetEffects();
    if (const HRESULT hr = blur_->Copy(&scene, *this, effects ? effects->GetTexture() : nullptr, &viewport); FAILED(hr))
        bren::ReportDxError(hr);
}

void CSceneView::Draw(CScene& scene)
{
    // Read once, so the scene and the blur copy after it use the same rectangle.
    const D3DVIEWPORT8 viewport = GetViewport();
    if (blur_) {
        // Let go of last frame's request first, so a request its action dropped leaves the list.
        blur_->SetRequest({});
        blur_->SetRequest(GetBlurRequest());
    }
    if (CScreenEffects* effects = Services().GetEffects()) {
        CRenderJob job(scene, *this, viewport);
        if (const HRESULT hr = effects->RenderScene(job); FAILED(hr))
            bren::ReportDxError(hr);
        CopyBlur(scene, viewport);
        return;
    }
    {
        // The inner block ends the scene and viewport scopes before CopyBlur runs, because
        // Direct3D 8 does not let scenes nest. If the scene cannot begin, Draw returns without
        // copying.
        bren::CSceneScope begun;
        if (!begun.Succeeded())
            return;
        bren::CViewportScope set(viewport);
        if (set.Succeeded())
            DrawContents(scene, viewport);
    }
    CopyBlur(scene, viewport);
}

// Expects the caller to have begun the scene and set the viewport. A scene without a map makes
// GetClearColour throw here, before anything is drawn.
void CSceneView::DrawContents(CScene& scene, const D3DVIEWPORT8& viewport)
{
    bren::CD3D8& d3d = bren::CD3D8::GetInstance();
    // Only this view's rectangle: the device clears inside the viewport.
    if (const HRESULT hr = d3d.Clear(GetClearColour(&scene), D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 1.0f, 0, 0, nullptr);
        FAILED(hr))
        bren::ReportDxError(hr);
    bren::RewindDynamicBuffers();
    // Held in a named variable so that the scale lasts through the scene, the overlay and the
    // blur; an unnamed result would be destroyed on this line.
    const ScreenScaleRef scale = MakeScreenScale();
    DrawScene(scene);
    DrawOverlay(scene);
    DrawBlurOverlay(viewport);
}

// A back buffer of 1280 x 960 gives the factors 2.0 and 2.0; 1280 x 720 gives 2.0 and 1.5, so the
// virtual screen is stretched to fill it.
ScreenScaleRef CSceneView::MakeScreenScale()
{
    bren::CD3D8& d3d = bren::CD3D8::GetInstance();
    return std::make_unique<bren::CScreenScaleScope>(static_cast<float>(d3d.GetBackBufferWidth()) / 640.0f,
                                                     static_cast<float>(d3d.GetBackBufferHeight()) / 480.0f, 0.0f,
                                                     0.0f);
}

bren::FogParams CSceneView::FogFor(const CScene& scene)
{
    bren::FogParams fog;
    const CMap* map = scene.GetMap().get();
    const CGameState& state = CGameState::GetInstance();
    // Needs the setting, a map and the map's own fog flag together; otherwise the defaults of
    // FogParams are returned unchanged.
    if (state.fog && map && map->IsFogEnabled()) {
        const auto [start, end] = map->GetFogRange(state.viewRange);
        fog.enable = 1;
        fog.start = start;
        fog.end = end;
        fog.colour = map->GetFogColor();
    }
    return fog;
}

void CSceneView::DrawScene(CScene& scene)
{
    // Comes first so that a game view's camera has this viewport's projection before the fades,
    // geography and models use it.
    UpdateProjection();
    bren::CD3D8& d3d = bren::CD3D8::GetInstance();
    // A missing dynamic vertex buffer becomes E_FAIL and takes the same report-and-leave path as a
    // failed stream setup.
    const HRESULT hr = d3d.dynamicVertexBuffer.empty() ? E_FAIL : d3d.dynamicVertexBuffer->SetStreamSource(0);
    if (FAILED(hr)) {
        bren::ReportDxError(hr);
        return;
    }
    // The fog is set before anything of the map draws, so the geography is fogged too.
    bren::CFogStateBlock().SetFog(FogFor(scene));
    bren::CCamera* camera = GetCamera();
    if (!camera)
        return;
    // The entities' fades follow this view's camera before anything of the frame draws.
    fade_.Set(*camera, GetCameraTarget(), static_cast<std::uint8_t>(GetTransparencyMode()), GetCameraReach());
    scene.UpdateCameraFades(fade_);
    if (scene.HasGeography() && scene.GetGeography().GetBatch())
        scene.GetGeography().GetBatch()->Draw(camera, nullptr);
    if (!scene.GetRoot())
        return;
    // The queues do not belong to a view: emptying them here keeps entries left by other drawing
    // out of this pass, and the clear at the end leaves none of this scene's behind.
    bren::ClearAllPresetQueues();
    scene.GetRoot()->QueueModels(camera);
    // The characters' shadows hang below the root; the pass sets their states.
    scene.GetShadowPass().Draw(camera, nullptr);
    bren::RenderAllPresets(camera, nullptr);
    bren::ClearAllPresetQueues();
}

D3DXVECTOR3 CSceneView::GetCameraTarget()
{
    const bren::CCamera* camera = GetCamera();
    if (!camera)
        return D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    return camera->GetFrustum().eye + camera->GetFrustum().direction;
}

void CSceneView::Capture(CScene* scene)
{
    CEffectTarget* capture = Services().GetCapture();
    if (!scene || !capture)
        return;
    CScreenEffects* effects = Services().GetEffects();
    const D3DVIEWPORT8 viewport = GetViewport();
    CCopyBlock copy;
    // Passes this view as the layer, so the still can be drawn with the same camera, scene and
    // overlay code as the frame.
    const HRESULT hr =
        RenderIntoEffectTarget(*capture, copy, scene, *this, effects ? effects->GetTexture() : nullptr, &viewport);
    if (FAILED(hr))
        LogCaptureFailure(hr);
}

IDirect3DTexture8* CSceneView::GetCaptureTexture()
{
    CEffectTarget* capture = Services().GetCapture();
    return capture ? capture->GetTarget().GetTexture()->Get() : nullptr;
}

D3DCOLOR CSceneView::GetClearColour(CScene* scene)
{
    // A scene without its map record cannot be drawn.
    if (!scene || scene->GetMap().empty())
        throw bren::Common::CNullPointerException("null");
    return scene->GetMap()->GetBgColor();
}

void CSceneView::DrawScene(CScene* scene)
{
    if (scene)
        DrawScene(*scene);
}

void CSceneView::DrawExtra(CScene* scene)
{
    if (scene)
        DrawOverlay(*scene);
}

HRESULT CSceneView::DrawBlurOverlay(const D3DVIEWPORT8& viewport)
{
    if (!blur_)
        return D3D_OK;
    const HRESULT hr = blur_->Overlay(viewport);
    if (FAILED(hr))
        bren::ReportDxError(hr);
    return hr;
}

CGameView::CGameView(CPlayerBase& player, CViewServices* services) : CSceneView(services), player_(player) {}

// The camera belongs to the view source, so fetch the pointer again rather than keep it across a
// change of source.
bren::CCamera* CGameView::GetCamera()
{
    CGameCamera* source = GetViewSource();
    return source ? &source->GetCamera() : nullptr;
}

D3DXVECTOR3 CGameView::GetCameraPosition()
{
    const bren::CCamera* camera = GetCamera();
    if (!camera)
        return D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    const D3DXMATRIX& world = camera->GetWorld();
    return D3DXVECTOR3(world._41, world._42, world._43);
}

// Yields 1 or 2, never 0: a non-zero option of whatever value gives 2.
std::int32_t CGameView::GetTransparencyMode() { return player_.GetOptionSettings(0).transparencyMode != 0 ? 2 : 1; }

float CGameView::GetCameraReach()
{
    // Half the squared option distance: 20 gives 20 * 20 * 0.5 = 200.
    const float distance = player_.GetOptionSettings(0).cameraDistance;
    return distance * distance * 0.5f;
}

D3DXVECTOR3 CGameView::GetCameraTarget()
{
    // Without a source or a target node the point ahead of the camera is used, which itself falls
    // back to the origin when there is no camera.
    CGameCamera* source = GetViewSource();
    if (!source || !source->GetTargetNode())
        return CSceneView::GetCameraTarget();
    D3DXVECTOR3 target;
    source->GetTargetNode()->GetWorldPosition(&target);
    return target;
}

void CGameView::Capture(CScene* scene)
{
    // A null scene is replaced by the one the player's character is in; without a character it
    // stays null and the base class does nothing.
    if (!scene)
        if (CCharacter* character = player_.GetCharacter())
            scene = character->GetScene();
    CSceneView::Capture(scene);
}

BlurRequestRef CGameView::GetBlurRequest()
{
    CGameCamera* source = GetViewSource();
    if (!source || source->GetEffectTarget().empty())
        return {};
    std::vector<BlurRequestRef>& live = source->GetEffectTarget()->GetLive();
    return live.empty() ? BlurRequestRef() : live.back();
}

void CGameView::UpdateProjection()
{
    if (CGameCamera* source = GetViewSource()) {
        // Uses the view's rectangle, not the back buffer: the upper half of a 1280 x 960 screen
        // passes 1280 and 480, so the picture keeps its proportions.
        const D3DVIEWPORT8 viewport = GetViewport();
        source->SetupProjection(viewport.Width, viewport.Height);
    }
}

} // namespace thv
