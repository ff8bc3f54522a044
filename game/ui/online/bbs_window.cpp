/*
 * Runs the pause menu's bulletin-board page as a state machine in which runningState points to the
 * method that handles the frame's input. Control goes from login through board choice and caution
 * to the board screen, where Board handles the focus and Browse the message list. Their requests
 * pass through AwaitReply and ShowResult, while pending_ holds the request's kind and picks the
 * state to return to. Update runs ahead of the state: it stamps now_, drops finished commands and
 * polls for newer messages only while pending_ is -1.
 */
#include "game/ui/online/bbs_window.h"

#include <algorithm>
#include <initializer_list>

#include "framework/core/utility.h"
#include "framework/io/base64.h"
#include "game/app/game_application.h"
#include "game/app/game_data.h"
#include "game/app/game_state.h"
#include "game/online/net_response.h"
#include "game/player/option_settings.h"
#include "game/player/player.h"
#include "game/ui/menus/pause_menu.h"
#include "game/ui/online/login_window.h"
#include "game/ui/widgets/gui_images.h"
#include "game/ui/widgets/text_box.h"
#include "game/ui/windows/script_window.h"
#include "platform/win32/clock.h"

namespace thv {

namespace {

constexpr std::int32_t kVkF5 = 116;
constexpr std::int32_t kFadeFrames = 4;
constexpr std::int32_t kListHeight = 192;
// ShowBoard uses this for both the buffer's limit and the text box's layout, so the box keeps
// matching what can be typed.
constexpr std::int32_t kWriteLength = 48;
// The busy result ("err_busy").
constexpr std::uint32_t kNetBusy = 0x200000;

bren::ref_object<bren::CGuiFrame> FrameSkin(std::uint8_t halfSide)
{
    return bren::ref_object<bren::CGuiFrame>(new CGuiFrameSkin(halfSide, "wnd00"));
}

// A list row in the message's colour.
class CBbsRow : public CGuiTextItem {
public:
    CBbsRow(const std::string& text, std::uint32_t colour) : CGuiTextItem(text, 2, 2)
    {
        // Only the low 24 bits carry the colour here; the mask drops the top byte, so 0x80FF0000
        // becomes 0xFF0000.
        TextSprite().SetRgb(colour & 0xFFFFFFu, -1);
    }
};

ListItemRef TextRow(const std::string& text, std::uint32_t colour = 0xFFFFFFu)
{
    return ListItemRef(new CBbsRow(text, colour));
}

void CentreX(CGuiWidget& widget, std::int32_t y) { widget.SetPosition(bren::CenterOffset(640, widget.GetWidth()), y); }

// The label sized to its text and the margin on every side, centred on the screen.
void SizeToText(CGuiLabel& label, std::int32_t margin)
{
    SIZE size{0, 0};
    label.GetTextSprite().GetTextSize(size, -1);
    // The content size has to be set before the position, because the centring reads the label's
    // resulting width and height.
    label.SetContentSize(size.cx + margin, size.cy + margin);
    label.SetPosition(bren::CenterOffset(640, label.GetWidth()), bren::CenterOffset(480, label.GetHeight()));
}

// Top to bottom from the top the widgets' heights and gaps leave centred within 448 pixels, 32
// pixels lower; gaps[i] follows widget i.
void Stack(std::initializer_list<CGuiWidget*> widgets, const std::vector<std::int32_t>& gaps)
{
    // The first pass adds up the heights, the second places the widgets. Heights of 100 and 100
    // with a gap of 48 total 248, which leaves 100 above within 448, so the widgets land at y 132
    // and 280. A widget without an entry in gaps is followed by no gap.
    std::int32_t total = 0;
    std::size_t i = 0;
    for (CGuiWidget* widget : widgets)
        total += widget->GetHeight() + (i < gaps.size() ? gaps[i++] : 0);
    std::int32_t y = bren::CenterOffset(448, total) + 32;
    i = 0;
    for (CGuiWidget* widget : widgets) {
        CentreX(*widget, y);
        y += widget->GetHeight() + (i < gaps.size() ? gaps[i++] : 0);
    }
}

void Fade(std::initializer_list<CGuiWidget*> widgets, std::uint8_t alpha)
{
    for (CGuiWidget* widget : widgets)
        widget->FadeTo(alpha, kFadeFrames);
}

// A choice of the selector, kept whole when it holds the choice separator.
std::string ChoiceText(const std::string& name)
{
    // The selector takes its choices as text split at '/', so a board named A/B would turn into
    // two choices and shift every later index. The quotes keep it as one.
    return name.find('/') == std::string::npos ? name : "\"" + name + "\"";
}

} // namespace

// Builds the widgets of every screen, then picks the first state from the player: an unregistered
// player gets a notice, one without a login gets the login window, a logged-in one the board
// choice, and one still on a board that board. Layout and AddHandle for the two main screens wait
// until ShowBoardSelection or ShowBoard first runs.
CBbsWindow::CBbsWindow(CPauseMenu& owner) : CStatePage(owner, nullptr)
{
    const std::string& skin = GetDefaultWindowSkin();
    boardSelector_.reset(new CGuiSelector(0, 0, 320, 32, LookupText("bbs_select")));
    serverUsers_.reset(new CGuiList(true, true, 0, 0, 320, 32));
    enter_.reset(new CGuiButton(0, 0, 320, 32, LookupText("bbs_enter")));
    caution_.reset(new CGuiLabel(0, 0, 64, 64, LookupText("bbs_caution"), "large", "wnd02"));
    boardName_.reset(new CGuiLabel(0, 0, 512, 32, ""));
    autoReload_.reset(new CGuiSelector(0, 0, 512, 32, LookupText("name_BbsAutoReload")));
    textBox_.reset(new CGuiTextBox(GetMainWindow(), 0, 0, 512, 64, LookupText("bbs_write"), "large", skin));
    noticeLabel_.reset(new CBbsNoticeLabel(0, 0, 512, 32));
    noticeLabel_->SetDrawer(FrameSkin(3));
    messageList_.reset(new CBbsMessageList(0, 0, 512, 32));
    messageList_->SetDrawer(FrameSkin(2));
    messageList_->SetContentHeight(kListHeight);
    // The modes follow the focus: 0 while the focus is elsewhere, 1 while the list has it in
    // Board, 2 while Browse moves through the rows.
    messageList_->SetMode(0);
    leave_.reset(new CGuiButton(0, 0, 512, 32, LookupText("bbs_leave")));
    exit_.reset(new CGuiButton(0, 0, 512, 32, LookupText("bbs_exit")));
    userCaption_.reset(new CGuiLabel(0, 0, 320, 32, LookupText("bbs_userlist")));
    boardUsers_.reset(new CGuiList(true, true, 0, 0, 256, 32));
    boardUsers_->SetContentHeight(kListHeight);
    waitWindow_.reset(new CNetWaitWindow(0, 0, 256, 32, "", "large", "wnd02"));
    notRegistered_.reset(new CGuiLabel(0, 0, 64, 64, LookupText("bbs_noregistered"), "large", "wnd02"));

    owner.SetInfoText(LookupText("info_PM_Bbs"));
    CPlayerBase& player = Player();
    if (!player.IsOnlineRegistered()) {
        SizeToText(*notRegistered_, 4);
        notRegistered_->SetActive(true);
        AddHandle(notRegistered_);
        PlaySe(kSeCaution);
        runningState = &CBbsWindow::NotRegistered;
        return;
    }
    switch (player.GetOnlineState()) {
    case kOnlineStateNone:
        if (auto* user = dynamic_cast<CPlayer*>(&player)) {
            // The login window is not added as a handle of this page: LoggingIn updates it and
            // Render draws it for as long as login_ is set. The info line is hidden meanwhile and
            // faded back in after a successful login.
            login_ = CLoginWindow::Create(*user, true);
            owner.FadeInfoLine(0, 0);
            runningState = &CBbsWindow::LoggingIn;
        } else {
            // A further seat has no login of its own.
            Close();
        }
        break;
    case kOnlineStateLoggedIn:
        ShowBoardSelection();
        break;
    default:
        // Closing the page from Board leaves the online state as it was, so reopening it comes
        // here and shows the board again without a new enter command.
        ShowBoard();
        break;
    }
}

CBbsWindow::~CBbsWindow()
{
    ReleaseRequest(poll_);
    for (OnlineRequestRef& command : commands_)
        ReleaseRequest(command);
    for (CBbsServerUsers& record : records_)
        ReleaseRequest(record.request);
}

CPlayerBase& CBbsWindow::Player() const { return GetOwner().GetPlayer(); }

// Looks the log up by the current board's name on each call, so it follows SetCurrentBbs. Fetch it
// again after a change of board instead of keeping the reference.
CBbsLog& CBbsWindow::CurrentLog() const
{
    CPlayerBase& player = Player();
    return *player.GetBbsLog(player.GetCurrentBbs().name);
}

void CBbsWindow::Update()
{
    // Read once per frame and before anything else, since both the poll interval and the request
    // throttle compare against now_.
    now_ = static_cast<std::uint32_t>(timeGetTime());
    commands_.erase(std::remove_if(commands_.begin(), commands_.end(),
                                   [](const OnlineRequestRef& command) { return command->IsDone(); }),
                    commands_.end());
    PurgeFinishedRequests(false);
    // A pending window request, including its result while still on screen, holds polling back.
    // Outside an entered board nothing is polled.
    if (Player().GetOnlineState() == kOnlineStateBoardEntered && pending_ == -1)
        PollBoard();
    CStatePage::Update();
}

// Handles one automatic read at a time: a running one is left alone, a finished one is shown and
// released, and with none running a new one starts once the interval has passed.
void CBbsWindow::PollBoard()
{
    if (!poll_.empty()) {
        if (!poll_->IsDone())
            return;
        const CNetResponse reply(poll_->GetReply().GetBody());
        ReleaseRequest(poll_);
        if (reply.resultFlags == kNetSuccess && ShowReadReply(reply, 0, false)) {
            // Outside Browse the selection jumps to the newest row. In Browse it is left alone, so
            // that a poll does not pull the player away from the row being read.
            if (runningState != &CBbsWindow::Browse)
                messageList_->Select(0);
            PlaySe(kSeNewMessages);
        }
        return;
    }
    // Unsigned difference: the interval holds across the wrap of the millisecond counter.
    if (now_ - lastPoll_ <= kBbsPollIntervalMs)
        return;
    OnlineFieldsRef fields = BuildBbsRequest(Player(), BbsRequestKind::kReadNewer);
    (*fields)["time"] = LongToString(CurrentLog().GetNewestTime());
    poll_.reset(new COnlineRequest(fields));
    if (!poll_->Start())
        ReleaseRequest(poll_);
    // Set even when the start failed, so a failing connection is tried once per interval and not
    // on every frame.
    lastPoll_ = now_;
}

void CBbsWindow::Render()
{
    CStatePage::Render();
    // Drawn after the page's own widgets so that the login window lies on top of them.
    if (!login_.empty())
        login_->Draw(0, 0);
}

// ---------------------------------------------------------------------------------------------
// The selection screen.

void CBbsWindow::ShowBoardSelection()
{
    // Layout and AddHandle happen once, as ExitBoard brings the player back here and would
    // otherwise add the same widgets again. Everything below the block runs on each visit.
    if (!selectionShown_) {
        selectionShown_ = true;
        boardSelector_->SetDrawer(FrameSkin(3));
        boardSelector_->SetHeight(28);
        serverUsers_->SetDrawer(FrameSkin(2));
        serverUsers_->SetContentHeight(kListHeight);
        Stack({boardSelector_.get(), serverUsers_.get(), enter_.get()}, {0, 4});
        SizeToText(*caution_, 8);
        // The caution is active but transparent from the start; ConfirmEnter fades it in and
        // EnterBoard fades it out.
        caution_->SetAlpha(0);
        caution_->SetActive(true);
        AddHandle(boardSelector_);
        AddHandle(serverUsers_);
        AddHandle(enter_);
        AddHandle(caution_);
    }
    boardSelector_->SetActive(true);
    serverUsers_->SetActive(true);
    enter_->SetActive(false);
    Fade({boardSelector_.get(), serverUsers_.get(), enter_.get()}, 255);

    // Requests of the earlier visit are released before their records go, and the user lists are
    // asked for afresh.
    for (CBbsServerUsers& record : records_)
        ReleaseRequest(record.request);
    records_.clear();
    boardSelector_->ClearChoices();
    const CServerEntry current = Player().GetCurrentBbs();
    std::int32_t selected = -1;
    // No game state: no boards.
    if (const CGameState* state = CGameState::Find(); state && !state->networkConfig.empty())
        for (const CServerEntry& server : state->networkConfig->GetBbsServers()) {
            // The selector's choices and records_ are filled in step, so one index serves both.
            // records_.size() is read before the push and is therefore this server's index; with
            // two equal names the first one wins.
            if (selected < 0 && server.name == current.name)
                selected = static_cast<std::int32_t>(records_.size());
            boardSelector_->SetChoices(ChoiceText(server.name));
            records_.push_back(CBbsServerUsers{server, {}, {}, false, false});
        }
    if (selected < 0) {
        // The current board is not in the list, so the first one takes its place. With no boards
        // at all the index is still 0, and RequestServerUsers returns at its range check.
        selected = 0;
        if (!records_.empty())
            Player().SetCurrentBbs(records_.front().server.name);
    }
    boardSelector_->SetIndex(selected);
    RequestServerUsers();
    runningState = &CBbsWindow::SelectBoard;
}

// Shows the user list of the chosen board, from the record if its reply has come in, otherwise as
// a waiting line while a request runs. Call it after each change of the selector's index, because
// it also moves the selected mark that ReadServerUsers relies on.
void CBbsWindow::RequestServerUsers()
{
    const std::int32_t index = boardSelector_->index;
    for (std::size_t i = 0; i < records_.size(); ++i)
        records_[i].selected = static_cast<std::int32_t>(i) == index;
    if (index < 0 || index >= static_cast<std::int32_t>(records_.size()))
        return;
    CBbsServerUsers& record = records_[static_cast<std::size_t>(index)];
    if (record.received) {
        FillList(*serverUsers_, record.users);
        return;
    }
    FillList(*serverUsers_, {LookupText("netwait")});
    // The player moved away and back before the reply came; the running request will still fill
    // this record, so no second one is sent.
    if (!record.request.empty())
        return;
    record.request.reset(new COnlineRequest(BuildBbsRequest(Player(), BbsRequestKind::kUserList, &record.server)));
    if (!record.request->Start())
        ReleaseRequest(record.request);
}

// Collects finished user-list requests for every board and not just the chosen one, so a reply
// that arrives after the player moved on is kept for the return. SelectBoard runs it each frame;
// in ConfirmEnter finished replies wait.
void CBbsWindow::ReadServerUsers()
{
    for (CBbsServerUsers& record : records_) {
        if (record.request.empty() || record.received || !record.request->IsDone())
            continue;
        const CNetResponse reply(record.request->GetReply().GetBody());
        if (reply.resultFlags == kNetSuccess) {
            record.users = ParseBbsUserList(reply.bbsUserList);
            if (record.users.empty())
                record.users.push_back(LookupText("net_notfound_user"));
        } else {
            // Not asked again during this visit.
            record.users = {GetNetMessage(reply.resultFlags)};
        }
        record.received = true;
        ReleaseRequest(record.request);
        // Only the chosen board's rows may replace what the list shows; the others stay in their
        // records.
        if (record.selected)
            FillList(*serverUsers_, record.users);
    }
}

void CBbsWindow::FillList(CGuiList& list, const std::vector<std::string>& rows)
{
    list.Clear();
    for (const std::string& row : rows)
        list.AppendItem(TextRow(row));
}

// ---------------------------------------------------------------------------------------------
// The board screen.

void CBbsWindow::ShowBoard()
{
    // Widget setup, positions and handles are needed once per page. Clearing and refilling the
    // list, the focus and the board's name below are renewed on each entry, since the board may
    // have changed.
    if (!boardShown_) {
        boardShown_ = true;
        CGuiEditWindow& edit = textBox_->GetEditWindow();
        edit.GetLineBuffer().SetInputKind(0);
        edit.GetLineBuffer().SetMaxLength(kWriteLength);
        edit.SetMultiLine(false);
        textBox_->Layout(1, kWriteLength, 6, 12);
        textBox_->SetInputDevice(&GetInput());
        // The callback merely sets textEntered_; Board sends the text when it next runs, outside
        // the edit window's own event.
        edit.onEnter = bren::ref_object<bren::delegate>(
            new bren::member_delegate<CBbsWindow>(this, &CBbsWindow::OnTextEntered));
        Stack({boardName_.get(), autoReload_.get(), textBox_.get(), noticeLabel_.get(), messageList_.get(),
               leave_.get(), exit_.get()},
              {4, 4, 4, 0, 4, 4});
        messageList_->Link(noticeLabel_);
        // The user panel over the middle of the message list.
        const std::int32_t panelHeight = userCaption_->GetHeight() + 4 + boardUsers_->GetHeight();
        const std::int32_t top = messageList_->GetY() + bren::CenterOffset(messageList_->GetHeight(), panelHeight);
        CentreX(*userCaption_, top);
        CentreX(*boardUsers_, top + userCaption_->GetHeight() + 4);
        for (CGuiWidget* widget : {static_cast<CGuiWidget*>(userCaption_.get()), static_cast<CGuiWidget*>(boardUsers_.get())}) {
            widget->SetActive(true);
            // Active but transparent: the panel is shown and hidden by fading userPanel_ alone.
            widget->SetAlpha(0);
        }
        waitWindow_->SetPosition(bren::CenterOffset(640, waitWindow_->GetWidth()),
                                 bren::CenterOffset(480, waitWindow_->GetHeight()));
        waitWindow_->SetAlpha(0);
        autoReload_->SetChoices(LookupText("cnts_BbsAutoReload"));
        // Brings a stored value outside the two choices back into range: -3 selects 0 and 5
        // selects 1.
        autoReload_->SetIndex(std::clamp(Player().GetOptionSettings(0).bbsAutoReload, 0, 1));

        // The order added here is the order in which up and down move the focus, and it matches
        // the layout from top to bottom. The board name and the notice label are left out because
        // they take no input.
        focusRing_.AddHandle(autoReload_);
        focusRing_.AddHandle(textBox_);
        focusRing_.AddHandle(messageList_);
        focusRing_.AddHandle(leave_);
        focusRing_.AddHandle(exit_);
        userPanel_.AddHandle(userCaption_);
        userPanel_.AddHandle(boardUsers_);
        AddHandle(boardName_);
        for (const auto& widget : focusRing_.GetWidgets())
            AddHandle(widget);
        AddHandle(noticeLabel_);
        AddHandle(userCaption_);
        AddHandle(boardUsers_);
        AddHandle(waitWindow_);
    }
    messageList_->Clear();
    messageList_->SetMode(0);
    const BbsMessageQueue entries = CurrentLog().Copy();
    // Walks the log from its end so that the newest message becomes the top row. Entries with a
    // level of 0 or more are system notices and get no row.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if ((*it)->GetLevel() < 0)
            messageList_->AppendItem(TextRow((*it)->GetDisplayText(true), (*it)->GetColour()));

    boardName_->SetActive(true);
    // Of the widgets in the focus ring only the text box starts active, so the focus begins there
    // on each entry.
    textBox_->SetActive(true);
    autoReload_->SetActive(false);
    messageList_->SetActive(false);
    leave_->SetActive(false);
    exit_->SetActive(false);
    FadeBoardWidgets(255);
    boardName_->SetText(Player().GetCurrentBbs().name);
    runningState = &CBbsWindow::Board;
}

void CBbsWindow::FadeBoardWidgets(std::uint8_t alpha)
{
    Fade({boardName_.get(), textBox_.get(), autoReload_.get(), messageList_.get(), noticeLabel_.get(), leave_.get(),
          exit_.get()},
         alpha);
}

// Sends the enter or exit command without making the player wait. The request is kept in commands_
// until it is done, when Update drops it; its reply is not read here.
void CBbsWindow::StartCommand(bool enter)
{
    OnlineRequestRef command(new COnlineRequest(BuildBbsCommand(Player(), enter)));
    if (command->Start())
        commands_.push_back(command);
    else
        ReleaseRequest(command);
}

// Makes the chosen board current before the command is built and before ShowBoard, which reads the
// board's name and log from the player. The online state is changed at once, without waiting for
// the command's reply.
void CBbsWindow::EnterBoard()
{
    caution_->FadeTo(0, kFadeFrames);
    CPlayerBase& player = Player();
    player.SetOnlineState(kOnlineStateBoardEntered);
    const std::int32_t index = boardSelector_->index;
    if (index >= 0 && index < static_cast<std::int32_t>(records_.size()))
        player.SetCurrentBbs(records_[static_cast<std::size_t>(index)].server.name);
    StartCommand(true);
    ShowBoard();
    PlaySe(kSeAccept);
}

void CBbsWindow::ExitBoard()
{
    FadeBoardWidgets(0);
    // Sent before ShowBoardSelection, which can make another board current when this one is no
    // longer in the list.
    StartCommand(false);
    ShowBoardSelection();
    Player().SetOnlineState(kOnlineStateLoggedIn);
    PlaySe(kSeAccept);
}

// ---------------------------------------------------------------------------------------------
// Window requests.

void CBbsWindow::ShowRefusal(const std::string& text)
{
    waitWindow_->Finish(text);
    waitWindow_->SetActive(true);
    waitWindow_->FadeTo(255, kFadeFrames);
    PlaySe(kSeRefused);
    runningState = &CBbsWindow::ShowResult;
}

bool CBbsWindow::IsThrottled()
{
    // The last request sent at 10000 makes one at 14999 refused and one at 15000 accepted. A
    // refusal does not touch lastWindowRequest_, so repeated attempts do not prolong the wait.
    if (now_ - lastWindowRequest_ >= kThrottleMs)
        return false;
    ShowRefusal(GetNetMessage(kNetBusy));
    return true;
}

void CBbsWindow::SendWrite(const std::string& text)
{
    // Set before the throttle check, so that a refused write also returns to Board. The text stays
    // in the box until AwaitReply sees a success, so it can be sent again.
    pending_ = static_cast<std::int32_t>(BbsRequestKind::kWrite);
    if (IsThrottled())
        return;
    OnlineFieldsRef fields = BuildBbsRequest(Player(), BbsRequestKind::kWrite);
    (*fields)["msg"] =
        bren::Base64EncodeToString(text.data(), static_cast<std::uint32_t>(text.size()), bren::BASE64_NO_BREAKS);
    SendWindowRequest(fields);
}

void CBbsWindow::SendRead(BbsRequestKind kind)
{
    // A full log has no room for older messages, so the read is refused before any request.
    // pending_ is still -1 here, which leads back to Browse, the state that sends the reads.
    if (kind == BbsRequestKind::kReadOlder && CurrentLog().GetFreeSlots() < 1) {
        ShowRefusal(LookupText("bbs_limit"));
        return;
    }
    pending_ = static_cast<std::int32_t>(kind);
    if (IsThrottled())
        return;
    OnlineFieldsRef fields = BuildBbsRequest(Player(), kind);
    // Newer reads start from the newest time in the log and older ones from its oldest. The user
    // list needs neither.
    if (kind == BbsRequestKind::kReadNewer) {
        (*fields)["time"] = LongToString(CurrentLog().GetNewestTime());
    } else if (kind == BbsRequestKind::kReadOlder) {
        fields->insert_or_assign("log", std::string(1, 'y'));
        (*fields)["time"] = LongToString(CurrentLog().GetOldestTime());
    }
    SendWindowRequest(fields);
}

void CBbsWindow::SendWindowRequest(const OnlineFieldsRef& fields)
{
    // The window's own read replaces the automatic one.
    ReleaseRequest(poll_);
    waitWindow_->Send(fields);
    waitWindow_->SetActive(true);
    waitWindow_->FadeTo(255, kFadeFrames);
    PlaySe(kSeAccept);
    runningState = &CBbsWindow::AwaitReply;
    // Only a request that was really handed to the wait window starts a new throttle period.
    lastWindowRequest_ = now_;
}

bool CBbsWindow::ShowReadReply(const CNetResponse& reply, std::int32_t position, bool older)
{
    const BbsMessageQueue added = CurrentLog().Merge(reply, older);
    if (added.empty())
        return false;
    const std::int32_t systemLevel = Player().GetOptionSettings(0).bbsSystemMsg;
    // Each row goes in at the same fixed position, so a later message ends up above an earlier
    // one. With five rows and position 5, adding A and then B leaves B at 5 and A at 6.
    for (const BbsMessageRef& message : added) {
        if (message->GetLevel() < 0)
            messageList_->InsertItem(position, TextRow(message->GetDisplayText(true), message->GetColour()));
        else if (!older && message->GetLevel() <= systemLevel)
            noticeLabel_->Queue(message);
    }
    // Rows are cut from the bottom, where the oldest messages are, to keep the list within the
    // log's limit.
    while (messageList_->GetCount() > static_cast<std::int32_t>(kBbsLogLimit))
        messageList_->RemoveItem(messageList_->GetCount() - 1);
    return true;
}

// ---------------------------------------------------------------------------------------------
// States.

void CBbsWindow::NotRegistered()
{
    if (GetMenuInput(GetInput(), true, false) & (kCommandConfirm | kCommandCancel)) {
        PlaySe(kSeBack);
        Close();
    }
}

void CBbsWindow::LoggingIn()
{
    if (!login_.empty()) {
        login_->Update();
        if (!login_->IsReleased())
            return;
        // Releasing the window also stops Render from drawing it.
        login_.release();
    }
    // The login window reports nothing back itself; the player's online state tells whether the
    // login succeeded or was given up.
    if (Player().GetOnlineState() <= kOnlineStateNone) {
        Close();
        return;
    }
    ShowBoardSelection();
    GetOwner().FadeInfoLine(255, kFadeFrames);
}

void CBbsWindow::SelectBoard()
{
    ReadServerUsers();
    const std::uint32_t bits = GetMenuInput(GetInput(), true, false);
    if (bits & kCommandConfirm) {
        // The selector and the user list give up the focus to the enter button, which asks for a
        // second confirmation.
        boardSelector_->SetActive(false);
        serverUsers_->SetActive(false);
        enter_->SetActive(true);
        PlaySe(kSeAccept);
        runningState = &CBbsWindow::ConfirmEnter;
        return;
    }
    if (bits & kCommandCancel) {
        PlaySe(kSeBack);
        Close();
        return;
    }
    // The selector gets the keys first; those it does not use scroll the user list.
    if (boardSelector_->HandleKeys(bits)) {
        RequestServerUsers();
        PlaySe(kSeCursor);
        return;
    }
    serverUsers_->HandleCursorKeys(bits, true);
}

void CBbsWindow::ConfirmEnter()
{
    const std::uint32_t bits = GetMenuInput(GetInput(), true, false);
    if (bits & kCommandConfirm) {
        Fade({boardSelector_.get(), serverUsers_.get(), enter_.get()}, 0);
        caution_->FadeTo(255, kFadeFrames);
        PlaySe(kSeCaution);
        runningState = &CBbsWindow::Caution;
    } else if (bits & kCommandCancel) {
        boardSelector_->SetActive(true);
        serverUsers_->SetActive(true);
        enter_->SetActive(false);
        PlaySe(kSeBack);
        runningState = &CBbsWindow::SelectBoard;
    }
}

void CBbsWindow::Caution()
{
    // Confirm is the only way on from the caution; cancel does nothing in this state.
    if (GetMenuInput(GetInput(), true, false) & kCommandConfirm)
        EnterBoard();
}

void CBbsWindow::Board()
{
    // Set by the edit window's enter event. Editing is ended before the text is read, and an empty
    // text sends nothing and falls through to the normal input.
    if (textEntered_) {
        textEntered_ = false;
        textBox_->RaiseEvent(CGuiTextBox::EVENT_END_EDIT);
        const std::string text = textBox_->GetEditWindow().GetBuffer().GetText();
        if (!text.empty()) {
            SendWrite(text);
            return;
        }
        PlaySe(kSeDrop);
    }
    const std::uint32_t bits = GetMenuInput(GetInput(), true, false);
    // Only up and down are passed on, which leaves the other keys to the auto-reload selector
    // below. The message list's mode has to follow every change of focus.
    if (focusRing_.MoveActiveInList(bits & (kCommandUp | kCommandDown), true)) {
        messageList_->SetMode(focusRing_.GetActiveWidget() == messageList_.get() ? 1 : 0);
        PlaySe(kSeCursor);
        return;
    }
    CGuiWidget* focus = focusRing_.GetActiveWidget();
    if (bits & kCommandConfirm) {
        if (focus == messageList_.get()) {
            messageList_->SetMode(2);
            PlaySe(kSeAccept);
            runningState = &CBbsWindow::Browse;
        } else if (focus == exit_.get()) {
            ExitBoard();
        } else if (focus == leave_.get()) {
            PlaySe(kSeBack);
            // Leaving closes the page and stays on the board, while exit above sends the exit
            // command and returns to the board choice.
            Close();
        } else if (focus == textBox_.get() && !textBox_->IsEditing()) {
            textBox_->RaiseEvent(CGuiTextBox::EVENT_BEGIN_EDIT);
            PlaySe(kSePickUp);
        }
        return;
    }
    if (bits & kCommandCancel) {
        PlaySe(kSeBack);
        Close();
        return;
    }
    if (focus == autoReload_.get() && autoReload_->HandleKeys(bits)) {
        Player().GetOptionSettings(0).SetBbsAutoReload(autoReload_->index);
        PlaySe(kSeCursor);
    }
}

void CBbsWindow::AwaitReply()
{
    if (!waitWindow_->IsDone())
        return;
    const NetRequestRef request = waitWindow_->GetRequest();
    // Without a request an empty body is parsed, and the outcome goes through the same result
    // check as a real reply.
    const CNetResponse reply(request.empty() ? std::string() : request->GetReply().GetBody());
    if (reply.resultFlags == kNetSuccess) {
        // pending_ is read here but not cleared, because ShowResult still needs it to choose the
        // next state.
        switch (static_cast<BbsRequestKind>(pending_)) {
        case BbsRequestKind::kWrite:
            // The message itself comes back with a later read.
            textBox_->GetEditWindow().GetLineBuffer().SetText(std::string());
            break;
        case BbsRequestKind::kUserList:
            FillList(*boardUsers_, ParseBbsUserList(reply.bbsUserList));
            break;
        case BbsRequestKind::kReadNewer:
            ShowReadReply(reply, 0, false);
            break;
        case BbsRequestKind::kReadOlder:
            // The current count as position puts the older messages below the last row.
            ShowReadReply(reply, messageList_->GetCount(), true);
            break;
        default:
            break;
        }
        PlaySe(kSeDone);
    } else {
        PlaySe(kSeRefused);
    }
    waitWindow_->Finish(GetNetMessage(reply.resultFlags));
    runningState = &CBbsWindow::ShowResult;
}

void CBbsWindow::ShowResult()
{
    if ((GetMenuInput(GetInput(), true, false) & (kCommandConfirm | kCommandCancel)) == 0)
        return;
    waitWindow_->SetActive(false);
    waitWindow_->FadeTo(0, kFadeFrames);
    PlaySe(kSeAccept);
    if (pending_ == static_cast<std::int32_t>(BbsRequestKind::kWrite)) {
        // A write was started from Board and returns there. A user list with rows opens the panel,
        // and everything else goes back to Browse.
        runningState = &CBbsWindow::Board;
    } else if (pending_ == static_cast<std::int32_t>(BbsRequestKind::kUserList) && !boardUsers_->IsEmpty()) {
        messageList_->SetActive(false);
        userPanel_.BroadcastFade(255, kFadeFrames);
        runningState = &CBbsWindow::UserPanel;
    } else {
        runningState = &CBbsWindow::Browse;
    }
    // Cleared after the comparisons above; from the next frame Update may poll again.
    pending_ = -1;
}

void CBbsWindow::Browse()
{
    const std::uint32_t bits = GetMenuInput(GetInput(), true, false);
    if (bits & kCommandCancel) {
        messageList_->SetMode(1);
        PlaySe(kSeBack);
        runningState = &CBbsWindow::Board;
        return;
    }
    if (bits & kCommandThird) {
        SendRead(BbsRequestKind::kUserList);
        return;
    }
    const std::int32_t count = messageList_->GetCount();
    const std::int32_t current = messageList_->GetCurrentIndex();
    const bool down = (bits & kCommandDown) != 0;
    const bool up = (bits & kCommandUp) != 0;
    // With 20 rows, down on row 19 asks for older messages, and so does F5 on any row. An empty
    // list asks on either direction, older for down and newer for up.
    if (GetInput().IsKeyTriggered(kVkF5, true) || (down && (count == 0 || current >= count - 1))) {
        SendRead(BbsRequestKind::kReadOlder);
        return;
    }
    if (up && (count == 0 || current <= 0)) {
        SendRead(BbsRequestKind::kReadNewer);
        return;
    }
    // Reached only when the move stays inside the list, as both ends have been handled above.
    if (messageList_->HandleCursorKeys(bits, true))
        PlaySe(kSeCursor);
}

void CBbsWindow::UserPanel()
{
    const std::uint32_t bits = GetMenuInput(GetInput(), true, false);
    if (bits & (kCommandConfirm | kCommandCancel | kCommandThird)) {
        userPanel_.BroadcastFade(0, kFadeFrames);
        // ShowResult made the list inactive while the panel lay over it; Browse needs it active
        // again.
        messageList_->SetActive(true);
        PlaySe(kSeBack);
        runningState = &CBbsWindow::Browse;
        return;
    }
    if (boardUsers_->HandleCursorKeys(bits, true))
        PlaySe(kSeCursor);
}

} // namespace thv
