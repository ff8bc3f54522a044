// The chapter select's cursor over 30 chapters on the recording backend: every move loads the
// next chapter's 256 x 256 picture and collects the textures no longer in use (the scene's own
// work: its input, widget updates, the picture load and the collection). Baseline in the same
// process: a frame of the same scene without a move.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "bench/recording_device.h"
#include "framework/app/task_manager.h"
#include "framework/gfx/sprite.h"
#include "game/app/game_data.h"
#include "game/app/game_state.h"
#include "game/player/player.h"
#include "game/player/player_list.h"
#include "game/scenes/chapter_select.h"
#include "platform/window/keyboard.h"
#include "platform/window/messages.h"
#include "tests/support/memory_provider.h"

namespace {

constexpr int kChapters = 30;

// A 256 x 256 24-bit BMP of one colour.
std::vector<unsigned char> Bitmap(unsigned char r, unsigned char g, unsigned char b)
{
    const std::uint32_t size = 54 + 256 * 256 * 3;
    std::vector<unsigned char> bmp(size, 0);
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bmp[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, 256);
    put32(22, 256);
    bmp[26] = 1;
    bmp[28] = 24;
    for (std::size_t i = 54; i + 2 < size; i += 3) {
        bmp[i] = b;
        bmp[i + 1] = g;
        bmp[i + 2] = r;
    }
    return bmp;
}

struct Scene {
    thvtest::TempDir dir;
    thv::CChapterSelectTask* scene = nullptr;
    std::vector<std::int32_t> sounds;

    bool Start()
    {
        if (!benchsupport::StartRecordingDevice(dir))
            return false;
        auto* files = new thvtest::MemoryProvider();
        std::string list = "<?xml version=\"1.0\"?><scml name=\"b\" hero=\"1\">";
        for (int i = 0; i < kChapters; ++i) {
            const std::string picture = "pic" + std::to_string(i) + ".bmp";
            files->files[picture] = Bitmap(static_cast<unsigned char>(i * 8), 96, 160);
            list += "<chapter index=\"" + std::to_string(i) + "\" name=\"Chapter " + std::to_string(i) + "\" img=\"" +
                    picture + "\" thumbnail=\"chapter01tn.tml\"><plot>A plot line long enough to wrap over two "
                              "lines of the description.</plot></chapter>";
        }
        list += "</scml>";
        files->files["bench.scml"] = std::vector<unsigned char>(list.begin(), list.end());
        if (!benchsupport::MountSampleMedia(files, true, {"boot", "a"}))
            return false;
        bren::CD3D8::Extensions().initSpriteSystem = bren::InitSpriteSystem;
        bren::InitSpriteSystem();
        thv::CreateFonts();
        thv::SetDefaultWindowSkin("wnd00");
        thv::LoadTableResource("string.tbl", thv::GetStringTable());
        // The pad bindings (arrow keys among them) of the sample's input settings.
        std::filesystem::copy_file(thvtest::SampleMedia() / "input00.ini", dir.path() / "input00.ini",
                                   std::filesystem::copy_options::overwrite_existing);
        thv::InitInputDevices();
        // No sound device here: the move sounds are recorded (and dropped) instead.
        thv::SetSeRecorder(&sounds);
        bren::ref_object<thv::CPlayerList> players(new thv::CPlayerList());
        bren::ref_object<thv::CPlayer> player(new thv::CPlayer());
        // A player read from a save has its seat (input device and pad); a bare one gets it here.
        player->SetUpSeat(-1);
        player->AddHero(bren::ref_object<thv::CHero>(new thv::CHero(*player, 1)));
        player->SelectHero(1);
        players->Append(player);
        thv::CGameState::GetInstance().SetPlayerList(players);
        scene = new thv::CChapterSelectTask({"bench.scml"});
        bren::GetTaskManager().Push(bren::MakeTaskHandle(scene));
        for (int i = 0; i < 10; ++i)
            Frame();
        return scene->GetState() == &thv::CSelectTask::UpdateList;
    }
    void Frame()
    {
        scene->Step();
        scene->Update();
    }
    static void Key(int vk, bool down)
    {
        platform::SetKeyDown(vk, 0, down);
        platform::ApplyKeyMessage(down ? WM_KEYDOWN : WM_KEYUP, static_cast<WPARAM>(vk), 0);
    }
    // One step right (back to the start from the last chapter), pressed and released.
    void Move()
    {
        const int vk = scene->GetCurrentIndex() == kChapters - 1 ? VK_HOME : VK_RIGHT;
        if (vk == VK_HOME) {
            while (scene->GetCurrentIndex() > 0) {
                Key(VK_LEFT, true);
                scene->Step();
                Key(VK_LEFT, false);
                scene->Step();
            }
            return;
        }
        Key(vk, true);
        scene->Step();
        Key(vk, false);
    }
};

struct StartedScene : Scene {
    StartedScene() { Start(); }
    ~StartedScene()
    {
        bren::GetTaskManager().Clear();
        thv::CGameState::GetInstance().SetPlayerList(bren::ref_object<thv::CPlayerList>());
        thv::SetSeRecorder(nullptr);
        benchsupport::StopRecordingDevice();
    }
};

Scene& TheScene() { return benchsupport::RunFixture<StartedScene>::Get(); }

void BM_CursorMoveLoadingItsPicture(benchmark::State& state)
{
    Scene& s = TheScene();
    if (s.scene == nullptr) {
        state.SkipWithError("the scene did not start");
        return;
    }
    std::int64_t moves = 0;
    for (auto _ : state) {
        const std::int32_t before = s.scene->GetCurrentIndex();
        s.Move();
        state.PauseTiming();
        s.scene->Step(); // the release frame
        moves += s.scene->GetCurrentIndex() != before;
        s.sounds.clear();
        state.ResumeTiming();
    }
    state.counters["moved"] = benchmark::Counter(static_cast<double>(moves) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_CursorMoveLoadingItsPicture)->Iterations(600);

void BM_FrameWithoutMove(benchmark::State& state)
{
    Scene& s = TheScene();
    if (s.scene == nullptr) {
        state.SkipWithError("the scene did not start");
        return;
    }
    for (auto _ : state)
        s.scene->Step();
}
BENCHMARK(BM_FrameWithoutMove)->Iterations(600);

} // namespace

THV_BENCHMARK_MAIN(benchsupport::RunFixture<StartedScene>::Stop);
