/*
 * Runs the pages of the pause menu and makes the one that fits an entry kind. In each pass a page
 * polls its own copy of the menu's input device, updates its widgets and then calls its current
 * state function, so the state sees fresh input. Closing starts a fade and swaps the state for a
 * wait; once the fade is done the menu is notified and the state cleared, which ends the page. The
 * leave page takes another way out: it fades the music and the picture, then puts a task change
 * into the task list in place of the hero's scene.
 */
#include "game/ui/menus/pause_pages.h"

#include "framework/app/task_manager.h"
#include "framework/core/text.h"
#include "framework/core/utility.h"
#include "framework/sound/sound_manager.h"
#include "game/app/game_data.h"
#include "game/player/hero.h"
#include "game/player/player.h"
#include "game/scenes/field_task.h"
#include "game/scenes/scene_tasks.h"
#include "game/ui/menus/ai_edit_page.h"
#include "game/ui/menus/option_page.h"
#include "game/ui/menus/pause_info_pages.h"
#include "game/ui/menus/pause_menu.h"
#include "game/ui/menus/side_menu.h"
#include "game/ui/menus/status_page.h"
#include "game/ui/online/bbs_window.h"
#include "game/world/characters/character.h"
#include "game/world/map/scene.h"

namespace thv {

namespace {

// The field's pass word that removes the field after this pass and forces its frame.
constexpr DWORD kLeaveFieldFlags = 28;
// Handed to StopAllBgm as the fade; WaitAndSwitch holds the scene change back until the music
// reports idle.
constexpr std::int32_t kMusicFade = 2000;

// The scene task that holds the player's active hero.
CSceneTask* HeroSceneOwner(CPlayerBase& player)
{
    // The reference is tested before GetActiveHero is called, and a missing hero, character or
    // scene each leads to a null result rather than a dereference.
    CCharacter* character = player.GetActiveHeroRef().empty() ? nullptr : player.GetActiveHero().GetCharacter();
    CScene* scene = character ? character->GetScene() : nullptr;
    return scene ? scene->GetOwner() : nullptr;
}

} // namespace

bren::ITask* HeroSceneTask(CPlayerBase& player)
{
    CSceneTask* owner = HeroSceneOwner(player);
    return owner ? owner->GetListedTask() : nullptr;
}

// Defined here because the template in the header knows CPauseMenu only by a forward declaration
// and cannot call its methods.
void NotifyPageClosed(CPauseMenu& owner) { owner.OnPageClosed(); }

CPauseMenuPage::CPauseMenuPage(CPauseMenu& owner) : owner_(&owner), input_(10)
{
    SetWrap(true);
    input_.Assign(owner.GetInput());
    input_.SetState(7);
    // A key still held from the menu does not count as a new press here.
    input_.Fill(128, 128, 0xFFFF);
}

CPauseMenuPage::~CPauseMenuPage() = default;

void CPauseMenuPage::Update()
{
    // Polling comes first: CStatePage::Update calls the state function after this method, and
    // CommandBits there must describe the current pass.
    PollMenuInput(input_);
    BroadcastEvent(CGuiWidget::EVENT_UPDATE);
}

void CPauseMenuPage::Render() { BroadcastEvent(CGuiWidget::EVENT_DRAW); }

// This only starts the fade. CStatePage::Close calls it and then sets WaitCloseFade, which calls
// Finish when the fade is over.
void CPauseMenuPage::Close() { BroadcastFade(0, 4); }

// ---------------------------------------------------------------------------------------------

CAiHelpPage::CAiHelpPage(CPauseMenu& owner)
    : CStatePage(owner, &CAiHelpPage::HandleInput), list_(true, true, 64, 56, 164, 400),
      label_(228, 56, 348, 400, "")
{
    owner.SetInfoText(LookupText("info_PM_AIHelp"));
    for (std::int32_t i = 0; i < 100; ++i) {
        // A copy: a missing key reads as the key, which is a temporary here.
        const std::string title = LookupText(bren::FormatString("aiht%02d", i));
        // The first empty text ends the list, so entries behind an empty one are not shown. Row
        // numbers start at 1 while keys start at 0: i = 4 reads aiht04 and gives a row beginning "
        // 5 - ".
        if (title.empty())
            break;
        list_.AppendItem(ListItemRef(new CGuiTextItem(bren::FormatString("%2d - %s", i + 1, title.c_str()), 0, 0)));
    }
    label_.centreX = false;
    label_.centreY = false;
    list_.SetActive(true);
    label_.SetActive(true);
    Add(&list_);
    Add(&label_);
    // The opening text is the body of entry 0 alone; HandleInput later puts the row's title and a
    // blank line above the body.
    label_.SetText(LookupText("aih00"));
}

CAiHelpPage::~CAiHelpPage() = default;

void CAiHelpPage::HandleInput()
{
    const std::uint32_t bits = CommandBits();
    if (bits & 0x20) {
        PlaySe(kSeBack);
        Close();
        return;
    }
    // The help text is rebuilt only in a pass where the list reports that it used a cursor key.
    if (!list_.HandleCursorKeys(bits, true))
        return;
    const std::int32_t i = list_.GetCurrentIndex();
    std::string text;
    // A row that is not a text item leaves the heading empty, and the body is still looked up by
    // index.
    if (auto* row = dynamic_cast<CGuiTextItem*>(list_.GetItem(i).get()))
        text = row->GetText().GetText();
    label_.SetText(text + "\n\n" + LookupText(bren::FormatString("aih%02d", i)));
    PlaySe(kSeCursor);
}

// ---------------------------------------------------------------------------------------------

CSelectTitlePage::CSelectTitlePage(CPauseMenu& owner, bool toSelect)
    : CStatePage(owner, &CSelectTitlePage::HandleInput), toSelect_(toSelect),
      question_(bren::CenterOffset(640, 256), bren::CenterOffset(480, 100), 256, 32,
                LookupText(std::string("go") + (toSelect ? "select" : "title") + "_q")),
      yes_(bren::CenterOffset(640, 128), 226, 128, 32, LookupText("yes")),
      no_(bren::CenterOffset(640, 128), 258, 128, 32, LookupText("no")), blackout_("")
{
    owner.SetInfoText(LookupText(std::string("info_PM_") + (toSelect ? "Select" : "Title")));
    question_.SetActive(true);
    Add(&question_);
    buttons_.SetWrap(true);
    buttons_.Add(&yes_);
    buttons_.Add(&no_);
    // The default answer is no.
    no_.SetActive(true);
    // The buttons belong to two holders: buttons_ tracks and moves the active one, while the
    // page's own list lets its broadcasts update, draw and fade them.
    Add(&yes_);
    Add(&no_);
}

CSelectTitlePage::~CSelectTitlePage() = default;

void CSelectTitlePage::Cancel()
{
    // Shared by the cancel key and the answer no. Close resolves to the CStatePage version, so the
    // state becomes WaitCloseFade as well.
    PlaySe(kSeBack);
    Close();
    BroadcastEvent(CGuiWidget::EVENT_HIDE);
}

void CSelectTitlePage::HandleInput()
{
    const std::uint32_t bits = CommandBits();
    // Cancel is tested before accept, so a pass that carries both bits leaves the game where it
    // is.
    if (bits & 0x20) {
        Cancel();
        return;
    }
    if (bits & 0x10) {
        // Anything but an active yes button counts as no.
        if (buttons_.GetActiveWidget() != &yes_) {
            Cancel();
            return;
        }
        PlaySe(kSeBack);
        // From here on HandleInput is not called, so the answer can no longer be taken back.
        runningState = &CSelectTitlePage::WaitAndSwitch;
        if (bren::CSoundManager* sound = GetSoundManagerIfAny())
            sound->StopAllBgm(kMusicFade);
        // Black goes from alpha 0 to 255 in 4 frames. The picture must stay the last widget added,
        // because WaitAndSwitch asks for it with index -1.
        blackout_.FadeColor(0xFF000000u, 0, 255, 4);
        Add(&blackout_);
        return;
    }
    if (buttons_.MoveActiveInList(bits, true))
        PlaySe(kSeCursor);
}

void CSelectTitlePage::WaitAndSwitch()
{
    bren::CSoundManager* sound = GetSoundManagerIfAny();
    // Both the music and the blackout must have finished; with no sound manager the blackout alone
    // decides.
    if ((sound && !sound->IsBgmIdle()) || !GetWidgetAt(-1).IsFadeDone())
        return;
    CSceneTask* owner = HeroSceneOwner(GetOwner().GetPlayer());
    // The field ends with this pass; the change takes its place.
    if (auto* field = dynamic_cast<CFieldLayer*>(owner))
        field->passFlags = kLeaveFieldFlags;
    bren::ITaskManager& tasks = bren::GetTaskManager();
    tasks.PopBottom(1);
    auto* change = new CTaskChange(toSelect_ ? kTaskIdModeSelect : kTaskIdTitle);
    // Mode select gets an extra argument; the title task is started without one.
    if (toSelect_)
        change->Arguments().push_back("PlayerReload");
    bren::ref_object<bren::ITask> changeTask = bren::MakeTaskHandle(change);
    bren::ITask* listed = owner ? owner->GetListedTask() : nullptr;
    // The change goes directly before the scene's listed task. If there is no such task, or the
    // insertion fails, it goes to the front of the list instead.
    if (!listed || !tasks.InsertBefore(listed, changeTask))
        tasks.InsertAt(0, changeTask);
    // The page keeps its state: it goes with the scene.
    runningState = &CSelectTitlePage::Switched;
}

// Empty but needed: a state that is set keeps IsRunning true and Finish uncalled, so the menu is
// not told that the page closed, and WaitAndSwitch cannot queue a second change.
void CSelectTitlePage::Switched() {}

// ---------------------------------------------------------------------------------------------

CEmptyPauseMenuPage::CEmptyPauseMenuPage(CPauseMenu& owner, std::int32_t kind)
    : CStatePage(owner, &CEmptyPauseMenuPage::HandleInput), kind_(kind)
{
}

void CEmptyPauseMenuPage::HandleInput()
{
    if (CommandBits() & 0x20) {
        PlaySe(kSeBack);
        Close();
    }
}

// kPauseMap has no case, so asking for it here yields the empty page, as an unknown kind does.
bren::ref_object<CPauseMenuPage> MakePauseMenuPage(CPauseMenu& owner, std::int32_t kind)
{
    switch (kind) {
    case kPauseStatus:
        return bren::ref_object<CPauseMenuPage>(new CStatusPage(owner));
    case kPauseImportant:
        return bren::ref_object<CPauseMenuPage>(new CImportantPage(owner));
    case kPauseQuest:
        return bren::ref_object<CPauseMenuPage>(new CQuestPage(owner));
    case kPauseAiEdit:
        return bren::ref_object<CPauseMenuPage>(new CAiEditPage(owner));
    case kPauseBbs:
        return bren::ref_object<CPauseMenuPage>(new CBbsWindow(owner));
    case kPauseOption:
        return bren::ref_object<CPauseMenuPage>(new COptionPage(owner));
    case kPauseAiHelp:
        return bren::ref_object<CPauseMenuPage>(new CAiHelpPage(owner));
    case kPauseSelect:
    case kPauseTitle:
        // Only two kinds reach this line, so a false comparison means the title.
        return bren::ref_object<CPauseMenuPage>(new CSelectTitlePage(owner, kind == kPauseSelect));
    default:
        return bren::ref_object<CPauseMenuPage>(new CEmptyPauseMenuPage(owner, kind));
    }
}

} // namespace thv
