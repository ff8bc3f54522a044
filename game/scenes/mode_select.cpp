/*
 * Shows the game modes as a column of buttons, takes a choice and hands over to the scene it leads
 * to. UpdateModes runs after the cover has faded in; accepting practice swaps to the two variant
 * buttons under UpdatePractice, and any other choice, going back included, fades out into Finish.
 * Finish turns chosenMode_ into the next task, so the choice has to be stored before the fade
 * starts. A button's place in modeButtons_ is also its place in modeEntries_, which is how the
 * active button becomes a mode number.
 */
#include "game/scenes/mode_select.h"

#include "framework/app/task_manager.h"
#include "game/app/game_state.h"
#include "game/data/enumerations.h"
#include "game/player/player_list.h"
#include "game/scenes/scene_tasks.h"

namespace thv {

namespace {

bool g_modeSelectOpen = false;

// The list order of the modes; 0 goes back to the title.
constexpr std::uint8_t kModes[] = {1, 2, 3, 4, 6, 0};
constexpr std::uint8_t kPractice = 6;

constexpr std::int32_t kButtonWidth = 256;
constexpr std::int32_t kButtonHeight = 32;

bren::ref_object<CGuiButton> MakeButton(const std::string& key)
{
    return bren::ref_object<CGuiButton>(new CGuiButton(0, 0, kButtonWidth, kButtonHeight, LookupText(key), "large"));
}

// The active player, null before one is loaded.
CPlayer* ActivePlayer()
{
    const CGameState& state = CGameState::GetInstance();
    return state.currentPlayers && state.currentPlayers->Count() > 0 ? state.currentPlayers->GetAt(0).pointer() : nullptr;
}

// Position of the first active widget in the holder, or -1 when none is active; callers must
// handle -1 before using it as an index.
std::int32_t ActiveIndexOf(const CSpriteHolder& holder)
{
    const auto& widgets = holder.GetWidgets();
    for (std::size_t i = 0; i < widgets.size(); ++i)
        if (const CGuiWidget* w = AsWidget(widgets[i].pointer()); w && w->IsActive())
            return static_cast<std::int32_t>(i);
    return -1;
}

} // namespace

CModeSelectGuard::CModeSelectGuard() { g_modeSelectOpen = true; }

CModeSelectGuard::~CModeSelectGuard() { g_modeSelectOpen = false; }

bool CModeSelectGuard::IsOpen() { return g_modeSelectOpen; }

CModeSelectTask::CModeSelectTask(const std::vector<std::string>& arguments)
    : guard_(new CModeSelectGuard()), emblem_("modeselect"), help_(0, 0, 512, 32, std::string(), "large")
{
    for (const std::string& argument : arguments) {
        if (argument != "PlayerReload")
            continue;
        CGameState& state = CGameState::GetInstance();
        if (state.currentPlayers)
            state.currentPlayers->KeepFirstSeat();
        if (CPlayer* player = ActivePlayer())
            player->Reload();
    }
    Add(&emblem_);
    for (const std::uint8_t mode : kModes) {
        bren::ref_object<CGuiButton> button = MakeButton(std::string("modeselect_") + GameModeName(mode));
        AddHandle(button);
        modeButtons_.AddHandle(button);
        modeEntries_.push_back(ModeEntry{mode, true, true});
    }
    modeButtons_.SetWrap(false);
    const std::int32_t freeHeight = 468 - 64 - help_.GetHeight();
    const std::int32_t count = static_cast<std::int32_t>(modeEntries_.size());
    std::int32_t y = (freeHeight - (count * (kButtonHeight + 4) - 4)) / 2 + 64 + 4 + 4;
    for (const auto& node : modeButtons_.GetWidgets()) {
        node->SetPosition((640 - node->GetWidth()) / 2, y);
        y += node->GetHeight() + 4;
    }
    modeButtons_.SetActiveIndex(0);

    // 68 is two buttons and the gap of 4 between them: with freeHeight 372 the pair starts at 152
    // + 72 = 224, and B follows at 260.
    const std::int32_t practiceY = (freeHeight - 68) / 2 + 72;
    for (const char* variant : {"A", "B"}) {
        bren::ref_object<CGuiButton> button = MakeButton(std::string("practice") + variant);
        button->SetPosition(192, practiceY + (variant[0] == 'A' ? 0 : 36));
        // Starts transparent, as these buttons overlap the mode column; UpdateModes fades them in
        // when practice is accepted.
        button->SetAlpha(0);
        practiceButtons_.AddHandle(button);
        AddHandle(button);
    }
    practiceButtons_.SetWrap(false);
    UpdateHelp(false);
    help_.SetPosition((640 - help_.GetWidth()) / 2, 480 - help_.GetHeight());
    help_.SetActive(true);
    Add(&help_);

    FadeCover(255, 0, &CModeSelectTask::UpdateModes);
    Add(&cover_);
    // Mode 0 until Finish stores the choice, so no mode from an earlier visit stays in force here.
    if (CPlayer* player = ActivePlayer())
        player->SetGameMode(0);
}

CModeSelectTask::~CModeSelectTask() = default;

void CModeSelectTask::UpdateHelp(bool practice)
{
    std::string key;
    if (practice) {
        key = std::string("practice") + (ActiveIndexOf(practiceButtons_) == 0 ? "A" : "B");
    } else {
        const std::int32_t i = ActiveIndexOf(modeButtons_);
        key = std::string("modeselect_") + GameModeName(i < 0 ? 0 : modeEntries_[static_cast<std::size_t>(i)].mode);
    }
    help_.SetText(LookupText(key + "_inf"));
}

DWORD CModeSelectTask::UpdateModes()
{
    const std::uint32_t bits = input_.GetCommandBits(true, 10);
    // 0x10 accepts and 0x20 goes back; without either, the bits only move the cursor. With both
    // set, accept wins.
    if (!(bits & 0x30)) {
        if (modeButtons_.MoveActiveInList(bits, true)) {
            UpdateHelp(false);
            PlaySe(kSeCursor);
        }
        return bren::kTaskStop;
    }
    if (bits & 0x10) {
        const std::int32_t i = ActiveIndexOf(modeButtons_);
        chosenMode_ = i < 0 ? 0 : modeEntries_[static_cast<std::size_t>(i)].mode;
        PlaySe(kSeAccept);
    } else {
        chosenMode_ = 0;
        PlaySe(kSeBack);
    }
    if (chosenMode_ == kPractice) {
        modeButtons_.BroadcastFade(0, 4);
        practiceButtons_.BroadcastFade(255, 4);
        practiceButtons_.SetActiveIndex(0);
        SetState(&CModeSelectTask::UpdatePractice);
        UpdateHelp(true);
    } else {
        FadeCover(0, 255, &CModeSelectTask::Finish);
    }
    return bren::kTaskStop;
}

DWORD CModeSelectTask::UpdatePractice()
{
    const std::uint32_t bits = input_.GetCommandBits(true, 10);
    if (bits & 0x10) {
        FadeCover(0, 255, &CModeSelectTask::Finish);
        PlaySe(kSeAccept);
    } else if (bits & 0x20) {
        // The mode column was only faded, so its active button is still practice and
        // UpdateHelp(false) shows that mode's text again.
        modeButtons_.BroadcastFade(255, 4);
        practiceButtons_.BroadcastFade(0, 4);
        SetState(&CModeSelectTask::UpdateModes);
        UpdateHelp(false);
        PlaySe(kSeBack);
    } else if (practiceButtons_.MoveActiveInList(bits, true)) {
        UpdateHelp(true);
        PlaySe(kSeCursor);
    }
    return bren::kTaskStop;
}

DWORD CModeSelectTask::Finish()
{
    CTaskChange* change = nullptr;
    switch (chosenMode_) {
    case 1:
    case 2: change = new CTaskChange(kTaskIdCharacterSelect); break;
    case 3:
    case 4: change = new CTaskChange(kTaskIdMissionSelect); break;
    case kPractice:
        change = new CTaskChange(kTaskIdCharacterSelect);
        // The variant travels as the argument "practiceA" or "practiceB", read from the button
        // still active after the fade.
        change->Arguments().push_back(std::string("practice") + (ActiveIndexOf(practiceButtons_) == 0 ? "A" : "B"));
        break;
    default:
        change = new CTaskChange(kTaskIdTitle);
        // Reached with 0 and with any mode that has no case; the reset keeps the player's game
        // mode in line with the title.
        chosenMode_ = 0;
        break;
    }
    if (CPlayer* player = ActivePlayer())
        player->SetGameMode(chosenMode_);
    bren::GetTaskManager().InsertAfter(this, bren::MakeTaskHandle(change));
    return bren::kTaskRemove | bren::kTaskStop;
}

} // namespace thv
