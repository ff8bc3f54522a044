// One frame of the game camera, CGameCamera::Update in automatic mode on the sample yard's
// scenery (floor and walls from map.cr): the player stands in the south-west corner with its
// back to the walls and holds a rotate button, so the eye presses against a wall and every
// frame sweeps three times, while three actions run (field of view, bank, a held blur).
// Baseline in the same process: the update of a camera following a player in the middle of the
// yard, no button, no actions (one free sweep a frame).
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "framework/gfx/d3d8_device.h"
#include "game/resource/media.h"
#include "game/player/player.h"
#include "game/world/characters/player_char.h"
#include "game/world/map/camera.h"
#include "game/world/map/camera_actions.h"
#include "game/world/map/scene.h"
#include "bench/recording_device.h"
#include "tests/support/memory_provider.h"
#include "tests/support/test_support.h"

namespace {

struct Mount {
    thvtest::TempDir dir;
    thvtest::MemoryProvider* memory = new thvtest::MemoryProvider();
    Mount()
    {
        const std::string text = "<mpml><projection near=\"0.5\" far=\"120\" angle=\"55\"/>"
                                 "<geography id=\"1\" src=\"yard_floor\" collision=\"true\"/>"
                                 "<geography id=\"2\" src=\"yard_walls\" collision=\"true\"/></mpml>";
        memory->files["camera.mpml"] = std::vector<unsigned char>(text.begin(), text.end());
        if (!benchsupport::StartRecordingDevice(dir) || !benchsupport::MountSampleMedia(memory, false, {"map", "boot"}))
            throw std::runtime_error("no recording device or no sample map archive");
    }
};

struct Play {
    thv::CPlayer player;
    bren::ref_object<thv::CHero> heroData{new thv::CHero(player, 1)};
    bren::ref_object<thv::CPlayerChar> hero;
    // Last, so ended first: the hero's character leaves the scene while its player still lives.
    thv::CScene scene;
    Play(const D3DXVECTOR3& feet, const D3DXVECTOR3& facing, std::uint16_t pad)
    {
        static Mount mount;
        scene.SetEffectManager(nullptr);
        if (!scene.SetMap(thv::MapRef(new thv::CMap("camera.mpml"))))
            throw std::runtime_error("the bench map did not attach (see the log)");
        player.SetUpSeat(-1);
        hero.reset(new thv::CPlayerChar(heroData.get(), 0, 1));
        hero->Place(feet, facing);
        scene.AddEntity(thv::ActorRef(hero));
        hero->GetInputDevice().Fill(0, 0, pad);
        // Settled before measuring.
        for (int i = 0; i < 30; ++i)
            hero->GetCamera().Update();
    }
};

void BM_CameraFollowFreeBaseline(benchmark::State& state)
{
    Play play(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1), 0);
    thv::CGameCamera& camera = play.hero->GetCamera();
    for (auto _ : state)
        camera.Update();
    state.counters["distance"] = camera.GetCurrentDistance();
}
BENCHMARK(BM_CameraFollowFreeBaseline)->Unit(benchmark::kMicrosecond);

void BM_CameraRotatingAgainstWallThreeActions(benchmark::State& state)
{
    Play play(D3DXVECTOR3(-10, 0, -10), D3DXVECTOR3(1, 0, 1), 0x400);
    thv::CGameCamera& camera = play.hero->GetCamera();
    const std::int32_t forever = 1 << 30;
    thv::SetFovTo(camera, 40.0f, forever);
    thv::SetBankTo(camera, 10.0f, forever);
    thv::Blur(camera, forever);
    for (auto _ : state)
        camera.Update();
    state.counters["distance"] = camera.GetCurrentDistance();
    state.counters["actions"] = double(camera.GetActions().size());
}
BENCHMARK(BM_CameraRotatingAgainstWallThreeActions)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
