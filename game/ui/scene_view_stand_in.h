#pragma once
// Stand-in: issue 71's HUD layer and scene views replace this file. The layer makes the
// screen-effect holders when it is set up, and a view draws its scene through the scene target's
// render job when there is one, else straight into the back buffer.
#include <functional>

#include "game/ui/scene_view.h"
#include "game/ui/screen_effects.h"

namespace thv {

// One view over the whole back buffer: clears to a colour, scales the virtual screen to the back
// buffer and runs a draw step.
class CSceneViewStandIn final : public CSceneDrawer {
public:
    CSceneViewStandIn(D3DCOLOR clearColour, std::function<void()> draw);
    // The scene into the scene target (render job) or the back buffer; failures are logged.
    void DrawFrame();
    HRESULT GetViewport(const D3DSURFACE_DESC& desc, D3DVIEWPORT8* viewport) override;
    HRESULT Draw(const D3DVIEWPORT8& viewport) override;

private:
    D3DVIEWPORT8 viewport_{};
    D3DCOLOR clearColour_;
    std::function<void()> draw_;
};

} // namespace thv
