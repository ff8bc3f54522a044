// Building the mission select on the sample's mount list (the folder and eight archives) on the
// recording backend: the scan of ms000 to ms999 (three missions present), the list, the info
// label and the widgets. Baseline in the same process: the scan alone.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench/recording_device.h"
#include "framework/gfx/sprite.h"
#include "game/app/game_data.h"
#include "game/app/game_state.h"
#include "game/mission/msml.h"
#include "game/player/player.h"
#include "game/player/player_list.h"
#include "game/scenes/mission_select.h"
#include "tests/support/memory_provider.h"

namespace {

struct Setup {
    thvtest::TempDir dir;
    bool ok = false;

    Setup()
    {
        if (!benchsupport::StartRecordingDevice(dir))
            return;
        if (!benchsupport::MountSampleMedia(nullptr, true, {"boot", "a", "b", "c", "d", "eft", "enm", "hro"}))
            return;
        bren::CD3D8::Extensions().initSpriteSystem = bren::InitSpriteSystem;
        bren::InitSpriteSystem();
        thv::CreateFonts();
        thv::SetDefaultWindowSkin("wnd00");
        thv::LoadTableResource("string.tbl", thv::GetStringTable());
        thv::InitInputDevices();
        bren::ref_object<thv::CPlayerList> players(new thv::CPlayerList());
        bren::ref_object<thv::CPlayer> player(new thv::CPlayer());
        player->SetGameMode(3);
        players->Append(player);
        thv::CGameState::GetInstance().SetPlayerList(players);
        ok = true;
    }
};

Setup& TheSetup()
{
    static Setup setup;
    return setup;
}

void BM_ScanMissions(benchmark::State& state)
{
    if (!TheSetup().ok) {
        state.SkipWithError("the sample did not mount");
        return;
    }
    std::size_t found = 0;
    for (auto _ : state)
        found = thv::ListMissions(thv::GetPlayer()).size();
    state.counters["missions"] = static_cast<double>(found);
}
BENCHMARK(BM_ScanMissions)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_BuildMissionSelect(benchmark::State& state)
{
    if (!TheSetup().ok) {
        state.SkipWithError("the sample did not mount");
        return;
    }
    std::size_t found = 0;
    for (auto _ : state) {
        thv::CMissionSelectTask scene({});
        found = scene.GetMissions().size();
    }
    state.counters["missions"] = static_cast<double>(found);
}
BENCHMARK(BM_BuildMissionSelect)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

BENCHMARK_MAIN();
