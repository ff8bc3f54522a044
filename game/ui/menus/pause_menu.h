#pragma once
// The pause menu: the full-screen window a local player opens during field play. It dims the
// frame, shows the party's status, the clock and the play time, and slides in the list of
// entries, each of which opens a page. Every other local player's display meanwhile shows a small
// notice naming the player who paused.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "game/ui/menus/side_menu.h"
#include "game/ui/widgets/gui_images.h"
#include "game/ui/widgets/gui_list.h"
#include "game/ui/widgets/widgets.h"
#include "game/ui/windows/modal_window.h"

namespace thv {

class CPlayerBase;
class CHero;
class CPauseMenu;
class CPauseMenuPage;

// Entry kinds: the row's identity and the page it opens.
enum PauseMenuEntry : std::int32_t {
    kPauseStatus = 0,
    kPauseMap = 1,
    kPauseImportant = 2,
    kPauseQuest = 3,
    kPauseAiEdit = 4,
    kPauseAiHelp = 5,
    kPauseBbs = 6,
    kPauseOption = 7,
    kPauseSelect = 8,
    kPauseTitle = 9,
};

// The text key of an entry kind; empty for any other kind.
std::string PauseMenuEntryKey(std::int32_t kind);
// The entry kinds shown for the player, in list order.
std::vector<std::int32_t> ShownPauseEntries(CPlayerBase& player);
// "ato" + " %4d" of whole seconds + "sec" while frames remain, else "useable".
std::string RechargeText(std::int32_t frames);
// The party list's row of the player's current hero.
std::string LeaderStatusLine(CHero& hero);

// A grey filled rectangle row (the party list's separator).
class CGuiLineItem : public CGuiListItem {
public:
    CGuiLineItem(std::int32_t width, std::int32_t height) : width_(width), height_(height) {}
    std::int32_t GetWidth() const override { return width_; }
    std::int32_t GetHeight() const override { return height_; }
    void Draw(std::int32_t x, std::int32_t y, const RECT* clip) override;
    void SetAlpha(std::uint8_t alpha) override { alpha_ = alpha; }

private:
    std::int32_t y_ = -1;
    std::int32_t width_;
    std::int32_t height_;
    std::uint8_t alpha_ = 255;
};

class CPauseMenuEntry : public CGuiTextItem {
public:
    explicit CPauseMenuEntry(std::int32_t kind) : CGuiTextItem(LookupKey(kind), 0, 2), kind_(kind) {}
    std::int32_t GetKind() const { return kind_; }

private:
    static std::string LookupKey(std::int32_t kind);
    std::int32_t kind_;
};

class CPauseMenuPanel : public CSlideMenu {
public:
    CPauseMenuPanel(CPauseMenu* owner, const bren::CInputDevice& device, std::int32_t rows);
    ~CPauseMenuPanel() override;

    bool IsShown() const override { return state_ == &CPauseMenuPanel::WaitOpened || IsOpen(); }
    bool IsHiddenOrHiding() const override { return state_ == nullptr || state_ == &CPauseMenuPanel::WaitHidden; }
    bool IsHidden() const override { return state_ == nullptr; }
    bool IsOpen() const override { return state_ == &CPauseMenuPanel::HandleInput; }
    bool Open() override;
    bool Close() override;
    void Update() override;
    void Draw() override;

    // The kind of the current row; -1 for an empty list.
    std::int32_t GetCurrentKind() const;
    std::string GetCurrentInfoText() const;

private:
    void HandleInput();
    void WaitOpened();
    void WaitHidden();

    CPauseMenu* owner_;
    void (CPauseMenuPanel::*state_)() = nullptr;
};

// The notice on another local player's display while someone pauses.
class CSubPauseMenu : public CWindowTask {
public:
    explicit CSubPauseMenu(std::int32_t playerNumber);
    ~CSubPauseMenu() override;

    std::int32_t GetLayer() const override { return 0; }
    bool IsFinished() const override { return closing_ && dimmer_.IsFadeDone(); }
    void Update() override;
    void Draw(std::int32_t, std::int32_t) override;
    void RequestClose() override;

    bool IsClosing() const { return closing_; }
    const CGuiLabel& GetLabel() const { return label_; }
    const CGuiPicture& GetDimmer() const { return dimmer_; }

private:
    bool closing_ = false;
    CGuiPicture dimmer_;
    CGuiLabel label_;
};

class CPauseMenu : public CModalWindow, public CSpriteHolder {
public:
    // pageKind -1 starts at the entry list, else opens that page at once.
    CPauseMenu(CPlayerBase* owner, std::int32_t pageKind);
    ~CPauseMenu() override;

    std::int32_t GetLayer() const override { return kTopLayer; }
    void Update() override;
    void Draw(std::int32_t, std::int32_t) override;
    void RequestClose() override {}

    void OpenPage(std::int32_t kind);
    void OnPageClosed();
    void SetInfoText(const std::string& text);
    void FadeInfoLine(std::uint8_t alpha, std::int32_t frames) { infoLine_.FadeTo(alpha, frames); }
    void Close();
    void AddSubWindow(const bren::ref_object<CSubPauseMenu>& window);

    CPlayerBase& GetPlayer() const { return *player_; }
    std::int32_t GetPageKind() const { return pageKind_; }
    bool IsClosing() const { return state_ == &CPauseMenu::WaitClosed; }
    const bren::ref_object<CPauseMenuPanel>& GetPanel() const { return menuPanel_; }
    const bren::ref_object<CPauseMenuPage>& GetCurrentPage() const { return currentPage_; }
    const bren::ref_object<CGuiList>& GetPartyList() const { return partyList_; }
    const CGuiLabel& GetClockLabel() const { return clockLabel_; }
    const CGuiLabel& GetPlayTimeLabel() const { return playTimeLabel_; }
    const CGuiTickerLabel& GetInfoLine() const { return infoLine_; }
    const CGuiPicture& GetDimmer() const { return dimmer_; }
    const std::vector<bren::ref_object<CSubPauseMenu>>& GetSubWindows() const { return subWindows_; }

    // Places the party list and the two labels in the middle of the screen (the list's size is
    // taken as it stands).
    void LayoutStatus();

private:
    void BuildPartyList();
    void UpdatePage();
    // The map page with its task listed before the hero's scene; false (refused) without one.
    bool OpenMapPage();
    void WaitClosed();

    CPlayerBase* player_;
    CGuiPicture dimmer_;
    std::int32_t pageKind_;
    CGuiTickerLabel infoLine_;
    bren::ref_object<CPauseMenuPanel> menuPanel_;
    CGuiLabel clockLabel_;
    CGuiLabel playTimeLabel_;
    bren::ref_object<CGuiList> partyList_;
    bren::ref_object<CPauseMenuPage> currentPage_;
    std::vector<bren::ref_object<CSubPauseMenu>> subWindows_;
    void (CPauseMenu::*state_)();
};

} // namespace thv
