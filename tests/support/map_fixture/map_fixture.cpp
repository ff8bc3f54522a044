/*
 * Brings up the game's world on a copy of the sample, with or without a graphics device, so that
 * tests can enter a map, step its scene and read back the drawn pixels. Start points the
 * process-wide log, mount list, device and caches at the copy; Enter then makes the scene that
 * Step and Draw work on. A draw goes from a camera through DrawContents to the back buffer's
 * pixels. Stop undoes it all in a set order, because the next fixture in the process uses the same
 * globals.
 */
#include "tests/support/map_fixture/map_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/core/module.h"
#include "framework/effect/effect_manager.h"
#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/dynamic_buffer.h"
#include "framework/gfx/glyph_cache.h"
#include "framework/gfx/render_preset.h"
#include "framework/gfx/render_target.h"
#include "framework/gfx/state_block.h"
#include "framework/gfx/texture_cache.h"
#include "framework/scene/camera.h"
#include "framework/scene/draw_queue.h"
#include "game/app/game_data.h"
#include "game/app/game_state.h"
#include "game/app/unload_tables.h"
#include "game/resource/media.h"
#include "game/ui/effects/bloom_filter.h"
#include "game/ui/effects/screen_capture.h"
#include "game/ui/effects/screen_effect_blocks.h"
#include "game/ui/effects/screen_effects.h"
#include "game/world/geography/geography_model.h"
#include "game/world/geography/geography_set.h"
#include "game/world/map/minimap.h"
#include "game/world/motion/behavior_file.h"
#include "game/world/motion/behavior_track.h"
#include "game/world/visual/visual_caches.h"
#include "platform/win32/module.h"
#include "tests/support/pixel_readback.h"

namespace thvtest {

namespace fs = std::filesystem;

namespace {

// Answers at once, so a reported error cannot hold up the test run.
int QuietBox(HWND, const char*, const char*, UINT) { return IDOK; }

// The device reads its frame back for the checks.
void AllowBackBufferLock(const fs::path& settings)
{
    std::ifstream in(settings, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    const std::string section = "[DeviceBehavior]";
    const std::size_t at = s.find(section);
    // The key goes directly behind an existing section header so that it belongs to that section:
    // "[DeviceBehavior]\nX=1" becomes "[DeviceBehavior]\nBackBufferLockEnable=1\nX=1". Without the
    // section, or without a readable file, both are added at the end.
    if (at == std::string::npos)
        s += "\n[DeviceBehavior]\nBackBufferLockEnable=1\n";
    else
        s.insert(at + section.size(), "\nBackBufferLockEnable=1");
    std::ofstream(settings, std::ios::binary) << s;
}

} // namespace

MapFixture::MapFixture() : MapFixture(Options{}) {}

// A device, media or loading failure is reported as a test failure rather than thrown, so the
// object still gets built and its destructor cleans up whatever part had started.
MapFixture::MapFixture(const Options& options) { Start(options); }

MapFixture::~MapFixture() { Stop(); }

void MapFixture::Start(const Options& options)
{
    AllowBackBufferLock(copy_.path() / "setting.ini");
    // Called before the root is set and anything is mounted, so the test's changes to the copy are
    // what start-up finds.
    if (options.prepare)
        options.prepare(copy_);

    bren::detail::CloseLogStream();
    platform::SetInstallRoot(copy_.str());
    bren::SetMessageBoxHook(&QuietBox);
    // A new mount list and no game state: nothing an earlier test mounted or loaded is carried
    // into this one.
    thv::GetMountList() = bren::ref_object<bren::CMountList>(new bren::CMountList());
    thv::CGameState::DiscardInstance();
    try {
        bren::CD3D8& d3d = bren::CD3D8::GetInstance();
        if (options.device) {
            bren::CD3D8::Extensions().makeStateBlocks = bren::MakeFrameworkStateBlocks;
            // As in the game, what was made on this device ends with it: the render-to-surface
            // helpers (a later fixture's targets would draw through the old ones) and the fonts
            // (a later test's players would build skinned menus from them).
            bren::CD3D8::Extensions().clearRenderToSurfaceCache = bren::ClearRenderToSurfaceCache;
            bren::CD3D8::Extensions().clearFonts = bren::ClearFonts;
            device_ = d3d.Initialize(
                bren::ref_object<bren::DeviceBuilder>(new bren::CSettingDeviceBuilder(nullptr, "setting.ini")),
                D3D_SDK_VERSION);
            if (!device_) {
                ADD_FAILURE() << "the OpenGL device did not start\n" << Log();
                return;
            }
            // Built only when there is a device; Stop clears them under the same condition.
            bren::BuildRenderPresets();
        }
        // Held in a member so that the scope lasts until Stop resets it, not just to the end of
        // this function.
        here_ = std::make_unique<bren::CScopedDirectory>(bren::GetModuleDirectory());
        if (!thv::RegisterMedia()) {
            ADD_FAILURE() << "the sample media did not mount\n" << Log();
            return;
        }
        // The device gets the mount list as its file source once the media are in it; Stop
        // releases it before the device ends.
        if (device_)
            d3d.SetFileSource(bren::ProviderRef(thv::GetMountList()));
        thv::LoadGameTables();
        // As the program starts: the motions' commands are known before any behaviour file is
        // read (a file read before would keep no tracks).
        thv::RegisterBehaviorCommands();
        thv::GetBehaviorCache().Clear();
        thv::InitVisualCaches();
        thv::InitEffects();
        // Set last, so it stays false when a step before it returned early or threw.
        started_ = true;
    } catch (...) {
        // Logged first, so that the log text in the failure message below includes the exception.
        bren::LogCaughtException();
        ADD_FAILURE() << "start-up failed\n" << Log();
    }
}

// Works after a partial start too. What was made from the device, tables and mounts is let go
// before they are.
void MapFixture::Stop()
{
    // The scene goes first, while the caches, tables and device its objects were built with still
    // exist.
    scene_.reset();
    viewers_.clear();
    // After a start-up that failed before the effects were made there is no manager, and the
    // texture hook is left alone as well.
    if (thv::GetEffectManagerIfAny()) {
        thv::ReleaseEffectManager();
        bren::PopTextureHook();
    }
    // The screen effects' targets are of this device: as before the first device, which a
    // later test of the process expects, the holders disabled, no capture, the blocks unrecorded.
    thv::ReleaseScreenEffects();
    thv::ReleaseBloomFilter();
    thv::ReleaseScreenCapture();
    thv::ForgetScreenEffectBlocks();
    thv::CreateScreenEffects(false);
    thv::CreateBloomFilter(false);
    thv::ClearVisualCaches();
    // As the game's shut-down does: the entities' visual prototypes hold textures of this device,
    // which a later fixture's device would draw white (or as another texture).
    thv::ClearEntityCaches(true, true);
    thv::ReleaseMinimapResources();
    thv::ClearGeographyModelCache();
    thv::UnloadGameTables();
    if (device_) {
        bren::ClearAllPresetQueues();
        bren::ClearRenderPresets();
        bren::CollectTextures(1);
        bren::CD3D8::GetInstance().fileSource.release();
    }
    bren::CD3D8::GetInstance().Terminate();
    // Reset after Terminate, not before: the extensions hold the functions that clear the surface
    // helpers and fonts when the device ends.
    bren::CD3D8::Extensions() = bren::CD3D8Extensions{};
    thv::GetMountList() = bren::ref_object<bren::CMountList>(new bren::CMountList());
    thv::CGameState::DiscardInstance();
    here_.reset();
    bren::SetMessageBoxHook(nullptr);
    // As in Start, the log is closed before the root changes.
    bren::detail::CloseLogStream();
    platform::SetInstallRoot("");
}

// Replaces the current scene, so a reference from an earlier call is no longer valid. When the map
// fails to load, the test is marked failed and the returned scene is still a real object, but
// without that map.
thv::CScene& MapFixture::Enter(const std::string& mapName)
{
    // The old scene is destroyed before the new one is made, so the two do not exist side by side.
    scene_.reset();
    scene_ = std::make_unique<thv::CScene>();
    try {
        thv::MapRef map(new thv::CMap(mapName));
        if (!scene_->SetMap(map))
            ADD_FAILURE() << "SetMap(" << mapName << ") failed\n" << Log();
    } catch (...) {
        bren::LogCaughtException();
        ADD_FAILURE() << "the map " << mapName << " did not load\n" << Log();
    }
    return *scene_;
}

// Needs a scene from Enter. The clock moves 33 ms before each update, so Step(30) covers 990 ms of
// game time.
void MapFixture::Step(int frames)
{
    for (int i = 0; i < frames; ++i) {
        clock_.Advance(33);
        scene_->Update(this);
    }
}

void MapFixture::BeginPointView(D3DXVECTOR3* eye, D3DXVECTOR3* at) const
{
    *eye = D3DXVECTOR3(0, 3, -8);
    *at = D3DXVECTOR3(0, 1, 0);
    // Without a map the fixed view above stays. With one, a begin point at the origin facing (0,
    // 0, 1) and without an eye of its own gives at = (0, 1, 6) and eye = (0, 3, -8): six units
    // ahead and eight behind.
    if (scene_ && scene_->GetMap()) {
        const thv::BeginPointRef begin = scene_->GetMap()->GetBeginPoint(0);
        const D3DXVECTOR3 p = begin->GetPosition();
        D3DXVECTOR3 d = begin->GetDirection();
        *at = p + D3DXVECTOR3(0, 1, 0) + d * 6.0f;
        *eye = begin->HasEye() ? begin->GetEye() : p + D3DXVECTOR3(0, 3, 0) - d * 8.0f;
    }
}

std::vector<DWORD> MapFixture::Draw()
{
    D3DXVECTOR3 eye, at;
    BeginPointView(&eye, &at);
    return Draw(eye, at);
}

// The fixture's perspective from the map's clip range, looking from the eye at the point.
bren::CCamera MapFixture::ViewCamera(const D3DXVECTOR3& eye, const D3DXVECTOR3& at) const
{
    // Without a scene or map the clip range falls back to 0.5 to 100 and the angle to 60; the
    // aspect ratio is that of a 640 by 480 picture.
    const thv::CMap* map = scene_ ? scene_->GetMap().get() : nullptr;
    bren::CCamera camera;
    camera.SetPerspectiveFovY(map ? map->GetNear() : 0.5f, map ? map->GetFar() : 100.0f,
                              map ? map->GetAngle() : 60.0f, 640.0f / 480.0f);
    D3DXMATRIX view;
    const D3DXVECTOR3 up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    camera.SetView(view);
    return camera;
}

std::vector<DWORD> MapFixture::Draw(const D3DXVECTOR3& eye, const D3DXVECTOR3& at)
{
    bren::CCamera camera = ViewCamera(eye, at);
    return Draw(camera);
}

std::vector<DWORD> MapFixture::Draw(bren::CCamera& camera, const std::function<void(bren::CCamera&)>& extra)
{
    // Reported as a failure with an empty frame, so callers should check the size before they
    // index pixels.
    if (!device_ || !scene_) {
        ADD_FAILURE() << "no device or no scene to draw";
        return {};
    }
    const thv::CMap* map = scene_->GetMap().get();
    IDirect3DDevice8* device = bren::CD3D8::GetInstance().GetDevice();
    // Clears to the map's background colour, or opaque black without a map, and sets the depth to
    // its farthest value.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, map ? map->GetBgColor() : 0xFF000000u, 1.0f, 0);
    device->BeginScene();
    DrawContents(camera, extra);
    device->EndScene();
    // Read once the scene has ended, so that all drawing is in it; this relies on the back buffer
    // lock that Start enabled in setting.ini.
    std::vector<DWORD> frame = ReadBackBuffer(device);
    DumpFrameIfAsked(frame);
    return frame;
}

// Draws without clearing, beginning a scene or reading back, so the caller has to do that around
// it, for instance to draw into a target of its own.
void MapFixture::DrawContents(const D3DXVECTOR3& eye, const D3DXVECTOR3& at)
{
    bren::CCamera camera = ViewCamera(eye, at);
    DrawContents(camera, {});
}

void MapFixture::DrawContents(bren::CCamera& camera, const std::function<void(bren::CCamera&)>& extra)
{
    // Checked here again because tests can call this without going through Draw.
    if (!device_ || !scene_) {
        ADD_FAILURE() << "no device or no scene to draw";
        return;
    }
    bren::CD3D8::GetInstance().dynamicVertexBuffer->SetStreamSource(0);
    // The geography is drawn at once, ahead of the models, which are only queued below and drawn
    // by RenderAllPresets.
    if (scene_->HasGeography() && scene_->GetGeography().GetBatch())
        scene_->GetGeography().GetBatch()->Draw(&camera, nullptr);
    // Empties the queues so that models left from other drawing do not appear in this picture. The
    // second clearing at the end keeps this scene's models from staying queued after it is gone.
    bren::ClearAllPresetQueues();
    scene_->GetRoot()->QueueModels(&camera);
    // Called between queueing and rendering, so whatever it queues is drawn together with the
    // scene's own models.
    if (extra)
        extra(camera);
    bren::RenderAllPresets(&camera, nullptr);
    bren::ClearAllPresetQueues();
}

std::string MapFixture::Log() const
{
    // Flushed first, since lines still in the stream's buffer would be missing from the file read
    // here.
    bren::GetLogStream().flush();
    const std::string exe = fs::read_symlink("/proc/self/exe").filename().string();
    std::ifstream in(copy_.path() / "log" / (exe + ".log"), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    std::string out;
    for (char c : s.str())
        if (c != '\r')
            out += c;
    return out;
}

} // namespace thvtest
