#pragma once
// The sample-map fixture: a copy of the built sample installation started as the game starts
// it (media mounted, game tables, visual caches and effects loaded, the OpenGL device up), in
// which tests make an unowned scene of a sample map by name, step it on the fake clock and draw
// it. Until the field task enters maps through the program, in-map checks run on this fixture.
//
// Link the library thv_map_fixture (tests/CMakeLists.txt, after the folder's thv_test_dir:
// target_link_libraries(test_<folder> PRIVATE thv_map_fixture)).
//
//   thvtest::MapFixture fx;                       // one per test: the copy, the log, the device
//   thv::CScene& scene = fx.Enter("01_town.mpml"); // CMap + CScene + SetMap; fails the test if false
//   fx.Step(120);                                 // Update with the fixture as scene task
//   scene.AddEffect(100, nullptr, 0, {0, 1, 0}, {0, 0, 1}, 1.0f, {});
//   std::vector<DWORD> frame = fx.Draw();         // from begin point 0; <test name>.png when
//                                                 // THV_TEST_PNG_DIR is set
//   fx.Draw(gameCamera.GetCamera());              // through a game camera's view
//   EXPECT_EQ(fx.Log().find("Failed Load:"), std::string::npos);
//
// Before anything starts, a test may change the copy: MapFixture::Options::prepare runs on it
// first (copy.RepackDamaged("map", {"title01.mpml"}) and the like, see sample_copy.h).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/module.h"
#include "framework/effect/effect_list.h"
#include "game/world/map/scene.h"
#include "platform/win32/clock.h"
#include "tests/support/sample_copy.h"
#include "tests/support/test_support.h"

namespace bren {
class CCamera;
}

namespace thvtest {

class MapFixture : public thv::CSceneTask {
public:
    struct Options {
        // Runs on the copy before anything is started.
        std::function<void(SampleCopy& copy)> prepare;
        // False: no device (logic-only tests start faster).
        bool device = true;
    };

    MapFixture();
    explicit MapFixture(const Options& options);
    ~MapFixture() override;
    MapFixture(const MapFixture&) = delete;
    MapFixture& operator=(const MapFixture&) = delete;

    const std::filesystem::path& Root() const { return copy_.path(); }
    // Whether start-up (media, tables, effects, device) succeeded; the log says why not.
    bool Started() const { return started_; }

    // CMap of the name, a new unowned scene, SetMap; the scene lives until the next Enter or the
    // fixture's end. A failure is reported to the test and the scene is left without a map.
    thv::CScene& Enter(const std::string& mapName);
    thv::CScene& Scene() { return *scene_; }
    // Frames of 1/30 s on the fake clock, each an Update of the scene with this task.
    void Step(int frames);

    // Clears to the map's background colour and draws the geography, the models and effects under
    // the scene root seen from eye towards at (the map's projection). Writes <test name>.png.
    std::vector<DWORD> Draw(const D3DXVECTOR3& eye, const D3DXVECTOR3& at);
    // The same from begin point 0 (its eye position, or 3 up and 8 behind).
    std::vector<DWORD> Draw();
    // The same through a camera (a game camera's); `extra` runs after the models are queued and
    // before they render (a shadow pass sets its states there).
    std::vector<DWORD> Draw(bren::CCamera& camera, const std::function<void(bren::CCamera&)>& extra = {});
    // Begin point 0's eye and the point it looks at.
    void BeginPointView(D3DXVECTOR3* eye, D3DXVECTOR3* at) const;
    // Only the geography, models and effects of Draw, into whatever target is current (a view
    // drawing into the screen-effect target): no clear, no scene begun, nothing read back.
    void DrawContents(const D3DXVECTOR3& eye, const D3DXVECTOR3& at);
    void DrawContents(bren::CCamera& camera, const std::function<void(bren::CCamera&)>& extra);

    // The log so far, line feeds only.
    std::string Log() const;

    // The scene task's side.
    const thv::CViewerList& GetViewers() override { return viewers_; }
    bren::CEffectView& GetEffectView() override { return view_; }
    thv::CViewerList& Viewers() { return viewers_; }

private:
    bren::CCamera ViewCamera(const D3DXVECTOR3& eye, const D3DXVECTOR3& at) const;
    void Start(const Options& options);
    void Stop();

    SampleCopy copy_;
    platform::FakeClock clock_{0x10000000u};
    platform::ScopedClock scopedClock_{&clock_};
    // The installation folder is the current one, as the program makes it (loose files such as
    // the effect models resolve against it).
    std::unique_ptr<bren::CScopedDirectory> here_;
    bool started_ = false;
    bool device_ = false;
    std::unique_ptr<thv::CScene> scene_;
    thv::CViewerList viewers_;
    bren::CNullEffectView view_;
};

} // namespace thvtest
