/*
 * Builds the chapter row for the current player and turns the user's choice into the next task.
 * The row gets one icon per chapter left after filtering, in the same order, so a row index is
 * also an index into the chapter list; cursor moves, decisions and OnFinish all rely on that.
 * While a resume entry exists, picking any other entry first fades in a caution with two buttons,
 * handled by UpdateSubInput until it is confirmed or closed. OnFinish then queues the character
 * select or the map behind this task.
 */
#include "game/scenes/chapter_select.h"

#include <lua.h>

#include "framework/app/task_manager.h"
#include "framework/core/text.h"
#include "framework/core/utility.h"
#include "framework/io/type_names.h"
#include "framework/sound/sound_manager.h"
#include "game/app/game_data.h"
#include "game/player/player.h"
#include "game/player/player_list.h"
#include "game/scenes/scene_tasks.h"

namespace thv {

namespace {

// Used for opening and closing, by the label and by its buttons, so that they fade together.
constexpr std::int32_t kCautionFrames = 4;

} // namespace

// The map task takes this and HeroBeginState as its two arguments in that order; an empty answer
// is still pushed and keeps its place. The character select uses both functions too.
std::string HeroBeginMpml(CPlayer& player)
{
    bren::ref_object<CHero> hero = player.GetActiveHeroRef();
    return hero.empty() ? std::string() : hero->GetBeginMpml();
}

std::string HeroBeginState(CPlayer& player)
{
    bren::ref_object<CHero> hero = player.GetActiveHeroRef();
    return hero.empty() ? std::string() : hero->GetBeginState();
}

void CScriptTextResult::OnScriptFinished(bren::CScriptState& state, int)
{
    // The answer is the value on top of the stack. The exact type is tested, so a number is not
    // taken as text although Lua could convert it, and the characters are copied while the value
    // is still on the stack.
    lua_State* L = state.GetState();
    text = lua_type(L, -1) == LUA_TSTRING ? std::string(lua_tostring(L, -1)) : std::string();
}

CChapterSelectTask::CChapterSelectTask(const std::vector<std::string>& arguments)
    : CSelectTask("chapterselect"), picture_(0, 0, 256, 256, std::string()),
      caution_(0, 0, 128, 128, LookupText("save_caution"), "large", "wnd02")
{
    CPlayer& player = GetPlayer();
    std::string listFile;
    for (const std::string& argument : arguments) {
        if (argument == "PlayerReload") {
            player.Reload();
        } else if (bren::HasSuffixNoCase(argument, "scml")) {
            listFile = argument;
        } else if (bren::HasSuffixNoCase(argument, "lua")) {
            bren::CScriptChunk script(argument);
            player.RunScript(script);
        }
    }

    // The picture's position further down is computed from the title's height and the help's
    // width, so both are laid out and filled first.
    Layout();
    GetTitle().SetSize(512, GetTitle().GetHeight());
    GetTitle().SetPosition(bren::CenterOffset(640, 512), GetTitle().GetY());
    GetHelp().SetText(LookupText("chapterselect_inf"), "large");

    chapters_.reset(new CScml(listFile));
    // The resume entry is added after filtering, so the preconditions are not applied to it. From
    // here on, a set hasResume_ means that index 0 is the resume entry.
    chapters_->FilterByPrecondition(player);
    hasResume_ = chapters_->AddResumeEntry(player);

    // One callback object serves every state script of the loop; result keeps it alive while
    // answer refers into it.
    bren::ref_object<bren::CScriptCallback> result(new CScriptTextResult());
    auto& answer = static_cast<CScriptTextResult&>(*result);
    const std::vector<ChapterRef>& chapters = chapters_->GetChapters();
    for (std::size_t i = 0; i < chapters.size(); ++i) {
        std::string image = chapters[i]->thumbnail;
        std::string badge;
        if (hasResume_ && i == 0) {
            image = "resumetn.tml";
        } else {
            // Cleared first: a state script that fails or yields gives no badge, never the
            // previous chapter's.
            answer.text.clear();
            player.RunScript(chapters[i]->state, result);
            badge = answer.text;
        }
        AddItem(bren::ref_object<CGuiWidget>(new CGuiBadgeImage(0, 0, kIconSize, kIconSize, image, badge)));
    }

    picture_.SetSize(256, 256);
    picture_.SetPosition(bren::CenterOffset(640, GetHelp().GetWidth()), GetTitle().GetY() + GetTitle().GetHeight() + 4);
    Add(&picture_);

    // Fills picture and texts for the starting entry, which needs the chapter list and the row to
    // be complete.
    OnCursorMoved();
    Begin();

    SIZE size{0, 0};
    // The box is fitted to the measured text plus 8 in each direction: a text of 200 by 20 gives a
    // content size of 208 by 28.
    caution_.GetTextSprite().GetTextSize(size, -1);
    caution_.SetContentSize(size.cx + 8, size.cy + 8);
    caution_.SetAlpha(0);
    caution_.SetActive(true);
    Add(&caution_);

    // The order matters: index 0 is the start button and index 1 the cancel button, and
    // UpdateSubInput tells them apart by that position.
    for (const char* key : {"start_chapter", "cancel"}) {
        bren::ref_object<CGuiButton> button(new CGuiButton(0, 0, 128, 32, LookupText(key), "large"));
        button->SetAlpha(0);
        cautionButtons_.AddHandle(button);
    }
    CGuiWidget& start = cautionButtons_.GetWidgetAt(0);
    CGuiWidget& cancel = cautionButtons_.GetWidgetAt(1);
    // The label and the two buttons are centred as one column with two gaps of 4. With buttons 32
    // high and a label 36 high the column is 32 + 36 + 32 + 8 = 108.
    const std::int32_t top =
        bren::CenterOffset(480, start.GetHeight() + caution_.GetHeight() + cancel.GetHeight() + 8);
    caution_.SetPosition(bren::CenterOffset(640, caution_.GetWidth()), top);
    start.SetPosition(bren::CenterOffset(640, start.GetWidth()), top + caution_.GetHeight() + 4);
    cancel.SetPosition(bren::CenterOffset(640, cancel.GetWidth()), start.GetY() + start.GetHeight() + 4);
    cautionButtons_.SetWrap(false);
    for (const auto& button : cautionButtons_.GetWidgets())
        AddHandle(button);
}

CChapterSelectTask::~CChapterSelectTask() = default;

void CChapterSelectTask::OnCursorMoved()
{
    const std::vector<ChapterRef>& chapters = chapters_->GetChapters();
    const std::int32_t index = GetCurrentIndex();
    if (index < 0 || index >= static_cast<std::int32_t>(chapters.size()))
        return; // an empty list: picture and texts stay empty
    const CChapter& chapter = *chapters[static_cast<std::size_t>(index)];
    picture_.GetSprite() = LoadWidgetImage(chapter.img);
    // The sprite has just been replaced, so the widget's current alpha is applied again to the new
    // one.
    picture_.SetAlpha(picture_.GetDrawAlpha());
    SetInfo(chapter.name, chapter.plot);
}

void CChapterSelectTask::OnDecide(std::uint32_t bits)
{
    // With a resume entry, deciding on index 2 asks first, while index 0 resumes at once. Input
    // without 0x10 goes straight to the base class.
    if ((bits & 0x10) && hasResume_ && GetCurrentIndex() != 0) {
        PlaySe(kSeCaution);
        caution_.FadeTo(255, kCautionFrames);
        cautionButtons_.BroadcastFade(255, kCautionFrames);
        cautionButtons_.SetActiveIndex(0);
        SetState(&CSelectTask::SubInputState);
        return;
    }
    CSelectTask::OnDecide(bits);
}

void CChapterSelectTask::CloseCaution()
{
    PlaySe(kSeBack);
    caution_.FadeTo(0, kCautionFrames);
    cautionButtons_.BroadcastFade(0, kCautionFrames);
    ListState();
}

void CChapterSelectTask::UpdateSubInput()
{
    const std::uint32_t bits = input_.GetCommandBits(true, 10);
    // Confirming the start button calls the base OnDecide directly: this class's own would find
    // the same cursor and resume entry and open the caution again. When 0x10 and 0x20 arrive
    // together, 0x10 wins.
    if (bits & 0x10) {
        const CGuiWidget* active = cautionButtons_.GetActiveWidget();
        if (active == &cautionButtons_.GetWidgetAt(0))
            CSelectTask::OnDecide(bits);
        else
            CloseCaution();
    } else if (bits & 0x20) {
        CloseCaution();
    } else if (cautionButtons_.MoveActiveInList(bits, true)) {
        PlaySe(kSeCursor);
    }
}

void CChapterSelectTask::OnFinish()
{
    CTaskChange* change = nullptr;
    if (GetChosen() < 0) {
        change = new CTaskChange(kTaskIdCharacterSelect);
    } else {
        // The resume entry runs no start script, so the chapter in progress is not started over.
        // For any other chapter the script runs before the begin map and state are read, so they
        // are taken as it leaves them.
        CPlayer& player = GetPlayer();
        const std::vector<ChapterRef>& chapters = chapters_->GetChapters();
        if (!(hasResume_ && GetChosen() == 0))
            player.RunScript(chapters[static_cast<std::size_t>(GetChosen())]->start);
        change = new CTaskChange(kTaskIdMap);
        change->Arguments().push_back(HeroBeginMpml(player));
        change->Arguments().push_back(HeroBeginState(player));
        if (bren::CSoundManager* sound = GetSoundManagerIfAny())
            change->wait = sound->StopBgmByName("title.ogg", 2000);
    }
    bren::GetTaskManager().InsertAfter(this, bren::MakeTaskHandle(change));
}

} // namespace thv
