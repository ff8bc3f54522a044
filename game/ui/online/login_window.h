#pragma once
// The login window: the user's name, a password box, login and cancel. A login sends the name,
// the password and two of the user's script values; a reply that names this very user flags the
// user as logged in for this run (or, opened by the board window, as logged in to the board).
#include <cstdint>
#include <string>

#include "framework/core/ref_object.h"
#include "game/online/net_wait_window.h"
#include "game/ui/online/online_window.h"
#include "game/ui/widgets/text_box.h"

namespace thv {

class CPlayer;

class CLoginWindow : public COnlineWindow {
public:
    CLoginWindow(CPlayer& player, bool boardLogin);
    // Parks a running request and wipes the typed password.
    ~CLoginWindow() override;

    static bren::ref_object<CLoginWindow> Create(CPlayer& player, bool boardLogin = false);

    void OnInput();
    void OnSending();
    void OnResult();

    // The fields of a login of the player with the password.
    static OnlineFieldsRef MakeLoginFields(CPlayer& player, const std::string& name, const std::string& password);

    CGuiTextBox& GetPasswordBox() { return *password_; }
    const bren::ref_object<CGuiTextBox>& GetPasswordBoxRef() const { return password_; }
    CGuiLabel& GetMessage() { return *message_; }
    CGuiButton& GetLoginButton() { return *login_; }
    CSpriteHolder& GetCursorRow() { return row_; }
    bool IsLoggedIn() const { return loggedIn_; }

private:
    void StartLogin();

    CPlayer* player_;
    bool board_;
    bren::ref_object<CGuiTickerLabel> title_;
    bren::ref_object<CGuiLabel> name_;
    bren::ref_object<CGuiTextBox> password_;
    bren::ref_object<CGuiButton> login_;
    bren::ref_object<CGuiButton> cancel_;
    bren::ref_object<CGuiLabel> message_;
    CSpriteHolder row_;
    OnlineRequestRef request_;
    bool loggedIn_ = false;
    CBusyDots dots_;
};

} // namespace thv
