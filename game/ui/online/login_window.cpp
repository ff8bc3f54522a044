/*
 * Shows the login form and carries out one login attempt at a time for a player, either for the
 * boards or for going online. OnInput handles the password box and the buttons, StartLogin sends
 * the request, OnSending waits for the reply and OnResult shows the outcome until it is confirmed.
 * A failure leads back to OnInput, while success or cancel fades the window out through OnClosing.
 * The result reaches the opener through the player's online state.
 */
#include "game/ui/online/login_window.h"

#include "framework/core/utility.h"
#include "framework/io/base64.h"
#include "framework/io/type_names.h"
#include "game/app/game_application.h"
#include "game/app/game_data.h"
#include "game/online/net_response.h"
#include "game/player/player.h"

namespace thv {

namespace {

// Limits the input buffer and sets the password box's layout, so both stay in step.
constexpr std::int32_t kPasswordMax = 8;

void Centre(CGuiWidget& widget, std::int32_t y) { widget.SetPosition(bren::CenterOffset(640, widget.GetWidth()), y); }

} // namespace

CLoginWindow::CLoginWindow(CPlayer& player, bool boardLogin)
    : COnlineWindow(player), player_(&player), board_(boardLogin), dots_(120)
{
    const std::string& skin = GetDefaultWindowSkin();
    title_.reset(new CGuiTickerLabel(0, 0, 512, 32, LookupText("inf_login"), "large", skin));
    name_.reset(new CGuiLabel(0, 0, 256, 32, player.GetName(), "large", skin));
    password_.reset(new CGuiTextBox(GetMainWindow(), 0, 0, 256, 64, LookupText("user_password"), "large", skin));
    login_.reset(new CGuiButton(0, 0, 256, 32, LookupText("login"), "large", skin));
    cancel_.reset(new CGuiButton(0, 0, 256, 32, LookupText("cancel"), "large", skin));
    message_.reset(new CGuiLabel(0, 0, 256, 32, std::string(), "large", "wnd02"));

    password_->GetEditWindow().GetLineBuffer().SetInputKind(2);
    password_->GetEditWindow().SetMultiLine(false);
    password_->GetEditWindow().SetMasked(true);
    password_->GetEditWindow().GetLineBuffer().SetMaxLength(kPasswordMax);
    password_->Layout(1, kPasswordMax, 6, 12);
    password_->SetInputDevice(&GetInput());

    AddHandle(title_);
    AddHandle(name_);
    AddHandle(password_);
    AddHandle(login_);
    AddHandle(cancel_);
    AddHandle(message_);
    // row_ holds just the widgets the cursor can reach, in the order it visits them; the password
    // box is selected first.
    row_.AddHandle(password_);
    row_.AddHandle(login_);
    row_.AddHandle(cancel_);

    Centre(*title_, 0);
    const std::int32_t top = title_->GetY() + title_->GetHeight();
    const std::int32_t total =
        12 + name_->GetHeight() + password_->GetHeight() + login_->GetHeight() + cancel_->GetHeight();
    // The 12 in total is the three gaps of 4 between the four widgets. With a title 40 tall and a
    // total of 240, 440 pixels remain, 100 of them above the block, so the name starts at 100 + 40
    // + 4 = 144.
    std::int32_t y = bren::CenterOffset(480 - top, total) + top + 4;
    for (CGuiWidget* widget : {static_cast<CGuiWidget*>(name_.get()), static_cast<CGuiWidget*>(password_.get()),
                               static_cast<CGuiWidget*>(login_.get()), static_cast<CGuiWidget*>(cancel_.get())}) {
        Centre(*widget, y);
        y += widget->GetHeight() + 4;
    }
    // The message takes the login button's place, so one of the two is faded out whenever the
    // other is shown.
    Centre(*message_, login_->GetY());
    message_->SetActive(true);
    message_->SetAlpha(0);
    title_->SetActive(true);
    name_->SetActive(true);
    password_->SetActive(true);
    row_.SetActiveIndex(0);
    SetState(&CLoginWindow::OnInput);
}

CLoginWindow::~CLoginWindow()
{
    ReleaseRequest(request_);
    // The password leaves no copy behind: the buffer is overwritten in place before it empties.
    bren::CTextInputBuffer& buffer = password_->GetEditWindow().GetLineBuffer();
    buffer.SetText(std::string(buffer.GetText().size(), '\0'));
    buffer.SetText(std::string());
}

bren::ref_object<CLoginWindow> CLoginWindow::Create(CPlayer& player, bool boardLogin)
{
    return bren::ref_object<CLoginWindow>(new CLoginWindow(player, boardLogin));
}

OnlineFieldsRef CLoginWindow::MakeLoginFields(CPlayer& player, const std::string& name, const std::string& password)
{
    OnlineFieldsRef fields(new OnlineFields());
    (*fields)["METHOD"] = "POST";
    std::string letters;
    // Collects the letters whose g_ variable has a value: with g_B and g_M set, the field holds
    // BM. With none set the field is left out.
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        if (player.GetVariable(std::string("g_") + letter).GetType() != bren::TYPE_NIL)
            letters += letter;
    if (!letters.empty())
        (*fields)["cky"] = letters;
    (*fields)["mode"] = "login";
    (*fields)["name"] = bren::Base64EncodeToString(name.data(), static_cast<std::uint32_t>(name.size()), 76);
    (*fields)["pass"] = password;
    const bren::CTypedValue& so = player.GetVariable("g_so");
    // Sent only when the variable holds a non-empty string; a value of another type is ignored.
    if (so.GetType() == bren::TYPE_STRING) {
        const std::string text = so.ToText(false);
        if (!text.empty())
            (*fields)["so"] = text;
    }
    return fields;
}

void CLoginWindow::StartLogin()
{
    PlaySe(kSeAccept);
    login_->FadeTo(0, 4);
    message_->FadeTo(255, 4);
    message_->SetText(std::string(), "large");
    // Cleared for each attempt, since OnResult uses it to decide between closing and another try.
    loggedIn_ = false;
    request_.reset(new COnlineRequest(
        MakeLoginFields(*player_, name_->GetText(), password_->GetEditWindow().GetBuffer().GetText())));
    request_->Start();
    dots_.Restart();
    SetState(&CLoginWindow::OnSending);
}

void CLoginWindow::OnInput()
{
    const std::uint32_t bits = Commands();
    if (bits & kCommandConfirm) {
        CGuiWidget* active = row_.GetActiveWidget();
        if (active == password_.get()) {
            PlaySe(password_->CheckEnter() ? kSePickUp : kSeDrop);
            return;
        }
        if (active == login_.get()) {
            StartLogin();
            return;
        }
        // Confirm on the cancel button falls through to the closing code below, the same path as
        // the cancel key.
        if (active != cancel_.get())
            return;
    }
    if (bits & (kCommandConfirm | kCommandCancel)) {
        PlaySe(kSeBack);
        BroadcastFade(0, 4);
        SetState(&CScriptWindow::OnClosing);
        return;
    }
    if (row_.MoveActiveInList(bits, true))
        PlaySe(kSeCursor);
}

// Animates the dots until the request is done and then judges the reply. No input is read in this
// state, so an attempt that has been sent cannot be cancelled from here.
void CLoginWindow::OnSending()
{
    dots_.Step();
    message_->SetText(dots_.Text(), "large");
    if (!request_ || !request_->IsDone())
        return;
    const CNetResponse response(request_->GetReply().GetBody());
    std::uint32_t flags = response.resultFlags;
    loggedIn_ = false;
    if (flags == kNetLogin) {
        // A login result alone is not enough: the reply must also match this player's name and
        // online id. Otherwise the flags are replaced, so that the message shown gives the
        // mismatch as the reason.
        loggedIn_ = response.MatchUserInfo(player_->GetName(), player_->GetOnlineId());
        if (!loggedIn_)
            flags = 0x8000; // "bad_regist": the reply is some other user's
    }
    if (loggedIn_) {
        // A board login only raises the online state, which the board page checks once this window
        // is released. The other kind goes through SetOnline.
        if (board_)
            player_->SetOnlineState(kOnlineStateLoggedIn);
        else
            player_->SetOnline();
        PlaySe(kSeDone);
    } else {
        PlaySe(kSeRefused);
    }
    request_ = {};
    // Uses the local flags, which may have been replaced above, and not the reply's own.
    message_->SetText(GetNetMessage(flags), "large");
    SetState(&CLoginWindow::OnResult);
}

void CLoginWindow::OnResult()
{
    if ((MenuCommands() & kCommandConfirm) == 0)
        return;
    PlaySe(kSeAccept);
    if (loggedIn_) {
        BroadcastFade(0, 4);
        SetState(&CScriptWindow::OnClosing);
        return;
    }
    // After a failure the button returns in place of the message. The password stays in its box,
    // so it can be corrected or sent again.
    login_->FadeTo(255, 4);
    message_->FadeTo(0, 4);
    SetState(&CLoginWindow::OnInput);
}

} // namespace thv
