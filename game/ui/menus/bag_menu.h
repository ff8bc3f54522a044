/*
 * Declares three menus that answer questions about their visibility by comparing state_ with their
 * own steps: null is fully hidden, WaitOpened sliding in, HandleInput open and WaitHidden sliding
 * out. A step must therefore be changed together with the queries that name it. References run
 * downwards, from the bag to its action menu to the slot panel, while the pointers back up are
 * plain ones, so an owner has to outlive what it opened.
 */
#pragma once
// The container menus the side menu opens: the container's items with their detail pane and page
// arrows, the action menu of one chosen item, and the slot panel its "detail" shows. Cancel goes
// back one level; the side-menu button closes them all.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/ui/menus/side_menu.h"
#include "game/ui/widgets/gui_images.h"
#include "game/ui/widgets/item_rows.h"
#include "game/ui/widgets/list_move_tracker.h"

namespace thv {

class CBagMenu;
class CItemActionMenu;

// Ties the list's release events to the bag: a release after a move refits the detail pages, a
// short one opens the action menu.
class CBagMenuTracker : public CListMoveTracker {
public:
    explicit CBagMenuTracker(CBagMenu* menu) : menu_(menu) {}
    void OnMovedRelease(CGuiListBase& list, IndexPair result) override;
    void OnShortRelease(CGuiListBase& list) override;

private:
    CBagMenu* menu_;
};

// Moves and fades its panel itself, where the other two menus leave the slide to CSlideMenu.
class CSlotPanelMenu : public CMenuPanel {
public:
    CSlotPanelMenu(std::int32_t x, std::int32_t y, CItemActionMenu* owner);
    bool IsShown() const override { return state_ == &CSlotPanelMenu::WaitOpened || IsOpen(); }
    bool IsHiddenOrHiding() const override { return state_ == nullptr || state_ == &CSlotPanelMenu::WaitHidden; }
    bool IsHidden() const override { return state_ == nullptr; }
    bool IsOpen() const override { return state_ == &CSlotPanelMenu::HandleInput; }
    bool Open() override;
    bool Close() override;
    void Update() override;
    void Draw() override;
    // CBagMenu::Draw shows this in the detail pane while the panel is shown.
    CItemInfoLine* GetDescription() { return panel_->GetInfoLine(); }
    CGuiSlotPanel& GetPanel() { return *panel_; }
    bren::CInputDevice& GetInput() { return *input_; }

    void PlayCursorSound();

private:
    void HandleInput();
    void WaitOpened();
    void WaitHidden();

    CItemActionMenu* owner_;
    // The resting place of the panel; Open moves to it, and Close moves to kSlide left of it.
    std::int32_t x_;
    std::int32_t y_;
    bren::ref_object<bren::CInputDevice> input_;
    bren::ref_object<CGuiSlotPanel> panel_;
    void (CSlotPanelMenu::*state_)() = nullptr;
};

class CItemActionMenu : public CSlideMenu {
public:
    CItemActionMenu(CBagMenu* owner, const ItemRef& item, const std::vector<ListItemRef>& rows);
    bool IsShown() const override { return state_ == &CItemActionMenu::WaitOpened || IsOpen(); }
    // Waiting for a pending window counts as neither shown nor hiding, so the bag's
    // ActionMenuShowing stays true and its Close would leave the pane up.
    bool IsHiddenOrHiding() const override { return state_ == nullptr || state_ == &CItemActionMenu::WaitHidden; }
    bool IsHidden() const override { return state_ == nullptr; }
    bool IsOpen() const override { return state_ == &CItemActionMenu::HandleInput; }
    bool Open() override;
    bool Close() override;
    void Update() override;
    void Draw() override;
    void Reset() override;

    void OpenSlotPanel();
    void ReturnFromSlotPanel();
    CBagMenu& GetOwner() { return *owner_; }
    const ItemRef& GetItem() const { return item_; }
    const bren::ref_object<CSlotPanelMenu>& GetSlotMenu() const { return slotMenu_; }
    // A window the menu waits for after it closed; nothing here sets one.
    bool HasPendingWindow() const { return pendingWindow_ != nullptr && *pendingWindow_; }
    // Keeps the pointer, not a copy, so the function object must live as long as it is set here.
    // It is tested and not called: the wait ends when that object becomes empty.
    void SetPendingWindow(const std::function<bool()>* pending) { pendingWindow_ = pending; }

    void PlayCursorSound();

private:
    void HandleInput();
    void WaitOpened();
    void WaitHidden();
    void WaitPendingWindow();

    CBagMenu* owner_;
    ItemRef item_;
    // Stays set after the panel has closed; Reset drops it, and the next OpenSlotPanel replaces
    // it.
    bren::ref_object<CSlotPanelMenu> slotMenu_;
    const std::function<bool()>* pendingWindow_ = nullptr;
    void (CItemActionMenu::*state_)() = nullptr;
};

class CBagMenu : public CSlideMenu {
public:
    CBagMenu(CSideMenu* owner, const bren::ref_object<CItemList>& items, const std::string& title);
    ~CBagMenu() override;

    bool IsShown() const override;
    bool IsHiddenOrHiding() const override;
    bool IsHidden() const override;
    bool IsOpen() const override { return state_ == &CBagMenu::HandleInput; }
    bool Open() override;
    bool Close() override;
    void Update() override;
    void Draw() override;
    void Reset() override;

    void OpenActionMenu();
    void RefreshPage();
    void PageDetail(std::uint32_t bits);
    bool UseItem(const ItemRef& item);
    bool EquipItem(const ItemRef& item);
    std::int32_t PutItem(const ItemRef& item);
    // What a confirmed action row does (use, equip, put, detail).
    void RunAction(std::uint8_t action, const ItemRef& item);

    CSideMenu& GetOwner() { return *owner_; }
    CPlayerBase& GetPlayer() { return owner_->GetPlayer(); }
    // The cast is unchecked and relies on the constructor having put a CGuiListView in place of
    // the list.
    CGuiListView& GetListView() { return static_cast<CGuiListView&>(*list_); }
    CGuiLabel& GetDetailPane() { return *detailPane_; }
    CGuiPageArrows& GetPageArrows() { return *pageArrows_; }
    std::int32_t GetPageIndex() const { return pageIndex_; }
    const bren::ref_object<CItemActionMenu>& GetActionMenu() const { return actionMenu_; }
    CItemSlotRow* GetCurrentRow();

private:
    void HandleInput();
    void WaitOpened();
    void WaitHidden();
    // actionMenu_ outlives its closing, so being set is not enough; its state has to be asked too.
    bool ActionMenuShowing() const { return !actionMenu_.empty() && !actionMenu_->IsHiddenOrHiding(); }

    CSideMenu* owner_;
    bren::ref_object<CBagMenuTracker> tracker_;
    // Kept from row to row and through Close and Reset, so it must be refitted to a row's page
    // count before use, as WaitOpened does through RefreshPage.
    std::int32_t pageIndex_ = 0;
    bren::ref_object<CGuiLabel> detailPane_;
    bren::ref_object<CGuiPageArrows> pageArrows_;
    bren::ref_object<CItemActionMenu> actionMenu_;
    void (CBagMenu::*state_)() = nullptr;
};

} // namespace thv
