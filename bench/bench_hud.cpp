// One head-up display with every part busy, through its update and draw on the recording
// backend (the display's own work: updates, sprite batching and submission): both portraits
// animating in their views, a message typing (each on a fresh page), 8 notices, the timer, 30
// damage numbers and a current window. Baseline in the same process: the same display with
// nothing to do.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/recording_device.h"
#include "framework/gfx/sprite.h"
#include "game/app/game_data.h"
#include "game/data/equip_mod_tables.h"
#include "game/player/player.h"
#include "game/ui/hud/damage_numbers.h"
#include "game/ui/hud/hud.h"
#include "game/ui/hud/hud_timer.h"
#include "game/ui/hud/notice_queue.h"
#include "game/ui/hud/talk.h"
#include "game/ui/messages/message_window.h"
#include "game/ui/widgets/widget.h"
#include "game/ui/windows/modal_window.h"
#include "game/world/characters/player_char.h"
#include "game/world/combat/param_block.h"
#include "game/world/visual/visual_by_name.h"

namespace {

constexpr int kFrames = 300;

struct Display {
    thvtest::TempDir dir;
    bren::ref_object<thv::CPlayer> player;
    bren::ref_object<thv::CPlayerChar> hero;
    bren::CCamera camera;

    bool Start()
    {
        if (!benchsupport::StartRecordingDevice(dir))
            return false;
        if (!benchsupport::MountSampleMedia(nullptr, true, {"boot", "hro", "enm"}))
            return false;
        bren::CD3D8::Extensions().initSpriteSystem = bren::InitSpriteSystem;
        bren::InitSpriteSystem();
        thv::CreateFonts();
        thv::SetDefaultWindowSkin("wnd00");
        thv::LoadFaceEmotionTable();
        player.reset(new thv::CPlayer());
        player->SetUpSeat(-1);
        player->AddHero(bren::ref_object<thv::CHero>(new thv::CHero(*player, 1)));
        player->SelectHero(1);
        hero.reset(new thv::CPlayerChar(&player->GetActiveHero(), 0, 1));
        player->SetCharacter(&*hero);
        thv::CParamSlot& hp = hero->GetParamBlock().GetSlot(2);
        hp.base = 120;
        hp.current = 84;
        camera.SetPerspectiveFovY(0.1f, 100.0f, 45.0f, 4.0f / 3.0f);
        return true;
    }

    // Everything busy: the portraits in and talking, a window, the timer.
    void Busy()
    {
        thv::CHud& hud = *player->GetHud();
        for (char side : {'l', 'r'}) {
            thv::CTalkPortrait& p = hud.GetPortrait(side);
            p.Load(thv::LoadVisualByName("bust_mira.viml"));
            p.SetPosition(thv::CBustMoveAction::InPosition());
            p.GetModelView().SetShown(true);
            p.SetEmotion("em01");
        }
        hud.OpenWindow(thv::WindowRef(thv::CCautionWindow::Create(&*player, player->GetInputDevice(), "Saved.")));
        hud.GetTimer().Create(30 * 60 * 10, "", false);
    }

    // Keeps the message typing, 8 notices queued and 30 damage numbers up.
    void Refill(int frame)
    {
        thv::CHud& hud = *player->GetHud();
        thv::CMessageWindow& window = hud.GetMessageWindow();
        if (window.GetQueueLength() == 0) {
            // Each message on a fresh page, as a page turn leaves it: appended to the last one,
            // the text would grow without end and the figure with the length of the run.
            window.GetTextLabel().SetText("", "large");
            static const std::string doc =
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><msg><name value=\"Mira\"/><speed frame=\"1\">"
                "The river rises every spring, and the ferry waits for no one.</speed><wait frame=\"5\"/></msg>";
            window.Enqueue(nullptr, doc.data(), doc.size());
        }
        thv::CNoticeQueue& notices = hud.GetNotices();
        for (int i = int(notices.GetNotices().size()); i < 8; ++i)
            notices.Add("Found an herb " + std::to_string(frame * 8 + i), 0, 0);
        thv::CDamageNumberLayer& numbers = hud.GetDamageNumbers();
        for (int i = int(numbers.GetPopups().size()); i < 30; ++i)
            numbers.Add(100 + i, D3DXVECTOR3(float(i % 6) - 3.0f, 1.0f, 5.0f + float(i / 6)), i % 3);
    }

    void Frame(bool draw)
    {
        thv::CHud& hud = *player->GetHud();
        hud.Update();
        if (!draw)
            return;
        hud.DrawPortraits();
        hud.GetDamageNumbers().Draw(camera);
        hud.Draw(0, 0);
        bren::FlushSprites();
    }

    void Stop()
    {
        player->SetCharacter(nullptr);
        hero.release();
        player.release();
        thv::GetFaceEmotionTable().Reset();
        benchsupport::StopRecordingDevice();
    }
};

// Argument 1: every part busy (the measured run); 0: the idle display.
void BM_HudFrames(benchmark::State& state)
{
    Display display;
    if (!display.Start()) {
        state.SkipWithError("no recording device or sample media");
        return;
    }
    const bool busy = state.range(0) == 1;
    if (busy)
        display.Busy();
    int frame = 0;
    for (auto _ : state) {
        for (int f = 0; f < kFrames; ++f, ++frame) {
            if (busy)
                display.Refill(frame);
            display.Frame(true);
        }
    }
    state.counters["time_per_frame"] =
        benchmark::Counter(double(kFrames), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    display.Stop();
}
BENCHMARK(BM_HudFrames)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
