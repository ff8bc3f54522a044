#pragma once
// The bulletin-board page of the pause menu: the login when needed, the choice of a board with
// the users on each, the caution before entering, and the board itself (its messages newest on
// top, older ones on request, writing, the board's user list, the auto-reload option, leaving
// the page or exiting the board). While it shows a board it reads newer messages every 10 s.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "game/online/bbs.h"
#include "game/online/net_wait_window.h"
#include "game/ui/menus/pause_pages.h"
#include "game/ui/online/bbs_widgets.h"

namespace thv {

class CGuiTextBox;
class CLoginWindow;
class CNetResponse;

// One board of the selection screen and its user list of this visit.
struct CBbsServerUsers {
    CServerEntry server;
    OnlineRequestRef request;
    std::vector<std::string> users;
    bool selected = false;
    bool received = false;
};

class CBbsWindow : public CStatePage<CBbsWindow> {
public:
    // Window requests closer together than this are refused as busy.
    static constexpr std::uint32_t kThrottleMs = 5000;

    explicit CBbsWindow(CPauseMenu& owner);
    // Running requests are parked, never waited for.
    ~CBbsWindow() override;

    void Update() override;
    void Render() override;

    // States.
    void NotRegistered();
    void LoggingIn();
    void SelectBoard();
    void ConfirmEnter();
    void Caution();
    void Board();
    void AwaitReply();
    void ShowResult();
    void Browse();
    void UserPanel();

    CGuiSelector& GetBoardSelector() { return *boardSelector_; }
    CGuiList& GetServerUsers() { return *serverUsers_; }
    CGuiLabel& GetCautionLabel() { return *caution_; }
    CGuiLabel& GetBoardName() { return *boardName_; }
    CGuiSelector& GetAutoReload() { return *autoReload_; }
    CGuiTextBox& GetTextBox() { return *textBox_; }
    CBbsNoticeLabel& GetNoticeLabel() { return *noticeLabel_; }
    CBbsMessageList& GetMessageList() { return *messageList_; }
    CGuiList& GetBoardUsers() { return *boardUsers_; }
    CNetWaitWindow& GetWaitWindow() { return *waitWindow_; }
    CGuiLabel& GetNotRegisteredLabel() { return *notRegistered_; }
    CSpriteHolder& GetFocusRing() { return focusRing_; }
    const bren::ref_object<CLoginWindow>& GetLoginWindow() const { return login_; }
    const std::vector<CBbsServerUsers>& GetServerRecords() const { return records_; }
    std::int32_t GetPendingKind() const { return pending_; }
    bool IsPolling() const { return !poll_.empty(); }
    std::size_t CountCommands() const { return commands_.size(); }

private:
    CPlayerBase& Player() const;
    CBbsLog& CurrentLog() const;

    void ShowBoardSelection();
    void RequestServerUsers();
    void ReadServerUsers();
    void ShowBoard();
    void EnterBoard();
    void ExitBoard();
    void StartCommand(bool enter);
    void PollBoard();

    bool IsThrottled();
    void ShowRefusal(const std::string& text);
    void SendWrite(const std::string& text);
    void SendRead(BbsRequestKind kind);
    void SendWindowRequest(const OnlineFieldsRef& fields);
    // Merges a read into the log and shows what it added; false when it added nothing.
    bool ShowReadReply(const CNetResponse& reply, std::int32_t position, bool older);
    void FillList(CGuiList& list, const std::vector<std::string>& rows);
    void FadeBoardWidgets(std::uint8_t alpha);
    void OnTextEntered() { textEntered_ = true; }

    bren::ref_object<CGuiSelector> boardSelector_;
    bren::ref_object<CGuiList> serverUsers_;
    bren::ref_object<CGuiButton> enter_;
    bren::ref_object<CGuiLabel> caution_;
    bren::ref_object<CGuiLabel> boardName_;
    bren::ref_object<CGuiSelector> autoReload_;
    bren::ref_object<CGuiTextBox> textBox_;
    bren::ref_object<CBbsNoticeLabel> noticeLabel_;
    bren::ref_object<CBbsMessageList> messageList_;
    bren::ref_object<CGuiButton> leave_;
    bren::ref_object<CGuiButton> exit_;
    bren::ref_object<CGuiLabel> userCaption_;
    bren::ref_object<CGuiList> boardUsers_;
    bren::ref_object<CNetWaitWindow> waitWindow_;
    bren::ref_object<CGuiLabel> notRegistered_;

    std::uint32_t now_ = 0;
    std::uint32_t lastWindowRequest_ = 0;
    std::int32_t pending_ = -1;
    OnlineRequestRef poll_;
    std::uint32_t lastPoll_ = 0;
    std::vector<OnlineRequestRef> commands_;
    bren::ref_object<CLoginWindow> login_;
    bool textEntered_ = false;
    bool selectionShown_ = false;
    bool boardShown_ = false;
    CSpriteHolder focusRing_;
    CSpriteHolder userPanel_;
    std::vector<CBbsServerUsers> records_;
};

} // namespace thv
