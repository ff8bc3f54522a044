#pragma once
// What the effect tests on the sample maps share: the effect holders emptied before the
// fixture's device goes, and a view of the fixture's scene from a fixed eye, as the game's views
// draw.
#include "game/ui/effects/bloom_filter.h"
#include "game/ui/effects/screen_capture.h"
#include "game/ui/views/scene_view.h"
#include "tests/support/map_fixture/map_fixture.h"

namespace fxtest {

struct HolderGuard {
    ~HolderGuard()
    {
        thv::ReleaseScreenEffects();
        thv::ReleaseBloomFilter();
        thv::ReleaseScreenCapture();
    }
};

class FixtureView final : public thv::CSceneView {
public:
    FixtureView(thvtest::MapFixture& fx, const D3DXVECTOR3& eye, const D3DXVECTOR3& at)
        : CSceneView(&thv::GetDefaultViewServices()), fx_(fx), eye_(eye), at_(at)
    {
    }
    bren::CCamera* GetCamera() override { return nullptr; }
    D3DXVECTOR3 GetCameraPosition() override { return eye_; }
    std::int32_t GetTransparencyMode() override { return 1; }
    float GetCameraReach() override { return 0.0f; }
    void DrawScene(thv::CScene&) override { fx_.DrawContents(eye_, at_); }

private:
    thvtest::MapFixture& fx_;
    D3DXVECTOR3 eye_, at_;
};

} // namespace fxtest
