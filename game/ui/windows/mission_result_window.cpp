/*
 * Runs the result screen of a finished mission as a chain of states, each a method that handles
 * one frame and picks the next through SetState. The constructor builds the widgets of all pages
 * up front and hides the later ones with alpha 0, so that a state change is mostly a matter of
 * fades. The score record made first feeds the total, the rewards, the best-score test, the upload
 * and the handle given to the script. Whether the reward page and the upload question appear
 * depends on the result variable, the badge and the player.
 */
#include "game/ui/windows/mission_result_window.h"

#include "framework/core/exception.h"
#include "framework/core/text.h"
#include "framework/core/utility.h"
#include "framework/script/handle_object.h"
#include "game/app/game_data.h"
#include "game/app/game_state.h"
#include "game/item/item.h"
#include "game/mission/msml.h"
#include "game/online/net_response.h"
#include "game/player/hero.h"
#include "game/player/player.h"
#include "game/player/player_list.h"

namespace thv {

namespace {

constexpr std::int32_t kListWidth = 320;
constexpr std::int32_t kListHeight = 256;

// The heroes who played: the current hero of every playing user and seat, in seat order (the
// window's own player when no list is loaded).
std::vector<std::int32_t> PlayingHeroes(CPlayer& player)
{
    std::vector<std::int32_t> heroes;
    CGameState* game = CGameState::GetInstanceIfAny();
    // An absent or empty player list falls back to the window's player, which gives one id, or
    // none when that player has no active hero.
    if (game == nullptr || !game->currentPlayers || game->currentPlayers->Count() == 0) {
        if (bren::ref_object<CHero> hero = player.GetActiveHeroRef())
            heroes.push_back(hero->GetId());
        return heroes;
    }
    for (const bren::ref_object<CPlayerBase>& each : game->currentPlayers->ListPlaying())
        if (each)
            if (bren::ref_object<CHero> hero = each->GetActiveHeroRef())
                heroes.push_back(hero->GetId());
    return heroes;
}

std::string PointsRow(const std::string& label, std::int32_t points)
{
    // The label is padded to 32 characters and the number right-aligned in 10, so with "pts" a row
    // is 45 characters wide, the length of the dashed line above the total. A longer label is not
    // cut and pushes its points to the right.
    return bren::FormatString("%-32s%10dpts", label.c_str(), points);
}

} // namespace

CMissionResultWindow::CMissionResultWindow(CPlayer& player, std::int32_t missionNumber, const std::string& rank,
                                           const std::vector<CScoreDetail>& points,
                                           const std::string& resultVariable)
    : COnlineWindow(player), player_(&player), resultVariable_(resultVariable)
{
    // Comes first because the total row, the rewards and the badge below all read the record. It
    // receives every scoring item, including those with zero points that the list leaves out.
    record_.reset(new CScoreRecord(MissionName(player, missionNumber), PlayingHeroes(player), rank, points));
    const std::string& skin = GetDefaultWindowSkin();

    title_.reset(new CGuiLabel(0, 0, 256, 32, std::string(), "large", skin));
    list_.reset(new CGuiList(true, true, 0, 0, kListWidth, kListHeight));
    // Title, a gap of 4 and list are centred as one block: heights of 32 and 256 give a block of
    // 292. The list then starts one title height plus the gap further down.
    const std::int32_t titleY = bren::CenterOffset(480, list_->GetHeight() + title_->GetHeight() + 4);
    title_->SetPosition(bren::CenterOffset(640, title_->GetWidth()), titleY);
    list_->SetPosition(bren::CenterOffset(640, list_->GetWidth()), titleY + title_->GetHeight() + 4);
    title_->SetActive(true);
    list_->SetActive(true);
    for (const CScoreDetail& item : points)
        if (item.points != 0)
            list_->AppendItem(ListItemRef(new CGuiTextItem(PointsRow(item.label, item.points), 2, 2)));
    list_->AppendItem(ListItemRef(new CGuiTextItem(std::string(45, '-'), 0, 0)));
    list_->AppendItem(ListItemRef(new CGuiTextItem(PointsRow(LookupText("mis_total"), record_->GetTotal()), 2, 2)));
    title_->SetText(rank.empty() ? LookupText("mis_resultB") : LookupText("mis_resultA") + "  " + rank, "large");

    // The reward page: the header, and with a rank the mission's money and its reward item.
    rewardHeader_.reset(new CGuiLabel(0, 0, 128, 32, LookupText("mission_itemheader"), "large", skin));
    rewardRow_.AddHandle(rewardHeader_);
    if (!rank.empty()) {
        ItemRef money;
        ItemRef item;
        // Money is made before the item is loaded, so an exception from the second step leaves the
        // money in place and only the item empty.
        try {
            CMsml msml;
            money = CreateMoneyItem(static_cast<std::uint32_t>(msml.GetMoneyReward(*record_)));
            item = CMsml().Load(*record_);
        } catch (const bren::Common::CException&) {
            // A mission without its file shows no rewards; the loader has reported it.
        }
        // Both lines are created even when a reward is empty. With a rank lines_ therefore holds
        // two entries, money first, and without one it stays empty.
        for (const ItemRef& reward : {money, item}) {
            bren::ref_object<CGuiGainLabel> line(new CGuiGainLabel(0, 0, 256, 32, "large", skin));
            if (reward)
                line->SetGain(reward);
            lines_.push_back(line);
            rewardRow_.AddHandle(line);
        }
    }
    // Starts at 4 for the single gap below the header. The placing loop adds the same 4 after
    // index 0 only, so the two must change together.
    std::int32_t total = 4;
    for (const auto& widget : rewardRow_.GetWidgets())
        total += AsWidget(widget.get())->GetHeight();
    std::int32_t y = bren::CenterOffset(480, total);
    for (std::size_t i = 0; i < rewardRow_.GetWidgets().size(); ++i) {
        CGuiWidget& widget = *AsWidget(rewardRow_.GetWidgets()[i].get());
        widget.SetPosition(bren::CenterOffset(640, widget.GetWidth()), y);
        // The row is laid out invisible and is not yet in the window's own list; OnResults adds it
        // there when it fades the page in.
        widget.SetAlpha(0);
        widget.SetActive(true);
        y += widget.GetHeight() + (i == 0 ? 4 : 0);
    }

    AddHandle(title_);
    AddHandle(list_);
    if (!rank.empty()) {
        // The badge goes to a ranked result with no stored score under its key, or one that
        // IsAtLeast accepts against the stored score. Later states test badge_ as the mark of a
        // new best, so a null badge also rules out the upload.
        const bren::ref_object<CScoreRecord> stored = player.FindScore(record_->GetKey());
        if (!stored || record_->IsAtLeast(*stored, true)) {
            badge_.reset(new CGuiImage(406, 74, 64, 64, "hisc.tml"));
            AddHandle(badge_);
        }
    }

    next_.reset(new CGuiButton(448, 408, 128, 32,
                               LookupText(resultVariable_.empty() ? "next_missiontotal" : "next_missionresult"),
                               "large", skin));
    next_->SetActive(true);
    AddHandle(next_);

    uploadLabel_.reset(new CGuiLabel(0, 0, 256, 32, LookupText("mission_upload"), "large", skin));
    yes_.reset(new CGuiButton(0, 0, 128, 32, LookupText("yes"), "large", skin));
    no_.reset(new CGuiButton(0, 0, 128, 32, LookupText("no"), "large", skin));
    const std::int32_t y0 =
        bren::CenterOffset(480, uploadLabel_->GetHeight() + yes_->GetHeight() + no_->GetHeight() + 8);
    uploadLabel_->SetPosition(bren::CenterOffset(640, uploadLabel_->GetWidth()), y0);
    yes_->SetPosition(bren::CenterOffset(640, yes_->GetWidth()), y0 + uploadLabel_->GetHeight() + 4);
    no_->SetPosition(bren::CenterOffset(640, no_->GetWidth()), yes_->GetY() + yes_->GetHeight() + 4);
    uploadLabel_->SetActive(true);
    // Shares its y with the yes button, which is why yes fades out while an upload is running.
    wait_.reset(new CNetWaitWindow(bren::CenterOffset(640, 256), yes_->GetY(), 256, 32, std::string(), "large",
                                   "wnd02"));
    wait_->SetActive(true);
    for (CGuiWidget* hidden : {static_cast<CGuiWidget*>(uploadLabel_.get()), static_cast<CGuiWidget*>(yes_.get()),
                               static_cast<CGuiWidget*>(no_.get()), static_cast<CGuiWidget*>(wait_.get())})
        hidden->SetAlpha(0);
    // The two buttons are held by this row as well as by the window: the row moves the selection
    // between them, while the window's list reaches them in its broadcasts.
    questionRow_.AddHandle(yes_);
    questionRow_.AddHandle(no_);
    AddHandle(uploadLabel_);
    AddHandle(yes_);
    AddHandle(no_);
    AddHandle(wait_);
    SetState(&CMissionResultWindow::OnResults);
}

CMissionResultWindow::~CMissionResultWindow() = default;

bren::ref_object<CMissionResultWindow> CMissionResultWindow::Create(CPlayer& player, std::int32_t missionNumber,
                                                                    const std::string& rank,
                                                                    const std::vector<CScoreDetail>& points,
                                                                    const std::string& resultVariable)
{
    return bren::ref_object<CMissionResultWindow>(
        new CMissionResultWindow(player, missionNumber, rank, points, resultVariable));
}

bool CMissionResultWindow::IsFirstPlayer() const
{
    // With a loaded list the entry at index 0 must be this very player object. Without one the
    // seat index decides, and a negative index counts as first too.
    CGameState* game = CGameState::GetInstanceIfAny();
    if (game == nullptr || !game->currentPlayers || game->currentPlayers->Count() == 0)
        return player_->GetSeatIndex() <= 0;
    return game->currentPlayers->GetAt(0).get() == player_;
}

void CMissionResultWindow::CloseAll()
{
    // Fades every widget in the window's list. The reward row is among them only once OnResults
    // has added it.
    BroadcastFade(0, 4);
    SetState(&CMissionResultWindow::OnClosingFade);
}

void CMissionResultWindow::OnClosingFade()
{
    // The next button is the one widget that every way out fades last.
    if (next_->IsFadeDone())
        OnClosing();
}

void CMissionResultWindow::OnResults()
{
    const std::uint32_t bits = Commands();
    // Until decide is pressed, input only scrolls the list, with a sound when the list reports
    // that it handled the key.
    if ((bits & kCommandConfirm) == 0) {
        if (list_->HandleCursorKeys(MenuCommands(), false))
            PlaySe(kSeCursor);
        return;
    }
    title_->FadeTo(0, 4);
    list_->FadeTo(0, 4);
    if (badge_)
        badge_->FadeColor(0xFFFFFFFF, 255, 0, 4);
    else if (!resultVariable_.empty())
        next_->SetText(LookupText("return_missionselect"), "large");
    // With a result variable the reward row fades in and joins the window's list, so that it takes
    // part in the window's broadcasts from here on. Without one the window closes at once.
    if (!resultVariable_.empty()) {
        rewardRow_.BroadcastFade(255, 4);
        for (const auto& widget : rewardRow_.GetWidgets())
            AddHandle(widget);
        SetState(&CMissionResultWindow::OnRewards);
    } else {
        CloseAll();
    }
    PlaySe(kSeAccept);
}

void CMissionResultWindow::OnRewards()
{
    if ((Commands() & kCommandConfirm) == 0)
        return;
    // All three conditions are needed for the question. As the badge requires a rank, a mission
    // that was not cleared goes straight to closing.
    if (player_->IsOnlineRegistered() && IsFirstPlayer() && badge_) {
        rewardRow_.BroadcastFade(0, 4);
        next_->FadeTo(0, 4);
        uploadLabel_->FadeTo(255, 4);
        // Yes is preselected, so a second decide starts the upload.
        questionRow_.SetActiveIndex(0);
        questionRow_.BroadcastFade(255, 4);
        SetState(&CMissionResultWindow::OnQuestion);
    } else {
        CloseAll();
    }
    PlaySe(kSeAccept);
}

void CMissionResultWindow::OnQuestion()
{
    const std::uint32_t bits = Commands();
    // Tested before the closing branch, so decide on yes uploads even if cancel is pressed in the
    // same frame. Decide on no, or cancel on either button, closes.
    if ((bits & kCommandConfirm) && questionRow_.GetActiveWidget() == yes_.get()) {
        uploadResult_ = UploadMissionScore(*player_, *record_, *wait_);
        yes_->FadeTo(0, 4);
        SetState(&CMissionResultWindow::OnUploading);
    } else if (bits & (kCommandConfirm | kCommandCancel)) {
        CloseAll();
    } else if (questionRow_.MoveActiveInList(bits, true)) {
        PlaySe(kSeCursor);
    }
}

void CMissionResultWindow::OnUploading()
{
    // Checked once per frame; the state does not block while the request is under way.
    if (!wait_->IsDone())
        return;
    NetRequestRef request = wait_->GetRequest();
    // A missing request is treated as an empty reply body, so FinishMissionUpload runs in either
    // case and its value replaces the one from the start of the upload.
    const CNetResponse response(request ? request->GetReply().GetBody() : std::string());
    uploadResult_ = FinishMissionUpload(*record_, response, *wait_);
    SetState(&CMissionResultWindow::OnUploadResult);
}

void CMissionResultWindow::OnUploadResult()
{
    if ((Commands() & (kCommandConfirm | kCommandCancel)) == 0)
        return;
    wait_->FadeTo(0, 4);
    // A positive result or -1 ends the window. Others, such as 0 or -2, bring the yes button back
    // and return to the question, where the upload can be tried again.
    if (uploadResult_ > 0 || uploadResult_ == -1) {
        CloseAll();
    } else {
        yes_->FadeTo(255, 4);
        SetState(&CMissionResultWindow::OnQuestion);
    }
    PlaySe(kSeAccept);
}

void CMissionResultWindow::OnClosed()
{
    // Without a variable name there is nowhere to put the result, so no text handle is registered
    // either.
    if (resultVariable_.empty())
        return;
    // The registry turns the record into a text key, and the script variable receives that key
    // behind the "mis:" prefix.
    const std::string handle = bren::CTextHandleRegistry::Instance().Add(record_);
    player_->GetVariable(resultVariable_).SetString("mis:" + handle);
}

} // namespace thv
