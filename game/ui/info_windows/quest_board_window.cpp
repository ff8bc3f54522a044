/*
 * Runs the quest choice as two input states. The constructor reads the quest table, keeps what the
 * seat's user may take, sorts it and fills the list. OnList moves the cursor and refreshes the
 * detail label; confirming there hands the keys to the two buttons and to OnConfirm. Accept writes
 * the chosen quest into the player's variables and closes, while refusing or cancelling leads
 * through BackToList. CurrentRow needs a non-empty list, so OnList and UpdateDetail test for that
 * first.
 */
#include "game/ui/info_windows/quest_board_window.h"

#include <algorithm>
#include <vector>

#include "framework/core/exception.h"
#include "framework/core/random.h"
#include "framework/core/text.h"
#include "framework/core/utility.h"
#include "framework/io/type_names.h"
#include "game/app/game_data.h"
#include "game/player/player.h"
#include "game/player/player_records.h"
#include "game/player/sub_player.h"

namespace thv {

namespace {

constexpr std::int32_t kLineHeight = 12;
constexpr std::int32_t kListHeight = 256;
constexpr std::int32_t kButtonHeight = 32;

// Counts line feeds, not lines: "a\nb" gives 1.
std::int32_t CountLineBreaks(const std::string& text)
{
    return static_cast<std::int32_t>(std::count(text.begin(), text.end(), '\n'));
}

} // namespace

CQuestBoardRow::CQuestBoardRow(CPlayerBase& player, const CQuestRecord& quest)
    : CGuiTextItem(quest.text1, 0, 0), player_(&player), quest_(quest), badge_(GetLargeFont(), "", 0)
{
    // The count is stored under the quest's id, so quest 7 reads "g_QuestCount7".
    const bren::CTypedValue& count = player.GetVariable(bren::FormatString("g_QuestCount%d", static_cast<std::int32_t>(quest.id)));
    // The type is tested before the data pointer is cast. Anything but an int leaves the count at
    // its initial 0, which gives the "new!" badge.
    if (count.GetType() == bren::TYPE_INT)
        clearCount_ = *static_cast<const std::int32_t*>(count.GetData());
    const bool cleared = clearCount_ >= 1;
    badge_.SetText(cleared ? "clear!" : "new!");
    badge_.SetRgb(cleared ? CQuestBoardWindow::kClearColour : CQuestBoardWindow::kNewColour, -1);
}

void CQuestBoardRow::Draw(std::int32_t x, std::int32_t y, const RECT* clip)
{
    CGuiTextItem::Draw(x, y, clip);
    // The badge keeps its colour and takes the row's alpha.
    badge_.SetAlpha(static_cast<BYTE>(GetText().vertices[0].diffuse >> 24), -1);
    badge_.Draw(static_cast<float>(x + CQuestBoardWindow::kBadgeX), static_cast<float>(y), -1, clip, true);
}

// ---------------------------------------------------------------------------------------------

CQuestBoardWindow::CQuestBoardWindow(CPlayerBase& player) : CScriptWindow(player), player_(&player)
{
    bren::ref_object<CGuiTickerLabel> ticker = MakeHelpTicker(LookupText("info_qmon"));
    AddHandle(ticker);
    agree_.reset(new CGuiButton(0, 0, WindowLayout::kColumnWidth, kButtonHeight, LookupText("qst_agree")));
    cancel_.reset(new CGuiButton(0, 0, WindowLayout::kColumnWidth, kButtonHeight, LookupText("cancel")));
    const std::int32_t top = bren::CenterOffset(480, agree_->GetHeight() + 260);
    list_.reset(new CGuiList(true, true, ticker->GetX(), top, WindowLayout::kColumnWidth, kListHeight));
    AddHandle(list_);
    detail_.reset(new CGuiLabel(0, 0, WindowLayout::kColumnWidth, 0, ""));
    detail_->SetPosition(list_->GetX() + list_->GetWidth(), top);
    // Label, buttons and two gaps of 4 together match the list's height: 256 - 32 - 32 - 8 = 184
    // remains for the label, so the cancel button ends level with the list.
    detail_->SetHeight(list_->GetHeight() - agree_->GetHeight() - cancel_->GetHeight() - 8);
    detail_->SetActive(true);
    detail_->centreX = false;
    detail_->centreY = false;
    AddHandle(detail_);
    agree_->SetPosition(detail_->GetX(), top + detail_->GetHeight() + 4);
    cancel_->SetPosition(detail_->GetX(), agree_->GetY() + agree_->GetHeight() + 4);
    // This holder contains just the two buttons, so moving the selection in OnConfirm cannot land
    // on the list or the label.
    buttons_.AddHandle(agree_);
    buttons_.AddHandle(cancel_);
    AddHandle(agree_);
    AddHandle(cancel_);

    std::vector<CQuestRecord> offered;
    // Availability is tested once, here; the rows keep copies, and Accept does not ask again.
    for (CQuestRecord& quest : ReadQuestTable())
        if (quest.IsAvailable(UserOfSeat(&player)))
            offered.push_back(quest);
    // Equal order numbers keep their file order.
    std::stable_sort(offered.begin(), offered.end(), [](const CQuestRecord& a, const CQuestRecord& b) {
        // Compared as signed numbers, so a negative order number comes before 0.
        return static_cast<std::int32_t>(a.value1) < static_cast<std::int32_t>(b.value1);
    });
    for (const CQuestRecord& quest : offered)
        list_->AppendItem(ListItemRef(new CQuestBoardRow(player, quest)));
    if (!list_->IsEmpty())
        list_->SetActive(true);
    // Has to follow the filling of the list, since it shows either the row under the cursor or the
    // text for an empty board.
    UpdateDetail();
    SetState(&CQuestBoardWindow::OnList);
}

CQuestBoardWindow::~CQuestBoardWindow() = default;

bren::ref_object<CQuestBoardWindow> CQuestBoardWindow::Create(CPlayerBase& player)
{
    return bren::ref_object<CQuestBoardWindow>(new CQuestBoardWindow(player));
}

void CQuestBoardWindow::Cancel()
{
    // A board already fading out must not reach BackToList, which would set the state to OnList
    // again and undo the closing.
    if (IsState(&CScriptWindow::OnClosing)) {
        CScriptWindow::Cancel();
        return;
    }
    BackToList();
}

CQuestBoardRow& CQuestBoardWindow::CurrentRow() const
{
    // Index -1 asks for the row under the cursor. The cast holds because the constructor puts
    // nothing but CQuestBoardRow into this list.
    ListItemRef item = list_->GetItem(-1);
    return static_cast<CQuestBoardRow&>(*item.get(0));
}

void CQuestBoardWindow::OnList()
{
    const std::uint32_t bits = ReadMenuCommands();
    if (bits & kCommandConfirm) {
        if (list_->IsEmpty()) {
            Refuse();
            return;
        }
        // The active flag moves from the list to the agree button, so a second confirm accepts the
        // quest.
        list_->SetActive(false);
        agree_->SetActive(true);
        SetState(&CQuestBoardWindow::OnConfirm);
        PlaySe(kSeAccept);
    } else if (bits & kCommandCancel) {
        Close();
        PlaySe(kSeBack);
    } else if (list_->HandleCursorKeys(bits, true)) {
        UpdateDetail();
        PlaySe(kSeCursor);
    }
}

void CQuestBoardWindow::OnConfirm()
{
    const std::uint32_t bits = ReadCommands();
    if (bits & kCommandConfirm) {
        if (buttons_.GetActiveWidget() == agree_.get())
            Accept();
        else
            BackToList();
    } else if (bits & kCommandCancel) {
        BackToList();
    } else if (buttons_.MoveActiveInList(bits, true)) {
        PlaySe(kSeCursor);
    }
}

void CQuestBoardWindow::BackToList()
{
    // Clears both buttons, whichever was active; otherwise the next confirm in OnList would
    // activate agree beside a cancel button still active.
    for (const auto& node : buttons_.GetWidgets())
        if (CGuiWidget* widget = AsWidget(node.get()))
            widget->SetActive(false);
    list_->SetActive(true);
    SetState(&CQuestBoardWindow::OnList);
    PlaySe(kSeBack);
}

// Starts the fade and leaves the rest to OnClosing. It plays no sound, so each caller adds its
// own: back from OnList, accept from Accept.
void CQuestBoardWindow::Close()
{
    BroadcastFade(0, 4);
    SetState(&CScriptWindow::OnClosing);
}

void CQuestBoardWindow::Accept()
{
    const CQuestRecord& quest = CurrentRow().GetQuest();
    const std::uint32_t seed = bren::GetRandom().Next();
    player_->GetVariable("hrQuestID").SetInt(static_cast<std::int32_t>(quest.id));
    player_->GetVariable("hrQuestSeed").SetInt(static_cast<std::int32_t>(seed));
    // Nil drops whatever state an earlier quest left in the variable.
    player_->GetVariable("hrQuestState").SetNil();
    Notify(FillTextFormat(LookupText("_quest"), quest.text1), 0);
    PlaySe(kSeAccept);
    Close();
}

// The label does not follow the cursor by itself, so this runs once at construction and after each
// cursor move.
void CQuestBoardWindow::UpdateDetail()
{
    if (list_->IsEmpty()) {
        detail_->SetText(LookupText("qst_empty"));
        return;
    }
    const CQuestBoardRow& row = CurrentRow();
    const CQuestLogEntry& entry = player_->GetQuestLogEntry(row.GetQuest().id);
    std::string lower;
    row.GetQuest().DescribeRewards(lower, entry.GetRewards());
    const std::string upper = FillTextFormatArgs(LookupText("_qstcnt"), {std::to_string(row.GetClearCount())}) +
                              "\n\n" + row.GetQuest().text2;
    SetDetailText(*detail_, upper, lower);
}

void CQuestBoardWindow::SetDetailText(CGuiLabel& label, const std::string& upper, const std::string& lower)
{
    // Whole lines count: a content height of 184 gives 184 / 12 = 15. With 4 line feeds in upper
    // and 2 in lower, 9 are put between them.
    const std::int32_t lines = label.GetContentHeight() / kLineHeight;
    // More line feeds than lines: the reward list follows the description at once.
    const std::int32_t fill = std::max(0, lines - CountLineBreaks(upper) - CountLineBreaks(lower));
    // The fill must not be negative here, because the cast to size_t would turn -1 into an
    // enormous length.
    label.SetText(upper + std::string(static_cast<std::size_t>(fill), '\n') + lower, "large");
}

} // namespace thv
