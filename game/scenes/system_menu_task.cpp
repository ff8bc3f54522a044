/*
 * Runs the menu as a small state machine above the task that was top of the list when it was
 * built. Each step polls the input, updates the widgets and then calls the method in state_. The
 * end of a fade moves afterFade_ into state_, so input is taken once the dimming is complete and
 * Finish runs once the closing fade is over. Update draws the scene below first and the menu over
 * it. That scene stays paused from the constructor until Finish resumes it.
 */
#include "game/scenes/system_menu_task.h"

#include "framework/app/task_manager.h"
#include "framework/core/delegate.h"
#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/sprite.h"
#include "framework/sound/sound_manager.h"
#include "game/app/game_application.h"
#include "game/app/game_data.h"
#include "game/app/game_state.h"
#include "game/app/virtual_screen.h"
#include "game/player/player_list.h"
#include "game/scenes/mode_select.h"
#include "game/scenes/scene_tasks.h"
#include "platform/window/keyboard.h"
#include "platform/window/messages.h"

namespace thv {

namespace {

// Both the end of the opening fade and the start of the closing one, so the dimming leaves from
// the level it reached.
constexpr std::uint8_t kDimAlpha = 176;
constexpr std::int32_t kFadeFrames = 5;
constexpr std::int32_t kMusicFade = 2000;
constexpr UINT kLeavingMessage = 0x0401; // WM_USER + 1: the scene below lets its music go

struct EntryText {
    std::int32_t id;
    const char* key;
};
// The order here is the order on the screen, and the last entry gets the cursor when the menu
// opens.
constexpr EntryText kEntries[] = {{CSystemMenuTask::kGoTitle, "gotitle"},
                                  {CSystemMenuTask::kGoSelect, "goselect"},
                                  {CSystemMenuTask::kQuit, "quit"},
                                  {CSystemMenuTask::kReturn, "return"}};

// Back to the mode select only for a real user, and not from the mode select itself.
bool CanGoToSelect()
{
    if (CModeSelectGuard::IsOpen())
        return false;
    const bren::ref_object<CPlayerList>& players = CGameState::GetInstance().currentPlayers;
    return players && players->Count() > 0 && players->GetAt(0)->GetName() != "system";
}

} // namespace

CSystemMenuTask::CSystemMenuTask() : input_(10), dim_(""), black_("")
{
    bren::ref_object<bren::ITask> front = bren::GetTaskManager().Top();
    // A plain pointer: the local reference ends with the constructor, so below_ itself does not
    // keep the scene alive.
    below_ = front ? front.get() : nullptr;
    input_.Assign(GetInputDevice(0));
    if (below_)
        below_->Pause();
    dim_.AddHandler(CGuiImage::EVENT_FADE_DONE, this, &CSystemMenuTask::OnFaded);
    black_.AddHandler(CGuiImage::EVENT_FADE_DONE, this, &CSystemMenuTask::OnFaded);
    afterFade_ = &CSystemMenuTask::UpdateInput;
    dim_.FadeColor(0xff000000u, 0, kDimAlpha, kFadeFrames);
    Add(&dim_);

    const std::int32_t x = (640 - 256) / 2;
    // 104 is three buttons of 32 with two gaps of 4, which puts them at y 188, 224 and 260. A
    // fourth continues downwards at 296 without the column being centred again.
    std::int32_t y = (480 - 104) / 2;
    const bool select = CanGoToSelect();
    // Menus stop at their ends.
    buttons_.SetWrap(false);
    for (const EntryText& entry : kEntries) {
        if (entry.id == kGoSelect && !select)
            continue;
        // Grows in step with buttonRefs_, also when an entry is skipped: Decide uses a button's
        // index to find its id here.
        entryIds_.push_back(entry.id);
        bren::ref_object<CGuiButton> button(new CGuiButton(x, y, 256, 32, LookupText(entry.key), "large"));
        buttons_.AddHandle(button);
        buttonRefs_.push_back(button);
        y += 36;
    }
    for (std::size_t i = 0; i < buttonRefs_.size(); ++i) {
        buttonRefs_[i]->SetActive(i + 1 == buttonRefs_.size());
        AddHandle(buttonRefs_[i]);
    }
    SetFlagsProvider(bren::ref_object<FlagsProvider>(bren::make_result_delegate(this, &CSystemMenuTask::Step)));
}

CSystemMenuTask::~CSystemMenuTask() = default;

bool CSystemMenuTask::OnMessage(LRESULT& result, HWND, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_KEYDOWN && wParam == VK_ESCAPE) {
        result = 0;
        return true;
    }
    return false;
}

DWORD CSystemMenuTask::Step()
{
    input_.Poll(nullptr);
    // Comes before the state call, so a fade that ends during this update already has its next
    // state run in the same step.
    BroadcastEvent(CGuiWidget::EVENT_UPDATE);
    return (this->*state_)();
}

bool CSystemMenuTask::Update()
{
    bren::CD3D8& d3d = bren::CD3D8::GetInstance();
    if (d3d.device.empty() || d3d.RecoverDevice() < 0)
        return false;
    if (below_ && !below_->Update())
        return false;
    CVirtualScreenScope scope(nullptr);
    if (!scope.Succeeded())
        return false;
    BroadcastEvent(CGuiWidget::EVENT_DRAW);
    bren::FlushSprites();
    return true;
}

void CSystemMenuTask::OnFaded()
{
    // Shared by both pictures. Clearing afterFade_ makes a further fade event without a new target
    // leave the state alone.
    if (afterFade_)
        state_ = afterFade_;
    afterFade_ = nullptr;
}

DWORD CSystemMenuTask::UpdateInput()
{
    std::uint16_t bits = input_.GetCommandBits(true, 10);
    if (input_.IsKeyTriggered(VK_ESCAPE, true))
        bits |= 0x20;
    // Cancel is tested before decide, so it wins when both bits arrive in one step.
    if (bits & 0x20)
        Close();
    else if (bits & 0x10)
        Decide();
    else if (buttons_.MoveActiveInList(bits, true))
        PlaySe(kSeCursor);
    return bren::kTaskStop;
}

// Takes the choice from the active button. Return goes through Close; the other entries fade the
// music and the screen out, with input idle until Finish takes over.
void CSystemMenuTask::Decide()
{
    for (std::size_t i = 0; i < buttonRefs_.size(); ++i)
        if (buttonRefs_[i]->IsActive()) {
            chosen_ = entryIds_[i];
            break;
        }
    if (chosen_ == kReturn) {
        Close();
        return;
    }
    PlaySe(chosen_ == kQuit ? kSeBack : kSeAccept);
    if (bren::CSoundManager* sound = GetSoundManagerIfAny())
        sound->StopAllBgm(kMusicFade);
    if (below_) {
        LRESULT result = 0;
        below_->OnMessage(result, nullptr, kLeavingMessage, 0, 0);
    }
    state_ = &CSystemMenuTask::Idle;
    afterFade_ = &CSystemMenuTask::Finish;
    black_.FadeColor(0xff000000u, 0, 255, kFadeFrames);
    Add(&black_);
}

void CSystemMenuTask::Close()
{
    PlaySe(kSeBack);
    state_ = &CSystemMenuTask::Idle;
    afterFade_ = &CSystemMenuTask::Finish;
    dim_.FadeColor(0xff000000u, kDimAlpha, 0, kFadeFrames);
    // Escape can close the menu from any button, so the choice is set here for Finish to read.
    chosen_ = kReturn;
}

DWORD CSystemMenuTask::Finish()
{
    // The leaving entries stay in this state, step after step, until the music is idle; return
    // does not wait.
    if (chosen_ != kReturn)
        if (bren::CSoundManager* sound = GetSoundManagerIfAny(); sound && !sound->IsBgmIdle())
            return bren::kTaskStop;
    ReleaseSystemMenuTask();
    if (below_)
        below_->Resume();
    switch (chosen_) {
    case kReturn: return bren::kTaskRemove | bren::kTaskStop;
    case kQuit: return bren::kTaskQuit | bren::kTaskStop;
    default: break;
    }
    // The pointer is dropped before the task list is cut, and Update then no longer draws through
    // it.
    below_ = nullptr;
    bren::ITaskManager& tasks = bren::GetTaskManager();
    tasks.PopBottom(1);
    auto* change = new CTaskChange(chosen_ == kGoSelect ? kTaskIdModeSelect : kTaskIdTitle);
    if (chosen_ == kGoSelect)
        change->Arguments().push_back("PlayerReload");
    tasks.InsertAfter(this, bren::MakeTaskHandle(change));
    return bren::kTaskNoFrame | bren::kTaskStop | bren::kTaskRemove;
}

} // namespace thv
