/*
 * Shows the map for one seat, through the player's own view when there is one and otherwise
 * through a camera placed at the begin point. That camera is set up once, at construction, from
 * the map's lens values. Drawing and the camera query try the player's view first.
 */
#include "game/scenes/field_view.h"

#include "framework/core/text.h"
#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/dynamic_buffer.h"
#include "framework/gfx/sprite.h"
#include "framework/scene/draw_queue.h"
#include "game/app/virtual_screen.h"
#include "game/ui/views/player_view.h"
#include "game/ui/views/scene_view.h"
#include "game/world/geography/geography_set.h"
#include "game/world/map/map.h"
#include "game/world/map/scene.h"

namespace thv {

namespace {

// The scene through the begin point's camera over the whole screen, with no 2D layer.
class CPointView final : public CSceneView {
public:
    // The field's holders stay: only a player's own view makes them anew.
    explicit CPointView(bren::CCamera& camera) : CSceneView(&GetDefaultViewServices()), camera_(camera) {}
    bren::CCamera* GetCamera() override { return &camera_; }
    D3DXVECTOR3 GetCameraPosition() override
    {
        // The fourth row of a Direct3D world matrix holds the translation, here the camera's
        // place.
        const D3DXMATRIX& world = camera_.GetWorld();
        return D3DXVECTOR3(world._41, world._42, world._43);
    }
    std::int32_t GetTransparencyMode() override { return 1; }
    float GetCameraReach() override { return 0.0f; }

private:
    bren::CCamera& camera_;
};

} // namespace

CFieldView::CFieldView(const CScene& scene, const CBeginPoint& point, const bren::ref_object<CPlayerView>& view)
    : view_(view)
{
    const CMap* map = scene.GetMap().get();
    camera_.SetPerspectiveFovY(map ? map->GetNear() : 0.5f, map ? map->GetFar() : 100.0f,
                               map ? map->GetAngle() : 60.0f, 640.0f / 480.0f);
    const D3DXVECTOR3 p = point.GetPosition();
    const D3DXVECTOR3 d = point.GetDirection();
    const D3DXVECTOR3 at = p + D3DXVECTOR3(0, 1, 0) + d * 6.0f;
    // With the point at the origin facing (0, 0, 1) and no eye given, the camera stands at (0, 3,
    // -8) and looks at (0, 1, 6).
    const D3DXVECTOR3 eye = point.HasEye() ? point.GetEye() : p + D3DXVECTOR3(0, 3, 0) - d * 8.0f;
    const D3DXVECTOR3 up(0, 1, 0);
    D3DXMATRIX matrix;
    D3DXMatrixLookAtLH(&matrix, &eye, &at, &up);
    camera_.SetView(matrix);
}

bren::CCamera& CFieldView::GetCamera()
{
    if (view_)
        if (bren::CCamera* camera = view_->GetCamera())
            return *camera;
    return camera_;
}

void CFieldView::TakeStill()
{
    // Counted even without a player's view, when nothing is captured.
    ++stills_;
    if (view_)
        view_->Capture(nullptr);
}

void CFieldView::DrawScene(CScene& scene)
{
    if (view_) {
        view_->Draw(scene);
        return;
    }
    if (scene.GetMap().empty())
        return;
    // Lives for this one draw, so its plain reference to camera_ cannot outlast the view.
    CPointView(camera_).Draw(scene);
}

} // namespace thv
