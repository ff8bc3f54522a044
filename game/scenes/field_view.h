#pragma once
// A player's view of the field: what the field task draws and takes its stills through.
#include <cstdint>

#include "framework/core/ref_object.h"
#include "framework/scene/camera.h"
#include "game/ui/effects/screen_transition.h"
#include "game/world/map/map_points.h"

namespace thv {

class CScene;
class CPlayerView;

// A player's entry in the field's view list: the player's own view (its split-screen share with
// its head-up display) draws and takes the stills; a seat without a character (the title's system
// seat) is shown the map from the begin point it entered at.
class CFieldView {
public:
    CFieldView(const CScene& scene, const CBeginPoint& point, const bren::ref_object<CPlayerView>& view = {});
    virtual ~CFieldView() = default;
    // The player's view's camera while it draws, else the begin point's.
    bren::CCamera& GetCamera();
    virtual void DrawScene(CScene& scene);
    // The still of the current frame a "smash" or "disolve" change shows.
    virtual void TakeStill();
    std::int32_t GetStillCount() const { return stills_; }

    CPlayerView* GetPlayerView() const { return view_.get(); }

private:
    bren::CCamera camera_;
    bren::ref_object<CPlayerView> view_;
    std::int32_t stills_ = 0;
};
using FieldViewRef = bren::ref_object<CFieldView>;

} // namespace thv
