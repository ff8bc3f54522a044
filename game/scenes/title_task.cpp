/*
 * Builds the title scene and steps it through two phases. Until an entry is decided, each step
 * runs the field, pulses the glow and moves the menu cursor; afterwards it only waits for the
 * black panel and, on quitting, for the music handle. The cursor is left where it was, so the
 * active entry still tells which way to leave. Starting ends the field, renews the session and
 * queues the user select, in that order. A small frame counter supplies the glow's level.
 */
#include "game/scenes/title_task.h"

#include <utility>

#include "framework/app/task_manager.h"
#include "framework/core/delegate.h"
#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/core/random.h"
#include "framework/core/utility.h"
#include "framework/gfx/glyph_cache.h"
#include "framework/gfx/gui_skin.h"
#include "framework/gfx/sprite.h"
#include "framework/sound/sound_manager.h"
#include "game/app/game_data.h"
#include "game/app/game_state.h"
#include "game/app/unload_tables.h"
#include "game/app/version.h"
#include "game/app/virtual_screen.h"
#include "game/player/player_list.h"
#include "game/scenes/scene_tasks.h"
#include "game/ui/effects/smash_visual.h"
#include "game/ui/hud/hud.h"
#include "game/world/visual/hmml.h"
#include "platform/window/keyboard.h"

namespace thv {

namespace {

constexpr std::int32_t kLogoWidth = 512;
constexpr std::int32_t kLogoHeight = 256;
constexpr std::int32_t kEntryWidth = 128;
constexpr std::int32_t kEntryHeight = 32;
constexpr std::int32_t kEntryGap = 36;
constexpr int kAddLayer = 3;
constexpr const char* kEntries[] = {"start", "quit"};

// "start" after a user's session: the next one starts as the program did, with the tables read
// anew (a session may have written into them) and the "system" user's list current. Right after
// start-up there is nothing to undo.
void StartFreshSession()
{
    CGameState& state = CGameState::GetInstance();
    const bren::ref_object<CPlayerList>& players = state.currentPlayers;
    // No list, no player or the "system" player means that no user has played, so the tables are
    // kept.
    if (players.empty() || players->Count() == 0 || players->GetAt(0)->GetName() == "system")
        return;
    bren::WriteLog("CTitleTask: a new session");
    UnloadGameTables();
    LoadGameTables();
    state.LoadSystemState();
}

} // namespace

// Places the fader at frame "at" of a run and leaves the repeat count alone. From 0 to 160 over 60
// frames, starting at 30, gives level 80. The test for zero frames keeps the division from being
// reached.
void CPulseFader::Restart(std::uint8_t f, std::uint8_t t, std::int32_t frames, std::int32_t at)
{
    from = f;
    to = t;
    length = frames;
    frame = at;
    level = at == 0 || frames == 0 ? f : static_cast<std::uint8_t>(f + (t - f) * at / frames);
}

// Moves one frame on. From 0 to 160 over 60 frames the first call gives 2, the 30th 80 and the
// 60th 160; with bounce the 61st swaps the ends and gives 158, so the peak is not held for a
// second frame.
void CPulseFader::Advance()
{
    if (frame < length) {
        ++frame;
        level = static_cast<std::uint8_t>(from + (to - from) * frame / length);
        return;
    }
    level = to;
    if (repeatLimit != INT_MAX) {
        // Counts finished runs: with a limit of 2 and bounce the level goes there and back once,
        // then stays at its last target however often this is called.
        if (repeatCount + 1 >= repeatLimit) {
            repeatCount = repeatLimit;
            return;
        }
        ++repeatCount;
    }
    if (bounce) {
        Restart(to, from, length, 0);
        // Steps into the reversed run at once. With a length of 0 this call would recurse without
        // end, hence the test.
        if (length > 0)
            Advance();
    } else {
        frame = 0;
        level = from;
    }
}

CTitleTask::CTitleTask()
    : input_(10), glow_(0, 0, kLogoWidth, kLogoHeight, std::string("t_logo0") + "1" + ".tml"), panel_("")
{
    input_.Assign(GetInputDevice(0));
    // Screen images a script left behind do not belong on the title.
    if (const bren::ref_object<CPlayerList>& players = CGameState::GetInstance().currentPlayers;
        players && players->Count() > 0)
        if (bren::ref_object<CHud> hud = players->GetAt(0)->GetHud())
            hud->GetSpriteMonitor().Clear("all");
    SetFlagsProvider(bren::ref_object<FlagsProvider>(bren::make_result_delegate(this, &CTitleTask::TitleStep)));
    glow_.GetSprite().mode = kAddLayer;
    pulse_.Restart(0, 160, 60, 0);

    baseLogo_ = bren::ref_object<CGuiImage>(
        new CGuiImage(0, 0, kLogoWidth, kLogoHeight, std::string("t_logo0") + "0" + ".tml"));
    AddHandle(baseLogo_);
    Add(&glow_);
    if (!baseLogo_)
        throw bren::Common::CNullPointerException("null");
    const std::int32_t h = baseLogo_->GetHeight();
    // 92 is the menu's share of the height: a gap of 24, one step of 36 to the second entry and
    // its 32. Logo and menu are thus centred as one block.
    const std::int32_t y0 = bren::CenterOffset(480, h + 92);
    baseLogo_->SetPosition(bren::CenterOffset(640, kLogoWidth), y0);
    glow_.SetPosition(baseLogo_->GetX(), y0);

    // Menus stop at their ends.
    menu_.SetWrap(false);
    const std::int32_t x = bren::CenterOffset(640, kEntryWidth);
    std::int32_t y = y0 + h + 24;
    for (std::size_t i = 0; i < 2; ++i, y += kEntryGap) {
        bren::ref_object<CGuiLabel> entry(new CGuiLabel(x, y, kEntryWidth, kEntryHeight, "", "large"));
        menu_.AddHandle(entry);
        // The entry is given this layout through a reference; the plain pointer stays here just to
        // set the picture below.
        auto* centre = new bren::CGuiSkinCenter("", 0, 0, kEntryWidth, kEntryHeight);
        entry->SetLayout(bren::ref_object<bren::CGuiLayout>(centre));
        entry->SetDrawer(bren::ref_object<bren::CGuiFrame>());
        entry->SetPosition(x, y);
        entry->SetSize(kEntryWidth, kEntryHeight);
        centre->GetSprite() = bren::CSprite2D::Load(std::string("t_") + kEntries[i] + ".tml", 0, 1, 0,
                                                    static_cast<D3DPOOL>(1), 1);
        entries_[i] = entry;
    }
    // The first entry lit, the other dimmed.
    entries_[0]->SetActive(true);
    entries_[1]->SetActive(false);
    // The entries are in two lists: menu_ moves the cursor among them, while the task's own list
    // passes them the update and draw events.
    AddHandle(entries_[0]);
    AddHandle(entries_[1]);

    panel_.FadeColor(0xff000000u, 255, 0, 120);
    Add(&panel_);

    const std::string map = std::string("title") + "01" + ".mpml";
    Begin(map, "0", "", false);
    // The run's log tells when the title came up on which map.
    bren::WriteLog("CTitleTask(" + map + ")");
    if (bren::CSoundManager* sound = GetSoundManagerIfAny())
        music_ = sound->PlayBgm(std::string("title") + ".ogg");
}

CTitleTask::~CTitleTask() = default;

DWORD CTitleTask::TitleStep()
{
    Step();
    // Multiplying by 0x010101 puts the level into red, green and blue alike: 160 gives 0xffa0a0a0.
    glow_.GetSprite().SetColor(0xff000000u + pulse_.level * 0x010101u, -1);
    pulse_.Advance();
    BroadcastEvent(CGuiWidget::EVENT_UPDATE);
    if (!decided_) {
        input_.Poll(nullptr);
        const std::uint16_t bits = input_.GetCommandBits(true, 10);
        if (bits & 0x10)
            Decide();
        else if (menu_.MoveActiveInList(bits, true))
            PlaySe(kSeCursor);
        return bren::kTaskStop;
    }
    // The start entry sets no musicFade_, so there the panel's fade alone is waited for.
    if (!panel_.IsFadeDone() || musicFade_)
        return bren::kTaskStop;
    const CGuiWidget* active = menu_.GetActiveWidget();
    if (active == entries_[0].get()) {
        // The title's map and the last user's characters on it point into the tables a new
        // session reads anew: they end first.
        EndField();
        StartFreshSession();
        // Every session draws the shared random numbers from their start-up state: a second
        // user in the same process plays and sees the smashes as the first did.
        bren::SeedRandom(4357);
        CSmashVisual::RestartRandom();
        bren::GetTaskManager().InsertAfter(this, bren::MakeTaskHandle(new CTaskChange(kTaskIdUserSelect)));
        return bren::kTaskRemove | bren::kTaskStop;
    }
    if (active == entries_[1].get())
        return bren::kTaskQuit | bren::kTaskStop;
    return bren::kTaskStop;
}

// Ends the input phase and starts the fade to black; TitleStep does the actual leaving. Holding
// Control changes the start sound and nothing else.
void CTitleTask::Decide()
{
    decided_ = true;
    panel_.FadeColor(0xff000000u, 0, 255, 60);
    if (menu_.GetActiveWidget() == entries_[0].get()) {
        const bool ctrl = (GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0;
        ReloadModelDescriptions();
        PlaySe(ctrl ? kSeTitleStartAlt : kSeTitleStart);
        return;
    }
    if (bren::CSoundManager* sound = GetSoundManagerIfAny())
        musicFade_ = sound->StopBgm(music_, 2000);
    PlaySe(kSeBack);
}

void CTitleTask::DrawOverlay()
{
    CVirtualScreenScope scope(nullptr);
    if (!scope.Succeeded())
        return;
    // Drawn twice, black and then white one pixel up and left, for a shadow. It comes before the
    // widgets, so the black panel covers the version text as well.
    bren::CTextSprite text(GetLargeFont(), "Version " + GetVersionString(), 0);
    text.SetColor(0xff000000u, -1);
    text.Draw(557.0f, 461.0f, -1, nullptr, true);
    text.SetColor(0xffffffffu, -1);
    text.Draw(556.0f, 460.0f, -1, nullptr, true);
    BroadcastEvent(CGuiWidget::EVENT_DRAW);
    bren::FlushSprites();
}

} // namespace thv
