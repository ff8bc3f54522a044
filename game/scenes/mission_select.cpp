/*
 * Runs the mission select scene: settles the results of missions just played, lists the player's
 * missions and leads on to the next scene. Control passes from the list to the command buttons,
 * from there to a wait for a network reply, then to the ranking view or the upload's result, and
 * back to the buttons. Leaving fades the cover in first, and only then is the follow-up task
 * queued. Two helpers work apart from the scene: one fits a text and its footer into a label, the
 * other gives tied scores the same rank.
 */
#include "game/scenes/mission_select.h"

#include <climits>

#include "framework/app/task_manager.h"
#include "framework/core/log.h"
#include "framework/core/text.h"
#include "framework/script/handle_object.h"
#include "game/app/game_data.h"
#include "game/app/game_state.h"
#include "game/data/hero_tables.h"
#include "game/item/item.h"
#include "game/item/item_list.h"
#include "game/online/net_response.h"
#include "game/player/hero.h"
#include "game/player/player.h"
#include "game/player/player_list.h"
#include "game/resource/media.h"
#include "game/scenes/scene_tasks.h"
#include "game/world/arena/arena_group.h"

namespace thv {

namespace {

constexpr std::int32_t kFade = 4;
constexpr std::int32_t kDetailLine = 12;
constexpr std::int32_t kPictureSize = 32;

// Tells UpdateWaitReply which request it is waiting for, since both share one wait window and one
// state.
enum : std::uint8_t { kRequestUpload = 0, kRequestRanking = 1 };

// The mission's money and the reward item of the record's rank, to the active hero.
void GiveRewards(CPlayer& player, const CScoreRecord& record)
{
    CHero* hero = player.GetActiveHeroRef().pointer();
    if (!hero)
        return;
    try {
        CMsml msml;
        // Money is given before the item is loaded, so an exception from the item load does not
        // take it back.
        hero->AddMoney(msml.GetMoneyReward(record), true);
        // A negative answer from GainItem means no announcement, even though an item was loaded.
        if (ItemRef item = CMsml().Load(record); item && hero->GainItem(item, true, kContainerBag | kContainerDepot) >= 0)
            AnnounceEquipment(player, item, true);
    } catch (const bren::Common::CException&) {
        // A mission file gone since the mission ran costs the reward; the loader has logged it.
    }
}

// Measures a single "A" in the label's own font. The fallback of 16 keeps the caller's division
// away from zero.
std::int32_t LineHeight(CGuiLabel& label)
{
    bren::CTextSprite probe(label.GetTextSprite().GetFont(), "A", 0);
    SIZE size{};
    probe.GetTextSize(size, -1);
    return size.cy > 0 ? size.cy : 16;
}

// Gives at least one line: an empty text yields one empty line, and "a\nb\n" yields "a", "b" and
// an empty third line.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return lines;
        start = end + 1;
    }
}

} // namespace

// Pins the footer to the bottom of the label. With room for 10 lines and a footer of 3, the body
// gets 7: a body of 9 loses its last 2 lines, a body of 4 is padded with 3 empty ones. A footer
// taller than the label leaves no body at all and is itself not cut.
void SetLabelTextWithFooter(CGuiLabel& label, const std::string& body, const std::string& footer)
{
    const std::int32_t fit = std::max(1, label.GetContentHeight() / LineHeight(label));
    std::vector<std::string> bodyLines = Lines(body);
    // An empty footer must not go through Lines, which would answer one empty line and cost the
    // body a row.
    const std::vector<std::string> footerLines = footer.empty() ? std::vector<std::string>() : Lines(footer);
    const std::size_t room =
        static_cast<std::size_t>(std::max<std::int32_t>(0, fit - static_cast<std::int32_t>(footerLines.size())));
    if (bodyLines.size() > room)
        bodyLines.resize(room);
    // Padding serves only to push a footer down; without one the body keeps its own length.
    while (!footerLines.empty() && bodyLines.size() < room)
        bodyLines.emplace_back();
    bodyLines.insert(bodyLines.end(), footerLines.begin(), footerLines.end());
    std::string text;
    for (std::size_t i = 0; i < bodyLines.size(); ++i)
        text += (i == 0 ? "" : "\n") + bodyLines[i];
    label.SetText(text, "large");
}

// Expects the totals in descending order and does not sort them. Equal totals share a rank and the
// next lower one skips the shared places: 500, 300, 300, 100 gives 1, 2, 2, 4. A total higher than
// the one before it would be counted as a tie.
std::vector<std::int32_t> RankScores(const std::vector<std::int32_t>& totals)
{
    std::vector<std::int32_t> ranks;
    std::int32_t rank = 0, tied = 0;
    // Above every total, the largest included: a top score of INT_MAX still ranks first.
    std::int64_t last = std::int64_t(INT_MAX) + 1;
    for (const std::int32_t total : totals) {
        if (total < last) {
            // tied holds how many entries repeated the last rank: after 300, 300 it is 1, so the
            // next rank is 2 + 1 + 1 = 4.
            rank += tied + 1;
            tied = 0;
            last = total;
        } else {
            ++tied;
        }
        ranks.push_back(rank);
    }
    return ranks;
}

// ---------------------------------------------------------------------------------------------

CMissionListItem::CMissionListItem(CPlayer* player, const MissionRef& mission)
    : CGuiTextItem(mission->GetName(), 0, 0, "large"), player_(player), mission_(mission)
{
}

// ---------------------------------------------------------------------------------------------

CMissionRankingRow::CMissionRankingRow(std::int32_t rank, const ScoreRef& entry)
    : rank_(rank), entry_(entry), frame_(0, 0, kWidth, kCompactHeight, std::string(), "large", "wnd04"),
      text_(WidgetFont("large"), std::string(), 0), details_(WidgetFont("large"), std::string(), 0)
{
    frame_.SetActive(true);
    // Each hero gets an entry, with an empty sprite for an unknown hero or a missing picture, so
    // an index in pictures_ matches the hero's place in the record.
    for (const std::int32_t heroId : entry_->GetHeroes()) {
        const CHeroRecord* hero = GetHeroTable().Find(heroId);
        if (hero && !OpenResource(hero->picture).empty())
            pictures_.push_back(bren::CSprite2D::Load(hero->picture, 130, 1, 0, static_cast<D3DPOOL>(1), 1));
        else
            pictures_.emplace_back(1, 0);
    }
}

CMissionRankingRow::~CMissionRankingRow() = default;

void CMissionRankingRow::SetAlpha(std::uint8_t alpha)
{
    frame_.SetAlpha(alpha);
    frame_.RaiseEvent(CGuiWidget::EVENT_FINISH_FADE);
}

// Answers whether the row is now expanded, which the caller uses to pick the sound. The height
// changes with it, 12 * 5 + 58 = 118 pixels for five details, so the list holding the row has to
// be refreshed afterwards.
bool CMissionRankingRow::Toggle()
{
    if (IsExpanded()) {
        draw_ = &CMissionRankingRow::DrawCompact;
        frame_.SetHeight(kCompactHeight);
        return false;
    }
    draw_ = &CMissionRankingRow::DrawExpanded;
    // Every detail counts for the height, also those drawn as nothing.
    frame_.SetHeight(kDetailLine * static_cast<std::int32_t>(entry_->GetDetails().size()) + 58);
    return true;
}

void CMissionRankingRow::DrawCompact(std::int32_t x, std::int32_t y, const RECT* clip)
{
    if (clip)
        frame_.SetClipRect(*clip);
    frame_.SetPosition(x, y);
    frame_.RaiseEvent(CGuiWidget::EVENT_DRAW);
    // Text and pictures take the alpha the frame is drawn with, so the whole row fades together.
    const std::uint8_t a = frame_.GetDrawAlpha();
    const float left = static_cast<float>(frame_.GetContentX());
    const float top = static_cast<float>(frame_.GetContentY());
    const std::int32_t inner = frame_.GetContentHeight();
    text_.SetColor(0xFFFFFFFFu, -1);
    text_.SetAlpha(a, -1);
    text_.SetText(bren::FormatString("%2d", rank_));
    // Centres a 12 pixel line in the content height: 32 pixels inside give an offset of 10.
    text_.DrawFaded(left, top + static_cast<float>((inner - 12) / 2), a, -1, clip, true);
    text_.SetText(bren::FormatString("score%13d", entry_->GetTotal()));
    text_.Draw(left + 18, top + 12, -1, clip, true);
    text_.SetText(FormatDateTime(static_cast<std::time_t>(entry_->GetDate())));
    text_.Draw(left + 132, top + 12, -1, clip, true);
    text_.SetText(entry_->GetName());
    text_.Draw(left + 18, top, -1, clip, true);
    // Centred on the frame's current height, so the pictures sit lower in an expanded row.
    const float pictureTop = static_cast<float>(frame_.GetY() + (frame_.GetHeight() - kPictureSize) / 2);
    for (std::size_t k = 0; k < pictures_.size(); ++k) {
        bren::CSprite2D& picture = pictures_[k];
        if (!picture.texture.GetTexture())
            continue;
        picture.SetAlpha(a, -1);
        // Pictures are 32 wide and 36 apart, so the second starts at left + 312. A skipped one
        // leaves its gap, because k still counts it.
        picture.DrawStretched(left + 276 + 36 * static_cast<float>(k), pictureTop, kPictureSize, kPictureSize, 0, 0,
                              64, 64, clip, false, false, true);
    }
}

void CMissionRankingRow::DrawExpanded(std::int32_t x, std::int32_t y, const RECT* clip)
{
    // The compact drawing supplies the frame and the heading lines, and also applies the clip and
    // position that the details below rely on.
    DrawCompact(x, y, clip);
    const std::uint8_t a = frame_.GetDrawAlpha();
    const float left = static_cast<float>(frame_.GetContentX());
    const float top = static_cast<float>(frame_.GetContentY());
    details_.SetColor(0xFFFFFFFFu, -1);
    details_.SetAlpha(a, -1);
    details_.SetText(LookupText("scores"));
    details_.Draw(left + 18, top + 30, -1, clip, true);
    std::int32_t line = 0;
    for (const CScoreDetail& detail : entry_->GetDetails()) {
        // Skipped without advancing line, so the details shown stay closely stacked: the third one
        // shown is drawn at top + 42 + 24.
        if (detail.points == 0)
            continue;
        details_.SetText(bren::FormatString(" %-32s%7dpts", detail.label.c_str(), detail.points));
        details_.Draw(left + 18, top + 42 + static_cast<float>(kDetailLine * line++), -1, clip, true);
    }
}

// ---------------------------------------------------------------------------------------------

CMissionSelectTask::CMissionSelectTask(const std::vector<std::string>& arguments)
    : emblem_("missionselect"), help_(0, 0, 512, 32, LookupText("missionselect_inf0"), "large"),
      list_(true, true, 0, 0, 256, 256), info_(0, 0, 256, 0, std::string(), "large"),
      rankingTitle_(128, 0, 384, 32, std::string(), "large"), rankingList_(true, true, 87, 0, 466, 32),
      wait_(new CNetWaitWindow(0, 0, 256, 32, std::string(), "large", "wnd02"))
{
    rankingList_.highlightCurrent = false;
    // A mission ended without a result (a fall, a way out) gives its lent heroes back here; a
    // result's reload below reads them from the save anyway.
    if (const CGameState& state = CGameState::GetInstance(); state.currentPlayers)
        for (std::size_t i = 0; i < state.currentPlayers->Count(); ++i)
            if (const bren::ref_object<CPlayer> player = state.currentPlayers->GetAt(i); !player.empty())
                player->ReturnLentHeroes();
    // Keeps the first player's reload to one, however many arguments ask for it.
    bool reloaded = false;
    for (const std::string& argument : arguments) {
        // A stale handle or one of another kind of object reads as null and settles nothing.
        if (ScoreRef* result = bren::ParseTextHandle<CScoreRecord>(argument, "mis:")) {
            // Holds a reference of its own, so the record stays alive while it is settled,
            // whatever becomes of the handle.
            const ScoreRef copy = *result;
            // Must run before ReloadFirstPlayer, which keeps the first seat only: the other
            // players need their rewards and saves while they are still in the list.
            SettleMissionResult(copy);
            if (!reloaded) {
                reloaded = true;
                ReloadFirstPlayer();
            }
        } else if (!reloaded && argument == "PlayerReload") {
            reloaded = true;
            ReloadFirstPlayer();
        }
    }

    Add(&emblem_);
    // At 512 by 32 this puts the help line at x 64, y 448.
    help_.SetPosition((640 - help_.GetWidth()) / 2, 480 - help_.GetHeight());
    help_.SetActive(true);
    Add(&help_);
    list_.SetPosition(help_.GetX(), 68);
    list_.SetWidth(info_.GetWidth());
    list_.SetHeight(376);
    Add(&list_);
    // The order is relied on elsewhere: UpdateCommands switches on the index (0 choose, 1 ranking,
    // 2 upload, 3 back), and the upload code reaches its button by index 2.
    for (const char* key : {"mission_agree", "mission_ranking", "mission_uploadB", "cancel"})
        buttons_.AddHandle(bren::ref_object<CGuiButton>(new CGuiButton(0, 0, 256, 32, LookupText(key), "large")));
    buttons_.SetWrap(false);
    std::int32_t buttonsHeight = 0;
    for (const auto& button : buttons_.GetWidgets())
        buttonsHeight += button->GetHeight();
    info_.SetPosition(list_.GetX() + list_.GetWidth(), 68);
    // The 16 pixels are the four 4 pixel gaps. With four 32 pixel buttons the text gets 376 - 16 -
    // 128 = 232 pixels, the first button starts at 304 and the last ends at 444, level with the
    // bottom of the list.
    info_.SetHeight(list_.GetHeight() - 16 - buttonsHeight);
    info_.centreX = false;
    info_.centreY = false;
    info_.SetActive(true);
    Add(&info_);
    std::int32_t top = info_.GetHeight() + 72;
    for (const auto& button : buttons_.GetWidgets()) {
        button->SetPosition(info_.GetX(), top);
        top += button->GetHeight() + 4;
        AddHandle(button);
    }
    // No state runs until the cover has faded out, so input during the fade does nothing.
    FadeCover(255, 0, &CMissionSelectTask::UpdateList);
    // Widgets draw in the order they are added: the cover lies over the main view and under the
    // ranking widgets and wait window, which start with alpha 0.
    Add(&cover_);
    rankingTitle_.SetY(68);
    rankingTitle_.SetAlpha(0);
    rankingTitle_.RaiseEvent(CGuiWidget::EVENT_FINISH_FADE);
    Add(&rankingTitle_);
    // With a 32 pixel title the list starts at 104 and is 340 high, so it ends at 444 like the
    // mission list it replaces.
    rankingList_.SetY(rankingTitle_.GetY() + rankingTitle_.GetHeight() + 4);
    rankingList_.SetHeight(372 - rankingTitle_.GetHeight());
    rankingList_.SetAlpha(0);
    rankingList_.RaiseEvent(CGuiWidget::EVENT_FINISH_FADE);
    Add(&rankingList_);
    wait_->SetActive(true);
    wait_->SetAlpha(0);
    wait_->RaiseEvent(CGuiWidget::EVENT_FINISH_FADE);
    wait_->SetPosition((640 - wait_->GetWidth()) / 2, (480 - wait_->GetHeight()) / 2);
    AddHandle(wait_);

    // Comes after the reloads above, so the missions and scores shown are those of the reloaded
    // player. The info text needs the rows to exist first.
    BuildList();
    ShowMissionInfo();
}

CMissionSelectTask::~CMissionSelectTask() = default;

void CMissionSelectTask::ReloadFirstPlayer()
{
    CGameState& state = CGameState::GetInstance();
    // GetAt(0) below needs at least one player, so an empty list is left as it is.
    if (!state.currentPlayers || state.currentPlayers->Count() == 0)
        return;
    state.currentPlayers->KeepFirstSeat();
    state.currentPlayers->GetAt(0)->Reload();
}

void CMissionSelectTask::SettleMissionResult(const ScoreRef& result)
{
    CGameState& state = CGameState::GetInstance();
    if (!state.currentPlayers || result.empty())
        return;
    for (std::size_t i = 0; i < state.currentPlayers->Count(); ++i) {
        const bren::ref_object<CPlayer> player = state.currentPlayers->GetAt(i);
        // Reload comes before any change. A player whose reload fails is passed over, so neither
        // rewards nor a save are written for them.
        if (player.empty() || !player->Reload())
            continue;
        // Only the first seat records the score, while each reloaded player gets the rewards.
        if (player->GetSeatIndex() == 0)
            player->RecordScore(result);
        GiveRewards(*player, *result);
        // Written last, so that the save holds both the score and the rewards.
        player->WriteSave(false, nullptr);
    }
}

void CMissionSelectTask::BuildList()
{
    CPlayer& player = GetPlayer();
    // missions_ and the rows are filled in the same order; ChooseMission relies on that when it
    // uses the list's index for missions_.
    missions_ = ListMissions(player);
    for (const MissionRef& mission : missions_)
        list_.AppendItem(ListItemRef(static_cast<CGuiListItem*>(new CMissionListItem(&player, mission))));
    list_.SetActive(!missions_.empty());
}

// Throws for an empty list or a row of another kind. The command states may call it freely, since
// UpdateList enters them only with a filled list. The reference stays valid as long as the list
// keeps the row.
CMissionListItem& CMissionSelectTask::GetCurrentRow() const
{
    const ListItemRef row = list_.GetItem(list_.GetCurrentIndex());
    auto* item = dynamic_cast<CMissionListItem*>(row.pointer());
    if (!item)
        throw bren::Common::CNullPointerException("null");
    return *item;
}

std::string CMissionSelectTask::CurrentKey() const
{
    return MissionName(GetPlayer(), GetCurrentRow().GetMission()->GetNumber());
}

void CMissionSelectTask::ShowMissionInfo()
{
    if (list_.IsEmpty()) {
        info_.SetText(LookupText("mission_empty"), "large");
        return;
    }
    const std::string key = CurrentKey();
    const ScoreRef record = GetPlayer().FindScore(key);
    // A mission without a stored score passes no rewards earned, so the reward text is still
    // built.
    const std::string rewards = MissionRewardListText(key, record ? record->GetRewards() : std::vector<std::uint32_t>());
    SetLabelTextWithFooter(info_, GetCurrentRow().GetMission()->FormatInfo(GetPlayer()), rewards);
}

DWORD CMissionSelectTask::UpdateList()
{
    // Bit 0x10 decides and 0x20 cancels; decide wins when both arrive, and cursor keys count only
    // without either.
    const std::uint32_t bits = GetMenuInput(input_, true, true);
    if (bits & 0x10) {
        if (list_.IsEmpty()) {
            PlaySe(kSeRefused);
        } else {
            list_.SetActive(false);
            buttons_.SetActiveIndex(0);
            SetState(&CMissionSelectTask::UpdateCommands);
            PlaySe(kSeAccept);
        }
    } else if (bits & 0x20) {
        Leave();
        PlaySe(kSeBack);
    } else if (list_.HandleCursorKeys(bits, true)) {
        ShowMissionInfo();
        PlaySe(kSeCursor);
    }
    return bren::kTaskStop;
}

DWORD CMissionSelectTask::UpdateCommands()
{
    const std::uint32_t bits = input_.GetCommandBits(true, 10);
    if (bits & 0x10) {
        // The first active button gives the index. None active leaves -1, which lands in the
        // default branch together with the last button and returns to the list.
        std::int32_t active = -1;
        const auto& widgets = buttons_.GetWidgets();
        for (std::size_t i = 0; i < widgets.size() && active < 0; ++i)
            if (AsWidget(widgets[i].pointer())->IsActive())
                active = static_cast<std::int32_t>(i);
        switch (active) {
        case 0: ChooseMission(); break;
        case 1: RequestRanking(); break;
        case 2: UploadScore(); break;
        default: BackToList(); break;
        }
    } else if (bits & 0x20) {
        BackToList();
    } else if (buttons_.MoveActiveInList(bits, true)) {
        PlaySe(kSeCursor);
    }
    return bren::kTaskStop;
}

void CMissionSelectTask::BackToList()
{
    buttons_.BroadcastEvent(CGuiWidget::EVENT_DEACTIVATE);
    list_.SetActive(true);
    if (CGuiWidget* active = buttons_.GetActiveWidget())
        active->SetActive(false);
    else
        buttons_.GetWidgetAt(-1).SetActive(false);
    SetState(&CMissionSelectTask::UpdateList);
    PlaySe(kSeBack);
}

void CMissionSelectTask::ChooseMission()
{
    const std::int32_t index = list_.GetCurrentIndex();
    // If the index fits no mission, chosen_ stays empty and OnFadeDone goes back to the mode
    // select, the same as a cancel.
    if (index >= 0 && index < static_cast<std::int32_t>(missions_.size()))
        chosen_ = missions_[static_cast<std::size_t>(index)];
    PlaySe(kSeAccept);
    Leave();
}

// FadeCover also clears the state, so no key can start anything else before OnFadeDone runs.
void CMissionSelectTask::Leave() { FadeCover(0, 255, &CMissionSelectTask::OnFadeDone); }

DWORD CMissionSelectTask::OnFadeDone()
{
    CTaskChange* change = nullptr;
    if (chosen_) {
        // Game mode 3 goes straight to the character select, the others to the multiplayer select.
        // The chosen mission travels as a text argument: "msml:" followed by its registered
        // handle.
        change = new CTaskChange(GetPlayer().GetGameMode() == 3 ? kTaskIdCharacterSelect : kTaskIdMultiSelect);
        change->Arguments().push_back("msml:" + bren::CTextHandleRegistry::Instance().Add(chosen_));
    } else {
        change = new CTaskChange(kTaskIdModeSelect);
    }
    // Queued while this task is still in the list; the flags returned below then take it out.
    bren::GetTaskManager().InsertAfter(this, bren::MakeTaskHandle(change));
    return bren::kTaskRemove | bren::kTaskStop;
}

// ---- the ranking view and the score upload ----

void CMissionSelectTask::ShowRankingView(bool ranking)
{
    // Both views stay in the widget list at all times and are swapped by alpha alone, one fading
    // out while the other fades in.
    std::uint8_t mainAlpha = 255, rankingAlpha = 0;
    if (ranking) {
        rankingTitle_.SetText(GetCurrentRow().GetMission()->GetName() + LookupText("ranking"), "large");
        // Cleared before the request goes out, so the rows of an earlier ranking do not show while
        // the new one is awaited.
        rankingList_.Clear();
        mainAlpha = 0;
        rankingAlpha = 255;
    }
    list_.FadeTo(mainAlpha, kFade);
    info_.FadeTo(mainAlpha, kFade);
    buttons_.BroadcastFade(mainAlpha, kFade);
    for (CGuiWidget* w : {static_cast<CGuiWidget*>(&rankingTitle_), static_cast<CGuiWidget*>(&rankingList_)}) {
        // Inactive in both directions: when the ranking opens, UpdateRanking activates the two
        // only after the reply has been confirmed.
        w->SetActive(false);
        w->FadeTo(rankingAlpha, kFade);
    }
}

void CMissionSelectTask::RequestRanking()
{
    requestKind_ = kRequestRanking;
    PlaySe(kSeAccept);
    ShowRankingView(true);
    OnlineFieldsRef fields(new OnlineFields{{"METHOD", "GET"}, {"mode", "mission"}, {"type", "get"}, {"key", CurrentKey()}});
    wait_->Send(fields);
    wait_->FadeTo(255, kFade);
    // 0 stands for no reply yet; HandleRankingReply replaces it before UpdateRanking first runs.
    replyStatus_ = 0;
    SetState(&CMissionSelectTask::UpdateWaitReply);
}

void CMissionSelectTask::UploadScore()
{
    const ScoreRef record = GetPlayer().FindScore(CurrentKey());
    // With no score, or one already uploaded, the scene stays on the buttons and sends nothing.
    if (!record || record->IsUploaded()) {
        PlaySe(kSeRefused);
        return;
    }
    requestKind_ = kRequestUpload;
    UploadMissionScore(GetPlayer(), *record, *wait_);
    // The text and the upload button are switched off for the length of the request;
    // UpdateUploadDone switches both on again.
    info_.SetActive(false);
    buttons_.GetWidgetAt(2).SetActive(false);
    SetState(&CMissionSelectTask::UpdateWaitReply);
}

DWORD CMissionSelectTask::UpdateWaitReply()
{
    // Checked once per frame and never blocks, so the scene goes on drawing while the request
    // runs.
    if (!wait_->IsDone())
        return bren::kTaskStop;
    const NetRequestRef request = wait_->GetRequest();
    // Without a request an empty body is parsed, so the code below has one path for both cases.
    const CNetResponse response(request ? request->GetReply().GetBody() : std::string());
    if (requestKind_ == kRequestRanking) {
        HandleRankingReply(response);
        SetState(&CMissionSelectTask::UpdateRanking);
    } else {
        // Looked up again by key. The list takes no keys during the wait, so this is the mission
        // the upload was started for, but a record that is no longer found must still end the
        // wait.
        const ScoreRef record = GetPlayer().FindScore(CurrentKey());
        if (record) {
            replyStatus_ = FinishMissionUpload(*record, response, *wait_);
            // Only a successful upload is written to the save.
            if (response.resultFlags == kNetSuccess)
                GetPlayer().WriteSave(false, nullptr);
        } else {
            PlaySe(kSeRefused);
            wait_->Finish(GetNetMessage(response.resultFlags));
            replyStatus_ = static_cast<std::int32_t>(0x80000000u);
        }
        SetState(&CMissionSelectTask::UpdateUploadDone);
    }
    return bren::kTaskStop;
}

void CMissionSelectTask::HandleRankingReply(const CNetResponse& response)
{
    const bool success = response.resultFlags == kNetSuccess;
    PlaySe(success ? kSeDone : kSeRefused);
    replyStatus_ = success ? 1 : -1;
    wait_->Finish(GetNetMessage(response.resultFlags));
    CMissionListItem& row = GetCurrentRow();
    // The entries belong to the mission's row, so asking again replaces them and does not add to
    // them.
    row.rankingEntries.clear();
    std::vector<std::int32_t> totals;
    for (const ScoreRef& entry : response.scores) {
        // Empty entries are dropped before ranking, which keeps rankingEntries, totals and ranks
        // on the same index. The order of the reply is kept, and RankScores depends on it being
        // highest first.
        if (!entry)
            continue;
        row.rankingEntries.push_back(entry);
        totals.push_back(entry->GetTotal());
    }
    const std::vector<std::int32_t> ranks = RankScores(totals);
    for (std::size_t i = 0; i < row.rankingEntries.size(); ++i)
        rankingList_.AppendItem(ListItemRef(static_cast<CGuiListItem*>(new CMissionRankingRow(ranks[i], row.rankingEntries[i]))));
}

// replyStatus_ steers the view: 1 is a good reply whose message still has to be confirmed, 2 is
// browsing the rows, -1 is a failed request.
DWORD CMissionSelectTask::UpdateRanking()
{
    const std::uint32_t bits = input_.GetCommandBits(true, 10);
    if (replyStatus_ == 1) {
        if (bits & 0x10) {
            replyStatus_ = 2;
            help_.SetText(LookupText("missionselect_inf1"), "large");
            wait_->FadeTo(0, kFade);
            rankingTitle_.SetActive(true);
            rankingList_.SetActive(true);
            PlaySe(kSeAccept);
        }
    } else if (replyStatus_ == 2 || replyStatus_ == -1) {
        // Cancel leaves in both cases. Decide leaves only after a failure, because while browsing
        // it opens and closes rows.
        if ((bits & 0x20) || (replyStatus_ == -1 && (bits & 0x10))) {
            // After a good reply the wait window was already faded out when the message was
            // confirmed.
            if (replyStatus_ == -1)
                wait_->FadeTo(0, kFade);
            ShowRankingView(false);
            SetState(&CMissionSelectTask::UpdateCommands);
            PlaySe(kSeBack);
        } else if (!rankingList_.IsEmpty()) {
            if (bits & 0x10) {
                // Remembered because the toggled row has a new height: the list is refreshed for
                // it and the same row is then selected again.
                const std::int32_t current = rankingList_.GetCurrentIndex();
                if (auto* row = dynamic_cast<CMissionRankingRow*>(rankingList_.GetItem(current).pointer()))
                    PlaySe(row->Toggle() ? kSeAccept : kSeBack);
                rankingList_.Refresh();
                rankingList_.Select(current);
            } else if (rankingList_.HandleCursorKeys(bits, true)) {
                PlaySe(kSeCursor);
            }
        }
    }
    return bren::kTaskStop;
}

DWORD CMissionSelectTask::UpdateUploadDone()
{
    const std::uint32_t bits = input_.GetCommandBits(true, 10);
    // Either decide or cancel closes the result, and what UploadScore switched off comes back
    // before the buttons take keys again.
    if (bits & 0x30) {
        wait_->FadeTo(0, kFade);
        info_.SetActive(true);
        buttons_.GetWidgetAt(2).SetActive(true);
        PlaySe(kSeAccept);
        SetState(&CMissionSelectTask::UpdateCommands);
    }
    return bren::kTaskStop;
}

} // namespace thv
